// The settings summaries: summary icon tooltips, the output-size line and
// the option icons.
#include "summaries.h"

#include <windows.h>
#include <win/commctrl.h>
#include <win/prsht.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "../paper/paper-page.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// A string of the resource module ("" when missing).
void LoadText(UINT id, LPWSTR out, int capacity) {
  // The terminator goes in first because the module may be absent; callers append the buffer
  // without checking whether the load worked.
  out[0] = 0;
  if (HMODULE module = GetResourceModule()) LoadStringW(module, id, out, capacity);
}

// Counts UTF-16 units, not characters or bytes. The text must be non-null and terminated.
size_t Length(LPCWSTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// One part: feature name, string 5314, option name. 0 when the value has
// no option.
BOOL AppendPart(ModelHandle* model, WORD settingId, DWORD value, int width, LPWSTR entry) {
  WORD listKind = 0, count = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  // A setting without a feature in the model fails the part, and FillSummaryEntries then drops the
  // whole entry.
  if (!ModelGetFeature(model, settingId, &listKind, &count, &name, &feature, &error)) return FALSE;
  WCHAR featureName[SUMMARY_TEXT_CHARS] = {};
  // The name is copied before the feature record is released, so nothing below depends on that
  // record. At most 255 units are kept and the last place holds the terminator; a feature without
  // a name gives an empty string.
  if (name) {
    size_t n = 0;
    for (; name[n] && n + 1 < SUMMARY_TEXT_CHARS; ++n) featureName[n] = name[n];
    featureName[n] = 0;
  }
  ModelReleaseRecord(feature);
  WCHAR option[SUMMARY_TEXT_CHARS];
  // The option is looked up before anything is appended, so a failure here leaves the entry as it
  // was.
  if (!SummaryOptionName(model, settingId, value, width, option, SUMMARY_TEXT_CHARS)) return FALSE;
  WCHAR separator[16];
  // Only a second or later part gets the joining string. Two parts A and B become A's name, 5314,
  // A's option, 5315, B's name, 5314, B's option.
  if (entry[0]) {
    LoadText(5315, separator, 16);
    AppendTextBounded(entry, separator, SUMMARY_TEXT_CHARS);
  }
  LoadText(5314, separator, 16);
  AppendTextBounded(entry, featureName, SUMMARY_TEXT_CHARS);
  AppendTextBounded(entry, separator, SUMMARY_TEXT_CHARS);
  AppendTextBounded(entry, option, SUMMARY_TEXT_CHARS);
  return TRUE;
}

// A part of resource strings: `label` + 5314 + `text`.
void AppendTextPart(UINT label, LPCWSTR text, LPWSTR entry) {
  // One buffer serves the joining string, the label and string 5314 in turn, so each must be
  // appended before the next load overwrites it. Unlike AppendPart this cannot fail: a missing
  // string just adds nothing.
  WCHAR buffer[SUMMARY_TEXT_CHARS];
  if (entry[0]) {
    LoadText(5315, buffer, 16);
    AppendTextBounded(entry, buffer, SUMMARY_TEXT_CHARS);
  }
  LoadText(label, buffer, SUMMARY_TEXT_CHARS);
  AppendTextBounded(entry, buffer, SUMMARY_TEXT_CHARS);
  LoadText(5314, buffer, 16);
  AppendTextBounded(entry, buffer, SUMMARY_TEXT_CHARS);
  AppendTextBounded(entry, text, SUMMARY_TEXT_CHARS);
}

// Widens the slot to a LONG by the type the setting reports. The same 16 bits 0xFFFF give -1 as a
// SHORT but 65535 as a WORD. Text and LOGFONT settings have no number and are refused; on any
// failure *value is left alone, so the caller's initial value stands.
BOOL ReadNumber(PDEVMODEW settings, LPVOID printerData, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != 0) return FALSE;
  switch (type) {
    case SETTING_TYPE_BYTE: *value = static_cast<BYTE>(slot); return TRUE;
    case SETTING_TYPE_SHORT: *value = static_cast<SHORT>(static_cast<WORD>(slot)); return TRUE;
    case SETTING_TYPE_WORD: *value = static_cast<WORD>(slot); return TRUE;
    case SETTING_TYPE_TEXT: case SETTING_TYPE_LOGFONT: return FALSE;
    default: *value = static_cast<LONG>(static_cast<DWORD>(slot)); return TRUE;
  }
}

