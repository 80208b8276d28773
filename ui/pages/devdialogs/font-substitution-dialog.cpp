// The font substitution dialog (dialog 23): for every TrueType font of the
// computer the printer font that prints in its place, or none. The table is
// the printer's "FontSubTable"; the model database gives the printer fonts
// and the default table.
#include <windows.h>
#include <win/controls.h>
#include <win/spooler.h>

#include <cstring>
#include <string>

#include "device-dialog-frame.h"
#include "device-dialogs.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/font-substitution.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/drvcore/truetype-font-list.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

using namespace device_dialogs;

// String resource ids: the combo's first entry, then the caption and the text of the message shown
// when OK cannot store the table.
constexpr LONG kNoSubstitute = 81;
constexpr LONG kCaption = 265;
constexpr LONG kNotStored = 9265;
// Slot width in characters with the terminator. ReadPrinterFontNames lays the names out with this
// stride and PrinterFontName finds them with it, so both must use the same constant.
constexpr int kPrinterFontChars = UI_PRINTER_FONT_NAME_CHARS;
// Buffer size for combo texts. ComboText gives an empty string for an entry that would not fit
// with its terminator.
constexpr int kRowChars = 512;

// Declared ahead because gControls refers to the handlers before they are defined.
LONG SubstitutionListItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG PrinterFontComboItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG FontSubstitutionOkHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG FontSubstitutionCancelHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);
LONG FontSubstitutionDefaultsHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID);

constexpr LONG N = ITEM_NO_CONTROL;
// The dialog enables its controls itself, also on a sheet without permission.
const DWORD kFixed = ITEM_FLAG_READONLY_UNTOUCHED;
// Ties the dialog's controls to their item handlers. The heading has no row here:
// SubstitutionTabStop measures it, and it needs no handler.
ControlDescriptor gControls[] = {
    {FONT_SUB_ID_LIST, -1, nullptr, CONTROL_TYPE_LIST, SubstitutionListItemHandler, nullptr, N, 9046, &kFixed},
    {FONT_SUB_ID_COMBO, -1, nullptr, CONTROL_TYPE_COMBO, PrinterFontComboItemHandler, nullptr, N, 9047, &kFixed},
    {FONT_SUB_ID_OK, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, FontSubstitutionOkHandler, nullptr, N, ITEM_NO_STRING,
     &kFixed},
    {FONT_SUB_ID_CANCEL, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, FontSubstitutionCancelHandler, nullptr, N,
     ITEM_NO_STRING, &kFixed},
    {FONT_SUB_ID_DEFAULTS, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, FontSubstitutionDefaultsHandler, nullptr, N,
     ITEM_NO_STRING, &kFixed},
};

// A null session counts as having no permission, so callers pass GetUiSession's result unchecked
// and may use `ui` once this has returned true.
bool MayChange(const UiSession* ui) { return ui && ui->mayChange; }

// The printer font names of the model (font records, in order), 32
// characters each in slots of 33.
bool ReadPrinterFontNames(ModelHandle* model, TrueTypeFontList* list) {
  if (!model || !model->model) return false;
  const WORD count = DddCountEntries(model->model, DDD_KIND_FONT);
  // A model without fonts is valid: the zeroed list keeps a count of 0 and the combo offers just
  // its "none" entry.
  if (count == 0) return true;
  // GPTR zeroes the block, so a record without a name leaves an empty string in its slot and the
  // later fonts keep their numbers.
  auto* names = static_cast<LPWSTR>(GlobalAlloc(GPTR, SIZE_T(count) * kPrinterFontChars * sizeof(WCHAR)));
  if (!names) return false;
  WORD read = 0;
  for (WORD n = 1; n <= count; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(FALSE, model->model, model->partner, DDD_KIND_FONT, n, &record) != DDD_OK || !record) {
      GlobalFree(names);
      return false;
    }
    const auto* font = static_cast<const DddFontRecord*>(record);
    // Cuts a long name to the slot and terminates it, so it cannot run into the next one. The copy
    // has to come before the release, because the name is reached through the record.
    if (font->name) lstrcpynW(names + SIZE_T(read) * kPrinterFontChars, font->name, kPrinterFontChars);
    ModelReleaseRecord(record);
    ++read;
  }
  // Handed over after the whole loop has succeeded. A failed read frees the block instead and
  // leaves the list without names.
  list->printerFontNames = names;
  list->printerFontCount = read;
  return true;
}

