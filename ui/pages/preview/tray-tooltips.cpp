// The tooltips over the printer picture's trays.
#include "tray-tooltips.h"

#include <windows.h>
#include <win/commctrl.h>
#include <win/prsht.h>

#include <cstring>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include "../source/paper-source.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-utilities.h"
#include "summaries.h"

namespace {

// Ties one paper source to everything its tooltip needs: the bit that says the model has it, the
// feature that yields its rectangle and the setting that says it is present. The source value
// doubles as the tool's ID in the tooltip window.
struct ToolRow {
  WORD tool;  // the paper-source value
  DWORD mask;
  WORD feature;  // whose picture rectangle the tool covers
  WORD setting;  // whether the source is present
};
// A row's position is also its slot in the texts of PictureTooltips, so the two arrays share
// PICTURE_TOOLTIP_ROWS. Source 11 takes its rectangle from 4616 but its presence from 4097; in the
// other rows both numbers are equal.
constexpr ToolRow kRows[PICTURE_TOOLTIP_ROWS] = {
    {1, 0x0001, 4609, 4609},     {3, 0x0002, 4610, 4610},     {2, 0x0004, 4611, 4611},
    {257, 0x0008, 4612, 4612},   {272, 0x2000, 4622, 4622},   {271, 0x1000, 4621, 4621},
    {261, 0x0010, 4614, 4614},   {262, 0x0020, 4615, 4615},   {11, 0x0040, 4616, 4097},
    {265, 0x0080, 4617, 4617},   {266, 0x0100, 4618, 4618},   {267, 0x0200, 4619, 4619},
    {4, 0x0800, 4613, 4613},
};

}  // namespace

// Finds the feature's option for the value, then follows the option's link to a size pair. The
// rectangle is relative to the picture, so RefreshPictureTooltips shifts it. On FALSE, rect is
// left untouched.
BOOL PictureFeatureRect(ModelHandle* model, WORD feature, LONG value, RECT* rect) {
  SETTING_VALUE slot = static_cast<DWORD>(value);
  WORD kind = 0;
  void* result = nullptr;
  if (DddFindFeature(TRUE, model->model, model->partner, feature, &slot, &kind, &result) != 0 || !result)
    return FALSE;
  auto* option = static_cast<DddRecord*>(result);
  BOOL found = FALSE;
  if (kind == DDD_KIND_OPTION_OPTION || kind == DDD_KIND_OPTION) {
    DddRecord* linked = nullptr;
    WORD linkedKind = 0;
    if (DddOptionLinkedRecord(TRUE, model->model, model->partner, option, &linked, &linkedKind) == 0 && linked) {
      if (linkedKind == DDD_KIND_SIZE_PAIR) {
        const auto* pair = static_cast<DddSizePairRecord*>(linked);
        *rect = RECT{pair->first.x, pair->first.y, pair->second.x, pair->second.y};
        found = TRUE;
      }
      // A linked record of another kind yields no rectangle but still has to be freed.
      DddFreeRecord(linked, -1);
    }
  }
  DddFreeRecord(option, -1);
  return found;
}

namespace {

BOOL OptionText(ModelHandle* model, LPBYTE settings, LPBYTE printerData, WORD id, LPWSTR out, int capacity) {
  LONG value = 0;
  if (!ReadSettingLong(settings, printerData, id, &value)) return FALSE;
  return SummaryOptionName(model, id, static_cast<DWORD>(value), 2, out, capacity);
}

// Needs a capacity of at least 1, since the terminator is written in any case. A null text gives
// an empty string, and a long one is cut: "Tray" with capacity 4 becomes "Tra".
void Copy(LPCWSTR text, LPWSTR out, int capacity) {
  int n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

}  // namespace

PictureTooltips* GetPictureTooltips(const UiSession* ui) {
  return ui ? static_cast<PictureTooltips*>(ui->pictureTooltips) : nullptr;
}

void SetPictureTooltips(UiSession* ui, PictureTooltips* tips) {
  if (ui) ui->pictureTooltips = tips;
}

// Frees the record but leaves the tooltip window alone. Clearing the pointer makes a second call
// harmless and lets CreatePictureTooltips build a new record.
void FreePictureTooltips(UiSession* ui) {
  if (!ui || !ui->pictureTooltips) return;
  GlobalFree(ui->pictureTooltips);
  ui->pictureTooltips = nullptr;
}

DWORD PictureTooltipMaskBit(WORD source) {
  for (const ToolRow& row : kRows)
    if (row.tool == source) return row.mask;
  return 0;
}

// Reads the model's source records from number 1 until one is missing, and joins their bits:
// sources 1 and 257 give 0x0009. The loop also ends when n wraps to 0 after 65535.
DWORD PictureTooltipMask(ModelHandle* model) {
  if (!model || !model->model) return 0;
  DWORD mask = 0;
  for (WORD n = 1; n != 0; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_LIST_SOURCE, n, &record) != 0 || !record) break;
    mask |= PictureTooltipMaskBit(record->key);
    DddFreeRecord(record, -1);
  }
  return mask;
}

