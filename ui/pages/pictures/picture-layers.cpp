// Layers of a picture control: bitmaps from the resource module (through the
// picture's palette for 256-colour ones) or from DIBs in memory, drawn in
// list order over a background, off-screen with magenta as the transparent
// colour or straight onto the control; the captured background of a
// control and its invalidation.
#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/os-version.h>

#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "picture-internal.h"

namespace {

// The number of colour-table entries of a DIB: biClrUsed, or for 0 the full
// table of 1, 4 and 8 bits (none above).
DWORD DibColorCount(const BITMAPINFOHEADER* header) {
  if (header->biClrUsed) return header->biClrUsed;
  if (header->biBitCount <= 8) return 1u << header->biBitCount;
  return 0;
}

bool IsPaletteDib(const BITMAPINFOHEADER* header) {
  return header->biClrUsed == 256 || (header->biClrUsed == 0 && header->biBitCount == 8);
}

// A bitmap compatible with the control's DC made from the DIB's bits, with
// the palette selected and realised in a memory DC while it is set.
HBITMAP CreateBitmapWithPalette(HWND control, const BITMAPINFOHEADER* header, HPALETTE palette) {
  HDC screen = GetDC(control);
  if (!screen) return nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = nullptr;
  if (memory) {
    HPALETTE old = palette ? SelectPalette(memory, palette, FALSE) : nullptr;
    if (palette) RealizePalette(memory);
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    bitmap = CreateCompatibleBitmap(screen, header->biWidth, height);
    if (bitmap) {
      const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize + DibColorCount(header) * 4;
      if (!SetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits,
                     reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS)) {
        DeleteObject(bitmap);
        bitmap = nullptr;
      }
    }
    if (old) SelectPalette(memory, old, FALSE);
    DeleteDC(memory);
  }
  ReleaseDC(control, screen);
  return bitmap;
}

// A DIB of the palette kind: the picture palette is made from its colour
// table when the picture has none yet.
HBITMAP PaletteBitmap(HWND control, const BITMAPINFOHEADER* header, HPALETTE* palette, WORD* status) {
  if (palette && !*palette) {
    *palette = CreateDibPalette(header);
    if (!*palette) {
      *status = PICTURE_NO_MEMORY;
      return nullptr;
    }
  }
  HBITMAP bitmap = CreateBitmapWithPalette(control, header, palette ? *palette : nullptr);
  *status = bitmap ? PICTURE_OK : PICTURE_GDI_FAILED;
  return bitmap;
}

