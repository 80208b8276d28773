// The stamp preview: a small sheet with the stamp of the working settings
// on it, placed with the arithmetic the printed stamp uses (the stamp
// transform), scaled so that 106 pixels stand for 202 mm.
#include <windows.h>
#include <win/gdi-draw.h>
#include <win/gdi-text.h>
#include <win/prsht.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/stamp-transform.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// The share of its height by which italic text is taken to lean past its measured width: text 20
// pixels high gains about 5.4.
constexpr FLOAT kItalicSlant = 0.2679492f;

// Widens a stored number by its own type, so a slot of 0xFFFF reads as -1 when it is a SHORT and
// as 65535 when it is a WORD. Text and LOGFONT slots are refused because they hold no number. On
// failure *value is left untouched, so callers set their default first.
bool ReadLong(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != 0) return false;
  switch (type) {
    case SETTING_TYPE_BYTE: *value = static_cast<BYTE>(slot); return true;
    case SETTING_TYPE_SHORT: *value = static_cast<SHORT>(slot); return true;
    case SETTING_TYPE_WORD: *value = static_cast<WORD>(slot); return true;
    case SETTING_TYPE_TEXT:
    case SETTING_TYPE_LOGFONT: return false;
    default: *value = static_cast<LONG>(static_cast<DWORD>(slot)); return true;
  }
}

LPCWSTR ReadText(PDEVMODEW settings, LPVOID printerData, WORD id) {
  return reinterpret_cast<LPCWSTR>(GetSettingAs(settings, printerData, id, SETTING_TYPE_TEXT));
}

// Moves each channel halfway to white. 0 becomes 128 and 255 becomes 127 + 128 = 255, so no
// channel can overflow its byte.
COLORREF Lighter(COLORREF c) {
  return RGB(GetRValue(c) / 2 + 128, GetGValue(c) / 2 + 128, GetBValue(c) / 2 + 128);
}

// The weights 85, 86 and 85 add up to 256, so the shift by 8 keeps white at 255 and black at 0;
// pure red becomes 84.
COLORREF Grey(COLORREF c) {
  const BYTE g = static_cast<BYTE>(((GetRValue(c) + GetBValue(c)) * 85 + GetGValue(c) * 86) >> 8);
  return RGB(g, g, g);
}

HWND PageOf(HWND control) { return GetParent(control); }

// The session is looked up on the control first and then on its parent, so both places of
// registration work.
UiSession* SessionOf(HWND control) {
  UiSession* ui = GetUiSession(control);
  return ui ? ui : GetUiSession(PageOf(control));
}

}  // namespace

// Fills 0 to 6 with the colour choices, 7 with the stamp's own colour and 8 to 15 with the lighter
// form of the entry eight places before. Without setting 301 it returns FALSE, with the first
// seven entries already written. textColor may be null.
BOOL BuildStampPreviewColors(PDEVMODEW settings, LPVOID printerData, BOOL grey, COLORREF colors[16],
                             COLORREF* textColor) {
  if (!settings || !colors) return FALSE;
  for (int i = 0; i < 7; ++i) {
    COLORREF c = 0;
    if (!GetColorChoiceRgb(0, &c, i)) c = 0;
    colors[i] = c & 0xFFFFFF;
  }
  LONG stamp = 0, lighter = 0;
  if (!ReadLong(settings, printerData, 301, &stamp)) return FALSE;
  colors[7] = static_cast<COLORREF>(stamp) & 0xFFFFFF;
  for (int i = 0; i < 8; ++i) colors[8 + i] = Lighter(colors[i]);
  // Greying comes after the lighter half is derived, so one pass converts both halves.
  if (grey)
    for (int i = 0; i < 16; ++i) colors[i] = Grey(colors[i]);
  // The result is ignored on purpose of the default: if setting 1287 can't be read, lighter stays
  // 0 and the full colour at index 7 is used instead of index 15.
  ReadLong(settings, printerData, 1287, &lighter);
  if (textColor) *textColor = colors[lighter ? 15 : 7];
  return TRUE;
}

