// The margin orders of the callers and the default margins.
#include "kemaro/drvcore/margin-store.h"

namespace {

// For each order kind, the stored margin each of the caller's four values
// is: kind 1 is m0, m1, m3, m2; kind 2 is m2, m3, m0, m1.
constexpr int kCallerOrder[2][4] = {{0, 1, 3, 2}, {2, 3, 0, 1}};

}  // namespace

SHORT ConvertMarginOrder(int direction, int order, LONG stored[4], LONG caller[4]) {
  if (order != MARGIN_ORDER_1 && order != MARGIN_ORDER_2) return MARGIN_BAD_ARGUMENT;
  if (direction != MARGIN_TO_STORED && direction != MARGIN_TO_CALLER) return MARGIN_BAD_ARGUMENT;
  if (!stored || !caller) return MARGIN_BAD_ARGUMENT;
  const int* map = kCallerOrder[order - 1];
  LONG result[4];
  for (int i = 0; i < 4; ++i) {
    if (direction == MARGIN_TO_STORED)
      result[map[i]] = caller[i];
    else
      result[i] = stored[map[i]];
  }
  LONG* target = direction == MARGIN_TO_STORED ? stored : caller;
  for (int i = 0; i < 4; ++i) target[i] = result[i];
  return MARGIN_OK;
}

void CopyDefaultMargins(LONG margins[4]) {
  if (!margins) return;
  for (int i = 0; i < 4; ++i) margins[i] = DEFAULT_PAPER_MARGIN;
}

SHORT GetDefaultMarginsOrdered(LONG margins[4], int order) {
  LONG stored[4];
  CopyDefaultMargins(stored);
  return ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, margins);
}