// The option name of a setting's current value, its size suffix cut.
BOOL SizeName(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, WORD id, LPWSTR out, int capacity) {
  LONG value = 0;
  if (!ReadNumber(settings, printerData, id, &value)) return FALSE;
  // Width 2 compares only the low 16 bits of the value with those of the option.
  if (!SummaryOptionName(model, id, static_cast<DWORD>(value), 2, out, capacity)) return FALSE;
  CutSizeSuffix(out);
  return TRUE;
}

// Gives the control's rectangle in the page's client coordinates, which is what the tooltip tools
// registered on the page need. Both corners are mapped in one call from the screen (null window).
void ControlRectInDialog(HWND page, HWND control, RECT* rect) {
  GetWindowRect(control, rect);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(rect), 2);
}

// Rebuilds the entries from the current settings, then moves and relabels all six tools. It needs
// the record and the tooltip that SummaryIconsItemHandler sets up on WM_INITDIALOG and does
// nothing without them.
void RefreshSummaryIcons(CallbackContext* context, HWND page, UiSession* ui, HWND control) {
  SummaryIcons* icons = GetSummaryIcons(ui);
  HWND tooltip = GetTooltipWindow(ui, CtxGetDialogType(context));
  if (!icons || !tooltip || !control) return;
  LPBYTE settings = nullptr, printerData = nullptr;
  PreviewState state{};
  // Cleared before the settings are read: if the buffers or the preview state cannot be had, the
  // loop below still runs and takes the old tooltips away.
  std::memset(icons, 0, sizeof *icons);
  if (GetWindowSettingsBuffers(page, &settings, &printerData) &&
      BuildPreviewState(reinterpret_cast<PDEVMODEW>(settings), page, &state) == 0) {
    ModelHandle* model = GetModelHandle(ui);
    const BOOL kind2 = model && ModelJobControlKind(model->model) == 2;
    // The result is not needed: entries finished before a failing one keep their text, and the
    // rest are hidden.
    FillSummaryEntries(model, state, kind2, icons);
  }
  RECT box{};
  ControlRectInDialog(page, control, &box);
  for (int j = 0; j < SUMMARY_ENTRY_COUNT; ++j) {
    // A hidden entry keeps its tool but gets an empty rectangle, which no mouse position can hit.
    RECT tool{0, 0, 0, 0};
    if (icons->entries[j].shown) {
      // Icons fill columns of four, each 32 pixels square, with columns 34 pixels apart after a 2
      // pixel margin. Entry 5 is in column 1, row 1, so its tool starts 36 pixels right of and 32
      // below the control's corner.
      tool.left = box.left + (j / 4) * 34 + 2;
      tool.top = box.top + (j % 4) * 32;
      tool.right = tool.left + 32;
      tool.bottom = tool.top + 32;
    }
    // The tool ids 7000 to 7005 must match those added on WM_INITDIALOG.
    SetTooltipToolRect(TTF_SUBCLASS, tooltip, SUMMARY_FIRST_TOOL + j, page, &tool);
    UpdateTooltipText(TTF_SUBCLASS, tooltip, SUMMARY_FIRST_TOOL + j, page, icons->entries[j].text);
  }
}

}  // namespace

SummaryIcons* GetSummaryIcons(const UiSession* ui) { return ui ? static_cast<SummaryIcons*>(ui->summaryIcons) : nullptr; }

// Stores the pointer only; an earlier record is not freed here, so the handler checks that there
// is none before it sets one. The record must come from GlobalAlloc, as FreeSummaryIcons gives it
// to GlobalFree.
void SetSummaryIcons(UiSession* ui, SummaryIcons* icons) {
  if (ui) ui->summaryIcons = icons;
}

void FreeSummaryIcons(UiSession* ui) {
  if (!ui || !ui->summaryIcons) return;
  GlobalFree(ui->summaryIcons);
  // Clearing the pointer makes a second call harmless and lets GetSummaryIcons report that there
  // is no record.
  ui->summaryIcons = nullptr;
}