// Every pixel of a 16- or 32-bit mask that is not white becomes black.
bool ReduceMaskToTwoColours(HDC dc, HBITMAP mask, LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* pixels = static_cast<DWORD*>(GlobalAlloc(GPTR, count * 4));
  if (!pixels) return false;
  bool ok = GetDIBits(dc, mask, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS) != 0;
  if (ok) {
    for (size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0;
    ok = SetDIBits(dc, mask, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS) != 0;
  }
  GlobalFree(pixels);
  return ok;
}

// A layer drawn through the colour key: the mask is white exactly where the
// layer is magenta, so the destination stays there and the layer's other
// pixels replace it.
bool DrawKeyedLayer(HDC target, const PictureLayer& layer) {
  BITMAP info{};
  if (!GetObjectW(layer.bitmap, sizeof info, &info)) return false;
  const LONG width = info.bmWidth, height = info.bmHeight;
  HDC layerDc = CreateCompatibleDC(target);
  HDC maskDc = CreateCompatibleDC(target);
  HBITMAP mask = CreateCompatibleBitmap(target, width, height);
  bool ok = layerDc && maskDc && mask;
  HGDIOBJ oldLayer = nullptr, oldMask = nullptr;
  if (ok) {
    oldLayer = SelectObject(layerDc, layer.bitmap);
    oldMask = SelectObject(maskDc, mask);
    HBRUSH magenta = CreateSolidBrush(PICTURE_COLOR_KEY);
    RECT all{0, 0, width, height};
    ok = magenta && FillRect(maskDc, &all, magenta);
    if (magenta) DeleteObject(magenta);
    ok = ok && PatBlt(maskDc, 0, 0, width, height, DSTINVERT) &&
         BitBlt(maskDc, 0, 0, width, height, layerDc, 0, 0, SRCINVERT);
    if (ok && (info.bmBitsPixel == 16 || info.bmBitsPixel == 32 || GetDeviceCaps(maskDc, BITSPIXEL) >= 16)) {
      SelectObject(maskDc, oldMask);
      ok = ReduceMaskToTwoColours(maskDc, mask, width, height);
      oldMask = SelectObject(maskDc, mask);
    }
    ok = ok && BitBlt(target, layer.x, layer.y, width, height, maskDc, 0, 0, SRCAND) &&
         PatBlt(maskDc, 0, 0, width, height, DSTINVERT) &&
         BitBlt(layerDc, 0, 0, width, height, maskDc, 0, 0, SRCAND) &&
         BitBlt(target, layer.x, layer.y, width, height, layerDc, 0, 0, SRCPAINT);
    SelectObject(layerDc, oldLayer);
    SelectObject(maskDc, oldMask);
  }
  if (mask) DeleteObject(mask);
  if (maskDc) DeleteDC(maskDc);
  if (layerDc) DeleteDC(layerDc);
  return ok;
}

bool DrawPlainLayer(HDC target, const PictureLayer& layer) {
  BITMAP info{};
  if (!GetObjectW(layer.bitmap, sizeof info, &info)) return false;
  HDC source = CreateCompatibleDC(target);
  if (!source) return false;
  HGDIOBJ old = SelectObject(source, layer.bitmap);
  const bool ok = BitBlt(target, layer.x, layer.y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  return ok;
}

// The background: the pattern of bitmap 374, the control's captured
// background, or the button face.
void FillPictureBackground(HDC dc, HWND control, const RECT* rect, COLORREF color) {
  if (color == PICTURE_BACKGROUND_PATTERN) {
    WORD status = 0;
    HBITMAP pattern = LoadPictureBitmap(GetResourceModule(), control, PICTURE_PATTERN_BITMAP, nullptr, &status);
    if (pattern) {
      HBRUSH brush = CreatePatternBrush(pattern);
      if (brush) {
        FillRect(dc, rect, brush);
        DeleteObject(brush);
      }
      DeleteObject(pattern);
      return;
    }
  } else if (color == PICTURE_BACKGROUND_CAPTURED && control) {
    ControlRecord* record = FindControlRecord(ControlUiSession(control), control);
    if (record && record->second) {
      HDC source = CreateCompatibleDC(dc);
      if (source) {
        HGDIOBJ old = SelectObject(source, record->second);
        BitBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, source, 0, 0,
               SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        return;
      }
    }
  }
  FillRect(dc, rect, GetSysColorBrush(COLOR_BTNFACE));
}

WORD DrawLayers(HDC dc, HWND control, const RECT* rect, const PictureLayer* layers, HPALETTE palette,
                BOOL offscreen, BOOL background, COLORREF backgroundColor) {
  if (!dc || !rect) return PICTURE_BAD_ARGUMENT;
  HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
  HDC target = dc;
  HBITMAP memoryBitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  WORD status = PICTURE_OK;
  if (offscreen) {
    target = CreateCompatibleDC(dc);
    memoryBitmap = target ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!memoryBitmap) status = PICTURE_GDI_FAILED;
    else oldBitmap = SelectObject(target, memoryBitmap);
    if (target && palette) SelectPalette(target, palette, FALSE);
  }
  RECT area = offscreen ? RECT{0, 0, width, height} : *rect;
  if (status == PICTURE_OK && background) FillPictureBackground(target, control, &area, backgroundColor);
  const bool mirrored = (GetLayout(dc) & LAYOUT_RTL) != 0;
  for (const PictureLayer* layer = layers; status == PICTURE_OK && layer && layer->bitmap; ++layer) {
    PictureLayer placed = *layer;
    if (mirrored) {
      BITMAP info{};
      GetObjectW(layer->bitmap, sizeof info, &info);
      placed.x = width - info.bmWidth - layer->x;
    }
    if (!offscreen) {
      placed.x += rect->left;
      placed.y += rect->top;
    }
    const bool ok = offscreen ? DrawKeyedLayer(target, placed) : DrawPlainLayer(target, placed);
    if (!ok) status = PICTURE_GDI_FAILED;
  }
  if (offscreen && status == PICTURE_OK &&
      !BitBlt(dc, rect->left, rect->top, width, height, target, 0, 0, SRCCOPY)) {
    status = PICTURE_GDI_FAILED;
  }
  if (offscreen) {
    if (oldBitmap) SelectObject(target, oldBitmap);
    if (memoryBitmap) DeleteObject(memoryBitmap);
    if (target) DeleteDC(target);
  }
  if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
  return status;
}

}  // namespace

