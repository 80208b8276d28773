// Page 2 of the document sheet: the paper source (its combo box draws every
// tray with the paper it holds), collation, and the buttons of the three
// source dialogs. Buttons 1006 and 1008 belong to the bypass source (4) and
// the automatic source (7): before their dialogs open, the page offers to
// switch the paper source to theirs.
#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/picture-controls.h"
#include "../preview/summaries.h"
#include "../preview/tray-tooltips.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "../paper/paper-page.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-source.h"


namespace {

// Or-ed into the setting ids of the combo box, check box and file name rows below. The button
// lists go without it and hold a bare code such as 36898.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
const DWORD kReadOnlyUntouched = ITEM_FLAG_READONLY_UNTOUCHED;
const DWORD kReadOnlyShowOnly = ITEM_FLAG_READONLY_SHOW_ONLY;

// ---- page 2 ----------------------------------------------------------------------------

const DWORD kSource[] = {SETTING_PAPER_SOURCE | kBoth};
// The same number is the last member of gSourceFourLink, which ties the button's row and its
// dialog to one setting. The other two dialog buttons pair up the same way with 36899 and 36882,
// so a changed code has to be changed in both places.
const DWORD kSourceFourButton[] = {36898};
const DWORD kSourceSevenButton[] = {36899};
const DWORD kSourceOptionsButton[] = {36882};
const DWORD kCollate[] = {18 | kBoth};
const DWORD kWebPageButton[] = {36897};

// The entry flag OPTION_ENTRY_DRAW_CALLBACK and the .draw member belong together: the flag
// announces the callback, the member supplies it. The combo box keeps its option list behaviour
// and hands over only the drawing of its entries.
OptionListParams gSourceListParams = {OPTION_LIST_OPTIONS,
                                      0,
                                      0,
                                      OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_DRAW_CALLBACK,
                                      nullptr,
                                      {.draw = &PaperSourceListItemHandler},
                                      nullptr};

// The three source dialogs, each opened after the conflict check of its
// button's setting.
const SubDialogRecord kSourceFourDialog{SOURCE_FOUR_TEMPLATE, SourceFourDialogProc, SOURCE_FOUR_DIALOG, UI_NO_STRING,
                                        0};
const SubDialogRecord kSourceSevenDialog{SOURCE_SEVEN_TEMPLATE, SourceSevenDialogProc, SOURCE_SEVEN_DIALOG,
                                         UI_NO_STRING, 0};
const SubDialogRecord kSourceOptionsDialog{SOURCE_OPTIONS_TEMPLATE, SourceOptionsDialogProc, SOURCE_OPTIONS_DIALOG,
                                           UI_NO_STRING, 0};
// A link joins a dialog record to the setting checked before the dialog opens, and the push button
// parameters below point at the link. These objects refer to each other by address, so they live
// at namespace scope for as long as the control tables do.
SubDialogLink gSourceFourLink{&kSourceFourDialog, 1, 36898};
SubDialogLink gSourceSevenLink{&kSourceSevenDialog, 1, 36899};
SubDialogLink gSourceOptionsLink{&kSourceOptionsDialog, 1, 36882};
PushButtonParams gSourceFourButton{PUSH_ACTION_SUB_DIALOG, &gSourceFourLink};
PushButtonParams gSourceSevenButton{PUSH_ACTION_SUB_DIALOG, &gSourceSevenLink};
PushButtonParams gSourceOptionsButton{PUSH_ACTION_SUB_DIALOG, &gSourceOptionsLink};

// A row with a null handler names no handler of its own. The rows of buttons 1006 and 1008 do name
// one, and it has to pass its messages on to the type handler, because the sub-dialog action sits
// in the row's push button parameters. Button 1001 has no such handler, so its dialog opens
// without an offer to switch the source. Rows with -1 and a null list are tied to no setting.
ControlDescriptor gPage2Controls[] = {
    {SOURCE_ID_COMBO, 1, kSource, CONTROL_TYPE_COMBO, ConstrainedComboItemHandler, &gSourceListParams, 1182, 9096,
     nullptr},
    {SOURCE_ID_FOUR_BUTTON, 1, kSourceFourButton, CONTROL_TYPE_PUSH_BUTTON, SourceFourButtonItemHandler, &gSourceFourButton,
     1006, 9097, &kReadOnlyShowOnly},
    {SOURCE_ID_SEVEN_BUTTON, 1, kSourceSevenButton, CONTROL_TYPE_PUSH_BUTTON, SourceSevenButtonItemHandler, &gSourceSevenButton,
     1008, 9098, &kReadOnlyUntouched},
    {SOURCE_ID_OPTIONS_BUTTON, 1, kSourceOptionsButton, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gSourceOptionsButton, 1001,
     9100,
     &kReadOnlyUntouched},
    {SOURCE_ID_COLLATE, 1, kCollate, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1031, 9103, nullptr},
    {1187, -1, nullptr, CONTROL_TYPE_NONE, PrinterPictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kReadOnlyUntouched},
    {1186, -1, nullptr, CONTROL_TYPE_NONE, SummaryIconsItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kReadOnlyUntouched},
    {3838, -1, nullptr, CONTROL_TYPE_STATIC_TEXT, OutputSizeSummaryItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING, &kReadOnlyUntouched},
    {3831, 1, kWebPageButton, CONTROL_TYPE_PUSH_BUTTON, PrinterWebPageButtonItemHandler, nullptr, ITEM_NO_CONTROL,
     ITEM_NO_STRING,
     &kReadOnlyUntouched},
};

// ---- dialog 10: source options ------------------------------------------------------

const DWORD kSeparatorSwitch[] = {1313 | kBoth};
const DWORD kSeparatorKind[] = {441 | kBoth};
const DWORD kCoverSource[] = {389 | kBoth};
const DWORD kBypassType[] = {388 | kBoth};
const DWORD kSourceTypeSetting[] = {453 | kBoth};
const DWORD kBypassColour[] = {438 | kBoth};

// Same contents as gSourceListParams but a separate object, so the cover source list of dialog 10
// and the combo box of page 2 do not share one parameter block.
OptionListParams gCoverListParams = {OPTION_LIST_OPTIONS,
                                     0,
                                     0,
                                     OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_DRAW_CALLBACK,
                                     nullptr,
                                     {.draw = &PaperSourceListItemHandler},
                                     nullptr};

// The dialogs' own OK and Cancel (without their rows the buttons did nothing).
PushButtonParams gDialogOk{PUSH_ACTION_OK, nullptr};
PushButtonParams gDialogCancel{PUSH_ACTION_CANCEL, nullptr};
// Expands to two complete table rows without a comma after the last, so the table using it writes
// the comma. The rows of the three dialogs share gDialogOk and gDialogCancel, and CountOf counts
// them like rows written out by hand.
#define DIALOG_BUTTON_ROWS                                                                                  \
  {UI_ID_OK_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gDialogOk, ITEM_NO_CONTROL, ITEM_NO_STRING, \
   nullptr},                                                                                                  \
      {UI_ID_CANCEL_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gDialogCancel, ITEM_NO_CONTROL,   \
       ITEM_NO_STRING, nullptr}

// Check box 1211 and file name control 1619 stand on the same setting, 1313. Combo box 2711 edits
// setting 388, which dialog 40 also offers in its control 3464, so a choice made in one dialog is
// the value of the other.
ControlDescriptor gDialog10Controls[] = {
    {1211, 1, kSeparatorSwitch, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1211, 9084, nullptr},
    {1213, 1, kSeparatorKind, CONTROL_TYPE_COMBO, nullptr, nullptr, 1214, 9085, nullptr},
    {SOURCE_ID_COVER_SOURCE, 1, kCoverSource, CONTROL_TYPE_COMBO, nullptr, &gCoverListParams, 1209, 9086, nullptr},
    {1212, -1, nullptr, CONTROL_TYPE_NONE, SummaryIconsItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kReadOnlyUntouched},
    {2711, 1, kBypassType, CONTROL_TYPE_COMBO, nullptr, nullptr, 2710, 9087, nullptr},
    {1619, 1, kSeparatorSwitch, CONTROL_TYPE_FILE_NAME, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kReadOnlyUntouched},
    DIALOG_BUTTON_ROWS,
};

// ---- dialogs 40 and 41 ----------------------------------------------------------------

ControlDescriptor gDialog40Controls[] = {
    {3464, 1, kBypassType, CONTROL_TYPE_COMBO, nullptr, nullptr, 3463, 9082, nullptr},
    {3462, 1, kBypassColour, CONTROL_TYPE_COMBO, nullptr, nullptr, 3461, 9083, nullptr},
    {3465, 1, kBypassColour, CONTROL_TYPE_COLOUR_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kReadOnlyUntouched},
    DIALOG_BUTTON_ROWS,
};

// With the two button rows of the macro this table has three rows, and that is the count
// g_DialogItems41 receives.
ControlDescriptor gDialog41Controls[] = {
    {3492, 1, kSourceTypeSetting, CONTROL_TYPE_COMBO, nullptr, nullptr, 3491, 9141, nullptr},
    DIALOG_BUTTON_ROWS,
};

// Takes the array by reference, so the length comes from its type at compile time and a plain
// pointer does not compile. A row added to a table is therefore counted without touching the
// ItemTable below.
template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

// Turns the framework's numeric result into a bool. Callers preset the value and use it only after
// true.
bool ReadNumber(CallbackContext* context, WORD id, LONG* value) {
  return CtxReadSettingValue(context, id, value) != 0;
}

// Hands a message on unchanged to the handler of the control's type, which the context supplies.
// An item handler calls this after its own work; without a type handler the message counts as not
// handled, 0.
LONG ChainToType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                 LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// BN_CLICKED is 0, so the high word alone proves nothing and the test for WM_COMMAND is needed as
// well. The control id in the low word is not compared.
bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

}  // namespace

