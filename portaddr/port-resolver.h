// CPortResolver: the state of one export call, and the rules that turn a
// port name into an address: the maker's direct-print port, the chain of
// port-monitor rules and the print-share rule, the host-name lookups with
// their time-out, and the per-user override.
#pragma once

#include <memory>

#include "host-lookup.h"
#include "kemaro/portaddr.h"
#include "win/mfc.h"

namespace portaddr {

// The port-monitor rules of the IPv4 chain, and the share rule that ends it.
enum class MonitorRule {
  StandardTcpIp,
  HpTcpIp,
  Lpr,
  CanonLpr,
  QuentaTcpIp,
  BrandTcpIp,
  InternetPort,
  IpPortName,
  SharePort,
};

class CPortResolver {
 public:
  // Reads the platform flags from GetVersionExA.
  CPortResolver();
  CPortResolver(const CPortResolver&) = delete;
  CPortResolver& operator=(const CPortResolver&) = delete;

  // The maker's direct-print port: on Windows 9x its value gives the IPX
  // text (true); on NT a value only marks the port (`nt_direct_print`).
  bool GetMakerPortAddress(const char* port, CStringA& address, bool& nt_direct_print);

  // The IPv4 chain of the platform, then the share rule.
  bool FindIPAddress(const char* port, CStringA& address);

  // A host name of a port monitor, with the default time-out of 5000 ms;
  // fails at once after a time-out of this call.
  bool ResolveHostName(const char* host, CStringA& address);
  // 0 resolved, -1 timed out, -2 not resolved.
  int ResolveHostWithTimeout(const char* host, CStringA& address, DWORD default_ms);

  bool isNT4() const { return is_nt4_; }
  bool isNT5OrLater() const { return is_nt5_or_later_; }
  bool isNT() const { return is_nt_; }
  bool timedOut() const { return timed_out_; }

 private:
  bool ApplyRule(MonitorRule rule, const char* port, CStringA& address);
  // A value of a monitor: a dotted quad as it is, other text as a host name.
  bool AddressFromValue(const CStringA& value, CStringA& address);
  bool GetAddressFromInternetPort(const char* port, CStringA& address);
  bool GetAddressFromIpPortName(const char* port, CStringA& address);

  bool timed_out_ = false;
  bool is_nt4_ = false;
  bool is_nt5_or_later_ = false;
  bool is_nt_ = false;
  // The record of the latest host lookup, shared with its worker thread.
  std::shared_ptr<HostLookupRecord> lookup_;
};

// The per-user override under HKEY_CURRENT_USER\<kAddrResKey>: kind 1 for
// an IPX text, 0 for a dotted quad or a host name resolved with a default
// time-out of 3000 ms (even after a time-out of the call).
bool GetUserOverrideAddress(CPortResolver& resolver, const char* port, CStringA& address, AddressKind& kind);

// The share rule: a print server's share whose name follows its server's.
bool GetAddressFromSharePort(CPortResolver& resolver, const char* port, CStringA& address);

// The IPv4 address a print server publishes in the remark of its IPC$
// share: 0 found, -1 no network library, -3 not a server name, -4 otherwise.
int GetIPAddressFromSmbShare(CPortResolver& resolver, const char* port, CStringA& address);

}  // namespace portaddr
