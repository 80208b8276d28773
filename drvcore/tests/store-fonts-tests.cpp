// The font substitution list (defaults from the model, the stored table and
// the pair operations) and the TrueType font list of a session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/font-substitution.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/truetype-font-list.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "store-fixture.h"

using store_testing::PlainModel;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

// A multi-string from its strings.
std::u16string Multi(std::initializer_list<const char16_t*> strings) {
  std::u16string out;
  for (const char16_t* s : strings) {
    out += s;
    out.push_back(0);
  }
  // The closing zero is added even for no strings, so Multi({}) is a single zero unit: a valid
  // empty list of 2 bytes, not an empty std::u16string.
  out.push_back(0);
  return out;
}

std::u16string Whole(LPCWSTR list) {
  // MultiStringSize counts bytes up to and including the closing zero, hence the halving for the
  // length in units. A list with no end within the 1 MB limit gives size 0 and comes back as an
  // empty string, which equals no Multi() result.
  const DWORD bytes = MultiStringSize(list, 1 << 20);
  return bytes ? std::u16string(list, bytes / 2) : std::u16string();
}

TEST(FontSubstitution, DefaultsMapEachNameOfADeviceFontToIt) {
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  ModelHandle* model = ModelOpen(printer.handle());
  ASSERT_NE(model, nullptr);
  LPWSTR defaults = ReadFontSubDefaults(model);
  ASSERT_NE(defaults, nullptr);
  // Keys and values alternate: the TrueType name comes first and the device font that replaces it
  // second. Two names may share one device font, but a lookup goes by the first string of a pair
  // only.
  EXPECT_EQ(Whole(defaults), Multi({u"Courier New", u"Courier", u"Times New Roman", u"CG Times", u"Arial", u"Univers",
                                         u"IPAMincho", u"Mincho"}));
  EXPECT_EQ(std::u16string(MultiStringFind(defaults, u"Arial")), u"Univers");
  EXPECT_EQ(MultiStringFind(defaults, u"arial"), nullptr);  // case matters
  EXPECT_EQ(MultiStringFind(defaults, u"Courier"), nullptr);  // a value is no key
  GlobalFree(defaults);

  // Nothing stored: the table read is the defaults; ensuring stores them.
  LPWSTR table = ReadFontSubTable(printer.handle());
  ASSERT_NE(table, nullptr);
  GlobalFree(table);
  // ReadFontSubTable has just returned a table, yet nothing is stored: reading falls back to the
  // defaults without writing them. Only the EnsureFontSubTable call below makes the stored reader
  // succeed.
  EXPECT_EQ(ReadStoredFontSubTable(printer.handle()), nullptr);
  EXPECT_TRUE(EnsureFontSubTable(printer.handle(), model));
  LPWSTR stored = ReadStoredFontSubTable(printer.handle());
  ASSERT_NE(stored, nullptr);
  // One term for each string with its zero, such as 12 for "Courier New" (11 + 1). They add up to
  // 76 units or 152 bytes, and the list's closing zero makes it 154.
  EXPECT_EQ(Whole(stored).size() * 2, 2u * (12 + 8 + 16 + 9 + 6 + 8 + 10 + 7) + 2);
  GlobalFree(stored);
  ModelClose(model);
}

TEST(FontSubstitution, AModelWithoutDeviceFontsGivesTheEmptyList) {
  TestPrinter printer(u"Plain", PlainModel());
  ModelHandle* model = ModelOpen(printer.handle());
  ASSERT_NE(model, nullptr);
  LPWSTR defaults = ReadFontSubDefaults(model);
  ASSERT_NE(defaults, nullptr);
  // The empty list is still an allocated block holding one zero unit, so callers can walk it
  // without a special case and must free it. The limit of 2 bytes is just enough to find that end.
  EXPECT_EQ(MultiStringSize(defaults, 2), 2u);
  GlobalFree(defaults);
  ModelClose(model);
}

TEST(FontSubstitution, StoresAndReadsTheTable) {
  TestPrinter printer;
  const std::u16string list = Multi({u"Tahoma", u"Univers", u"Verdana", u"Univers"});
  ASSERT_TRUE(WriteFontSubTable(printer.handle(), list.c_str()));
  // The stored value includes the closing zero: 7 + 8 + 8 + 8 + 1 = 32 units, so 64 bytes. The
  // reader depends on that zero to accept the table.
  EXPECT_EQ(printer.Data(u"FontSubTable1").size(), list.size() * 2);
  LPWSTR read = ReadFontSubTable(printer.handle());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Whole(read), list);
  GlobalFree(read);
}

