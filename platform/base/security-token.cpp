// The process token: its user and groups, for the administrator test.
//
// The groups follow is_administrator(). An administrator's token has
// BUILTIN\Administrators enabled. Anyone else's token still lists the group,
// but for deny only and not enabled, the shape Windows gives an
// administrator's token that runs without elevation. So a caller must look
// at SE_GROUP_ENABLED (or call CheckTokenMembership, which does) and not
// just for the group's SID.
//
// Threads never impersonate: OpenThreadToken finds no token.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/security-sid.h"
#include "base/thread-object.h"
#include "kemaro/platform.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

struct TokenGroup {
  SidBytes sid;
  DWORD attributes;
};

constexpr DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// The machine part of local account SIDs (S-1-5-21-a-b-c), from the
// machine id when there is one.
std::array<DWORD, 3> machine_sub_authorities() {
  std::array<DWORD, 3> parts = {1004336348u, 1177238915u, 682003330u};
  std::ifstream file("/etc/machine-id");
  std::string id;
  if (file >> id && id.size() >= 24) {
    for (int i = 0; i < 3; ++i) parts[i] = static_cast<DWORD>(std::stoul(id.substr(8 * i, 8), nullptr, 16));
  }
  return parts;
}

SidBytes user_sid() {
  auto machine = machine_sub_authorities();
  uid_t uid = geteuid();
  DWORD rid = uid == 0 ? DOMAIN_USER_RID_ADMIN : 1000 + static_cast<DWORD>(uid);
  return make_sid(5, {SECURITY_NT_NON_UNIQUE, machine[0], machine[1], machine[2], rid});
}

std::vector<TokenGroup> process_groups(bool administrator) {
  DWORD logon_session = static_cast<DWORD>(getsid(0));
  return {
      {make_sid(1, {SECURITY_WORLD_RID}), kEnabled},                                 // Everyone
      {make_sid(2, {SECURITY_LOCAL_RID}), kEnabled},                                 // LOCAL
      {make_sid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}),          // Administrators
       administrator ? kEnabled | SE_GROUP_OWNER : SE_GROUP_USE_FOR_DENY_ONLY},
      {make_sid(5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}), kEnabled},  // Users
      {make_sid(5, {SECURITY_INTERACTIVE_RID}), kEnabled},                           // INTERACTIVE
      {make_sid(5, {SECURITY_AUTHENTICATED_USER_RID}), kEnabled},                    // Authenticated Users
      {make_sid(5, {SECURITY_LOGON_IDS_RID, 0, logon_session}), kEnabled | SE_GROUP_LOGON_ID},
  };
}

class Token : public KernelObject {
 public:
  explicit Token(DWORD access)
      : access(access), user{user_sid(), 0}, groups(process_groups(is_administrator())) {}
  const DWORD access;
  const TokenGroup user;
  const std::vector<TokenGroup> groups;
};

bool is_current_process(HANDLE handle) {
  return handle == GetCurrentProcess() || (handle && lookup_handle(handle) == process_object());
}

// Writes a SID_AND_ATTRIBUTES array followed by the SIDs it points at,
// starting `array_offset` bytes into `buffer`.
DWORD layout_size(size_t array_offset, const std::vector<const TokenGroup*>& entries) {
  size_t size = array_offset + entries.size() * sizeof(SID_AND_ATTRIBUTES);
  for (const auto* entry : entries) size += entry->sid.size();
  return static_cast<DWORD>(size);
}

void write_layout(BYTE* buffer, size_t array_offset, const std::vector<const TokenGroup*>& entries) {
  size_t sid_offset = array_offset + entries.size() * sizeof(SID_AND_ATTRIBUTES);
  for (size_t i = 0; i < entries.size(); ++i) {
    SID_AND_ATTRIBUTES item = {buffer + sid_offset, entries[i]->attributes};
    std::memcpy(buffer + array_offset + i * sizeof(item), &item, sizeof(item));
    std::memcpy(buffer + sid_offset, entries[i]->sid.data(), entries[i]->sid.size());
    sid_offset += entries[i]->sid.size();
  }
}

bool member_of(const Token& token, const void* sid) {
  auto matches = [&](const TokenGroup& group) {
    return group.sid.size() == sid_length(sid) && std::memcmp(group.sid.data(), sid, group.sid.size()) == 0;
  };
  if (matches(token.user)) return true;
  for (const auto& group : token.groups) {
    if ((group.attributes & SE_GROUP_ENABLED) && !(group.attributes & SE_GROUP_USE_FOR_DENY_ONLY) && matches(group)) {
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace kemaro::platform

using namespace kemaro::platform;

BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
  if (!is_current_process(ProcessHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD access = (DesiredAccess & MAXIMUM_ALLOWED) ? TOKEN_ALL_ACCESS : DesiredAccess;
  *TokenHandle = insert_handle(std::make_shared<Token>(access));
  return TRUE;
}

BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD, BOOL, PHANDLE TokenHandle) {
  if (!lookup_thread(ThreadHandle)) return FALSE;
  if (!TokenHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetLastError(ERROR_NO_TOKEN);
  return FALSE;
}

BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength) {
  auto token = lookup_handle_as<Token>(TokenHandle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(token->access & TOKEN_QUERY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!ReturnLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<const TokenGroup*> entries;
  size_t array_offset;
  switch (TokenInformationClass) {
    case TokenUser:
      entries.push_back(&token->user);
      array_offset = offsetof(TOKEN_USER, User);
      break;
    case TokenGroups:
      for (const auto& group : token->groups) entries.push_back(&group);
      array_offset = offsetof(TOKEN_GROUPS, Groups);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  DWORD needed = layout_size(array_offset, entries);
  *ReturnLength = needed;
  if (!TokenInformation || TokenInformationLength < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* buffer = static_cast<BYTE*>(TokenInformation);
  std::memset(buffer, 0, needed);
  if (TokenInformationClass == TokenGroups) {
    DWORD count = static_cast<DWORD>(entries.size());
    std::memcpy(buffer, &count, sizeof(count));
  }
  write_layout(buffer, array_offset, entries);
  return TRUE;
}

BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
  if (TokenHandle) {
    // Only an impersonation token may be passed, and no thread has one;
    // null asks about the caller's own token.
    SetLastError(lookup_handle_as<Token>(TokenHandle) ? ERROR_NO_IMPERSONATION_TOKEN : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!valid_sid(SidToCheck) || !IsMember) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Token token(TOKEN_QUERY);
  *IsMember = member_of(token, SidToCheck) ? TRUE : FALSE;
  return TRUE;
}
