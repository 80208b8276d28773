// The poster fit: whether the tiles of a poster, at the zoom of setting
// 263, cover the output paper without a tile too many or too few.
#include "conflict-internal.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-ids.h"

namespace conflict {
namespace {

constexpr WORD kPaperCodeUsesSetting8 = 267;
constexpr WORD kRelatedIds[] = {8, 262, 296, 1281, 263};

LONG Clamp(LONG v, LONG low, LONG high) { return v < low ? low : v > high ? high : v; }

// The printable size of a paper code: for a user paper its size less the
// margins of its paper record, kept between that record's smallest and
// largest printable extent; for any other paper its smallest printable
// extent.
bool GetPrintableSize(const CheckRun& run, WORD code, LONG* w, LONG* l) {
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, run.context->model, run.context->partner, DDD_KIND_PAPER, code, 0, &record) != DDD_OK) {
    DddFreeRecord(record, -1);
    return false;
  }
  auto* paper = static_cast<DddPaperRecord*>(record);
  bool ok = true;
  if (IsUserPaperCode(code)) {
    SHORT uw = 0, ul = 0;
    ok = ConflictPaperSize(run.context, code, &uw, &ul) != FALSE;
    *w = Clamp(uw - paper->c1.x - paper->c2.x, paper->b1.x, paper->b2.x);
    *l = Clamp(ul - paper->c1.y - paper->c2.y, paper->b1.y, paper->b2.y);
  } else {
    *w = paper->b1.x;
    *l = paper->b1.y;
  }
  DddFreeRecord(record, -1);
  return ok;
}

}  // namespace
}  // namespace conflict

using namespace conflict;

WORD CheckPosterFit(const ConflictContext* context, const SettingChange* change, ConflictIdSet* related) {
  if (!context) return CONFLICT_FAILED;
  CheckRun run;
  run.context = context;
  if (change) run.change = *change;

  DWORD layout = 0, zoomOn = 0;
  if (!ReadChangeOrNumber(run, kSettingLayoutKind, &layout) || !ReadChangeOrNumber(run, kSettingZoomSwitch, &zoomOn)) return CONFLICT_FAILED;
  if (layout != 1 || zoomOn == 0) return POSTER_FITS;

  DWORD tiles = 0, paper8 = 0, output = 0, scale = 0;
  if (!ReadChangeOrNumber(run, kSettingTileGrid, &tiles) || !ReadChangeOrNumber(run, kSettingPaperSize, &paper8) ||
      !ReadChangeOrNumber(run, kSettingOutputPaperSize, &output) || !ReadChangeOrNumber(run, kSettingZoom, &scale))
    return CONFLICT_FAILED;
  if (output == kPaperCodeUsesSetting8) output = paper8;
  LONGLONG x = (tiles >> 8) & 0xFF, y = tiles & 0xFF;
  LONG w8 = 0, l8 = 0, w = 0, l = 0;
  if (!GetPrintableSize(run, static_cast<WORD>(paper8), &w8, &l8) ||
      !GetPrintableSize(run, static_cast<WORD>(output), &w, &l))
    return CONFLICT_FAILED;

  LONGLONG s = static_cast<WORD>(scale);
  LONGLONG o = w * x * 100 - w8 * s;
  LONGLONG r = l * y * 100 - s * l8;
  WORD verdict = POSTER_FITS;
  if (o < 0 || r < 0)
    verdict = POSTER_TOO_SMALL;
  else if (o >= static_cast<LONGLONG>(w) * 100 && r >= static_cast<LONGLONG>(l) * 100)
    verdict = POSTER_TOO_LARGE;
  if (verdict != POSTER_FITS && related) {
    for (WORD id : kRelatedIds)
      if (!change || id != change->settingId) AddConflictSetId(related, id);
  }
  return verdict;
}