// Walks the feature's options in order and takes the first one that has a name and a matching
// value. Without a match `out` is left as an empty string.
BOOL SummaryOptionName(ModelHandle* model, WORD settingId, DWORD value, int width, LPWSTR out, int capacity) {
  if (!model || !out || capacity <= 0) return FALSE;
  out[0] = 0;
  WORD listKind = 0, count = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(model, settingId, &listKind, &count, &name, &feature, &error)) return FALSE;
  ModelReleaseRecord(feature);
  // Both values are masked to the compared width: 0x10001 matches 1 at width 2, but not at width
  // 4. Any width other than 2 below 4 compares one byte.
  const DWORD mask = width >= 4 ? 0xFFFFFFFFu : width == 2 ? 0xFFFFu : 0xFFu;
  // Options are numbered from 1. One that cannot be read is skipped and does not end the search.
  for (WORD c = 1; c <= count; ++c) {
    DddOptionInfo* info = nullptr;
    if (!ModelGetOption(model, settingId, c, &info, &error)) continue;
    const void* optionValue = nullptr;
    LPCWSTR optionName = nullptr;
    WORD type = 0;
    ModelOptionInfo(info, &optionValue, &optionName, &type, nullptr);
    DWORD v = 0;
    // Option values are copies of at least 8 zero-filled bytes.
    if (optionValue && type != 6) std::memcpy(&v, optionValue, sizeof v);
    // Options of type 6 never match, since their value is not copied into v.
    if (optionValue && type != 6 && (v & mask) == (value & mask) && optionName) {
      int n = 0;
      for (; optionName[n] && n + 1 < capacity; ++n) out[n] = optionName[n];
      out[n] = 0;
      // Cut at the last carriage return.
      for (int i = n - 1; i >= 0; --i)
        if (out[i] == u'\r') {
          // Only the last carriage return counts: a name with two of them keeps the first and the
          // text between them.
          out[i] = 0;
          break;
        }
      // The option is released only after its name has been copied to `out`; the path without a
      // match releases it below.
      ModelReleaseOption(&info);
      return TRUE;
    }
    ModelReleaseOption(&info);
  }
  return FALSE;
}

// Builds the entries in order and stops at the first that fails. An entry that no setting calls
// for is not a failure: its text stays empty, it is not shown, and the loop goes on.
BOOL FillSummaryEntries(ModelHandle* model, const PreviewState& s, BOOL jobControlKind2, SummaryIcons* out) {
  if (!out) return FALSE;
  // Clearing everything first is what leaves the failing entry's flag and all later entries empty
  // on an early return. It also matters because AppendPart adds to the text already there.
  std::memset(out, 0, sizeof *out);
  if (!model) return FALSE;
  for (int j = 0; j < SUMMARY_ENTRY_COUNT; ++j) {
    LPWSTR text = out->entries[j].text;
    BOOL ok = TRUE;
    switch (j) {
      case 0:
        // Orientation is the one part added whatever its value, so a model without a matching
        // option for it fails at the first entry and gets no summary at all.
        ok = AppendPart(model, 7, s.orientation, 2, text);
        if (ok && s.setting437 != 0) ok = AppendPart(model, 437, s.setting437, 1, text);
        break;
      case 1:
        // The collate state is reduced to 0 or 1 to match the option values. With job control kind
        // 2 the entry just stays empty.
        if (!jobControlKind2) ok = AppendPart(model, 18, s.collate ? 1 : 0, 2, text);
        break;
      case 2:
        if (s.setting1313 != 0) ok = AppendPart(model, 1313, s.setting1313, 4, text);
        if (ok && s.setting332 != 0) ok = AppendPart(model, 332, s.setting332, 1, text);
        if (ok && s.setting458 == 1) ok = AppendPart(model, 458, 1, 1, text);
        break;
      case 3: {
        // These two parts come from resource strings and cannot fail, so `ok` is still TRUE when
        // setting 339 is reached.
        if (s.stampName[0]) AppendTextPart(481, s.stampName, text);
        if (s.annotationItems != 0) {
          WCHAR on[64];
          LoadText(5316, on, 64);
          AppendTextPart(5122, on, text);
        }
        if (s.setting339 == 1) ok = AppendPart(model, 339, 1, 1, text);
        break;
      }
      case 4:
        // Only the values 9 and 10 of setting 320 are reported; others add no part and are no
        // failure.
        if (s.setting320 == 9 || s.setting320 == 10) ok = AppendPart(model, 320, s.setting320, 1, text);
        if (ok && s.setting341 == 5) ok = AppendPart(model, 341, 5, 1, text);
        if (ok && s.setting1330 != 0) ok = AppendPart(model, 1330, s.setting1330, 4, text);
        break;
      default:
        if (s.setting448 != 0) ok = AppendPart(model, 448, s.setting448, 1, text);
        break;
    }
    if (!ok) {
      // Removes the parts already appended, for instance the orientation when setting 437 has no
      // matching option.
      text[0] = 0;
      return FALSE;
    }
    out->entries[j].shown = text[0] != 0;
  }
  return TRUE;
}