LPCWSTR PrinterFontName(const TrueTypeFontList* list, WORD index) {
  // Indices start at 1 because 0 means "no substitute": index 3 gives the string at offset 2 *
  // kPrinterFontChars. Index 0 and anything past the count give null.
  if (!list || index == 0 || index > list->printerFontCount || !list->printerFontNames) return nullptr;
  return list->printerFontNames + SIZE_T(index - 1) * kPrinterFontChars;
}

// The TrueType fonts of the desktop, the printer's table and the model's
// printer fonts, in the UI session's font list record.
bool BuildFontSubstitutionData(UiSession* ui) {
  // Drops a list left from an earlier opening before the session's pointer is overwritten.
  FreeFontList(ui);
  auto* list = static_cast<TrueTypeFontList*>(GlobalAlloc(GPTR, sizeof(TrueTypeFontList)));
  if (!list) return false;
  // Attached to the session at once, so the failure paths below can clean up through
  // FreeFontList(ui).
  ui->fontList = list;
  // Set before the enumeration; a zero found afterwards is treated as a failed enumeration.
  list->status = 1;
  list->dc = GetDC(nullptr);
  if (!list->dc) {
    FreeFontList(ui);
    return false;
  }
  // A null family name enumerates the families themselves; the list travels to the callback as its
  // LPARAM.
  EnumFontFamiliesW(list->dc, nullptr, EnumTrueTypeFamilyProc, reinterpret_cast<LPARAM>(list));
  ReleaseDC(nullptr, list->dc);
  // The context is gone, so the list must not keep its handle for a later cleanup.
  list->dc = nullptr;
  if (!list->status) {
    FreeFontList(ui);
    return false;
  }
  list->substitutionTable = ReadFontSubTable(ui->printer);
  if (!list->substitutionTable || !ReadPrinterFontNames(ui->model, list)) {
    FreeFontList(ui);
    return false;
  }
  return true;
}

// Each font's substitute index from the table: the first printer font of
// the pair's name, else none.
void MatchSubstitutions(TrueTypeFontList* list) {
  for (TrueTypeFontNode* node = list->first; node; node = node->next) {
    // Cleared first because Defaults runs this again over nodes that still hold the index from the
    // old table.
    node->substitute = 0;
    LPCWSTR value = list->substitutionTable && node->name ? MultiStringFind(list->substitutionTable, node->name)
                                                         : nullptr;
    if (!value) continue;
    // A value that equals no printer font leaves the index at 0, while its pair stays in the
    // table. The row then shows "none", yet OK stores the old value unless that row is changed.
    // The comparison is case-sensitive.
    for (WORD n = 1; n <= list->printerFontCount; ++n) {
      if (!lstrcmpW(PrinterFontName(list, n), value)) {
        node->substitute = n;
        break;
      }
    }
  }
}

// Entry 0 is the "none" text and entry n is printer font n, so a combo index can be used directly
// as a substitute index. This depends on CB_ADDSTRING appending, that is, on a combo that does not
// sort.
void FillPrinterFontCombo(HWND window, const TrueTypeFontList* list) {
  HWND combo = GetDlgItem(window, FONT_SUB_ID_COMBO);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WCHAR none[kRowChars] = {};
  // If the string cannot be loaded, an empty entry is still added, which keeps the fonts numbered
  // from 1.
  if (HMODULE resources = GetResourceModule()) LoadStringW(resources, kNoSubstitute, none, kRowChars);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  for (WORD n = 1; n <= list->printerFontCount; ++n)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PrinterFontName(list, n)));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

