// CLIPOBJ: a clip region as disjoint rectangles in bands, enumerated in any
// of the four directions, and as a path.
#include <algorithm>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {
namespace {

// Turns rectangles into clip objects and serves them to drivers. make_clip reduces overlapping
// input to disjoint bands, make_trivial_clip takes one rectangle as it stands, and both end in
// set_complexity, which primes the enumeration. CLIPOBJ_cEnumStart writes a reordered copy of
// rects into order and rewinds next; CLIPOBJ_bEnum then copies out from that position, advancing
// it, until order is used up. Entry points given a CLIPOBJ look it up with clip_of before using
// the state behind it.
bool empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The union of rectangles as bands: each band a run of rows holding the same
// disjoint x intervals, bands from the top, intervals left to right, equal
// neighbouring bands joined.
std::vector<RECTL> banded(const std::vector<RECTL>& input) {
  std::vector<RECTL> rects;
  for (const RECTL& r : input)
    if (!empty(r)) rects.push_back(r);
  std::vector<LONG> edges;
  for (const RECTL& r : rects) {
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  std::vector<RECTL> out;
  std::vector<std::pair<LONG, LONG>> previous;
  size_t previous_start = 0;  // first rectangle of the previous band in `out`
  // No rectangle starts or ends between two neighbouring edges, so each one covers the whole slice
  // or none of it. {0,0,10,10} with {5,5,15,15} gives edges 0, 5, 10, 15 and slices holding 0-10,
  // 0-15 and 5-15.
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const LONG y0 = edges[i], y1 = edges[i + 1];
    std::vector<std::pair<LONG, LONG>> spans;
    for (const RECTL& r : rects)
      if (r.top <= y0 && r.bottom >= y1) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<LONG, LONG>> merged;
    for (const auto& s : spans) {
      // Touching spans join too: 0-5 and 5-9 become 0-9. Comparing with the last span alone is
      // enough because the spans are sorted.
      if (!merged.empty() && s.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, s.second);
      else
        merged.push_back(s);
    }
    if (merged.empty()) {
      previous.clear();
      continue;
    }
    // The same spans directly below stretch the band instead of adding one: {0,0,10,5} over
    // {0,5,10,9} ends as {0,0,10,9}.
    if (merged == previous && out.size() > previous_start && out.back().bottom == y0) {
      for (size_t k = previous_start; k < out.size(); ++k) out[k].bottom = y1;
      continue;
    }
    previous_start = out.size();
    for (const auto& s : merged) out.push_back(RECTL{s.first, y0, s.second, y1});
    previous = merged;
  }
  return out;
}

void set_complexity(ClipObject& c) {
  const size_t n = c.rects.size();
  c.obj.iFComplexity = n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX;
  c.obj.iMode = TC_RECTANGLES;
  // Filling order here lets CLIPOBJ_bEnum work even before any CLIPOBJ_cEnumStart.
  c.order = c.rects;
  c.next = 0;
}

ClipObject* new_clip() {
  auto* c = new ClipObject();
  static std::atomic<ULONG> uniq{1};
  c->obj.iUniq = uniq++;
  enter_object(&c->obj, ObjectKind::clip);
  return c;
}

}  // namespace

void ClipDeleter::operator()(ClipObject* c) const {
  if (!c) return;
  leave_object(&c->obj);
  delete c;
}

CLIPOBJ* get(const ClipPtr& c) { return c ? &c->obj : nullptr; }

ClipObject* clip_of(CLIPOBJ* pco) { return object_of<ClipObject>(pco, ObjectKind::clip); }
const ClipObject* clip_of(const CLIPOBJ* pco) { return object_of<ClipObject>(pco, ObjectKind::clip); }

ClipPtr make_trivial_clip(const RECTL& bounds) {
  ClipPtr c(new_clip());
  c->obj.iDComplexity = DC_TRIVIAL;
  c->obj.rclBounds = bounds;
  // Empty bounds leave rects empty, so such a clip enumerates nothing.
  if (!empty(bounds)) c->rects.push_back(bounds);
  set_complexity(*c);
  return c;
}

ClipPtr make_clip(const std::vector<RECTL>& rects) {
  ClipPtr c(new_clip());
  c->rects = banded(rects);
  if (c->rects.empty()) {
    c->obj.iDComplexity = DC_RECT;
    c->obj.rclBounds = RECTL{0, 0, 0, 0};
  } else {
    RECTL b = c->rects.front();
    for (const RECTL& r : c->rects) {
      b.left = std::min(b.left, r.left);
      b.top = std::min(b.top, r.top);
      b.right = std::max(b.right, r.right);
      b.bottom = std::max(b.bottom, r.bottom);
    }
    c->obj.rclBounds = b;
    c->obj.iDComplexity = c->rects.size() == 1 ? DC_RECT : DC_COMPLEX;
  }
  set_complexity(*c);
  return c;
}

