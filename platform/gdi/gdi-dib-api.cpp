// Device-independent bitmaps: DIB sections, CreateDIBitmap, and the
// conversion of DIB rows to and from a bitmap's own format.
#include <algorithm>
#include <cstring>

#include "gdi/gdi-dc.h"
#include "gdi/gdi-dib-format.h"

using namespace kemaro::platform::gdi;

namespace {

// True when a native value means the same colour in both formats, so that set_rows can copy bytes.
// Up to 8 bpp the tables must agree in size and RGB, with the reserved byte ignored; the size test
// comes first because std::equal trusts the second table to be as long. 24 bpp needs no further
// test, other depths compare masks.
bool same_format(const PixelFormat& a, const PixelFormat& b) {
  if (a.bpp != b.bpp) return false;
  if (a.bpp <= 8) {
    return a.colours.size() == b.colours.size() &&
           std::equal(a.colours.begin(), a.colours.end(), b.colours.begin(), [](const RGBQUAD& x, const RGBQUAD& y) {
             return rgb_of(x) == rgb_of(y);
           });
  }
  return a.bpp == 24 || std::equal(std::begin(a.masks), std::end(a.masks), std::begin(b.masks));
}

// The palette of the DC for DIB_PAL_COLORS, or null.
std::shared_ptr<DeviceContext> dc_for(HDC hdc, UINT usage) {
  if (!hdc) {
    // Without a DC only palette colours are an error. Callers therefore test for a null result
    // together with DIB_PAL_COLORS and otherwise go on without a palette.
    if (usage == DIB_PAL_COLORS) SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return lookup_as<DeviceContext>(hdc);
}

bool valid_usage(UINT usage) {
  if (usage == DIB_RGB_COLORS || usage == DIB_PAL_COLORS) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Scan line s of a DIB is picture row t, counted from the top.
LONG picture_row(const DibLayout& layout, UINT s) {
  return layout.top_down ? static_cast<LONG>(s) : layout.height - 1 - static_cast<LONG>(s);
}

int set_rows(Bitmap& bitmap, const DibLayout& layout, const PixelFormat& from, UINT start, UINT lines,
             const BYTE* bits) {
  if (start >= static_cast<UINT>(layout.height)) return 0;
  // Added in 64 bits, since a caller may pass a huge line count to mean all of them. Start 8 with
  // 5 lines of a DIB 10 high ends at 10, so 2 lines are taken.
  const UINT end = static_cast<UINT>(std::min<uint64_t>(static_cast<uint64_t>(start) + lines, layout.height));
  const bool raw = same_format(from, bitmap.format) && layout.width == bitmap.width();
  const LONG width = std::min(layout.width, bitmap.width());
  int copied = 0;
  for (UINT s = start; s < end; ++s, ++copied) {
    const LONG y = picture_row(layout, s);
    if (y >= bitmap.height()) continue;
    const BYTE* in = bits + static_cast<size_t>(layout.stride) * (s - start);
    if (raw) {
      // Copies native values as they stand, with no trip through RGB; the equal widths make
      // `width` the full row of both.
      std::memcpy(bitmap.row(y), in, row_bytes(width, layout.bpp, 1));
      continue;
    }
    for (LONG x = 0; x < width; ++x)
      bitmap.set_native(x, y, rgb_to_native(bitmap.format, native_to_rgb(from, read_native(in, x, layout.bpp))));
  }
  return copied;
}

// The format GetDIBits writes for a request of `bpp` bits from `bitmap`.
PixelFormat output_format(const Bitmap& bitmap, WORD bpp, DWORD compression, UINT usage, const DeviceContext* dc) {
  // The bitmap's own format keeps its colour table or masks. At 16 and 32 bpp that needs
  // BI_BITFIELDS, because a BI_RGB header has no masks to tell the caller about an unusual layout.
  if (bitmap.format.bpp == bpp && bpp != 24 && (bpp <= 8 || compression == BI_BITFIELDS) && usage == DIB_RGB_COLORS)
    return bitmap.format;
  PixelFormat format = device_format(bpp);
  if (bpp == 32) {
    format.masks[0] = 0xFF0000, format.masks[1] = 0xFF00, format.masks[2] = 0xFF;
  }
  if (bpp <= 8 && usage == DIB_PAL_COLORS && dc && dc->palette && !dc->palette->entries.empty()) {
    for (size_t i = 0; i < format.colours.size(); ++i) {
      // A palette shorter than the table repeats: with 20 entries, index 20 takes entry 0 again.
      // The test for an empty palette above keeps the remainder from dividing by zero.
      const auto& e = dc->palette->entries[i % dc->palette->entries.size()];
      format.colours[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
  }
  return format;
}

// Fills in everything but biSize, which stays the caller's. The height is positive, so even a
// top-down bitmap is described as bottom-up.
void describe(const Bitmap& bitmap, BITMAPINFOHEADER& h) {
  h.biWidth = bitmap.width();
  h.biHeight = bitmap.height();
  h.biPlanes = 1;
  h.biBitCount = bitmap.format.bpp;
  // The red mask alone decides: 0x7C00 at 16 bpp or 0xFF0000 at 32 bpp is the layout BI_RGB
  // implies, while a 5-6-5 section with red 0xF800 is reported as BI_BITFIELDS.
  h.biCompression = bitmap.dib() && (bitmap.format.bpp == 16 || bitmap.format.bpp == 32) &&
                            !(bitmap.format.masks[0] == (bitmap.format.bpp == 16 ? 0x7C00u : 0xFF0000u))
                        ? BI_BITFIELDS
                        : BI_RGB;
  h.biSizeImage = row_bytes(bitmap.width(), bitmap.format.bpp, 4) * static_cast<DWORD>(bitmap.height());
  h.biXPelsPerMeter = 0;
  h.biYPelsPerMeter = 0;
  h.biClrUsed = 0;
  h.biClrImportant = 0;
}

}  // namespace

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, VOID** ppvBits, HANDLE hSection,
                                DWORD offset) {
  GdiLock lock(gdi_mutex());
  // Cleared first, so the early returns below leave the caller with null and not a stale pointer.
  if (ppvBits) *ppvBits = nullptr;
  if (!valid_usage(usage)) return nullptr;
  // Pixels in a file mapping are not offered: the section's memory is the
  // layer's own.
  if (hSection) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DibLayout layout;
  if (!parse_dib(pbmi, layout)) return nullptr;
  auto dc = dc_for(hdc, usage);
  if (usage == DIB_PAL_COLORS && !dc) return nullptr;
  auto bitmap = Bitmap::make(layout.width, layout.height, dib_format(layout, usage, dc ? dc->palette.get() : nullptr),
                             true, layout.top_down);
  if (!bitmap) return nullptr;
  // The pointer leads into the bitmap's own memory. It must be fetched before the move below,
  // which empties `bitmap`.
  if (ppvBits) *ppvBits = bitmap->bits();
  return static_cast<HBITMAP>(insert_object(std::move(bitmap)));
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const VOID* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
  // SetDIBits takes this same lock again further down, so the lock has to allow a thread that
  // already holds it.
  GdiLock lock(gdi_mutex());
  if (!pbmih) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG width, height;
  // The old core header has narrower width and height fields at other offsets, so biSize must be
  // looked at before any dimension is read.
  if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, pbmih, sizeof(core));
    width = core.bcWidth;
    height = core.bcHeight;
  } else {
    width = pbmih->biWidth;
    // The lowest LONG has no positive counterpart and std::abs would overflow on it, so it becomes
    // -1 and is refused below. Other negative heights, meaning top-down, lose just their sign.
    height = pbmih->biHeight == static_cast<LONG>(0x80000000) ? -1 : std::abs(pbmih->biHeight);
  }
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
  // Without CBM_INIT, or with no pixels or no description of them, the new bitmap is returned as
  // created; a failed creation returns null here too.
  if (!bitmap || !(flInit & CBM_INIT) || !pjBits || !pbmi) return bitmap;
  if (SetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), pjBits, pbmi, iUsage) == 0) {
    // The caller never sees this handle when the pixels cannot be set, so it is deleted here.
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const VOID* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse) {
  GdiLock lock(gdi_mutex());
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap || !valid_usage(ColorUse)) return 0;
  // A stock bitmap is refused, so its pixels are not changed through this call.
  if (!lpBits || bitmap->stock) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DibLayout layout;
  if (!parse_dib(lpbmi, layout)) return 0;
  auto dc = dc_for(hdc, ColorUse);
  if (ColorUse == DIB_PAL_COLORS && !dc) return 0;
  const PixelFormat from = dib_format(layout, ColorUse, dc ? dc->palette.get() : nullptr);
  return set_rows(*bitmap, layout, from, start, cLines, static_cast<const BYTE*>(lpBits));
}

