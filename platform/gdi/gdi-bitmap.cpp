/*
 * Makes and copies the pixel stores behind Bitmap, and holds the two bitmaps shared by the whole
 * layer. Construction runs through make, which checks size and depth before it allocates, so clone
 * and the shared bitmaps obey the same limits. The default bitmap is entered in the object table
 * and so has a handle; the screen bitmap is reached only through its function.
 */
#include "gdi/gdi-bitmap.h"

#include <cstdlib>
#include <cstring>

#include <new>

#include "gdi/gdi-device-caps.h"

namespace kemaro::platform::gdi {
namespace {

// The largest pixel store the layer makes for one bitmap.
constexpr uint64_t kMaxBitmapBytes = 1ull << 30;

}  // namespace

std::shared_ptr<Bitmap> Bitmap::make(LONG width, LONG height, PixelFormat format, bool dib, bool top_down) {
  if (width <= 0 || height <= 0 || !is_supported_bpp(format.bpp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD stride = row_bytes(width, format.bpp, dib ? 4 : 2);
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (stride == 0 || bytes > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    std::shared_ptr<Bitmap> bitmap(new Bitmap());
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->stride_ = stride;
    bitmap->dib_ = dib;
    bitmap->top_down_ = top_down;
    bitmap->format = std::move(format);
    bitmap->pixels_.reset(static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1)));
    // Sends a failed calloc down the same path as a failed new.
    if (!bitmap->pixels_) throw std::bad_alloc();
    bitmap->size_bytes_ = static_cast<size_t>(bytes);
    return bitmap;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void Bitmap::FreePixels::operator()(BYTE* p) const { std::free(p); }

std::shared_ptr<Bitmap> Bitmap::clone() const {
  auto copy = make(width_, height_, format, dib_, top_down_);
  if (copy) std::memcpy(copy->pixels_.get(), pixels_.get(), size_bytes_);
  return copy;
}

std::shared_ptr<Bitmap> default_bitmap() {
  static std::shared_ptr<Bitmap>* bitmap = [] {
    auto* b = new std::shared_ptr<Bitmap>(Bitmap::make(1, 1, device_format(1), false, false));
    (*b)->stock = true;
    insert_object(*b);
    return b;
  }();
  return *bitmap;
}

std::shared_ptr<Bitmap> screen_bitmap() {
  // The lock guards the first use, as the pointer is tested and set by hand. A failed make leaves
  // it null, so the next call tries again.
  GdiLock lock(gdi_mutex());
  static std::shared_ptr<Bitmap>* screen = nullptr;
  if (!screen) {
    auto bitmap = Bitmap::make(display_caps(HORZRES), display_caps(VERTRES), device_format(32), false, false);
    if (!bitmap) return nullptr;
    screen = new std::shared_ptr<Bitmap>(std::move(bitmap));
  }
  return *screen;
}

}  // namespace kemaro::platform::gdi
