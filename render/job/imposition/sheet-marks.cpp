// Sheet decorations: the crop and registration marks of poster tiles and
// the borders of N-up cells, drawn on the sheet's paper coordinates before
// its EndPage.
#include "imposition/page-replay.h"

#include "controller/job-controller.h"
#include "imposition/layout-geometry.h"
#include "transform-tracker.h"

namespace {

// Draws hairline marks over a finished sheet face, either crop marks for overlapping poster tiles
// or frames around the used cells, as the job options decide. Each drawing works out its pen and
// sizes in dots, then hands a callback to a wrapper that switches to paper coordinates and
// restores the transform state afterwards. The callback sets the pen once and strokes separate
// lines with it. The first non-zero result is what the caller gets.
constexpr WORD kResolution = 20;
constexpr WORD kCellBorders = 1337;
constexpr float kMarkLengthTenths = 100;  // 10 mm

// Keeps the earlier failure. Both arguments are evaluated first, so a chained call still runs
// after an earlier one has failed.
int Combine(int a, int b) { return a != 0 ? a : b; }

// 0.25 point in dots for each axis.
void HairWidths(const LayoutSettings* s, float* wx, float* wy) {
  *wx = (s->resolutionX ? s->resolutionX : 600) * 0.25f / 72.0f;
  *wy = (s->resolutionY ? s->resolutionY : 600) * 0.25f / 72.0f;
}

WORD PenWidth(float wx, float wy) {
  // Rounds the mean of the truncated widths half up: 600 dpi gives (2 + 2 + 1) / 2 = 2 dots, 600
  // by 1200 gives (2 + 4 + 1) / 2 = 3.
  return static_cast<WORD>((static_cast<int>(wx) + static_cast<int>(wy) + 1) / 2);
}

int SetCommonPen(Pdev* pdev, WORD width) {
  int result = PxlSetClipToPage(pdev);
  result = Combine(result, PxlSetPenWidth(pdev, width));
  result = Combine(result, PxlSetLineJoin(pdev, 1));
  result = Combine(result, PxlSetLineCap(pdev, 1));
  return result;
}

int SetPaint(Pdev* pdev) {
  // With no brush, painting a path strokes its outline and fills nothing.
  int result = PxlSetBrushNull(pdev);
  result = Combine(result, PxlSetRop(pdev, 240));
  result = Combine(result, PxlSetColorSpace(pdev, 2));
  return Combine(result, PxlSetPenRgb(pdev, 0, 0, 0));
}

int SetMarkPen(Pdev* pdev, WORD width) {
  int result = SetCommonPen(pdev, width);
  const LONG r = GetPdevSettingShort(pdev, kResolution);
  // Dash lengths follow the resolution, 40 and 10 at 600 dpi; the remainder keeps each below 256.
  const WORD dash[2] = {static_cast<WORD>((r / 15) % 256), static_cast<WORD>((r / 60) % 256)};
  result = Combine(result, PxlSetLineDash(pdev, 2, dash, 0));
  return Combine(result, SetPaint(pdev));
}

int SetBorderPen(Pdev* pdev, WORD width) {
  int result = SetCommonPen(pdev, width);
  // Replaces any dash pattern still in force from earlier drawing.
  result = Combine(result, PxlSetSolidLine(pdev));
  return Combine(result, SetPaint(pdev));
}

int Line(Pdev* pdev, LONG x0, LONG y0, LONG x1, LONG y1) {
  const POINTL from{x0, y0}, to{x1, y1};
  // A fresh path keeps segments already painted from being stroked again.
  int result = PxlNewPath(pdev);
  result = Combine(result, PxlSetCursor(pdev, &from));
  result = Combine(result, PxlLineTo(pdev, &to));
  return Combine(result, PxlPaintPath(pdev));
}

// Runs a drawing on the sheet's paper coordinates: the tracker's valid flag
// is off while it draws, and the page transform is written again for
// whatever follows.
template <typename Draw>
int OnTheSheet(Pdev* pdev, Draw draw) {
  auto* tracker = static_cast<TransformTracker*>(pdev->transformTracker);
  if (!tracker) return -1;
  const LONG valid = SetTransformValid(tracker, 0);
  const PageTransform identity{1, 0, 0, 1, 0, 0};
  int result = ApplyTransformIfChanged(tracker, &identity);
  // A failed transform skips the drawing, but the flag and tracker below are still restored.
  if (result == 0) result = draw();
  SetTransformValid(tracker, valid);
  return Combine(result, ResetTransformTracker(tracker) == 0 ? 0 : -1);
}

}  // namespace

