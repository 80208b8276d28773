// Page order and N-up order codes by layout: the inverse of kemarodm's
// derivations, built from the same tables.
#include "kemaro/drvcore/nup-order.h"

#include <array>
#include <iterator>

#include <kemaro/devdata.h>

namespace {

namespace dd = kemaro::devdata;

constexpr SHORT kPortrait = 1;
constexpr SHORT kLandscape = 2;

WORD LayoutClass(WORD pagesPerSheet) {
  switch (pagesPerSheet) {
    // Nine pages lie three by three on an upright sheet like four and
    // sixteen; six lie three by two on a turned sheet like two and eight,
    // as the pages are imposed when printed.
    case 1: case 4: case 9: case 16: return LAYOUT_CLASS_SQUARE;
    case 2: case 6: case 8: case 32: return LAYOUT_CLASS_OBLONG;
    default: return 0;
  }
}

// A table for one value: upright layouts (portrait square, landscape oblong)
// get `upright`, turned ones `turned`; A and B hold the same value.
constexpr std::array<LayoutRow, 5> ByTurn(WORD upright, WORD turned) {
  return {{
      {kPortrait, LAYOUT_CLASS_SQUARE, upright, upright},
      {kPortrait, LAYOUT_CLASS_OBLONG, turned, turned},
      {kLandscape, LAYOUT_CLASS_SQUARE, turned, turned},
      {kLandscape, LAYOUT_CLASS_OBLONG, upright, upright},
      {0, LAYOUT_CLASS_END, 0, 0},
  }};
}

// Page order (setting 325) -> stored order code (setting 267).
struct PageOrderRow {
  WORD upright;
  WORD turned;
};
constexpr PageOrderRow kPageOrderCodes[] = {
    {0, 0}, {6, 5}, {8, 4}, {1, 3}, {2, 7},
};

// Packed code 1..8 -> search row, by the order codes of kemarodm's table.
constexpr WORD SearchRowOf(WORD code, bool turned) {
  for (WORD row = 1; row < std::size(dd::kNupOrderCodes); ++row) {
    const auto& codes = dd::kNupOrderCodes[row];
    if ((turned ? codes.turned : codes.upright) == code) return row;
  }
  return 0xFFFF;
}

constexpr auto BuildSearchRowTables() {
  std::array<std::array<LayoutRow, 5>, 9> tables{};
  for (WORD code = 1; code <= 8; ++code) tables[code] = ByTurn(SearchRowOf(code, false), SearchRowOf(code, true));
  return tables;
}
constexpr auto kSearchRowTables = BuildSearchRowTables();

// Every packed code 1..8 names exactly one search row in each turn.
constexpr bool SearchRowsComplete() {
  for (WORD code = 1; code <= 8; ++code)
    if (SearchRowOf(code, false) == 0xFFFF || SearchRowOf(code, true) == 0xFFFF) return false;
  return true;
}
static_assert(SearchRowsComplete());

}  // namespace

WORD PickLayoutValue(WORD mode, const LayoutRow* rows, const LayoutRecord* layout, WORD* value) {
  if (!rows || !layout || !value || (mode != LAYOUT_PICK_A && mode != LAYOUT_PICK_B)) return 1;
  const WORD layoutClass = LayoutClass(layout->pagesPerSheet);
  if (layoutClass == 0) return 1;
  for (const LayoutRow* row = rows; row->layoutClass != LAYOUT_CLASS_END; ++row) {
    if (row->orientation == layout->orientation && row->layoutClass == layoutClass) {
      *value = mode == LAYOUT_PICK_A ? row->valueA : row->valueB;
      return 0;
    }
  }
  return 1;
}

WORD GetNupOrder(const LayoutRecord* layout, WORD* value) {
  if (!layout || !value || layout->order >= std::size(kPageOrderCodes)) return 1;
  const PageOrderRow& codes = kPageOrderCodes[layout->order];
  const auto rows = ByTurn(codes.upright, codes.turned);
  return PickLayoutValue(LAYOUT_PICK_A, rows.data(), layout, value);
}

WORD DeriveNupOrderSetting(WORD settingId, const LayoutRecord* layout, WORD* value) {
  if ((settingId != 320 && settingId != 341) || !layout || !value) return 1;
  const bool second = settingId == 341;

  // The packed value's code: its row in the setting's column of the packed table.
  WORD code = 0xFFFF;
  for (WORD c = 0; c < std::size(dd::kNupPackedTable); ++c) {
    const int16_t packed = second ? dd::kNupPackedTable[c].packed344 : dd::kNupPackedTable[c].packed326;
    if (packed >= 0 && static_cast<WORD>(packed) == layout->order) {
      code = c;
      break;
    }
  }
  if (code == 0xFFFF) return 1;

  // Codes 0, 9 and 10 are their own search rows; 1..8 depend on the layout.
  WORD row = code;
  if (code >= 1 && code <= 8 && PickLayoutValue(LAYOUT_PICK_A, kSearchRowTables[code].data(), layout, &row) != 0)
    return 1;

  const int16_t result = second ? dd::kNupSearchTable[row].value341 : dd::kNupSearchTable[row].value320;
  if (result < 0) return 1;
  *value = static_cast<WORD>(result);
  return 0;
}