// Draws the sheet first, then the stamp over it. FALSE means the sheet could not be drawn; once it
// is there, a missing or unusable stamp setting still returns TRUE, so the window procedure copies
// the bare sheet to the screen.
BOOL DrawStampPreview(HMODULE module, HWND control, HDC dc, const RECT* client, PDEVMODEW settings,
                      LPVOID printerData, BOOL grey, COLORREF backgroundColor) {
  if (!dc || !client || !settings) return FALSE;
  LONG orientation = 0;
  if (!ReadLong(settings, printerData, 7, &orientation)) return FALSE;
  const bool upright = orientation == 1;
  const POINT at = upright ? POINT{40, 5} : POINT{5, 40};
  // The page area starts two pixels inside the sheet bitmap on both axes. Stamp coordinates are
  // relative to this point, so it is added to each transformed point below.
  const POINT origin = upright ? POINT{42, 7} : POINT{7, 42};
  const SIZE pageSize = upright ? SIZE{106, 151} : SIZE{151, 106};

  // The sheet.
  WORD status = PICTURE_OK;
  PictureLayer* layers = AllocPictureLayers(1);
  if (!layers) return FALSE;
  layers[0].bitmap = LoadPictureBitmap(
      module, control, upright ? STAMP_PREVIEW_PORTRAIT_BITMAP : STAMP_PREVIEW_LANDSCAPE_BITMAP, nullptr, &status);
  layers[0].x = at.x;
  layers[0].y = at.y;
  const WORD drawn = layers[0].bitmap
                         ? DrawControlPictureLayers(control, dc, client, layers, nullptr, TRUE, TRUE, backgroundColor)
                         : PICTURE_NO_RESOURCE;
  // Freed before the result is tested, so the failure return doesn't leak the layer.
  FreePictureLayers(layers);
  if (drawn != PICTURE_OK) return FALSE;

  // The stamp, when it has a name and a text.
  LPCWSTR name = ReadText(settings, printerData, 297);
  LPCWSTR text = ReadText(settings, printerData, 299);
  if (!name || !*name || !text || !*text) return TRUE;
  COLORREF colors[16];
  COLORREF textColor = 0;
  if (!BuildStampPreviewColors(settings, printerData, grey, colors, &textColor)) return TRUE;
  WORD fontType = 0;
  DWORD fontLength = 0;
  SETTING_VALUE fontSlot = 0;
  const LOGFONTW* font = nullptr;
  // Type and length are checked before the slot is used as a pointer, since a shorter block would
  // be read past its end.
  if (DeviceDataGetValue(304, settings, printerData, &fontType, &fontLength, &fontSlot) == 0 &&
      fontType == SETTING_TYPE_LOGFONT && fontLength >= sizeof(LOGFONTW))
    font = reinterpret_cast<const LOGFONTW*>(static_cast<ULONG_PTR>(fontSlot));
  LONG dpi = 0, frame = 0, position = 0, repeat = 0;
  if (!font || !ReadLong(settings, printerData, 20, &dpi) || dpi <= 0 ||
      !ReadLong(settings, printerData, 302, &frame) || !ReadLong(settings, printerData, 303, &position) ||
      !ReadLong(settings, printerData, 1288, &repeat))
    return TRUE;
  if (frame < 0 || frame > 2) return TRUE;
  // Preview pixels per device pixel. The resolution cancels out later: at 600 dpi, 48 points are
  // 400 device pixels, times about 0.0222 gives 8.9 preview pixels, and other resolutions give
  // nearly the same.
  const double scale = 106.0 / (dpi * 202.0 / 25.4);
  const LONG points = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight;
  const LONG widthPoints = font->lfWidth < 0 ? -font->lfWidth : font->lfWidth;
  LOGFONTW preview = *font;
  // The negative sign asks GDI for character height rather than cell height. The lower limit of 4
  // takes effect below 22 points, where the scaled text would shrink further. A stored width of 0
  // stays 0, which lets GDI choose the natural width.
  preview.lfHeight = -std::max<LONG>(4, static_cast<LONG>(MulDiv(points, dpi, 72) * scale));
  preview.lfWidth = static_cast<LONG>(MulDiv(widthPoints, dpi, 72) * scale);
  preview.lfOrientation = preview.lfEscapement;
  LONG penWidth = static_cast<LONG>(MulDiv(points, dpi, 72) * 0.06 * scale);
  // Scaled widths of 0 and 1 both become 1, because the width also enters the box arithmetic
  // below.
  if (penWidth < 2) penWidth = 1;

  HFONT hfont = CreateFontIndirectW(&preview);
  if (!hfont) return TRUE;
  HGDIOBJ oldFont = SelectObject(dc, hfont);
  SetTextAlign(dc, TA_LEFT);
  SetTextColor(dc, textColor);
  SetBkMode(dc, TRANSPARENT);
  RECT extent{0, 0, 0, 0};
  DrawTextW(dc, text, -1, &extent, DT_CALCRECT | DT_NOCLIP);
  FLOAT w = static_cast<FLOAT>(extent.right - extent.left), h = static_cast<FLOAT>(extent.bottom - extent.top);
  if (font->lfItalic) w += h * kItalicSlant;
  // Keeps rotated or tiled copies from drawing beyond the page area. SelectClipRgn works on a
  // copy, so the region remains ours to delete.
  HRGN clip = CreateRectRgn(origin.x, origin.y, origin.x + pageSize.cx, origin.y + pageSize.cy);
  if (clip) SelectClipRgn(dc, clip);

  // The box encloses text and frame. For text of 40 by 30 and a pen of 1, frame 0 gives 40 by 30,
  // frame 1 gives 49 by 37, and frame 2 gives a square of 50 + 2 = 52, its side being the text's
  // diagonal plus two pen widths.
  StampSize box{w, h};
  if (frame == 1) box = {w * 1.2f + penWidth, h * 1.2f + penWidth};
  if (frame == 2) {
    const FLOAT d = std::sqrt(w * w + h * h) + 2.0f * penWidth;
    box = {d, d};
  }
  // Centres the text in the box: (6, 11) for the 52 square around text of 40 by 30.
  const StampPoint textOffset{(box.width - w) / 2, (box.height - h) / 2};
  const StampSize page{static_cast<FLOAT>(pageSize.cx), static_cast<FLOAT>(pageSize.cy)};
  StampTransform transform{};
  // Escapement is in tenths of a degree, so 450 is passed as 45. A nonzero repeat setting
  // overrides the chosen position with tiling. The return value is the number of copies the loop
  // below draws.
  const LONG copies =
      SetupStampTransform(&page, &box, static_cast<SHORT>(font->lfEscapement / 10),
                          frame == 2 ? STAMP_ROTATE_ABOUT_CENTRE : STAMP_ROTATE_ABOUT_CORNER,
                          static_cast<WORD>(repeat ? STAMP_PLACE_TILES : position), &transform);
  HPEN pen = frame ? CreatePen(PS_SOLID, penWidth, textColor) : nullptr;
  HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
  // The frame is drawn after the text, so a filling brush would paint over it.
  HGDIOBJ oldBrush = pen ? SelectObject(dc, GetStockObject(NULL_BRUSH)) : nullptr;
  const LONG length = lstrlenW(text);
  for (LONG i = 0; i < copies; ++i) {
    StampPoint p{};
    // A failure ends the loop but not the function, so the copies already drawn stay and the GDI
    // objects are still released.
    if (TransformStampPoint(&transform, &textOffset, i, &p) != 0) break;
    TextOutW(dc, origin.x + static_cast<int>(p.x), origin.y + static_cast<int>(p.y), text, length);
    if (frame == 1) {
      const FLOAT half = penWidth / 2.0f;
      // The outline runs through the middle of the pen stroke, hence the inset of half a pen
      // width. Each corner is transformed separately so that the rectangle turns with the text;
      // Polygon closes the last side itself.
      const StampPoint corners[4] = {{half, half},
                                     {half + box.width - penWidth, half},
                                     {half + box.width - penWidth, half + box.height - penWidth},
                                     {half, half + box.height - penWidth}};
      POINT points4[4];
      bool ok = true;
      for (int k = 0; k < 4 && ok; ++k) {
        StampPoint q{};
        ok = TransformStampPoint(&transform, &corners[k], i, &q) == 0;
        points4[k] = POINT{origin.x + static_cast<LONG>(q.x), origin.y + static_cast<LONG>(q.y)};
      }
      if (!ok || !Polygon(dc, points4, 4)) break;
    } else if (frame == 2) {
      // A circle looks the same at any angle, so only its centre is transformed. The box is square
      // here, which makes both radii equal: 52 with a pen of 1 gives 25.
      const StampPoint centre{box.width / 2, box.height / 2};
      StampPoint c{};
      if (TransformStampPoint(&transform, &centre, i, &c) != 0) break;
      const LONG cx = origin.x + static_cast<LONG>(c.x), cy = origin.y + static_cast<LONG>(c.y);
      const LONG rx = static_cast<LONG>((box.width - penWidth) / 2), ry = static_cast<LONG>((box.height - penWidth) / 2);
      if (!Ellipse(dc, cx - rx, cy - ry, cx + rx, cy + ry)) break;
    }
  }
  // The old objects go back first, because a pen still selected into a device context can't be
  // deleted properly. The stock brush needs no deletion.
  if (pen) {
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SelectClipRgn(dc, nullptr);
  if (clip) DeleteObject(clip);
  SelectObject(dc, oldFont);
  DeleteObject(hfont);
  return TRUE;
}

// Connects the control to its page: initialisation installs StampPreviewWndProc, while a refresh
// or page activation only invalidates the picture, leaving the drawing to the next WM_PAINT.
LONG StampPreviewItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam,
                             ControlDescriptor* control, LPVOID) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = GetUiSession(page);
  if (!page || !ui || !control) return 0;
  HWND window = GetDlgItem(page, control->controlId);
  if (!window) return 0;
  if (message == WM_INITDIALOG) {
    // Saved only once per session. On a repeated initialisation the window may already have our
    // procedure, and saving that would make it call itself without end.
    if (!ui->stampSavedProcedure)
      ui->stampSavedProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StampPreviewWndProc));
  } else if (message == UI_MSG_REFRESH) {
    InvalidatePicture(page, control->controlId);
  } else if (message == WM_NOTIFY) {
    // A modal dialog's activation comes without a header.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->code == static_cast<UINT>(PSN_SETACTIVE)) InvalidatePicture(page, control->controlId);
  }
  return 0;
}

