// The user's account name and the computer's name.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "kemaro/base-config.h"
#include "text/codepage.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

std::mutex names_lock;
std::optional<std::u16string> user_override;
std::optional<std::u16string> computer_override;

// The account name of the process's user. The password database is read
// once for each effective user id (every call for the current user's hive
// asks for it), the environment each time it has to stand in.
std::u16string system_user_name() {
  static std::optional<std::pair<uid_t, std::u16string>> known;
  const uid_t uid = geteuid();
  if (known && known->first == uid) return known->second;
  std::vector<char> scratch(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found && *found->pw_name) {
    known.emplace(uid, to_utf16(found->pw_name));
    return known->second;
  }
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* value = std::getenv(variable); value && *value) return to_utf16(value);
  }
  return u"user";
}

// A NetBIOS name: the host name up to its first dot, in capitals, at most
// MAX_COMPUTERNAME_LENGTH characters.
std::u16string system_computer_name() {
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0 || !*host) return u"LOCALHOST";
  std::string name(host);
  name = name.substr(0, std::min(name.find('.'), size_t{MAX_COMPUTERNAME_LENGTH}));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return to_utf16(name);
}

}  // namespace

std::u16string user_name() {
  std::lock_guard guard(names_lock);
  return user_override ? *user_override : system_user_name();
}

void set_user_name(std::u16string_view name) {
  std::lock_guard guard(names_lock);
  user_override = std::u16string(name);
}

void reset_user_name() {
  std::lock_guard guard(names_lock);
  user_override.reset();
}

std::u16string computer_name() {
  std::lock_guard guard(names_lock);
  return computer_override ? *computer_override : system_computer_name();
}

void set_computer_name(std::u16string_view name) {
  std::lock_guard guard(names_lock);
  computer_override = std::u16string(name);
}

void reset_computer_name() {
  std::lock_guard guard(names_lock);
  computer_override.reset();
}

namespace {

// The two functions' rules for the size: GetUserName counts the
// terminator in its answer and reports a short buffer with
// ERROR_INSUFFICIENT_BUFFER; GetComputerName leaves the terminator out and
// reports ERROR_BUFFER_OVERFLOW. Both give the size needed, terminator
// included, on a short buffer.
enum class SizeRule { user, computer };

template <typename Unit>
BOOL deliver_name(const std::basic_string<Unit>& name, Unit* buffer, LPDWORD size, SizeRule rule) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (*size < needed) {
    *size = needed;
    SetLastError(rule == SizeRule::user ? ERROR_INSUFFICIENT_BUFFER : ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = rule == SizeRule::user ? needed : needed - 1;
  return TRUE;
}

}  // namespace
}  // namespace kemaro::platform

using namespace kemaro::platform;

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  return deliver_name(user_name(), lpBuffer, pcbBuffer, SizeRule::user);
}

BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  return deliver_name(wide_to_multibyte(user_name(), CP_ACP), lpBuffer, pcbBuffer, SizeRule::user);
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  return deliver_name(computer_name(), lpBuffer, nSize, SizeRule::computer);
}

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  return deliver_name(wide_to_multibyte(computer_name(), CP_ACP), lpBuffer, nSize, SizeRule::computer);
}
