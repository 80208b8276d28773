// The shared services of the settings interface against a resource module
// whose locale writes "~" for minus and "," as the decimal character: number
// texts both ways, character classes, length decimals and inch rounding,
// byte lengths in a double-byte code page, labels with access keys, texts
// and message boxes, model and settings helpers on the sample models, and
// the text and file helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/platform.h"
#include "kemaro/ui-responder.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

#include <win/commctrl.h>

namespace kp = kemaro::platform;
using defaults_testing::SamplePrinter;
using defaults_testing::Settings;

namespace {

// Takes ownership: the text is copied and then freed, so the pointer must not be used afterwards.
// A null pointer gives an empty string.
std::u16string Take(LPWSTR text) {
  std::u16string copy = text ? std::u16string(text) : std::u16string();
  FreeIfSet(text);
  return copy;
}

// Runs its body with the ANSI code page switched, and restores it.
class CodePage {
 public:
  // The old code page is saved in the initializer, before the body switches to the new one.
  explicit CodePage(unsigned cp) : saved_(kp::ansi_code_page()) { kp::set_ansi_code_page(cp); }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
  // the next test does not inherit the code page.
  ~CodePage() { kp::set_ansi_code_page(saved_); }

 private:
  unsigned saved_;
};

// ---- number texts -----------------------------------------------------------

struct FixedCase {
  LONG value;
  WORD decimals;
  BOOL sign;
  // 0x40 is required for fixed-point output, and 0x100 added to it leaves out a fraction of zero.
  DWORD flags;
  const char16_t* text;  // null: refused
};

// The rows cover padding, the limits of 32 bits and the two readings of a negative value. For -5
// without the sign flag, 4294967296 - 5 = 4294967291, whose last digit becomes the decimal.
TEST(NumberTexts, FixedPointIsWrittenWithTheLocaleCharacters) {
  const FixedCase cases[] = {
      {1205, 2, FALSE, 0x40, u"12,05"},
      {1200, 2, FALSE, 0x140, u"12"},    // a zero fraction left out
      {1205, 2, FALSE, 0x140, u"12,05"},
      {-5, 1, TRUE, 0x40, u"~0,5"},      // the sign kept with the locale's minus
      {-5, 1, FALSE, 0x40, u"429496729,1"},  // without the sign flag: unsigned
      {7, 2, FALSE, 0x40, u"0,07"},      // leading zeros of the fraction
      {0, 1, TRUE, 0x40, u"0,0"},
      {2147483647, 3, TRUE, 0x40, u"2147483,647"},
      {-2147483647 - 1, 1, TRUE, 0x40, u"~214748364,8"},
      {1205, 2, FALSE, 0x00, nullptr},   // needs flag 0x40
  };
  for (const FixedCase& c : cases) {
    // The buffer has the 32 characters that FormatFixedPoint may fill. It starts with a question
    // mark, so a call that wrote nothing could not pass as a correct text.
    WCHAR out[32] = {u'?', 0};
    const BOOL ok = FormatFixedPoint(out, c.decimals, c.sign, c.flags, c.value);
    if (!c.text) {
      EXPECT_FALSE(ok) << c.value;
      continue;
    }
    ASSERT_TRUE(ok) << c.value;
    EXPECT_EQ(std::u16string(out), c.text) << c.value << " with " << c.decimals;
  }
}

struct ParseCase {
  const char16_t* text;
  WORD decimals;
  bool ok;
  // Compared only when the text is accepted; for refused texts the loop expects its own start
  // value instead.
  LONG value;
};

// Rounding acts on the magnitude and the sign is applied last, so "~12,055" goes to -1206. The
// last two rows differ only in sign: 2147483648 is too large as a positive value but fits as a
// negative one.
TEST(NumberTexts, FixedPointIsReadWithTheLocaleCharactersRoundedHalfUpWithTheSignKept) {
  const ParseCase cases[] = {
      {u"12,05", 2, true, 1205},
      {u"12", 2, true, 1200},
      {u"12,5", 2, true, 1250},
      {u"~0,5", 1, true, -5},
      {u"+3", 1, true, 30},
      {u"12,055", 2, true, 1206},   // half up
      {u"12,054", 2, true, 1205},
      {u"~12,055", 2, true, -1206}, // the sign kept: away from zero
      {u",5", 1, true, 5},
      {u"12.05", 2, false, 0},      // "." is not this locale's decimal character
      {u"-1", 0, false, 0},         // nor "-" its minus
      {u"", 1, false, 0},
      {u"~", 1, false, 0},
      {u"1,2,3", 2, false, 0},
      {u"12a", 0, false, 0},
      {u"214748364,8", 1, false, 0},  // beyond 32 bits
      {u"~214748364,8", 1, true, -2147483647 - 1},
  };
  for (const ParseCase& c : cases) {
    // 77 is expected from no accepted row, so finding it afterwards shows that a refused text did
    // not touch the output.
    LONG value = 77;
    EXPECT_EQ(ParseFixedPoint(c.text, c.decimals, &value) != FALSE, c.ok) << std::string(c.text, c.text + 0);
    if (c.ok) EXPECT_EQ(value, c.value);
    else EXPECT_EQ(value, 77) << "a refused text leaves the value";
  }
}

// Writing and reading must use the same locale characters and scale. For -98765 with three
// decimals the text is "~98,765", which reads back as -(98 * 1000 + 765).
TEST(NumberTexts, EveryFixedPointTextReadsBack) {
  for (LONG value : {0L, 1L, -1L, 99L, -100L, 1205L, -98765L, 2147483647L}) {
    for (WORD decimals : {1, 2, 3}) {
      WCHAR text[32] = {};
      ASSERT_TRUE(FormatFixedPoint(text, decimals, TRUE, 0x40, value));
      LONG back = 0;
      ASSERT_TRUE(ParseFixedPoint(text, decimals, &back)) << value;
      EXPECT_EQ(back, value);
    }
  }
}

TEST(NumberTexts, SettingNumbersUseDecimalsOrTheValueType) {
  LONG tenths = 46;
  // The lambda runs the call and its check first and hands the text to Take, which frees it after
  // copying.
  EXPECT_EQ(Take([&] {
              LPWSTR t = nullptr;
              EXPECT_TRUE(FormatSettingNumber(&t, 1, FALSE, SETTING_TYPE_LONG, &tenths));
              return t;
            }()),
            u"4,6");
  SHORT shortTenths = -46;  // a 16-bit value is read in its own width
  EXPECT_EQ(Take([&] {
              LPWSTR t = nullptr;
              EXPECT_TRUE(FormatSettingNumber(&t, 1, TRUE, SETTING_TYPE_SHORT, &shortTenths));
              return t;
            }()),
            u"~4,6");
  // With no decimals the text comes from FormatSettingValue, so the minus is a plain "-" and not
  // the "~" of the test locale.
  SHORT negative = -12;
  EXPECT_EQ(Take([&] {
              LPWSTR t = nullptr;
              EXPECT_TRUE(FormatSettingNumber(&t, 0, TRUE, SETTING_TYPE_SHORT, &negative));
              return t;
            }()),
            u"-12");
  // The pointer starts as a non-null dummy, so the check below proves that a failing call clears
  // it. It must not be freed or read.
  LPWSTR none = reinterpret_cast<LPWSTR>(1);
  EXPECT_FALSE(FormatSettingNumber(&none, 0, FALSE, SETTING_TYPE_LOGFONT, &tenths));
  EXPECT_EQ(none, nullptr);
}

// ---- character classes -------------------------------------------------------

const LONG kDigits[] = {7101, 0};
const LONG kLetters[] = {7102, 7103, 0};  // two strings joined: A-Z, a-z and the space
// Each id list ends with 0, where BuildClassList stops. A list without it would be read past its
// end.
const LONG kWideDigits[] = {7111, 0};
const LONG kAsterisk[] = {7121, 0};
const LONG kWideSpace[] = {7131, 0};
// This string loads but cannot be read as hexadecimal values, whereas the next id has no string at
// all. Both must refuse the text and not be taken for a class without limits.
const LONG kBroken[] = {7199, 0};
const LONG kMissing[] = {7198, 0};

// The four lists stand in the order of the function's parameters: allowed single and double, then
// forbidden single and double. Null means that this kind is not restricted.
struct ClassCase {
  const char16_t* text;
  const LONG* single;
  const LONG* wide;
  const LONG* noSingle;
  const LONG* noWide;
  // The values combine as bits: 0x11 accepts a sign and skips it, 0x21 refuses it, 0x40 allows a
  // decimal character, 0x100 refuses blanks only, and 0x200 allows an empty text and extra
  // decimals.
  DWORD flags;
  WORD decimals;
  bool valid;
  const char* what;
};

TEST(CharacterClasses, TextsAreCheckedByteByByteInTheCodePage) {
  // Code page 932 makes the kana and the full-width digits two bytes long, which the double-byte
  // rows need to reach the pair branch.
  CodePage japanese(932);
  const ClassCase cases[] = {
      {u"123", kDigits, nullptr, nullptr, nullptr, 0, 0, true, "digits"},
      {u"12a", kDigits, nullptr, nullptr, nullptr, 0, 0, false, "a letter among digits"},
      {u"", kDigits, nullptr, nullptr, nullptr, 0, 0, false, "empty"},
      {u"", kDigits, nullptr, nullptr, nullptr, 0x200, 0, true, "empty allowed"},
      {u"~12", kDigits, nullptr, nullptr, nullptr, 0x11, 0, true, "the locale's minus skipped"},
      {u"+12", kDigits, nullptr, nullptr, nullptr, 0x11, 0, true, "plus skipped"},
      {u"~12", kDigits, nullptr, nullptr, nullptr, 0x21, 0, false, "sign refused"},
      {u"-12", kDigits, nullptr, nullptr, nullptr, 0x11, 0, false, "'-' is no sign here"},
      {u"1,25", kDigits, nullptr, nullptr, nullptr, 0x40, 2, true, "decimal comma"},
      {u"1,255", kDigits, nullptr, nullptr, nullptr, 0x40, 2, false, "too many decimals"},
      {u"1,255", kDigits, nullptr, nullptr, nullptr, 0x240, 2, true, "more decimals allowed"},
      {u"1,2,3", kDigits, nullptr, nullptr, nullptr, 0x40, 2, false, "two decimal characters"},
      {u",", kDigits, nullptr, nullptr, nullptr, 0x40, 2, false, "nothing but the decimal character"},
      {u"1.25", kDigits, nullptr, nullptr, nullptr, 0x40, 2, false, "'.' is no decimal character here"},
      {u"Ab cd", kLetters, nullptr, nullptr, nullptr, 0, 0, true, "two joined class strings"},
      {u"A*b", kLetters, nullptr, nullptr, nullptr, 0, 0, false, "outside the ranges"},
      {u"A*b", nullptr, nullptr, kAsterisk, nullptr, 0, 0, false, "forbidden character"},
      {u"Ab", nullptr, nullptr, kAsterisk, nullptr, 0, 0, true, "no forbidden character"},
      {u"\uFF11\uFF12", kDigits, kWideDigits, nullptr, nullptr, 0, 0, true, "full-width digits"},
      {u"1\uFF19", kDigits, kWideDigits, nullptr, nullptr, 0, 0, true, "mixed widths"},
      {u"\u3042", kDigits, kWideDigits, nullptr, nullptr, 0, 0, false, "a kana outside the double-byte ranges"},
      {u"\u3042", kDigits, nullptr, nullptr, nullptr, 0, 0, true, "no double-byte class: any double-byte"},
      {u"a\u3000b", nullptr, nullptr, nullptr, kWideSpace, 0, 0, false, "forbidden double-byte"},
      {u"   ", kLetters, nullptr, nullptr, nullptr, 0, 0, true, "blanks"},
      {u"   ", kLetters, nullptr, nullptr, nullptr, 0x100, 0, false, "all blank refused"},
      {u"\u3000 ", nullptr, nullptr, nullptr, nullptr, 0x100, 0, false, "double-byte blanks count"},
      {u"\u3000a", nullptr, nullptr, nullptr, nullptr, 0x100, 0, true, "not all blank"},
      {u"12", kBroken, nullptr, nullptr, nullptr, 0, 0, false, "a class that is no list"},
      {u"12", kMissing, nullptr, nullptr, nullptr, 0, 0, false, "a class string that is missing"},
  };
  // The rows hold no state between them, and `what` names the row that failed, since many texts
  // appear more than once.
  for (const ClassCase& c : cases) {
    EXPECT_EQ(CheckTextCharacters(c.text, c.single, c.wide, c.noSingle, c.noWide, c.flags, c.decimals) != FALSE,
              c.valid)
        << c.what;
  }
}

// ---- units ---------------------------------------------------------------------

TEST(LengthUnits, DecimalsOfLengthSettings) {
  // Several ids sit on the edge of a range: 1828 is a length and 1829 is not, and 5928 belongs to
  // the user papers while 5929 does not.
  struct Case {
    WORD id;
    WORD unit;
    BOOL length;
    WORD decimals;
  } const cases[] = {
      {460, UI_UNIT_MILLIMETRES, TRUE, 1}, {461, UI_UNIT_INCHES, TRUE, 2},   {1825, UI_UNIT_MILLIMETRES, TRUE, 1},
      {1828, UI_UNIT_INCHES, TRUE, 2},     {5889, UI_UNIT_INCHES, TRUE, 2},  {5928, UI_UNIT_MILLIMETRES, TRUE, 1},
      {268, UI_UNIT_MILLIMETRES, TRUE, 0}, {324, UI_UNIT_INCHES, TRUE, 1},   {5929, UI_UNIT_INCHES, FALSE, 0},
      {1829, UI_UNIT_INCHES, FALSE, 0},    {8, UI_UNIT_MILLIMETRES, FALSE, 0},
  };
  for (const Case& c : cases) {
    // 9 is the answer of no row, so the second check also proves that 0 is written for settings
    // that are not lengths.
    WORD decimals = 9;
    EXPECT_EQ(GetSettingDecimals(c.id, c.unit, &decimals), c.length) << c.id;
    EXPECT_EQ(decimals, c.decimals) << c.id;
  }
}

// The factor is 100 / 254: 9 gives 3.54 and rounds to 4, 2 gives 0.79 and rounds to 1, and 1 gives
// 0.39 and rounds to 0. Negative lengths mirror the positive ones.
TEST(LengthUnits, InchesAreRoundedHalfUpWithTheSignKept) {
  struct Case {
    LONG tenthMm;
    LONG hundredthInch;
  } const cases[] = {
      {254, 100}, {-254, -100}, {9, 4},  // 3.54 hundredths: up
      {-9, -4},  {1, 0},        {-1, 0}, {2, 1}, {-2, -1}, {2159, 850}, {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LengthToDisplayed(c.tenthMm, 5889, UI_UNIT_INCHES), c.hundredthInch) << c.tenthMm;
    // Millimetres need no conversion, so the stored value must come back unchanged, sign included.
    EXPECT_EQ(LengthToDisplayed(c.tenthMm, 5889, UI_UNIT_MILLIMETRES), c.tenthMm);
  }
  // The way back multiplies by 2.54: 1 gives 3 (2.54) and 2 gives 5 (5.08).
  struct Back {
    LONG hundredthInch;
    LONG tenthMm;
  } const back[] = {{100, 254}, {-100, -254}, {1, 3}, {-1, -3}, {2, 5}, {850, 2159}};
  for (const Back& b : back) EXPECT_EQ(LengthFromDisplayed(b.hundredthInch, 5889, UI_UNIT_INCHES), b.tenthMm);
  // A typed inch text reaches the stored form through the locale's number.
  LONG typed = 0;
  // "8,5" has one decimal but is read with two, which makes it 850 hundredths of an inch, or 215.9
  // mm.
  ASSERT_TRUE(ParseFixedPoint(u"8,5", 2, &typed));
  EXPECT_EQ(LengthFromDisplayed(typed, 5889, UI_UNIT_INCHES), 2159);
}

// ---- byte lengths in the ANSI code page -----------------------------------------

TEST(AnsiBytes, DoubleByteCharactersCountTwoAndAreNeverCut) {
  CodePage japanese(932);
  struct Count {
    const char16_t* text;
    LONG bytes;
  } const counts[] = {{u"", 0}, {u"abc", 3}, {u"\u3042\u3044", 4}, {u"a\u8868b", 4}};
  for (const Count& c : counts) EXPECT_EQ(CountAnsiCharacters(c.text), c.bytes);
  // Null is told apart from an empty text, which counts 0.
  EXPECT_EQ(CountAnsiCharacters(nullptr), -1);

  // The limit is in bytes without the terminator. Three kana take 6 bytes, so a limit of 5 keeps
  // two of them (4 bytes) and leaves one byte unused.
  struct Cut {
    const char16_t* text;
    LONG limit;
    const char16_t* kept;
  } const cuts[] = {
      {u"\u3042\u3044\u3046", 5, u"\u3042\u3044"},  // never between a lead and a trail byte
      {u"\u3042\u3044\u3046", 6, u"\u3042\u3044\u3046"},
      {u"a\u3042b", 2, u"a"},
      {u"a\u3042b", 3, u"a\u3042"},
      {u"abc", 0, u""},
      {u"abcdef", 4, u"abcd"},
  };
  for (const Cut& c : cuts) {
    // The function shortens the text in place, so each row works on its own writable copy and not
    // on the literal.
    std::u16string text(c.text);
    ASSERT_TRUE(TruncateToAnsiBytes(c.limit, text.data()));
    // Reading through c_str() stops at the new terminator. The string object still has its old
    // size, so comparing it directly would include the characters behind the cut.
    EXPECT_EQ(std::u16string(text.c_str()), c.kept) << c.limit;
  }
}

// Characters are removed whole. In the third row the real backslash goes, but U+8868 stays
// although its second byte has the same value.
TEST(AnsiBytes, StrippingLeavesDoubleByteCharactersWhoseTrailByteIsForbidden) {
  CodePage japanese(932);
  // U+8868 is 0x95 0x5C in code page 932: its trail byte is a backslash.
  struct Case {
    const char16_t* text;
    const char16_t* kept;
  } const cases[] = {
      {u"my/fav:1", u"myfav1"},
      {u"a\\b*c?d\"e<f>g|h,i;j", u"abcdefghij"},
      {u"\u8868\\x", u"\u8868x"},
      {u"\u8868", u"\u8868"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    std::u16string text(c.text);
    // An empty text is a success as well, as the last row shows; nothing needs to be removed for
    // the call to return TRUE.
    ASSERT_TRUE(StripCharacters(text.data(), UI_FILE_NAME_FORBIDDEN));
    EXPECT_EQ(std::u16string(text.c_str()), c.kept);
  }
}

// The two lengths count different things: bytes on the way out (1 + 2 = 3) and characters on the
// way back (2).
TEST(AnsiBytes, ConversionsKeepTheText) {
  CodePage japanese(932);
  LPSTR narrow = nullptr;
  LONG length = 0;
  ASSERT_TRUE(WideToAnsi(u"a\u3042", &narrow, &length));
  EXPECT_EQ(length, 3);
  LPWSTR wide = nullptr;
  ASSERT_TRUE(AnsiToWide(narrow, &wide, &length));
  EXPECT_EQ(length, 2);
  // Take releases the wide text, while the narrow one is freed separately below because it was
  // still needed as input.
  EXPECT_EQ(Take(wide), u"a\u3042");
  GlobalFree(narrow);
}

// The capacity counts the whole buffer including the terminator. With 4 there is room for three
// characters, so "ab" and "cd" become "abc"; with 3 the start already fills it and nothing is
// added.
TEST(AnsiBytes, AppendingStaysWithinTheCapacity) {
  struct Case {
    const char16_t* start;
    const char16_t* tail;
    LONG capacity;
    const char16_t* result;
  } const cases[] = {
      {u"ab", u"cd", 5, u"abcd"},
      {u"ab", u"cd", 4, u"abc"},
      {u"ab", u"cdef", 3, u"ab"},
  };
  for (const Case& c : cases) {
    // Four extra marker characters behind the capacity make a write beyond it visible without
    // leaving the vector.
    std::vector<char16_t> buffer(c.capacity + 4, u'#');
    // The copy includes the terminator, because the append has to find the end of the existing
    // text. The factor 2 is the size of a char16_t in bytes.
    std::memcpy(buffer.data(), c.start, (std::char_traits<char16_t>::length(c.start) + 1) * 2);
    EXPECT_TRUE(AppendTextBounded(buffer.data(), c.tail, c.capacity));
    EXPECT_EQ(std::u16string(buffer.data()), c.result);
    EXPECT_EQ(buffer[c.capacity], u'#') << "nothing written past the capacity";
  }
}

// ---- labels ----------------------------------------------------------------------

TEST(Labels, AccessKeysAreMarkedInTheName) {
  // The letter to mark is the one after the marker in the access text. Its first match in the name
  // gets the marker in front, without regard to case and without changing the name's own spelling.
  struct Case {
    const char16_t* name;
    const char16_t* access;
    const char16_t* marker;
    BOOL found;
    const char16_t* label;
  } const cases[] = {
      {u"Paper size", u"(&P)", u"&", TRUE, u"&Paper size"},
      {u"Paper size", u"(&S)", u"&", TRUE, u"Paper &size"},  // upper or lower case
      {u"paper", u"(&P)", u"&", TRUE, u"&paper"},
      {u"Paper size", u"(&X)", u"&", FALSE, u"Paper size"},
      {u"Paper", u"", u"&", FALSE, u"Paper"},
      {u"Paper", u"(&P)", u"", FALSE, u"Paper"},
      {u"Paper", u"(&", u"&", FALSE, u"Paper"},  // a marker without a letter
  };
  // The name must come out in each row, marked or not, so FALSE only means that no access key was
  // placed.
  for (const Case& c : cases) {
    WCHAR out[UI_LABEL_CHARS] = {};
    EXPECT_EQ(InsertAccessKey(out, c.name, c.access, c.marker), c.found) << std::u16string(c.label).size();
    EXPECT_EQ(std::u16string(out), c.label);
  }
}

// The parts join in the order name, extra, access key, suffix. If the letter occurs in the name it
// is marked there and the bracketed form is dropped; otherwise the bracketed form goes before the
// suffix, as in "Paper size(&X):".
TEST(Labels, ControlLabelsComposeNameExtraAccessAndSuffix) {
  HMODULE resources = GetResourceModule();
  ASSERT_NE(resources, nullptr);
  struct Case {
    LONG base;
    LONG access;
    LONG suffix;
    const char16_t* extra;
    const char16_t* label;
  } const cases[] = {
      {7001, 7002, 466, nullptr, u"&Paper size:"},
      {7001, 7004, 466, u" (A)", u"Paper &size (A):"},
      {7001, 7003, 466, nullptr, u"Paper size(&X):"},  // the letter is not in the name
      {7001, UI_NO_STRING, UI_NO_STRING, nullptr, u"Paper size"},
      {7001, 7003, UI_NO_STRING, u"!", u"Paper size!(&X)"},
  };
  for (const Case& c : cases) {
    WCHAR out[UI_LABEL_CHARS] = {};
    ASSERT_TRUE(LoadControlLabel(resources, out, c.base, c.access, c.suffix, c.extra));
    EXPECT_EQ(std::u16string(out), c.label);
  }
  // Only the base string is essential. Without it there is no label, while a missing access string
  // just leaves out the key.
  WCHAR out[UI_LABEL_CHARS] = {};
  EXPECT_FALSE(LoadControlLabel(resources, out, UI_NO_STRING, 7002, 466, nullptr));
  EXPECT_FALSE(LoadControlLabel(resources, out, 7197, 7002, 466, nullptr)) << "a missing base string";
  ASSERT_TRUE(LoadControlLabel(resources, out, 7001, 7197, 466, nullptr)) << "a missing access string";
  EXPECT_EQ(std::u16string(out), u"Paper size:");
}

// ---- texts and messages ------------------------------------------------------------

TEST(Messages, FormattedStringsTakePositionalArgumentsAndMustFitWhole) {
  // The arguments are passed as number and then name, but the result shows the name first, so the
  // string must pick them by position.
  LPWSTR text = nullptr;
  ASSERT_TRUE(LoadFormattedString(nullptr, &text, 0, 7201, 3, u"Report"));
  EXPECT_EQ(Take(text), u"Report has 3 pages");
  // A dummy pointer checks that the failing call resets the output to null, so a caller would not
  // free a stale value.
  text = reinterpret_cast<LPWSTR>(1);
  // "Report has 3 pages" is exactly 18 characters and needs one more for the terminator. A limit
  // of 18 must fail and not deliver a shortened text.
  EXPECT_FALSE(LoadFormattedString(nullptr, &text, 18, 7201, 3, u"Report")) << "18 characters do not hold it";
  EXPECT_EQ(text, nullptr);
  ASSERT_TRUE(LoadFormattedString(nullptr, &text, 20, 7201, 3, u"Report"));
  // Called only to free the text; its content was checked above.
  Take(text);
  EXPECT_FALSE(LoadFormattedString(nullptr, &text, 0, 7197, 1)) << "a missing string";
  EXPECT_EQ(text, nullptr);
}

TEST(Messages, MessageBoxesTakeTheirTextsFromTheModuleOrTheCaller) {
  // The history and the scripted answers outlive a single test, so both ends of this one reset
  // them. Otherwise the count below could include earlier boxes.
  kp::reset_message_boxes();
  // One answer is scripted, and the first box uses it up. The second box then returns IDOK.
  kp::script_message_box_answers({IDNO});
  EXPECT_EQ(ShowStringMessageBox(nullptr, 7202, nullptr, MB_YESNO, 7203, nullptr), IDNO);
  EXPECT_EQ(ShowStringMessageBox(nullptr, UI_NO_STRING, u"Own caption", MB_OK, UI_NO_STRING, u"Own text"), IDOK);
  EXPECT_EQ(ShowStringMessageBox(nullptr, 7197, nullptr, MB_OK, 7203, nullptr), -1) << "a missing caption";
  EXPECT_EQ(ShowStringMessageBox(nullptr, 7202, nullptr, MB_OK, UI_NO_STRING, nullptr), -1) << "no text";
  const auto boxes = kp::message_box_history();
  // The calls that returned -1 must not have shown a box, so only two are recorded. This is an
  // ASSERT because the lines below index both entries.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Caption of the test");
  EXPECT_EQ(boxes[0].text, u"Plain text");
  EXPECT_EQ(boxes[1].caption, u"Own caption");
  EXPECT_EQ(boxes[1].text, u"Own text");
  kp::reset_message_boxes();
}

// ---- text and file helpers ------------------------------------------------------------

TEST(TextHelpers, BracketsParenthesesAndFileNames) {
  // The part runs from the first opening to the last closing character, so "(a(b)c)" gives
  // "a(b)c". An empty pair is a success with length 0, but a missing partner on either side is
  // refused.
  struct Bracket {
    const char16_t* text;
    bool ok;
    const char16_t* inside;
  } const brackets[] = {
      {u"A4 (Plain)", true, u"Plain"},
      {u"A4 ()", true, u""},
      {u"(a(b)c)", true, u"a(b)c"},  // the first opening to the last closing
      {u"A4 (Plain", false, nullptr},
      {u"Plain)", false, nullptr},
      {u"(", false, nullptr},
  };
  for (const Bracket& b : brackets) {
    LPWSTR out = nullptr;
    LONG length = -1;
    ASSERT_EQ(ExtractBracketedText(&out, &length, b.text, u'(', u')') != FALSE, b.ok);
    // Refused rows have no expected text, and building a string from their null pointer would be
    // invalid.
    if (!b.ok) continue;
    EXPECT_EQ(length, static_cast<LONG>(std::u16string(b.inside).size()));
    EXPECT_EQ(Take(out), b.inside);
  }
  std::u16string paper = u"User (1) (mm)";
  // The cut falls right at the last opening parenthesis. The blank before it stays, and so does
  // the earlier "(1)".
  CutAtLastParenthesis(paper.data());
  EXPECT_EQ(std::u16string(paper.c_str()), u"User (1) ");
  EXPECT_EQ(std::u16string(GetFileNamePart(u"C:\\dir\\file.txt")), u"file.txt");
  EXPECT_EQ(std::u16string(GetFileNamePart(u"file.txt")), u"file.txt");
}

TEST(TextHelpers, ExportDirectoriesAreMadeLevelByLevel) {
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::u16string root(temp);
  // The temporary path usually ends in a backslash. Removing it keeps the joined path from having
  // two in a row.
  if (!root.empty() && root.back() == u'\\') root.pop_back();
  const std::u16string deep = root + u"\\export\\a\\b";
  // The deepest directory must be absent at first, or the later TRUE would say nothing about its
  // creation.
  EXPECT_FALSE(IsExistingDirectory(deep.c_str()));
  CreateExportDirectories(deep.c_str());
  // The upper level is checked on its own, since none of the levels below the temporary directory
  // is made by the test itself.
  EXPECT_TRUE(IsExistingDirectory((root + u"\\export").c_str()));
  EXPECT_TRUE(IsExistingDirectory(deep.c_str()));
  WCHAR before[MAX_PATH] = {}, after[MAX_PATH] = {};
  // The directory is noted around one more query, so the comparison concerns IsExistingDirectory
  // alone and not the creation above.
  GetCurrentDirectoryW(MAX_PATH, before);
  IsExistingDirectory(deep.c_str());
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after)) << "the current directory is restored";
}

