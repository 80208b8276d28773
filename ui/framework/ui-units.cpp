// Scaled settings, inch units and the size-unit flags of a session.
#include "kemaro/ui/ui-units.h"

#include <cstdint>
#include <cstring>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/unit-conversion.h"
#include "kemaro/ui/ui-session.h"

namespace {

// Converts setting values between their stored and displayed forms and lengths between tenths of a
// millimetre and hundredths of an inch, and derives a session's unit flags. ScaleSettingValue
// looks the setting up in one table, which decides both how many bytes are read and which
// arithmetic applies. No function keeps state between calls.
enum class Scaling { None, Tenths, Exponent };

// Both ends of the range are included.
struct ScaledSetting {
  WORD first;
  WORD last;
  Scaling scaling;
};

// The scaled settings, in one place.
constexpr ScaledSetting kScaledSettings[] = {
    {268, 269, Scaling::Tenths},
    {311, 311, Scaling::Tenths},
    {324, 324, Scaling::Tenths},
    {392, 403, Scaling::Exponent},
};

// Settings whose inch values are clamped.
constexpr WORD kClampedInchSettings[] = {268, 269, 324};
// In hundredths of an inch, about 4.8 mm.
constexpr LONG kInchClamp = 19;

constexpr DWORD kCapabilityInches = 0xFFFF0022;      // bit 34
constexpr DWORD kCapabilityRoundTens = 0xFFFF0023;   // bit 35

Scaling ScalingOf(WORD settingId) {
  for (const ScaledSetting& s : kScaledSettings)
    if (settingId >= s.first && settingId <= s.last) return s.scaling;
  return Scaling::None;
}

// The base of an exponent setting: 392, 395, 398, 401 -> 1; the next ones
// 256; the third ones 65,536.
int64_t ExponentBase(WORD settingId) {
  static constexpr int64_t kBases[3] = {1, 256, 65536};
  // Valid only for settings from 392 up, which the table guarantees; 394 gives index 2 and so
  // 65,536.
  return kBases[(settingId - 392) % 3];
}

// An exponent e stands for base * 2^(e + 3). Anything below -3 gives half the base: 128 for 256,
// but 0 for 1.
LONG ExponentToMagnitude(LONG exponent, int64_t base) {
  if (exponent < -3) return static_cast<LONG>(base / 2);
  const int64_t shift = int64_t{exponent} + 3;
  const int64_t limit = 0x7FFFFFFF;
  // The shift is tested first so that base << shift cannot overflow 64 bits; exponent 40 gives
  // shift 43 and returns the limit.
  if (shift >= 31 || (base << shift) > limit) return static_cast<LONG>(limit);
  return static_cast<LONG>(base << shift);
}

// Finds the smallest exponent that reaches the magnitude, so values round up: with base 256, 1024
// gives -1 and 1025 gives 0. The 64-bit base lets the loop pass 0x7FFFFFFF and end.
LONG MagnitudeToExponent(LONG magnitude, int64_t base) {
  if (magnitude < base) return -4;
  LONG exponent = -3;
  while ((base << (exponent + 3)) < magnitude) ++exponent;
  return exponent;
}

}  // namespace

// TRUE means a scale was applied. FALSE with valid pointers still writes the plain value; with a
// null pointer nothing is written.
BOOL ScaleSettingValue(WORD direction, WORD settingId, WORD valueType, LPCVOID value, LONG* out) {
  if (!value || !out) return FALSE;
  const Scaling scaling = ScalingOf(settingId);
  LONG input = 0;
  if (scaling == Scaling::Exponent) {
    std::memcpy(&input, value, sizeof(input));
  } else {
    SHORT narrow = 0;
    std::memcpy(&narrow, value, sizeof(narrow));
    input = narrow;
  }
  switch (scaling) {
    // Division drops the remainder towards zero, so -57 becomes -5 and does not convert back to
    // -57.
    case Scaling::Tenths:
      *out = direction == SCALE_TO_STORED ? input * 10 : input / 10;
      return TRUE;
    case Scaling::Exponent: {
      const int64_t base = ExponentBase(settingId);
      *out = direction == SCALE_TO_STORED ? ExponentToMagnitude(input, base) : MagnitudeToExponent(input, base);
      return TRUE;
    }
    case Scaling::None:
      break;
  }
  *out = input;
  return FALSE;
}

LONG ToInchUnits(LONG value, WORD settingId) {
  LONG inches = TenthMmToHundredthInch(value);
  for (WORD id : kClampedInchSettings) {
    if (id != settingId) continue;
    if (inches > kInchClamp) inches = kInchClamp;
    if (inches < -kInchClamp) inches = -kInchClamp;
  }
  return inches;
}

LONG FromInchUnits(LONG value) { return HundredthInchToTenthMm(value); }

// The first flag needs both the inch capability and measurement system 1, the second its
// capability alone. On FALSE the array is left as it was.
BOOL GetUnitModeFlags(const UiSession* session, DWORD flags[2]) {
  if (!session || !flags) return FALSE;
  if (session->measurementSystem > 1) return FALSE;
  const bool inches = DddTestCapability(session->capabilityWords, kCapabilityInches);
  flags[0] = inches && session->measurementSystem == 1 ? 1 : 0;
  flags[1] = DddTestCapability(session->capabilityWords, kCapabilityRoundTens) ? 1 : 0;
  return TRUE;
}
