// Icons and palettes of option pictures: a packed DIB holding the colour
// image over its AND mask becomes an icon on the display.
#include <cstring>
#include <vector>

#include "kemaro/drvcore/option-items.h"

namespace {

// The largest icon a picture may hold, and the most colours of its table.
constexpr LONG kMaxIconSide = 32;
constexpr DWORD kMaxColours = 256;

// Colour table entries of a picture: the colours-used field, or when it is
// 0 the full table of 1, 4 and 8 bits (none for more bits).
DWORD ColourCount(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed) return header.biClrUsed;
  switch (header.biBitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

DWORD DibRowBytes(LONG width, WORD bpp) { return ((static_cast<DWORD>(width) * bpp + 31) / 32) * 4; }

// Where the parts of a picture lie, once it is known to fit its block.
struct PictureLayout {
  BITMAPINFOHEADER header;  // with the icon's height (half the picture's)
  DWORD colours;
  DWORD bitsOffset;
  DWORD maskOffset;
  DWORD maskRowBytes;
};

bool ReadLayout(const BYTE* dib, DWORD size, PictureLayout& layout) {
  if (!dib || size < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(&layout.header, dib, sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER& h = layout.header;
  // Pictures are stored with 40-byte headers; the parts are found by it.
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 &&
      h.biBitCount != 32) {
    return false;
  }
  // The colour image and the mask stacked: an even, positive height.
  if (h.biWidth < 1 || h.biWidth > kMaxIconSide || h.biHeight < 2 || h.biHeight % 2 || h.biHeight / 2 > kMaxIconSide)
    return false;
  h.biHeight /= 2;
  layout.colours = ColourCount(h);
  if (layout.colours > kMaxColours || (h.biBitCount <= 8 && layout.colours > (1u << h.biBitCount))) return false;
  layout.bitsOffset = sizeof(BITMAPINFOHEADER) + layout.colours * sizeof(RGBQUAD);
  layout.maskOffset = layout.bitsOffset + DibRowBytes(h.biWidth, h.biBitCount) * static_cast<DWORD>(h.biHeight);
  layout.maskRowBytes = DibRowBytes(h.biWidth, 1);
  const DWORD end = layout.maskOffset + layout.maskRowBytes * static_cast<DWORD>(h.biHeight);
  return end <= size;
}

bool Has256Colours(const BITMAPINFOHEADER& h) { return h.biClrUsed == 256 || (h.biClrUsed == 0 && h.biBitCount == 8); }

}  // namespace

HPALETTE PaletteFromDib(const BITMAPINFOHEADER* header) {
  if (!header || header->biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
  // A table of more than 8 bits' worth of entries is no palette.
  DWORD entries = header->biClrUsed;
  if (entries == 0 && header->biBitCount <= 8) entries = 1u << header->biBitCount;
  if (entries == 0 || entries > kMaxColours) return nullptr;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + (entries - 1) * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(entries);
  const BYTE* table = reinterpret_cast<const BYTE*>(header) + header->biSize;
  for (DWORD i = 0; i < entries; ++i) {
    RGBQUAD colour;
    std::memcpy(&colour, table + i * sizeof(RGBQUAD), sizeof(colour));
    palette->palPalEntry[i] = PALETTEENTRY{colour.rgbRed, colour.rgbGreen, colour.rgbBlue, 0};
  }
  return CreatePalette(palette);
}

BOOL IconFromDib(HINSTANCE instance, const BYTE* dib, DWORD size, HICON* icon, HPALETTE* palette) {
  if (icon) *icon = nullptr;
  if (palette) *palette = nullptr;
  PictureLayout layout;
  if (!icon || !ReadLayout(dib, size, layout)) return FALSE;
  const BITMAPINFOHEADER& h = layout.header;

  // The picture's own header and colour table, with the icon's height; the
  // caller's block is left as it is.
  std::vector<BYTE> info(layout.bitsOffset);
  std::memcpy(info.data(), dib, layout.bitsOffset);
  std::memcpy(info.data(), &h, sizeof(h));
  const auto* bitmapInfo = reinterpret_cast<const BITMAPINFO*>(info.data());

  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return FALSE;
  HPALETTE made = nullptr;
  HPALETTE old = nullptr;
  BOOL result = FALSE;
  HBITMAP bitmap = nullptr;
  do {
    if (Has256Colours(h)) {
      made = PaletteFromDib(reinterpret_cast<const BITMAPINFOHEADER*>(info.data()));
      if (!made) break;
      old = SelectPalette(display, made, FALSE);
      if (!old || RealizePalette(display) == GDI_ERROR) break;
    }
    bitmap = CreateDIBitmap(display, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
    if (!bitmap) break;
    if (SetDIBits(display, bitmap, 0, static_cast<UINT>(h.biHeight), dib + layout.bitsOffset, bitmapInfo,
                  DIB_RGB_COLORS) == 0) {
      break;
    }
    BITMAP description{};
    if (GetObjectW(bitmap, sizeof(description), &description) != sizeof(description)) break;
    std::vector<BYTE> bits(static_cast<size_t>(description.bmWidthBytes) * description.bmHeight);
    if (GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()) != static_cast<LONG>(bits.size())) break;

    // The AND mask in the rows CreateIcon reads: WORD-aligned, top-down
    // (the picture's rows are DWORD-aligned and bottom-up).
    const DWORD maskRow = ((static_cast<DWORD>(h.biWidth) + 15) / 16) * 2;
    std::vector<BYTE> mask(maskRow * static_cast<size_t>(h.biHeight));
    for (LONG y = 0; y < h.biHeight; ++y) {
      const BYTE* from = dib + layout.maskOffset + layout.maskRowBytes * static_cast<DWORD>(h.biHeight - 1 - y);
      std::memcpy(mask.data() + maskRow * y, from, maskRow);
    }
    *icon = CreateIcon(instance, description.bmWidth, description.bmHeight, static_cast<BYTE>(description.bmPlanes),
                       static_cast<BYTE>(description.bmBitsPixel), mask.data(), bits.data());
    result = *icon != nullptr;
  } while (false);

  if (old) SelectPalette(display, old, FALSE);
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(display);
  if (result && palette) {
    *palette = made;
  } else if (made) {
    DeleteObject(made);
  }
  return result;
}
