// The colour choices of stamps and other coloured marks.
#include <iterator>

#include "kemaro/drvcore/setting-values.h"

namespace {

// Choice codes 1 to 8 in table order; code 8 is a colour of the user's own.
struct ColorChoice {
  WORD code;
  bool hasColor;
  COLORREF color;  // 0x00BBGGRR
};
constexpr ColorChoice kColorChoices[] = {
    {1, true, 0x0033FF}, {2, true, 0x3399FF}, {3, true, 0x00CCFF}, {4, true, 0x658963},
    {5, true, 0xCC6633}, {6, true, 0x93518D}, {7, true, 0x000000}, {8, false, 0},
};

}  // namespace

BOOL GetColorChoiceRgb(WORD code, COLORREF* pColor, int index) {
  if (index == -1) {
    for (int i = 0; i < static_cast<int>(std::size(kColorChoices)); ++i)
      if (kColorChoices[i].code == code) {
        index = i;
        break;
      }
    if (index == -1) return FALSE;
  }
  if (index < 0 || index >= static_cast<int>(std::size(kColorChoices))) return FALSE;
  const ColorChoice& choice = kColorChoices[index];
  if (!choice.hasColor) return FALSE;
  if (pColor) *pColor = choice.color;
  return TRUE;
}