TEST(TextHelpers, LocalMachineWritesFollowTheRights) {
  // Both rights are simulated, so the result does not depend on the account running the tests. The
  // reset at the end returns later tests to the normal state.
  kp::set_administrator(true);
  EXPECT_TRUE(CanWriteLocalMachine());
  kp::set_administrator(false);
  EXPECT_FALSE(CanWriteLocalMachine());
  kp::reset_administrator();
}

// The single write goes into a set that is already filled. {10, 20, 30, 40} with 99 at index 2
// must become {10, 20, 99, 40}, which shows that the neighbours are left alone.
TEST(TextHelpers, MarginSetsOneAtATimeOrAllFour) {
  MarginSet set = {};
  const LONG four[4] = {10, 20, 30, 40};
  ASSERT_TRUE(SetMarginFields(&set, UI_MARGIN_ALL, four));
  const LONG one[4] = {99, 0, 0, 0};
  ASSERT_TRUE(SetMarginFields(&set, 2, one));
  LONG all[4] = {};
  ASSERT_TRUE(GetMarginFields(&set, UI_MARGIN_ALL, all));
  EXPECT_EQ(std::vector<LONG>(all, all + 4), (std::vector<LONG>{10, 20, 99, 40}));
  // For a single margin the value arrives in element 0, whatever the index was.
  LONG single[4] = {};
  ASSERT_TRUE(GetMarginFields(&set, 3, single));
  EXPECT_EQ(single[0], 40);
  // Both ends of the index range are tried, one above UI_MARGIN_ALL and one below zero.
  EXPECT_FALSE(SetMarginFields(&set, 5, one));
  EXPECT_FALSE(GetMarginFields(&set, -1, single));
}

