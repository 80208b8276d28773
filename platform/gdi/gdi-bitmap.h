// A bitmap: device-dependent (rows top-down, WORD-aligned, as GetBitmapBits
// gives them) or a DIB section (rows DWORD-aligned, bottom-up unless the
// header's height was negative, at an address the caller holds).
#pragma once

#include <memory>
#include <vector>

#include "gdi/gdi-objects.h"
#include "gdi/gdi-pixels.h"

namespace kemaro::platform::gdi {

class Bitmap : public GdiObject {
 public:
  // Null (with the last error set) when the size is out of range or no
  // memory is left. Pixels start zero.
  static std::shared_ptr<Bitmap> make(LONG width, LONG height, PixelFormat format, bool dib, bool top_down);

  LONG width() const { return width_; }
  LONG height() const { return height_; }
  DWORD stride() const { return stride_; }
  bool dib() const { return dib_; }
  bool top_down() const { return top_down_; }
  // A 1-bit device-dependent bitmap: its bits meet the DC's text and
  // background colours when blitted to or from colour.
  bool monochrome() const { return !dib_ && format.bpp == 1; }

  // Row y counted from the top of the picture.
  BYTE* row(LONG y) { return pixels_.get() + static_cast<size_t>(stride_) * storage_row(y); }
  const BYTE* row(LONG y) const { return pixels_.get() + static_cast<size_t>(stride_) * storage_row(y); }
  BYTE* bits() { return pixels_.get(); }
  const BYTE* bits() const { return pixels_.get(); }
  size_t size_bytes() const { return size_bytes_; }

  uint32_t native(LONG x, LONG y) const { return read_native(row(y), x, format.bpp); }
  void set_native(LONG x, LONG y, uint32_t v) { write_native(row(y), x, format.bpp, v); }
  uint32_t colour(LONG x, LONG y) const { return native_to_rgb(format, native(x, y)); }
  bool contains(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // A copy with the same format, layout and pixels.
  std::shared_ptr<Bitmap> clone() const;

  PixelFormat format;

 private:
  Bitmap() : GdiObject(Kind::bitmap) {}
  LONG storage_row(LONG y) const { return dib_ && !top_down_ ? height_ - 1 - y : y; }

  LONG width_ = 0;
  LONG height_ = 0;
  DWORD stride_ = 0;
  bool dib_ = false;
  bool top_down_ = false;
  struct FreePixels {
    void operator()(BYTE* p) const;
  };
  // Allocated once: a DIB section's address never moves. Zeroed by calloc,
  // which for a large bitmap (a window's picture) takes pages the system
  // gives zeroed instead of writing every byte.
  std::unique_ptr<BYTE[], FreePixels> pixels_;
  size_t size_bytes_ = 0;
};

// The stock 1x1 monochrome bitmap every memory DC starts with.
std::shared_ptr<Bitmap> default_bitmap();
// The screen behind every display DC: 32 bits, as large as the display's
// GetDeviceCaps answers, made on first use.
std::shared_ptr<Bitmap> screen_bitmap();

}  // namespace kemaro::platform::gdi
