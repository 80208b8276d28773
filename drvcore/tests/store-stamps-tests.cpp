// The stamp store: the first open, built-in names, the limit of 32 stamps,
// deletion codes, comparison and the names list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/stamp-store.h"
#include "kemaro/drvcore/user-key.h"
#include "store-fixture.h"

using store_testing::AsAdministrator;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

// The built-in names of the resource module.
const std::vector<std::u16string> kBuiltIn = {u"Confidential", u"Draft",      u"Copy",
                                              u"Urgent",       u"Top Secret", u"Do Not Copy"};

// The record starts zeroed, so the unused tails of its texts and the fields not set here are the
// same for each call. This lets the tests compare records byte by byte. Neither text is checked
// against its array, so callers must pass names and texts that fit.
StampRecord Stamp(const char16_t* name, const char16_t* text = u"TEXT") {
  StampRecord record{};
  // One more unit is copied for the terminator, at two bytes a unit: "Mine" takes (4 + 1) * 2 = 10
  // bytes.
  std::memcpy(record.name, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  std::memcpy(record.text, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
  record.color = 0x123456;
  record.font.lfHeight = 40;
  record.font.lfQuality = 2;
  // Five letters and the terminator, two bytes each.
  std::memcpy(record.font.lfFaceName, u"Arial", 12);
  return record;
}

// Splits a list of terminated names that ends with an empty one. After "Draft" p moves 5 + 1 units
// to the next name; when it lands on a zero, the list is over. An empty list gives no names, and a
// list without the closing zero would be read past its end.
std::vector<std::u16string> Names(const WCHAR* multi) {
  std::vector<std::u16string> names;
  for (const WCHAR* p = multi; *p; p += names.back().size() + 1) names.emplace_back(p);
  return names;
}

// GoogleTest builds a new fixture for each test, so no test sees another's printer_ or model_. The
// model is opened from the printer's handle and closed in TearDown, while printer_ still exists.
class Stamps : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ModelOpen(printer_.handle());
    // A fatal failure here skips the test body, so the tests use model_ without checking it again.
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override { ModelClose(model_); }

  // Reads the names in two calls, the first for the size and the second for the text, and checks
  // the reported count against the names really found in the list.
  std::vector<std::u16string> Stored() {
    DWORD size = 0;
    WORD count = 0;
    // With no buffer this call returns STAMP_NO_ROOM even when it works as wanted, so its status
    // is not checked; only the size counts.
    ListStampNames(printer_.handle(), nullptr, &count, &size, model_);
    // The size is in bytes, the buffer in WCHARs. The extra element keeps the buffer from being
    // empty and ends the list with a zero in any case.
    std::vector<WCHAR> buffer(size / 2 + 1);
    EXPECT_EQ(ListStampNames(printer_.handle(), buffer.data(), &count, &size, model_), STAMP_OK);
    const std::vector<std::u16string> names = Names(buffer.data());
    EXPECT_EQ(names.size(), count);
    return names;
  }
  // Only whether subkey is null matters: it selects the path, and its text is not read. The caller
  // must check the result for null and close the key.
  HKEY UserKey(LPCWSTR subkey) {
    WCHAR path[USER_KEY_PATH_CHARS];
    EXPECT_TRUE(GetStampKeyPath(printer_.handle(), path, subkey ? 1 : 0));
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return key;
  }

  TestPrinter printer_{u"Sample", SampleModel("VK4800QX")};
  ModelHandle* model_ = nullptr;
};

TEST_F(Stamps, TheFirstOpenStoresTheSixBuiltInStampsAndTheVersion) {
  HKEY key = nullptr;
  // Called for its side effect: opening the key fills the store, so the handle is closed at once
  // and the checks below look at what was written.
  ASSERT_EQ(OpenUserStampKey(&key, printer_.handle(), model_), STAMP_OK);
  RegCloseKey(key);
  EXPECT_EQ(Stored(), kBuiltIn);
  HKEY others = UserKey(u"Others");
  ASSERT_NE(others, nullptr);
  BYTE version[16] = {};
  DWORD type = 0, size = sizeof(version);
  EXPECT_EQ(RegQueryValueExW(others, u"Stamp Version", nullptr, &type, version, &size), ERROR_SUCCESS);
  RegCloseKey(others);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Four characters of two bytes each: the value is stored without a terminator, which would make
  // it 10 bytes. The string below therefore gets its length explicitly.
  ASSERT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(version), 4), u"0.01");

  WORD count = 0;
  EXPECT_EQ(CountUserStamps(printer_.handle(), &count, model_), STAMP_OK);
  // The built-in stamps count like user stamps, so they use up six of the 32 places.
  EXPECT_EQ(count, 6);

  StampRecord record{};
  // FALSE reads the stored copy and not the built-in table, so these values show what the first
  // open wrote.
  ASSERT_EQ(LoadStamp(printer_.handle(), u"Draft", &record, FALSE, model_), STAMP_OK);
  EXPECT_EQ(std::u16string(record.text), u"DRAFT");
  EXPECT_EQ(record.color, 0x33FFu);
  EXPECT_EQ(record.position, 0x0301);
  EXPECT_EQ(record.font.lfWeight, 700);
  EXPECT_EQ(record.font.lfHeight, 36);
  EXPECT_EQ(record.font.lfQuality, 2);
  EXPECT_EQ(std::u16string(record.font.lfFaceName), u"Arial");
}

