// Code pages: conversions in the double-byte pages and 1252 against
// Windows' answers, the size and error rules, lead bytes, walking ANSI text.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "text/codepage.h"
#include "win/errors.h"
#include "win/text.h"

using kemaro::platform::set_ansi_code_page;

namespace {

// Decodes with MultiByteToWideChar through a size query and a conversion;
// an error comes back as the last error with an empty text.
struct Decoded {
  std::u16string text;
  DWORD error = 0;
};

// Empty input is reported as an error too, because the API refuses a length of 0.
Decoded to_wide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  // Cleared first, so that an error left by an earlier call cannot pass for this one's.
  SetLastError(0);
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) return {{}, GetLastError()};
  std::u16string out(n, u'\0');
  // The size query and the conversion have to agree on the count, so every decoding case also
  // checks that.
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return {out, 0};
}

struct Encoded {
  std::string bytes;
  BOOL used_default = FALSE;
  DWORD error = 0;
};

// The pointer to `used` is passed on each call, and a UTF-8 conversion refuses it. The UTF-8 tests
// therefore call WideCharToMultiByte directly when they expect output.
Encoded to_bytes(UINT cp, const std::u16string& text, DWORD flags = 0, const char* default_char = nullptr) {
  SetLastError(0);
  // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison
  // with used_default.
  BOOL used = 2;
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, default_char, &used);
  if (n == 0) return {{}, FALSE, GetLastError()};
  std::string out(n, '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, default_char,
                                &used),
            n);
  return {out, used, 0};
}

class CodePages : public ::testing::Test {
 protected:
  // The ANSI code page belongs to the whole process and some tests change it. This runs after a
  // failed test too, so that CodePageInformation can expect CP_ACP to mean 1252.
  void TearDown() override { set_ansi_code_page(0); }
};

}  // namespace

