// SelectObject, DeleteObject, GetObject and the stock objects.
#include <cstring>

#include "gdi/gdi-dc.h"
#include "gdi/gdi-draw-objects.h"
#include "gdi/gdi-icon.h"

using namespace kemaro::platform::gdi;

namespace {

// Puts an object into a DC slot and gives the handle that was there, which SelectObject passes on
// to its caller. The old handle is read before reselect runs, because the slot names the new
// object afterwards. An empty slot gives null.
template <typename T>
HGDIOBJ select_into(std::shared_ptr<T>& slot, std::shared_ptr<T> object) {
  HGDIOBJ previous = slot ? handle_of(slot.get()) : nullptr;
  reselect(slot, std::move(object));
  return previous;
}

// GetObject's answer for a bitmap: DIBSECTION for a DIB section when there
// is room for one, else BITMAP.
int bitmap_object(const Bitmap& bitmap, int size, LPVOID out) {
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = bitmap.width();
  bm.bmHeight = bitmap.height();
  bm.bmWidthBytes = static_cast<LONG>(bitmap.stride());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = bitmap.format.bpp;
  // Pixel memory is exposed for a DIB section only; a device-dependent bitmap reports null bits.
  bm.bmBits = bitmap.dib() ? const_cast<BYTE*>(bitmap.bits()) : nullptr;
  // Without a buffer the answer is the size to allocate, and it matches the larger structure for a
  // DIB section.
  if (!out) return bitmap.dib() ? sizeof(DIBSECTION) : sizeof(BITMAP);
  // A DIB section whose buffer is too small for DIBSECTION falls through and is described by a
  // plain BITMAP.
  if (bitmap.dib() && size >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = bitmap.width();
    // The sign carries the row order: a top-down section of 100 rows reports -100, a bottom-up one
    // 100.
    ds.dsBmih.biHeight = bitmap.top_down() ? -bitmap.height() : bitmap.height();
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = bitmap.format.bpp;
    // Only 16 and 32 bits have channel masks, so these depths report BI_BITFIELDS and copy the
    // three masks; for the others dsBitfields stays zero.
    const bool fields = bitmap.format.bpp == 16 || bitmap.format.bpp == 32;
    ds.dsBmih.biCompression = fields ? BI_BITFIELDS : BI_RGB;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(bitmap.size_bytes());
    ds.dsBmih.biClrUsed = static_cast<DWORD>(bitmap.format.colours.size());
    if (fields) std::memcpy(ds.dsBitfields, bitmap.format.masks, sizeof(ds.dsBitfields));
    std::memcpy(out, &ds, sizeof(ds));
    return sizeof(DIBSECTION);
  }
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, &bm, sizeof(bm));
  return sizeof(BITMAP);
}

}  // namespace

HGDIOBJ WINAPI GetStockObject(int i) {
  GdiLock lock(gdi_mutex());
  // The palette is tested by its index first; brushes and then the other drawing objects are asked
  // in turn, and a null answer moves on to the next.
  if (i == DEFAULT_PALETTE) return handle_of(default_palette().get());
  if (auto brush = stock_brush(i)) return handle_of(brush.get());
  if (auto object = stock_drawing_object(i)) return handle_of(object.get());
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return nullptr;
  // The type is not known yet, so the plain lookup is used and the casts below choose the slot. A
  // null object fails both casts here.
  auto object = lookup_object(h);
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
    // Only a memory DC takes a bitmap, and a bitmap is in one DC at a time.
    if (!dc->memory()) return nullptr;
    // Reselecting the bitmap the DC already holds must succeed. Its own selection would otherwise
    // make the next test refuse it.
    if (bitmap == dc->bitmap) return h;
    // Stock bitmaps are exempt from the one-DC rule, so several DCs may hold the same one.
    if (bitmap->selections > 0 && !bitmap->stock) return nullptr;
    return select_into(dc->bitmap, std::move(bitmap));
  }
  if (auto brush = std::dynamic_pointer_cast<Brush>(object)) return select_into(dc->brush, std::move(brush));
  HGDIOBJ previous = nullptr;
  // The bool tells whether the object was dealt with, and the old handle comes back through
  // `previous`.
  if (select_drawing_object(*dc, hdc, object, previous)) return previous;
  // Palettes go through SelectPalette; anything else is not a GDI object.
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  GdiLock lock(gdi_mutex());
  auto object = lookup_object(ho);
  // Icons and DCs share the handle table but are not deleted through this function, so their
  // handles are refused like unknown ones.
  if (!object || object->kind() == Kind::icon || object->kind() == Kind::dc ||
      object->kind() == Kind::memory_dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success but keeps the object and its handle, since stock objects are shared by the
  // whole process.
  if (object->stock) return TRUE;
  // An object still selected into a DC stays.
  if (object->selections > 0) return FALSE;
  // Drops the handle and the table's reference. The memory goes when the last shared_ptr does,
  // here the local `object`, if nothing else holds one.
  return remove_object(ho);
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  GdiLock lock(gdi_mutex());
  auto object = lookup_object(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) return bitmap_object(*bitmap, c, pv);
  if (auto palette = std::dynamic_pointer_cast<Palette>(object)) {
    if (!pv) return sizeof(WORD);
    if (c < static_cast<int>(sizeof(WORD))) return 0;
    // The count fits a WORD because CreatePalette builds the entries from the 16-bit
    // palNumEntries.
    const WORD count = static_cast<WORD>(palette->entries.size());
    std::memcpy(pv, &count, sizeof(count));
    return sizeof(WORD);
  }
  if (auto brush = std::dynamic_pointer_cast<Brush>(object)) {
    if (!pv) return sizeof(LOGBRUSH);
    if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    const LOGBRUSH lb{brush->style, brush->colour, brush->hatch};
    std::memcpy(pv, &lb, sizeof(lb));
    return sizeof(LOGBRUSH);
  }
  // The returned bool decides whether the search ends here; `result` is handed to the caller as it
  // is.
  if (int result = 0; drawing_object_info(object, c, pv, result)) return result;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// Works without holding GdiLock: lookup_object locks for itself, the shared_ptr keeps the object
// alive, and a kind never changes after construction.
DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto object = lookup_object(h);
  if (!object || object->kind() == Kind::icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(object->kind());
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return nullptr;
  // The casts give the branches of the conditional one common pointer type, which the differing
  // classes would not have by themselves.
  const GdiObject* object = type == OBJ_BITMAP  ? static_cast<const GdiObject*>(dc->bitmap.get())
                            : type == OBJ_BRUSH ? static_cast<const GdiObject*>(dc->brush.get())
                            : type == OBJ_PAL   ? static_cast<const GdiObject*>(dc->palette.get())
                            : type == OBJ_PEN   ? dc->pen.get()
                            : type == OBJ_FONT  ? dc->font.get()
                                                : nullptr;
  // An empty slot and an unknown `type` end here alike, with the same error.
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return handle_of(object);
}

// The mask keeps the low 26 bits, so 0x02123456 passes unchanged. No lock is taken here, because
// the brush is private until insert_object, which locks for itself.
HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  // PALETTEINDEX and PALETTERGB keep their flag: the DC resolves them.
  return static_cast<HBRUSH>(insert_object(std::make_shared<Brush>(BS_SOLID, color & 0x03FFFFFF)));
}
