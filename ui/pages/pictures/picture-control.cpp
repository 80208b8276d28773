// The picture controls' item handler and window procedure, and the builders
// of the fixed pictures, the colour-mode picture and the position icons.
#include <windows.h>
#include <win/controls.h>
#include <win/prsht.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "picture-internal.h"

bool ReadPictureSetting(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value) {
  if (!settings || !value) return false;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != 0) return false;
  switch (type) {
    case SETTING_TYPE_BYTE:
      *value = static_cast<BYTE>(slot);
      return true;
    case 2:
    case 3:
      *value = static_cast<SHORT>(static_cast<WORD>(slot));
      if (type == 3) *value = static_cast<WORD>(slot);
      return true;
    case 1:
    case 4:
    case 5:
    case 10:
      *value = static_cast<LONG>(static_cast<DWORD>(slot));
      return true;
    default:
      return false;
  }
}

namespace {

// A list of one layer.
WORD OneLayer(HBITMAP bitmap, PictureLayer** layers) {
  PictureLayer* list = AllocPictureLayers(1);
  if (!list) {
    DeleteObject(bitmap);
    return PICTURE_NO_MEMORY;
  }
  list[0] = PictureLayer{bitmap, 0, 0};
  *layers = list;
  return PICTURE_OK;
}

struct ColorModeRow {
  LONG codes[3];  // values of setting 271, 0 ends
  WORD ids[7];    // by setting 390 = 0, 1, 2, 4, 6, 8, 9; 0 none
};
constexpr LONG kColumns390[] = {0, 1, 2, 4, 6, 8, 9};

constexpr ColorModeRow kColorRows[] = {
    {{1, 264, 0}, {900, 909, 926, 940, 947, 925, 1015}},
    {{8, 769, 776}, {898, 908, 919, 939, 946, 918, 1014}},
    {{257, 513, 0}, {897, 0, 924, 938, 945, 0, 1013}},
    {{1032, 0, 0}, {899, 910, 948, 941, 933, 920, 0}},
};
constexpr ColorModeRow kGreyRows[] = {
    {{1, 257, 0}, {906, 912, 936, 943, 931, 922, 0}},
    {{8, 769, 0}, {905, 911, 935, 942, 932, 921, 0}},
    {{1032, 0, 0}, {907, 913, 937, 944, 930, 923, 0}},
};

template <size_t N>
WORD FromRows(const ColorModeRow (&rows)[N], LONG mode271, LONG mode390) {
  for (const ColorModeRow& row : rows) {
    for (LONG code : row.codes) {
      if (code && code == mode271) {
        for (size_t c = 0; c < 7; ++c)
          if (kColumns390[c] == mode390) return row.ids[c];
        return 0;
      }
    }
  }
  return 0;
}

bool IsPictureControl(LONG id) {
  switch (id) {
    case 1105: case 1186: case 1187: case 1212: case 1217: case 1282: case 1285: case 1310: case 1534:
    case 1761: case 1762:
      return true;
    default:
      return false;
  }
}

bool IsIconControl(LONG id) { return id == 1199 || id == 1205 || id == 1508 || id == 1531; }

}  // namespace

WORD ColorModePictureId(LONG mode270, LONG mode271, LONG mode390, LONG mode293) {
  switch (mode270) {
    case 0:
    case 3:
      if (mode293 == 2) return FromRows(kColorRows, mode271, mode390);
      return mode293 == 1 ? 895 : mode293 == 3 ? 914 : mode293 == 4 ? 916 : 0;
    case 1:
      switch (mode271) {
        case 1: case 264: return 903;
        case 513: case 257: case 1025: return 901;
        case 769: case 8: case 776: return 902;
        default: return 0;
      }
    case 2:
      if (mode293 == 2) return FromRows(kGreyRows, mode271, mode390);
      return mode293 == 1 ? 896 : mode293 == 3 ? 915 : mode293 == 4 ? 917 : 0;
    default:
      return 0;
  }
}

WORD BuildFixedPicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW, LPVOID,
                       PictureLayer** layers, HPALETTE* palette) {
  if (!layers || !page) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  LONG index = DIALOG_INDEX_NONE;
  SendMessageW(page, UI_MSG_QUERY_INDEX, 0, reinterpret_cast<LPARAM>(&index));
  const ControlDescriptor* item = FindItemByControlId(page, index, controlId);
  if (!item || !item->params) return PICTURE_GDI_FAILED;
  const WORD id = static_cast<WORD>(*static_cast<const DWORD*>(item->params));
  WORD status = PICTURE_OK;
  HBITMAP bitmap = LoadPictureBitmap(module, control, id, palette, &status);
  if (!bitmap) return status;
  return OneLayer(bitmap, layers);
}

