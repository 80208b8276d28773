// The drawing state of a printer DC: modes, coordinate spaces, clip
// regions, SaveDC / RestoreDC, and the selection of pens, fonts and regions.
#include <cmath>
#include <cstring>

#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc-draw.h"
#include "win/errors.h"

using namespace kemaro::platform::gdi;

namespace {

// Runs `f` on the DC behind `hdc`: a printer DC under its own lock, any
// other DC under the area's lock.
template <typename R, typename F>
R with_state(HDC hdc, R failure, F&& f) {
  // Lock order: a printer DC's own lock comes first and gdi_mutex second, taken inside the
  // callback where shared objects are touched. On this path the callback does not yet hold
  // gdi_mutex.
  if (auto dc = find_printer_dc(hdc)) {
    std::lock_guard lock(dc->lock);
    // Tested only after the lock is held, because another thread may close the DC while this one
    // waits.
    if (dc->closed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return failure;
    }
    return f(static_cast<DeviceContext&>(*dc));
  }
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return failure;
  return f(*dc);
}

// Returns the previous value, or 0 on failure. That is unambiguous because the ranges passed in
// start at 1: changing TRANSPARENT to OPAQUE returns 1.
int set_drawing_mode(HDC hdc, int DrawingState::*field, int value, int low, int high) {
  return with_state(hdc, 0, [&](DeviceContext& dc) {
    if (value < low || value > high) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int old = dc.drawing.*field;
    dc.drawing.*field = value;
    return old;
  });
}

// The `clipped` flag and an empty list mean different things: without the flag the whole surface
// is open, while with the flag and no rectangles nothing can be drawn.
int clip_kind(const DeviceContext& dc) {
  if (!dc.drawing.clipped) return SIMPLEREGION;
  return dc.drawing.clip.empty() ? NULLREGION : dc.drawing.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The DC's clip combined with a rectangle in logical coordinates.
int combine_clip(HDC hdc, int left, int top, int right, int bottom, int mode) {
  return with_state(hdc, static_cast<int>(ERROR), [&](DeviceContext& dc) {
    // The clip is kept in device pixels, so later changes to the mapping or world transform do not
    // move it.
    RECTL rect = device_rect(dc, left, top, right, bottom);
    // An unclipped DC starts from its full extent, giving RGN_DIFF something to cut from:
    // {0,0,100,100} without {0,0,100,40} leaves {0,40,100,100}.
    std::vector<RECTL> current = dc.drawing.clipped ? dc.drawing.clip : std::vector<RECTL>{device_extent(dc)};
    dc.drawing.clip = region_combine(current, {rect}, mode);
    dc.drawing.clipped = true;
    return clip_kind(dc);
  });
}

// The product applies a first, then b. Moving by 10 and then doubling gives eDx = 10 * 2 = 20;
// doubling and then moving gives 10.
XFORM multiply(const XFORM& a, const XFORM& b) {
  return {a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
          a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
          a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

// A determinant near zero means the transform folds the plane onto a line or a point. The
// tolerance also refuses extreme shrinking: a scale of 1e-7 on both axes gives 1e-14.
bool invertible(const XFORM& x) { return std::fabs(x.eM11 * x.eM22 - x.eM12 * x.eM21) > 1e-12; }

}  // namespace

namespace kemaro::platform::gdi {

// Returns false for kinds other than pen, font and region, leaving `previous` untouched. It takes
// no lock itself, though it changes DC state and calls reselect, which RestoreDC does under
// gdi_mutex.
bool select_drawing_object(DeviceContext& dc, HDC hdc, const std::shared_ptr<GdiObject>& object,
                           HGDIOBJ& previous) {
  auto take = [&](std::shared_ptr<GdiObject>& slot) {
    // Read before reselect, which replaces the object in the slot.
    previous = slot ? handle_of(slot.get()) : nullptr;
    reselect(slot, object);
    return true;
  };
  if (std::dynamic_pointer_cast<Pen>(object)) return take(dc.pen);
  if (std::dynamic_pointer_cast<Font>(object)) return take(dc.font);
  if (auto region = std::dynamic_pointer_cast<Region>(object)) {
    // A region selected is a copy as the clip region (SelectClipRgn); the
    // answer is the region's kind.
    (void)hdc;
    dc.drawing.clipped = true;
    dc.drawing.clip = region->rects;
    previous = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(clip_kind(dc)));
    return true;
  }
  return false;
}

}  // namespace kemaro::platform::gdi

int WINAPI SaveDC(HDC hdc) {
  return with_state(hdc, 0, [&](DeviceContext& dc) {
    // Pen, brush, font and the two colours live in the DC outside `drawing`, so they are added to
    // the copy by hand. The saved references keep those objects alive while the level exists.
    DrawingState state = dc.drawing;
    // For a DC that is not a printer DC, with_state already holds gdi_mutex, so this nested lock
    // needs a mutex the same thread can take again.
    GdiLock lock(gdi_mutex());
    state.pen = dc.pen;
    state.brush = dc.brush;
    state.font = dc.font;
    state.text_colour = dc.text_colour;
    state.bk_colour = dc.bk_colour;
    dc.saved.push_back(std::move(state));
    return static_cast<int>(dc.saved.size());
  });
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    // A negative number counts back from the last save.
    const int count = static_cast<int>(dc.saved.size());
    // With three saves, -1 gives 3 + 1 - 1 = 3, the latest, and -3 gives 1. Both 0 and -4 end at
    // or below 0 and are refused.
    const int level = nSavedDC < 0 ? count + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Moved out before the resize destroys it. The restored level and all later ones go: restoring
    // 1 of 3 leaves none.
    DrawingState state = std::move(dc.saved[static_cast<size_t>(level - 1)]);
    dc.saved.resize(static_cast<size_t>(level - 1));
    GdiLock lock(gdi_mutex());
    reselect(dc.pen, state.pen);
    reselect(dc.brush, std::dynamic_pointer_cast<Brush>(state.brush));
    reselect(dc.font, state.font);
    dc.text_colour = state.text_colour;
    dc.bk_colour = state.bk_colour;
    // Only saved levels use these three slots. Left filled, they would make dc.drawing hold extra
    // references to objects the DC may deselect later.
    state.pen.reset();
    state.brush.reset();
    state.font.reset();
    dc.drawing = std::move(state);
    return TRUE;
  });
}

