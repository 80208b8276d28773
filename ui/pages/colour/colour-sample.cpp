// The colour sample of the colour adjustment (control 1282): bitmap 373 of
// the resource module, a 256-colour picture whose colour table entries 2 to
// 127 are the colours of its images (2-97), texts (98-113) and graphics
// (114-127). At every paint the entries are adjusted with the brightness,
// contrast and saturation the settings give them, so the sample shows what
// the adjustment does; the picture's pixels stay as they are.
#include <windows.h>
#include <win/ui.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <kemaro/drvcore/color-adjust.h>
#include <kemaro/drvcore/module-paths.h>

#include "colour-page.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Shows the effect of the colour settings by rebuilding the sample picture from the resource's own
// colours each time it is built. Activating the page puts the bitmap into a cache keyed by UI
// session, and leaving, applying or cancelling removes it. In between, BuildColorSamplePicture
// takes a copy of the cached header under the lock, adjusts one or three ranges of its colour
// table, and makes a palette and a bitmap from that copy. The cached table is never written to, so
// repeated adjustments do not add up. A picture requested before activation, or after the release,
// fails instead of loading the bitmap itself.
constexpr WORD kSampleBitmap = 373;

// What the page keeps of bitmap 373 while it is active: the locked
// resource and a copy of its header and colour table.
struct ColorSampleCache {
  HGLOBAL resource = nullptr;
  // Points into the locked resource and is valid only until that is freed. The pixels and the
  // original colours are read through it.
  const BITMAPINFOHEADER* dib = nullptr;
  DWORD size = 0;
  // Stays unadjusted; its length is also the offset of the pixels within the DIB.
  std::vector<BYTE> header;  // BITMAPINFOHEADER and colour table
};

std::mutex g_cacheLock;
// The session pointer serves only as a key here and is not dereferenced.
std::map<const UiSession*, ColorSampleCache> g_caches;

// A zero biClrUsed stands for the full table of the depth: 8 bits give 1 << 8 = 256 entries. Above
// 8 bits without biClrUsed there is no table to count.
DWORD ColourCount(const BITMAPINFOHEADER* header) {
  if (header->biClrUsed) return header->biClrUsed;
  return header->biBitCount <= 8 ? 1u << header->biBitCount : 0;
}

WORD LoadColorSampleCache(HMODULE module, const UiSession* ui) {
  if (!module || !ui) return PICTURE_BAD_ARGUMENT;
  std::lock_guard<std::mutex> hold(g_cacheLock);
  // A repeated activation keeps the entry it finds, so the resource is not loaded twice for one
  // session.
  if (g_caches.count(ui)) return PICTURE_OK;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSampleBitmap), RT_BITMAP);
  if (!found) return PICTURE_NO_RESOURCE;
  HGLOBAL resource = LoadResource(module, found);
  auto* dib = resource ? static_cast<const BITMAPINFOHEADER*>(LockResource(resource)) : nullptr;
  const DWORD size = SizeofResource(module, found);
  // The size test comes first, because the later tests read header fields. Other depths are
  // refused, since the adjustment works on table entries and not on pixels.
  if (!dib || size < sizeof(BITMAPINFOHEADER) || !IsCompleteDib(dib, size) || dib->biBitCount != 8) {
    if (resource) FreeResource(resource);
    return PICTURE_NO_RESOURCE;
  }
  ColorSampleCache cache;
  cache.resource = resource;
  cache.dib = dib;
  cache.size = size;
  // With a 40-byte header and 256 entries this is 40 + 256 x 4 = 1064 bytes.
  const DWORD bytes = dib->biSize + ColourCount(dib) * 4;
  cache.header.assign(reinterpret_cast<const BYTE*>(dib), reinterpret_cast<const BYTE*>(dib) + bytes);
  g_caches.emplace(ui, std::move(cache));
  return PICTURE_OK;
}

void ReleaseColorSampleCache(const UiSession* ui) {
  std::lock_guard<std::mutex> hold(g_cacheLock);
  auto it = g_caches.find(ui);
  // Having no entry is normal: closing a sheet can send more than one of the notifications that
  // release it.
  if (it == g_caches.end()) return;
  if (it->second.resource) FreeResource(it->second.resource);
  g_caches.erase(it);
}