BOOL IsCompleteDib(const BITMAPINFOHEADER* dib, DWORD size) {
  if (!dib || size < sizeof(BITMAPINFOHEADER) || dib->biSize < sizeof(BITMAPINFOHEADER) || dib->biSize > size)
    return FALSE;
  if (dib->biWidth <= 0 || dib->biWidth > 16384 || dib->biHeight == 0 || dib->biHeight < -16384 ||
      dib->biHeight > 16384 || dib->biPlanes != 1 || dib->biCompression != BI_RGB)
    return FALSE;
  const WORD bits = dib->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return FALSE;
  const DWORD colors = DibColorCount(dib);
  if (colors > 256 || (bits <= 8 && colors > (1u << bits))) return FALSE;
  const ULONGLONG height = dib->biHeight < 0 ? -static_cast<LONGLONG>(dib->biHeight) : dib->biHeight;
  const ULONGLONG stride = ((static_cast<ULONGLONG>(dib->biWidth) * bits + 31) / 32) * 4;
  const ULONGLONG needed = dib->biSize + static_cast<ULONGLONG>(colors) * 4 + stride * height;
  return needed <= size;
}

PictureLayer* AllocPictureLayers(LONG capacity) {
  if (capacity < 0) return nullptr;
  return static_cast<PictureLayer*>(GlobalAlloc(GPTR, sizeof(PictureLayer) * (static_cast<size_t>(capacity) + 1)));
}

void FreePictureLayers(PictureLayer* layers) {
  if (!layers) return;
  for (PictureLayer* layer = layers; layer->bitmap; ++layer) DeleteObject(layer->bitmap);
  GlobalFree(layers);
}

HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header) {
  if (!header) return nullptr;
  const DWORD colors = DibColorCount(header);
  if (colors == 0 || colors > 256) return nullptr;
  const size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * colors;
  auto* logical = static_cast<LOGPALETTE*>(GlobalAlloc(GPTR, bytes));
  if (!logical) return nullptr;
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(colors);
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
  for (DWORD i = 0; i < colors; ++i) {
    logical->palPalEntry[i].peRed = table[i].rgbRed;
    logical->palPalEntry[i].peGreen = table[i].rgbGreen;
    logical->palPalEntry[i].peBlue = table[i].rgbBlue;
    logical->palPalEntry[i].peFlags = 0;
  }
  HPALETTE palette = CreatePalette(logical);
  GlobalFree(logical);
  return palette;
}