// Looks up the size in the source's list record and turns the value stored beside it into a rule.
// Without a model, a list or a matching size the answer stays 1.
int TrayTextRule(ModelHandle* model, WORD source, LONG size, LONG direction) {
  if (!model) return 1;
  DddRecord* list = nullptr;
  if (DddFindRecord(TRUE, model->model, model->partner, DDD_KIND_LIST_SOURCE, source, 0, &list) != 0 || !list)
    return 1;
  int rule = 1;
  for (WORD n = 1;; ++n) {
    WORD item = 0;
    if (DddListItem(list, n, &item) != 0) break;
    if (item != size) continue;
    // A source that gives no value for the size has no rule for it: the
    // size and direction are shown as they are.
    WORD c = 0;
    if (DddListValue(list, n, &c) != 0) c = 0;
    // 3 accepts any direction, while 1 and 2 depend on it. A value above 3 keeps rule 1.
    if (c == 3) rule = 2;
    else if (c == 0) rule = 3;
    else if (c == 1 || c == 2) {
      const bool capability = ModelHasCapability(model->model, 0x80000000);
      // The capability swaps the direction that 1 and 2 stand for: with it, 1 expects direction 2
      // and 2 expects direction 1; without it, 1 expects 1 and 2 expects 2.
      const LONG expected = ((c == 1 && capability) || (c == 2 && !capability)) ? 2 : 1;
      rule = direction == expected ? 2 : 1;
    }
    break;
  }
  DddFreeRecord(list, -1);
  return rule;
}

BOOL TrayTooltipText(ModelHandle* model, LPBYTE settings, LPBYTE printerData, WORD source, WORD sizeSetting,
                     WORD directionSetting, LPWSTR out, int capacity) {
  if (!model || !settings || !out || capacity <= 0) return FALSE;
  out[0] = 0;
  LONG size = 0, direction = 0;
  if (!ReadSettingLong(settings, printerData, sizeSetting, &size)) return FALSE;
  // Unlike the size, an unreadable direction does not make the call fail.
  ReadSettingLong(settings, printerData, directionSetting, &direction);
  const int rule = TrayTextRule(model, source, size, direction);
  WCHAR text[PICTURE_TOOLTIP_CHARS];
  if (rule == 1) {
    LPWSTR name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    // Name and value come back as buffers this function must free, even though the value is not
    // used.
    if (DddOptionValueCopy(model->model, model->partner, sizeSetting, 1, &name, &value, &type, nullptr) != 0)
      return FALSE;
    Copy(name, out, capacity);
    DddFreeBuffer(name);
    DddFreeBuffer(value);
    return TRUE;
  }
  if (!OptionText(model, settings, printerData, sizeSetting, text, PICTURE_TOOLTIP_CHARS)) return FALSE;
  Copy(text, out, capacity);
  // A model without a feed direction for the tray shows the size alone.
  WCHAR feed[PICTURE_TOOLTIP_CHARS];
  if (OptionText(model, settings, printerData, directionSetting, feed, PICTURE_TOOLTIP_CHARS))
    AppendTextBounded(out, feed, capacity);
  return TRUE;
}

