// The font lists of the stamp dialogs (setting 305) and of the annotation
// dialog (358), and the font a chosen face writes into the settings.
//
// While the stamp page is active its UI session holds the computer's font
// families (BuildStampFontList) and one reference to the option lists of
// 305 and 358, built from their names: the dialogs the page opens find the
// lists in the session's cache. A face chosen in a list writes the rest of
// its font (the LOGFONTW bytes and the width) next to the face.
#include <windows.h>
#include <win/prsht.h>

#include <cstring>
#include <string>
#include <vector>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "stamp-internal.h"

namespace {

constexpr WORD kStampFace = 305;
constexpr WORD kAnnotationFace = 358;

bool SameFace(const std::vector<std::u16string>& names, const std::u16string& face) {
  for (const std::u16string& name : names)
    if (!lstrcmpiW(name.c_str(), face.c_str())) return true;
  return false;
}

// The names of the lists: the computer's families in enumeration order,
// then the printer's fonts not among them; vertical faces ("@...") left out.
std::vector<std::u16string> FontNames(const StampFontList* fonts) {
  std::vector<std::u16string> names;
  for (const StampFontEntry* entry = fonts->first; entry; entry = entry->next)
    if (entry->face[0] && entry->face[0] != u'@') names.emplace_back(entry->face);
  for (LONG i = 0; i < fonts->printerFontCount; ++i) {
    const WCHAR* font = fonts->printerFonts[i];
    std::u16string name;
    for (int c = 0; c < UI_STAMP_PRINTER_FONT_CHARS && font[c]; ++c) name.push_back(font[c]);
    if (!name.empty() && name[0] != u'@' && !SameFace(names, name)) names.push_back(name);
  }
  return names;
}

bool WriteByte(PDEVMODEW settings, LPVOID printerData, WORD id, BYTE value) {
  SETTING_VALUE slot = value;
  return SetSettingValue(id, settings, printerData, -1, SETTING_TYPE_BYTE, &slot) != FALSE;
}

}  // namespace

BOOL BuildStampFontControl(HWND page) {
  UiSession* ui = GetUiSession(page);
  if (!ui || !ui->model) return FALSE;
  if (ui->stampFonts) return TRUE;  // built at an earlier activation that was not left
  StampFontList* fonts = BuildStampFontList(ui->model);
  if (!fonts) return FALSE;
  const std::vector<std::u16string> names = FontNames(fonts);
  std::u16string multi;
  for (const std::u16string& name : names) multi += name + u'\0';
  multi += u'\0';
  OptionItemList* list = nullptr;
  HMODULE resources = GetResourceModule();
  if (names.empty() ||
      AcquireOptionList(page, resources, ui->model, kStampFace, 0, multi.data(), &list) != 0) {
    FreeStampFontList(fonts);
    return FALSE;
  }
  if (AcquireOptionList(page, resources, ui->model, kAnnotationFace, 0, multi.data(), &list) != 0) {
    ReleaseOptionList(page, kStampFace);
    FreeStampFontList(fonts);
    return FALSE;
  }
  ui->stampFonts = fonts;
  return TRUE;
}

void FreeStampFontControl(HWND page) {
  UiSession* ui = GetUiSession(page);
  if (!ui || !ui->stampFonts) return;
  ReleaseOptionList(page, kStampFace);
  ReleaseOptionList(page, kAnnotationFace);
  FreeStampFontList(ui->stampFonts);
  ui->stampFonts = nullptr;
}