// ---- model and settings ------------------------------------------------------------

struct ModelCase {
  // The stem selects the sample model; the other two fields are what that model must report.
  const char* stem;
  LONG colorType;
  const char16_t* firstPrinterFont;
};

class ModelHelpers : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelHelpers, ColourTypesAndStampFontsComeFromTheModel) {
  SamplePrinter printer(GetParam().stem);
  ASSERT_NE(printer.model(), nullptr);
  EXPECT_EQ(GetModelColorType(printer.model()), GetParam().colorType);
  Settings s;
  // The defaults have to be in place first, because the preview type is read from setting 270 in
  // these same buffers.
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  // On a monochrome model the setting is not consulted. On a colour model it decides: 1 previews
  // as 1, and 0 as 2.
  if (GetParam().colorType == 2) {
    EXPECT_EQ(GetPreviewColorType(s.bytes(), printer.model()), 1) << "a monochrome model previews in grey";
  } else {
    s.Set(270, 1);
    EXPECT_EQ(GetPreviewColorType(s.bytes(), printer.model()), 1);
    s.Set(270, 0);
    EXPECT_EQ(GetPreviewColorType(s.bytes(), printer.model()), 2);
  }
  EXPECT_EQ(GetModelColorType(nullptr), -1);

  StampFontList* fonts = BuildStampFontList(printer.model());
  ASSERT_NE(fonts, nullptr);
  EXPECT_GT(fonts->count, 0) << "the desktop's TrueType families";
  // Looking up each entry by its own face must return that very entry, which also means that no
  // face may appear twice in the list. The comparison is by address, so the result points into the
  // list.
  for (StampFontEntry* e = fonts->first; e; e = e->next) {
    // A zero width lets Windows choose the width that suits the font's height.
    EXPECT_EQ(e->font.lfWidth, 0);
    LONG status = -1;
    EXPECT_EQ(FindFontByFace(fonts, e->face, &status), &e->font);
    EXPECT_EQ(status, UI_FONT_FOUND);
  }
  // An ASSERT, since the next line reads the first element.
  ASSERT_GT(fonts->printerFontCount, 0);
  EXPECT_EQ(std::u16string(fonts->printerFonts[0]), GetParam().firstPrinterFont);
  // Each name is compared with the one before it, so this catches repeats that stand next to each
  // other.
  for (LONG i = 1; i < fonts->printerFontCount; ++i)
    EXPECT_NE(std::u16string(fonts->printerFonts[i]), std::u16string(fonts->printerFonts[i - 1]))
        << "repeated names are left out";
  LONG status = -1;
  // Both failures return null, so the status is what separates a face that is not in the list from
  // a missing list.
  EXPECT_EQ(FindFontByFace(fonts, u"No Such Face", &status), nullptr);
  EXPECT_EQ(status, UI_FONT_NOT_FOUND);
  EXPECT_EQ(FindFontByFace(nullptr, u"Arial", &status), nullptr);
  EXPECT_EQ(status, UI_FONT_NO_LIST);
  // Pointers returned by FindFontByFace lead into the list and are invalid from here on.
  FreeStampFontList(fonts);
}

