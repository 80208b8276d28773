// wsprintf's formats as Windows reads them, its 1,024-character limit, and
// the bounded C run-time forms.
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "win/text.h"

namespace {

// Checks the wsprintf family and the bounded C run-time printf forms by exact text and return
// value. The table test pairs each expected string with a lambda that formats into a buffer it is
// handed, and one loop compares both text and count. The tests after it cover the narrow form, the
// length limit and sized buffers, filling most of those buffers with '#' first so that a write
// past the end shows up. The ANSI code page is shared state, so the test that changes it puts it
// back.
struct WideCase {
  std::u16string expected;
  std::function<int(WCHAR*)> call;
};

// Turns its variable arguments into a va_list, so that wvsprintfW can stand in the same table as
// wsprintfW.
int via_wvsprintf(WCHAR* out, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(out, format, args);
  va_end(args);
  return n;
}

}  // namespace

TEST(Wsprintf, FormatsAsWindows) {
  // Has no terminator on purpose: "%.2s" must stop after two characters without looking for one.
  const WCHAR unterminated[2] = {u'a', u'b'};
  // Some results need working out. "%hd" keeps the low 16 bits, so 70000 gives 70000 - 65536 =
  // 4464. A "%c" given 0 writes nothing, so the four character arguments yield three characters.
  // An unknown format such as "%q" or "%f" loses its percent sign and takes no argument, which is
  // why the "%d" after them still reads 1.
  const WideCase cases[] = {
      {u"42", [](WCHAR* b) { return wsprintfW(b, u"%d", 42); }},
      {u"-7", [](WCHAR* b) { return wsprintfW(b, u"%i", -7); }},
      {u"4294967295", [](WCHAR* b) { return wsprintfW(b, u"%u", -1); }},
      {u"beef BEEF", [](WCHAR* b) { return wsprintfW(b, u"%x %X", 0xBEEF, 0xBEEF); }},
      {u"00001A2B", [](WCHAR* b) { return wsprintfW(b, u"%08X", 0x1A2B); }},
      {u"0xDEADBEEF", [](WCHAR* b) { return wsprintfW(b, u"0x%08lX", DWORD{0xDEADBEEF}); }},
      {u"0xff", [](WCHAR* b) { return wsprintfW(b, u"%#x", 255); }},
      {u"-5 3000000000 ffffffff", [](WCHAR* b) { return wsprintfW(b, u"%ld %lu %lx", LONG{-5}, DWORD{3000000000u}, -1); }},
      {u"4464 65535", [](WCHAR* b) { return wsprintfW(b, u"%hd %hu", 70000, 65535); }},
      {u"-9000000000 FFFFFFFFFF", [](WCHAR* b) {
         return wsprintfW(b, u"%I64d %I64X", LONGLONG{-9000000000}, ULONGLONG{0xFFFFFFFFFF});
       }},
      {u"   42|42   |-0042|007|0", [](WCHAR* b) { return wsprintfW(b, u"%5d|%-5d|%05d|%.3d|%.0d", 42, 42, -42, 7, 0); }},
      {u"wide narrow narrow wide", [](WCHAR* b) { return wsprintfW(b, u"%s %S %hs %ls", u"wide", "narrow", "narrow", u"wide"); }},
      {u"ab        |        ab", [](WCHAR* b) { return wsprintfW(b, u"%-10s|%10s", u"ab", u"ab"); }},
      {u"abc|ab", [&](WCHAR* b) { return wsprintfW(b, u"%.*s|%.2s", 3, u"abcdef", unterminated); }},
      {u"Zz\u00E4", [](WCHAR* b) { return wsprintfW(b, u"%c%C%c%lc", u'Z', 'z', 0, u'\u00E4'); }},
      {u"(null)", [](WCHAR* b) { return wsprintfW(b, u"%s", static_cast<const WCHAR*>(nullptr)); }},
      {u"100% q f 1", [](WCHAR* b) { return wsprintfW(b, u"100%% %q %f %d", 1); }},
      {u"0000000000001234", [](WCHAR* b) { return wsprintfW(b, u"%p", reinterpret_cast<void*>(0x1234)); }},
      {u"x=3 y=abc", [](WCHAR* b) { return via_wvsprintf(b, u"x=%d y=%s", 3, u"abc"); }},
  };
  for (const auto& c : cases) {
    // Larger than the 1,024 characters wsprintf may write, so a wrong case cannot overrun it by
    // reaching that limit.
    WCHAR buffer[1100];
    int n = c.call(buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // The count leaves out the terminator.
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << kemaro::platform::to_utf8(c.expected);
  }
}

TEST(Wsprintf, NarrowFormAndOtherWidthText) {
  char buffer[64];
  // 3 + 1 + 1 + 1 + 1 + 1 + 4 = 12. In the narrow form "%S" takes wide text.
  EXPECT_EQ(wsprintfA(buffer, "%s %d %c %S", "abc", 5, 'x', u"wide"), 12);
  EXPECT_STREQ(buffer, "abc 5 x wide");

  kemaro::platform::set_ansi_code_page(932);
  // The count is in bytes of the code page: two characters of two bytes each in 932.
  EXPECT_EQ(wsprintfA(buffer, "%S", u"\u65E5\u672C"), 4);
  EXPECT_STREQ(buffer, "\x93\xFA\x96\x7B");
  WCHAR wide[16];
  // The other direction: two bytes become one WCHAR, and the brackets make it 3.
  EXPECT_EQ(wsprintfW(wide, u"[%S]", "\x93\xFA"), 3);
  EXPECT_EQ(std::u16string(wide), u"[\u65E5]");
  // Ends the use of 932, so that tests run later in this process do not inherit it.
  kemaro::platform::set_ansi_code_page(0);
}

TEST(Wsprintf, WritesAtMost1024CharactersWithTheTerminator) {
  std::u16string long_text(2000, u'x');
  WCHAR buffer[1100];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // 1,023 characters and the terminator fill indexes 0 to 1023, so index 1024 must still hold '#'.
  EXPECT_EQ(wsprintfW(buffer, u"%s", long_text.c_str()), 1023);
  EXPECT_EQ(buffer[1023], u'\0');
  EXPECT_EQ(buffer[1024], u'#');
  // A huge field width is cut at the limit too.
  EXPECT_EQ(wsprintfW(buffer, u"%-12345X", 1), 1023);
  char narrow[1100];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  EXPECT_EQ(wsprintfA(narrow, "%5000d", 1), 1023);
  EXPECT_EQ(narrow[1024], '#');
}

TEST(CrtPrintf, BoundedFormsKeepToTheirSize) {
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // _snwprintf: -1 and no terminator when the text does not fit.
  EXPECT_EQ(_snwprintf(buffer, 5, u"%d", 123456), -1);
  // Built with an explicit length, because the five digits that fit have no terminator after them.
  EXPECT_EQ(std::u16string(buffer, 6), u"12345#");
  // Six digits in six places count as a fit, yet leave no room for the terminator. Only size 7
  // gives a terminated string.
  EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 123456), 6);
  EXPECT_EQ(buffer[6], u'#');
  EXPECT_EQ(_snwprintf(buffer, 7, u"%d", 123456), 6);
  EXPECT_EQ(std::u16string(buffer), u"123456");
  // With no buffer and size 0 the call only measures: "ab-12345" is 8 characters.
  EXPECT_EQ(_snwprintf(nullptr, 0, u"%s-%d", u"ab", 12345), 8);

  // Here the size includes the terminator, so four letters need 5. On failure the buffer becomes
  // an empty string, where swprintf below keeps the cut text "abc".
  EXPECT_EQ(swprintf_s(buffer, 4, u"%s", u"abcd"), -1);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(swprintf_s(buffer, 5, u"%s", u"abcd"), 4);
  EXPECT_EQ(std::u16string(buffer), u"abcd");
  EXPECT_LT(swprintf(buffer, 4, u"%s", u"abcdef"), 0);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  char narrow[32];
  // 4 + 2 + 13 + 7 characters and three bars make 29. The width 5 has no effect on the 7
  // characters of "1.2e+04".
  EXPECT_EQ(_snprintf(narrow, sizeof narrow, "%.2f|%+d|%lld|%5.1e", 3.14159, 5, 1LL << 40, 12345.0), 29);
  EXPECT_STREQ(narrow, "3.14|+5|1099511627776|1.2e+04");
  EXPECT_EQ(sprintf_s(narrow, 3, "%s", "abc"), -1);
  EXPECT_STREQ(narrow, "");
  // Rounding to one decimal carries 99.95 up to 100.0, which adds a digit.
  EXPECT_EQ(_snwprintf(buffer, 16, u"%.1f%%", 99.95), 6);
  EXPECT_EQ(std::u16string(buffer), u"100.0%");
}
