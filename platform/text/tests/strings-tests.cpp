// The string functions: lstrcpyn's truncation, comparison in word-sort
// order, case mapping in its string, buffer and single-character forms, and
// the wide C library on WCHAR.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "win/errors.h"
#include "win/text.h"

using kemaro::platform::set_ansi_code_page;

namespace {

// Checks the string functions mostly through tables of inputs and expected results, with single
// calls for null arguments, error codes and buffer limits. The narrow functions read their bytes
// by the ANSI code page, which is state shared by the whole process. Tests that depend on a page
// set it first, and TearDown resets it after each test, even one that stopped at a failed
// assertion. Several tests reuse one buffer from call to call, so the order of their lines
// matters.
class Strings : public ::testing::Test {
 protected:
  void TearDown() override { set_ansi_code_page(0); }
};

// Packs a character into the pointer value itself, the form in which CharUpper and CharLower take
// a single character. The result is not an address and must not be dereferenced.
WCHAR* one_char(WCHAR c) { return reinterpret_cast<WCHAR*>(static_cast<ULONG_PTR>(c)); }

}  // namespace

TEST_F(Strings, LstrcpynAlwaysTerminatesAndCountsTheTerminator) {
  struct Case {
    // Counts the terminator: 3 leaves room for "ab".
    int max;
    std::u16string expected;
  } cases[] = {{1, u""}, {2, u"a"}, {3, u"ab"}, {6, u"abcde"}, {7, u"abcdef"}, {100, u"abcdef"}};
  for (const auto& c : cases) {
    WCHAR buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(lstrcpynW(buffer, u"abcdef", c.max), buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.max;
    // The index just after the terminator. For max 3 the text is "ab", the terminator is at 2 and
    // the '#' at 3 must survive.
    EXPECT_EQ(buffer[c.expected.size() + 1], u'#') << "nothing written after the terminator";
  }
  char narrow[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(lstrcpynA(narrow, "abcdef", 4), narrow);
  EXPECT_STREQ(narrow, "abc");
  // With max 0 there is no room even for a terminator, so the destination is returned unchanged. A
  // null source gives null instead.
  WCHAR untouched[2] = {u'#', u'#'};
  EXPECT_EQ(lstrcpynW(untouched, u"abc", 0), untouched);
  EXPECT_EQ(untouched[0], u'#');
  EXPECT_EQ(lstrcpynW(untouched, nullptr, 2), nullptr);
}

TEST_F(Strings, LengthCopyAndAppend) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"\u65E5\u672C"), 2);
  // Lengths are in bytes, although these two form one character in code page 932.
  EXPECT_EQ(lstrlenA("\x93\xFA"), 2);
  WCHAR buffer[16];
  EXPECT_EQ(lstrcpyW(buffer, u"ab"), buffer);
  EXPECT_EQ(lstrcatW(buffer, u"cd"), buffer);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  // A null on either side makes the copy or the append return null.
  EXPECT_EQ(lstrcpyW(nullptr, u"x"), nullptr);
  EXPECT_EQ(lstrcatW(buffer, nullptr), nullptr);
}

