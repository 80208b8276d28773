// Stamp fonts, item icons and tooltips of the settings interface.
#include <cstring>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Builds the font list for stamps, resolves the face held in a setting to a screen font, and sets
// item icons and tooltips. BuildStampFontList gathers the system's TrueType families in a linked
// list and the model's printer fonts in an array of names. ResolveStampFont searches the linked
// list, going through a substitute face when the setting names a printer font. The LOGFONTW
// pointers it returns point into the list and end with FreeStampFontList. Strings and icons come
// from the resource module.
constexpr LONG kStringCourier = 731;
constexpr LONG kStringLetterGothic = 732;
constexpr LONG kStringCourierSubstitute = 733;
constexpr LONG kStringLetterGothicSubstitute = 734;
constexpr LONG kStringDefaultFace = 735;
// Offsets in a printer font's metrics block.
constexpr DWORD kMetricsCharSet = 25;
// The higher of the two offsets, so a length check against it covers the character set byte too.
constexpr DWORD kMetricsPitchFamily = 30;

// `tail` addresses the link to fill next: first list->first, then the last entry's next. Appending
// thus keeps the enumeration order without walking the list.
struct FontCollector {
  StampFontList* list;
  StampFontEntry** tail;
  bool failed;
};

int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
  auto* collector = reinterpret_cast<FontCollector*>(lParam);
  // Returning 1 goes on with the enumeration, and 0 below stops it.
  if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
  // GPTR zeroes the entry, so its next link is null and ends the list until another entry follows.
  auto* entry = static_cast<StampFontEntry*>(GlobalAlloc(GPTR, sizeof(StampFontEntry)));
  if (!entry) {
    collector->failed = true;
    return 0;
  }
  entry->font = *font;
  // A width of 0 lets GDI choose one to suit the height instead of keeping the enumerated width.
  entry->font.lfWidth = 0;
  lstrcpynW(entry->face, font->lfFaceName, LF_FACESIZE);
  *collector->tail = entry;
  collector->tail = &entry->next;
  ++collector->list->count;
  return 1;
}

// The printer fonts of the model (record kind 11, in order) into the name
// array, a name equal to the one before it left out.
bool CollectPrinterFonts(ModelHandle* model, StampFontList* list) {
  // No model is not a failure: the list then holds system fonts only.
  if (!model || !model->model) return true;
  // Records are numbered from 1, and the first one that cannot be read ends the list.
  for (WORD n = 1;; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_FONT, n, &record) != DDD_OK || !record) break;
    const auto* font = static_cast<const DddFontRecord*>(record);
    WCHAR name[UI_STAMP_PRINTER_FONT_CHARS] = {};
    // Copied before the record is released, because the name is reached through the record.
    if (font->name) lstrcpynW(name, font->name, UI_STAMP_PRINTER_FONT_CHARS);
    ModelReleaseRecord(record);
    // Only neighbours are compared, and case counts: A, A, B, A is stored as A, B, A.
    if (list->printerFontCount > 0 && !lstrcmpW(list->printerFonts[list->printerFontCount - 1], name)) continue;
    // The array grows by one row at a time. GMEM_MOVEABLE allows GlobalReAlloc to move the block
    // when it cannot grow in place.
    const SIZE_T bytes = (list->printerFontCount + 1) * sizeof(*list->printerFonts);
    void* grown = list->printerFonts ? GlobalReAlloc(list->printerFonts, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT)
                                     : GlobalAlloc(GPTR, bytes);
    // The old array still hangs on the list after a failure, so the caller's FreeStampFontList
    // releases it.
    if (!grown) return false;
    list->printerFonts = static_cast<WCHAR(*)[UI_STAMP_PRINTER_FONT_CHARS]>(grown);
    std::memcpy(list->printerFonts[list->printerFontCount], name, sizeof name);
    ++list->printerFontCount;
  }
  return true;
}

bool LoadText(LONG id, LPWSTR out, int chars) {
  // Emptied first, so callers that ignore the result find an empty text after a failed load.
  out[0] = 0;
  HMODULE resources = GetResourceModule();
  return resources && LoadStringW(resources, static_cast<UINT>(id), out, chars) > 0;
}

}  // namespace

// The caller owns the result and releases it with FreeStampFontList. It is null if a step failed;
// a partly filled list is not handed out.
StampFontList* BuildStampFontList(ModelHandle* model) {
  auto* list = static_cast<StampFontList*>(GlobalAlloc(GPTR, sizeof(StampFontList)));
  if (!list) return nullptr;
  HDC desktop = GetDC(nullptr);
  if (!desktop) {
    GlobalFree(list);
    return nullptr;
  }
  FontCollector collector{list, &list->first, false};
  LOGFONTW all = {};
  // With DEFAULT_CHARSET and no face name, fonts of all character sets are enumerated, so a face
  // can come up more than once; FindFontByFace then takes the first.
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(desktop, &all, CollectFamily, reinterpret_cast<LPARAM>(&collector), 0);
  ReleaseDC(nullptr, desktop);
  if (collector.failed || !CollectPrinterFonts(model, list)) {
    FreeStampFontList(list);
    return nullptr;
  }
  return list;
}

