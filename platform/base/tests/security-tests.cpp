/*
 * Checks the token and SID calls of the Windows layer against an administrator answer that the
 * tests choose. AdminTest runs once for each answer: it sets the answer through kemaro::platform,
 * then reads it back by two routes, the token's group list and CheckTokenMembership, which have to
 * agree. TearDown resets the answer after each run because it is held outside the fixture. The
 * remaining tests fix the byte layout and ownership of SIDs and the access rules and error codes
 * of token handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kemaro/platform.h"
#include "win/base.h"

namespace {

// The attributes of BUILTIN\Administrators in the process token, read the
// way the system's code reads them: the size first, then the groups.
struct AdminGroup {
  // Stays false when the loop finds no matching SID, so a missing group can be told apart from one
  // that is listed with no attributes.
  bool present = false;
  DWORD attributes = 0;
};

// Uses EXPECT rather than ASSERT throughout, because a fatal assertion cannot return from a
// function with a result. What comes back is a copy of the attributes, so nothing points into the
// local buffer once it is gone.
AdminGroup administrators_in_token() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD needed = 0;
  // Cleared so that the error checked below has to come from the size query and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, sizeof(TOKEN_GROUPS));
  std::vector<BYTE> buffer(needed);
  DWORD returned = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &returned));
  EXPECT_EQ(returned, needed);

  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  AdminGroup found;
  auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    auto* sid = static_cast<BYTE*>(groups->Groups[i].Sid);
    // TOKEN_GROUPS holds pointers to its SIDs. They have to point into the same block, since the
    // caller frees that block and nothing else.
    EXPECT_TRUE(sid >= buffer.data() && sid < buffer.data() + buffer.size()) << "SIDs live in the caller's buffer";
    if (EqualSid(groups->Groups[i].Sid, admins)) found = {true, groups->Groups[i].Attributes};
  }
  EXPECT_EQ(FreeSid(admins), nullptr);
  EXPECT_TRUE(CloseHandle(token));
  return found;
}

class AdminTest : public ::testing::TestWithParam<bool> {
  void TearDown() override { kemaro::platform::reset_administrator(); }
};

}  // namespace

TEST_P(AdminTest, TokenGroupsAndMembershipFollowTheAnswer) {
  bool admin = GetParam();
  kemaro::platform::set_administrator(admin);
  AdminGroup group = administrators_in_token();
  // Present either way; only an administrator's is enabled.
  EXPECT_TRUE(group.present);
  EXPECT_EQ((group.attributes & SE_GROUP_ENABLED) != 0, admin);
  EXPECT_EQ((group.attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0, !admin);

  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr, users = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins);
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users);
  // Starts as the opposite of the expected answer, so a call that succeeds without writing the
  // result fails the test.
  BOOL member = !admin;
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  EXPECT_EQ(member != FALSE, admin);
  ASSERT_TRUE(CheckTokenMembership(nullptr, users, &member));
  EXPECT_TRUE(member);
  FreeSid(admins);
  FreeSid(users);
}

INSTANTIATE_TEST_SUITE_P(AdminAndNot, AdminTest, ::testing::Bool());

TEST(Sids, LayoutAndOwnership) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &sid));
  // Revision 1, two subauthorities, the authority 5 as six bytes with the highest first, then 32
  // and 544 as little-endian DWORDs: 544 is 0x220, stored as 20 02 00 00. The length is 8 + 2 * 4
  // = 16.
  const BYTE expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
  ASSERT_EQ(GetLengthSid(sid), sizeof(expected));
  EXPECT_EQ(std::memcmp(sid, expected, sizeof(expected)), 0);
  EXPECT_TRUE(IsValidSid(sid));
  BYTE copy[SECURITY_MAX_SID_SIZE];
  // Eight bytes hold the header but not the two subauthorities, so the copy is refused.
  EXPECT_FALSE(CopySid(8, copy, sid));
  EXPECT_TRUE(CopySid(sizeof(copy), copy, sid));
  EXPECT_TRUE(EqualSid(copy, sid));
  copy[12] = 0x21;  // Users
  EXPECT_FALSE(EqualSid(copy, sid));
  EXPECT_EQ(FreeSid(copy), copy) << "not a SID the layer handed out";
  EXPECT_EQ(FreeSid(sid), nullptr);

  PSID refused = nullptr;
  SetLastError(0);
  // A SID made by this call can have at most eight subauthorities, so nine are refused.
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &refused));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
  EXPECT_FALSE(EqualSid(nullptr, copy));
}

TEST(Tokens, AccessThreadTokensAndHandles) {
  HANDLE token = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "opened without TOKEN_QUERY";
  BOOL member;
  PSID any = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &any);
  EXPECT_FALSE(CheckTokenMembership(token, any, &member)) << "a primary token is not an impersonation token";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_IMPERSONATION_TOKEN));
  EXPECT_TRUE(CheckTokenMembership(nullptr, any, &member));
  EXPECT_TRUE(member) << "Everyone";
  FreeSid(any);
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[128];
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &needed));
  auto* user = reinterpret_cast<TOKEN_USER*>(buffer);
  EXPECT_TRUE(IsValidSid(user->User.Sid));
  // Five subauthorities follow the 8-byte header: 21, three for the machine and the rid, so 8 + 5
  // * 4 = 28.
  EXPECT_EQ(GetLengthSid(user->User.Sid), 28u) << "S-1-5-21-a-b-c-rid";
  EXPECT_FALSE(GetTokenInformation(token, TokenPrivileges, buffer, sizeof(buffer), &needed));
  CloseHandle(token);
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
}