TEST_F(Strings, CompareInWordSortOrder) {
  // Differences count in levels. Letters come first: "co-op" sorts before "cop" because o precedes
  // p, as if the hyphen were absent. Only when the letters are equal do accents, hyphens or case
  // decide, so "co-op" follows "coop". SORT_STRINGSORT makes the hyphen an ordinary symbol, which
  // sorts before letters and reverses that last result.
  struct Case {
    std::u16string a;
    std::u16string b;
    DWORD flags;
    // One of the CSTR values 1 to 3. They are not negative, zero or positive as in strcmp, and 0
    // means that the call failed.
    int expected;
  } cases[] = {
      {u"abc", u"abd", 0, CSTR_LESS_THAN},
      {u"ABC", u"abc", NORM_IGNORECASE, CSTR_EQUAL},
      {u"abc", u"ABC", 0, CSTR_LESS_THAN},
      {u"a", u"B", 0, CSTR_LESS_THAN},
      {u"_a", u"1", 0, CSTR_LESS_THAN},
      {u"9", u"a", 0, CSTR_LESS_THAN},
      {u"co-op", u"coop", 0, CSTR_GREATER_THAN},
      {u"co-op", u"cop", 0, CSTR_LESS_THAN},
      {u"co-op", u"coop", SORT_STRINGSORT, CSTR_LESS_THAN},
      {u"r\u00E9sum\u00E9", u"resume", 0, CSTR_GREATER_THAN},
      {u"r\u00E9sum\u00E9", u"resumes", 0, CSTR_LESS_THAN},
      {u"r\u00E9sum\u00E9", u"RESUME", NORM_IGNORECASE | NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"\uFF21\uFF22", u"AB", 0, CSTR_GREATER_THAN},
      {u"\uFF21\uFF22", u"AB", NORM_IGNOREWIDTH, CSTR_EQUAL},
      {u"\u3042", u"\u30A2", NORM_IGNOREKANATYPE, CSTR_EQUAL},
      {u"a b!", u"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"", u"a", 0, CSTR_LESS_THAN},
      {u"same", u"same", 0, CSTR_EQUAL},
      // Letters decide before accents, hyphens and case wherever these stand.
      {u"e\u0301b", u"ec", 0, CSTR_LESS_THAN},
      {u"a-c", u"ab", 0, CSTR_GREATER_THAN},
      {u"A-B", u"a-b", NORM_IGNORECASE, CSTR_EQUAL},
      {u"ab", u"a-b", 0, CSTR_LESS_THAN},
      {u"a b", u"a!c", NORM_IGNORESYMBOLS, CSTR_LESS_THAN},
      {u"abc", u"ab", 0, CSTR_GREATER_THAN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a.c_str(), -1, c.b.c_str(), -1), c.expected)
        << kemaro::platform::to_utf8(c.a) << " vs " << kemaro::platform::to_utf8(c.b) << " flags " << c.flags;

  // With explicit lengths the fourth characters, which differ, are never compared.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abcX", 3, u"abcY", 3), CSTR_EQUAL);
  // Cleared so that the error read below must come from the rejected flag.
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Ordinal order goes by code value: a (0x61) is above B (0x42). Ignoring case compares A (0x41)
  // with B and turns the result round.
  EXPECT_EQ(CompareStringOrdinal(u"a", -1, u"B", -1, FALSE), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringOrdinal(u"a", -1, u"B", -1, TRUE), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringOrdinal(u"\u00E9", -1, u"\u00C9", -1, TRUE), CSTR_EQUAL);
}

TEST_F(Strings, LstrcmpAndLstrcmpi) {
  // Word sort puts a before B, where a comparison by code value would not.
  EXPECT_LT(lstrcmpW(u"apple", u"Banana"), 0);
  EXPECT_EQ(lstrcmpiW(u"KEMARODM.DLL", u"kemarodm.dll"), 0);
  EXPECT_NE(lstrcmpW(u"KEMARODM.DLL", u"kemarodm.dll"), 0);
  // Null sorts before text and equals another null.
  EXPECT_LT(lstrcmpW(nullptr, u"a"), 0);
  EXPECT_GT(lstrcmpiW(u"a", nullptr), 0);
  EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
  set_ansi_code_page(1252);
  // The literals are split because C is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(lstrcmpiA("\xC9" "COLE", "\xE9" "cole"), 0);
  EXPECT_GT(lstrcmpA("b", "A"), 0);
}

TEST_F(Strings, CaseMapping) {
  // Sharp s stays as it is, since its capital form would be two letters and the mapping works in
  // place. The y with diaeresis moves from U+00FF to U+0178.
  WCHAR text[] = u"stra\u00DFe \u00E9\u00E0 \u00FF \u03B1";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u00C9\u00C0 \u0178 \u0391");
  // Starts from the upper-case text the previous call left in the same array.
  EXPECT_EQ(std::u16string(CharLowerW(text)), u"stra\u00DFe \u00E9\u00E0 \u00FF \u03B1");
  // The single-character forms.
  EXPECT_EQ(CharUpperW(one_char(u'\u00E9')), one_char(u'\u00C9'));
  EXPECT_EQ(CharLowerW(one_char(u'Q')), one_char(u'q'));
  EXPECT_EQ(CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>('a'))),
            reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>('A')));
  // Buffers: exactly the count given.
  WCHAR buffer[] = u"abc";
  // Only the first two characters change, and the return value is the number processed.
  EXPECT_EQ(CharUpperBuffW(buffer, 2), 2u);
  EXPECT_EQ(std::u16string(buffer), u"ABc");
  EXPECT_EQ(CharLowerBuffW(buffer, 3), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  // ANSI text through the ANSI code page: 0xFF is y-diaeresis in 1252, its
  // upper case is 0x9F; micro sign has no upper case in 1252 and stays.
  set_ansi_code_page(1252);
  char latin[] = "\xE9\xFF\xB5z";
  EXPECT_STREQ(CharUpperA(latin), "\xC9\x9F\xB5Z");
  // In 932 a trail byte that looks like a letter is part of its character.
  set_ansi_code_page(932);
  // The second byte, 0x61, equals the code of the letter a. The literals are split so that the
  // letters a and b do not join the hex escapes before them.
  char japanese[] = "\x82\x61" "a\x82\xA0" "b";
  EXPECT_STREQ(CharUpperA(japanese), "\x82\x61" "A\x82\xA0" "B");
  char buffer932[] = "\x82\x61" "a";
  // The count is in bytes: one two-byte character and one letter.
  EXPECT_EQ(CharUpperBuffA(buffer932, 3), 3u);
  EXPECT_STREQ(buffer932, "\x82\x61" "A");
}