TEST_F(Stamps, AMachineWideKeyIsCopiedInsteadOfTheBuiltInStamps) {
  {
    // The machine-wide key must exist before the store is first used, because that is when its
    // content is chosen. The block ends admin's life before Stored() reads as the ordinary user.
    AsAdministrator admin;
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\Stamps", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              ERROR_SUCCESS);
    const StampRecord office = Stamp(u"Office");
    // A stamp is one binary value: the value name is the stamp's name and the data is the whole
    // record.
    RegSetValueExW(machine, u"Office", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&office), sizeof(office));
    RegCloseKey(machine);
  }
  // Only the machine's stamp is there; the six built-in ones are not added to it.
  EXPECT_EQ(Stored(), std::vector<std::u16string>{u"Office"});
}

TEST_F(Stamps, BuiltInNamesCanNeitherBeTakenDeletedNorFoundAsUserStamps) {
  for (const std::u16string& name : kBuiltIn) {
    // The names are refused although the store holds them as values: StampExists reports them as
    // taken like a stored name, while deleting and finding have a code of their own.
    EXPECT_EQ(StampExists(printer_.handle(), name.c_str(), model_), STAMP_TAKEN) << "built-in";
    EXPECT_EQ(DeleteStamp(printer_.handle(), name.c_str(), model_), STAMP_BUILT_IN);
    EXPECT_EQ(FindStamp(printer_.handle(), name.c_str(), model_), STAMP_BUILT_IN);
  }
  // Value names match without regard to case: so do the built-in names.
  EXPECT_EQ(StampExists(printer_.handle(), u"DRAFT", model_), STAMP_TAKEN);
  // The whole name must match, apart from case; beginning with a built-in name is not enough.
  EXPECT_TRUE(IsBuiltInStampName(u"top secret"));
  EXPECT_FALSE(IsBuiltInStampName(u"Top Secret 2"));
}

// The steps build on each other: the name is free, then saved, found, loaded and deleted, and each
// check depends on the state left by the one before.
TEST_F(Stamps, SavesFindsAndDeletesUserStamps) {
  const StampRecord mine = Stamp(u"Mine");
  EXPECT_EQ(StampExists(printer_.handle(), u"Mine", model_), STAMP_OK);
  // No name at all counts as free and is not an error.
  EXPECT_EQ(StampExists(printer_.handle(), nullptr, model_), STAMP_OK);
  ASSERT_EQ(SaveStamp(printer_.handle(), &mine, model_), STAMP_OK);
  EXPECT_EQ(FindStamp(printer_.handle(), u"Mine", model_), STAMP_OK);
  EXPECT_EQ(StampExists(printer_.handle(), u"Mine", model_), STAMP_TAKEN);
  EXPECT_EQ(StampExists(printer_.handle(), u"MINE", model_), STAMP_TAKEN);
  // A name that only begins like a stored one is free.
  EXPECT_EQ(StampExists(printer_.handle(), u"Min", model_), STAMP_OK);

  StampRecord loaded{};
  ASSERT_EQ(LoadStamp(printer_.handle(), u"Mine", &loaded, FALSE, model_), STAMP_OK);
  // The comparison also covers the units after the terminators, which must come back as the zeros
  // Stamp left there.
  EXPECT_EQ(std::memcmp(&loaded, &mine, sizeof(mine)), 0);
  EXPECT_EQ(LoadStamp(printer_.handle(), u"Nobody", &loaded, FALSE, model_), STAMP_NOT_FOUND);
  // Without a record to fill the answer is the same as for an unknown name, even though "Mine" is
  // stored.
  EXPECT_EQ(LoadStamp(printer_.handle(), u"Mine", nullptr, FALSE, model_), STAMP_NOT_FOUND);

  EXPECT_EQ(DeleteStamp(printer_.handle(), u"Mine", model_), STAMP_OK);
  // The first deletion removed the value, so repeating it finds nothing.
  EXPECT_EQ(DeleteStamp(printer_.handle(), u"Mine", model_), STAMP_NOT_FOUND);
  EXPECT_EQ(DeleteStamp(printer_.handle(), nullptr, model_), STAMP_NOT_FOUND);
  EXPECT_EQ(FindStamp(printer_.handle(), u"Mine", model_), STAMP_NOT_FOUND);
  EXPECT_EQ(FindStamp(printer_.handle(), nullptr, model_), STAMP_NOT_FOUND);

  // A stamp without a name cannot be stored, since its name would be the value's name.
  const StampRecord unnamed = Stamp(u"");
  EXPECT_EQ(SaveStamp(printer_.handle(), &unnamed, model_), STAMP_NOT_FOUND);
  EXPECT_EQ(SaveStamp(printer_.handle(), nullptr, model_), STAMP_NOT_FOUND);
}

