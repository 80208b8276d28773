// The administrator test over the process token's groups.
#include "kemaro/drvcore/admin-check.h"

#include <cstddef>
#include <vector>

namespace {

// Holds the process token so that every return path in IsUserAdmin closes it; copying is deleted
// because two owners would close the same handle twice.
class TokenHandle {
 public:
  TokenHandle() = default;
  TokenHandle(const TokenHandle&) = delete;
  TokenHandle& operator=(const TokenHandle&) = delete;
  ~TokenHandle() {
    if (handle_) CloseHandle(handle_);
  }
  PHANDLE out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

class AdministratorsSid {
 public:
  AdministratorsSid() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // Two subauthorities under the NT authority give the well-known Administrators group,
    // S-1-5-32-544.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &sid_))
      sid_ = nullptr;
  }
  AdministratorsSid(const AdministratorsSid&) = delete;
  AdministratorsSid& operator=(const AdministratorsSid&) = delete;
  ~AdministratorsSid() {
    if (sid_) FreeSid(sid_);
  }
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

}  // namespace

BOOL IsUserAdmin() {
  TokenHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return FALSE;

  DWORD needed = 0;
  // Asked with no buffer, this call fails by design and only reports the size, so its result is
  // ignored; if needed stays 0, the next check ends the test.
  GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &needed);
  if (needed < sizeof(TOKEN_GROUPS)) return FALSE;
  // DWORD-aligned room for the groups and their SIDs.
  std::vector<ULONGLONG> room((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  if (!GetTokenInformation(token.get(), TokenGroups, room.data(), needed, &needed)) return FALSE;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(room.data());

  const SID_AND_ATTRIBUTES* entries = groups->Groups;
  // The entry count must fit in the bytes returned before the loop trusts it: in a 64-bit build,
  // three groups take 8 + 3 x 16 = 56 bytes.
  if (offsetof(TOKEN_GROUPS, Groups) + size_t{groups->GroupCount} * sizeof(SID_AND_ATTRIBUTES) > needed) return FALSE;

  AdministratorsSid administrators;
  if (!administrators.get()) return FALSE;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& group = entries[i];
    // Under UAC an unelevated administrator's token still lists the group, but as deny-only, so
    // membership alone must not count.
    const bool enabled = (group.Attributes & SE_GROUP_ENABLED) != 0 && (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
    if (enabled && EqualSid(group.Sid, administrators.get())) return TRUE;
  }
  return FALSE;
}