TEST_F(Strings, CharacterClasses) {
  struct Case {
    // The ideograph and the hiragana letter count as alphabetic but have no case, so their upper
    // column is FALSE.
    WCHAR c;
    BOOL alpha;
    BOOL alnum;
    BOOL space;
    BOOL upper;
  } cases[] = {
      {u'a', TRUE, TRUE, FALSE, FALSE},        {u'Z', TRUE, TRUE, FALSE, TRUE},
      {u'1', FALSE, TRUE, FALSE, FALSE},       {u'!', FALSE, FALSE, FALSE, FALSE},
      {u' ', FALSE, FALSE, TRUE, FALSE},       {u'\t', FALSE, FALSE, TRUE, FALSE},
      {u'\u00C9', TRUE, TRUE, FALSE, TRUE},    {u'\u65E5', TRUE, TRUE, FALSE, FALSE},
      {u'\u3042', TRUE, TRUE, FALSE, FALSE},   {u'\u3000', FALSE, FALSE, TRUE, FALSE},
  };
  for (const auto& c : cases) {
    // Compares for equality, so the functions must return exactly TRUE and not just something
    // other than zero.
    EXPECT_EQ(IsCharAlphaW(c.c), c.alpha) << int(c.c);
    EXPECT_EQ(IsCharAlphaNumericW(c.c), c.alnum) << int(c.c);
    EXPECT_EQ(IsCharSpaceW(c.c), c.space) << int(c.c);
    EXPECT_EQ(IsCharUpperW(c.c), c.upper) << int(c.c);
  }
  set_ansi_code_page(1252);
  EXPECT_TRUE(IsCharAlphaA('\xE9'));
  EXPECT_FALSE(IsCharAlphaA('\xD7'));  // multiplication sign
}

TEST_F(Strings, CrtCaseFollowsTheCLocale) {
  EXPECT_EQ(_wcsicmp(u"Kemaro.CFG", u"kemaro.cfg"), 0);
  // Only A to Z fold here. CompareStringOrdinal above treats the same pair as equal when it
  // ignores case.
  EXPECT_NE(_wcsicmp(u"\u00C9", u"\u00E9"), 0);
  // Case is folded before ordering, so c against d decides. By raw code values the lower-case a
  // would already sort after the capital A.
  EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
  // Three characters leave the differing fourth out; the COM case below compares four and so
  // reaches the digit.
  EXPECT_EQ(_wcsnicmp(u"LPT1:", u"lpt9", 3), 0);
  EXPECT_EQ(_stricmp("FILE:", "file:"), 0);
  EXPECT_GT(_strnicmp("COM2", "com1", 4), 0);
  EXPECT_EQ(towupper(u'a'), u'A');
  EXPECT_EQ(towupper(u'\u00E9'), u'\u00E9');
  WCHAR text[] = u"MiXed \u00E9";
  EXPECT_EQ(std::u16string(_wcsupr(text)), u"MIXED \u00E9");
  EXPECT_EQ(std::u16string(_wcslwr(text)), u"mixed \u00E9");
  char narrow[] = "MiXed";
  EXPECT_STREQ(_strupr(narrow), "MIXED");
}

TEST_F(Strings, NumbersFromText) {
  struct Case {
    std::u16string text;
    // Leading blanks are skipped, reading stops at the first character that is not a digit, and
    // values out of range stick at INT_MAX or INT_MIN.
    int value;
  } cases[] = {{u"42", 42},   {u"  -17xyz", -17},           {u"+5", 5},
               {u"abc", 0},   {u"99999999999", INT_MAX},    {u"-99999999999", INT_MIN},
               {u"-2147483648", INT_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(_wtoi(c.text.c_str()), c.value) << kemaro::platform::to_utf8(c.text);
    EXPECT_EQ(_wtol(c.text.c_str()), c.value);
  }
  EXPECT_EQ(_wtoi64(u"-9000000000"), -9000000000LL);
  EXPECT_EQ(_wtoi(nullptr), 0);

  struct Parse {
    std::u16string text;
    int base;
    LONG value;
    // Index of the first character not consumed. For "0xg" it is 1: with no hex digit after the
    // prefix only the 0 counts as a number. For "zz" it is 0, as nothing was converted. Base 0
    // reads "017" as octal, 1 * 8 + 7 = 15.
    size_t end;
  } parses[] = {{u"0x1F", 16, 31, 4}, {u"0x1F", 0, 31, 4}, {u"017", 0, 15, 3},
                {u"zz", 10, 0, 0},    {u" 12 ", 10, 12, 3}, {u"0xg", 16, 0, 1}};
  for (const auto& p : parses) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(p.text.c_str(), &end, p.base), p.value) << kemaro::platform::to_utf8(p.text);
    EXPECT_EQ(static_cast<size_t>(end - p.text.c_str()), p.end) << kemaro::platform::to_utf8(p.text);
  }
  // Cleared first, because a successful call leaves an old errno in place.
  errno = 0;
  EXPECT_EQ(wcstol(u"4294967296", nullptr, 10), LONG{0x7FFFFFFF});
  EXPECT_EQ(errno, ERANGE);
  // The minus sign is applied modulo 2^32, so this is not a range error.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), ULONG{0xFFFFFFFF});
  EXPECT_EQ(wcstoul(u"FFFFFFFF", nullptr, 16), ULONG{0xFFFFFFFF});
}

