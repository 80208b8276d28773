// The per-user key of a printer and the user setting record: keys of two
// users kept apart, printers without an id or a model, the registry copy,
// and the record built, stored, converted and applied.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core-fixture.h"
#include "kemaro/drvcore/printer-id.h"
#include "kemaro/drvcore/user-key.h"
#include "kemaro/drvcore/user-settings-store.h"
#include "store-fixture.h"

using drvcore_testing::Buffers;
using store_testing::AsUser;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

// The expected paths are this base, the printer's id as text and then the subkey. The base is
// spelled out, so the checks do not rest on the library's own path building.
constexpr char16_t kUserBase[] = u"Software\\Kemaro\\Vosk Laser Printer 4800qx\\Printers\\";

// Only reads the id, so a test must have written a user value before: the first write gives the
// printer its id. The check is not fatal because GoogleTest's fatal checks need a function that
// returns void.
std::u16string IdText(HANDLE printer) {
  BYTE id[PRINTER_ID_BYTES];
  EXPECT_TRUE(ReadPrinterId(printer, id));
  WCHAR text[PRINTER_ID_TEXT_CHARS];
  FormatPrinterId(id, text);
  return text;
}

// Whatever keeps the key from being opened counts as absent. The handle is closed at once, so the
// check leaves nothing open.
bool KeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A new printer with a model for each test, so each one starts without a printer id.
class UserKey : public ::testing::Test {
 protected:
  TestPrinter printer_{u"Sample", SampleModel("VK4800QX")};
};

TEST_F(UserKey, LivesUnderTheModelsBasePathAndThePrinterId) {
  const DWORD value = 42;
  // This one write makes the id and the keys on the way to the value. It must come first, since
  // IdText below needs the id.
  ASSERT_TRUE(WriteUserValue(printer_.handle(), &value, 4, REG_DWORD, u"Favorite\\UserSel01", u"Flag"));
  const std::u16string key = kUserBase + IdText(printer_.handle()) + u"\\Favorite\\UserSel01";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key));

  WCHAR path[USER_KEY_PATH_CHARS];
  // The last argument selects the path: 1 is the subkey Others, and 2 is refused.
  ASSERT_TRUE(GetStampKeyPath(printer_.handle(), path, 1));
  EXPECT_EQ(std::u16string(path), kUserBase + IdText(printer_.handle()) + u"\\Stamps\\Others");
  EXPECT_FALSE(GetStampKeyPath(printer_.handle(), path, 2));
  ASSERT_TRUE(GetMarginKeyPath(printer_.handle(), path));
  EXPECT_EQ(std::u16string(path), kUserBase + IdText(printer_.handle()) + u"\\Paper Margin");

  WCHAR built[8];
  const BYTE id[16] = {};
  // The base alone takes five of the eight characters, so the id cannot follow it. The builder
  // reports this and does not return a shortened path.
  EXPECT_FALSE(BuildUserKeyPath(u"Base\\", id, nullptr, built, 8));  // does not fit
}

// Both users go through the same printer handle and value name; only the current user differs, and
// with it the root of the key.
TEST_F(UserKey, KeepsTwoUsersApart) {
  DWORD value = 0;
  {
    AsUser alice(u"alice");
    const DWORD mine = 1;
    ASSERT_TRUE(WriteUserValue(printer_.handle(), &mine, 4, REG_DWORD, nullptr, u"Value"));
  }
  {
    AsUser bob(u"bob");
    // 1 means that there is no such value: Bob does not see the one Alice has just written.
    EXPECT_EQ(ReadUserValue(printer_.handle(), &value, 4, nullptr, u"Value"), 1);
    const DWORD his = 2;
    ASSERT_TRUE(WriteUserValue(printer_.handle(), &his, 4, REG_DWORD, nullptr, u"Value"));
  }
  AsUser alice(u"alice");
  DWORD read = 0;
  // Alice still reads her 1 and not Bob's 2. The status 0 means success, and read receives the
  // number of bytes.
  EXPECT_EQ(ReadUserValue(printer_.handle(), &value, 4, nullptr, u"Value", &read), 0);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(read, 4u);
}