// One colour model and one monochrome model, so that both branches of the test body run.
INSTANTIATE_TEST_SUITE_P(SampleModels, ModelHelpers,
                         ::testing::Values(ModelCase{"VK4800QX", 1, u"Courier"},
                                           ModelCase{"VK4200DN", 2, u"Courier"}));

// A page of a sheet on the colour sample model, with its settings.
class PageHelpers : public ::testing::Test {
 protected:
  // Builds the chain that the helpers follow: the window holds the sheet, the sheet points to the
  // session and the working settings, and these point to the printer and its buffers. All of them
  // are members of the fixture and so stay valid for the whole test.
  void SetUp() override {
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    ui.printer = printer.handle();
    ui.model = printer.model();
    ui.sheetMode = UI_MODE_DOCUMENT;
    working = SettingsSnapshot{s.bytes(), static_cast<LPBYTE>(s.pd()), 0, nullptr};
    sheet.ui = &ui;
    sheet.working = &working;
    // The dialog class is used because its windows reserve the extra bytes that DWLP_USER
    // addresses.
    page = CreateWindowExW(0, u"#32770", u"Page", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(page, nullptr);
    // This must come before a helper is called with the page, since helpers are given only a
    // window and get the session from it.
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet));
    context.window = page;
    context.model = printer.model();
    context.settings = s.bytes();
    context.printerData = static_cast<LPBYTE>(s.pd());
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT in SetUp, when the window may not exist.
    if (page) DestroyWindow(page);
  }
  // The font starts zeroed, so the copied name is terminated as long as it is shorter than the 32
  // characters of lfFaceName.
  void SetFace(const char16_t* face) {
    LOGFONTW font{};
    font.lfHeight = 24;
    std::u16string name(face);
    std::copy(name.begin(), name.end(), font.lfFaceName);
    // For this type the slot carries the address of the font and not a number, so the local must
    // stay alive during the call.
    SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(&font);
    ASSERT_TRUE(SetSettingValue(304, s.dm(), s.pd(), sizeof font, SETTING_TYPE_LOGFONT, &slot));
  }

  SamplePrinter printer;
  Settings s;
  UiSession ui{};
  SettingsSnapshot working{};
  SheetSession sheet{};
  HWND page = nullptr;
  CallbackContext context{};
};

