// Scaled settings, inch units and the size-unit flags of a session.
#include <gtest/gtest.h>

#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"

namespace {

// Checks the setting scales against a table, then the inch conversions and a session's unit flags.
// Each table row runs once through the parameterized test, which hands the value over in the width
// ScaleSettingValue reads for that setting. Direction 1 gives the stored form; the rows with 2 and
// 3 go the other way.
struct ScaleCase {
  WORD direction;
  WORD settingId;
  LONG value;
  LONG expected;
  BOOL scaled;
};

class ScaleSettings : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleSettings, ConvertsBetweenStoredAndDisplayedForms) {
  const ScaleCase& c = GetParam();
  // A start value no row expects, so the rows that return FALSE also prove that the output is
  // written.
  LONG out = 12345;
  if (c.settingId >= 392 && c.settingId <= 403) {
    EXPECT_EQ(ScaleSettingValue(c.direction, c.settingId, 4, &c.value, &out), c.scaled);
  } else {
    // The cast keeps the low 16 bits: 0x12345 for setting 404 arrives as 0x2345.
    const SHORT narrow = static_cast<SHORT>(c.value);
    EXPECT_EQ(ScaleSettingValue(c.direction, c.settingId, 2, &narrow, &out), c.scaled);
  }
  EXPECT_EQ(out, c.expected) << "setting " << c.settingId << " direction " << c.direction << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScaleSettings,
    ::testing::Values(
        // Tenths.
        ScaleCase{1, 268, 5, 50, TRUE}, ScaleCase{2, 269, 57, 5, TRUE}, ScaleCase{2, 311, -57, -5, TRUE},
        ScaleCase{3, 324, 19, 1, TRUE},
        // Exponents of base 256 (393), 1 (392) and 65,536 (394).
        ScaleCase{2, 393, 256, -3, TRUE}, ScaleCase{2, 393, 1024, -1, TRUE}, ScaleCase{2, 393, 100, -4, TRUE},
        ScaleCase{2, 393, 1025, 0, TRUE}, ScaleCase{1, 393, -1, 1024, TRUE}, ScaleCase{1, 393, -5, 128, TRUE},
        ScaleCase{1, 392, -4, 0, TRUE}, ScaleCase{1, 392, 0, 8, TRUE}, ScaleCase{1, 403, -3, 65536, TRUE},
        ScaleCase{2, 400, 65536 * 4, -1, TRUE}, ScaleCase{1, 394, 40, 0x7FFFFFFF, TRUE},
        ScaleCase{2, 392, 0x7FFFFFFF, 28, TRUE},
        // Not scaled: the 16-bit value, sign-extended.
        ScaleCase{1, 270, -7, -7, FALSE}, ScaleCase{2, 404, 0x12345, 0x2345, FALSE}));

TEST(InchUnits, ConvertAndClampTheShiftSettings) {
  // 254 tenths of a millimetre are one inch, hence 100. Setting 8 is not clamped, while 268 stops
  // at 19; 30 tenths are 11.8 hundredths, rounded to 12.
  EXPECT_EQ(ToInchUnits(254, 8), 100);
  EXPECT_EQ(ToInchUnits(-254, 8), -100);
  EXPECT_EQ(ToInchUnits(254, 268), 19);
  EXPECT_EQ(ToInchUnits(-254, 324), -19);
  EXPECT_EQ(ToInchUnits(30, 269), 12);
  EXPECT_EQ(FromInchUnits(100), 254);
}

TEST(UnitModeFlags, FollowCapabilitiesAndMeasurementSystem) {
  struct {
    DWORD word1;
    WORD measurement;
    BOOL result;
    DWORD flag0, flag1;
  } const cases[] = {
      {0, 1, TRUE, 0, 0},                  // no inch capability
      {1u << 2, 1, TRUE, 1, 0},            // bit 34 and U.S.
      {1u << 2, 0, TRUE, 0, 0},            // bit 34, metric
      {1u << 3, 0, TRUE, 0, 1},            // bit 35
      {(1u << 2) | (1u << 3), 1, TRUE, 1, 1},
      {1u << 2, 7, FALSE, 9, 9},           // unreadable measurement system
  };
  for (const auto& c : cases) {
    UiSession session{};
    // Word 1 holds capabilities 32 to 63, so bit 34 is 1 << 2 in it.
    session.capabilityWords[1] = c.word1;
    session.measurementSystem = c.measurement;
    // The nines must survive a call that returns FALSE.
    DWORD flags[2] = {9, 9};
    EXPECT_EQ(GetUnitModeFlags(&session, flags), c.result);
    EXPECT_EQ(flags[0], c.flag0);
    EXPECT_EQ(flags[1], c.flag1);
  }
  DWORD flags[2];
  EXPECT_FALSE(GetUnitModeFlags(nullptr, flags));
}

}  // namespace
