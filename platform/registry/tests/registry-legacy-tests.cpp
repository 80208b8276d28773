// The old forms: RegCreateKey, RegOpenKey, RegSetValue, RegQueryValue,
// RegEnumKey.
#include <gtest/gtest.h>

#include "registry-test-support.h"

using namespace registry_test;

// Drives the old calls and checks their effect with the newer helpers: text set by RegSetValueW is
// read back with read, and a key from RegCreateKeyW is written with set. The first test follows
// one subkey from creation through reading to enumeration, and the second covers which handle
// comes back, with and without a subkey.
TEST_F(RegistryTest, OldFormsWorkOnTheDefaultValueOfASubkey) {
  Key base = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\TempFile");
  // RegSetValue makes the subkey and stores the text with its terminator,
  // whatever size the caller gives.
  ASSERT_EQ(RegSetValueW(base, u"c:/work/job1.tmp", REG_SZ, u"c:\\work\\job1.tmp", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueW(base, u"x", REG_DWORD, u"1", 4), ERROR_INVALID_PARAMETER);

  Key sub;
  // Only `\` separates levels, so the name with its forward slashes is a single key, found here in
  // another case.
  ASSERT_EQ(RegOpenKeyW(base, u"C:/WORK/JOB1.TMP", sub.out()), ERROR_SUCCESS);
  Read stored = read(sub, nullptr);
  EXPECT_EQ(stored.type, REG_SZ);
  EXPECT_EQ(stored.data, wide_bytes(u"c:\\work\\job1.tmp"));

  WCHAR text[64];
  // This size is in bytes, whereas RegEnumKeyW below takes its 64 in characters.
  LONG size = sizeof text;
  ASSERT_EQ(RegQueryValueW(base, u"c:/work/job1.tmp", text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"c:\\work\\job1.tmp");
  // 16 characters and the terminator, 2 bytes each: 34.
  EXPECT_EQ(size, static_cast<LONG>(wide_bytes(u"c:\\work\\job1.tmp").size()));
  // Room for two characters only; the failing call replaces the 4 with the 34 needed.
  size = 4;
  EXPECT_EQ(RegQueryValueW(base, u"c:/work/job1.tmp", text, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, static_cast<LONG>(wide_bytes(u"c:\\work\\job1.tmp").size()));
  EXPECT_EQ(RegQueryValueW(base, u"absent", text, &size), ERROR_FILE_NOT_FOUND);

  // A key without a default value answers an empty text.
  size = sizeof text;
  ASSERT_EQ(RegQueryValueW(base, nullptr, text, &size), ERROR_SUCCESS);
  // Just the terminator, one 2-byte unit.
  EXPECT_EQ(size, 2);
  EXPECT_EQ(text[0], 0);

  WCHAR name[64];
  ASSERT_EQ(RegEnumKeyW(base, 0, name, 64), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"c:/work/job1.tmp");
  // Also shows that the refused REG_DWORD call left no subkey "x" behind.
  EXPECT_EQ(RegEnumKeyW(base, 1, name, 64), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, OldFormsOpenAndCreateKeys) {
  Key created;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Old", created.out()), ERROR_SUCCESS);
  EXPECT_EQ(set(created, u"V", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);  // MAXIMUM_ALLOWED in the user's tree
  Key opened;
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"software\\kemaro\\old", opened.out()), ERROR_SUCCESS);
  EXPECT_EQ(read(opened, u"v").result, ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Absent", opened.out()), ERROR_FILE_NOT_FOUND);

  // Without a subkey the handle passed in comes back.
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyW(created, nullptr, &same), ERROR_SUCCESS);
  // It is the same handle, not a second one, so it must not be closed separately from created.
  EXPECT_EQ(same, created.get());
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CURRENT_USER);
  // The handle is checked even when there is no subkey to open.
  EXPECT_EQ(RegOpenKeyW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x4444)), nullptr, &same),
            ERROR_INVALID_HANDLE);
}