BOOL CreatePictureTooltips(HWND page) {
  UiSession* ui = GetUiSession(page);
  if (!ui) return FALSE;
  if (GetPictureTooltips(ui)) return TRUE;
  // GPTR zeroes the record, so each text starts out empty.
  auto* tips = static_cast<PictureTooltips*>(GlobalAlloc(GPTR, sizeof(PictureTooltips)));
  if (!tips) return FALSE;
  tips->mask = PictureTooltipMask(GetModelHandle(ui));
  // The session keeps the window in slot 1, so one that already exists is used again.
  HWND tooltip = GetTooltipWindow(ui, 1);
  if (!tooltip) {
    tooltip = CreateTooltipWindow(page, 256);
    SetTooltipWindow(ui, 1, tooltip);
  }
  if (!tooltip) {
    GlobalFree(tips);
    return FALSE;
  }
  tips->tooltip = tooltip;
  // The record is stored once it has a window, so code that gets it from the session can rely on
  // its tooltip.
  SetPictureTooltips(ui, tips);
  return TRUE;
}

// Registers the tools with empty texts and no rectangle; RefreshPictureTooltips supplies both
// later, finding each tool by the same source value.
BOOL AddPictureTooltipTools(HWND page) {
  PictureTooltips* tips = GetPictureTooltips(GetUiSession(page));
  if (!tips) return FALSE;
  for (const ToolRow& row : kRows)
    if (tips->mask & row.mask) AddTooltipTool(TTF_SUBCLASS, tips->tooltip, row.tool, page, u"");
  return TRUE;
}

// Gives each registered tool its current rectangle and text. A failure in one row ends the pass,
// leaving earlier rows updated and later ones as they were.
BOOL RefreshPictureTooltips(CallbackContext*, HWND page) {
  UiSession* ui = GetUiSession(page);
  PictureTooltips* tips = GetPictureTooltips(ui);
  ModelHandle* model = GetModelHandle(ui);
  HWND picture = GetDlgItem(page, PICTURE_ID_PRINTER);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!tips || !model || !picture || !GetWindowSettingsBuffers(page, &settings, &printerData)) return FALSE;
  RECT box{};
  GetWindowRect(picture, &box);
  // Turns the picture's screen corners into page coordinates, the ones the tools use. With the
  // picture at 20, 30, a tray at 5, 5 lands at 25, 35.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
  for (int slot = 0; slot < PICTURE_TOOLTIP_ROWS; ++slot) {
    const ToolRow& row = kRows[slot];
    if (!(tips->mask & row.mask)) continue;
    LONG present = 0;
    if (!ReadSettingLong(settings, printerData, row.setting, &present)) return FALSE;
    // An absent source keeps this empty rectangle, so its tool covers nothing.
    RECT tool{0, 0, 0, 0};
    if (present != 0) {
      if (!PictureFeatureRect(model, row.feature, present, &tool)) return FALSE;
      OffsetRect(&tool, box.left, box.top);
    }
    LPWSTR text = tips->texts[slot];
    // Source 4 shows the name of option 4 of feature 265 instead of a size and direction.
    if (row.tool == 4) {
      if (!SummaryOptionName(model, 265, 4, 2, text, PICTURE_TOOLTIP_CHARS)) return FALSE;
    } else {
      TraySettings tray{};
      if (!GetTraySettings(row.tool, &tray)) {
        // A source without tray settings gets an empty text, and the remaining rows are still
        // handled.
        text[0] = 0;
      } else if (!TrayTooltipText(model, settings, printerData, row.tool, tray.size, tray.direction, text,
                                  PICTURE_TOOLTIP_CHARS)) {
        return FALSE;
      }
    }
    SetTooltipToolRect(TTF_SUBCLASS, tips->tooltip, row.tool, page, &tool);
    UpdateTooltipText(TTF_SUBCLASS, tips->tooltip, row.tool, page, text);
  }
  return TRUE;
}

// Results of the tooltip calls are ignored, so the picture handler gets the message and decides
// the return value even when the tooltips fail.
LONG PrinterPictureItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  HWND page = CtxGetWindow(context);
  if (page && CtxGetDialogType(context) == 1) {
    if (message == WM_INITDIALOG) {
      if (CreatePictureTooltips(page)) AddPictureTooltipTools(page);
    } else if (message == UI_MSG_REFRESH || IsPageActivation(message, lParam)) {
      // On activation and whenever the page shows its settings again (the
      // tray values may have changed).
      RefreshPictureTooltips(context, page);
    }
  }
  return PictureItemHandler(context, message, wParam, lParam, control, params);
}