WORD BuildColorModePicture(HMODULE module, HWND control, HWND, LONG, PDEVMODEW settings, LPVOID printerData,
                           PictureLayer** layers, HPALETTE* palette) {
  if (!layers) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  LONG v270 = 0, v271 = 0, v390 = 0, v293 = 0;
  if (!ReadPictureSetting(settings, printerData, 270, &v270) || !ReadPictureSetting(settings, printerData, 271, &v271) ||
      !ReadPictureSetting(settings, printerData, 390, &v390) || !ReadPictureSetting(settings, printerData, 293, &v293))
    return PICTURE_SETTING_FAILED;
  const WORD id = ColorModePictureId(v270, v271, v390, v293);
  if (!id) return PICTURE_GDI_FAILED;
  WORD status = PICTURE_OK;
  HBITMAP bitmap = LoadPictureBitmap(module, control, id, palette, &status);
  if (!bitmap) return status;
  return OneLayer(bitmap, layers);
}

PictureBuilder FindPictureBuilder(LONG controlId) {
  switch (controlId) {
    case PICTURE_ID_FIXED_1:
    case PICTURE_ID_FIXED_2:
    case PICTURE_ID_FIXED_3:
      return BuildFixedPicture;
    case PICTURE_ID_COLOR_MODE:
      return BuildColorModePicture;
    // The builders below live in the folders of the pages that show them.
    case PICTURE_ID_PREVIEW_1:
    case PICTURE_ID_PREVIEW_2:
    case PICTURE_ID_PREVIEW_3:
      return BuildDocumentPreview;
    case PICTURE_ID_PRINTER:
    case PICTURE_ID_DEVICE_PRINTER:
      return BuildPrinterPicture;
    case PICTURE_ID_MODEL:
      return BuildModelPicture;
    case PICTURE_ID_COLOR_SAMPLE:
      return BuildColorSamplePicture;
    default:
      return nullptr;
  }
}

WORD PositionIconId(LONG controlId, LONG setting437, LONG setting267, LONG setting1291, LONG setting322) {
  if (controlId == 1508 || controlId == 1531) {
    const bool a = setting1291 != 0, b = setting322 != 0;
    if (a && b) return controlId == 1531 ? 802 : 803;
    if (a) return controlId == 1531 ? 808 : 804;
    if (b) return controlId == 1531 ? 801 : 805;
    return controlId == 1531 ? 807 : 806;
  }
  if (controlId != 1199 && controlId != 1205) return 0;
  static constexpr WORD kIcons[5][4] = {
      {358, 1000, 363, 368}, {359, 999, 364, 369}, {360, 997, 365, 370},
      {361, 996, 366, 372},  {362, 998, 367, 371},
  };
  int row = -1;
  switch (setting267) {
    case 0: row = 0; break;
    case 1: case 3: row = 1; break;
    case 2: case 7: row = 2; break;
    case 4: case 8: row = 3; break;
    case 5: case 6: row = 4; break;
    default: return 0;
  }
  const LONG low = setting437 & 0xFF;
  if (controlId == 1199) return kIcons[row][(low == 2 || low == 3) ? 1 : 0];
  return kIcons[row][(low == 1 || low == 3) ? 3 : 2];
}

