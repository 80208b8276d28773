// Typed values, typed reads and writes through kemarodm, and effective
// values.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/setting-values.h"

using namespace drvcore_testing;

namespace {

// A text slot holds the pointer itself, so the text has to outlive the slot.
SETTING_VALUE TextSlot(const WCHAR* text) { return reinterpret_cast<ULONG_PTR>(text); }

TEST(TypedValues, Sizes) {
  const WCHAR* abc = u"ABC";
  const SETTING_VALUE text = TextSlot(abc);
  const SETTING_VALUE none = 0;
  struct Case {
    // `known` is a byte length the caller already has, or -1 to have the size worked out.
    WORD type;
    const SETTING_VALUE* slot;
    LONG known;
    DWORD size;
  };
  // The fixed-size types need no slot. Text of type 6 is measured with its terminator: "ABC" is 4
  // units of 2 bytes, so 8. A known length of 66 is taken as it is, without measuring. A null text
  // pointer and a missing slot both give 0.
  const Case cases[] = {
      {1, nullptr, -1, 4}, {4, nullptr, -1, 4}, {5, nullptr, -1, 4}, {10, nullptr, -1, 4},
      {2, nullptr, -1, 2}, {3, nullptr, -1, 2}, {8, nullptr, -1, 1}, {9, nullptr, -1, 92},
      {6, &text, -1, 8},   {6, &text, 66, 66},  {6, &none, -1, 0},   {6, nullptr, -1, 0},
      {7, nullptr, -1, 0}, {0, nullptr, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingValueSize(c.slot, c.type, c.known), c.size) << "type " << c.type << " known " << c.known;
}

TEST(TypedValues, ReadsWidenByType) {
  // The top bit is set in the low 32 bits, the low 16 and the low 8, so a wrong sign extension
  // shows up at each width.
  const SETTING_VALUE value = 0x89ABCDEF;
  struct Case {
    WORD type;
    WORD asShort;
    LONG asInt;
  };
  // Type 2 is signed and type 3 is not: the same 0xCDEF reads as -12817 for type 2 and as 52719
  // for type 3. Type 8 keeps only the byte 0xEF, which is 239. Text and type 9 have no number and
  // read as 0.
  const Case cases[] = {
      {1, 0xCDEF, static_cast<LONG>(0x89ABCDEF)}, {4, 0xCDEF, static_cast<LONG>(0x89ABCDEF)},
      {5, 0xCDEF, static_cast<LONG>(0x89ABCDEF)}, {10, 0xCDEF, static_cast<LONG>(0x89ABCDEF)},
      {2, 0xCDEF, static_cast<SHORT>(0xCDEF)},    {3, 0xCDEF, 0xCDEF},
      {8, 0xEF, 0xEF},                            {6, 0, 0},
      {9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ReadTypedShort(c.type, &value), c.asShort);
    EXPECT_EQ(ReadTypedInt(c.type, &value), c.asInt);
    // The unsigned read has the same 32 bits as the signed one, sign extension included: type 2
    // gives 0xFFFFCDEF.
    EXPECT_EQ(ReadTypedUInt(c.type, &value), static_cast<DWORD>(c.asInt));
  }
  EXPECT_EQ(ReadTypedShort(3, nullptr), 0);
  EXPECT_EQ(ReadTypedInt(1, nullptr), 0);
}

TEST(TypedValues, StoreClearsTheLow32Bits) {
  const DWORD number = 0x12345678;
  struct Case {
    WORD type;
    ULONGLONG stored;
  };
  const Case cases[] = {
      {1, 0xFFFFFFFF12345678}, {5, 0xFFFFFFFF12345678}, {2, 0xFFFFFFFF00005678},
      {3, 0xFFFFFFFF00005678}, {8, 0xFFFFFFFF00000078},
  };
  for (const Case& c : cases) {
    // Starting from all ones shows which bits a store touches. For type 8 the low 32 bits are
    // cleared before the byte goes in, leaving 0x00000078 there, while the upper half keeps its
    // ones. Code that compares whole slots must therefore initialise them first.
    SETTING_VALUE slot = ~0ull;
    EXPECT_TRUE(StoreTypedValue(c.type, &slot, &number)) << c.type;
    EXPECT_EQ(slot, c.stored) << c.type;
  }
  const WCHAR* text = u"text";
  SETTING_VALUE slot = 0;
  EXPECT_TRUE(StoreTypedValue(6, &slot, text));
  EXPECT_EQ(slot, TextSlot(text)) << "the source pointer itself";
  // Type 9 cannot be stored in a slot.
  EXPECT_FALSE(StoreTypedValue(9, &slot, text));
  EXPECT_FALSE(StoreTypedValue(1, nullptr, &number));
  EXPECT_FALSE(StoreTypedValue(1, &slot, nullptr));
}

// The result is -1, 0 or 1 for the order of the two values, and 2 when they cannot be compared. A
// caller that tests only for nonzero takes 2 as "different".
TEST(TypedValues, CompareByType) {
  struct Case {
    WORD type;
    SETTING_VALUE a;
    SETTING_VALUE b;
    SHORT result;
  };
  const WCHAR* abc = u"abc";
  const WCHAR* abd = u"abd";
  const WCHAR* ab = u"ab";
  const WCHAR* high = u"\uFF00";
  // The same bits order differently by type: 0xFFFF against 1 is greater for type 3, but smaller
  // for type 2, where it means -1. Texts compare by content, and a text that is the start of
  // another comes before it, so "abc" is greater than "ab". A null text, type 7 and type 9 give 2,
  // even when both slots are the same.
  const Case cases[] = {
      {3, 0xFFFF, 1, 1},
      {2, 0xFFFF, 1, -1},  // -1 as a signed 16-bit value
      {2, 5, 5, 0},
      {1, 0xFFFFFFFF, 1, -1},
      {4, 0x80000000, 0x7FFFFFFF, -1},
      {10, 2, 1, 1},
      {5, 0xFFFFFFFF, 1, 1},
      {8, 0xFF, 1, 1},
      {8, 0x1FF, 0xFF, 0},  // only the byte counts
      {6, TextSlot(abc), TextSlot(abc), 0},
      {6, TextSlot(abc), TextSlot(abd), -1},
      {6, TextSlot(abc), TextSlot(ab), 1},
      {6, TextSlot(high), TextSlot(abc), 1},  // units compare unsigned
      {6, TextSlot(nullptr), TextSlot(abc), 2},
      {9, 1, 1, 2},
      {7, 1, 1, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareTypedValues(c.type, &c.a, &c.b), c.result) << "type " << c.type << " case " << (&c - cases);
  const SETTING_VALUE one = 1;
  EXPECT_EQ(CompareTypedValues(1, nullptr, &one), 2);
}

TEST(ColorChoices, FixedColoursByCodeOrIndex) {
  struct Case {
    WORD code;
    int index;
    BOOL found;
    COLORREF color;
  };
  // An index of -1 means that the code chooses, and codes 1 to 7 are known. Otherwise the index
  // chooses, as 5 does with code 0; 7 is already past the end and -2 is refused. A COLORREF has
  // red in its lowest byte, so 0x0033FF is red 255, green 51 and blue 0.
  const Case cases[] = {
      {1, -1, TRUE, 0x0033FF}, {3, -1, TRUE, 0x00CCFF}, {7, -1, TRUE, 0x000000}, {8, -1, FALSE, 0},
      {0, -1, FALSE, 0},       {9, -1, FALSE, 0},       {0, 5, TRUE, 0x93518D},  {0, 7, FALSE, 0},
      {0, 8, FALSE, 0},        {0, -2, FALSE, 0},
  };
  for (const Case& c : cases) {
    COLORREF color = 0xDEAD;
    EXPECT_EQ(GetColorChoiceRgb(c.code, &color, c.index), c.found) << c.code << "/" << c.index;
    // On failure only the result is checked; the rows make no promise about the output colour.
    if (c.found) {
      EXPECT_EQ(color, c.color) << c.code << "/" << c.index;
    }
  }
}

// ---- one setting through kemarodm ------------------------------------------

TEST(SettingAccess, GetSettingAsChecksTheWidth) {
  Buffers buffers;
  buffers.Set(264, SETTING_TYPE_WORD, 0xAB);  // stored as a byte, reported as 16 bits
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 264, SETTING_TYPE_WORD), 0xABu);
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 264, SETTING_TYPE_DWORD), 0u) << "length 2, not 4";
  // The value is written as a signed 16-bit -1. Comparing with 0xFFFF checks that the wider result
  // is not sign-extended to 0xFFFFFFFF.
  buffers.Set(7, SETTING_TYPE_SHORT, -1);
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 7, SETTING_TYPE_SHORT), 0xFFFFu) << "zero-extended";
  buffers.SetText(297, u"Draft");
  // For text the returned number is a pointer, so 0 means that there is none.
  auto text = reinterpret_cast<const WCHAR*>(GetSettingAs(buffers.dm(), buffers.pd(), 297, SETTING_TYPE_TEXT));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"Draft");
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 12, SETTING_TYPE_TEXT), 0u) << "a number is no text";
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 304, SETTING_TYPE_LOGFONT), 0u);
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), 289, SETTING_TYPE_WORD), 0u) << "unknown id";
}

