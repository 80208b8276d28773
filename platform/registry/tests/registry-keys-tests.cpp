// Keys: paths, names, dispositions, deletion, enumeration, handles.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "registry-test-support.h"

using namespace registry_test;

namespace {

std::u16string enum_key_name(HKEY key, DWORD index, LONG* result = nullptr) {
  WCHAR name[300];
  DWORD length = 300;
  LONG r = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
  if (result) *result = r;
  return r == ERROR_SUCCESS ? std::u16string(name, length) : std::u16string();
}

}  // namespace

// How subkey paths are read: `\`-separated, matched without regard to case
// (beyond ASCII too), a trailing `\` ignored, empty parts refused.
TEST_F(RegistryTest, SubkeyPaths) {
  Key made = make_key(HKEY_CURRENT_USER, u"Software\\Tarvo Quenta\\Ärger Σύνολο Дом");
  struct Case {
    const char16_t* path;
    LONG result;
  } cases[] = {
      {u"Software\\Tarvo Quenta\\Ärger Σύνολο Дом", ERROR_SUCCESS},
      {u"SOFTWARE\\tarvo quenta\\äRGER ΣΎΝΟΛΟ дОМ", ERROR_SUCCESS},
      {u"software\\TARVO QUENTA\\", ERROR_SUCCESS},
      {u"Software", ERROR_SUCCESS},
      {u"", ERROR_SUCCESS},
      {nullptr, ERROR_SUCCESS},
      {u"Software\\Tarvo", ERROR_FILE_NOT_FOUND},
      {u"Software\\Tarvo Quenta\\Absent", ERROR_FILE_NOT_FOUND},
      {u"\\Software", ERROR_BAD_PATHNAME},
      {u"Software\\\\Tarvo Quenta", ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "path #" << (&c - cases));
    Key key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, key.out()), c.result);
    EXPECT_EQ(key.get() != nullptr, c.result == ERROR_SUCCESS);
  }
  // Names are kept as written.
  Key parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\tarvo quenta", 0, KEY_READ, parent.out()), ERROR_SUCCESS);
  EXPECT_EQ(enum_key_name(parent, 0), u"Ärger Σύνολο Дом");

  // Windows' limit of 255 characters a name.
  std::u16string longest(REG_MAX_KEY_NAME_LENGTH, u'k');
  std::u16string too_long(REG_MAX_KEY_NAME_LENGTH + 1, u'k');
  Key ok = make_key(HKEY_CURRENT_USER, longest.c_str());
  Key refused;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, too_long.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            refused.out(), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 7, KEY_READ, refused.out()), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, CreateReportsWhetherTheKeyIsNew) {
  struct Step {
    const char16_t* path;
    DWORD disposition;
  } steps[] = {
      {u"Software\\Kemaro\\A\\B\\C", REG_CREATED_NEW_KEY},  // makes every missing level
      {u"software\\kemaro\\a\\b\\c", REG_OPENED_EXISTING_KEY},
      {u"Software\\Kemaro\\A\\B", REG_OPENED_EXISTING_KEY},
      {u"Software\\Kemaro\\A\\D", REG_CREATED_NEW_KEY},
  };
  for (const auto& s : steps) {
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, s.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, s.disposition);
  }
}

// Windows refuses to delete a key that still has subkeys.
TEST_F(RegistryTest, DeleteRefusesKeysWithSubkeys) {
  Key child = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Parent\\Child");
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\kemaro\\parent\\CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Parent\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Parent"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Parent", 0, KEY_READ, gone.out()),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
  // The roots the predefined keys stand for stay.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
}

// A handle whose key was deleted (through another handle) answers
// ERROR_KEY_DELETED to everything but RegCloseKey.
TEST_F(RegistryTest, HandlesOfDeletedKeys) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Doomed");
  ASSERT_EQ(set(key, u"V", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Doomed"), ERROR_SUCCESS);

  EXPECT_EQ(read(key, u"V").result, ERROR_KEY_DELETED);
  EXPECT_EQ(set(key, u"V", REG_DWORD, {2, 0, 0, 0}), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_KEY_DELETED);
  WCHAR name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  Key sub;
  EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.out(), nullptr),
            ERROR_KEY_DELETED);
  // A key of the same name made afterwards is another key.
  Key again = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Doomed");
  EXPECT_EQ(read(key, u"V").result, ERROR_KEY_DELETED);
  EXPECT_EQ(RegFlushKey(key), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key.get()), ERROR_SUCCESS);
  *key.out() = nullptr;
}