bool Read(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value) {
  return ReadSettingLong(reinterpret_cast<LPBYTE>(settings), static_cast<LPBYTE>(printerData), id, value) != FALSE;
}

// The settings of a row type: brightness, contrast, saturation.
constexpr WORD kRowSettings[4][3] = {{275, 279, 283}, {276, 280, 284}, {277, 281, 285}, {274, 278, 282}};

// Adjusts colour-table entries [first, last] of the copy from the
// resource's own colours.
WORD AdjustColorSampleRange(PDEVMODEW settings, LPVOID printerData, const BITMAPINFOHEADER* dib,
                            std::vector<BYTE>* header, DWORD first, DWORD last, int rowType) {
  LONG values[3] = {}, mode = 0, quality = 0;
  // Row type 2, for example, reads 277, 281 and 285 into brightness, contrast and saturation, in
  // that order.
  for (int i = 0; i < 3; ++i)
    if (!Read(settings, printerData, kRowSettings[rowType][i], &values[i])) return PICTURE_SETTING_FAILED;
  if (!Read(settings, printerData, 270, &mode) || !Read(settings, printerData, 271, &quality))
    return PICTURE_SETTING_FAILED;
  const DWORD colours = ColourCount(dib);
  // Guards both the read from the resource's table and the write to the copy, which have the same
  // number of entries. A range ending at 127 needs at least 128.
  if (last >= colours) return PICTURE_BAD_ARGUMENT;
  const DWORD count = last - first + 1;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
  // Pixels of three bytes: blue, green, red.
  std::vector<BYTE> pixels(count * 3), out(count * 3);
  for (DWORD i = 0; i < count; ++i) {
    pixels[i * 3] = table[first + i].rgbBlue;
    pixels[i * 3 + 1] = table[first + i].rgbGreen;
    pixels[i * 3 + 2] = table[first + i].rgbRed;
  }
  // Monochrome printing has no contrast of its own.
  if (mode == 1) values[1] = 0;
  // With all three values at 0 the matrix is skipped and the colours pass through exactly.
  out = pixels;
  if (values[0] || values[1] || values[2]) {
    ColorAdjustMatrix matrix{};
    // The matrix takes saturation before contrast, while values[] holds contrast first, hence the
    // order 0, 2, 1.
    if (BuildColorAdjustMatrix(&matrix, static_cast<SHORT>(values[0]), static_cast<SHORT>(values[2]),
                               static_cast<SHORT>(values[1])) != 0)
      return PICTURE_BAD_ARGUMENT;
    ApplyColorAdjust(&matrix, pixels.data(), out.data(), count);
  }
  // Grey is made after the adjustment, so brightness and saturation still act on the coloured
  // original.
  if (mode == 1) {
    std::vector<BYTE> grey(count);
    RgbRowToGrey(out.data(), grey.data(), count, 1);
    for (DWORD i = 0; i < count; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = grey[i];
  }
  auto* copy = reinterpret_cast<RGBQUAD*>(header->data() + dib->biSize);
  for (DWORD i = 0; i < count; ++i) {
    copy[first + i].rgbBlue = out[i * 3];
    copy[first + i].rgbGreen = out[i * 3 + 1];
    copy[first + i].rgbRed = out[i * 3 + 2];
  }
  return PICTURE_OK;
}

// A bitmap of the DIB's pixels with the adjusted colour table, drawn through
// the palette of that table.
HBITMAP SampleBitmap(HWND control, const std::vector<BYTE>& header, const BITMAPINFOHEADER* dib, HPALETTE palette) {
  HDC screen = GetDC(control);
  if (!screen) return nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = nullptr;
  if (memory) {
    HPALETTE old = SelectPalette(memory, palette, FALSE);
    RealizePalette(memory);
    // A top-down DIB has a negative height. The bitmap and the line count need the positive one;
    // the header keeps its sign, so SetDIBits still reads the rows in the right direction.
    const LONG height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    // Made for the screen DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome result.
    bitmap = CreateCompatibleBitmap(screen, dib->biWidth, height);
    const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + header.size();
    if (bitmap && !SetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits,
                             reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS)) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
    // The palette has to leave the DC before the caller can delete it.
    if (old) SelectPalette(memory, old, FALSE);
    DeleteDC(memory);
  }
  ReleaseDC(control, screen);
  return bitmap;
}