void FreeStampFontList(StampFontList* list) {
  if (!list) return;
  for (StampFontEntry* entry = list->first; entry;) {
    // The link is read before the entry that holds it is freed.
    StampFontEntry* next = entry->next;
    GlobalFree(entry);
    entry = next;
  }
  if (list->printerFonts) GlobalFree(list->printerFonts);
  GlobalFree(list);
}

// Compares without regard to case. `status` may be null; otherwise it tells a missing face, a
// missing list and a face not found apart, which the null result alone cannot.
const LOGFONTW* FindFontByFace(const StampFontList* fonts, LPCWSTR face, LONG* status) {
  LONG ignored = 0;
  if (!status) status = &ignored;
  if (!face) {
    *status = UI_FONT_BAD_ARGUMENT;
    return nullptr;
  }
  if (!fonts) {
    *status = UI_FONT_NO_LIST;
    return nullptr;
  }
  for (const StampFontEntry* entry = fonts->first; entry; entry = entry->next) {
    if (!lstrcmpiW(entry->face, face)) {
      *status = UI_FONT_FOUND;
      return &entry->font;
    }
  }
  *status = UI_FONT_NOT_FOUND;
  return nullptr;
}

// Tries the face itself, then a substitute for a matching printer font or else the default face,
// and at last the default face again; `kind` tells which one answered. `charSet` and
// `pitchAndFamily` are written only when a printer font matches, so the caller must give them
// values beforehand.
const LOGFONTW* ResolveStampFont(HWND window, const StampFontList* fonts, ModelHandle* model, WORD settingId,
                                 LONG* kind, BYTE* charSet, BYTE* pitchAndFamily) {
  if (!kind) return nullptr;
  *kind = UI_STAMP_FONT_NONE;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!GetWindowSettingsBuffers(window, &settings, &printerData)) return nullptr;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(settingId, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
      DEVICE_DATA_OK)
    return nullptr;
  // The face is held as a text, or in a font record.
  WCHAR face[LF_FACESIZE] = {};
  if (type == SETTING_TYPE_TEXT) {
    // The slot carries a pointer here. If it is null the face stays empty and the search goes on
    // with that.
    if (auto* text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot))) lstrcpynW(face, text, LF_FACESIZE);
  } else if (type == SETTING_TYPE_LOGFONT) {
    if (auto* font = reinterpret_cast<const LOGFONTW*>(static_cast<ULONG_PTR>(slot)))
      lstrcpynW(face, font->lfFaceName, LF_FACESIZE);
  } else {
    return nullptr;
  }

  LONG status = 0;
  if (const LOGFONTW* font = FindFontByFace(fonts, face, &status)) {
    *kind = UI_STAMP_FONT_SYSTEM;
    return font;
  }
  // Without a list no substitute could be found either, so the model's records need not be read.
  if (status == UI_FONT_NO_LIST) return nullptr;

  // A printer font of the model stands in through its screen substitute.
  WCHAR substitute[LF_FACESIZE] = {};
  // Kept apart from `kind` until the substitute is really found in the list.
  LONG found = UI_STAMP_FONT_DEFAULT;
  if (model && model->model) {
    for (WORD n = 1;; ++n) {
      DddRecord* record = nullptr;
      if (DddReadRecord(TRUE, model->model, model->partner, DDD_KIND_FONT, n, &record) != DDD_OK || !record) break;
      const auto* printerFont = static_cast<const DddFontRecord*>(record);
      const bool match = printerFont->name && !lstrcmpiW(printerFont->name, face);
      // The font's metrics block: its character set and its pitch and family.
      BYTE set = 0, pitch = 0;
      // More than 30 bytes are needed for offset 30 to exist; a shorter block leaves both values
      // at 0.
      if (match && printerFont->data && printerFont->dataLength > kMetricsPitchFamily) {
        set = printerFont->data[kMetricsCharSet];
        pitch = printerFont->data[kMetricsPitchFamily];
      }
      // Released before the `continue` below so that records that do not match are released too;
      // the match and metrics were taken out above.
      ModelReleaseRecord(record);
      if (!match) continue;
      WCHAR courier[LF_FACESIZE] = {}, gothic[LF_FACESIZE] = {};
      LoadText(kStringCourier, courier, LF_FACESIZE);
      LoadText(kStringLetterGothic, gothic, LF_FACESIZE);
      LONG substituteId = kStringDefaultFace;
      // An empty text means the resource did not load, and it must not match an empty face.
      if (courier[0] && !lstrcmpiW(face, courier)) substituteId = kStringCourierSubstitute;
      else if (gothic[0] && !lstrcmpiW(face, gothic)) substituteId = kStringLetterGothicSubstitute;
      LoadText(substituteId, substitute, LF_FACESIZE);
      if (set == 200) set = 0;
      if (charSet) *charSet = set;
      // Clears bits 1 to 3, then adds 1: 0x30 becomes 0x31 and 0x31 becomes 0x32. In a LOGFONTW
      // the low bits then read FIXED_PITCH or VARIABLE_PITCH, while the family in the high half is
      // kept.
      if (pitchAndFamily) *pitchAndFamily = static_cast<BYTE>((pitch & ~0x0E) + 1);
      found = UI_STAMP_FONT_PRINTER;
      break;
    }
  }
  if (found == UI_STAMP_FONT_DEFAULT) LoadText(kStringDefaultFace, substitute, LF_FACESIZE);
  if (const LOGFONTW* font = FindFontByFace(fonts, substitute, &status)) {
    *kind = found;
    return font;
  }
  // Reached when the substitute is not among the system's fonts.
  WCHAR fallback[LF_FACESIZE] = {};
  LoadText(kStringDefaultFace, fallback, LF_FACESIZE);
  if (const LOGFONTW* font = FindFontByFace(fonts, fallback, &status)) {
    *kind = UI_STAMP_FONT_LAST_RESORT;
    return font;
  }
  *kind = UI_STAMP_FONT_NONE;
  return nullptr;
}

