// The layout dialog (modal dialog 16, opened by the paper page's layout
// button): poster and booklet settings, with the controls that belong to
// only one layout kind shown just while that kind is chosen.
#include <windows.h>
#include <win/commctrl.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "paper-buttons.h"
#include "paper-page.h"
#include "../preview/summaries.h"
#include "paper-services.h"

namespace {

constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
constexpr WORD kLayoutMode = 321;
constexpr WORD kBookletSheets = 5158;

const DWORD kFixed = ITEM_FLAG_READONLY_UNTOUCHED;

const DWORD kCodes296[] = {296 | kBoth};
const DWORD kCodes1285[] = {1285 | kBoth};
const DWORD kCodes321[] = {321 | kBoth};
const DWORD kCodes322[] = {322 | kBoth};
const DWORD kCodes446[] = {446 | kBoth};
const DWORD kCodes1328[] = {1328 | kBoth};
const DWORD kCodes323[] = {323 | kBoth};
const DWORD kCodes1291[] = {1291 | kBoth};
const DWORD kCodes324[] = {324 | kBoth};
const DWORD kCodes1292[] = {1292 | kBoth};
const DWORD kCodes36890[] = {36890 | kBoth};
const DWORD kCodes437[] = {437 | kBoth};
const DWORD kCodes294[] = {294 | kBoth};
const DWORD kCodes1330[] = {1330 | kBoth};

// Layout mode 321: normal, poster, booklet.
const LONG kLayoutButtons[] = {1513, 1514, 1515};
// The three rows of setting 321 share this one group, so the count and the ids must change
// together.
RadioGroupParams kLayoutRadios{3, kLayoutButtons};
const LONG kBindingButtons[] = {1496, 1497};
RadioGroupParams kBindingRadios{2, kBindingButtons};
const LONG kOrderButtons[] = {1507, 1517, 1518};
RadioGroupParams kOrderRadios{3, kOrderButtons};
// A plain whole number, while the gutter edit below is a length with decimals that follows the
// displayed unit.
NumericEditParams kOverlapEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 3, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams kGutterEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED | NUMERIC_FIXED_POINT | NUMERIC_LENGTH, 5, nullptr,
                              nullptr, NUMERIC_CHECK_ALWAYS};
// The rows take the address of a slot, not of the parameters themselves, so this extra pointer is
// needed.
NumericEditSlot kOverlapSlot = &kOverlapEdit;
// The dialog's own OK and Cancel buttons.
PushButtonParams kOk{PUSH_ACTION_OK, nullptr};
PushButtonParams kCancel{PUSH_ACTION_CANCEL, nullptr};
const LONG kUnitIds[] = {1752, 1753};
UnitRadioParams kUnits{2, kUnitIds};
NumericEditSlot kGutterSlot = &kGutterEdit;

// The number of codes is taken from the array, so codes must be a real array; a pointer would give
// a wrong count.
#define ROW(id, codes, type, handler, params, label, key, flags) \
  {id, sizeof codes / sizeof codes[0], codes, type, handler, params, label, key, flags}
// For rows that carry no setting: a count of -1 and no codes. Their work is done by the handler or
// the params.
#define BARE(id, type, handler, params, label, key, flags) \
  {id, -1, nullptr, type, handler, params, label, key, flags}