TEST_F(PageHelpers, TheResolutionFollowsTheImageSettingsOnModelsThatAskForIt) {
  // `changed` is the setting reported as changed, and the other values are written before each
  // call. A resolution of 0 means that settings 20 and 21 must not be touched.
  struct Case {
    bool capable;
    WORD changed;
    LONG quality, lock, imageA, imageB;
    LONG resolution;  // 0: left as it was
  } const cases[] = {
      {true, 271, 257, 0, 0, 0, 300},    // both image settings off
      {true, 271, 257, 0, 1, 0, 600},
      {true, 271, 257, 1, 0, 0, 0},      // locked by 443
      {true, 270, 257, 0, 0, 0, 600},    // another setting: 271 decides
      {true, 270, 776, 0, 0, 0, 600},
      {true, 270, 1025, 0, 0, 0, 600},
      {true, 270, 264, 0, 0, 0, 300},
      {true, 270, 265, 0, 0, 0, 0},
      {false, 271, 257, 0, 0, 0, 0},     // the model does not ask for it
  };
  for (const Case& c : cases) {
    // Bit 0x80000 makes the model ask for the adjustment. It is set anew for each row because the
    // session is shared by them all.
    ui.capabilityWords[0] = c.capable ? 0x80000 : 0;
    s.Set(271, c.quality);
    s.Set(443, c.lock);
    s.Set(5186, c.imageA);
    s.Set(5187, c.imageB);
    // 123 is a value that the function never writes, so finding it again proves that the row left
    // the resolution alone.
    s.Set(20, 123);
    s.Set(21, 123);
    // The call succeeds for untouched rows too, so only the two settings read below show what
    // happened.
    ASSERT_TRUE(SyncResolutionSettings(&context, c.changed));
    const LONG expected = c.resolution ? c.resolution : 123;
    EXPECT_EQ(s.Get(20), expected) << c.changed << " " << c.quality;
    EXPECT_EQ(s.Get(21), expected);
  }
}