// The last argument is a number for the number types and a text pointer for the text type. The
// result is 0 for a write that succeeded and -1 for one that failed.
TEST(SettingAccess, SetSettingAsReportsFailedWrites) {
  Buffers buffers;
  // 66 bytes take 32 characters and the terminator. A longer text is refused, not shortened.
  const std::u16string long_text(40, u'x');  // 82 bytes for a 66-byte field
  struct Case {
    const char* what;
    PDEVMODEW devmode;
    WORD id;
    WORD type;
    bool text;
    int result;
  };
  const Case cases[] = {
      {"number", buffers.dm(), 12, SETTING_TYPE_SHORT, false, 0},
      {"byte", buffers.dm(), 346, SETTING_TYPE_BYTE, false, 0},
      {"text", buffers.dm(), 297, SETTING_TYPE_TEXT, true, 0},
      {"null DEVMODE", nullptr, 12, SETTING_TYPE_SHORT, false, -1},
      {"unknown id", buffers.dm(), 289, SETTING_TYPE_WORD, false, -1},
      {"wrong type", buffers.dm(), 12, SETTING_TYPE_DWORD, false, -1},
      {"record type", buffers.dm(), 304, SETTING_TYPE_LOGFONT, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int result = c.text ? SetSettingAs(c.devmode, buffers.pd(), c.id, c.type, u"Draft")
                              : SetSettingAs(c.devmode, buffers.pd(), c.id, c.type, 7);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(SetSettingAs(buffers.dm(), buffers.pd(), 297, SETTING_TYPE_TEXT, long_text.c_str()), -1) << "too long";
  // Id 12 is dmCopies, and the 7 is what the first row wrote.
  EXPECT_EQ(buffers.dm()->dmCopies, 7);
}

TEST(SettingAccess, SetSettingValueTakesASlot) {
  Buffers buffers;
  SETTING_VALUE copies = 3;
  // A length of -1 leaves the check to the type. A length that is given has to match it, which is
  // why 4 is refused below for a 16-bit setting.
  EXPECT_TRUE(SetSettingValue(12, buffers.dm(), buffers.pd(), -1, SETTING_TYPE_SHORT, &copies));
  EXPECT_EQ(buffers.dm()->dmCopies, 3);
  SETTING_VALUE text = TextSlot(u"Secret");
  EXPECT_TRUE(SetSettingValue(297, buffers.dm(), buffers.pd(), -1, SETTING_TYPE_TEXT, &text));
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(
                GetSettingAs(buffers.dm(), buffers.pd(), 297, SETTING_TYPE_TEXT))),
            u"Secret");
  EXPECT_FALSE(SetSettingValue(12, buffers.dm(), buffers.pd(), 4, SETTING_TYPE_SHORT, &copies)) << "wrong length";
  EXPECT_FALSE(SetSettingValue(12, buffers.dm(), buffers.pd(), -1, SETTING_TYPE_SHORT, nullptr));
}

