// The four exports. Each lookup builds its CPortResolver, runs the rules in
// their order and copies the address text (or the empty text) into the
// caller's 260-byte buffer. No exception leaves an export.
#include "kemaro/portaddr.h"
#include "netware-lookup.h"
#include "port-resolver.h"
#include "port-text.h"

namespace {

using namespace portaddr;

// The longest text a caller's buffer holds with its terminator.
constexpr size_t kAddressLimit = kPortAddressBufferBytes - 1;

int Answer(char* address, const CStringA& text, int kind) {
  CopyText(address, kind == kAddressNone ? "" : text.GetString(), kAddressLimit);
  return kind;
}

// Runs `rules` unless the call has nowhere to write; any fault is no address.
template <typename Rules>
int Lookup(const char* port_name, char* address, Rules rules) {
  if (!address) return kAddressNone;
  try {
    CStringA text;
    int kind = rules(text);
    return Answer(address, text, kind);
  } catch (...) {
    return Answer(address, CStringA(), kAddressNone);
  }
}

}  // namespace

KEMARO_API int GetAddressFromPort(const char* portName, char* address) {
  return Lookup(portName, address, [&](CStringA& text) -> int {
    if (!portName || !*portName || !IsResolvablePortName(portName)) return kAddressNone;
    CPortResolver resolver;
    bool nt_direct_print = false;
    if (resolver.GetMakerPortAddress(portName, text, nt_direct_print)) return kAddressIPX;
    if (nt_direct_print) return kAddressNone;
    if (resolver.FindIPAddress(portName, text)) return kAddressIPv4;
    if (CStringA(portName).Left(2) == "\\\\" && GetNetWareAddressFromPort(portName, text) == 0)
      return kAddressNetWareIPX;
    AddressKind kind = kAddressNone;
    if (GetUserOverrideAddress(resolver, portName, text, kind)) return kind;
    return kAddressNone;
  });
}

KEMARO_API int GetIPAddressFromPort(const char* portName, char* address) {
  return Lookup(portName, address, [&](CStringA& text) -> int {
    if (!portName || !*portName || !IsResolvablePortName(portName)) return kAddressNone;
    CPortResolver resolver;
    return resolver.FindIPAddress(portName, text) ? kAddressIPv4 : kAddressNone;
  });
}

KEMARO_API int GetIPXAddressFromPort(const char* portName, char* address) {
  return Lookup(portName, address, [&](CStringA& text) -> int {
    if (!portName || !IsResolvablePortName(portName)) return kAddressNone;
    CPortResolver resolver;
    bool nt_direct_print = false;
    if (resolver.GetMakerPortAddress(portName, text, nt_direct_print)) return kAddressIPX;
    if (nt_direct_print) return kAddressNone;
    return GetNetWareAddressFromPort(portName, text) == 0 ? kAddressNetWareIPX : kAddressNone;
  });
}

KEMARO_API int WaitForRunningThreads() {
  try {
    return WaitUntilNoRunningThreads();
  } catch (...) {
    return 0;
  }
}