TEST(FontSubstitution, AStoredTableThatDoesNotEndIsNoTable) {
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  // Nine units, 18 bytes, that stop in the middle of a value with no zero after it. The raw chunk
  // writer is used because WriteFontSubTable takes a zero-ended list and could not be given this
  // one.
  const char16_t broken[] = {u'A', u'r', u'i', u'a', u'l', 0, u'U', u'n', u'i'};
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), broken, sizeof(broken), PRINTER_VALUE_FONT_SUB_TABLE));
  EXPECT_EQ(ReadStoredFontSubTable(printer.handle()), nullptr);
  LPWSTR table = ReadFontSubTable(printer.handle());  // the model's defaults instead
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::u16string(MultiStringFind(table, u"Arial")), u"Univers");
  GlobalFree(table);
}

// One call of MultiStringReplace on the list A=1, B=2, C=3. A null or empty value asks for
// removal. An expected text of length 0 can stand for refusal because even an empty list from
// Multi has one unit.
struct ReplaceCase {
  const char* what;
  const char16_t* key;
  const char16_t* value;
  std::u16string expected;  // empty: refused
};

class MultiStringReplacement : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(MultiStringReplacement, KeepsThePlacesOfThePairs) {
  const ReplaceCase& c = GetParam();
  const std::u16string list = Multi({u"A", u"1", u"B", u"2", u"C", u"3"});
  LPWSTR replaced = MultiStringReplace(list.c_str(), c.key, c.value);
  if (c.expected.empty()) {
    EXPECT_EQ(replaced, nullptr);
    return;
  }
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(Whole(replaced), c.expected) << c.what;
  // The block is exactly as large as the new list, with no slack. Removing B leaves four strings
  // of 2 units and the closing zero: 9 units, 18 bytes.
  EXPECT_EQ(GlobalSize(replaced), c.expected.size() * 2);
  GlobalFree(replaced);
}

// The last two cases sit on either side of the limit for an added pair, zeros included. A key of
// 40 and a value of 34 characters take 41 + 35 = 76 units and fit; one more character in the value
// makes 77 and yields null.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiStringReplacement,
    ::testing::Values(
        ReplaceCase{"value replaced in place", u"B", u"twenty", Multi({u"A", u"1", u"B", u"twenty", u"C", u"3"})},
        ReplaceCase{"pair removed", u"B", nullptr, Multi({u"A", u"1", u"C", u"3"})},
        ReplaceCase{"an empty value removes the pair", u"A", u"", Multi({u"B", u"2", u"C", u"3"})},
        ReplaceCase{"pair added last", u"D", u"4", Multi({u"A", u"1", u"B", u"2", u"C", u"3", u"D", u"4"})},
        ReplaceCase{"absent key without value copies", u"D", nullptr, Multi({u"A", u"1", u"B", u"2", u"C", u"3"})},
        ReplaceCase{"a new pair of 76 units fits",
                    u"0123456789012345678901234567890123456789", u"0123456789012345678901234567890123",
                    Multi({u"A", u"1", u"B", u"2", u"C", u"3", u"0123456789012345678901234567890123456789",
                           u"0123456789012345678901234567890123"})},
        ReplaceCase{"a longer new pair is refused", u"0123456789012345678901234567890123456789",
                    u"01234567890123456789012345678901234", u""}));

TEST(MultiStrings, RefuseNullArgumentsAndSizeTheEmptyList) {
  const std::u16string list = Multi({});
  EXPECT_EQ(MultiStringReplace(nullptr, u"A", u"1"), nullptr);
  EXPECT_EQ(MultiStringReplace(list.c_str(), nullptr, u"1"), nullptr);
  EXPECT_EQ(MultiStringFind(nullptr, u"A"), nullptr);
  EXPECT_EQ(MultiStringSize(list.c_str(), 2), 2u);
  // The 4 bytes cover just the letters A and B. The literal's own zero lies past the limit and
  // must not be counted, so the answer is 0 instead of a size.
  EXPECT_EQ(MultiStringSize(u"AB", 4), 0u);  // no end within 4 bytes
  // Adding to the empty list puts the pair before the closing zero: 2 + 2 + 1 = 5 units.
  LPWSTR added = MultiStringReplace(list.c_str(), u"A", u"1");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Whole(added), Multi({u"A", u"1"}));
  GlobalFree(added);
}

