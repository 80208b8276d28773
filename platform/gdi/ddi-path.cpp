// PATHOBJ: figures of lines and Bézier curves in FIX 28.4 device
// coordinates, enumerated as PATHDATA records.
#include <algorithm>
#include <cmath>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {

// Flattens figures into one shared point array and a list of records, each a slice of that array
// with its PD_ flags. make_path builds both, along with the bounds and PO_ flags; the figure
// helpers only prepare its input. PATHOBJ_bEnum hands out one record per call, moving a cursor
// kept in the object, which PATHOBJ_vEnumStart rewinds. The driver calls reach the object through
// path_of, so make_path enters it and the deleter takes it out before freeing it.
void PathDeleter::operator()(PathObject* p) const {
  if (!p) return;
  leave_object(&p->obj);
  delete p;
}

PATHOBJ* get(const PathPtr& p) { return p ? &p->obj : nullptr; }

PathObject* path_of(PATHOBJ* ppo) { return object_of<PathObject>(ppo, ObjectKind::path); }

PathPtr make_path(std::vector<PathFigure> figures, FLONG extra_flags) {
  PathPtr p(new PathObject());
  bool beziers = false;
  ULONG curves = 0;
  auto add = [&](FLONG flags, const POINTFIX* first_point, const std::vector<POINTFIX>& points) {
    // The record keeps an index, not a pointer, because the array may move as later points are
    // added.
    PathRecord r{flags, p->points.size(), 0};
    if (first_point) p->points.push_back(*first_point);
    p->points.insert(p->points.end(), points.begin(), points.end());
    r.count = p->points.size() - r.first;
    p->records.push_back(r);
  };
  for (const PathFigure& f : figures) {
    const FLONG begin = PD_BEGINSUBPATH | (f.reset_style ? PD_RESETSTYLE : 0);
    const FLONG end = PD_ENDSUBPATH | (f.closed ? PD_CLOSEFIGURE : 0);
    // Runs of segments of one kind become one record each.
    std::vector<std::pair<bool, std::vector<POINTFIX>>> runs;
    for (const PathSegment& s : f.segments) {
      if (s.points.empty()) continue;
      if (!runs.empty() && runs.back().first == s.bezier)
        runs.back().second.insert(runs.back().second.end(), s.points.begin(), s.points.end());
      else
        runs.emplace_back(s.bezier, s.points);
      // A line counts one curve per point, a Bézier run one per three points: two lines and six
      // Bézier points give 4. The closing line is not counted.
      if (s.bezier) {
        beziers = true;
        curves += static_cast<ULONG>(s.points.size() / 3);
      } else {
        curves += static_cast<ULONG>(s.points.size());
      }
    }
    // A figure without segments still gives a record, with just its start point and both the begin
    // and end flags.
    if (runs.empty()) {
      add(begin | end, &f.start, {});
      continue;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      FLONG flags = runs[i].first ? PD_BEZIERS : 0;
      if (i == 0) flags |= begin;
      if (i + 1 == runs.size()) flags |= end;
      // Only the first run carries the start point; a later run continues from the last point
      // before it. Two lines and then one curve give two records of 3 points each.
      add(flags, i == 0 ? &f.start : nullptr, runs[i].second);
    }
  }
  bool integers = true;
  // The box covers Bézier control points too, so it can be larger than the curve itself.
  if (!p->points.empty()) {
    RECTFX b{p->points[0].x, p->points[0].y, p->points[0].x, p->points[0].y};
    for (const POINTFIX& pt : p->points) {
      b.xLeft = std::min(b.xLeft, pt.x);
      b.yTop = std::min(b.yTop, pt.y);
      b.xRight = std::max(b.xRight, pt.x);
      b.yBottom = std::max(b.yBottom, pt.y);
      // The low four bits are the fraction: 40 is 2.5 pixels and clears the flag, 48 is 3 and
      // keeps it.
      if ((pt.x & 15) || (pt.y & 15)) integers = false;
    }
    p->bounds = b;
  }
  // Both computed flags are masked out of extra_flags, so they depend on the points alone.
  p->obj.fl = (extra_flags & ~(PO_BEZIERS | PO_ALL_INTEGERS)) | (beziers ? PO_BEZIERS : 0) |
              (integers ? PO_ALL_INTEGERS : 0);
  p->obj.cCurves = curves;
  enter_object(&p->obj, ObjectKind::path);
  return p;
}