// Deleting the key of the handle itself needs DELETE on that handle.
TEST_F(RegistryTest, DeleteThroughItsOwnHandle) {
  Key write_only = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Self", KEY_WRITE);
  EXPECT_EQ(RegDeleteKeyW(write_only, u""), ERROR_ACCESS_DENIED);
  Key all = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Self", KEY_ALL_ACCESS);
  EXPECT_EQ(RegDeleteKeyW(all, u""), ERROR_SUCCESS);
  EXPECT_EQ(read(all, u"x").result, ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, BadHandlesAreRefused) {
  HKEY closed = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro", 0, nullptr, 0, KEY_READ, nullptr, &closed,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  HKEY forged = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  for (HKEY bad : {static_cast<HKEY>(nullptr), forged, closed}) {
    Key key;
    EXPECT_EQ(RegOpenKeyExW(bad, u"", 0, KEY_READ, key.out()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(bad, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(bad, u"x", 0, REG_BINARY, nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  }
  // Closing a predefined key is allowed and changes nothing.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  Key still = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro");
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// Subkeys enumerate in name order (without regard to case), values in the
// order they were created; both end with ERROR_NO_MORE_ITEMS.
TEST_F(RegistryTest, Enumeration) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Enum");
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"DELTA"}) make_key(key, name);
  const char16_t* key_order[] = {u"Alpha", u"beta", u"DELTA", u"gamma"};
  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(enum_key_name(key, i), key_order[i]);
  LONG result = 0;
  enum_key_name(key, 4, &result);
  EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);

  for (const char16_t* name : {u"zulu", u"Mike", u"alpha"}) ASSERT_EQ(set(key, name, REG_DWORD, {1, 0, 0, 0}), 0);
  ASSERT_EQ(set(key, u"MIKE", REG_SZ, wide_bytes(u"replaced in place")), ERROR_SUCCESS);
  const char16_t* value_order[] = {u"zulu", u"Mike", u"alpha"};
  for (DWORD i = 0; i < 3; ++i) {
    WCHAR name[16];
    DWORD length = 16;
    DWORD type = 0;
    ASSERT_EQ(RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, length), value_order[i]);
    EXPECT_EQ(type, i == 1 ? REG_SZ : REG_DWORD);
  }
  WCHAR name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumValueW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Short buffers: ERROR_MORE_DATA; a value's data reports the size needed.
  WCHAR small[5];
  DWORD small_length = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, small, &small_length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyW(key, 0, small, 5), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyW(key, 0, name, 16), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Alpha");
  BYTE data[4];
  DWORD data_size = sizeof data;
  length = 16;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &length, nullptr, nullptr, data, &data_size), ERROR_MORE_DATA);
  EXPECT_EQ(data_size, wide_bytes(u"replaced in place").size());
  data_size = 0;
  length = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, &data_size), ERROR_SUCCESS);
  EXPECT_EQ(data_size, 4u);

  // Deleting an entry closes the gap.
  ASSERT_EQ(RegDeleteValueW(key, u"zulu"), ERROR_SUCCESS);
  length = 16;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"Mike");
}

TEST_F(RegistryTest, QueryInfoKeyCountsAndLongestNames) {
  Key key;
  WCHAR cls[] = u"PrinterClass";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Info", 0, cls, 0, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr),
            ERROR_SUCCESS);
  make_key(key, u"Short");
  make_key(key, u"A longer subkey");
  ASSERT_EQ(set(key, u"v", REG_BINARY, std::vector<BYTE>(300, 1)), ERROR_SUCCESS);
  ASSERT_EQ(set(key, u"Longest value name", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);

  WCHAR class_name[32];
  DWORD class_length = 32;
  DWORD subkeys = 0, max_subkey = 0, max_class = 0, values = 0, max_value_name = 0, max_value = 0, sd = 99;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(key, class_name, &class_length, nullptr, &subkeys, &max_subkey, &max_class, &values,
                             &max_value_name, &max_value, &sd, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(class_name, class_length), u"PrinterClass");
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(max_subkey, 15u);  // "A longer subkey", without terminator
  EXPECT_EQ(max_class, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_value_name, 18u);
  EXPECT_EQ(max_value, 300u);
  EXPECT_NE(written.dwHighDateTime, 0u);

  class_length = 4;
  EXPECT_EQ(RegQueryInfoKeyW(key, class_name, &class_length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(class_length, 12u);
}

// Volatile keys last one boot: a key of an earlier boot is gone when the
// registry is opened again, and a volatile key holds only volatile keys.
TEST_F(RegistryTest, VolatileKeys) {
  // Every key a volatile create makes is volatile, the missing levels too:
  // the lasting key comes first.
  Key lasting = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Lasting");
  Key parent = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Session", KEY_ALL_ACCESS, REG_OPTION_VOLATILE);
  Key child;
  EXPECT_EQ(RegCreateKeyExW(parent, u"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            child.out(), nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  Key volatile_child = make_key(parent, u"Passing", KEY_ALL_ACCESS, REG_OPTION_VOLATILE);
  ASSERT_EQ(set(volatile_child, u"V", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);

  // Reopened in the same boot, they are still there.
  kemaro::platform::set_data_root(kemaro::platform::data_root());
  Key reopened;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Session\\Passing", 0, KEY_READ, reopened.out()),
            ERROR_SUCCESS);

  // The database as an earlier boot left it.
  kemaro::platform::set_data_root(kemaro::platform::data_root());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((kemaro::platform::data_root() / "registry.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE keys SET boot = 'an earlier boot' WHERE boot IS NOT NULL", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  Key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Session", 0, KEY_READ, gone.out()),
            ERROR_FILE_NOT_FOUND);
  Key kept;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Lasting", 0, KEY_READ, kept.out()), ERROR_SUCCESS);
  // Handles from before the reopening belong to the registry as it was.
  EXPECT_EQ(read(lasting, u"x").result, ERROR_KEY_DELETED);
}