TEST_F(Stamps, WithThirtyTwoStampsANewNameIsRefusedAndAStoredOneReplaced) {
  // Six built-in stamps are stored already.
  for (int i = 0; i < 26; ++i) {
    const std::u16string name = u"Stamp " + store_testing::Wide(std::to_string(i));
    const StampRecord record = Stamp(name.c_str());
    // "Stamp 0" to "Stamp 25" add 26 to the six built-in stamps, which makes exactly 32. The last
    // of them must still be accepted.
    ASSERT_EQ(SaveStamp(printer_.handle(), &record, model_), STAMP_OK) << i;
  }
  // A full store is reported before saving is tried: the name is free, but there is no place for
  // it.
  EXPECT_EQ(StampExists(printer_.handle(), u"One More", model_), STAMP_FULL);
  const StampRecord more = Stamp(u"One More");
  EXPECT_EQ(SaveStamp(printer_.handle(), &more, model_), STAMP_FULL);
  // Replacing needs no new place, so it works in a full store, and the count at the end is still
  // 32.
  const StampRecord again = Stamp(u"Stamp 3", u"CHANGED");
  EXPECT_EQ(SaveStamp(printer_.handle(), &again, model_), STAMP_OK);
  StampRecord loaded{};
  ASSERT_EQ(LoadStamp(printer_.handle(), u"Stamp 3", &loaded, FALSE, model_), STAMP_OK);
  EXPECT_EQ(std::u16string(loaded.text), u"CHANGED");
  EXPECT_EQ(Stored().size(), 32u);
}

TEST_F(Stamps, CompareIgnoresOnlyTheFontsQuality) {
  const StampRecord stored = Stamp(u"Compared");
  ASSERT_EQ(SaveStamp(printer_.handle(), &stored, model_), STAMP_OK);
  // Each variant is a copy that keeps the name, because the name decides which stored record it is
  // compared with.
  StampRecord quality = stored;
  quality.font.lfQuality = 4;
  EXPECT_EQ(CompareStoredStamp(printer_.handle(), &quality, model_), STAMP_OK);
  StampRecord choice = stored;
  // Stamp leaves colorChoice at 0, and the low 16 bits of 0x10000 are 0 too, so the two count as
  // equal.
  choice.colorChoice = 0x10000;  // only the low 16 bits are the value
  EXPECT_EQ(CompareStoredStamp(printer_.handle(), &choice, model_), STAMP_OK);

  // Each entry changes one field away from what Stamp set, such as a height of 40 to 41, so a
  // failure names the field that the comparison missed.
  struct {
    const char* what;
    void (*change)(StampRecord&);
  } const changes[] = {
      {"text", [](StampRecord& r) { r.text[0] = u'X'; }},
      {"colour", [](StampRecord& r) { r.color = 1; }},
      {"frame", [](StampRecord& r) { r.frame = 2; }},
      {"height", [](StampRecord& r) { r.font.lfHeight = 41; }},
      {"italic", [](StampRecord& r) { r.font.lfItalic = 1; }},
      {"face", [](StampRecord& r) { r.font.lfFaceName[0] = u'B'; }},
  };
  for (const auto& change : changes) {
    StampRecord different = stored;
    change.change(different);
    EXPECT_EQ(CompareStoredStamp(printer_.handle(), &different, model_), STAMP_DIFFERENT) << change.what;
  }
  const StampRecord absent = Stamp(u"Absent");
  // A missing stamp has its own code, so callers can tell it from a changed one.
  EXPECT_EQ(CompareStoredStamp(printer_.handle(), &absent, model_), STAMP_NOT_STORED);
}