WORD SetPositionIcon(HMODULE module, HWND page, PDEVMODEW settings, LONG controlId) {
  if (!page || !settings) return PICTURE_BAD_ARGUMENT;
  LONG a = 0, b = 0;
  WORD id = 0;
  if (controlId == 1199 || controlId == 1205) {
    if (!ReadPictureSetting(settings, nullptr, 437, &a) || !ReadPictureSetting(settings, nullptr, 267, &b))
      return PICTURE_SETTING_FAILED;
    id = PositionIconId(controlId, a, b, 0, 0);
  } else if (controlId == 1508 || controlId == 1531) {
    if (!ReadPictureSetting(settings, nullptr, 1291, &a) || !ReadPictureSetting(settings, nullptr, 322, &b))
      return PICTURE_SETTING_FAILED;
    id = PositionIconId(controlId, 0, 0, a, b);
  }
  if (!id) return PICTURE_BAD_ARGUMENT;
  HICON icon = module ? LoadIconW(module, MAKEINTRESOURCEW(id)) : nullptr;
  if (!icon) return PICTURE_NO_RESOURCE;
  // The control shows the new icon; the one it showed before is released
  // (the new one lives as long as it is shown).
  HICON old = reinterpret_cast<HICON>(
      SendDlgItemMessageW(page, controlId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
  if (old && old != icon) DestroyIcon(old);
  return PICTURE_OK;
}

LONG PictureItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = GetUiSession(page);
  HMODULE module = GetResourceModule();
  if (!page || !ui || !module || !control) return 0;
  const LONG id = control->controlId;
  HWND window = GetDlgItem(page, id);
  LPBYTE settings = nullptr, printerData = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      if (window && IsPictureControl(id)) {
        if (!ui->savedProcedures[0])
          ui->savedProcedures[0] = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureWndProc));
      }
      break;
    case UI_MSG_REFRESH:
      if (IsIconControl(id)) {
        if (GetWindowSettingsBuffers(page, &settings, &printerData))
          SetPositionIcon(module, page, reinterpret_cast<PDEVMODEW>(settings), id);
      } else if (id != 1105 && id != 1761 && id != 1762 && id != 1217) {
        InvalidatePicture(page, id);
      }
      break;
    case WM_NOTIFY: {
      // The framework tells the controls of the page's activation with a
      // WM_NOTIFY without a header.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      const UINT code = header ? header->code : static_cast<UINT>(PSN_SETACTIVE);
      if (code == PSN_SETACTIVE) {
        if (IsIconControl(id)) {
          if (GetWindowSettingsBuffers(page, &settings, &printerData))
            SetPositionIcon(module, page, reinterpret_cast<PDEVMODEW>(settings), id);
        } else if (id == 1187 || id == 1310) {
          if (ControlRecord* record = FindControlRecord(ui, window)) record->value1 = 1;
          InvalidatePicture(page, id);
        } else if (id == 1186) {
          InvalidatePicture(page, id);
        }
      }
      break;
    }
    case 783:  // WM_QUERYNEWPALETTE
      if (window) InvalidateRect(window, nullptr, FALSE);
      break;
    case 785:  // WM_PALETTECHANGED
      if (window && reinterpret_cast<HWND>(wParam) != window) InvalidateRect(window, nullptr, FALSE);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CALLBACK PictureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UiSession* ui = ControlUiSession(window);
  const LONG id = GetDlgCtrlID(window);
  HWND page = GetParent(window);
  if (!ui || !page || !id) return 0;
  if (message == WM_ERASEBKGND) {
    ControlRecord* record = FindControlRecord(ui, window);
    BOOL recapture = FALSE;
    if (id == 1187 || id == 1310) {
      recapture = record && !record->value2;
    } else if (id != 1105 && id != 1761 && id != 1762) {
      return 1;
    }
    RemoveControlRecord(ui, window);
    CapturePictureBackground(window, recapture);
    return 1;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    BeginPaint(window, &paint);
    LPBYTE settings = nullptr, printerData = nullptr;
    GetWindowSettingsBuffers(page, &settings, &printerData);
    PictureBuilder builder = FindPictureBuilder(id);
    PictureLayer* layers = nullptr;
    HPALETTE palette = nullptr;
    if (builder && builder(GetResourceModule(), window, page, id, reinterpret_cast<PDEVMODEW>(settings),
                           printerData, &layers, &palette) == PICTURE_OK) {
      const bool opaque = id == PICTURE_ID_COLOR_SAMPLE || id == PICTURE_ID_COLOR_MODE;
      COLORREF background = PICTURE_BACKGROUND_CAPTURED;
      if (id == 1186 || id == 1212 || id == 1534) background = PICTURE_BACKGROUND_PATTERN;
      if (id == 1217) background = GetSysColor(COLOR_BTNFACE);
      PaintPictureLayers(window, layers, palette, !opaque, !opaque, background);
    }
    if (palette) DeleteObject(palette);
    FreePictureLayers(layers);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveControlRecord(ui, window);
  return ui->savedProcedures[0] ? CallWindowProcW(ui->savedProcedures[0], window, message, wParam, lParam)
                                : DefWindowProcW(window, message, wParam, lParam);
}