// Literals are split after some hex escapes, as in "\xA0" "B", because the escape would otherwise
// take the following B as one more hex digit. With no flags, bad input is replaced rather than
// refused: by U+30FB in 932 and by U+FFFD in UTF-8. US-ASCII drops the top bit, so 0xE9 becomes
// 0x69, the letter i.
TEST_F(CodePages, DecodesAsWindows) {
  struct Case {
    UINT cp;
    std::string bytes;
    std::u16string wide;
    const char* what;
  } cases[] = {
      {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C", "double-byte text"},
      {932, "A\x82\xA0" "B\xB1", u"A\u3042B\uFF71", "mixed with half-width katakana"},
      {932, "A\x82", u"A\u30FB", "a lone lead byte at the end"},
      {932, "\x82" "1 ", u"\u30FB" "1 ", "a lead byte before a digit keeps the digit"},
      {932, "\x82" "A", u"\u30FB", "A is a trail byte: an undefined pair"},
      {932, "\x85\x40", u"\u30FB", "an undefined pair"},
      {932, "\x5C\x7E", u"\\~", "backslash and tilde, not yen and overline"},
      {932, "\x81\x5F\x81\x60\x81\x61\x81\x7C", u"\uFF3C\uFF5E\u2225\uFF0D", "Windows' forms of JIS row 1"},
      {932, "\x81\x91\x81\x92\x81\xCA\x81\x5C", u"\uFFE0\uFFE1\uFFE2\u2015", "full-width cent, pound, not, bar"},
      {932, "\x80\xA0\xFD\xFF", u"\u0080\uF8F0\uF8F1\uF8F3", "single bytes outside Shift-JIS"},
      {932, "\xF0\x40\xF9\xFC", u"\uE000\uE757", "user-defined characters"},
      {932, "\x87\x40\xFA\x40", u"\u2460\u2170", "NEC and IBM extensions"},
      {936, "\xB0\xA1\x80", u"\u554A\u20AC", "GBK"},
      {949, "\xB0\xA1\x81\x41", u"\uAC00\uAC02", "Unified Hangul Code"},
      {950, "\xA4\x40\xA1\x40", u"\u4E00\u3000", "Big5"},
      {1252, "\x80\xE9\xFF", u"\u20AC\u00E9\u00FF", "Latin I"},
      {1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D", "the undefined bytes of 1252"},
      {20127, "A\xE9", u"Ai", "US-ASCII keeps seven bits"},
      {CP_UTF8, "\xE6\x97\xA5\xF0\x9F\x96\xA8", u"\u65E5\U0001F5A8", "UTF-8"},
      {CP_UTF8, "\xC0\x41\x42", u"\uFFFD" "AB", "an invalid UTF-8 byte"},
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "an encoded surrogate"},
      {CP_UTF8, "a\xE6\x97", u"a\uFFFD", "a truncated sequence is one character"},
      {CP_SYMBOL, "\x41\x10", u"\uF041\u0010", "the symbol page"},
  };
  for (const auto& c : cases) {
    auto got = to_wide(c.cp, c.bytes);
    // The error is checked apart from the text, since a failed call also returns an empty text.
    EXPECT_EQ(got.error, 0u) << c.what;
    EXPECT_EQ(got.text, c.wide) << c.what;
  }
}

// Four of these inputs occur in DecodesAsWindows or differ from its cases only in their tail;
// there they decode with replacements. MB_ERR_INVALID_CHARS makes the whole call fail instead,
// with no partial result.
TEST_F(CodePages, InvalidInputFailsOnlyWhenAsked) {
  struct Case {
    UINT cp;
    std::string bytes;
  } invalid[] = {
      {932, "A\x82"}, {932, "\x82" "A"}, {932, "\x85\x40"}, {CP_UTF8, "\xC0\x41"}, {CP_UTF8, "\xE6\x97"},
  };
  for (const auto& c : invalid) {
    auto got = to_wide(c.cp, c.bytes, MB_ERR_INVALID_CHARS);
    // to_wide returns after the size query, so this shows that bad input is found even when there
    // is no output buffer.
    EXPECT_EQ(got.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.cp << " " << c.bytes;
  }
  // Bytes that Windows' tables define are valid, even the odd ones.
  EXPECT_EQ(to_wide(1252, "\x81\x9D", MB_ERR_INVALID_CHARS).text, u"\u0081\u009D");
  // 0xA0 is outside Shift-JIS but has a defined private-use character, so the strict flag accepts
  // it.
  EXPECT_EQ(to_wide(932, "\xA0", MB_ERR_INVALID_CHARS).text, u"\uF8F0");
}

TEST_F(CodePages, MultiByteToWideCharSizesAndErrors) {
  const char* text = "\x93\xFA\x96\x7B";  // two characters
  // Four bytes make two characters, and the terminator is the third. With the explicit length 4
  // below, no terminator is counted.
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, nullptr, 0), 3) << "-1 counts the terminator";
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, 4, nullptr, 0), 2);
  // The zero after 0x82 is not taken as its trail byte. The result is one replacement character
  // and the terminator, hence 2.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82", -1, nullptr, 0), 2) << "a lead byte never eats the terminator";

  WCHAR buffer[8] = {};
  SetLastError(0);
  // Three units are needed and two are offered. A short buffer gives 0 and an error, not a
  // shortened text.
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, buffer, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, buffer, 3), 3);
  // Building the string from the bare pointer relies on the terminator that the length of -1 asked
  // for.
  EXPECT_EQ(std::u16string(buffer), u"\u65E5\u672C");

  // Each row breaks one rule and keeps the other arguments usable. A null destination is an error
  // here because its size is 8; with size 0 it would be a size query. MB_PRECOMPOSED is refused
  // for UTF-8 by itself, but for 932 in this table only together with MB_COMPOSITE.
  struct Bad {
    UINT cp;
    DWORD flags;
    const char* src;
    int cb;
    WCHAR* dst;
    int cch;
    DWORD error;
  } bad[] = {
      {932, 0, text, 0, buffer, 8, ERROR_INVALID_PARAMETER},
      {932, 0, nullptr, -1, buffer, 8, ERROR_INVALID_PARAMETER},
      {932, 0, text, -1, nullptr, 8, ERROR_INVALID_PARAMETER},
      {932, 0, text, -1, buffer, -1, ERROR_INVALID_PARAMETER},
      {12345, 0, text, -1, buffer, 8, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, text, -1, buffer, 8, ERROR_INVALID_FLAGS},
      {932, MB_PRECOMPOSED | MB_COMPOSITE, text, -1, buffer, 8, ERROR_INVALID_FLAGS},
      {932, 0x100, text, -1, buffer, 8, ERROR_INVALID_FLAGS},
  };
  for (const auto& b : bad) {
    // Reset for each row, or the error of the row before could satisfy the check.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.cp, b.flags, b.src, b.cb, b.dst, b.cch), 0);
    EXPECT_EQ(GetLastError(), b.error) << b.cp << " flags " << b.flags;
  }
}