// ---- effective values --------------------------------------------------------

struct EffectiveCase {
  const char* what;
  std::vector<std::pair<WORD, int>> controls;  // settings written first (id, value by its type)
  WORD id;
  int stored;
  LONGLONG effective;
};

// The type each id of the table is written with. A write with the wrong type fails, as
// SetSettingAs shows, so a new row whose setting is not a WORD needs its own case here. The
// controls 293, 270, 271 and 336 use the default.
WORD TypeOf(WORD id) {
  switch (id) {
    case 12:
    case 20:
    case 275:
    case 280:
    case 282:
      return SETTING_TYPE_SHORT;
    case 273:
      return SETTING_TYPE_DWORD;
    case 346:
    case 454:
      return SETTING_TYPE_BYTE;
    case 1307:
    case 1308:
    case 1317:
      return SETTING_TYPE_LONG;
    case 8205:
      return SETTING_TYPE_DWORD;
    default:
      return SETTING_TYPE_WORD;
  }
}

TEST(EffectiveValues, SwitchedOffSettingsReadAsZero) {
  // Most rules appear twice, once with a control value that keeps the setting and once with one
  // that switches it off. Id 280 depends on two controls: 293 = 2 would keep it, but 270 = 1
  // switches it off all the same. Id 8205 is the exception to reading as zero, since 336 = 1
  // replaces its value with a fixed one.
  const EffectiveCase cases[] = {
      {"293 = 3 switches 275 off", {{293, 3}}, 275, 42, 0},
      {"293 = 2 keeps 275", {{293, 2}}, 275, 42, 42},
      {"293 = 4 keeps 273", {{293, 4}}, 273, 42, 42},
      {"293 = 0 switches 273 off", {{293, 0}}, 273, 42, 0},
      {"270 = 1 switches 280 off whatever 293", {{293, 2}, {270, 1}}, 280, 42, 0},
      {"270 = 0 leaves 280 to 293", {{293, 2}, {270, 0}}, 280, 42, 42},
      {"270 = 1 switches 1317 off", {{270, 1}}, 1317, 1, 0},
      {"270 = 0 keeps 1317", {{270, 0}}, 1317, 1, 1},
      {"270 = 1 keeps 454", {{270, 1}}, 454, 9, 9},
      {"270 = 0 switches 454 off", {{270, 0}}, 454, 9, 0},
      {"271 = 8 keeps 1307", {{271, 8}}, 1307, 1, 1},
      {"271 = 1025 switches 1307 off", {{271, 1025}}, 1307, 1, 0},
      {"print quality 1200 switches 346 off", {{20, 1200}}, 346, 1, 0},
      {"print quality 600 keeps 346", {{20, 600}}, 346, 1, 1},
      {"336 = 1 fixes 8205", {{336, 1}}, 8205, 0x1234, 0x01010802},
      {"336 = 0 keeps 8205", {{336, 0}}, 8205, 0x1234, 0x1234},
      {"12 is never switched off", {{293, 0}, {270, 1}}, 12, 5, 5},
  };
  for (const EffectiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // New buffers for each row keep the controls of one row from affecting the next.
    Buffers buffers;
    buffers.Set(c.id, TypeOf(c.id), c.stored);
    for (auto [id, value] : c.controls) buffers.Set(id, TypeOf(id), value);
    // The setting is read in two ways that have to agree: directly as a number, and as a type, a
    // length and a slot that are then decoded by type. In the second way 0 means success.
    EXPECT_EQ(GetEffectiveSetting(buffers.dm(), buffers.pd(), c.id), c.effective);
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE value = ~0ull;
    EXPECT_EQ(GetEffectiveSettingValue(c.id, buffers.dm(), buffers.pd(), &type, &length, &value), 0);
    EXPECT_EQ(ReadTypedUInt(type, &value), static_cast<DWORD>(c.effective));
  }
}