std::vector<RECTL> clip_rects(const CLIPOBJ* pco) {
  if (const ClipObject* c = clip_of(pco)) return c->rects;
  // A record outside the register is read through its public fields alone, and only when it
  // describes a single rectangle.
  if (pco && pco->iDComplexity == DC_RECT && !empty(pco->rclBounds)) return {pco->rclBounds};
  return {};
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

ULONG APIENTRY CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL, ULONG iType, ULONG iDirection, ULONG cLimit) {
  ClipObject* c = clip_of(pco);
  if (!c || iType != CT_RECTANGLES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0xFFFFFFFF;
  }
  // Each start copies rects afresh; reordering the previous order would undo or compound earlier
  // flips.
  c->order = c->rects;
  const bool leftwards = iDirection != CD_ANY && (iDirection & CD_LEFTWARDS);
  const bool upwards = iDirection != CD_ANY && (iDirection & CD_UPWARDS);
  if (upwards) {
    // Bands from the bottom, each band keeping its own left-to-right order.
    std::vector<RECTL> flipped;
    size_t end = c->order.size();
    while (end > 0) {
      size_t begin = end - 1;
      while (begin > 0 && c->order[begin - 1].top == c->order[end - 1].top) --begin;
      flipped.insert(flipped.end(), c->order.begin() + begin, c->order.begin() + end);
      end = begin;
    }
    c->order = std::move(flipped);
  }
  if (leftwards) {
    size_t begin = 0;
    while (begin < c->order.size()) {
      size_t end = begin + 1;
      while (end < c->order.size() && c->order[end].top == c->order[begin].top) ++end;
      // Reversing inside one band leaves the band order alone. Bands (1,2) and (3) asked for
      // upwards and leftwards become 3,1,2 and then 3,2,1.
      std::reverse(c->order.begin() + begin, c->order.begin() + end);
      begin = end;
    }
  }
  c->next = 0;
  const size_t n = c->order.size();
  // A count equal to cLimit is still returned exactly; only a larger one becomes 0xFFFFFFFF.
  return n <= cLimit ? static_cast<ULONG>(n) : 0xFFFFFFFF;
}

BOOL APIENTRY CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  ClipObject* c = clip_of(pco);
  if (!c || !pul || cj < sizeof(ULONG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* e = reinterpret_cast<ENUMRECTS*>(pul);
  const size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  // With five rectangles and room for two, successive calls give 2, 2 and 1, returning TRUE, TRUE
  // and FALSE. The inner min keeps the subtraction from wrapping.
  const size_t n = std::min(room, c->order.size() - std::min(c->next, c->order.size()));
  for (size_t i = 0; i < n; ++i) e->arcl[i] = c->order[c->next + i];
  e->c = static_cast<ULONG>(n);
  c->next += n;
  return c->next < c->order.size() ? TRUE : FALSE;
}

PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  ClipObject* c = clip_of(pco);
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<PathFigure> figures;
  for (const RECTL& r : c->rects) {
    PathFigure f;
    // FIX counts sixteenths of a pixel, so column 3 becomes 48.
    f.start = POINTFIX{r.left * 16, r.top * 16};
    PathSegment s;
    s.points = {POINTFIX{r.right * 16, r.top * 16}, POINTFIX{r.right * 16, r.bottom * 16},
                POINTFIX{r.left * 16, r.bottom * 16}};
    f.segments.push_back(std::move(s));
    f.closed = true;
    figures.push_back(std::move(f));
  }
  PathPtr path = make_path(std::move(figures));
  // release() keeps PathPtr from deleting the path on return; the caller holds it from here.
  PathObject* p = path.release();
  p->driver_owned = true;
  return &p->obj;
}

CLIPOBJ* APIENTRY EngCreateClip() {
  ClipPtr c = make_trivial_clip(RECTL{0, 0, 0, 0});
  c->engine_owned = true;
  return &c.release()->obj;
}

VOID APIENTRY EngDeleteClip(CLIPOBJ* pco) {
  ClipObject* c = clip_of(pco);
  // Clips held by a ClipPtr lack the flag and are left alone, since freeing them here would make
  // their owner free them again.
  if (c && c->engine_owned) ClipDeleter()(c);
}