std::u16string ComboText(HWND window, WORD index) {
  HWND combo = GetDlgItem(window, FONT_SUB_ID_COMBO);
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  // CB_GETLBTEXT takes no buffer size, so the length is checked before the copy. CB_ERR is
  // negative and ends here too.
  if (length <= 0 || length >= kRowChars) return {};
  WCHAR text[kRowChars] = {};
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

std::u16string RowText(HWND window, const TrueTypeFontNode* node) {
  // The substitute's text is read back from the combo, so the combo must be filled before any row
  // is built. With "Univers" as entry 3, a node with index 3 gives its font name, a tab and
  // "Univers".
  return std::u16string(node->name ? node->name : u"") + u"\t" + ComboText(window, node->substitute);
}

void SelectSubstitutionRow(HWND window, LRESULT row) {
  HWND listBox = GetDlgItem(window, FONT_SUB_ID_LIST);
  // Selections set by message raise no LBN_SELCHANGE or CBN_SELCHANGE, so neither item handler is
  // entered again from here.
  SendMessageW(listBox, LB_SETCURSEL, row, 0);
  const LRESULT data = SendMessageW(listBox, LB_GETITEMDATA, row, 0);
  // In an empty list the row has no data: the combo then falls back to "none" and is disabled.
  auto* node = data == LB_ERR ? nullptr : reinterpret_cast<TrueTypeFontNode*>(data);
  HWND combo = GetDlgItem(window, FONT_SUB_ID_COMBO);
  SendMessageW(combo, CB_SETCURSEL, node ? node->substitute : 0, 0);
  EnableWindow(combo, MayChange(GetUiSession(window)) && node ? TRUE : FALSE);
}

// The tab stop of the list: the width of the first column's heading in
// dialog units, 115 when the dialog's units cannot be mapped.
int SubstitutionTabStop(HWND window) {
  RECT heading{};
  if (HWND control = GetDlgItem(window, FONT_SUB_ID_HEADING)) GetWindowRect(control, &heading);
  // Mapping 1000 units at once keeps the fraction of a unit's width. If they map to 1750 pixels,
  // one unit is 1.75 pixels, and a heading 171 pixels wide gives (171 + 4) / 1.75 + 0.5, cut to a
  // tab stop of 100.
  RECT units{0, 0, 1000, 0};
  MapDialogRect(window, &units);
  const double unit = units.right / 1000.0;
  if (unit <= 0) return 115;
  const int stop = int((heading.right - heading.left + 4) / unit + 0.5);
  return stop > 0 ? stop : 115;
}

void FillSubstitutionList(HWND window, const TrueTypeFontList* list) {
  HWND listBox = GetDlgItem(window, FONT_SUB_ID_LIST);
  if (!listBox) return;
  INT stop = SubstitutionTabStop(window);
  SendMessageW(listBox, LB_RESETCONTENT, 0, 0);
  SendMessageW(listBox, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  for (TrueTypeFontNode* node = list->first; node; node = node->next) {
    const std::u16string row = RowText(window, node);
    // The returned index is where the row landed, which in a sorting list box need not be the end,
    // so the node is attached at that index. Negative results are errors and get no data.
    const LRESULT at = SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (at >= 0) SendMessageW(listBox, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(node));
  }
  SelectSubstitutionRow(window, 0);
}

// The row's pair follows its substitute index: none removes the pair, a
// printer font replaces its value or appends it.
void UpdateSubstitutionRow(HWND window, LRESULT row) {
  UiSession* ui = GetUiSession(window);
  TrueTypeFontList* list = ui ? ui->fontList : nullptr;
  HWND listBox = GetDlgItem(window, FONT_SUB_ID_LIST);
  const LRESULT data = SendMessageW(listBox, LB_GETITEMDATA, row, 0);
  if (!list || data == LB_ERR || !data) return;
  auto* node = reinterpret_cast<TrueTypeFontNode*>(data);
  // Index 0 becomes a null value, which removes the pair. The combo's "none" text must not be used
  // here, or it would be stored as if it were a printer font.
  const std::u16string value = node->substitute ? ComboText(window, node->substitute) : std::u16string();
  LPWSTR replaced = MultiStringReplace(list->substitutionTable, node->name, value.empty() ? nullptr : value.c_str());
  // The old table is the input of the replacement, so it is freed after the new one exists. On
  // null the old table stays in use.
  if (replaced) {
    FreeIfSet(list->substitutionTable);
    list->substitutionTable = replaced;
  }
  const std::u16string text = RowText(window, node);
  // A list box cannot change a row's text in place, so the row is deleted and inserted at the same
  // index. That loses its node pointer and the selection, and both are set again below.
  SendMessageW(listBox, LB_DELETESTRING, row, 0);
  const LRESULT at = SendMessageW(listBox, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(text.c_str()));
  if (at >= 0) SendMessageW(listBox, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(node));
  SelectSubstitutionRow(window, row);
}

void ReleaseFontSubstitution(HWND window) { FreeFontList(GetUiSession(window)); }

void EndFontSubstitution(HWND window, INT_PTR result) {
  // From here on the node pointers in the rows are stale, so nothing may follow them between this
  // call and the end of the dialog.
  ReleaseFontSubstitution(window);
  EndDialog(window, result);
}

void CancelFontSubstitution(HWND window) { EndFontSubstitution(window, IDCANCEL); }

// Stores the table as the printer's "FontSubTable" through a handle with
// full access; false when the printer cannot be opened or written.
bool StoreSubstitutionTable(UiSession* ui) {
  if (!ui || !ui->fontList || !ui->fontList->substitutionTable) return false;
  HANDLE printer = OpenPrinterForWriting(ui);
  if (!printer) return false;
  // The result is kept in a variable so that the handle is closed after a failed write as well.
  const BOOL written = WriteFontSubTable(printer, ui->fontList->substitutionTable);
  ClosePrinter(printer);
  return written != FALSE;
}

// ---- item handlers ------------------------------------------------------------------------

LONG SubstitutionListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                                 LPVOID) {
  if (!IsControlMessage(message)) return 0;
  // Scrolling and a missing context are answered with 1 but change nothing.
  if (message != WM_COMMAND || !context) return 1;
  HWND window = context->window;
  HWND listBox = GetDlgItem(window, FONT_SUB_ID_LIST);
  const LRESULT row = SendMessageW(listBox, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return 1;
  if (HIWORD(wParam) == LBN_SELCHANGE) {
    SelectSubstitutionRow(window, row);
  } else if (HIWORD(wParam) == LBN_DBLCLK) {
    UiSession* ui = GetUiSession(window);
    // The list stays usable without permission so that rows can be looked at; the double click
    // therefore has to check for itself.
    if (!MayChange(ui) || !ui->fontList) return 1;
    auto* node = reinterpret_cast<TrueTypeFontNode*>(SendMessageW(listBox, LB_GETITEMDATA, row, 0));
    if (!node || reinterpret_cast<LRESULT>(node) == LB_ERR) return 1;
    // Steps through the substitutes in a ring. With four printer fonts 0 goes to 1, 3 goes to 4,
    // and 4 goes back to 0; with no printer fonts the index stays 0.
    node->substitute = node->substitute >= ui->fontList->printerFontCount ? 0 : WORD(node->substitute + 1);
    UpdateSubstitutionRow(window, row);
  }
  return 1;
}

LONG PrinterFontComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                                 LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE || !context) return 1;
  HWND window = context->window;
  UiSession* ui = GetUiSession(window);
  // The combo is disabled without permission, but its command can still be sent to the dialog, so
  // the check is repeated here.
  if (!MayChange(ui)) return 1;
  const LRESULT row = SendDlgItemMessageW(window, FONT_SUB_ID_LIST, LB_GETCURSEL, 0, 0);
  const LRESULT chosen = SendDlgItemMessageW(window, FONT_SUB_ID_COMBO, CB_GETCURSEL, 0, 0);
  if (row == LB_ERR || chosen == CB_ERR) return 1;
  auto* node = reinterpret_cast<TrueTypeFontNode*>(SendDlgItemMessageW(window, FONT_SUB_ID_LIST, LB_GETITEMDATA, row, 0));
  if (!node || reinterpret_cast<LRESULT>(node) == LB_ERR) return 1;
  // No translation is needed: the combo was filled so that entry 0 is "none" and entry n is
  // printer font n.
  node->substitute = WORD(chosen);
  UpdateSubstitutionRow(window, row);
  return 1;
}

LONG FontSubstitutionDefaultsHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM,
                                     ControlDescriptor*, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UiSession* ui = GetUiSession(window);
  SetFocus(GetDlgItem(window, FONT_SUB_ID_DEFAULTS));
  // Without permission to change the printer the table stays as stored.
  if (!MayChange(ui) || !ui->fontList) return 1;
  LPWSTR defaults = ReadFontSubDefaults(ui->model);
  // Read before the current table is freed, so a failed read leaves the table and the rows as they
  // were.
  if (!defaults) return 1;
  FreeIfSet(ui->fontList->substitutionTable);
  ui->fontList->substitutionTable = defaults;
  // The indices must be set before the rows are built from them. The combo needs no refill, since
  // the printer fonts do not depend on the table.
  MatchSubstitutions(ui->fontList);
  FillSubstitutionList(window, ui->fontList);
  return 1;
}

LONG FontSubstitutionOkHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                               LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  HWND window = context->window;
  UiSession* ui = GetUiSession(window);
  // Without permission nothing is written: the user could change nothing.
  if (MayChange(ui) && ui->fontList && !StoreSubstitutionTable(ui)) {
    // The user learns that the table was not stored and may cancel.
    ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kNotStored, nullptr);
    // The dialog and its edited table stay as they are, so OK can be pressed again.
    return 1;
  }
  // Also reached when the dialog's data could not be built: without a list there is nothing to
  // store and the dialog closes with IDOK.
  EndFontSubstitution(window, IDOK);
  return 1;
}