int WINAPI SetROP2(HDC hdc, int rop2) { return set_drawing_mode(hdc, &DrawingState::rop2, rop2, R2_BLACK, R2_WHITE); }
int WINAPI GetROP2(HDC hdc) { return with_state(hdc, 0, [](DeviceContext& dc) { return dc.drawing.rop2; }); }
int WINAPI SetBkMode(HDC hdc, int mode) { return set_drawing_mode(hdc, &DrawingState::bk_mode, mode, TRANSPARENT, OPAQUE); }
int WINAPI GetBkMode(HDC hdc) { return with_state(hdc, 0, [](DeviceContext& dc) { return dc.drawing.bk_mode; }); }
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  return set_drawing_mode(hdc, &DrawingState::fill_mode, mode, ALTERNATE, WINDING);
}
int WINAPI SetArcDirection(HDC hdc, int dir) {
  return set_drawing_mode(hdc, &DrawingState::arc_direction, dir, AD_COUNTERCLOCKWISE, AD_CLOCKWISE);
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  // Failure is GDI_ERROR rather than 0, because 0 is a valid alignment (left, top, no position
  // update).
  return with_state(hdc, GDI_ERROR, [&](DeviceContext& dc) {
    const UINT old = dc.drawing.text_align;
    dc.drawing.text_align = align;
    return old;
  });
}

int WINAPI SetMapMode(HDC hdc, int iMode) {
  return with_state(hdc, 0, [&](DeviceContext& dc) {
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int old = dc.drawing.map_mode;
    dc.drawing.map_mode = iMode;
    // Coming from MM_ANISOTROPIC the extents are kept; from other modes they are reset. A page 210
    // mm wide gets a window extent of 2100, so one unit is 0.1 mm, and the negative viewport
    // height makes y grow upwards.
    if (iMode == MM_ISOTROPIC && old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
      // The isotropic mode starts as MM_LOMETRIC does.
      const DeviceSize size = device_size(dc);
      dc.drawing.window_ext = {size.width_mm * 10, size.height_mm * 10};
      dc.drawing.viewport_ext = {size.width_pixels, -size.height_pixels};
    } else if (iMode == MM_TEXT) {
      // Equal extents of 1 make one logical unit one pixel, clearing whatever a scalable mode left
      // behind.
      dc.drawing.window_ext = dc.drawing.viewport_ext = {1, 1};
    }
    return old;
  });
}

int WINAPI GetMapMode(HDC hdc) { return with_state(hdc, 0, [](DeviceContext& dc) { return dc.drawing.map_mode; }); }