// ---- Icons -----------------------------------------------------------------

LONG UpdateItemIcon(CallbackContext* context, UINT message, WPARAM, LPARAM lParam, ControlDescriptor* control,
                    ItemIconCallback iconOf) {
  // Returns 1 only when an icon was sent to the control; each other way out gives 0 and leaves the
  // control's icon as it was.
  if (!context || !control || !iconOf) return 0;
  bool show = message == UI_MSG_REFRESH;
  // A page's controls hear its activation without a header (the framework's
  // own activation), or with the sheet's PSN_SETACTIVE.
  if (message == WM_NOTIFY) show = !lParam || reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE;
  if (!show) return 0;
  // A control without settings is asked about with setting 0, so the callback can still choose by
  // control id.
  const WORD settingId = control->settingCount > 0 && control->settings ? LOWORD(control->settings[0]) : 0;
  LONG iconId = 0;
  // A nonzero answer from the callback means no icon is to be set.
  if (iconOf(context, settingId, control->controlId, &iconId) != 0) return 0;
  HMODULE resources = GetResourceModule();
  HWND window = CtxGetWindow(context);
  if (!resources || !window) return 0;
  // LoadIconW returns a shared icon, so neither this one nor an earlier one set here has to be
  // destroyed.
  HICON icon = LoadIconW(resources, MAKEINTRESOURCEW(iconId));
  if (!icon) return 0;
  SendDlgItemMessageW(window, control->controlId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  return 1;
}

// ---- Tooltips --------------------------------------------------------------

HWND CreateTooltipWindow(HWND owner, LONG maxWidth) {
  HMODULE resources = GetResourceModule();
  if (!resources) return nullptr;
  // The tooltip class is the common controls'; registered once per process.
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&classes);
  // A tooltip is a popup, so `owner` becomes its owner window and takes it along when destroyed.
  HWND tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, resources, nullptr);
  // Setting a maximum width also lets long texts wrap; 0 leaves the tooltip on a single line.
  if (tooltip && maxWidth) SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, maxWidth);
  return tooltip;
}

namespace {

// The tooltip control finds a tool by owner and id together, so later updates must pass the same
// pair, and the same kind of id, as AddTooltipTool did.
TOOLINFOW ToolInfo(UINT flags, UINT_PTR toolId, HWND owner) {
  TOOLINFOW info = {};
  info.cbSize = sizeof(TOOLINFOW);  // with lParam
  info.uFlags = flags;
  info.hwnd = owner;
  info.uId = toolId;
  info.hinst = GetResourceModule();
  return info;
}

}  // namespace

BOOL AddTooltipTool(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, LPCWSTR text) {
  if (!tooltip || !text) return FALSE;
  TOOLINFOW info = ToolInfo(flags, toolId, owner);
  // With TTF_IDISHWND the id is itself a window and the rectangle is not used. Otherwise the tool
  // covers the owner's client area as it is now; after a resize SetTooltipToolRect has to be
  // called.
  if (flags & TTF_IDISHWND) {
    info.rect = {};
  } else if (owner) {
    GetClientRect(owner, &info.rect);
  }
  info.lpszText = const_cast<LPWSTR>(text);
  return SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) ? TRUE : FALSE;
}

BOOL UpdateTooltipText(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, LPCWSTR text) {
  if (!tooltip || !text) return FALSE;
  TOOLINFOW info = ToolInfo(flags, toolId, owner);
  info.lpszText = const_cast<LPWSTR>(text);
  // This message returns no result, so TRUE says only that the arguments were present and the
  // update was sent.
  SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}

BOOL SetTooltipToolRect(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, const RECT* rect) {
  if (!tooltip || !rect) return FALSE;
  TOOLINFOW info = ToolInfo(flags, toolId, owner);
  // In client coordinates of `owner`, like the rectangle AddTooltipTool sets.
  info.rect = *rect;
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}