TEST_F(UserKey, ReadingMakesNoPrinterId) {
  DWORD value = 0;
  // Must be the first access to the printer: the checks after it show that a failed read left no
  // id in the printer data and no key in the registry.
  EXPECT_EQ(ReadUserValue(printer_.handle(), &value, 4, nullptr, u"Value"), 1);
  EXPECT_FALSE(HasUserSettingInfo(printer_.handle()));
  EXPECT_FALSE(printer_.HasData(u"PRNID"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Kemaro\\Vosk Laser Printer 4800qx\\Printers"));

  // A value larger than the buffer does not fit.
  const BYTE big[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // This write does make an id, so it stands after the checks above.
  ASSERT_TRUE(WriteUserValue(printer_.handle(), big, 8, REG_BINARY, nullptr, u"Big"));
  // Eight bytes do not go into four, and the status is the same 1 as for a missing value, so
  // callers cannot tell the two apart.
  EXPECT_EQ(ReadUserValue(printer_.handle(), &value, 4, nullptr, u"Big"), 1);
}

TEST_F(UserKey, WritesFailWithoutTheRightToStoreAnId) {
  // A handle opened for use only may not change printer data. The printer has no id yet, so one
  // would have to be stored, and both the write and the opening of the key fail.
  HANDLE reader = printer_.Open(PRINTER_ACCESS_USE);
  const DWORD value = 7;
  EXPECT_FALSE(WriteUserValue(reader, &value, 4, REG_DWORD, nullptr, u"Value"));
  HKEY key = nullptr;
  EXPECT_FALSE(OpenUserKey(reader, u"Favorite", &key));
  DWORD read = 0;
  // Reading does not need to store an id, so it reports a missing value as usual.
  EXPECT_EQ(ReadUserValue(reader, &read, 4, nullptr, u"Value"), 1);
  ClosePrinter(reader);
}

TEST(UserKeyWithoutModel, ReportsTheMissingModel) {
  TestPrinter printer;
  DWORD value = 0;
  // -1 tells a printer without a model from a missing value, which is 1.
  EXPECT_EQ(ReadUserValue(printer.handle(), &value, 4, nullptr, u"Value"), -1);
  EXPECT_FALSE(WriteUserValue(printer.handle(), &value, 4, REG_DWORD, nullptr, u"Value"));
  EXPECT_EQ(ReadPrinterRegistryPath(printer.handle(), 1), nullptr);
}

TEST_F(UserKey, DeletesASubkeyWithEverythingBelowIt) {
  const DWORD value = 1;
  // Creates UserSel03 with a subkey, so that the deletion has a level below it to clear.
  ASSERT_TRUE(WriteUserValue(printer_.handle(), &value, 4, REG_DWORD, u"Favorite\\UserSel03\\PaperMargin", u"Num"));
  EXPECT_TRUE(DeleteUserKey(printer_.handle(), u"Favorite\\UserSel03"));
  const std::u16string favorite = kUserBase + IdText(printer_.handle()) + u"\\Favorite";
  // Only the named key goes; its parent stays.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, favorite));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, favorite + u"\\UserSel03"));
  // Deleting a key that is already gone is reported as a failure.
  EXPECT_FALSE(DeleteUserKey(printer_.handle(), u"Favorite\\UserSel03"));
}

// Opens the key, queries one value and closes the key again. On input size holds the room in data,
// on return the length of the value. If the key cannot be opened, size and type stay as they were.
LONG RegGetValueLikeQuery(const std::u16string& path, LPCWSTR name, LPVOID data, DWORD* size, DWORD* type) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  status = RegQueryValueExW(key, name, nullptr, type, static_cast<LPBYTE>(data), size);
  RegCloseKey(key);
  return status;
}

TEST(RegistryTree, CopiesValuesOfEveryTypeAndSubkeysRecursively) {
  HKEY source = nullptr, destination = nullptr, sub = nullptr;
  // Creating the deepest key makes Source and A as well, so Source can simply be opened below.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Source\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 5;
  RegSetValueExW(sub, u"Deep", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  RegCloseKey(sub);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Source", 0, KEY_ALL_ACCESS, &source), ERROR_SUCCESS);
  // Eight bytes are the four characters without a terminator. The copy must keep this length, as
  // the check of size below shows.
  RegSetValueExW(source, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"0.01"), 8);
  // A value with a name and type but no data, which a copy could easily drop.
  RegSetValueExW(source, u"Empty", 0, REG_BINARY, nullptr, 0);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Copy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &destination,
                            nullptr),
            ERROR_SUCCESS);
  // The destination comes first. It is an empty key here, so what the checks find in it came from
  // the copy.
  EXPECT_TRUE(CopyRegistryTree(destination, source));
  RegCloseKey(source);
  RegCloseKey(destination);

  WCHAR text[8] = {};
  DWORD size = sizeof(text), type = 0, deep = 0, deepSize = 4;
  EXPECT_EQ(RegGetValueLikeQuery(u"Copy", u"Text", text, &size, &type), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(RegGetValueLikeQuery(u"Copy\\A\\B", u"Deep", &deep, &deepSize, &type), ERROR_SUCCESS);
  EXPECT_EQ(deep, 5u);
  size = 0;
  // With no buffer the query still succeeds if the value exists, and gives its length, 0.
  EXPECT_EQ(RegGetValueLikeQuery(u"Copy", u"Empty", nullptr, &size, &type), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

// ---- the user setting record ------------------------------------------------

WORD Word(const BYTE* record, int offset) { return static_cast<WORD>(record[offset] | record[offset + 1] << 8); }
// Reads up to the terminator, so the field must hold one.
std::u16string Text(const BYTE* record, int offset) { return reinterpret_cast<const char16_t*>(record + offset); }
// Writes the terminator too, so a shorter text ends where it should over a longer one. The caller
// must leave room for it.
void PutText(BYTE* record, int offset, const char16_t* text) {
  std::memcpy(record + offset, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
}

// Adds the setting buffers and a zeroed record to the printer with a model from UserKey.
class UserSettingRecord : public UserKey {
 protected:
  Buffers buffers_;
  BYTE record_[USER_SETTING_RECORD_BYTES] = {};
};

TEST_F(UserSettingRecord, IsBuiltFromThePrinterDataBlock) {
  buffers_.SetText(5129, u"part one");
  buffers_.SetText(5150, u"owner");
  buffers_.Set(5146, SETTING_TYPE_WORD, 0x1234);
  buffers_.Set(5169, SETTING_TYPE_LONG, 0x0A0B0C0D);
  buffers_.Set(5186, SETTING_TYPE_BYTE, 1);
  ASSERT_TRUE(BuildUserSettingInfo(printer_.handle(), buffers_.pd(), record_));
  // The first word is the record's version, which decides how a stored record is read back.
  EXPECT_EQ(Word(record_, 0), 3);
  EXPECT_EQ(Text(record_, 8), u"Vosk Laser Printer 4800qx");
  // The two words are the lengths of the parts. Part 1 begins at 74, and 74 + 354 = 428 is where
  // the second length stands. Part 2 begins at 432, and 432 + 548 = 980 is the end of the record.
  EXPECT_EQ(Word(record_, 72), 354);
  EXPECT_EQ(Word(record_, 428), 548);
  EXPECT_EQ(Text(record_, 74), u"part one");
  EXPECT_EQ(Text(record_, 432), u"owner");
  EXPECT_EQ(Word(record_, 134), 0x1234);
  // Four bytes, the lowest first: 0D 0C 0B 0A.
  EXPECT_EQ(record_[628] | record_[629] << 8 | record_[630] << 16 | record_[631] << 24, 0x0A0B0C0D);
  EXPECT_EQ(record_[978], 1);
  EXPECT_EQ(record_[979], 0);
}

TEST_F(UserSettingRecord, IsStoredPerUserAndReadBack) {
  buffers_.SetText(5174, u"someone");
  ASSERT_TRUE(BuildUserSettingInfo(printer_.handle(), buffers_.pd(), record_));
  // The kind selects which parts are written and where; whole means both parts, in the user's key.
  ASSERT_TRUE(WriteUserSettingInfo(printer_.handle(), record_, USER_SETTING_KIND_WHOLE));
  EXPECT_TRUE(HasUserSettingInfo(printer_.handle()));
  BYTE read[USER_SETTING_RECORD_BYTES] = {};
  ASSERT_TRUE(ReadUserSettingInfo(printer_.handle(), read, USER_SETTING_KIND_WHOLE));
  EXPECT_EQ(std::memcmp(read, record_, USER_SETTING_RECORD_BYTES), 0);

  // Kind 3 keeps it with the printer instead.
  ASSERT_TRUE(WriteUserSettingInfo(printer_.handle(), record_, USER_SETTING_KIND_PRINTER));
  EXPECT_TRUE(printer_.HasData(u"UserSettingInfoSize"));
}

TEST_F(UserSettingRecord, WithoutAStoredRecordGivesTheDefaults) {
  // A missing record is not a failure: the call succeeds and fills in defaults, so callers need no
  // case of their own for a new user.
  ASSERT_TRUE(ReadUserSettingInfo(printer_.handle(), record_, USER_SETTING_KIND_WHOLE));
  EXPECT_EQ(Text(record_, 432), u"User");  // 5150: string 5052
  EXPECT_EQ(Text(record_, 642), u"User");  // 5174
  EXPECT_EQ(record_[628], 1);              // 5169
  EXPECT_EQ(record_[636], 1);              // 5173
  EXPECT_EQ(Word(record_, 640), 0);        // 5178
}

// One stored record and what reading must make of it. The field bytes is how much of the record
// gets stored, so a case can cut it short.
struct OldRecordCase {
  const char* what;
  WORD version;
  DWORD bytes;
  const char16_t* expected5150;
  const char16_t* expected5174;
  const char16_t* expected5129;
};

class OldUserSettingRecords : public UserSettingRecord, public ::testing::WithParamInterface<OldRecordCase> {};

TEST_P(OldUserSettingRecords, AreConvertedOverTheDefaults) {
  const OldRecordCase& c = GetParam();
  BYTE stored[USER_SETTING_RECORD_BYTES] = {};
  stored[0] = static_cast<BYTE>(c.version);
  // Version 1 has its texts at other places: 5150 at 72 and 5129 at 164, against 432 and 74 later.
  // Reading must move them, not just copy the bytes.
  if (c.version == 1) {
    PutText(stored, 72, u"old owner");  // 5150
    PutText(stored, 164, u"old part");  // 5129
  } else {
    PutText(stored, 432, u"old owner");
    PutText(stored, 74, u"old part");
    PutText(stored, 642, u"old id");  // beyond a version 2 record
  }
  // Written as a plain value, past WriteUserSettingInfo, because only so can a record of an old
  // version or a wrong length get into the key.
  ASSERT_TRUE(WriteUserValue(printer_.handle(), stored, c.bytes, REG_BINARY, nullptr, u"UserSettingInfo"));
  ASSERT_TRUE(ReadUserSettingInfo(printer_.handle(), record_, USER_SETTING_KIND_WHOLE));
  EXPECT_EQ(Text(record_, 432), c.expected5150);
  EXPECT_EQ(Text(record_, 642), c.expected5174);
  EXPECT_EQ(Text(record_, 74), c.expected5129);
}

// Versions 1 and 2 have no 5174, so its default "User" stays; in version 2 the text at 642 lies
// beyond the 556 bytes stored. A version 3 record of 600 bytes still contains the text at 432, yet
// none of it is used: a wrong length or an unknown version gives the defaults throughout.
INSTANTIATE_TEST_SUITE_P(
    Versions, OldUserSettingRecords,
    ::testing::Values(OldRecordCase{"version 1", 1, 484, u"old owner", u"User", u"old part"},
                      OldRecordCase{"version 2", 2, 556, u"old owner", u"User", u"old part"},
                      OldRecordCase{"version 3", 3, 980, u"old owner", u"old id", u"old part"},
                      OldRecordCase{"version 3 cut short", 3, 600, u"User", u"User", u""},
                      OldRecordCase{"unknown version", 7, 980, u"User", u"User", u""}));

TEST_F(UserSettingRecord, KeepsTheStoredPartTheKindSaysAndAppliesOnlyItsParts) {
  BYTE stored[USER_SETTING_RECORD_BYTES] = {};
  // Building the record first gives it a valid version and part lengths; only the two texts are
  // then replaced.
  ASSERT_TRUE(BuildUserSettingInfo(printer_.handle(), buffers_.pd(), stored));
  PutText(stored, 74, u"stored part one");
  PutText(stored, 432, u"stored part two");
  ASSERT_TRUE(WriteUserSettingInfo(printer_.handle(), stored, USER_SETTING_KIND_WHOLE));

  // The new record differs from the stored one in one text of each part, so each check shows where
  // a part came from.
  std::memcpy(record_, stored, sizeof(record_));
  PutText(record_, 74, u"new part one");
  PutText(record_, 432, u"new part two");
  // Kind 1 keeps part 1 of the stored record.
  ASSERT_TRUE(WriteUserSettingInfo(printer_.handle(), record_, USER_SETTING_KIND_PART2));
  EXPECT_EQ(Text(record_, 74), u"stored part one");
  BYTE read[USER_SETTING_RECORD_BYTES] = {};
  ASSERT_TRUE(ReadUserSettingInfo(printer_.handle(), read, USER_SETTING_KIND_WHOLE));
  EXPECT_EQ(Text(read, 74), u"stored part one");
  EXPECT_EQ(Text(read, 432), u"new part two");

  // Kind 1 applies part 2 only.
  ASSERT_TRUE(ApplyUserSettingInfo(printer_.handle(), buffers_.pd(), read, USER_SETTING_KIND_PART2));
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(GetSettingAs(nullptr, buffers_.pd(), 5150, SETTING_TYPE_TEXT))),
            u"new part two");
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(GetSettingAs(nullptr, buffers_.pd(), 5129, SETTING_TYPE_TEXT))),
            u"");
  ASSERT_TRUE(ApplyUserSettingInfo(printer_.handle(), buffers_.pd(), read, USER_SETTING_KIND_WHOLE));
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(GetSettingAs(nullptr, buffers_.pd(), 5129, SETTING_TYPE_TEXT))),
            u"stored part one");
}

// 5187 decides first: 1 sets the flag whatever 5186 is, 0 leaves it to 5186, and 2 clears it even
// though 5186 is 1.
TEST_F(UserSettingRecord, DerivesTheUserFlag) {
  struct {
    int s5187, s5186;
    BYTE flag;
  } const cases[] = {{1, 0, 1}, {0, 1, 1}, {0, 0, 0}, {2, 1, 0}};
  for (const auto& c : cases) {
    buffers_.Set(5187, SETTING_TYPE_BYTE, c.s5187);
    buffers_.Set(5186, SETTING_TYPE_BYTE, c.s5186);
    EXPECT_EQ(DeriveUserFlag(buffers_.pd()), c.flag) << c.s5187 << " " << c.s5186;
  }
}

}  // namespace