namespace {

BOOL set_point(HDC hdc, POINT DrawingState::*field, int x, int y, LPPOINT old) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    if (old) *old = dc.drawing.*field;
    dc.drawing.*field = {x, y};
    return TRUE;
  });
}

BOOL set_extent(HDC hdc, SIZE DrawingState::*field, int x, int y, LPSIZE old) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    // The old extent is reported even when the call then changes nothing, be it for a fixed mode,
    // which still returns TRUE, or for a zero extent, which fails.
    if (old) *old = dc.drawing.*field;
    // Extents count only in the scalable modes, and never 0.
    if (dc.drawing.map_mode != MM_ISOTROPIC && dc.drawing.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    dc.drawing.*field = {x, y};
    return TRUE;
  });
}

}  // namespace

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return set_point(hdc, &DrawingState::window_org, x, y, lppt);
}
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  return set_point(hdc, &DrawingState::viewport_org, x, y, lppt);
}
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return set_extent(hdc, &DrawingState::window_ext, x, y, lpsz);
}
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  return set_extent(hdc, &DrawingState::viewport_ext, x, y, lpsz);
}

int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
  return with_state(hdc, 0, [&](DeviceContext& dc) {
    if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // The comparison is bytewise, so a world matrix holding -0.0 does not count as identity.
    // ModifyWorldTransform with MWT_IDENTITY stores exactly these values and so clears the way
    // back.
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // Back to the compatible mode only with the identity world transform.
    if (iMode == GM_COMPATIBLE && std::memcmp(&dc.drawing.world, &identity, sizeof identity) != 0) return 0;
    const int old = dc.drawing.graphics_mode;
    dc.drawing.graphics_mode = iMode;
    return old;
  });
}

BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    if (!lpxf || dc.drawing.graphics_mode != GM_ADVANCED || !invertible(*lpxf)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    dc.drawing.world = *lpxf;
    return TRUE;
  });
}

// MWT_IDENTITY ignores the matrix, which may then be null. The product is built in a local, so a
// failure leaves the current transform as it was.
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    if (dc.drawing.graphics_mode != GM_ADVANCED || (mode != MWT_IDENTITY && !lpxf)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    XFORM result{1, 0, 0, 1, 0, 0};
    switch (mode) {
      case MWT_IDENTITY: break;
      // Left means the new matrix acts before the current one. With a current shift of 10 and a
      // new scale of 2, left maps x to 2x + 10 and right to 2x + 20.
      case MWT_LEFTMULTIPLY: result = multiply(*lpxf, dc.drawing.world); break;
      case MWT_RIGHTMULTIPLY: result = multiply(dc.drawing.world, *lpxf); break;
      default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    // The product is tested, not the factor: two scales of 0.0001 pass one at a time but multiply
    // to a determinant of about 1e-16.
    if (!invertible(result)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    dc.drawing.world = result;
    return TRUE;
  });
}

BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    if (!lpxf) return FALSE;
    *lpxf = dc.drawing.world;
    return TRUE;
  });
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
  return with_state(hdc, FALSE, [&](DeviceContext& dc) {
    if (!lppt || c < 0) return FALSE;
    // Built once for the whole array, as the DC's lock keeps the mapping fixed during the loop.
    const Matrix m = device_matrix(dc);
    for (int i = 0; i < c; ++i) {
      auto [x, y] = m.apply(lppt[i].x, lppt[i].y);
      // Points are converted in place; lround takes halves away from zero, so 2.5 becomes 3 and
      // -2.5 becomes -3.
      lppt[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    return TRUE;
  });
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  return with_state(hdc, static_cast<int>(ERROR), [&](DeviceContext& dc) {
    if (!hrgn) {
      // No region: nothing is clipped.
      dc.drawing.clipped = false;
      dc.drawing.clip.clear();
      return SIMPLEREGION;
    }
    // The rectangles are copied under this lock, so the region can be changed or deleted
    // afterwards without affecting the clip. They are taken as device pixels, with no mapping
    // applied, unlike in combine_clip.
    GdiLock lock(gdi_mutex());
    auto region = lookup_as<Region>(hrgn);
    if (!region) return static_cast<int>(ERROR);
    dc.drawing.clipped = true;
    dc.drawing.clip = region->rects;
    return clip_kind(dc);
  });
}

// A rectangle that misses the current clip leaves an empty list with `clipped` set: the answer is
// NULLREGION and nothing is drawn until the clip is replaced.
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return combine_clip(hdc, left, top, right, bottom, RGN_AND);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return combine_clip(hdc, left, top, right, bottom, RGN_DIFF);
}