TEST(EffectiveValues, SwitchedOffTextIsANullPointer) {
  alignas(8) BYTE settings[kemaro::devdata::kSettingsBufferBytes] = {};
  alignas(8) BYTE printer[kemaro::devdata::kPrinterDataBytes] = {};
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  ASSERT_EQ(SetSettingAs(dm, printer, 1832, SETTING_TYPE_TEXT, u"profile.icc"), 0);
  // 293 = 2 keeps id 1832 and 293 = 1 switches it off. The stored text is not written again in
  // between, so only the control changes the result.
  ASSERT_EQ(SetSettingAs(dm, printer, 293, SETTING_TYPE_WORD, 2), 0);
  EXPECT_NE(GetEffectiveSetting(dm, printer, 1832), 0);
  ASSERT_EQ(SetSettingAs(dm, printer, 293, SETTING_TYPE_WORD, 1), 0);
  EXPECT_EQ(GetEffectiveSetting(dm, printer, 1832), 0);
}

TEST(EffectiveValues, Failures) {
  Buffers buffers;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  // Each of the three outputs is required, and leaving out one gives 3, the same code as for an
  // unknown id.
  EXPECT_EQ(GetEffectiveSettingValue(12, buffers.dm(), buffers.pd(), nullptr, &length, &value), 3);
  EXPECT_EQ(GetEffectiveSettingValue(12, buffers.dm(), buffers.pd(), &type, nullptr, &value), 3);
  EXPECT_EQ(GetEffectiveSettingValue(12, buffers.dm(), buffers.pd(), &type, &length, nullptr), 3);
  EXPECT_EQ(GetEffectiveSettingValue(289, buffers.dm(), buffers.pd(), &type, &length, &value), 3);
  // GetEffectiveSetting has no separate status, so a failed read gives -1, which cannot be told
  // from a stored -1.
  EXPECT_EQ(GetEffectiveSetting(buffers.dm(), nullptr, 8205), -1) << "no printer data block";
  // 275 reads from the DEVMODE, 293 too; without the DEVMODE nothing is known.
  EXPECT_EQ(GetSettingActiveState(275, nullptr, buffers.pd()), 3);
  // Id 12 depends on no control and is therefore active even when no control can be read.
  EXPECT_EQ(GetSettingActiveState(12, nullptr, buffers.pd()), 1);
}

// State 1 means active, 2 switched off, and 3 that the controls could not be read.
TEST(EffectiveValues, ActiveStates) {
  struct Case {
    WORD id;
    int v293;
    int v270;
    int state;
  };
  // Id 278 needs both controls: with 293 at 4 it is active while 270 is 0 and off when 270 is 1.
  // Ids 1308 and 1311 go the other way and are off at 270 = 0, so 1308 is active here with 270 at
  // 1.
  const Case cases[] = {
      {274, 2, 0, 1}, {274, 1, 0, 2}, {278, 4, 0, 1}, {278, 4, 1, 2}, {291, 2, 1, 2},
      {392, 0, 0, 1}, {400, 0, 1, 2}, {1308, 0, 1, 1}, {1311, 0, 0, 2}, {1303, 3, 0, 2},
  };
  for (const Case& c : cases) {
    Buffers buffers;
    buffers.Set(293, SETTING_TYPE_WORD, c.v293);
    buffers.Set(270, SETTING_TYPE_WORD, c.v270);
    EXPECT_EQ(GetSettingActiveState(c.id, buffers.dm(), buffers.pd()), c.state)
        << c.id << " with 293=" << c.v293 << " 270=" << c.v270;
  }
}

}  // namespace