PathFigure polygon_figure(const std::vector<POINTFIX>& points, bool closed) {
  PathFigure f;
  f.closed = closed;
  if (points.empty()) return f;
  f.start = points.front();
  if (points.size() > 1) f.segments.push_back(PathSegment{false, {points.begin() + 1, points.end()}});
  return f;
}

PathFigure rectangle_figure(const RECTL& r) {
  return polygon_figure({POINTFIX{r.left * 16, r.top * 16}, POINTFIX{r.right * 16, r.top * 16},
                         POINTFIX{r.right * 16, r.bottom * 16}, POINTFIX{r.left * 16, r.bottom * 16}},
                        true);
}

PathFigure ellipse_figure(const RECTFX& box) {
  // Four quarter arcs; each control point lies kappa of the radius along
  // the tangent, so the curves touch the box at its four edge midpoints.
  constexpr double kKappa = 0.5522847498;
  const double cx = (box.xLeft + box.xRight) / 2.0, cy = (box.yTop + box.yBottom) / 2.0;
  const double rx = (box.xRight - box.xLeft) / 2.0, ry = (box.yBottom - box.yTop) / 2.0;
  auto pt = [](double x, double y) { return POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))}; };
  const double kx = rx * kKappa, ky = ry * kKappa;
  PathFigure f;
  f.closed = true;
  f.start = pt(cx + rx, cy);
  // Subtracting ky first moves up the screen, hence counter-clockwise. For a box of 320 by 160 at
  // the origin the first arc runs from (320,80) through (320,36) and (248,0) to (160,0).
  f.segments.push_back(PathSegment{true,
                                   {pt(cx + rx, cy - ky), pt(cx + kx, cy - ry), pt(cx, cy - ry),
                                    pt(cx - kx, cy - ry), pt(cx - rx, cy - ky), pt(cx - rx, cy),
                                    pt(cx - rx, cy + ky), pt(cx - kx, cy + ry), pt(cx, cy + ry),
                                    pt(cx + kx, cy + ry), pt(cx + rx, cy + ky), pt(cx + rx, cy)}});
  return f;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

VOID APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (PathObject* p = path_of(ppo)) p->next = 0;
}

BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathObject* p = path_of(ppo);
  if (!ppd) return FALSE;
  if (!p || p->next >= p->records.size()) {
    ppd->flags = 0;
    ppd->count = 0;
    ppd->pptfx = nullptr;
    return FALSE;
  }
  const PathRecord& r = p->records[p->next++];
  ppd->flags = r.flags;
  ppd->count = static_cast<ULONG>(r.count);
  ppd->pptfx = p->points.data() + r.first;
  if ((p->obj.fl & PO_ENUM_AS_INTEGERS) && (p->obj.fl & PO_ALL_INTEGERS)) {
    // The driver asked for whole device coordinates: the record's points
    // are handed as POINTLs in the same place, from a copy.
    static thread_local std::vector<POINTFIX> scratch;
    // The buffer is shared by all paths of the thread, so these points last only until the next
    // such call. The stored points stay in FIX for a later enumeration.
    scratch.assign(ppd->pptfx, ppd->pptfx + ppd->count);
    for (POINTFIX& pt : scratch) pt = POINTFIX{pt.x >> 4, pt.y >> 4};
    ppd->pptfx = scratch.data();
  }
  // FALSE comes together with the last record, so a caller must use ppd before testing the result.
  // Three records answer TRUE, TRUE, FALSE; one more call gives a count of 0.
  return p->next < p->records.size() ? TRUE : FALSE;
}

VOID APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  PathObject* p = path_of(ppo);
  *prectfx = p ? p->bounds : RECTFX{0, 0, 0, 0};
}

VOID APIENTRY EngDeletePath(PATHOBJ* ppo) {
  PathObject* p = path_of(ppo);
  // A path held by a PathPtr is left alone here, or it would be freed twice.
  if (p && p->driver_owned) PathDeleter()(p);
}
