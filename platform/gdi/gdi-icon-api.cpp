// Icons made from bitmaps or bits, their bitmaps handed back, and their
// drawing: the AND mask first, then the colour image XORed over it.
#include <cstring>

#include "gdi/gdi-blit.h"
#include "gdi/gdi-dc.h"
#include "gdi/gdi-icon.h"

using namespace kemaro::platform::gdi;

namespace {

// The size DI_DEFAULTSIZE and DrawIcon draw at (SM_CXICON, SM_CYICON).
constexpr int kDefaultIconSize = 32;

// A monochrome copy of `width` x `height` pixels of a mask bitmap.
std::shared_ptr<Bitmap> mono_copy(const Bitmap& mask, LONG width, LONG height) {
  // Even a mask that already fits is cloned, so the icon never shares pixels with the caller's
  // bitmap.
  if (mask.monochrome() && mask.width() == width && mask.height() == height) return mask.clone();
  auto copy = Bitmap::make(width, height, device_format(1), false, false);
  if (!copy) return nullptr;
  // Copies from the top left corner; what lies beyond the size asked for is dropped.
  for (LONG y = 0; y < height && y < mask.height(); ++y)
    for (LONG x = 0; x < width && x < mask.width(); ++x)
      copy->set_native(x, y, rgb_to_native(copy->format, mask.colour(x, y)));
  return copy;
}

// A device-dependent bitmap holding `bits` in WORD-aligned rows.
std::shared_ptr<Bitmap> bitmap_from_bits(LONG width, LONG height, WORD bpp, const BYTE* bits) {
  auto bitmap = Bitmap::make(width, height, device_format(bpp), false, false);
  // Reads as many bytes as the bitmap holds, so `bits` must supply them all: a 1-bit row 10 pixels
  // wide takes 2 bytes, not 1.
  if (bitmap) std::memcpy(bitmap->bits(), bits, bitmap->size_bytes());
  return bitmap;
}

// Hands the icon to the object table; the handle returned is what the other functions look it up
// by.
HICON enter(std::shared_ptr<Icon> icon) { return static_cast<HICON>(insert_object(std::move(icon))); }

}  // namespace

