// Logical palettes and their selection into DCs.
#include <algorithm>

#include "gdi/gdi-dc.h"

using namespace kemaro::platform::gdi;

namespace {

// CreatePalette refuses a LOGPALETTE with another palVersion.
constexpr WORD kPaletteVersion = 0x300;

}  // namespace

// The caller's block must hold palNumEntries entries after the header, as they are all copied. The
// palette belongs to no one else until insert_object, so the lock can wait until then.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != kPaletteVersion || plpal->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto palette = std::make_shared<Palette>();
  palette->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(insert_object(std::move(palette)));
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  GdiLock lock(gdi_mutex());
  auto palette = lookup_as<Palette>(hpal);
  if (!palette) return 0;
  const UINT count = static_cast<UINT>(palette->entries.size());
  // Without a buffer the answer is the palette's size.
  if (!pPalEntries) return count;
  // Must come before the subtraction below, which is unsigned and would wrap round for a start
  // past the end.
  if (iStart >= count) return 0;
  // Clips the run to the palette: with 20 entries, a start of 16 and a request for 10, 4 are
  // copied and 4 is the answer.
  const UINT n = std::min(cEntries, count - iStart);
  std::copy_n(palette->entries.begin() + iStart, n, pPalEntries);
  return n;
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries) {
  GdiLock lock(gdi_mutex());
  auto palette = lookup_as<Palette>(hpal);
  // Stock palettes are shared, so their entries stay as they are.
  if (!palette || !pPalEntries || palette->stock) return 0;
  const UINT count = static_cast<UINT>(palette->entries.size());
  if (iStart >= count) return 0;
  const UINT n = std::min(cEntries, count - iStart);
  // Only the palette changes here. A DIB section's colour table gets the new colours when
  // RealizePalette next runs on its DC.
  std::copy_n(pPalEntries, n, palette->entries.begin() + iStart);
  return n;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  GdiLock lock(gdi_mutex());
  auto palette = lookup_as<Palette>(h);
  if (!palette) return CLR_INVALID;
  std::vector<RGBQUAD> table;
  // Entries are turned into RGBQUADs in the same order, so the position nearest_index finds is
  // also the palette index.
  for (const auto& e : palette->entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  return nearest_index(table, rgb_of(color));
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  auto palette = lookup_as<Palette>(hPal);
  if (!dc || !palette) return nullptr;
  // Read before reselect replaces the slot; null when the DC had no palette.
  auto previous = static_cast<HPALETTE>(dc->palette ? handle_of(dc->palette.get()) : nullptr);
  reselect(dc->palette, std::move(palette));
  return previous;
}

UINT WINAPI RealizePalette(HDC hdc) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return GDI_ERROR;
  // No palette or a stock one leaves nothing to realise, which is 0 and not an error.
  if (!dc->palette || dc->palette->stock) return 0;
  const auto& entries = dc->palette->entries;
  // A memory DC holding a DIB section of up to 8 bits takes the palette's
  // colours into the section's colour table; the true-colour display shows
  // every colour as it is.
  Bitmap* bitmap = dc->bitmap.get();
  if (dc->memory() && bitmap && bitmap->dib() && bitmap->format.bpp <= 8) {
    auto& colours = bitmap->format.colours;
    // The shorter of the two tables sets the limit: a 20-entry palette on a 256-colour section
    // replaces colours 0 to 19 and leaves the other 236. The pixels keep their indices, so the
    // picture changes its colours without being redrawn.
    const size_t n = std::min(colours.size(), entries.size());
    for (size_t i = 0; i < n; ++i) colours[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    return static_cast<UINT>(n);
  }
  return static_cast<UINT>(entries.size());
}