LONG FontSubstitutionCancelHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM,
                                   ControlDescriptor*, LPVOID) {
  if (!IsControlMessage(message)) return 0;
  if (!context || !IsClick(message, wParam)) return 1;
  CancelFontSubstitution(context->window);
  return 1;
}

// ---- the dialog procedure -----------------------------------------------------------------

INT_PTR FontSubstitutionOnInitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                                     DispatchRecord* record) {
  auto* session = reinterpret_cast<SheetSession*>(lParam);
  // Kept on the window before the controls are filled, because selecting the first row already
  // asks GetUiSession for this window's session.
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  UiSession* ui = session ? session->ui : nullptr;
  // Without its data the dialog still opens, but its list and combo stay unfilled and the
  // framework's own initialisation is left out.
  if (!ui || !BuildFontSubstitutionData(ui)) return TRUE;
  // The order matters: the rows take their text from the combo and from the matched indices, so
  // the list is filled last.
  FillPrinterFontCombo(window, ui->fontList);
  MatchSubstitutions(ui->fontList);
  FillSubstitutionList(window, ui->fontList);
  LONG column = -1;
  // This handler stands in for the framework's own, so that one is looked up and run here once the
  // controls have their contents.
  FrameworkHandler framework = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  const INT_PTR result = framework ? framework(window, message, wParam, lParam, id, record) : TRUE;
  // Without permission the printer's table cannot be reset either.
  EnableWindow(GetDlgItem(window, FONT_SUB_ID_DEFAULTS), MayChange(ui) ? TRUE : FALSE);
  return result;
}

}  // namespace

ItemTable g_DialogItems23 = {gControls, sizeof gControls / sizeof gControls[0], 4150, nullptr, nullptr, 0};

INT_PTR CALLBACK FontSubstitutionDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DeviceDialogProc(window, message, wParam, lParam, FONT_SUB_DIALOG_INDEX, FontSubstitutionOnInitDialog,
                          DeviceDialogCommandOf<CancelFontSubstitution>, ReleaseFontSubstitution);
}

// A const object at namespace scope is local to its source file by default; the extern declaration
// in the header makes this one visible to the device pages.
const SubDialogRecord kFontSubstitutionDialog{FONT_SUB_DIALOG_TEMPLATE, FontSubstitutionDlgProc,
                                              FONT_SUB_DIALOG_INDEX, UI_NO_STRING, 0};