// A changed length shows that a parenthesis was cut; otherwise the text is left whole, so a name
// without a suffix does not lose its last character. "A4 (210 x 297 mm)" becomes "A4 " and then,
// one byte shorter, "A4".
void CutSizeSuffix(LPWSTR text) {
  if (!text) return;
  const size_t before = Length(text);
  CutAtLastParenthesis(text);
  if (Length(text) == before) return;
  const LONG bytes = CountAnsiCharacters(text);
  // A text that began with the parenthesis is now empty, and the test avoids asking for a length
  // of -1.
  if (bytes > 0) TruncateToAnsiBytes(bytes - 1, text);
}

// The line is put together in a local buffer and copied at the end, so after the argument check
// each failure leaves `out` empty, not half built.
BOOL BuildOutputSizeText(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LPWSTR out, int capacity) {
  if (!model || !settings || !out || capacity < 2) return FALSE;
  out[0] = 0;
  LONG pages = 1, layout = 0, output = 267;
  if (!ReadNumber(settings, printerData, 295, &pages) || !ReadNumber(settings, printerData, 321, &layout))
    return FALSE;
  WCHAR text[SUMMARY_TEXT_CHARS];
  if (!SizeName(model, settings, printerData, 8, text, SUMMARY_TEXT_CHARS)) return FALSE;
  // 267 means here that no separate output size is set. A setting 262 that cannot be read is
  // treated the same way, and the line then names the paper size alone.
  if (ReadNumber(settings, printerData, 262, &output) && output != 267) {
    WCHAR arrow[9], target[SUMMARY_TEXT_CHARS];
    LoadText(9242, arrow, 9);
    AppendTextBounded(text, arrow, static_cast<LONG>(Length(text)) + 24);
    if (SizeName(model, settings, printerData, 262, target, SUMMARY_TEXT_CHARS))
      AppendTextBounded(text, target, SUMMARY_TEXT_CHARS);
  }
  if (pages != 1 || layout == 2) {
    WCHAR several[64];
    LoadText(9244, several, 64);
    AppendTextBounded(text, several, SUMMARY_TEXT_CHARS);
  } else {
    LONG percentage = 0;
    // If the scale cannot be computed there is no line at all, even though the paper size is
    // known.
    if (!ComputeOutputScaleOf(model, settings, printerData, &percentage)) return FALSE;
    WCHAR format[64], scale[48];
    LoadText(9243, format, 64);
    wsprintfW(scale, format, percentage);
    AppendTextBounded(text, scale, static_cast<LONG>(Length(text)) + 48);
  }
  int n = 0;
  // A line that is too long for the caller is cut to capacity - 1 units.
  for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
  return TRUE;
}

