// Device-dependent bitmaps: CreateBitmap, CreateCompatibleBitmap and their
// bits in the WORD-aligned top-down layout.
#include <algorithm>
#include <cstring>

#include "gdi/gdi-dc.h"

using namespace kemaro::platform::gdi;

namespace {

// Passes a null through, so the last error Bitmap::make has set reaches the caller.
HBITMAP enter(std::shared_ptr<Bitmap> bitmap) {
  return bitmap ? static_cast<HBITMAP>(insert_object(std::move(bitmap))) : nullptr;
}

HBITMAP default_bitmap_handle() { return static_cast<HBITMAP>(handle_of(default_bitmap().get())); }

// Copies between a bitmap and the WORD-aligned rows GetBitmapBits uses; the
// number of bytes moved.
LONG move_bits(Bitmap& bitmap, BYTE* out, const BYTE* in, uint64_t limit) {
  // The caller's rows are WORD-aligned even when the bitmap's own are not: five 8-bit pixels take
  // 6 bytes in the buffer but 8 in a DIB section. So the buffer advances by row, while bitmap.row
  // finds each stored row, whichever way up.
  const DWORD row = row_bytes(bitmap.width(), bitmap.format.bpp, 2);
  uint64_t moved = 0;
  for (LONG y = 0; y < bitmap.height() && moved < limit; ++y) {
    // The last row may be cut short: with 6-byte rows and a limit of 10, the second row moves 4
    // bytes.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(row, limit - moved));
    if (out) std::memcpy(out + moved, bitmap.row(y), n);
    if (in) std::memcpy(bitmap.row(y), in + moved, n);
    moved += n;
  }
  return static_cast<LONG>(moved);
}

}  // namespace

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits) {
  GdiLock lock(gdi_mutex());
  // The depth is compared with 32 before it is narrowed to WORD, or 0x10001 would pass as 1.
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || nBitCount > 32 || !is_supported_bpp(static_cast<WORD>(nBitCount))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (nWidth == 0 || nHeight == 0) return default_bitmap_handle();
  auto bitmap = Bitmap::make(nWidth, nHeight, device_format(static_cast<WORD>(nBitCount)), false, false);
  if (!bitmap) return nullptr;
  // The limit is the whole store, so lpBits must hold every row, padding included.
  if (lpBits) move_bits(*bitmap, nullptr, static_cast<const BYTE*>(lpBits), bitmap->size_bytes());
  return enter(std::move(bitmap));
}

// bmWidthBytes is not consulted; the rows are read as WORD-aligned whatever it says.
HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
  if (!pbm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return nullptr;
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cx == 0 || cy == 0) return default_bitmap_handle();
  // A memory DC makes bitmaps like the one it holds: monochrome while it
  // has its first 1x1 bitmap, a DIB section of the same format while it
  // holds one; the display makes 32-bit bitmaps.
  const Bitmap* current = dc->memory() ? dc->bitmap.get() : nullptr;
  if (current && current->dib())
    return enter(Bitmap::make(cx, cy, current->format, true, current->top_down()));
  const WORD bpp = current && current->monochrome() ? 1 : 32;
  return enter(Bitmap::make(cx, cy, device_format(bpp), false, false));
}

LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  GdiLock lock(gdi_mutex());
  auto bitmap = lookup_as<Bitmap>(hbit);
  if (!bitmap || cb < 0) return 0;
  const uint64_t total = static_cast<uint64_t>(row_bytes(bitmap->width(), bitmap->format.bpp, 2)) *
                         static_cast<uint64_t>(bitmap->height());
  // Without a buffer the answer is the size needed, and cb plays no part beyond the check for a
  // negative value.
  if (!lpvBits) return static_cast<LONG>(total);
  return move_bits(*bitmap, static_cast<BYTE*>(lpvBits), nullptr, std::min<uint64_t>(total, cb));
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const VOID* pvBits) {
  GdiLock lock(gdi_mutex());
  auto bitmap = lookup_as<Bitmap>(hbm);
  // The stock bitmap is shared by everyone who was handed it, so its pixels may not be changed.
  if (!bitmap || !pvBits || bitmap->stock) {
    if (bitmap) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // cb needs no cut to the bitmap's size, since move_bits stops after the last row.
  return move_bits(*bitmap, nullptr, static_cast<const BYTE*>(pvBits), cb);
}