// Answers three kinds of request: bit count 0 gets only the header filled in, a null `lpvBits`
// gets header and colour table, and a buffer gets the scan lines as well. The first two return the
// bitmap's height, the last the number of lines written.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  GdiLock lock(gdi_mutex());
  auto bitmap = lookup_as<Bitmap>(hbm);
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!bitmap || !dc || !valid_usage(usage)) return 0;
  if (!lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Only the description of the bitmap, without colour table.
    if (lpvBits) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    describe(*bitmap, h);
    return bitmap->height();
  }
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zero dimensions take the bitmap's own, and this has to happen before parse_dib works out the
  // layout from the header.
  if (h.biWidth == 0) h.biWidth = bitmap->width();
  if (h.biHeight == 0) h.biHeight = bitmap->height();
  h.biPlanes = 1;
  DibLayout layout;
  if (!parse_dib(lpbmi, layout)) return 0;
  const PixelFormat format = output_format(*bitmap, layout.bpp, h.biCompression, usage, dc.get());

  // The colour table or masks follow the header.
  auto* table = reinterpret_cast<BYTE*>(lpbmi) + h.biSize;
  if (layout.bpp <= 8) {
    for (size_t i = 0; i < format.colours.size(); ++i) {
      // For palette colours the table holds 16-bit indices 0, 1, 2 and so on instead of colours.
      // The caller's buffer needs room for 2 or 4 bytes per entry: 512 or 1024 bytes for 256
      // colours.
      if (usage == DIB_PAL_COLORS) {
        const WORD index = static_cast<WORD>(i);
        std::memcpy(table + 2 * i, &index, 2);
      } else {
        std::memcpy(table + 4 * i, &format.colours[i], 4);
      }
    }
    // Zero stands for a full table: 256 colours at 8 bpp give 0, 20 colours give 20.
    h.biClrUsed = format.colours.size() == (1u << layout.bpp) ? 0 : static_cast<DWORD>(format.colours.size());
  } else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) {
    std::memcpy(table, format.masks, sizeof(format.masks));
  }
  // Set before the null test below, so a caller can ask for the size first and then allocate the
  // buffer.
  h.biSizeImage = static_cast<DWORD>(layout.image_bytes);
  if (!lpvBits) return bitmap->height();

  if (start >= static_cast<UINT>(layout.height)) return 0;
  const UINT end = static_cast<UINT>(std::min<uint64_t>(static_cast<uint64_t>(start) + cLines, layout.height));
  auto* out = static_cast<BYTE*>(lpvBits);
  int copied = 0;
  for (UINT s = start; s < end; ++s, ++copied) {
    BYTE* row = out + static_cast<size_t>(layout.stride) * (s - start);
    // Clears the row's padding, the columns right of the bitmap and whole rows below it; such rows
    // still count in the result.
    std::memset(row, 0, layout.stride);
    const LONG y = picture_row(layout, s);
    if (y >= bitmap->height()) continue;
    const LONG width = std::min(layout.width, bitmap->width());
    for (LONG x = 0; x < width; ++x) write_native(row, x, layout.bpp, rgb_to_native(format, bitmap->colour(x, y)));
  }
  return copied;
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc || !prgbq) return 0;
  const Bitmap* bitmap = dc->bitmap.get();
  if (!bitmap || !bitmap->dib() || bitmap->format.bpp > 8) return 0;
  const auto& colours = bitmap->format.colours;
  // Checked before the subtraction, which is unsigned and would wrap. Of 256 colours, start 250
  // with 10 entries asked for returns 6.
  if (iStart >= colours.size()) return 0;
  const UINT n = std::min<UINT>(cEntries, static_cast<UINT>(colours.size()) - iStart);
  std::copy_n(colours.begin() + iStart, n, prgbq);
  return n;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc || !prgbq) return 0;
  Bitmap* bitmap = dc->bitmap.get();
  if (!bitmap || !bitmap->dib() || bitmap->format.bpp > 8) return 0;
  auto& colours = bitmap->format.colours;
  if (iStart >= colours.size()) return 0;
  const UINT n = std::min<UINT>(cEntries, static_cast<UINT>(colours.size()) - iStart);
  // Overwrites entries in place and never lengthens the table. The pixels keep their values, so
  // those using a changed index take on the new colour.
  for (UINT i = 0; i < n; ++i) {
    colours[iStart + i] = prgbq[i];
    colours[iStart + i].rgbReserved = 0;
  }
  return n;
}
