// Code-page helpers: resolving, double-byte-aware counts and the counted and
// allocating conversions.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/platform.h"

namespace {

// "Aあ日B" in code page 932: あ is 82 A0, 日 is 93 FA.
constexpr char kSjis[] = "A\x82\xa0\x93\xfa" "B";
constexpr char16_t kWide[] = u"Aあ日B";

TEST(ResolveCodePage, KnownOrAnsi) {
  kemaro::platform::set_ansi_code_page(1252);
  EXPECT_EQ(ResolveCodePage(0), 1252u);
  EXPECT_EQ(ResolveCodePage(12345), 1252u);
  EXPECT_EQ(ResolveCodePage(65001), 65001u);
  EXPECT_EQ(ResolveCodePage(932), 932u);
  kemaro::platform::set_ansi_code_page(932);
  EXPECT_EQ(ResolveCodePage(0), 932u);
}

TEST(CodePageToWideCount, DoubleByteCharactersCountOnce) {
  struct Case {
    const char* text;
    int chars;
    std::u16string wide;
  };
  const Case cases[] = {
      {kSjis, 4, kWide},
      {"", 0, u""},
      {"A\x82", 2, u"A\u30fb"},  // a lead byte before the terminator counts alone
      {"\x82\xa0\x82\xa2", 2, u"あい"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageToWideCount(932, nullptr, c.text, 0), c.chars);
    WCHAR out[16];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(CodePageToWideCount(932, out, c.text, 16), c.chars);
    EXPECT_EQ(std::u16string(out), c.wide);
  }
  // A short buffer gets what fits, terminated.
  WCHAR out[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(CodePageToWideCount(932, out, kSjis, 3), 4);
  EXPECT_EQ(std::u16string(out), u"Aあ");
  EXPECT_EQ(CodePageToWideCount(932, out, nullptr, 3), 0);
  // Code page 0 is the ANSI code page.
  kemaro::platform::set_ansi_code_page(932);
  EXPECT_EQ(CodePageToWideCount(0, nullptr, kSjis, 0), 4);
}

// The same bytes counted in turn in a double-byte and a single-byte code
// page, and in the ANSI code page as it changes: each count is that code
// page's, whatever was counted before on the thread.
TEST(CodePageToWideCount, EachCountUsesItsOwnCodePage) {
  struct Case {
    UINT codePage;
    int chars;
  };
  const Case cases[] = {{932, 4}, {1252, 6}, {932, 4}, {65001, 6}, {936, 4}, {1252, 6}};
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(CodePageToWideCount(c.codePage, nullptr, kSjis, 0), c.chars) << c.codePage;
  kemaro::platform::set_ansi_code_page(1252);
  EXPECT_EQ(CodePageToWideCount(0, nullptr, kSjis, 0), 6);
  kemaro::platform::set_ansi_code_page(932);
  EXPECT_EQ(CodePageToWideCount(0, nullptr, kSjis, 0), 4);
  WCHAR out[16];
  EXPECT_EQ(CodePageToWideCount(0, out, kSjis, 16), 4);
  EXPECT_EQ(std::u16string(out), kWide);
}

TEST(CodePageToWideAlloc, CountAndText) {
  int count = 0;
  LPWSTR wide = CodePageToWideAlloc(932, kSjis, &count);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::u16string(wide), kWide);
  GlobalFree(wide);
  EXPECT_EQ(CodePageToWideAlloc(932, nullptr, &count), nullptr);
}

TEST(WideToMultiByteCp, CountsAndWrites) {
  EXPECT_EQ(WideToMultiByteCp(932, kWide, nullptr, 0), 7);  // 6 bytes + terminator
  char out[16];
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(WideToMultiByteCp(932, kWide, out, 16), 7);
  EXPECT_EQ(std::string(out), kSjis);

  // Too small: whole characters only, never half of one.
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(WideToMultiByteCp(932, kWide, out, 3), 2);
  EXPECT_EQ(std::string(out), "A");
  EXPECT_EQ(WideToMultiByteCp(932, kWide, out, 4), 4);
  EXPECT_EQ(std::string(out), "A\x82\xa0");

  EXPECT_EQ(WideToMultiByteCp(932, kWide, out, -1), 0);
  EXPECT_EQ(WideToMultiByteCp(932, kWide, nullptr, 8), 0);
  EXPECT_EQ(WideToMultiByteCp(932, nullptr, out, 8), 0);
  EXPECT_EQ(WideToMultiByteCp(932, u"", out, 8), 1);
  EXPECT_EQ(out[0], 0);
}

TEST(WideToCodePageAlloc, RoomForTheText) {
  LPSTR narrow = WideToCodePageAlloc(932, kWide);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(std::string(narrow), kSjis);
  EXPECT_GE(GlobalSize(narrow), 8u);
  GlobalFree(narrow);
}

TEST(WideToUtf8, ExactCounts) {
  struct Case {
    const char16_t* wide;
    const char* utf8;
  };
  const Case cases[] = {
      {u"abc", "abc"},
      {u"café", "caf\xc3\xa9"},
      {u"日本", "\xe6\x97\xa5\xe6\x9c\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair is one character of 4 bytes
  };
  for (const Case& c : cases) {
    const int size = static_cast<int>(std::string(c.utf8).size()) + 1;
    EXPECT_EQ(WideToUtf8(c.wide, nullptr, 0), size);
    int allocated = 0;
    LPSTR utf8 = WideToUtf8Alloc(c.wide, &allocated);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(allocated, size);
    EXPECT_EQ(std::string(utf8), c.utf8);
    GlobalFree(utf8);
  }
  char out[4];
  EXPECT_EQ(WideToUtf8(u"a\U0001F600", out, 4), 2);  // the pair does not fit after "a"
  EXPECT_EQ(std::string(out), "a");
}

TEST(AnsiToUtf8Alloc, ThroughTheAnsiCodePage) {
  kemaro::platform::set_ansi_code_page(1252);
  int size = 0;
  LPSTR utf8 = AnsiToUtf8Alloc("caf\xe9", &size);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(std::string(utf8), "caf\xc3\xa9");
  EXPECT_EQ(size, 6);
  GlobalFree(utf8);

  kemaro::platform::set_ansi_code_page(932);
  utf8 = AnsiToUtf8Alloc(kSjis, &size);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(std::string(utf8), "A\xe3\x81\x82\xe6\x97\xa5" "B");
  GlobalFree(utf8);
  EXPECT_EQ(AnsiToUtf8Alloc(nullptr, &size), nullptr);
}

TEST(ConversionAlloc, LengthsAndCodePages) {
  LPSTR narrow = nullptr;
  int length = 0;
  ASSERT_TRUE(WideToMultiByteAlloc(kWide, &narrow, &length, 932));
  EXPECT_EQ(length, 6);  // bytes without the terminator
  EXPECT_EQ(std::string(narrow), kSjis);
  GlobalFree(narrow);

  LPWSTR wide = nullptr;
  ASSERT_TRUE(MultiByteToWideAlloc(kSjis, &wide, &length, 932));
  EXPECT_EQ(length, 5);  // characters with the terminator
  EXPECT_EQ(std::u16string(wide), kWide);
  GlobalFree(wide);

  // An unknown code page is replaced by the ANSI code page.
  kemaro::platform::set_ansi_code_page(1252);
  ASSERT_TRUE(WideToMultiByteAlloc(u"é", &narrow, &length, 4242));
  EXPECT_EQ(std::string(narrow), "\xe9");
  GlobalFree(narrow);

  EXPECT_FALSE(WideToMultiByteAlloc(nullptr, &narrow, &length, 932));
  EXPECT_FALSE(MultiByteToWideAlloc(kSjis, nullptr, &length, 932));
}

}  // namespace
