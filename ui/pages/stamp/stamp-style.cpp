// The bold and italic check boxes of the stamp and annotation dialogs: their
// captions are drawn in a bold and a bold italic font, and the bold box
// shows the weight of the font the stamp prints with.
#include <windows.h>
#include <win/controls.h>
#include <win/gdi-text.h>
#include <win/prsht.h>

#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-session.h"
#include "stamp-internal.h"

namespace {

// Above this a weight prints bold (semibold and heavier).
constexpr LONG kHeaviestRegularWeight = FW_MEDIUM;

HFONT StyleFont(HWND dialog, bool italic) {
  HDC dc = GetDC(dialog);
  const int pixels = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(dialog, dc);
  LOGFONTW font{};
  font.lfHeight = -MulDiv(pixels, 10, 72);
  font.lfWeight = FW_BOLD;
  font.lfItalic = italic ? TRUE : FALSE;
  lstrcpynW(font.lfFaceName, u"Times New Roman", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

}  // namespace

void SetStampStyleFonts(HWND dialog, LONG boldId, LONG italicId) {
  UiSession* ui = GetUiSession(dialog);
  if (!ui) return;
  DeleteStampStyleFonts(dialog, boldId, italicId);
  const LONG ids[2] = {boldId, italicId};
  for (int i = 0; i < 2; ++i) {
    ui->stampStyleFonts[i] = StyleFont(dialog, i == 1);
    if (HWND box = GetDlgItem(dialog, ids[i]); box && ui->stampStyleFonts[i])
      SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(ui->stampStyleFonts[i]), TRUE);
  }
}

void DeleteStampStyleFonts(HWND dialog, LONG boldId, LONG italicId) {
  UiSession* ui = GetUiSession(dialog);
  if (!ui) return;
  // The boxes go back to the dialog's font before theirs is deleted: the
  // dialog may still be drawn after it was left.
  const auto dialogFont = static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  const LONG ids[2] = {boldId, italicId};
  for (int i = 0; i < 2; ++i) {
    if (!ui->stampStyleFonts[i]) continue;
    if (HWND box = GetDlgItem(dialog, ids[i]);
        box && SendMessageW(box, WM_GETFONT, 0, 0) == reinterpret_cast<LRESULT>(ui->stampStyleFonts[i]))
      SendMessageW(box, WM_SETFONT, dialogFont, FALSE);
    DeleteObject(ui->stampStyleFonts[i]);
    ui->stampStyleFonts[i] = nullptr;
  }
}

void UpdateStampStyleFonts(HWND dialog, UINT message, LPARAM lParam, LONG boldId, LONG italicId) {
  if (message != WM_NOTIFY || !dialog) return;
  // A modal dialog's activation comes without a header.
  const UINT code = lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : static_cast<UINT>(PSN_SETACTIVE);
  if (code == static_cast<UINT>(PSN_SETACTIVE))
    SetStampStyleFonts(dialog, boldId, italicId);
  else if (code == static_cast<UINT>(PSN_KILLACTIVE) || code == static_cast<UINT>(PSN_APPLY) ||
           code == static_cast<UINT>(PSN_RESET))
    DeleteStampStyleFonts(dialog, boldId, italicId);
}

void ShowWeightCheck(CallbackContext* context, ControlDescriptor* control, UINT message, LPARAM lParam) {
  const bool refresh = IsStampRefresh(message, lParam) || message == UI_MSG_CANCEL;
  HWND dialog = CtxGetWindow(context);
  if (!refresh || !dialog || !control || control->settingCount < 1) return;
  // Ticked and clear stand for the two options (bold, regular); a weight
  // that is neither (0, "any weight", which prints regular, or another
  // weight of a stored font) shows what it prints.
  if (!GetOptionListOfSelection(dialog, control) || GetSelectedOptionIndex(dialog, control) >= 0) return;
  HWND box = GetDlgItem(dialog, control->controlId);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!box || !CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  const auto weight = static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData,
                                                     ITEM_CODE_SETTING(control->settings[0]), SETTING_TYPE_LONG));
  SendMessageW(box, BM_SETCHECK, weight > kHeaviestRegularWeight ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Check box 1435 (setting 307, the stamp font's weight).
LONG StampBoldItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  const LONG result = ChainStampType(context, message, wParam, lParam, control, params);
  ShowWeightCheck(context, control, message, lParam);
  return result;
}
