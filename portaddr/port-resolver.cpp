// CPortResolver's platform flags, the maker's direct-print port and the
// per-user override.
#include "port-resolver.h"

#include "port-text.h"
#include "registry-values.h"

namespace portaddr {
namespace {

// The direct-print monitor's ports, one value per port; the NT key's name
// is kept exactly as the monitor writes it.
constexpr const char* kMakerPortsNT =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\?p?u Relaypath Port\\Ports";
constexpr const char* kMakerPorts9x = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QV Relaypath Port\\Ports";

constexpr DWORD kOverrideTimeoutMs = 3000;

}  // namespace

// If the version query fails, all flags stay false and the resolver takes the Windows 9x paths.
CPortResolver::CPortResolver() {
  OSVERSIONINFOA version{};
  // GetVersionExA uses this size to recognise the structure and fails without it, so it is set
  // first.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return;
  is_nt_ = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  is_nt4_ = is_nt_ && version.dwMajorVersion == 4;
  is_nt5_or_later_ = is_nt_ && version.dwMajorVersion > 4;
}

bool CPortResolver::GetMakerPortAddress(const char* port, CStringA& address, bool& nt_direct_print) {
  nt_direct_print = false;
  RegistryKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, is_nt_ ? kMakerPortsNT : kMakerPorts9x, KEY_READ)) return false;
  CStringA value;
  if (!ReadStringValue(key.get(), port, value)) return false;
  // On NT the value's text is not used. The false result together with the flag tells the caller
  // that the port was recognised but has no address here.
  if (is_nt_) {
    nt_direct_print = true;
    return false;
  }
  // node-network becomes network:node.
  int dash = FindChar(value, '-');
  if (dash < 0) return false;
  // "0A6E51123456-00000001" becomes "00000001:0A6E51123456".
  address = value.Mid(dash + 1) + ":" + value.Left(dash);
  return true;
}

bool GetUserOverrideAddress(CPortResolver& resolver, const char* port, CStringA& address, AddressKind& kind) {
  address.Empty();
  RegistryKey key;
  if (!key.Open(HKEY_CURRENT_USER, kAddrResKey, KEY_QUERY_VALUE)) return false;
  CStringA value;
  if (!ReadStringValue(key.get(), port, value)) return false;
  // The colon must have text before it; a value starting with one falls through to the later
  // tests.
  if (FindChar(value, ':') > 0) {
    address = value;
    kind = kAddressIPX;
    return true;
  }
  if (IsDottedQuad(value)) {
    address = value;
    kind = kAddressIPv4;
    return true;
  }
  CStringA resolved;
  // Both a time-out and a failed lookup end here, with address still empty and kind untouched.
  // Testing for a dotted quad first spares such values the lookup.
  if (resolver.ResolveHostWithTimeout(value, resolved, kOverrideTimeoutMs) != 0) return false;
  address = resolved;
  kind = kAddressIPv4;
  return true;
}

}  // namespace portaddr