// The first row has no control and exists to have LayoutDialogNotifyItemHandler called for the
// dialog. Several rows may carry the same setting, as the gutter's edit, spin, unit and range
// labels do with 324. The row with kPaperPageSettings has no control either and ties the paper
// page's settings to this dialog.
ControlDescriptor gControls[] = {
    BARE(ITEM_NO_CONTROL, CONTROL_TYPE_NONE, LayoutDialogNotifyItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    ROW(1476, kCodes296, CONTROL_TYPE_COMBO, nullptr, &gPosterOptionList, 1475, 9126, nullptr),
    ROW(1477, kCodes1285, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1477, 9127, nullptr),
    ROW(1513, kCodes321, CONTROL_TYPE_RADIO, nullptr, &kLayoutRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1514, kCodes321, CONTROL_TYPE_RADIO, nullptr, &kLayoutRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1515, kCodes321, CONTROL_TYPE_RADIO, nullptr, &kLayoutRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1496, kCodes322, CONTROL_TYPE_RADIO, nullptr, &kBindingRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1497, kCodes322, CONTROL_TYPE_RADIO, nullptr, &kBindingRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1520, kCodes446, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1507, kCodes446, CONTROL_TYPE_RADIO, nullptr, &kOrderRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1517, kCodes446, CONTROL_TYPE_RADIO, nullptr, &kOrderRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1518, kCodes446, CONTROL_TYPE_RADIO, nullptr, &kOrderRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2980, kCodes1328, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1521, kCodes1328, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1521, ITEM_NO_STRING, nullptr),
    ROW(1777, kCodes1328, CONTROL_TYPE_FILE_NAME, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1765, kCodes1328, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1501, kCodes323, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kOverlapSlot, 1500, 9129, nullptr),
    ROW(1502, kCodes323, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1503, kCodes323, CONTROL_TYPE_STATIC_TEXT, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1505, kCodes1291, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1505, 9130, nullptr),
    ROW(1533, kCodes324, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1506, kCodes1292, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1506, 9131, nullptr),
    ROW(1511, kCodes324, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, nullptr, ITEM_NO_CONTROL, 9132, nullptr),
    ROW(1509, kCodes324, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &kGutterSlot, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1510, kCodes324, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1534, CONTROL_TYPE_NONE, SummaryIconsItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kFixed),
    {ITEM_NO_CONTROL, PAPER_PAGE_SETTING_COUNT, kPaperPageSettings, CONTROL_TYPE_NONE, nullptr, nullptr,
     ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    BARE(1531, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1508, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1751, kCodes36890, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1752, kCodes36890, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kUnits, ITEM_NO_CONTROL, 9207, nullptr),
    ROW(1753, kCodes36890, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kUnits, ITEM_NO_CONTROL, 9208, nullptr),
    ROW(2982, kCodes437, CONTROL_TYPE_COMBO, nullptr, nullptr, 2981, 9133, nullptr),
    ROW(2984, kCodes294, CONTROL_TYPE_COMBO, nullptr, nullptr, 2983, 9134, nullptr),
    ROW(2986, kCodes1330, CONTROL_TYPE_COMBO, nullptr, nullptr, 2985, ITEM_NO_STRING, nullptr),
    BARE(3838, CONTROL_TYPE_STATIC_TEXT, OutputSizeSummaryItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    BARE(UI_ID_OK_BUTTON, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kOk, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(UI_ID_CANCEL_BUTTON, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kCancel, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

#undef ROW
#undef BARE

// The controls that belong to one layout kind, with the kinds (bit 0
// poster, bit 1 booklet) they are shown for.
struct Masked {
  LONG id;
  // Tested bitwise against the result of LayoutClass, so 1 is poster, 2 is booklet and 3 is either
  // of them.
  LONG mask;
};
// The mode text shows for both kinds, the other rows for booklet alone. With the normal layout the
// class is 0 and everything listed here is hidden.
const Masked kMasked[] = {{LAYOUT_ID_MODE_TEXT, 3}, {1498, 2}, {1504, 2}, {1531, 2},
                          {1508, 2},                {1503, 2}, {LAYOUT_ID_FILE_TEXT, 2}};

}  // namespace

// The row count follows the array, so a row added to gControls needs no change here.
ItemTable g_DialogItems16 = {gControls, sizeof gControls / sizeof gControls[0], 1730, nullptr, nullptr, 0};

// Handles no message itself; what the dialog does comes from the rows of its table and the
// handlers they name.
INT_PTR CALLBACK LayoutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, LAYOUT_DIALOG_INDEX, UI_DIALOG_MODAL);
}

// The result is a bit for the masks, not the mode itself. Modes other than 1 and 2 must become 0:
// an unmapped 3 would match the masks of poster and booklet at once.
LONG LayoutClass(LONG layoutMode) { return layoutMode == 1 ? 1 : layoutMode == 2 ? 2 : 0; }

// A control that is not in kMasked belongs to no single kind and is shown. For 1498, mask 2, class
// 1 gives 1 & 2 = 0 and hides it, while class 2 shows it. LayoutDialogNotifyItemHandler makes the
// same test while it walks the table.
BOOL LayoutControlShown(LONG controlId, LONG layoutClass) {
  for (const Masked& m : kMasked)
    if (m.id == controlId) return (layoutClass & m.mask) != 0;
  return TRUE;
}

// Brings the kind-dependent controls and texts into line with setting 321. It acts when the dialog
// is activated and on a refresh in which 321 changed, and returns 0 in each case, so it does not
// stop the message.
LONG LayoutDialogNotifyItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam,
                                   ControlDescriptor*, LPVOID) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // A WM_NOTIFY without a header counts as activation, like PSN_SETACTIVE.
  const bool activated = message == WM_NOTIFY && (!header || header->code == static_cast<UINT>(PSN_SETACTIVE));
  const bool layoutChanged = message == UI_MSG_REFRESH && CtxIsSettingChanged(context, kLayoutMode);
  if (!activated && !layoutChanged) return 0;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return 0;
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // The call reports the value's type, which ReadTypedInt needs to read the slot. If the mode
  // cannot be read, the controls stay as they are.
  if (DeviceDataGetValue(kLayoutMode, dm, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return 0;
  const LONG c = LayoutClass(ReadTypedInt(type, &slot));
  HWND window = CtxGetWindow(context);
  for (const Masked& m : kMasked) {
    HWND control = GetDlgItem(window, m.id);
    // A control the dialog template lacks is skipped, so the table may name more than the window
    // has.
    if (!control) continue;
    const bool shown = (c & m.mask) != 0;
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    // Hiding is not enough: a hidden control that is still enabled can answer its access key.
    EnableWindow(control, shown);
  }
  HMODULE module = GetResourceModule();
  WCHAR text[256] = {};
  // The normal layout needs no text because its text control has just been hidden.
  if (c != 0 && LoadStringW(module, c == 1 ? IDS_LAYOUT_POSTER : IDS_LAYOUT_BOOKLET, text, 256) > 0) {
    SetDlgItemTextW(window, LAYOUT_ID_MODE_TEXT, text);
  }
  if (c == 2) {
    WCHAR format[256] = {};
    SETTING_VALUE sheets = 0;
    // Type and length are reused here, which is fine because the layout mode has already been read
    // out of its slot.
    if (LoadStringW(module, IDS_LAYOUT_SHEETS, format, 256) > 0 &&
        DeviceDataGetValue(kBookletSheets, dm, printerData, &type, &length, &sheets) == DEVICE_DATA_OK) {
      const LONG n = ReadTypedInt(type, &sheets);
      // A folded booklet sheet carries four pages, so 5 sheets give the numbers 5 and 20. The
      // format string must take exactly these two integers, in this order.
      wsprintfW(text, format, n, 4 * n);
      SetDlgItemTextW(window, LAYOUT_ID_FILE_TEXT, text);
    }
  }
  return 0;
}