// The tables stand outside the unnamed namespace because the header declares them extern, while
// the rows they point at stay private to this source.
ItemTable g_DialogItems2 = {gPage2Controls, CountOf(gPage2Controls), 9999, nullptr, nullptr, 0};
ItemTable g_DialogItems10 = {gDialog10Controls, CountOf(gDialog10Controls), 1550, nullptr, nullptr, 0};
ItemTable g_DialogItems40 = {gDialog40Controls, CountOf(gDialog40Controls), 96050, nullptr, nullptr, 0};
ItemTable g_DialogItems41 = {gDialog41Controls, CountOf(gDialog41Controls), 97030, nullptr, nullptr, 0};

// The index passed on is what tells the shared dialog procedure which page it serves. This one
// runs as a page of the sheet; the three dialogs below pass their own index and the modal kind
// instead.
INT_PTR CALLBACK DocumentPage2Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, SOURCE_PAGE_INDEX, UI_DIALOG_SHEET_PAGE);
}

INT_PTR CALLBACK SourceOptionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, SOURCE_OPTIONS_DIALOG, UI_DIALOG_MODAL);
}

INT_PTR CALLBACK SourceFourDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, SOURCE_FOUR_DIALOG, UI_DIALOG_MODAL);
}

INT_PTR CALLBACK SourceSevenDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, SOURCE_SEVEN_DIALOG, UI_DIALOG_MODAL);
}