TEST_F(Stamps, TheDefaultAndBuiltInStampsLoadWithoutTheStore) {
  StampRecord record{};
  ASSERT_EQ(LoadStamp(printer_.handle(), nullptr, &record, FALSE, model_), STAMP_OK);
  EXPECT_EQ(std::u16string(record.name), u"Default");
  EXPECT_EQ(record.font.lfWeight, 700);
  ASSERT_EQ(LoadStamp(printer_.handle(), u"Urgent", &record, TRUE, model_), STAMP_OK);
  EXPECT_EQ(std::u16string(record.text), u"URGENT");
  // TRUE looks only among the built-in stamps, and an unknown name gives the default stamp with
  // STAMP_OK. With FALSE an unknown name is STAMP_NOT_FOUND.
  ASSERT_EQ(LoadStamp(printer_.handle(), u"Mine", &record, TRUE, model_), STAMP_OK);
  EXPECT_EQ(std::u16string(record.name), u"Default");

  LOGFONTW font{};
  DefaultStampFont(&font);
  EXPECT_EQ(font.lfHeight, 72);
  // This font is not the default stamp's own, whose weight is 700 above.
  EXPECT_EQ(font.lfWeight, 400);
  // Escapement is in tenths of a degree, so the text runs at 45 degrees.
  EXPECT_EQ(font.lfEscapement, 450);
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(font.lfQuality, 2);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");
}

TEST_F(Stamps, ListsTheNamesOnlyWhenTheyFit) {
  DWORD size = 0;
  WORD count = 0;
  EXPECT_EQ(ListStampNames(printer_.handle(), nullptr, &count, &size, model_), STAMP_NO_ROOM);
  const DWORD full = size;
  std::vector<WCHAR> small(4);
  // Eight bytes are the four WCHARs of small, too few even for "Confidential". The refused call
  // still replaces size with the number of bytes needed.
  size = 8;
  EXPECT_EQ(ListStampNames(printer_.handle(), small.data(), &count, &size, model_), STAMP_NO_ROOM);
  EXPECT_EQ(size, full);

  DWORD builtInSize = 0;
  // Asking for the size alone is STAMP_OK here, while ListStampNames answers the same question
  // with STAMP_NO_ROOM.
  EXPECT_EQ(ListBuiltInStampNames(nullptr, nullptr, &builtInSize), STAMP_OK);
  // The store holds just the six built-in names so far, so both lists need the same room.
  EXPECT_EQ(builtInSize, full);
  // No spare element here, so the reported size must already include the list's closing zero, or
  // Names would run past the buffer.
  std::vector<WCHAR> names(builtInSize / 2);
  EXPECT_EQ(ListBuiltInStampNames(names.data(), &count, &builtInSize), STAMP_OK);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Names(names.data()), kBuiltIn);
  // One WCHAR less than needed is refused.
  builtInSize -= 2;
  EXPECT_EQ(ListBuiltInStampNames(names.data(), &count, &builtInSize), STAMP_NO_ROOM);
}

TEST(StampsWithoutModel, FallBackToTheBuiltInStamps) {
  TestPrinter printer;
  StampRecord record{};
  // Without a model there is no user key, so FALSE falls back to the built-in stamps. A name not
  // among them gives STAMP_NO_KEY and not STAMP_NOT_FOUND.
  EXPECT_EQ(LoadStamp(printer.handle(), u"Copy", &record, FALSE, nullptr), STAMP_OK);
  EXPECT_EQ(std::u16string(record.text), u"COPY");
  EXPECT_EQ(LoadStamp(printer.handle(), u"Mine", &record, FALSE, nullptr), STAMP_NO_KEY);
  EXPECT_EQ(FindStamp(printer.handle(), u"Mine", nullptr), STAMP_NO_KEY);
  DWORD size = 0;
  WORD count = 0;
  // The built-in list is measured instead, hence STAMP_OK for a null buffer; the count may be null
  // as well.
  EXPECT_EQ(ListStampNames(printer.handle(), nullptr, nullptr, &size, nullptr), STAMP_OK);
  // More than one WCHAR, so the list is not just its closing zero.
  EXPECT_GT(size, 2u);
}

}  // namespace