// WM_INITDIALOG prepares the record, the tooltip window and its tools; a refresh or page
// activation fills them. Each message then goes on to PictureItemHandler, whose result is
// returned, also when there is no session or control.
LONG SummaryIconsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = page ? GetUiSession(page) : nullptr;
  if (ui && control) {
    HWND window = GetDlgItem(page, control->controlId);
    const WORD dialogType = CtxGetDialogType(context);
    if (message == WM_INITDIALOG) {
      // The record belongs to the session and is allocated once, zero-filled, so all entries start
      // hidden. If the allocation fails, no tools are added and later refreshes return early.
      if (!GetSummaryIcons(ui))
        SetSummaryIcons(ui, static_cast<SummaryIcons*>(GlobalAlloc(GPTR, sizeof(SummaryIcons))));
      HWND tooltip = GetTooltipWindow(ui, dialogType);
      // The tooltip window is kept per dialog type and shared with OutputSizeSummaryItemHandler;
      // whichever is initialised first creates it.
      if (!tooltip) {
        tooltip = CreateTooltipWindow(page, 256);
        SetTooltipWindow(ui, dialogType, tooltip);
      }
      if (SummaryIcons* icons = GetSummaryIcons(ui); icons && tooltip)
        for (int j = 0; j < SUMMARY_ENTRY_COUNT; ++j)
          AddTooltipTool(TTF_SUBCLASS, tooltip, SUMMARY_FIRST_TOOL + j, page, icons->entries[j].text);
    } else if (message == UI_MSG_REFRESH || IsPageActivation(message, lParam)) {
      // Runs before the call to PictureItemHandler below, so the entries are already current when
      // that handler gets the same message.
      RefreshSummaryIcons(context, page, ui, window);
    }
  }
  return PictureItemHandler(context, message, wParam, lParam, control, params);
}

// The control's type handler runs first and its result is returned unchanged; the summary work
// comes after it and does not affect it.
LONG OutputSizeSummaryItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params) {
  LONG result = 0;
  if (ControlHandler type = CtxGetTypeHandler(context)) result = type(context, message, wParam, lParam, control, params);
  HWND page = CtxGetWindow(context);
  UiSession* ui = page ? GetUiSession(page) : nullptr;
  if (!ui || !control) return result;
  HWND window = GetDlgItem(page, control->controlId);
  HWND tooltip = GetTooltipWindow(ui, CtxGetDialogType(context));
  if (message == WM_INITDIALOG) {
    SetSessionText(ui, u"");
    if (!tooltip) {
      tooltip = CreateTooltipWindow(page, 256);
      SetTooltipWindow(ui, CtxGetDialogType(context), tooltip);
    }
    // The tool uses the control's own id and starts without text; the first successful refresh
    // gives it a rectangle and a text.
    if (tooltip) AddTooltipTool(TTF_SUBCLASS, tooltip, control->controlId, page, u"");
  } else if (message == UI_MSG_REFRESH || IsPageActivation(message, lParam)) {
    LPBYTE settings = nullptr, printerData = nullptr;
    WCHAR text[SUMMARY_TEXT_CHARS];
    // When the line cannot be built, the control and its tooltip keep what they showed before.
    if (window && GetWindowSettingsBuffers(page, &settings, &printerData) &&
        BuildOutputSizeText(GetModelHandle(ui), reinterpret_cast<PDEVMODEW>(settings), printerData, text,
                            SUMMARY_TEXT_CHARS)) {
      SetWindowTextW(window, text);
      if (tooltip) {
        RECT box{};
        ControlRectInDialog(page, window, &box);
        SetTooltipToolRect(TTF_SUBCLASS, tooltip, control->controlId, page, &box);
        // The session keeps the text the tool shows (under 128 ANSI bytes).
        if (SetSessionText(ui, text)) UpdateTooltipText(TTF_SUBCLASS, tooltip, control->controlId, page,
                                                         GetSessionText(ui));
      }
    }
  }
  return result;
}

// ---- option icons ----------------------------------------------------------------------

namespace {

LONG Orientation(LPBYTE settings, LPBYTE printerData) {
  LONG v = 0;
  return ReadSettingLong(settings, printerData, 7, &v) ? v : 0;
}

}  // namespace

// Picks the row by the option's value and the column by the orientation, after the swap below.
// With orientation 1, kind 0 and a page count that is not a square layout, the orientation becomes
// 2, so value 1 gives 2405 and not 2354.
LONG DuplexOptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE printerData) {
  if (!value || !settings) return 0;
  LONG orientation = Orientation(settings, printerData);
  LONG kind = 0, pages = 1;
  ReadSettingLong(settings, printerData, 321, &kind);
  ReadSettingLong(settings, printerData, 295, &pages);
  // Pages that lie on a turned sheet turn the binding edge's picture too.
  if (kind != 2 && !PreviewSquareLayout(pages)) orientation = orientation == 1 ? 2 : 1;
  static constexpr LONG kIcons[3][2] = {{2354, 2405}, {2355, 2406}, {2356, 2407}};
  // Both range checks must come before the table is indexed, as both indexes are one less than the
  // value.
  if (*value < 1 || *value > 3 || (orientation != 1 && orientation != 2)) return 0;
  return kIcons[*value - 1][orientation - 1];
}

