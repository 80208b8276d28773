// Formatting with numbered placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kemaro/drvcore/positional-format.h"

namespace {

// Formats into a buffer of exactly `size` units and returns the text up to its terminator, after
// checking that the reported length is the length of that text.
template <typename... Args>
std::u16string Format(int size, const char16_t* format, Args... args) {
  // The '#' filling makes a missing terminator visible as extra characters at the end of the text.
  std::u16string out(size > 0 ? size : 1, u'#');
  const int length = FormatPositional(out.data(), size, format, args...);
  if (size == 0) return std::u16string(static_cast<size_t>(length), u'?');
  std::u16string text(out.c_str());
  EXPECT_EQ(static_cast<size_t>(length), text.size());
  return text;
}

TEST(FormatPositional, Placeholders) {
  // The number picks the argument, counted from 1, so %2s takes u"A" and %1d takes 7.
  EXPECT_EQ(Format(64, u"%2s-%1d", 7, u"A"), u"A-7");
  EXPECT_EQ(Format(64, u"%s%%", u"x"), u"x%");
  // A capital letter uses up its argument but prints nothing, so the %s after it gets u"b".
  EXPECT_EQ(Format(64, u"%S%s", u"a", u"b"), u"b");
  EXPECT_EQ(Format(64, u"%D%d", 1, 2), u"2");
  EXPECT_EQ(Format(64, u"%s and %s", u"one", u"two"), u"one and two");
  EXPECT_EQ(Format(64, u"%1s/%1s", u"r"), u"r/r");
  EXPECT_EQ(Format(64, u"%d", -15), u"-15");
  EXPECT_EQ(Format(64, u"%d", 0xFFFFFFFFu), u"-1");
}

TEST(FormatPositional, PlainText) {
  EXPECT_EQ(Format(64, u"100% sure"), u"100% sure");
  EXPECT_EQ(Format(64, u"%x %0s %1x end%"), u"%x %0s %1x end%");
  EXPECT_EQ(Format(64, u"%3s!", u"a", u"b"), u"%3s!");  // no third argument
  EXPECT_EQ(Format(64, u"[%s]", nullptr), u"[]");
}

TEST(FormatPositional, PiecesThatDoNotFitAreLeftOut) {
  // Six units hold five characters and the terminator: "abcd-" fills them and "x" is dropped.
  EXPECT_EQ(Format(6, u"%1s-%2s", u"abcd", u"x"), u"abcd-");
  // A piece is never cut: the seven characters are skipped whole, and the shorter piece after them
  // still fits.
  EXPECT_EQ(Format(6, u"%1s%2s", u"abcdefg", u"xy"), u"xy");
  EXPECT_EQ(Format(1, u"%s", u"a"), u"");
}

TEST(FormatPositional, SizeZeroMeasures) {
  // "abc-42" is 6 units; the terminator is not counted.
  EXPECT_EQ(FormatPositional(nullptr, 0, u"%1s-%2d", u"abc", 42), 6);
  EXPECT_EQ(FormatPositional(nullptr, 5, u"%s", u"a"), 0);
  EXPECT_EQ(FormatPositional(nullptr, -1, u"%s", u"a"), 0);
  WCHAR out[8] = u"kept";
  EXPECT_EQ(FormatPositionalArgs(out, 8, nullptr, nullptr, 0), 0);
  EXPECT_EQ(std::u16string(out), u"kept");
}

// After 19 pieces the rest of the format is copied as it is.
TEST(FormatPositional, AtMostNineteenPieces) {
  std::u16string format;
  std::vector<ULONG_PTR> args;
  std::u16string expected;
  for (int i = 0; i < 25; ++i) {
    format += u"%d";
    args.push_back(static_cast<ULONG_PTR>(i % 10));
    // Only the first 19 placeholders turn into digits, 0 to 9 and then 0 to 8; the other six stay
    // as text.
    if (i < 19) expected += static_cast<char16_t>(u'0' + i % 10);
  }
  expected += u"%d%d%d%d%d%d";
  WCHAR out[128] = {};
  const int length = FormatPositionalArgs(out, 128, format.c_str(), args.data(), static_cast<int>(args.size()));
  EXPECT_EQ(std::u16string(out), expected);
  EXPECT_EQ(static_cast<size_t>(length), expected.size());
}

}  // namespace
