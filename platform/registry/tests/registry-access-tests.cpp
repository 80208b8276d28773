// Access: the rights a handle carries, HKEY_LOCAL_MACHINE for administrators
// only, the spooler's system scope, and the user trees.
#include <gtest/gtest.h>

#include <thread>

#include "registry-test-support.h"
#include "kemaro/base-config.h"
#include "registry/registry-system.h"

using namespace registry_test;
using kemaro::platform::set_administrator;

// A key opened for reading cannot be written, one opened for writing cannot
// be read.
TEST_F(RegistryTest, HandlesKeepTheRightsTheyWereOpenedWith) {
  make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Rights");
  // One access mask per row, with the result expected from querying, setting, creating a subkey
  // and enumerating through a handle opened with it.
  struct Case {
    REGSAM access;
    LONG query, set, create, enumerate;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {GENERIC_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "access 0x" << std::hex << c.access);
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Rights", 0, c.access, key.out()), ERROR_SUCCESS);
    // The value doesn't exist, so a handle with the right gets ERROR_FILE_NOT_FOUND, while one
    // without it is refused first. The KEY_READ row expects the former, the KEY_WRITE row the
    // latter.
    EXPECT_EQ(RegQueryValueExW(key, u"Absent", nullptr, nullptr, nullptr, nullptr),
              c.query == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.query);
    EXPECT_EQ(set(key, u"V", REG_DWORD, {1, 0, 0, 0}), c.set);
    // Deleting a value needs the same right as setting one, so this shares the `set` column.
    EXPECT_EQ(RegDeleteValueW(key, u"Absent"), c.set == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.set);
    Key sub;
    // A separate right from setting values: the KEY_SET_VALUE row may set but not create.
    EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, sub.out(), nullptr), c.create);
    WCHAR name[8];
    DWORD length = 8;
    LONG enumerated = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Where creating was refused there is no subkey to list, and ERROR_NO_MORE_ITEMS still shows
    // that enumeration was allowed.
    EXPECT_EQ(enumerated == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : enumerated, c.enumerate);
    // Goes through HKEY_CURRENT_USER because the handle under test may lack the rights. The result
    // is ignored, since some rows created no subkey; each row starts without one.
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Rights\\Sub");
  }
}

// Under HKEY_LOCAL_MACHINE an ordinary user reads, and only an
// administrator creates keys, sets and deletes values, and deletes keys.
TEST_F(RegistryTest, MachineWritesNeedAnAdministrator) {
  const char16_t* path = u"SOFTWARE\\Tarvo Quenta\\Korvane";
  set_administrator(true);
  Key admin_key = make_key(HKEY_LOCAL_MACHINE, path);
  // The bytes are little-endian: b8 0b 00 00 is 0x0bb8, or 3000.
  ASSERT_EQ(set(admin_key, u"Timeout", REG_DWORD, {0xb8, 0x0b, 0, 0}), ERROR_SUCCESS);

  set_administrator(false);
  Key user_key;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvo Quenta\\Other", 0, nullptr, 0, KEY_READ,
                            nullptr, user_key.out(), nullptr),
            ERROR_ACCESS_DENIED);
  // The predefined handle is checked as well, without a key being opened first.
  EXPECT_EQ(set(HKEY_LOCAL_MACHINE, u"Direct", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_WRITE, user_key.out()), ERROR_ACCESS_DENIED);
  // A request for specific rights is granted whole or refused; it is not cut down to the readable
  // part.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, user_key.out()), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_ACCESS_DENIED);

  // Reading is free; MAXIMUM_ALLOWED gives an ordinary user read rights.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, user_key.out()), ERROR_SUCCESS);
  EXPECT_EQ(read(user_key, u"Timeout").data, (std::vector<BYTE>{0xb8, 0x0b, 0, 0}));
  Key maximum;
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, path, maximum.out()), ERROR_SUCCESS);
  EXPECT_EQ(read(maximum, u"Timeout").result, ERROR_SUCCESS);
  // RegOpenKeyW asked for whatever is allowed, so the open succeeded with read rights and the
  // refusal comes only at the write.
  EXPECT_EQ(set(maximum, u"Timeout", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
  Key created_old_style;
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvo Quenta\\Old", created_old_style.out()),
            ERROR_ACCESS_DENIED);

  // HKEY_CLASSES_ROOT is the machine's SOFTWARE\Classes.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u".kfd", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, user_key.out(),
                            nullptr),
            ERROR_ACCESS_DENIED);
  set_administrator(true);
  Key ext = make_key(HKEY_CLASSES_ROOT, u".kfd");
  Key via_machine;
  // Finds the key just made through HKEY_CLASSES_ROOT, with different case in two parts of the
  // path.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.KFD", 0, KEY_READ, via_machine.out()),
            ERROR_SUCCESS);
  // Even an administrator is refused, because the store marks this key as fixed.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"), ERROR_ACCESS_DENIED);
  // Succeeds although admin_key still holds the key open.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
}

