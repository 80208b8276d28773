// Unit conversions and small number helpers.
#include <gtest/gtest.h>

#include <cstdint>

#include "kemaro/drvcore/unit-conversion.h"

namespace {

// Checks the unit conversions and number helpers against fixed values, with the two length
// conversions driven by tables of input and expected output.
struct Conversion {
  LONG in, out;
};

TEST(Units, TenthMmToHundredthInch) {
  // Results are rounded to the nearest unit, symmetrically about zero: 2100 / 2.54 is 826.77 and
  // gives 827, while 1 / 2.54 is 0.39 and gives 0.
  const Conversion cases[] = {
      {2100, 827}, {-2100, -827}, {0, 0}, {1, 0}, {2, 1}, {2159, 850}, {2970, 1169},
      {INT32_MAX, 845466003}, {INT32_MIN, -845466003},
  };
  for (const Conversion& c : cases) EXPECT_EQ(TenthMmToHundredthInch(c.in), c.out) << c.in;
}

TEST(Units, HundredthInchToTenthMm) {
  // One unit is 2.54 tenths of a millimetre, so 1 rounds to 3.
  const Conversion cases[] = {
      {850, 2159}, {-850, -2159}, {1100, 2794}, {0, 0}, {1, 3}, {-1, -3},
      {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN},  // beyond the 32-bit range: saturated
  };
  for (const Conversion& c : cases) EXPECT_EQ(HundredthInchToTenthMm(c.in), c.out) << c.in;
}

TEST(Units, SplitDecimal) {
  DWORD whole = 0, fraction = 0;
  ASSERT_TRUE(SplitDecimal(FALSE, 1234, &whole, &fraction));
  EXPECT_EQ(whole, 12u);
  EXPECT_EQ(fraction, 34u);
  // With TRUE the fraction keeps only its first digit, 3 out of 34.
  ASSERT_TRUE(SplitDecimal(TRUE, 1234, &whole, &fraction));
  EXPECT_EQ(whole, 12u);
  EXPECT_EQ(fraction, 3u);
  ASSERT_TRUE(SplitDecimal(FALSE, 7, &whole, &fraction));
  EXPECT_EQ(whole, 0u);
  EXPECT_EQ(fraction, 7u);
  EXPECT_FALSE(SplitDecimal(FALSE, 1, nullptr, &fraction));
  EXPECT_FALSE(SplitDecimal(FALSE, 1, &whole, nullptr));
}

TEST(Numbers, AtLeastAndParseInt) {
  EXPECT_TRUE(AtLeast(5, 5));
  EXPECT_TRUE(AtLeast(0xFFFFFFFF, 1));  // unsigned
  EXPECT_FALSE(AtLeast(4, 5));
  // Parsing skips leading blanks and stops at the first character that is not a digit.
  EXPECT_EQ(ParseInt(u"42abc"), 42);
  EXPECT_EQ(ParseInt(u"  -7"), -7);
  EXPECT_EQ(ParseInt(u"x1"), 0);
  EXPECT_EQ(ParseInt(nullptr), 0);
}

}  // namespace