LRESULT CALLBACK StampPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UiSession* ui = SessionOf(window);
  const LONG id = GetDlgCtrlID(window);
  if (!ui) return DefWindowProcW(window, message, wParam, lParam);
  // Takes a fresh copy of what lies behind the control, which painting then uses as its
  // background. Returning 1 reports the erasing as done; if the capture fails, the message goes on
  // to the saved procedure.
  if (message == WM_ERASEBKGND && id == STAMP_PREVIEW_ID_PAGE) {
    RemoveControlRecord(ui, window);
    if (CapturePictureBackground(window, FALSE) == PICTURE_OK) return 1;
  } else if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint must run even if nothing can be drawn; otherwise the area stays
    // invalid and WM_PAINT keeps coming.
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    LPBYTE settings = nullptr, printerData = nullptr;
    HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
    // Made from the window's context, since a new memory context holds a monochrome bitmap and
    // would give a monochrome result.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
    if (bitmap && GetWindowSettingsBuffers(PageOf(window), &settings, &printerData)) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      const BOOL grey = GetPreviewColorType(settings, ui->model) == 1;
      const COLORREF background =
          id == STAMP_PREVIEW_ID_PAGE ? PICTURE_BACKGROUND_CAPTURED : GetSysColor(COLOR_BTNFACE);
      // The captured background belongs to the control: the layers are
      // drawn for it, then copied.
      if (DrawStampPreview(GetResourceModule(), window, memory, &client, reinterpret_cast<PDEVMODEW>(settings),
                           printerData, grey, background))
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      // The bitmap must be out of the memory context before it is deleted.
      SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    EndPaint(window, &paint);
    return 0;
  } else if (message == WM_NCDESTROY) {
    RemoveControlRecord(ui, window);
  }
  return ui->stampSavedProcedure ? CallWindowProcW(ui->stampSavedProcedure, window, message, wParam, lParam)
                                 : DefWindowProcW(window, message, wParam, lParam);
}