// The spooler writes printers under HKEY_LOCAL_MACHINE on a user's behalf:
// inside the scope the thread may, outside it and on other threads not;
// a handle opened inside keeps its rights.
TEST_F(RegistryTest, SystemScopeLetsTheSpoolerWriteTheMachineTree) {
  // Declared outside the block so that the handle outlives the scope it was opened in.
  Key kept;
  {
    kemaro::platform::RegistrySystemScope system;
    kept = make_key(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Kemaro");
    EXPECT_EQ(set(kept, u"Port", REG_SZ, wide_bytes(u"FILE:")), ERROR_SUCCESS);
    {
      // Takes the thread's count from 1 to 2 and back to 1. The write below shows that the end of
      // an inner scope doesn't end the outer one.
      kemaro::platform::RegistrySystemScope nested;
    }
    EXPECT_EQ(set(HKEY_LOCAL_MACHINE, u"Direct", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Starts as success, so the check below fails if the thread never stores a result.
    LONG other_thread = ERROR_SUCCESS;
    // The new thread has its own count, starting at 0. It is joined before the result is read.
    std::thread([&] { other_thread = set(HKEY_LOCAL_MACHINE, u"Other", REG_DWORD, {1, 0, 0, 0}); }).join();
    EXPECT_EQ(other_thread, ERROR_ACCESS_DENIED);
  }
  // The same call succeeded inside the scope: a predefined handle is judged at each use, unlike
  // `kept`, which carries the rights it was granted.
  EXPECT_EQ(set(HKEY_LOCAL_MACHINE, u"Direct", REG_DWORD, {2, 0, 0, 0}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(set(kept, u"Attributes", REG_DWORD, {0, 0, 0, 0}), ERROR_SUCCESS);
  Key fresh;
  // Opening the same key again is refused, so the rights belong to the old handle and not to the
  // key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Kemaro", 0,
                          KEY_SET_VALUE, fresh.out()),
            ERROR_ACCESS_DENIED);
}

// HKEY_CURRENT_USER is the user's own tree, writable without rights, and
// the same tree as HKEY_USERS\<user>; other users' trees are not.
TEST_F(RegistryTest, CurrentUserIsTheUsersTreeUnderUsers) {
  Key mine = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Favorite\\UserSel01");
  ASSERT_EQ(set(mine, u"Name", REG_SZ, wide_bytes(u"Draft")), ERROR_SUCCESS);

  // The user's name is the first subkey of HKEY_USERS that holds it.
  WCHAR user[300];
  bool found = false;
  // Tries each subkey of HKEY_USERS until one holds the path created above, so the test needs no
  // knowledge of the account's name. An enumeration error, including the end of the list, stops
  // the search.
  for (DWORD i = 0; !found; ++i) {
    // Set anew on each pass, because the call replaces the buffer size with the length of the
    // name: 300 becomes 6 for a name of six characters.
    DWORD length = 300;
    if (RegEnumKeyExW(HKEY_USERS, i, user, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::u16string path = std::u16string(user, length) + u"\\Software\\Kemaro\\Favorite\\UserSel01";
    Key via_users;
    // A tree that lacks the path or refuses full access is not the one looked for.
    if (RegOpenKeyExW(HKEY_USERS, path.c_str(), 0, KEY_ALL_ACCESS, via_users.out()) != ERROR_SUCCESS) continue;
    found = true;
    EXPECT_EQ(read(via_users, u"Name").data, wide_bytes(u"Draft"));
    // The data above went in through HKEY_CURRENT_USER; this write goes the other way, so both
    // directions are covered.
    ASSERT_EQ(set(via_users, u"Written", REG_DWORD, {5, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(read(mine, u"Written").data, (std::vector<BYTE>{5, 0, 0, 0}));
  }
  // Without this, a search that found nothing would skip the checks in the loop and still pass.
  EXPECT_TRUE(found);

  Key other;
  // Creating a tree for another user is refused, as is writing to HKEY_USERS itself.
  EXPECT_EQ(RegCreateKeyExW(HKEY_USERS, u"somebody-else\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            other.out(), nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(set(HKEY_USERS, u"V", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
}

// HKEY_CURRENT_USER is the tree of the account GetUserName answers.
TEST_F(RegistryTest, CurrentUserFollowsTheAccountName) {
  kemaro::platform::set_user_name(u"Tester");
  make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Mine");
  Key via_users;
  // The different case still finds the tree, and full access is granted because it belongs to the
  // current account.
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"TESTER\\Software\\Kemaro\\Mine", 0, KEY_ALL_ACCESS, via_users.out()),
            ERROR_SUCCESS);

  kemaro::platform::set_user_name(u"Somebody Else");
  Key absent;
  // The predefined handle now leads to the new account's tree, which lacks the key, so the answer
  // is "not found" and not "access denied".
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Mine", 0, KEY_READ, absent.out()),
            ERROR_FILE_NOT_FOUND);
  // Tester's tree is now another user's: readable, not writable.
  Key theirs;
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"Tester\\Software\\Kemaro\\Mine", 0, KEY_READ, theirs.out()), ERROR_SUCCESS);
  EXPECT_EQ(set(theirs, u"V", REG_DWORD, {1, 0, 0, 0}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"Tester\\Software", 0, KEY_WRITE, theirs.out()), ERROR_ACCESS_DENIED);
  // Puts the account name back for later tests. The checks above are EXPECTs, which don't leave
  // the test on failure, so a failed one doesn't skip this line.
  kemaro::platform::reset_user_name();
}