int DrawCellBorders(Pdev* pdev, int cells) {
  const LayoutSettings* s = GetLayoutSettings(&pdev->layout);
  float wx = 0, wy = 0;
  HairWidths(s, &wx, &wy);
  const WORD width = PenWidth(wx, wy);
  // Moves the lines inward by half the pen so that the stroke stays within the cell.
  const LONG inset = width / 2;
  return OnTheSheet(pdev, [&]() {
    int result = SetBorderPen(pdev, width);
    // An odd face count on a duplex job selects the other face's cell layout.
    const int face = s->duplexKind != 0 && pdev->jobState.sheetFaces % 2 == 1 ? 1 : 0;
    for (int i = 0; i < cells && result == 0; ++i) {
      RECTL r{};
      // Leaves only the callback, so the wrapper still restores the transform.
      if (CellRectangle(&pdev->layout, i, face, &r) != 0) return -1;
      const LONG left = r.left + inset, top = r.top + inset, right = r.right - inset, bottom = r.bottom - inset;
      result = Line(pdev, left, top, right, top);
      result = Combine(result, Line(pdev, right, top, right, bottom));
      result = Combine(result, Line(pdev, right, bottom, left, bottom));
      result = Combine(result, Line(pdev, left, bottom, left, top));
    }
    return result;
  });
}

int DrawCropMarks(Pdev* pdev) {
  const LayoutSettings* s = GetLayoutSettings(&pdev->layout);
  CellGeometry g{};
  if (CellGeometryFromLayout(&pdev->layout, &g) != 0) return -1;
  float wx = 0, wy = 0;
  HairWidths(s, &wx, &wy);
  const WORD width = PenWidth(wx, wy);
  // The sheet's printable area, in paper coordinates.
  const LONG X0 = static_cast<LONG>(g.X0), Y0 = static_cast<LONG>(g.sheetLength - g.Y1);
  const LONG W = static_cast<LONG>(g.X1 - g.X0), H = static_cast<LONG>(g.Y1 - g.Y0);
  const LONG gx = static_cast<LONG>(TenthsMmToDots(kMarkLengthTenths, s->resolutionX ? s->resolutionX : 600));
  const LONG gy = static_cast<LONG>(TenthsMmToDots(kMarkLengthTenths, s->resolutionY ? s->resolutionY : 600));
  // About half the pen, rounded up: at 600 dpi (2.08 + 1.999) / 2 truncates to 2 dots.
  const LONG ux = static_cast<LONG>((wx + 1.999f) * 0.5f), uy = static_cast<LONG>((wy + 1.999f) * 0.5f);
  return OnTheSheet(pdev, [&]() {
    int result = SetMarkPen(pdev, width);
    auto line = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
      // After one failed line the remaining ones are skipped.
      if (result == 0) result = Line(pdev, X0 + x0, Y0 + y0, X0 + x1, Y0 + y1);
    };
    // The corners.
    line(ux, H - uy, ux + gx, H - uy);
    line(ux, H - uy, ux, H - uy - gy);
    line(ux, uy, ux + gx, uy);
    line(ux, uy, ux, uy + gy);
    line(W - ux, H - uy, W - ux - gx, H - uy);
    line(W - ux, H - uy, W - ux, H - uy - gy);
    line(W - ux, uy, W - ux - gx, uy);
    line(W - ux, uy, W - ux, uy + gy);
    // The middles of the edges.
    line(W / 2 - gx / 2, uy, W / 2 + gx / 2, uy);
    line(W / 2 - gx / 2, H - uy, W / 2 + gx / 2, H - uy);
    line(ux, H / 2 - gy / 2, ux, H / 2 + gy / 2);
    line(W - ux, H / 2 - gy / 2, W - ux, H / 2 + gy / 2);
    return result;
  });
}

int ImpositionSheetMarks(Pdev* pdev) {
  const JobOptions& o = pdev->jobOptions;
  int result = 0;
  if (o.poster && o.posterOverlap) result = DrawCropMarks(pdev);
  if (GetPdevEffective(pdev, kCellBorders) == 1 && !o.poster && !o.booklet) {
    int cells = pdev->jobState.cellsUsed;
    // An overlay page counts among the used cells but gets no border: 3 used cells leave 2 to
    // frame.
    if (PdevJobControl(pdev)->overlayPageBegun && cells > 0) --cells;
    if (cells > 0) result = Combine(result, DrawCellBorders(pdev, cells));
  }
  return result;
}