TEST_F(PageHelpers, StampFacesResolveToScreenFontsOrTheirSubstitutes) {
  StampFontList* fonts = BuildStampFontList(printer.model());
  ASSERT_NE(fonts, nullptr);
  // Faces are tried in several ways, and `kind` tells which one applied. Where charSet and pitch
  // are 0xFF the row expects the start values of the loop, so those kinds report neither.
  struct Case {
    const char16_t* face;
    LONG kind;
    const char16_t* font;  // the face of the font handed back
    BYTE charSet, pitch;
  } const cases[] = {
      {u"DejaVu Serif", UI_STAMP_FONT_SYSTEM, u"DejaVu Serif", 0xFF, 0xFF},
      {u"Courier", UI_STAMP_FONT_PRINTER, u"DejaVu Sans Mono", 0, 0x31},  // its own substitute
      {u"CG Times", UI_STAMP_FONT_PRINTER, u"DejaVu Sans", 0, 0x12},      // the default face
      {u"Univers", UI_STAMP_FONT_LAST_RESORT, u"DejaVu Sans", 0, 0x22},   // a substitute this system lacks
      {u"No Such Face", UI_STAMP_FONT_DEFAULT, u"DejaVu Sans", 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    SetFace(c.face);
    // The outputs are set again for each row, so a result left over from the row before cannot
    // satisfy the checks.
    LONG kind = -1;
    BYTE charSet = 0xFF, pitch = 0xFF;
    const LOGFONTW* font = ResolveStampFont(page, fonts, printer.model(), 304, &kind, &charSet, &pitch);
    ASSERT_NE(font, nullptr) << std::u16string(c.face).size();
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(std::u16string(font->lfFaceName), c.font);
    EXPECT_EQ(charSet, c.charSet);
    EXPECT_EQ(pitch, c.pitch);
  }
  LONG kind = -1;
  // Without a font list there is no result, and the kind says so. The character set and pitch
  // pointers are passed as null here.
  EXPECT_EQ(ResolveStampFont(page, nullptr, printer.model(), 304, &kind, nullptr, nullptr), nullptr);
  EXPECT_EQ(kind, UI_STAMP_FONT_NONE);
  FreeStampFontList(fonts);
}

// The name comes from the sample model, so the test checks the shape only: the suffix at the end
// and a marker somewhere inside.
TEST_F(PageHelpers, SettingLabelsTakeTheModelsName) {
  WCHAR out[UI_LABEL_CHARS] = {};
  ASSERT_TRUE(ComposeSettingLabel(page, out, 8, 7002, 466, nullptr));
  std::u16string label(out);
  EXPECT_EQ(label.back(), u':');
  EXPECT_NE(label.find(u'&'), std::u16string::npos) << "the model's paper name has a P";
  // A null window leads to no session, and the label is then refused.
  EXPECT_FALSE(ComposeSettingLabel(nullptr, out, 8, 7002, 466, nullptr)) << "no session";
}

TEST_F(PageHelpers, ItemIconsFollowTheCallbackOnActivationAndRefresh) {
  // For a child window the menu argument carries the control id. It must be 100, the id in the
  // descriptor below.
  HWND picture = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 16, 16, page,
                                 reinterpret_cast<HMENU>(static_cast<LONG_PTR>(100)), nullptr, nullptr);
  ASSERT_NE(picture, nullptr);
  static const DWORD kPaper[] = {8};
  ControlDescriptor control{100, 1, kPaper, CONTROL_TYPE_STATIC_TEXT, nullptr, nullptr, ITEM_NO_CONTROL,
                            ITEM_NO_STRING, nullptr};
  // These are static because the lambda has to work without captures to serve as a plain callback
  // function.
  static WORD asked;
  static LONG answer;
  // Returns `answer`, where 0 means that the icon id is valid and 1 that there is no icon. It also
  // records the setting it was asked about.
  auto iconOf = [](CallbackContext*, WORD settingId, LONG, LONG* iconId) -> LONG {
    asked = settingId;
    *iconId = 7301;
    return answer;
  };
  NMHDR activate{page, 0, static_cast<UINT>(PSN_SETACTIVE)};
  NMHDR other{page, 0, static_cast<UINT>(PSN_KILLACTIVE)};
  // Rows set an icon only for a page activation, a notification without a header, or a refresh,
  // and only if the callback answers 0.
  struct Case {
    UINT message;
    const NMHDR* notify;
    LONG answer;
    bool set;
  } const cases[] = {
      {WM_NOTIFY, &other, 0, false},      // not an activation
      {WM_NOTIFY, &activate, 1, false},   // the callback has no icon
      {WM_NOTIFY, &activate, 0, true},
      {WM_NOTIFY, nullptr, 0, true},      // the page's activation as its controls hear it
      {UI_MSG_REFRESH, nullptr, 0, true},
  };
  for (const Case& c : cases) {
    // Clears the icon of the previous row; otherwise a row that must not set one would still find
    // it.
    SendMessageW(picture, STM_SETICON, 0, 0);
    asked = 0;
    answer = c.answer;
    UpdateItemIcon(&context, c.message, 0, reinterpret_cast<LPARAM>(c.notify), &control, iconOf);
    EXPECT_EQ(SendMessageW(picture, STM_GETICON, 0, 0) != 0, c.set) << c.message << " " << c.answer;
    // The callback must be asked about setting 8, the single entry of the descriptor's list. The
    // id is reset to 0 before each row.
    if (c.set) EXPECT_EQ(asked, 8);
  }
}

