// Small owners of GDI handles and builders of packed DIBs for the gdi tests.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace gdi_test {

struct Dc {
  HDC h;
  explicit Dc(HDC dc) : h(dc) {}
  ~Dc() {
    if (h) DeleteDC(h);
  }
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;
  operator HDC() const { return h; }
};

struct Object {
  HGDIOBJ h;
  explicit Object(HGDIOBJ o) : h(o) {}
  ~Object() {
    if (h) DeleteObject(h);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  operator HGDIOBJ() const { return h; }
  HBITMAP bitmap() const { return static_cast<HBITMAP>(h); }
};

// A memory DC compatible with the display holding a 32-bit DIB section of
// width x height, every pixel `fill` (0x00RRGGBB), rows top-down.
struct Canvas {
  Dc dc{CreateCompatibleDC(nullptr)};
  uint32_t* pixels = nullptr;
  int width, height;
  Object bitmap;
  HGDIOBJ old = nullptr;

  Canvas(int w, int h, uint32_t fill, WORD bpp = 32) : width(w), height(h), bitmap(make(w, h, bpp)) {
    old = SelectObject(dc, bitmap);
    if (bpp == 32)
      for (int i = 0; i < w * h; ++i) pixels[i] = fill;
  }
  ~Canvas() { SelectObject(dc, old); }
  uint32_t at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }

 private:
  HGDIOBJ make(int w, int h, WORD bpp) {
    // Room for a full colour table of zeros.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto& info = *reinterpret_cast<BITMAPINFO*>(block.data());
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bpp;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t*>(bits);
    return b;
  }
};

// A packed DIB: header, colour table (or masks), rows.
struct PackedDib {
  std::vector<BYTE> bytes;
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
  BITMAPINFOHEADER* header() { return &info()->bmiHeader; }
  BYTE* bits() { return bytes.data() + bits_offset; }
  size_t bits_offset = 0;
  DWORD stride = 0;

  PackedDib(LONG width, LONG height, WORD bpp, std::initializer_list<uint32_t> table_or_masks = {},
            DWORD compression = BI_RGB) {
    stride = ((width * bpp + 31) / 32) * 4;
    const LONG rows = height < 0 ? -height : height;
    bits_offset = sizeof(BITMAPINFOHEADER) + 4 * table_or_masks.size();
    bytes.assign(bits_offset + stride * rows, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bpp;
    h.biCompression = compression;
    h.biClrUsed = compression == BI_RGB ? static_cast<DWORD>(table_or_masks.size()) : 0;
    std::memcpy(bytes.data(), &h, sizeof(h));
    size_t at = sizeof(h);
    for (uint32_t v : table_or_masks) {
      std::memcpy(bytes.data() + at, &v, 4);
      at += 4;
    }
  }
  // Row y counted from the top of the picture.
  BYTE* row(LONG y) {
    const LONG rows = header()->biHeight < 0 ? -header()->biHeight : header()->biHeight;
    return bits() + stride * (header()->biHeight < 0 ? y : rows - 1 - y);
  }
};

// The 32-bit colours (0x00RRGGBB, top-down) of a bitmap read back with GetDIBits.
inline std::vector<uint32_t> read_back(HBITMAP bitmap, int width, int height) {
  Dc screen(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(width * height, 0xDEADBEEF);
  if (GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != height) return {};
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace gdi_test
