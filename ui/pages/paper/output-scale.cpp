// The output scale of the paper page: how much the document is enlarged or
// reduced onto the output paper. A fixed size (267) prints at 100 %, a
// manual zoom at its percentage, anything else at the scale that fits the
// usable area of the document's paper onto the output paper's, after the
// margin shift and, for a poster, times the poster grid.
#include <windows.h>

#include <algorithm>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/paper-slots.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-page.h"

namespace {

constexpr WORD kPaperKind = 10;

bool ReadNumber(WORD id, PDEVMODEW settings, LPVOID printerData, LONG* value) {
  return ReadSettingLong(reinterpret_cast<LPBYTE>(settings), static_cast<LPBYTE>(printerData), id, value);
}

struct PaperRecord {
  DddRecord* record = nullptr;
  ~PaperRecord() {
    if (record) DddFreeRecord(record, -1);
  }
};

bool FindPaper(ModelHandle* model, LONG code, PaperRecord* paper) {
  if (!model || code < 0 || code > 0xFFFF) return false;
  return DddFindRecord(TRUE, model->model, model->partner, kPaperKind, static_cast<WORD>(code), 0, &paper->record) ==
             0 &&
         paper->record;
}

struct Area {
  LONG width;
  LONG length;
};

// The area the document may use on a paper: a user paper's own size less
// the record's margins, kept between the record's printable area and its
// printable limit; any other paper its printable area.
bool ScalablePaperArea(const DddRecord* record, LONG code, PDEVMODEW settings, LPVOID printerData, Area* area) {
  const DddPair* printable = DddPaperPrintableArea(record);
  if (!printable) return false;
  if (!IsUserPaperCode(static_cast<WORD>(code))) {
    *area = {printable->x, printable->y};
    return true;
  }
  LONG width = 0, length = 0;
  if (!GetCustomSizeSettings(reinterpret_cast<LPBYTE>(settings), static_cast<LPBYTE>(printerData),
                             static_cast<WORD>(code), &width, &length, 0)) {
    return false;
  }
  DddPair leftTop{}, rightBottom{};
  DddPaperMargins(record, &leftTop, &rightBottom);
  width -= leftTop.x + rightBottom.x;
  length -= leftTop.y + rightBottom.y;
  const DddPair* limit = DddPaperPrintableLimit(record);
  if (limit) {
    width = std::min<LONG>(width, limit->x);
    length = std::min<LONG>(length, limit->y);
  }
  width = std::max<LONG>(width, printable->x);
  length = std::max<LONG>(length, printable->y);
  *area = {width, length};
  return true;
}

}  // namespace

BOOL ComputeFitScale(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LONG source, LONG target,
                     WORD /*paperType*/, LONG* percentage) {
  if (!model || !settings || !percentage) return FALSE;
  LONG edgeToEdge = 0, shiftEdge = 0, shiftOn = 0, layout = 0, shift = 0, grid = 0;
  if (!ReadNumber(383, settings, printerData, &edgeToEdge) || !ReadNumber(267, settings, printerData, &shiftEdge) ||
      !ReadNumber(1283, settings, printerData, &shiftOn) || !ReadNumber(321, settings, printerData, &layout)) {
    return FALSE;
  }
  if (shiftOn && !ReadNumber(268, settings, printerData, &shift)) return FALSE;
  if (layout == 1 && !ReadNumber(296, settings, printerData, &grid)) return FALSE;
  PaperRecord from, to;
  if (!FindPaper(model, source, &from) || !FindPaper(model, target, &to)) return FALSE;

  Area a{}, b{};
  if (!ScalablePaperArea(from.record, source, settings, printerData, &a) ||
      !ScalablePaperArea(to.record, target, settings, printerData, &b)) {
    return FALSE;
  }
  const DddPair* fromSize = DddPaperSize(from.record);
  const DddPair* toSize = DddPaperSize(to.record);
  if (!fromSize || !toSize) return FALSE;
  if (edgeToEdge == 1) {
    a = {fromSize->x, fromSize->y};
    b = {toSize->x, toSize->y};
  }
  if (shiftOn && shiftEdge != 0) {
    DddPair m1{}, m2{};
    if (edgeToEdge != 1) DddPaperMargins(to.record, &m1, &m2);
    switch (shiftEdge) {
      case 1:
      case 3:
        if (m1.x < shift) b.width = toSize->x - m2.x - shift;
        break;
      case 2:
      case 7:
        if (m2.x < shift) b.width = toSize->x - m1.x - shift;
        break;
      case 4:
      case 8:
        if (m1.y < shift) b.length = toSize->y - m2.y - shift;
        break;
      case 5:
      case 6:
        if (m2.y < shift) b.length = toSize->y - m1.y - shift;
        break;
      default:
        break;
    }
  }
  if (layout == 1) {
    b.width *= grid & 0xFF;
    b.length *= (grid >> 8) & 0xFF;
  }
  // A paper without area (a broken record) gives no scale rather than a
  // division by zero.
  if (a.width <= 0 || a.length <= 0) return FALSE;
  const LONG byWidth = static_cast<LONG>((static_cast<long long>(b.width) * 1000 / a.width + 5) / 10);
  const LONG byLength = static_cast<LONG>((static_cast<long long>(b.length) * 1000 / a.length + 5) / 10);
  *percentage = std::min(byWidth, byLength);
  return TRUE;
}

BOOL ComputeOutputScaleOf(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LONG* percentage) {
  if (!settings || !percentage) return FALSE;
  LONG manual = 0, paper = 0, output = 0;
  if (!ReadNumber(1281, settings, printerData, &manual) || !ReadNumber(8, settings, printerData, &paper)) return FALSE;
  WORD outputType = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(262, settings, printerData, &outputType, &length, &slot) != DEVICE_DATA_OK) return FALSE;
  output = ReadTypedInt(outputType, &slot);
  if (output == 267) {
    *percentage = 100;
    return TRUE;
  }
  if (manual) {
    LONG zoom = 0;
    if (!ReadNumber(263, settings, printerData, &zoom)) return FALSE;
    *percentage = zoom;
    return TRUE;
  }
  return ComputeFitScale(model, settings, printerData, paper, output, outputType, percentage);
}

BOOL ComputeOutputScale(CallbackContext* context, LONG* percentage) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return FALSE;
  return ComputeOutputScaleOf(CtxGetModelHandle(context), reinterpret_cast<PDEVMODEW>(settings), printerData,
                              percentage);
}
