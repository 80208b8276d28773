// Paper region and country values of the user's locale.
#include <gtest/gtest.h>

#include <windows.h>

#include "kemaro/base-config.h"
#include "kemaro/drvcore/locale-region.h"
#include "locale-country.h"

namespace {

// Checks how a country code leads to a paper region and to two table values, and how the code is
// read from the user's locale. The drvcore functions are tested with explicit countries or a
// locale set just before the call. GetPaperRegion and the GetCountryValue functions keep their
// first answer, so their test compares later answers with earlier ones and not with fixed values.
TEST(PaperRegion, ByCountry) {
  for (int country : {1, 2, 50, 55, 59, 500, 599})
    EXPECT_EQ(drvcore::PaperRegionOf(country), PAPER_REGION_LETTER) << country;
  // 49, 60, 499 and 600 lie just outside the ranges whose ends the list above tests, 50 to 59 and
  // 500 to 599.
  for (int country : {0, 3, 7, 49, 60, 81, 499, 600, 886})
    EXPECT_EQ(drvcore::PaperRegionOf(country), PAPER_REGION_OTHER) << country;
  EXPECT_EQ(drvcore::PaperRegionOf(std::nullopt), PAPER_REGION_OTHER);
}

TEST(PaperRegion, FlagZeroAnswersAtOnce) { EXPECT_EQ(GetPaperRegion(0), PAPER_REGION_OTHER); }

TEST(CountryTable, Values) {
  struct Case {
    int country;
    BYTE a, b;
  };
  const Case cases[] = {{1, 4, 0}, {2, 4, 0}, {52, 3, 0}, {60, 2, 0}, {81, 1, 0},
                        {86, 2, 1}, {852, 2, 1}, {886, 2, 0}, {49, 0, 0}, {420, 0, 0}};
  for (const Case& c : cases) {
    const drvcore::CountryRow* row = drvcore::FindCountryRow(c.country);
    ASSERT_NE(row, nullptr) << c.country;
    EXPECT_EQ(row->valueA, c.a) << c.country;
    EXPECT_EQ(row->valueB, c.b) << c.country;
  }
  // A country without a row gives null, unlike 49, which has a row holding zeros.
  EXPECT_EQ(drvcore::FindCountryRow(999), nullptr);
  EXPECT_EQ(drvcore::FindCountryRow(3), nullptr);
}

TEST(UserLocale, CountryOfTheUserLocale) {
  kemaro::platform::set_user_locale(0x0411);  // ja-JP
  EXPECT_EQ(drvcore::ReadUserCountry(), 81);
  kemaro::platform::set_user_locale(0x0409);  // en-US
  EXPECT_EQ(drvcore::ReadUserCountry(), 1);
  kemaro::platform::reset_user_locale();
}

// The first answer stays for the life of the process.
TEST(UserLocale, AnswersAreRemembered) {
  kemaro::platform::set_user_locale(0x0409);
  const WORD region = GetPaperRegion(1);
  const BYTE a = GetCountryValueA(), b = GetCountryValueB();
  // Country 86 has the values 2 and 1 where country 1 has 4 and 0, so answers first taken under
  // en-US would visibly change if the locale were read again.
  kemaro::platform::set_user_locale(0x0804);  // zh-CN, country 86
  EXPECT_EQ(GetPaperRegion(1), region);
  EXPECT_EQ(GetCountryValueA(), a);
  EXPECT_EQ(GetCountryValueB(), b);
  kemaro::platform::reset_user_locale();
}

}  // namespace
