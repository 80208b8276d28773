/*
 * Reduces the header forms of a DIB to one flat layout, then derives from it the format its pixels
 * are read with. parse_dib must succeed before dib_format is called, because a refused header can
 * leave the layout partly filled. The layout does not copy the colour table but points into the
 * caller's BITMAPINFO, so that memory has to stay valid until dib_format has read it. Masks, in
 * contrast, are copied while parsing.
 */
#include "gdi/gdi-dib-format.h"

#include <cstring>

namespace kemaro::platform::gdi {
namespace {

// The largest DIB the layer reads or writes.
constexpr uint64_t kMaxImageBytes = 1ull << 30;

template <typename T>
T read_at(const BYTE* p) {
  // Copied bytewise because masks and table entries may lie at addresses not aligned for T.
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

}  // namespace

bool parse_dib(const BITMAPINFO* info, DibLayout& layout) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto* base = reinterpret_cast<const BYTE*>(info);
  const DWORD size = read_at<DWORD>(base);
  layout = DibLayout{};
  WORD planes = 0;
  DWORD used = 0;
  if (size == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, base, sizeof(core));
    layout.core = true;
    layout.width = core.bcWidth;
    layout.height = core.bcHeight;
    planes = core.bcPlanes;
    layout.bpp = core.bcBitCount;
  } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 1024) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    layout.width = h.biWidth;
    // This value has no positive counterpart in a LONG, so the negation below would overflow.
    // Other negative heights mean top-down rows: -480 becomes 480 rows with top_down set.
    if (h.biHeight == static_cast<LONG>(0x80000000)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    layout.top_down = h.biHeight < 0;
    layout.height = layout.top_down ? -h.biHeight : h.biHeight;
    planes = h.biPlanes;
    layout.bpp = h.biBitCount;
    layout.compression = h.biCompression;
    used = h.biClrUsed;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (layout.width <= 0 || layout.height <= 0 || planes != 1 || !is_supported_bpp(layout.bpp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const BYTE* after = base + size;
  if (layout.compression == BI_BITFIELDS) {
    if (layout.bpp != 16 && layout.bpp != 32) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // The masks follow a 40-byte header and are part of the later ones.
    const BYTE* masks = size == sizeof(BITMAPINFOHEADER) ? after : base + sizeof(BITMAPINFOHEADER);
    for (int c = 0; c < 3; ++c) layout.masks[c] = read_at<DWORD>(masks + 4 * c);
    // Three DWORD masks sit between the header and the table, which therefore starts at byte 52.
    if (size == sizeof(BITMAPINFOHEADER)) after += 12;
  } else if (layout.compression == BI_RGB) {
    if (layout.bpp == 16) {
      layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
    } else if (layout.bpp == 32) {
      layout.masks[0] = 0xFF0000, layout.masks[1] = 0xFF00, layout.masks[2] = 0xFF;
    }
  } else {
    // Run-length, JPEG and PNG pictures are not drawn here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (layout.bpp <= 8) {
    const DWORD full = 1u << layout.bpp;
    // At 4 bits per pixel, a count of 0 or 20 gives 16 entries and a count of 10 stays 10.
    layout.colour_count = used == 0 || used > full ? full : used;
  } else {
    layout.colour_count = used > 256 ? 256 : used;
  }
  layout.table = after;
  layout.stride = row_bytes(layout.width, layout.bpp, 4);
  // Multiplied in 64 bits so that the product cannot wrap before it is compared with the limit.
  layout.image_bytes = static_cast<uint64_t>(layout.stride) * static_cast<uint64_t>(layout.height);
  if (layout.stride == 0 || layout.image_bytes > kMaxImageBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

PixelFormat dib_format(const DibLayout& layout, UINT usage, const Palette* palette) {
  PixelFormat format;
  format.bpp = layout.bpp;
  if (layout.bpp <= 8) {
    format.colours.resize(layout.colour_count);
    for (DWORD i = 0; i < layout.colour_count; ++i) {
      if (usage == DIB_PAL_COLORS) {
        const WORD index = read_at<WORD>(layout.table + 2 * i);
        RGBQUAD q{0, 0, 0, 0};
        if (palette && !palette->entries.empty()) {
          // An index past the palette wraps round: 260 in a palette of 256 reads entry 4. Without
          // a palette the entry stays black.
          const PALETTEENTRY& e = palette->entries[index % palette->entries.size()];
          q = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
        format.colours[i] = q;
      } else if (layout.core) {
        const BYTE* t = layout.table + 3 * i;
        format.colours[i] = RGBQUAD{t[0], t[1], t[2], 0};
      } else {
        format.colours[i] = read_at<RGBQUAD>(layout.table + 4 * i);
        format.colours[i].rgbReserved = 0;
      }
    }
  } else {
    std::memcpy(format.masks, layout.masks, sizeof(format.masks));
  }
  return format;
}

}  // namespace kemaro::platform::gdi
