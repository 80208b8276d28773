// Follow-on values: the page order map and the N-up order derivation.
#include <iterator>

#include "dma.h"

namespace kemaro::devdata {

bool dma_DerivePageOrder(uint16_t order267, uint16_t* order325) {
  for (const PageOrderRow& row : kPageOrderMap) {
    if (row.order267 == order267) {
      *order325 = row.order325;
      return true;
    }
  }
  return false;
}

namespace {

// A layout is upright when portrait goes with 1, 4 or 16 pages per sheet or
// landscape with 2, 8 or 32; turned the other way round; else neither.
enum class Turn { Upright, Turned, None };

constexpr int16_t kPortrait = 1;   // dmOrientation values
constexpr int16_t kLandscape = 2;

Turn LayoutTurn(int16_t orientation, uint16_t pages_per_sheet) {
  // Nine pages are imposed upright like four, six turned like two.
  const bool square = pages_per_sheet == 1 || pages_per_sheet == 4 || pages_per_sheet == 9 || pages_per_sheet == 16;
  const bool oblong = pages_per_sheet == 2 || pages_per_sheet == 6 || pages_per_sheet == 8 || pages_per_sheet == 32;
  if (orientation == kPortrait) return square ? Turn::Upright : oblong ? Turn::Turned : Turn::None;
  if (orientation == kLandscape) return oblong ? Turn::Upright : square ? Turn::Turned : Turn::None;
  return Turn::None;
}

}  // namespace

uint16_t dma_DeriveNupOrder(uint16_t id, const NupOrderRecord* record, WORD* packed) {
  if ((id != 320 && id != 341) || !record || !packed) return 1;
  const bool second = id == 341;

  int search_row = -1;
  for (int row = 0; row < static_cast<int>(std::size(kNupSearchTable)); ++row) {
    const int16_t value = second ? kNupSearchTable[row].value341 : kNupSearchTable[row].value320;
    if (value >= 0 && static_cast<uint16_t>(value) == record->order) {
      search_row = row;
      break;
    }
  }
  if (search_row < 0) return 1;

  int code = search_row;
  if (search_row >= 1 && search_row <= 8) {
    switch (LayoutTurn(record->orientation, record->pages_per_sheet)) {
      case Turn::Upright:
        code = kNupOrderCodes[search_row].upright;
        break;
      case Turn::Turned:
        code = kNupOrderCodes[search_row].turned;
        break;
      case Turn::None:
        return 1;
    }
  }

  const int16_t value = second ? kNupPackedTable[code].packed344 : kNupPackedTable[code].packed326;
  if (value < 0) return 1;
  *packed = static_cast<WORD>(value);
  return 0;
}

}  // namespace kemaro::devdata