// The icon takes copies, so the bitmaps in `piconinfo` stay the caller's to delete, as load_icon
// does right after the call.
HICON WINAPI CreateIconIndirect(PICONINFO piconinfo) {
  GdiLock lock(gdi_mutex());
  if (!piconinfo || !piconinfo->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mask = lookup_as<Bitmap>(piconinfo->hbmMask);
  if (!mask) return nullptr;
  std::shared_ptr<Bitmap> colour;
  // A colour handle that is given but not found fails the call; going on would make a monochrome
  // icon out of a colour one.
  if (piconinfo->hbmColor && !(colour = lookup_as<Bitmap>(piconinfo->hbmColor))) return nullptr;

  auto icon = std::make_shared<Icon>();
  icon->is_icon = piconinfo->fIcon ? TRUE : FALSE;
  icon->hot_x = piconinfo->xHotspot;
  icon->hot_y = piconinfo->yHotspot;
  if (colour) {
    // The mask must cover the colour image.
    if (mask->width() < colour->width() || mask->height() < colour->height()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    icon->width = colour->width();
    icon->height = colour->height();
    // A larger mask is cut to the colour image's size, so both share one width and height when
    // drawn. A failed copy is caught after the branches.
    icon->mask = mono_copy(*mask, icon->width, icon->height);
    icon->colour = colour->clone();
    if (!icon->colour) return nullptr;
  } else {
    // A monochrome icon: AND rows on top of XOR rows in one mask.
    if (mask->height() < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    icon->width = mask->width();
    // An odd last row is dropped: a 32 x 65 mask gives a 32 x 32 icon with a 64-row mask.
    icon->height = mask->height() / 2;
    icon->mask = mono_copy(*mask, icon->width, 2 * icon->height);
  }
  if (!icon->mask) return nullptr;
  // An icon's hot spot is its centre, as Windows sets it.
  if (icon->is_icon) {
    icon->hot_x = static_cast<DWORD>(icon->width / 2);
    icon->hot_y = static_cast<DWORD>(icon->height / 2);
  }
  return enter(std::move(icon));
}

// The result is an icon, not a cursor, as is_icon keeps its default, and the hot spot is the
// centre.
HICON WINAPI CreateIcon(HINSTANCE hInstance, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel,
                        const BYTE* lpbANDbits, const BYTE* lpbXORbits) {
  GdiLock lock(gdi_mutex());
  if (nWidth <= 0 || nHeight <= 0 || cPlanes != 1 || !is_supported_bpp(cBitsPixel) || !lpbANDbits || !lpbXORbits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<Icon>();
  icon->width = nWidth;
  icon->height = nHeight;
  icon->hot_x = static_cast<DWORD>(nWidth / 2);
  icon->hot_y = static_cast<DWORD>(nHeight / 2);
  if (cBitsPixel == 1) {
    icon->mask = Bitmap::make(nWidth, 2 * nHeight, device_format(1), false, false);
    if (!icon->mask) return nullptr;
    // Both halves have nHeight rows of equal length, so the XOR rows start exactly in the middle,
    // where DrawIconEx looks for them. At 32 x 32 the bitmap has 64 rows of 4 bytes, so each half
    // is 128 bytes.
    const size_t half = icon->mask->size_bytes() / 2;
    std::memcpy(icon->mask->bits(), lpbANDbits, half);
    std::memcpy(icon->mask->bits() + half, lpbXORbits, half);
  } else {
    // The mask is 1 bit deep whatever the colour depth, so the two arrays have different row
    // lengths.
    icon->mask = bitmap_from_bits(nWidth, nHeight, 1, lpbANDbits);
    icon->colour = bitmap_from_bits(nWidth, nHeight, cBitsPixel, lpbXORbits);
    if (!icon->mask || !icon->colour) return nullptr;
  }
  return enter(std::move(icon));
}

BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  GdiLock lock(gdi_mutex());
  auto icon = lookup_as<Icon>(hIcon);
  if (!icon) return FALSE;
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller gets copies of both bitmaps and deletes them.
  auto mask = icon->mask->clone();
  auto colour = icon->colour ? icon->colour->clone() : nullptr;
  // Checked before anything is written or entered, so a failed copy leaves `piconinfo` untouched
  // and no stray handle behind.
  if (!mask || (icon->colour && !colour)) return FALSE;
  piconinfo->fIcon = icon->is_icon;
  piconinfo->xHotspot = icon->hot_x;
  piconinfo->yHotspot = icon->hot_y;
  piconinfo->hbmMask = static_cast<HBITMAP>(insert_object(std::move(mask)));
  // A null hbmColor tells the caller that the icon is monochrome and its mask holds two images,
  // one above the other.
  piconinfo->hbmColor = colour ? static_cast<HBITMAP>(insert_object(std::move(colour))) : nullptr;
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
  GdiLock lock(gdi_mutex());
  // remove_object is given only the handle, so the lookup as an Icon comes first.
  if (!lookup_as<Icon>(hIcon)) return FALSE;
  return remove_object(hIcon) ? TRUE : FALSE;
}

HICON WINAPI CopyIcon(HICON hIcon) {
  GdiLock lock(gdi_mutex());
  auto icon = lookup_as<Icon>(hIcon);
  if (!icon) return nullptr;
  // This copies the bitmap pointers, not the pixels; without the clones below both icons would
  // share their bitmaps.
  auto copy = std::make_shared<Icon>(*icon);
  // The count belongs to the original; the new object starts with none.
  copy->selections = 0;
  copy->mask = icon->mask->clone();
  copy->colour = icon->colour ? icon->colour->clone() : nullptr;
  if (!copy->mask || (icon->colour && !copy->colour)) return nullptr;
  return enter(std::move(copy));
}

BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                       HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  auto icon = lookup_as<Icon>(hIcon);
  if (!dc || !icon) return FALSE;
  // DI_NORMAL is DI_MASK and DI_IMAGE together, so this refuses a call that asks for neither.
  if (!(diFlags & DI_NORMAL) || cxWidth < 0 || cyWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Bitmap* surface = surface_of(*dc);
  if (!surface) return FALSE;
  // Each axis is settled by itself: a size given wins, then the default of 32 with DI_DEFAULTSIZE,
  // then the icon's own. A width of 48 and height 0 without the flag draws 48 by the icon's
  // height.
  const int width = cxWidth ? cxWidth : (diFlags & DI_DEFAULTSIZE) ? kDefaultIconSize : icon->width;
  const int height = cyWidth ? cyWidth : (diFlags & DI_DEFAULTSIZE) ? kDefaultIconSize : icon->height;
  // Moves the position from the DC's coordinates to the surface's.
  const BlitArea dest{xLeft + dc->origin.x, yTop + dc->origin.y, width, height};
  const RECT* clip = dc->clipped ? &dc->clip : nullptr;

  // A flicker-free brush first fills the icon's place, as drawing into a
  // filled off-screen bitmap and copying it would.
  if (hbrFlickerFreeDraw) {
    auto brush = lookup_as<Brush>(hbrFlickerFreeDraw);
    if (!brush) return FALSE;
    // The fill uses the DC's own colours, while the mask and image below are drawn with black and
    // white.
    blit({surface, dc->text_colour, dc->bk_colour, clip}, dest, nullptr, nullptr, PATCOPY, COLORONCOLOR, brush.get());
  }
  // The mask meets the surface as black (0) and white (1).
  const BlitTarget target{surface, RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF), clip};
  const BlitArea image{0, 0, icon->width, icon->height};
  // With only one part asked for, it is copied plainly instead of being combined with the surface.
  const bool both = (diFlags & DI_NORMAL) == DI_NORMAL;
  // The mask has to come first. Where it is 0 the surface turns black and the XOR then puts the
  // image there; where it is 1 the surface stays, and a black image pixel leaves it unchanged
  // while a white one inverts it. ANDing after the XOR would blank the image.
  if (diFlags & DI_MASK) {
    const BlitSource mask{icon->mask.get(), RGB(0xFF, 0xFF, 0xFF)};
    if (!blit(target, dest, &mask, &image, both ? SRCAND : SRCCOPY, COLORONCOLOR, nullptr)) return FALSE;
  }
  if (diFlags & DI_IMAGE) {
    const BlitSource colour{icon->colour ? icon->colour.get() : icon->mask.get(), RGB(0xFF, 0xFF, 0xFF)};
    // A monochrome icon keeps its XOR image in the lower half of the mask: for 32 x 32 the part
    // starts at row 32.
    const BlitArea part = icon->colour ? image : BlitArea{0, icon->height, icon->width, icon->height};
    if (!blit(target, dest, &colour, &part, both ? SRCINVERT : SRCCOPY, COLORONCOLOR, nullptr)) return FALSE;
  }
  return TRUE;
}

// Zero sizes with DI_DEFAULTSIZE draw at 32 x 32, scaling an icon of another size.
BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