LONG NupOptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE printerData) {
  if (!value || !settings) return 0;
  const LONG orientation = Orientation(settings, printerData);
  if (orientation != 1 && orientation != 2) return 0;
  // One page per sheet has the same icon both ways. Value 6 with orientation 2 gives 2383; a value
  // that is not in the table gives 0.
  static constexpr struct {
    LONG value, upright, sideways;
  } kIcons[] = {{1, 2357, 2357}, {2, 2358, 2359}, {4, 2360, 2361},   {6, 2382, 2383},
                {8, 2362, 2363}, {9, 2384, 2385}, {16, 2364, 2365}, {32, 2366, 2367}};
  for (const auto& row : kIcons)
    if (row.value == *value) return orientation == 1 ? row.upright : row.sideways;
  return 0;
}

LONG Setting264OptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE printerData) {
  if (!value || !settings) return 0;
  const LONG orientation = Orientation(settings, printerData);
  if (orientation != 1 && orientation != 2) return 0;
  // Only the values 1 and 2 depend on the orientation, but the check above applies to all: without
  // a valid orientation 3 to 6 have no icon either.
  switch (*value) {
    case 1: return orientation == 1 ? 2369 : 2371;
    case 2: return orientation == 1 ? 2368 : 2370;
    case 3: return 2375;
    case 4: return 2374;
    case 5: return 2373;
    case 6: return 2372;
    default: return 0;
  }
}

LONG ColourModeOptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE) {
  if (!value || !settings) return 0;
  // The icon ids must stay consecutive: values 0, 1 and 2 give 2376, 2377 and 2378.
  return *value >= 0 && *value <= 2 ? 2376 + *value : 0;
}

LONG PosterOptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE) {
  if (!value || !settings) return 0;
  switch (*value) {
    case 514: return 2379;
    case 771: return 2380;
    case 1028: return 2381;
    default: return 0;
  }
}

LONG Setting291OptionIcon(LONG, const LONG* value, LPBYTE settings, LPBYTE) {
  if (!value || !settings) return 0;
  // The values 1 and 2 have no icon, so the ids do not follow from the value by a fixed offset.
  switch (*value) {
    case 0: return 2400;
    case 3: return 2401;
    case 4: return 2402;
    case 5: return 2403;
    case 6: return 2404;
    default: return 0;
  }
}

// The option lists of the picture controls: the options of their setting,
// each entry with its option's icon before the text.
OptionListParams gDuplexOptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr}, DuplexOptionIcon};
// These blocks differ only in their callback, which must return 0 for values it has no icon for.
OptionListParams gNupOptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr}, NupOptionIcon};
OptionListParams gSetting264OptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr},
                                       Setting264OptionIcon};
OptionListParams gColourModeOptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr},
                                       ColourModeOptionIcon};
OptionListParams gPosterOptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr}, PosterOptionIcon};
OptionListParams gSetting291OptionList{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_PICTURE, nullptr, {nullptr},
                                       Setting291OptionIcon};

BOOL IsPageActivation(UINT message, LPARAM lParam) {
  // The message is tested first because lParam points to a notification header only for WM_NOTIFY.
  if (message != WM_NOTIFY) return FALSE;
  // The framework tells the controls of the activation with no header.
  if (!lParam) return TRUE;
  return reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE);
}

BOOL IsPictureControlId(LONG id) {
  switch (id) {
    // The ids 1018, 1019 and 1020 count as picture controls too, though none of the option lists
    // above is assigned to them in the header.
    case 1012: case 1351: case 1007: case 1615: case 1476: case 1018: case 1019: case 1020: case 1079: case 1225:
      return TRUE;
    default:
      return FALSE;
  }
}