TEST_F(Strings, NumbersToText) {
  // Room for the longest result, 64 binary digits and a terminator.
  WCHAR w[72];
  char a[72];
  EXPECT_EQ(std::u16string(_itow(-255, w, 10)), u"-255");
  // Only base 10 writes a minus sign; other bases show the bit pattern as unsigned.
  EXPECT_EQ(std::u16string(_itow(-1, w, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_itow(255, w, 2)), u"11111111");
  EXPECT_EQ(std::u16string(_ltow(LONG{-42}, w, 10)), u"-42");
  EXPECT_EQ(std::u16string(_ultow(ULONG{4294967295u}, w, 10)), u"4294967295");
  // The one value whose magnitude does not fit in a signed 64-bit integer.
  EXPECT_EQ(std::u16string(_i64tow(INT64_MIN, w, 10)), u"-9223372036854775808");
  EXPECT_EQ(std::u16string(_ui64tow(UINT64_MAX, w, 36)), u"3w5e11264sgsf");
  EXPECT_STREQ(_itoa(1234, a, 10), "1234");
  EXPECT_STREQ(_ultoa(0xABCu, a, 16), "abc");
}

TEST_F(Strings, WideCLibraryOnWchar) {
  // The colons are at 7 and 12 and the terminator at 17; the offsets below follow from these.
  const WCHAR* text = u"printer:port:9100";
  EXPECT_EQ(wcslen(text), 17u);
  EXPECT_EQ(wcschr(text, u':') - text, 7);
  EXPECT_EQ(wcsrchr(text, u':') - text, 12);
  EXPECT_EQ(wcschr(text, u'#'), nullptr);
  // The terminator counts as part of the string and can be searched for.
  EXPECT_EQ(wcschr(text, u'\0') - text, 17);
  EXPECT_EQ(wcsstr(text, u"port") - text, 8);
  EXPECT_EQ(wcsstr(text, u"fax"), nullptr);
  EXPECT_EQ(wcsspn(u"123abc", u"0123456789"), 3u);
  EXPECT_EQ(wcscspn(text, u":"), 7u);
  EXPECT_EQ(wcspbrk(text, u"9:") - text, 7);
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_EQ(wcsncmp(u"abc", u"abd", 2), 0);

  WCHAR buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  wcsncpy(buffer, u"ab", 5);
  // An explicit length keeps the embedded zeros in the comparison. The padding stops at the count
  // of 5, so index 5 is still '#'.
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"ab\0\0\0#", 6)) << "wcsncpy pads with zeros";
  wcscpy(buffer, u"ab");
  wcscat(buffer, u"cd");
  wcsncat(buffer, u"efgh", 2);
  EXPECT_EQ(std::u16string(buffer), u"abcdef");

  EXPECT_EQ(wcscpy_s(buffer, 8, u"1234567"), 0);
  // Eight characters need nine places. The secure copy then empties the buffer and does not leave
  // part of the text.
  EXPECT_EQ(wcscpy_s(buffer, 8, u"12345678"), ERANGE);
  EXPECT_EQ(buffer[0], u'\0');
  // _TRUNCATE turns the overflow into a cut: three characters and a terminator stay, and STRUNCATE
  // reports the loss.
  EXPECT_EQ(wcsncpy_s(buffer, 4, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(wcsncpy_s(buffer, 4, u"abcdef", 2), 0);
  EXPECT_EQ(std::u16string(buffer), u"ab");
  // Appends to the "ab" left by the call before: 2 + 2 characters and the terminator need 5
  // places.
  EXPECT_EQ(wcscat_s(buffer, 4, u"cd"), ERANGE);
  EXPECT_EQ(buffer[0], u'\0');

  WCHAR* copy = _wcsdup(u"dup");
  // Stops the test here on null, since the next line reads the copy.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"dup");
  // The copy is allocated with malloc and belongs to the caller.
  free(copy);
}
