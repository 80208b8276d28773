// The job's user name: the account, or under the system account the
// Winlogon default user, or "UnknownUser".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kemaro/base-config.h"
#include "kemaro/drvcore/job-user.h"
#include "kemaro/platform.h"

namespace {

// Runs GetJobUserName under chosen account names and registry contents. A test sets the account
// with set_user_name and the fallback with StoreDefaultUser, then Ask makes the call and checks
// both the result and the returned size. The account name is state outside the fixture, so
// TearDown resets it for the tests that follow.
class JobUserName : public ::testing::Test {
 protected:
  void TearDown() override { kemaro::platform::reset_user_name(); }

  // Stores the Winlogon default user name (a text, or any value type).
  static void StoreDefaultUser(const void* data, DWORD bytes, DWORD type = REG_SZ) {
    // Administrator rights are on for the write under HKEY_LOCAL_MACHINE and off again afterwards,
    // so the lookup itself runs without them.
    kemaro::platform::set_administrator(true);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, WINLOGON_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, WINLOGON_DEFAULT_USER, 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
    kemaro::platform::set_administrator(false);
  }
  static void StoreDefaultUser(std::u16string_view name) {
    // The byte count includes the terminator: "bob" is stored as (3 + 1) * 2 = 8 bytes. The view
    // must therefore come from terminated text, as a literal does.
    StoreDefaultUser(name.data(), static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)));
  }

  static std::u16string Ask(DWORD chars = 260, BOOL expected = TRUE) {
    std::u16string buffer(chars, u'#');
    DWORD size = chars;
    EXPECT_EQ(GetJobUserName(buffer.data(), &size), expected);
    if (!expected) return {};
    std::u16string name(buffer.c_str());
    // On success the size counts the terminator, so "alice" gives 6.
    EXPECT_EQ(size, name.size() + 1);
    return name;
  }
};

TEST_F(JobUserName, TheAccountName) {
  kemaro::platform::set_user_name(u"alice");
  // With another name stored as the fallback, a wrong turn to the registry would show up as "bob".
  StoreDefaultUser(u"bob");
  EXPECT_EQ(Ask(), u"alice");
  kemaro::platform::set_user_name(u"system");  // only "System" and "SYSTEM" are the system account
  EXPECT_EQ(Ask(), u"system");
}

TEST_F(JobUserName, SystemAccountTakesTheWinlogonUser) {
  StoreDefaultUser(u"bob");
  for (const char16_t* account : {u"SYSTEM", u"System"}) {
    kemaro::platform::set_user_name(account);
    EXPECT_EQ(Ask(), u"bob") << std::string(account, account + 6);
  }
}

TEST_F(JobUserName, UnknownUserWhenTheWinlogonUserCannotBeRead) {
  kemaro::platform::set_user_name(u"SYSTEM");
  EXPECT_EQ(Ask(), u"UnknownUser");  // no key

  StoreDefaultUser(u"");
  EXPECT_EQ(Ask(), u"UnknownUser");  // empty

  const DWORD number = 7;
  StoreDefaultUser(&number, sizeof number, REG_DWORD);
  EXPECT_EQ(Ask(), u"UnknownUser");  // not a text

  StoreDefaultUser(u"averyveryverylongname");
  // The name needs 21 characters and a terminator, more than 16, while "UnknownUser" needs just 12
  // and fits.
  EXPECT_EQ(Ask(16), u"UnknownUser");  // does not fit: never a cut name

  // Six bytes are stored without a terminator, so the reader has to end the text itself.
  const char16_t unterminated[] = {u'e', u'v', u'e'};
  StoreDefaultUser(unterminated, sizeof unterminated);
  EXPECT_EQ(Ask(), u"eve");
}

TEST_F(JobUserName, BufferTooSmallForAnyName) {
  kemaro::platform::set_user_name(u"SYSTEM");
  WCHAR buffer[4] = {};
  DWORD size = 4;
  EXPECT_FALSE(GetJobUserName(buffer, &size));
  EXPECT_EQ(size, 12u);
  // The failed call above left 12 in size, so this refusal comes from the null buffer and not from
  // a lack of room.
  EXPECT_FALSE(GetJobUserName(nullptr, &size));
  EXPECT_FALSE(GetJobUserName(buffer, nullptr));
}

}  // namespace