HBITMAP LoadPictureBitmap(HMODULE module, HWND control, WORD id, HPALETTE* palette, WORD* status) {
  WORD ignored = 0;
  if (!status) status = &ignored;
  *status = PICTURE_NO_RESOURCE;
  if (!module) return nullptr;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
  if (!header || !IsCompleteDib(header, SizeofResource(module, found))) {
    if (loaded) FreeResource(loaded);
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  if (IsPaletteDib(header)) {
    bitmap = PaletteBitmap(control, header, palette, status);
  } else {
    bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    *status = bitmap ? PICTURE_OK : PICTURE_GDI_FAILED;
  }
  FreeResource(loaded);
  return bitmap;
}

HBITMAP CreateBitmapFromDib(HWND control, const BITMAPINFOHEADER* dib, DWORD size, HPALETTE* palette, WORD* status) {
  WORD ignored = 0;
  if (!status) status = &ignored;
  *status = PICTURE_BAD_ARGUMENT;
  if (!IsCompleteDib(dib, size)) return nullptr;
  if (IsPaletteDib(dib)) return PaletteBitmap(control, dib, palette, status);
  DWORD colors = dib->biClrUsed;
  if (!colors && dib->biBitCount == 1) colors = 2;
  if (!colors && dib->biBitCount == 4) colors = 16;
  HDC screen = GetDC(nullptr);
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + colors * 4;
  HBITMAP bitmap = screen ? CreateDIBitmap(screen, dib, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(dib),
                                           DIB_RGB_COLORS)
                          : nullptr;
  if (screen) ReleaseDC(nullptr, screen);
  *status = bitmap ? PICTURE_OK : PICTURE_GDI_FAILED;
  return bitmap;
}

WORD DrawPictureLayers(HDC dc, const RECT* rect, const PictureLayer* layers, HPALETTE palette, BOOL offscreen,
                       BOOL background, COLORREF backgroundColor) {
  return DrawLayers(dc, WindowFromDC(dc), rect, layers, palette, offscreen, background, backgroundColor);
}

WORD DrawControlPictureLayers(HWND control, HDC dc, const RECT* rect, const PictureLayer* layers, HPALETTE palette,
                              BOOL offscreen, BOOL background, COLORREF backgroundColor) {
  return DrawLayers(dc, control, rect, layers, palette, offscreen, background, backgroundColor);
}

WORD PaintPictureLayers(HWND control, const PictureLayer* layers, HPALETTE palette, BOOL offscreen,
                        BOOL background, COLORREF backgroundColor) {
  if (!control) return PICTURE_BAD_ARGUMENT;
  HDC dc = GetDC(control);
  if (!dc) return PICTURE_GDI_FAILED;
  RECT client{};
  GetClientRect(control, &client);
  const WORD status = DrawLayers(dc, control, &client, layers, palette, offscreen, background, backgroundColor);
  ReleaseDC(control, dc);
  return status;
}

// The control record's first member stays empty: the captured picture is
// the bitmap alone (second), selected into a memory DC only while it is
// copied, so that removing the record deletes it.
WORD CapturePictureBackground(HWND control, BOOL recapture) {
  UiSession* ui = ControlUiSession(control);
  if (!control || !ui) return PICTURE_BAD_ARGUMENT;
  if (FindControlRecord(ui, control) || !IsXpOrLater()) return PICTURE_OK;
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  if (!dc) return PICTURE_GDI_FAILED;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
  WORD status = PICTURE_GDI_FAILED;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    ControlRecord* record = copied ? AddControlRecord(ui, control, GetDlgCtrlID(control)) : nullptr;
    if (record) {
      record->second = bitmap;
      record->value1 = recapture ? 1 : 0;  // the re-capture mark
      record->value2 = 0;                  // the captured mark
      status = PICTURE_OK;
    } else {
      DeleteObject(bitmap);
    }
  }
  if (memory) DeleteDC(memory);
  ReleaseDC(control, dc);
  return status;
}

void InvalidatePicture(HWND page, LONG controlId) {
  HWND control = page ? GetDlgItem(page, controlId) : nullptr;
  if (!control) return;
  ControlRecord* record = FindControlRecord(ControlUiSession(control), control);
  if (IsXpOrLater() && record && record->value1) {
    // The page repaints what lies under the control before the control is
    // erased (and captures it again) and painted.
    record->value1 = 0;
    record->value2 = 1;
    RECT area{};
    GetWindowRect(control, &area);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&area), 2);
    InvalidateRect(page, &area, TRUE);
    return;
  }
  InvalidateRect(control, nullptr, FALSE);
}
