// Unit conversions and small number helpers.
#include "kemaro/drvcore/unit-conversion.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// |value| * numerator / denominator, + 5, / 10, with the sign of value,
// computed in 64 bits so that no intermediate overflows.
LONG ScaleRounded(LONG value, int64_t numerator, int64_t denominator) {
  const int64_t magnitude = value < 0 ? -int64_t{value} : int64_t{value};
  int64_t result = (magnitude * numerator / denominator + 5) / 10;
  if (value < 0) result = -result;
  result = std::clamp<int64_t>(result, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
  return static_cast<LONG>(result);
}

}  // namespace

BOOL AtLeast(DWORD a, DWORD b) { return a >= b; }

int ParseInt(LPCWSTR text) { return text ? _wtoi(text) : 0; }

LONG TenthMmToHundredthInch(LONG value) { return ScaleRounded(value, 1000, 254); }

LONG HundredthInchToTenthMm(LONG value) { return ScaleRounded(value, 254, 10); }

BOOL SplitDecimal(BOOL oneDecimal, DWORD value, LPDWORD whole, LPDWORD fraction) {
  if (!whole || !fraction) return FALSE;
  *whole = value / 100;
  *fraction = oneDecimal ? (value % 100) / 10 : value % 100;
  return TRUE;
}
