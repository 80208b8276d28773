// The names of this machine that go into owner strings: the logged-on user
// and the computer. Both are read with a capacity of 40 bytes.
#include <cstring>

#include "jobstamp-internal.h"

namespace kemaro::jobstamp {
namespace {

constexpr DWORD kNameCapacity = 40;
constexpr const char* kWinlogonKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\";

// The user a machine logs on automatically, as Winlogon keeps it.
std::optional<std::string> DefaultUserName() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinlogonKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  char value[kNameCapacity + 1] = {};
  DWORD type = 0;
  DWORD size = kNameCapacity;  // one byte stays free for a terminator the value lacks
  LONG status = RegQueryValueExA(key, "DefaultUserName", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  return std::string(value, strnlen(value, size));
}

}  // namespace

std::string GetLogonUserName() {
  char name[kNameCapacity] = {};
  DWORD size = kNameCapacity;
  if (GetUserNameA(name, &size)) {
    std::string user(name, strnlen(name, kNameCapacity));
    // A service running as the system account prints for the user Winlogon
    // names.
    if (user != "System" && user != "SYSTEM") return user;
  }
  if (std::optional<std::string> fallback = DefaultUserName()) return *fallback;
  return "UnknownUser";
}

std::optional<std::string> GetComputerNameText() {
  char name[kNameCapacity] = {};
  DWORD size = kNameCapacity;
  if (!GetComputerNameA(name, &size)) return std::nullopt;
  return std::string(name, strnlen(name, kNameCapacity));
}

}  // namespace kemaro::jobstamp