BOOL ApplyStampFontChoice(CallbackContext* context, WORD* changed, LONG* count, PDEVMODEW settings,
                          LPVOID printerData, LONG kind) {
  if (count) *count = 0;
  HWND window = CtxGetWindow(context);
  UiSession* ui = GetUiSession(window);
  if (!ui || !settings || !changed || !count || (kind != STAMP_FONT_KIND && kind != ANNOTATION_FONT_KIND))
    return FALSE;
  const bool stamp = kind == STAMP_FONT_KIND;
  LONG how = UI_STAMP_FONT_NONE;
  BYTE charSet = 0, pitchAndFamily = 0;
  const LOGFONTW* found = ResolveStampFont(window, ui->stampFonts, ui->model, stamp ? kStampFace : kAnnotationFace,
                                           &how, &charSet, &pitchAndFamily);
  LOGFONTW font{};
  if (found && how != UI_STAMP_FONT_NONE) {
    font = *found;
  } else if (ui->stampFonts && ui->stampFonts->first) {
    // Nothing fits: the first of the computer's fonts.
    font = ui->stampFonts->first->font;
    how = UI_STAMP_FONT_SYSTEM;
  } else {
    return FALSE;
  }
  const bool substitute = how == UI_STAMP_FONT_PRINTER || how == UI_STAMP_FONT_LAST_RESORT;
  if (substitute) {
    font.lfCharSet = charSet;
    font.lfPitchAndFamily = pitchAndFamily;
  }
  // Face (not for a stand-in: the face chosen stays), the seven bytes, the width.
  const WORD base = stamp ? 312 : 365;
  if (!substitute) {
    WCHAR face[32] = {};
    for (int i = 0; i < 31 && font.lfFaceName[i]; ++i) face[i] = font.lfFaceName[i];
    SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(face);
    const WORD id = stamp ? kStampFace : kAnnotationFace;
    if (!SetSettingValue(id, settings, printerData, -1, SETTING_TYPE_TEXT, &slot)) return FALSE;
    changed[(*count)++] = id;
  }
  const BYTE bytes[7] = {font.lfUnderline,     font.lfStrikeOut,      font.lfCharSet,       font.lfOutPrecision,
                         font.lfClipPrecision, font.lfQuality,        font.lfPitchAndFamily};
  for (WORD i = 0; i < 7; ++i) {
    if (!WriteByte(settings, printerData, static_cast<WORD>(base + i), bytes[i])) return FALSE;
    changed[(*count)++] = static_cast<WORD>(base + i);
  }
  SETTING_VALUE width = static_cast<ULONG_PTR>(static_cast<DWORD>(font.lfWidth));
  const WORD widthId = stamp ? 319 : 372;
  if (!SetSettingValue(widthId, settings, printerData, -1, SETTING_TYPE_FONTLONG, &width)) return FALSE;
  changed[(*count)++] = widthId;
  return TRUE;
}

// 1 when the face held in `settingId` is the text of one of its list's items.
BOOL FaceIsListed(CallbackContext* context, WORD settingId) {
  const OptionItemList* list = FindOptionList(context, settingId);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!list || !CtxGetSettingsBuffers(context, &settings, &printerData)) return FALSE;
  auto face = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, settingId, SETTING_TYPE_TEXT));
  if (!face) return FALSE;
  for (LONG i = 0; i < ItemListCount(list); ++i) {
    const OptionItem* item = ItemListGet(list, i);
    if (item && item->text && !lstrcmpiW(item->text, face)) return TRUE;
  }
  return FALSE;
}

BOOL WriteResolvedFont(CallbackContext* context, LONG kind) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return FALSE;
  WORD ids[9] = {};
  LONG count = 0;
  const BOOL done =
      ApplyStampFontChoice(context, ids, &count, reinterpret_cast<PDEVMODEW>(settings), printerData, kind);
  AddChangedSettings(context, ids, count);
  return done;
}

// Combo 1371 (the stamp's face) and 1581 (the annotation's): after a change
// the rest of the chosen font is written beside the face.
LONG StampFontItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  const LONG result = type ? type(context, message, wParam, lParam, control, params) : 0;
  if (message == WM_COMMAND && CtxGetPendingFlag(context))
    WriteResolvedFont(context, control->controlId == 1581 ? ANNOTATION_FONT_KIND : STAMP_FONT_KIND);
  return result;
}