// Works in three stages: find the option and check that it can be chosen, ask, then write the
// setting and bring the controls up to date. Nothing is written before Yes. The result separates a
// failure (0) from having nothing to do (1), but the two button handlers below ignore it.
LONG OfferSourceSwitch(CallbackContext* context, ControlDescriptor* control, WORD setting, LONG comboId, LONG value,
                       UINT messageId) {
  if (!context) return 0;
  HWND window = CtxGetWindow(context);
  OptionItemList* list = FindOptionList(context, setting);
  // An index into the option list with hidden options counted, so it is neither the setting's
  // value nor the position in the combo box. -1 means not found.
  LONG option = -1;
  for (LONG i = 0; i < ItemListCount(list); ++i) {
    OptionItem* item = ItemListGet(list, i);
    // The option's value is stored in the list's own type, so it is read through that type before
    // it is compared. The first match wins.
    if (item && ReadTypedInt(list->valueType, &item->value) == value) {
      option = i;
      break;
    }
  }
  if (option < 0) return 1;  // the model has no such source
  WORD state = ITEM_STATE_NORMAL;
  // Only an option in the normal state is offered. A state that cannot be read is treated like a
  // blocked option: no question, and no failure reported.
  if (!GetOptionStateInfo(window, setting, option, &state, nullptr) || state != ITEM_STATE_NORMAL) return 1;
  LONG current = 0;
  if (!ReadNumber(context, setting, &current)) return 0;
  if (current == value) return 1;

  HMODULE module = GetResourceModule();
  LPCWSTR optionText = ItemListGetText(list, option);
  // The inserts of the message: the setting's name, then the option's name twice. Missing names
  // become empty strings, so the formatter receives three valid pointers.
  ULONG_PTR args[3] = {reinterpret_cast<ULONG_PTR>(list->text ? list->text : u""),
                       reinterpret_cast<ULONG_PTR>(optionText ? optionText : u""),
                       reinterpret_cast<ULONG_PTR>(optionText ? optionText : u"")};
  LPWSTR text = nullptr;
  // Without the message text there is no question, and the setting stays as it was.
  if (!module || !FormatResourceText(module, &text, 0, messageId, args, 3)) return 0;
  WCHAR caption[128] = {};
  LoadStringW(module, IDS_MESSAGE_CAPTION, caption, 128);
  const int answer = MessageBoxW(window, text, caption, MB_YESNO | MB_ICONINFORMATION);
  // Released before the answer is examined, so that Yes and No both free the text.
  GlobalFree(text);
  if (answer != IDYES) return 1;

  // The new source is written as it is: the option was found selectable.
  LPBYTE settings = nullptr, printerData = nullptr;
  CtxGetSettingsBuffers(context, &settings, &printerData);
  SETTING_VALUE slot = 0;
  // The slot starts at zero, so bytes that a type narrower than LONG does not fill stay zero.
  StoreTypedValue(list->valueType, &slot, &value);
  // A failed write returns before the combo box is touched, which therefore goes on showing the
  // old source.
  if (!SetSettingValue(setting, reinterpret_cast<PDEVMODEW>(settings), printerData, -1, list->valueType, &slot))
    return 0;
  // The combo box shows the options that are not hidden, in list order.
  HWND combo = GetDlgItem(window, comboId);
  // The setting is already switched here. Without the combo box only the display steps are
  // skipped.
  if (combo) {
    LONG position = 0;
    // Converts the list index into a combo box position by counting the options before it that are
    // not hidden. With option 4 and only option 2 hidden, the count is 3. An option whose state
    // cannot be read counts as shown.
    for (LONG i = 0; i < option; ++i) {
      WORD optionState = ITEM_STATE_NORMAL;
      if (!GetOptionStateInfo(window, setting, i, &optionState, nullptr) || optionState != ITEM_STATE_HIDDEN)
        ++position;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the combo box's row is refreshed
    // explicitly afterwards.
    SendMessageW(combo, CB_SETCURSEL, position, 0);
    if (const ControlDescriptor* comboItem = FindItemByControlId(window, CtxGetPageIndex(context), comboId))
      ReadItemSettings(context, comboItem);
  }
  // The button that made the offer is refreshed too, after the new source has been written; a
  // caller without a control passes null.
  if (control) ReadItemSettings(context, control);
  return 1;
}

// The offer comes first and the type handler second, so the dialog opens with the source already
// switched after Yes. The result of the offer is dropped, which lets the dialog open after No or a
// failure as well. Messages other than the click go straight to the type handler.
LONG SourceFourButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params) {
  if (IsClick(message, wParam))
    OfferSourceSwitch(context, control, SETTING_PAPER_SOURCE, SOURCE_ID_COMBO, 4, IDS_OFFER_SOURCE_FOUR);
  return ChainToType(context, message, wParam, lParam, control, params);
}

// Same order as for button 1006, with source value 7 and its own question.
LONG SourceSevenButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params) {
  if (IsClick(message, wParam))
    OfferSourceSwitch(context, control, SETTING_PAPER_SOURCE, SOURCE_ID_COMBO, 7, IDS_OFFER_SOURCE_SEVEN);
  return ChainToType(context, message, wParam, lParam, control, params);
}