// used_default tells a replacement from a best fit. The yen sign becomes 0x5C with FALSE, but with
// WC_NO_BEST_FIT_CHARS it becomes '?' with TRUE. The caller's default character may itself be a
// double-byte one. With WC_DISCARDNS the combining accent is dropped and does not count as a
// replacement.
TEST_F(CodePages, EncodesAsWindows) {
  struct Case {
    UINT cp;
    std::u16string wide;
    DWORD flags;
    const char* default_char;
    std::string bytes;
    BOOL used_default;
  } cases[] = {
      {932, u"\u65E5\u672C", 0, nullptr, "\x93\xFA\x96\x7B", FALSE},
      {932, u"A\uFF71\u3042", 0, nullptr, "A\xB1\x82\xA0", FALSE},
      // One character, several byte forms: the one Windows writes.
      {932, u"\u2252\u2160\u2170\uFFE2\u7E8A", 0, nullptr, "\x81\xE0\x87\x54\xFA\x40\x81\xCA\xFA\x5C", FALSE},
      {932, u"\uE000\uF8F0", 0, nullptr, "\xF0\x40\xA0", FALSE},
      // Best fit: the JIS forms and the yen sign.
      {932, u"\u00A5\u301C\u2212", 0, nullptr, "\x5C\x81\x60\x81\x7C", FALSE},
      {932, u"\u00A5", WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
      {932, u"\u20AC", 0, nullptr, "?", TRUE},
      {932, u"\u20AC", 0, "*", "*", TRUE},
      {932, u"\u20AC", 0, "\x81\x96", "\x81\x96", TRUE},
      {1252, u"\u20AC\u00E9\u0081", 0, nullptr, "\x80\xE9\x81", FALSE},
      {1252, u"\u3042", 0, nullptr, "?", TRUE},
      {1252, u"\uFF21\uFF02", 0, nullptr, "A\"", FALSE},
      {1252, u"\uFF21", WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
      {1252, u"e\u0301", WC_COMPOSITECHECK | WC_DISCARDNS, nullptr, "e", FALSE},
      {936, u"\u554A\u20AC", 0, nullptr, "\xB0\xA1\x80", FALSE},
      {949, u"\uAC00", 0, nullptr, "\xB0\xA1", FALSE},
      {950, u"\u4E00", 0, nullptr, "\xA4\x40", FALSE},
      {20127, u"A\u00E9", WC_NO_BEST_FIT_CHARS, nullptr, "A?", TRUE},
  };
  for (const auto& c : cases) {
    auto got = to_bytes(c.cp, c.wide, c.flags, c.default_char);
    EXPECT_EQ(got.error, 0u) << c.cp;
    EXPECT_EQ(got.bytes, c.bytes) << c.cp;
    // The flag is compared as a value, so the 2 set in to_bytes would show up here as a failure.
    EXPECT_EQ(got.used_default, c.used_default) << c.cp << " " << got.bytes;
  }
}

TEST_F(CodePages, WideCharToMultiByteSizesAndErrors) {
  const WCHAR* text = u"\u65E5\u672C";
  // Two characters of two bytes each and the terminator make 5. With the length 2 below, the
  // terminator is left out and 4 remain.
  EXPECT_EQ(WideCharToMultiByte(932, 0, text, -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(932, 0, text, 2, nullptr, 0, nullptr, nullptr), 4);

  // The x filling shows which bytes the failing call touched.
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  SetLastError(0);
  // Three bytes hold the first character, 0x93 0xFA, and leave one over. The second character
  // needs two, so the x in the third place must survive.
  EXPECT_EQ(WideCharToMultiByte(932, 0, text, -1, buffer, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(buffer, 3), "\x93\xFAx") << "half a character is never written";

  // UTF-8 writes U+FFFD for an unpaired surrogate and has no default
  // character.
  EXPECT_EQ(to_bytes(CP_UTF8, u"a\xD800").error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  char utf8[8] = {};
  // Written as an array so that the unpaired surrogate and the terminator are both explicit.
  const WCHAR lone[] = {u'a', 0xD800, 0};
  // One byte for a, three for U+FFFD and one for the terminator make 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, utf8, 8, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(utf8), "a\xEF\xBF\xBD");
  SetLastError(0);
  // The same text and buffer as above; only the flag turns the replacement into a failure.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, utf8, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

  // The last two rows swap the flags: WC_ERR_INVALID_CHARS is refused for 932, and
  // WC_NO_BEST_FIT_CHARS for UTF-8.
  struct Bad {
    UINT cp;
    DWORD flags;
    int cch;
    int cb;
    DWORD error;
  } bad[] = {
      {932, 0, 0, 8, ERROR_INVALID_PARAMETER},
      {932, 0, -1, -1, ERROR_INVALID_PARAMETER},
      {54321, 0, -1, 8, ERROR_INVALID_PARAMETER},
      {932, WC_ERR_INVALID_CHARS, -1, 8, ERROR_INVALID_FLAGS},
      {CP_UTF8, WC_NO_BEST_FIT_CHARS, -1, 8, ERROR_INVALID_FLAGS},
  };
  for (const auto& b : bad) {
    SetLastError(0);
    // The default character and the used flag are null here, so the UTF-8 row fails for its flags
    // and not for those arguments.
    EXPECT_EQ(WideCharToMultiByte(b.cp, b.flags, text, b.cch, buffer, b.cb, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), b.error) << b.cp << " flags " << b.flags;
  }
}

// Decodes each two-byte code of the four pages, encodes the result and decodes it again. The
// characters are compared and not the bytes, because several codes may stand for one character and
// the encoder writes just one of them.
TEST_F(CodePages, EveryCharacterWrittenReadsBackAsItself) {
  for (UINT cp : {932u, 936u, 949u, 950u}) {
    int mapped = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      if (!IsDBCSLeadByteEx(cp, static_cast<BYTE>(lead))) continue;
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        // The strict flag turns undefined pairs into errors, which are skipped; without it they
        // would count as replacement characters.
        auto wide = to_wide(cp, bytes, MB_ERR_INVALID_CHARS);
        if (wide.error) continue;
        ++mapped;
        // One unit shows that lead and trail were read together as a single character.
        ASSERT_EQ(wide.text.size(), 1u);
        // Best fit is switched off, so a character that lacks its own code shows up as a used
        // default instead of a lookalike.
        auto back = to_bytes(cp, wide.text, WC_NO_BEST_FIT_CHARS);
        ASSERT_FALSE(back.used_default) << cp << " " << std::hex << (lead << 8 | trail);
        ASSERT_EQ(to_wide(cp, back.bytes).text, wide.text) << cp << " " << std::hex << (lead << 8 | trail);
      }
    }
    // Skipping undefined pairs would let an empty or broken table pass unnoticed; this lower limit
    // prevents that.
    EXPECT_GT(mapped, 7000) << cp;
  }
  // In 1252 no two bytes share a character, so here the byte itself must come back, including 0
  // and the five undefined ones.
  for (unsigned b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(to_bytes(1252, to_wide(1252, byte).text).bytes, byte) << b;
  }
}

// The rows for 932 test both edges of its two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC; the
// bytes between them are single characters. UTF-8 has sequences of several bytes but reports no
// lead bytes.
TEST_F(CodePages, LeadBytes) {
  struct Case {
    UINT cp;
    BYTE byte;
    BOOL lead;
  } cases[] = {
      {932, 0x80, FALSE}, {932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE},
      {932, 0xDF, FALSE}, {932, 0xE0, TRUE},  {932, 0xFC, TRUE},  {932, 0xFD, FALSE},
      {936, 0x80, FALSE}, {936, 0x81, TRUE},  {936, 0xFE, TRUE},  {936, 0xFF, FALSE},
      {949, 0xA1, TRUE},  {950, 0xFE, TRUE},  {1252, 0x81, FALSE}, {CP_UTF8, 0xE6, FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead) << c.cp << " " << int(c.byte);
  SetLastError(0);
  // FALSE alone is also the normal answer for a single byte, so the last error is what marks an
  // unknown page.
  EXPECT_FALSE(IsDBCSLeadByteEx(4711, 0x81));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  set_ansi_code_page(932);
  // The form without a page argument follows the configured ANSI code page: the same byte is a
  // lead byte in 932 and a character in 1252.
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  set_ansi_code_page(1252);
  EXPECT_FALSE(IsDBCSLeadByte(0x82));
}

TEST_F(CodePages, CodePageInformation) {
  CPINFO info{};
  ASSERT_TRUE(GetCPInfo(932, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  // The ranges are stored as pairs of first and last byte, and the rest of the array is zero. The
  // whole array is compared, so leftovers after the second pair would fail.
  const BYTE lead932[MAX_LEADBYTES] = {0x81, 0x9F, 0xE0, 0xFC};
  EXPECT_EQ(std::basic_string<BYTE>(info.LeadByte, MAX_LEADBYTES), std::basic_string<BYTE>(lead932, MAX_LEADBYTES));
  ASSERT_TRUE(GetCPInfo(1252, &info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  // A zero in the first place means that the page has no lead byte ranges.
  EXPECT_EQ(info.LeadByte[0], 0);
  ASSERT_TRUE(GetCPInfo(CP_UTF8, &info));
  EXPECT_EQ(info.MaxCharSize, 4u);

  CPINFOEXW ex{};
  ASSERT_TRUE(GetCPInfoExW(932, 0, &ex));
  EXPECT_EQ(ex.UnicodeDefaultChar, u'\x30FB');
  EXPECT_EQ(ex.CodePage, 932u);
  EXPECT_EQ(std::u16string(ex.CodePageName), u"932   (ANSI/OEM - Japanese Shift-JIS)");
  CPINFOEXA exa{};
  ASSERT_TRUE(GetCPInfoExA(CP_ACP, 0, &exa));
  // CP_ACP is an alias, and the structure must hold the number of the real page behind it.
  EXPECT_EQ(exa.CodePage, 1252u);
  EXPECT_EQ(std::string(exa.CodePageName), "1252  (ANSI - Latin I)");

  SetLastError(0);
  EXPECT_FALSE(GetCPInfo(4711, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The aliases CP_ACP and CP_OEMCP are accepted by conversions but are not valid page numbers
  // themselves.
  struct Valid {
    UINT cp;
    BOOL valid;
  } valid[] = {{CP_ACP, FALSE}, {CP_OEMCP, FALSE}, {1252, TRUE}, {932, TRUE}, {936, TRUE},
               {949, TRUE},     {950, TRUE},      {CP_UTF8, TRUE}, {20127, TRUE}, {4711, FALSE}};
  for (const auto& v : valid) EXPECT_EQ(IsValidCodePage(v.cp), v.valid) << v.cp;
}

// The OEM page follows the ANSI page: 437 goes with 1252, while the double-byte pages serve as
// both. A number that is not supported, 4711, gives the same pair as 1252.
TEST_F(CodePages, AnsiCodePageIsConfigurable) {
  struct Case {
    unsigned configured;
    UINT acp;
    UINT oemcp;
  } cases[] = {{1252, 1252, 437}, {932, 932, 932}, {936, 936, 936}, {949, 949, 949}, {950, 950, 950},
               {4711, 1252, 437}};
  for (const auto& c : cases) {
    set_ansi_code_page(c.configured);
    EXPECT_EQ(GetACP(), c.acp) << c.configured;
    EXPECT_EQ(GetOEMCP(), c.oemcp) << c.configured;
  }
  set_ansi_code_page(932);
  // CP_ACP, CP_THREAD_ACP and the helper called without a page must all follow the setting.
  EXPECT_EQ(to_wide(CP_ACP, "\x93\xFA").text, u"\u65E5");
  EXPECT_EQ(to_wide(CP_THREAD_ACP, "\x93\xFA").text, u"\u65E5");
  EXPECT_EQ(kemaro::platform::wide_to_multibyte(u"\u65E5"), "\x93\xFA");
  set_ansi_code_page(1252);
  // The same two bytes are now two characters, so a change also takes effect after conversions
  // have been made with the earlier page.
  EXPECT_EQ(to_wide(CP_ACP, "\x93\xFA").text, u"\u201C\u00FA");
}

TEST_F(CodePages, WalkingAnsiText) {
  // A, a double-byte character, B, and a lead byte right before the end.
  const char text[] = "A\x82\xA0" "B\x82";
  set_ansi_code_page(932);
  // The steps go over A, the pair, B and the lone lead byte. That byte advances by one and not
  // past the terminator, and the last step stays on the terminator.
  const char* expected[] = {text + 1, text + 3, text + 4, text + 5, text + 5};
  const char* p = text;
  for (const char* want : expected) {
    p = CharNextA(p);
    // Offsets are compared because a failure then prints numbers instead of the text behind the
    // pointers.
    EXPECT_EQ(p - text, want - text);
  }
  EXPECT_EQ(CharPrevA(text, text + 4) - text, 3);
  // The byte before offset 3 is the trail byte 0xA0, so the step goes back two, to the lead byte
  // at 1.
  EXPECT_EQ(CharPrevA(text, text + 3) - text, 1);
  EXPECT_EQ(CharPrevA(text, text + 1) - text, 0);
  // At the start of the text there is nothing to step back to, and the pointer stays.
  EXPECT_EQ(CharPrevA(text, text) - text, 0);
  // The same bytes in 1252 are five characters.
  EXPECT_EQ(CharNextExA(1252, text + 1, 0) - text, 2);
  EXPECT_EQ(CharNextExA(932, text + 1, 0) - text, 3);
  // Wide text: a surrogate pair and a combining mark stay with their base.
  const WCHAR wide[] = u"a\U0001F5A8e\u0301z";
  // The offsets are a at 0, the surrogate pair at 1 and 2, e at 3, its accent at 4 and z at 5.
  // Stepping from 1 therefore lands on 3, and from 3 on 5.
  EXPECT_EQ(CharNextW(wide + 1) - wide, 3);
  EXPECT_EQ(CharNextW(wide + 3) - wide, 5);
  EXPECT_EQ(CharPrevW(wide, wide + 5) - wide, 3);
  EXPECT_EQ(CharPrevW(wide, wide + 3) - wide, 1);
}

TEST_F(CodePages, HelpersForOtherAreas) {
  using namespace kemaro::platform;
  EXPECT_EQ(multibyte_to_wide("\x93\xFA\x82", 932), u"\u65E5\u30FB");
  // The plain form replaces the lone lead byte with U+30FB; the exact form returns no value at
  // all.
  EXPECT_FALSE(multibyte_to_wide_exact("\x93\xFA\x82", 932));
  EXPECT_EQ(*multibyte_to_wide_exact("\x93\xFA", 932), u"\u65E5");
  bool used = false;
  // The yen sign is a best fit to 0x5C and does not set the flag; the euro sign has no code in
  // 932, becomes '?' and sets it.
  EXPECT_EQ(wide_to_multibyte(u"\u00A5\u20AC", 932, &used), "\x5C?");
  EXPECT_TRUE(used);
  EXPECT_FALSE(wide_to_multibyte_exact(u"\u00A5", 932)) << "a best fit is not exact";
  EXPECT_EQ(*wide_to_multibyte_exact(u"\u00E9", 1252), "\xE9");
  // An unknown page gives an empty text from this helper, so the result alone does not tell it
  // from empty input.
  EXPECT_EQ(multibyte_to_wide("abc", 4711), u"");
  EXPECT_EQ(resolve_code_page(CP_UTF8), static_cast<UINT>(CP_UTF8));
  EXPECT_TRUE(is_lead_byte(932, 0x82));
  EXPECT_FALSE(is_lead_byte(1252, 0x82));
}

TEST_F(CodePages, FirstUseFromManyThreadsBuildsOneTable) {
  // Each test runs in a process of its own: here 949's tables are built by
  // whichever thread comes first while the others wait for them.
  std::vector<std::u16string> seen(8);
  // `seen` has its full size before the first thread starts, and each thread writes its own
  // element, so the results need no lock.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = kemaro::platform::multibyte_to_wide("\xB0\xA1\xB0\xA2", 949); });
  // All threads are joined before the results are read.
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, u"\uAC00\uAC01");
}

// A thread may go on converting while its process exits (a display thread
// runs until an exit handler stops it): the code page tables stay for the
// life of the process, whoever built them first.
TEST(CodePageLifetime, ConversionsGoOnWhileTheProcessExits) {
  // Whether a conversion overlaps the exit depends on timing, so the child is run several times.
  for (int run = 0; run < 3; ++run) {
    const kemaro::testing::ProgramRun child = kemaro::testing::run_program("text-exit-child", {});
    // The child's error output is shown on failure, since the crash or message would come from the
    // other process.
    ASSERT_EQ(child.status, 0) << child.err;
  }
}