bool IsNotify(UINT message, LPARAM lParam, int code) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (message != WM_NOTIFY) return false;
  // WM_NOTIFY without a header counts as the page's activation and as no other code.
  if (!header) return code == PSN_SETACTIVE;
  return header->code == static_cast<UINT>(code);
}

}  // namespace

WORD BuildColorSamplePicture(HMODULE, HWND control, HWND page, LONG, PDEVMODEW settings, LPVOID printerData,
                             PictureLayer** layers, HPALETTE* palette) {
  // Both results are cleared before any check, so a failed call leaves null in them. On success
  // the caller receives the bitmap in the layer list, and the palette.
  if (layers) *layers = nullptr;
  if (palette) *palette = nullptr;
  if (!control || !settings || !layers || !palette) return PICTURE_BAD_ARGUMENT;
  LONG separate = 0;
  if (!Read(settings, printerData, 1314, &separate)) return PICTURE_SETTING_FAILED;
  UiSession* ui = GetUiSession(page);
  if (!ui) ui = GetUiSession(control);
  std::vector<BYTE> header;
  const BITMAPINFOHEADER* dib = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_cacheLock);
    auto it = g_caches.find(ui);
    // Without the cache of the page's activation no sample is drawn.
    if (it == g_caches.end()) return PICTURE_BAD_ARGUMENT;
    // Copied under the lock, so the adjustment below works without holding it.
    header = it->second.header;
    dib = it->second.dib;
  }
  struct Range {
    DWORD first, last;
    int rowType;
  };
  // The three ranges join without a gap and cover the same entries as the single one: 96 + 16 + 14
  // = 126. Entries 0 and 1 are in neither list and keep their colours.
  const Range separately[] = {{2, 97, 2}, {98, 113, 0}, {114, 127, 1}};
  const Range together[] = {{2, 127, 3}};
  const Range* ranges = separate == 1 ? separately : together;
  const size_t count = separate == 1 ? 3 : 1;
  for (size_t i = 0; i < count; ++i) {
    const WORD status =
        AdjustColorSampleRange(settings, printerData, dib, &header, ranges[i].first, ranges[i].last, ranges[i].rowType);
    // No GDI object exists yet, so an early return has nothing to free.
    if (status != PICTURE_OK) return status;
  }
  // Must follow the loop, as the palette is taken from the adjusted table.
  HPALETTE made = CreateDibPalette(reinterpret_cast<const BITMAPINFOHEADER*>(header.data()));
  if (!made) return PICTURE_NO_MEMORY;
  HBITMAP bitmap = SampleBitmap(control, header, dib, made);
  PictureLayer* list = bitmap ? AllocPictureLayers(1) : nullptr;
  if (!list) {
    if (bitmap) DeleteObject(bitmap);
    DeleteObject(made);
    // The handle is compared only as a value here, after its deletion, to tell a failed list from
    // a failed bitmap.
    return bitmap ? PICTURE_NO_MEMORY : PICTURE_GDI_FAILED;
  }
  list[0] = {bitmap, 0, 0};
  *layers = list;
  *palette = made;
  return PICTURE_OK;
}

LONG ColourSampleItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = GetUiSession(page);
  // The cache is filled before the picture handler sees the activation and dropped after it has
  // seen the end, so it exists throughout the handler's own work.
  if (ui && IsNotify(message, lParam, PSN_SETACTIVE)) LoadColorSampleCache(GetResourceModule(), ui);
  const LONG result = PictureItemHandler(context, message, wParam, lParam, control, params);
  if (ui && (IsNotify(message, lParam, PSN_KILLACTIVE) || IsNotify(message, lParam, PSN_APPLY) ||
             IsNotify(message, lParam, PSN_RESET)))
    ReleaseColorSampleCache(ui);
  if (message == UI_MSG_REFRESH && page) InvalidateRect(GetDlgItem(page, COLOUR_ID_SAMPLE), nullptr, FALSE);
  return result;
}