// ---- the TrueType font list ----------------------------------------------------

class TrueTypeFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // GPTR zeroes the block, so the list starts with no nodes, a count of 0 and 0 total bytes; the
    // enumeration callbacks append to that state.
    session_.fontList = static_cast<TrueTypeFontList*>(GlobalAlloc(GPTR, sizeof(TrueTypeFontList)));
    ASSERT_NE(session_.fontList, nullptr);
    session_.fontList->dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    session_.fontList->status = 1;
  }
  void TearDown() override {
    // The DC is reached through the list, so it has to be deleted before FreeFontList clears the
    // session's pointer. The check covers the test that has already freed the list itself.
    if (session_.fontList) DeleteDC(session_.fontList->dc);
    FreeFontList(&session_);
  }
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (const TrueTypeFontNode* node = session_.fontList->first; node; node = node->next)
      names.emplace_back(node->name);
    return names;
  }
  UiSession session_{};
};

TEST_F(TrueTypeFonts, ListsTheFullNameOfEveryFontOfEachTrueTypeFamilyOnce) {
  TrueTypeFontList* list = session_.fontList;
  // With a null family name GDI calls the callback once for each family, and the list travels
  // through LPARAM. The list's own DC is used, so it must still be open here.
  EnumFontFamiliesW(list->dc, nullptr, EnumTrueTypeFamilyProc, reinterpret_cast<LPARAM>(list));
  const std::vector<std::u16string> names = Names();
  ASSERT_EQ(names.size(), list->count);
  EXPECT_EQ(list->status, 1u);
  DWORD bytes = 0;
  // The total counts each name with its zero in bytes, so "DejaVu Sans" adds (11 + 1) * 2 = 24. It
  // leaves out any closing zero for a list as a whole.
  for (const auto& name : names) bytes += (name.size() + 1) * 2;
  EXPECT_EQ(list->totalBytes, bytes);
  for (const char16_t* font : {u"DejaVu Sans", u"DejaVu Sans Bold", u"DejaVu Sans Mono", u"DejaVu Serif"})
    EXPECT_EQ(std::count(names.begin(), names.end(), std::u16string(font)), 1);

  // A second enumeration adds nothing: every name is there already.
  EnumFontFamiliesW(list->dc, nullptr, EnumTrueTypeFamilyProc, reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(Names(), names);
}

TEST_F(TrueTypeFonts, OnlyTrueTypeFontsAreTaken) {
  TrueTypeFontList* list = session_.fontList;
  ENUMLOGFONTW font{};
  // 24 bytes are the 11 characters and their zero. The callback gets a pointer to elfLogFont, the
  // first member of the structure, and reaches the full name behind it from there.
  std::memcpy(font.elfFullName, u"Raster Font", 24);
  // A skipped font still returns 1, because a callback that returns 0 would end the GDI
  // enumeration and lose the fonts after it.
  EXPECT_EQ(AddTrueTypeFontProc(&font.elfLogFont, nullptr, RASTER_FONTTYPE, reinterpret_cast<LPARAM>(list)), 1);
  EXPECT_EQ(EnumTrueTypeFamilyProc(&font.elfLogFont, nullptr, DEVICE_FONTTYPE, reinterpret_cast<LPARAM>(list)), 1);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(AddTrueTypeFontProc(&font.elfLogFont, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(list)), 1);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"Raster Font"});
  EXPECT_EQ(list->totalBytes, 24);
}

TEST_F(TrueTypeFonts, FreeingTheListClearsTheSession) {
  // The list now carries two further blocks besides the node added below, so FreeFontList meets a
  // list with all of these filled in.
  session_.fontList->substitutionTable = static_cast<LPWSTR>(GlobalAlloc(GPTR, 4));
  session_.fontList->printerFontNames = static_cast<LPWSTR>(GlobalAlloc(GPTR, 66));
  ENUMLOGFONTW font{};
  std::memcpy(font.elfFullName, u"One", 8);
  AddTrueTypeFontProc(&font.elfLogFont, nullptr, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(session_.fontList));
  DeleteDC(session_.fontList->dc);
  // The handle is dead after DeleteDC, so it is cleared before the list goes to FreeFontList.
  session_.fontList->dc = nullptr;
  FreeFontList(&session_);
  EXPECT_EQ(session_.fontList, nullptr);
  FreeFontList(&session_);  // nothing left to free
  FreeFontList(nullptr);
}

}  // namespace
