// The IPv4 chain: one rule per port monitor (or print provider), in the
// order of the platform, then the share rule.
#include <span>

#include "port-resolver.h"
#include "port-text.h"
#include "registry-values.h"

namespace portaddr {
namespace {

// How a rule finds the address.
enum class RuleForm {
  AddressThenHostName,  // "IPAddress" as a non-empty dotted quad, else "HostName"
  OneValue,             // the value: dotted quad, else host name
  InternetProvider,     // the port's key must exist; the address is in the port name
  PortName,             // no registry: the port name itself
  Share,                // the print server's IPC$ share remark
};

struct MonitorRuleRow {
  MonitorRule rule;
  const char* name;       // the rule's name, as the resolver's documentation gives it
  const char* key;        // under HKEY_LOCAL_MACHINE, opened with KEY_READ
  bool port_subkey;       // the key followed by "\" and the port name
  const char* value;      // the value read (null: the value named like the port)
  RuleForm form;
};

constexpr MonitorRuleRow kRules[] = {
    {MonitorRule::StandardTcpIp, "CPortResolver::GetAddressFromStandardTcpIpPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports", true, nullptr,
     RuleForm::AddressThenHostName},
    {MonitorRule::HpTcpIp, "CPortResolver::GetAddressFromHpTcpIpPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\HP Standard TCP/IP Port\\Ports", true, nullptr,
     RuleForm::AddressThenHostName},
    {MonitorRule::Lpr, "CPortResolver::GetAddressFromLprPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports", true, "Server Name", RuleForm::OneValue},
    {MonitorRule::CanonLpr, "CPortResolver::GetAddressFromCanonLprPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Canon LPR Port\\Ports", true, "Server Name",
     RuleForm::OneValue},
    {MonitorRule::QuentaTcpIp, "CPortResolver::GetAddressFromQuentaTcpIpPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Quenta TCP/IP Port\\Port Names", true, "DeviceIP",
     RuleForm::OneValue},
    {MonitorRule::BrandTcpIp, "CPortResolver::GetAddressFromBrandTcpIpPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\ZJ TCP/IP DPU Port\\Ports", false, nullptr,
     RuleForm::OneValue},
    {MonitorRule::InternetPort, "CPortResolver::GetAddressFromInternetPort",
     "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\Internet Print Provider\\Ports", true, nullptr,
     RuleForm::InternetProvider},
    {MonitorRule::IpPortName, "CPortResolver::GetAddressFromIpPortName", nullptr, false, nullptr, RuleForm::PortName},
    {MonitorRule::SharePort, "GetAddressFromSharePort", nullptr, false, nullptr, RuleForm::Share},
};

// The order of the chain on each platform; the share rule always ends it.
constexpr MonitorRule kOrderNT5[] = {MonitorRule::StandardTcpIp, MonitorRule::InternetPort, MonitorRule::Lpr,
                                     MonitorRule::QuentaTcpIp,   MonitorRule::HpTcpIp,      MonitorRule::BrandTcpIp,
                                     MonitorRule::IpPortName,    MonitorRule::SharePort};
constexpr MonitorRule kOrderNT4[] = {MonitorRule::Lpr,        MonitorRule::QuentaTcpIp, MonitorRule::HpTcpIp,
                                     MonitorRule::BrandTcpIp, MonitorRule::IpPortName,  MonitorRule::SharePort};
constexpr MonitorRule kOrder9x[] = {MonitorRule::QuentaTcpIp, MonitorRule::BrandTcpIp, MonitorRule::CanonLpr,
                                    MonitorRule::HpTcpIp, MonitorRule::SharePort};

const MonitorRuleRow& RowOf(MonitorRule rule) {
  for (const auto& row : kRules)
    if (row.rule == rule) return row;
  return kRules[0];  // every rule has its row
}

}  // namespace

bool CPortResolver::FindIPAddress(const char* port, CStringA& address) {
  address.Empty();
  if (!IsResolvablePortName(port)) return false;
  std::span<const MonitorRule> order = is_nt5_or_later_ ? std::span<const MonitorRule>(kOrderNT5)
                                       : is_nt4_        ? std::span<const MonitorRule>(kOrderNT4)
                                                        : std::span<const MonitorRule>(kOrder9x);
  for (MonitorRule rule : order) {
    CStringA found;
    if (ApplyRule(rule, port, found)) {
      address = found;
      return true;
    }
  }
  return false;
}

bool CPortResolver::AddressFromValue(const CStringA& value, CStringA& address) {
  if (IsDottedQuad(value)) {
    address = value;
    return true;
  }
  return !value.IsEmpty() && ResolveHostName(value, address);
}

bool CPortResolver::ApplyRule(MonitorRule rule, const char* port, CStringA& address) {
  const MonitorRuleRow& row = RowOf(rule);
  switch (row.form) {
    case RuleForm::PortName:
      return GetAddressFromIpPortName(port, address);
    case RuleForm::Share:
      return GetAddressFromSharePort(*this, port, address);
    default:
      break;
  }
  CStringA path(row.key);
  if (row.port_subkey) path = path + "\\" + port;
  RegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, path, KEY_READ)) return false;
  CStringA value;
  switch (row.form) {
    case RuleForm::AddressThenHostName:
      if (ReadStringValue(key.get(), "IPAddress", value) && IsDottedQuad(value)) {
        address = value;
        return true;
      }
      return ReadStringValue(key.get(), "HostName", value) && AddressFromValue(value, address);
    case RuleForm::OneValue:
      return ReadStringValue(key.get(), row.value ? row.value : port, value) && AddressFromValue(value, address);
    case RuleForm::InternetProvider:
      return GetAddressFromInternetPort(port, address);
    default:
      return false;
  }
}

// "http://host/..." (the scheme in any case): the host up to the first "/".
bool CPortResolver::GetAddressFromInternetPort(const char* port, CStringA& address) {
  if (!StartsWithNoCase(port, "http://")) return false;
  CStringA rest(port + 7);
  int slash = FindChar(rest, '/');
  return AddressFromValue(slash >= 0 ? rest.Left(slash) : rest, address);
}

// The text before the first ":" (all of it without one), then, for a name
// beginning "IP_", the text after it.
bool CPortResolver::GetAddressFromIpPortName(const char* port, CStringA& address) {
  CStringA name(port);
  int colon = FindChar(name, ':');
  if (AddressFromValue(colon >= 0 ? name.Left(colon) : name, address)) return true;
  if (name.Left(3) == "IP_") return AddressFromValue(name.Mid(3), address);
  return false;
}

}  // namespace portaddr