TEST_F(PageHelpers, TooltipsAreMadeWithTheResourceModuleAndTakeTheirTexts) {
  HWND tooltip = CreateTooltipWindow(page, 300);
  ASSERT_NE(tooltip, nullptr);
  // The window must belong to the resource module and not to the program that runs the test.
  EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrW(tooltip, GWLP_HINSTANCE)), GetResourceModule());
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0), 300);
  ASSERT_TRUE(AddTooltipTool(TTF_SUBCLASS, tooltip, 5, page, u"First text"));
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  ASSERT_TRUE(UpdateTooltipText(0, tooltip, 5, page, u"Second text"));
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  // The window and the id together identify the tool. They must match the page and the 5 used when
  // it was added, or the query finds nothing.
  info.hwnd = page;
  info.uId = 5;
  WCHAR text[80] = {};
  info.lpszText = text;
  // The message passes the size of the buffer in characters, which is why 80 matches the array
  // above.
  SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::u16string(text), u"Second text");
  const RECT rect{1, 2, 30, 40};
  ASSERT_TRUE(SetTooltipToolRect(0, tooltip, 5, page, &rect));
  // With a null text pointer the next query returns the tool's data without copying its text.
  info.lpszText = nullptr;
  ASSERT_TRUE(SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(info.rect.right, 30);
  // A tool without a text is refused, even with an id that is not in use yet.
  EXPECT_FALSE(AddTooltipTool(0, tooltip, 6, page, nullptr)) << "no text";
  DestroyWindow(tooltip);
}

TEST(SettingsHelpers, ResolutionSettingsAndUserPaperSizes) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  // One call must set both settings, 20 and 21, to the same resolution.
  ASSERT_TRUE(SetResolutionSettings(s.bytes(), static_cast<LPBYTE>(s.pd()), 300));
  EXPECT_EQ(s.Get(20), 300);
  EXPECT_EQ(s.Get(21), 300);

  // The width and the length of a slot are two separate settings, 5889 and 5909 for this one.
  // Different numbers show that they are not swapped.
  s.Set(5889, 1234);  // slot 0: paper code 262
  s.Set(5909, 2345);
  LONG width = 0, length = 0;
  ASSERT_TRUE(GetCustomSizeSettings(s.bytes(), static_cast<LPBYTE>(s.pd()), 262, &width, &length, 0));
  EXPECT_EQ(width, 1234);
  EXPECT_EQ(length, 2345);
  EXPECT_FALSE(GetCustomSizeSettings(s.bytes(), static_cast<LPBYTE>(s.pd()), 9, &width, &length, 0))
      << "A4 has no user slot";
}

// A value is either a mask for the first word or 0xFFFF0000 plus a bit number. Bit 38 is found in
// the second word at position 38 - 32 = 6.
TEST(SettingsHelpers, CapabilityTestsReadTheSessionsWords) {
  UiSession ui = {};
  ui.capabilityWords[0] = 0x8000000 | 0x10;
  ui.capabilityWords[1] = 1u << (38 - 32);
  EXPECT_TRUE(TestModelCapability(&ui, 0x10));
  EXPECT_FALSE(TestModelCapability(&ui, 0x20));
  EXPECT_TRUE(TestModelCapability(&ui, 0xFFFF0000 + 38));
  // The neighbouring bit is clear, so a test that looked at the whole word and not at one bit
  // would fail here.
  EXPECT_FALSE(TestModelCapability(&ui, 0xFFFF0000 + 39));
  LONG mode = -1;
  ASSERT_TRUE(GetModelCapabilityMode(&ui, &mode));
  EXPECT_EQ(mode, 2);
  // The bits are removed one after the other, which takes the mode from 2 to 1 and then to 0.
  ui.capabilityWords[1] = 0;
  ASSERT_TRUE(GetModelCapabilityMode(&ui, &mode));
  EXPECT_EQ(mode, 1);
  ui.capabilityWords[0] = 0;
  ASSERT_TRUE(GetModelCapabilityMode(&ui, &mode));
  EXPECT_EQ(mode, 0);
  // A missing session counts as a model without the capability.
  EXPECT_FALSE(TestModelCapability(nullptr, 0x10));
}

}  // namespace
