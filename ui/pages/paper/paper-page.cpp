// The paper page (dialog index 1): its control table and procedure and the
// page's own item handlers (zoom, copies, the paper combos, the constrained
// layout combo, the job-type detail button and the restore-defaults
// follow-ups). Everything else is the framework's table-driven dispatch.
#include <windows.h>
#include <win/commctrl.h>

#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-buttons.h"
#include "paper-favorites.h"
#include "paper-page.h"
#include "../preview/summaries.h"
#include "../preview/tray-tooltips.h"
#include "paper-services.h"
#include "../colour/colour-page.h"

namespace {

// Static rows tie each control of the page to its setting codes, its control type, an optional
// handler and that handler's parameter block, and the dialog procedure hands its messages to the
// framework under the page's index. The handlers here add work for a few messages, such as
// activation, refresh or a click, and pass messages on to the control type's own handler through
// Chain. Whether the extra work comes before or after that call matters: values and lists are
// prepared before it, while follow-ups to a user's action come after it. Setting values live in
// the context's settings buffers and in the value entry selected for the control, so code that
// writes one directly must keep the other in step.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
constexpr WORD kManualZoom = 1281;
constexpr WORD kZoom = 263;
constexpr WORD kJobType = 334;

// The rows take a pointer to their flags, so the two flag values need objects with an address; a
// row without flags passes null.
const DWORD kFixed = ITEM_FLAG_READONLY_UNTOUCHED;
const DWORD kShowOnly = ITEM_FLAG_READONLY_SHOW_ONLY;

// One-element arrays rather than plain numbers, because ROW takes both the address and the element
// count from them.
const DWORD kCodes1281[] = {1281 | kBoth};
const DWORD kCodes263[] = {263 | kBoth};
const DWORD kCodes12[] = {12 | kBoth};
const DWORD kCodes8[] = {8 | kBoth};
const DWORD kCodes7[] = {7 | kBoth};
const DWORD kCodes262[] = {262 | kBoth};
const DWORD kCodes295[] = {295 | kBoth};
const DWORD kCodes264[] = {264 | kBoth};
const DWORD kCodes1337[] = {1337 | kBoth};
const DWORD kCodes16[] = {16 | kBoth};
const DWORD kCodes36891[] = {36891 | kBoth};
const DWORD kCodes270[] = {270 | kBoth};
const DWORD kCodes334[] = {334 | kBoth};
const DWORD kCodes36880[] = {36880 | kBoth};
const DWORD kCodes36897[] = {36897 | kBoth};
const DWORD kCodes36896[] = {36896 | kBoth};

// The orientation's options, portrait and landscape, by button.
const LONG kOrientationButtons[] = {PAPER_ID_PORTRAIT, PAPER_ID_LANDSCAPE};
// Both radio rows, 3836 and 3837, share this block and setting 7, so the two buttons act as one
// choice.
RadioGroupParams kOrientation{2, kOrientationButtons};
// The numeric edits' blocks (each row points at the slot of its block).
NumericEditParams kZoomEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 3, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
// CopiesEditItemHandler rewrites maxChars in this block through kCopiesSlot, so the block cannot
// be const or be shared with the zoom edit.
NumericEditParams kCopiesEdit{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 3, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditSlot kZoomSlot = &kZoomEdit;
NumericEditSlot kCopiesSlot = &kCopiesEdit;
// The fixed illustrations: their bitmap ids.
DWORD kFixedPicture1[] = {5135};
DWORD kFixedPicture2[] = {5136};
DWORD kFixedPicture3[] = {5137};

// Ends the handling of a message without calling the type handler; the table's first row, which
// has no control, uses it.
LONG ReturnZero(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) { return 0; }

// The sizeof division works only on a real array; a pointer passed as codes would give a wrong
// count.
#define ROW(id, codes, type, handler, params, label, key, flags) \
  {id, sizeof codes / sizeof codes[0], codes, type, handler, params, label, key, flags}
// For rows that list no setting of their own: the count is -1 and the code list null.
#define BARE(id, type, handler, params, label, key, flags) \
  {id, -1, nullptr, type, handler, params, label, key, flags}

// Several rows may carry the same setting, as the zoom edit and its two texts do with 263. Row
// 3833 has null parameters because JobTypeDetailsItemHandler picks the block from gJobTypeButtons
// at the click. The row without a control that lists 40 settings takes them from
// kPaperPageSettings, which is defined below and declared in paper-buttons.h.
ControlDescriptor gControls[] = {
    BARE(ITEM_NO_CONTROL, CONTROL_TYPE_NONE, ReturnZero, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1184, kCodes1281, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1184, 9110, nullptr),
    ROW(1010, kCodes263, CONTROL_TYPE_NUMERIC_EDIT, ZoomEditItemHandler, &kZoomSlot, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1177, kCodes263, CONTROL_TYPE_STATIC_TEXT, nullptr, nullptr, 1177, 9111, nullptr),
    ROW(1185, kCodes263, CONTROL_TYPE_STATIC_TEXT, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1011, kCodes12, CONTROL_TYPE_NUMERIC_EDIT, CopiesEditItemHandler, &kCopiesSlot, 1327, 9112, nullptr),
    ROW(1029, kCodes12, CONTROL_TYPE_UP_DOWN, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1006, kCodes8, CONTROL_TYPE_COMBO, PaperSizeComboItemHandler, nullptr, 1174, 9113, nullptr),
    ROW(3836, kCodes7, CONTROL_TYPE_RADIO, nullptr, &kOrientation, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(3837, kCodes7, CONTROL_TYPE_RADIO, nullptr, &kOrientation, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1008, kCodes262, CONTROL_TYPE_COMBO, PaperSizeComboItemHandler, nullptr, 1175, 9114, nullptr),
    ROW(1351, kCodes295, CONTROL_TYPE_COMBO, nullptr, &gNupOptionList, 1350, 9115, nullptr),
    ROW(1007, kCodes264, CONTROL_TYPE_COMBO, ConstrainedComboItemHandler, &gSetting264OptionList, 1176, 9116, nullptr),
    ROW(3834, kCodes1337, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 3834, 9282, nullptr),
    ROW(1012, kCodes16, CONTROL_TYPE_COMBO, nullptr, &gDuplexOptionList, 1179, 9118, nullptr),
    ROW(1352, kCodes36891, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_LAYOUT_BUTTON_PARAMS, 1352, 9120, &kFixed),
    BARE(1187, CONTROL_TYPE_NONE, PrinterPictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kFixed),
    BARE(1186, CONTROL_TYPE_NONE, SummaryIconsItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kFixed),
    {ITEM_NO_CONTROL, PAPER_PAGE_SETTING_COUNT, kPaperPageSettings, CONTROL_TYPE_NONE, nullptr, nullptr,
     ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    ROW(1615, kCodes270, CONTROL_TYPE_COMBO, nullptr, &gColourModeOptionList, 1616, 9121, nullptr),
    BARE(1013, CONTROL_TYPE_COMBO, PAPER_FAVORITES_HANDLER, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1355, CONTROL_TYPE_PUSH_BUTTON, PAPER_SAVE_FAVORITE_HANDLER, PAPER_SAVE_FAVORITE_PARAMS, ITEM_NO_CONTROL,
         ITEM_NO_STRING, nullptr),
    BARE(1356, CONTROL_TYPE_PUSH_BUTTON, PAPER_MANAGE_FAVORITES_HANDLER, PAPER_MANAGE_FAVORITES_PARAMS,
         ITEM_NO_CONTROL, ITEM_NO_STRING, &kFixed),
    BARE(1105, CONTROL_TYPE_NONE, PictureItemHandler, kFixedPicture1, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1761, CONTROL_TYPE_NONE, PictureItemHandler, kFixedPicture2, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    BARE(1762, CONTROL_TYPE_NONE, PictureItemHandler, kFixedPicture3, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1699, kCodes334, CONTROL_TYPE_COMBO, nullptr, nullptr, 1698, 9123, nullptr),
    ROW(1354, kCodes36880, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_MARGINS_BUTTON_PARAMS, 1354, 9124, &kFixed),
    ROW(3831, kCodes36897, CONTROL_TYPE_PUSH_BUTTON, PrinterWebPageButtonItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, &kFixed),
    BARE(3838, CONTROL_TYPE_STATIC_TEXT, OutputSizeSummaryItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, JobTypeDetailsItemHandler, nullptr, 3833, 9125, &kShowOnly),
    BARE(1090, CONTROL_TYPE_PUSH_BUTTON, PaperPageDefaultsItemHandler, PAPER_DEFAULTS_BUTTON_PARAMS,
         ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// The job type's detail dialog opened by 3833: one push-button row per job
// type (0 has none).
ControlDescriptor gJobTypeButtons[] = {
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, 3833, 9109, &kFixed),
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_JOB_TYPE_PARAMS(1), 3833, 9109, &kFixed),
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_JOB_TYPE_PARAMS(2), 3833, 9109, &kFixed),
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_JOB_TYPE_PARAMS(3), 3833, 9109, &kFixed),
    ROW(3833, kCodes36896, CONTROL_TYPE_PUSH_BUTTON, nullptr, PAPER_JOB_TYPE_PARAMS(4), 3833, 9109, &kFixed),
};

#undef ROW
#undef BARE

// The framework broadcasts a page's activation as WM_NOTIFY without a header.
bool IsSetActive(UINT message, LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // The message is tested before the header is read, because for other messages lParam is no NMHDR
  // pointer; for WM_COMMAND, for example, it is a window handle.
  return message == WM_NOTIFY && (!header || header->code == static_cast<UINT>(PSN_SETACTIVE));
}

bool IsKillActive(UINT message, LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // Unlike in IsSetActive, a null header does not match here, since it stands for an activation.
  return message == WM_NOTIFY && header && header->code == static_cast<UINT>(PSN_KILLACTIVE);
}

// Runs the standard handler of the control's type with the given row and parameters, which need
// not be those the caller received. Without a type handler the answer is 0.
LONG Chain(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
           LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

bool ReadSetting(CallbackContext* context, WORD id, LONG* value) { return CtxReadSettingValue(context, id, value); }

// Guards the size-rule resolution the zoom edit runs against running again
// from the messages it raises (one sheet runs on one thread).
bool g_zoomResolving = false;

// The zoom edit's value from the settings: a manual zoom switched on starts
// at 100 % with the focus in the edit; without it the edit shows the fit
// scale.
bool ZoomEditRefresh(CallbackContext* context, UINT message, ControlDescriptor* control) {
  // A false result makes ZoomEditItemHandler return 0 without calling the type handler; true lets
  // the type handler go on, even when the value was left as it was.
  HWND window = CtxGetWindow(context);
  SettingValue* value = GetSelectedSettingValue(window, control);
  LONG manual = 0;
  if (!GetOptionListOfSelection(window, control) || !value || !ReadSetting(context, kManualZoom, &manual)) {
    return false;
  }
  WORD state = ITEM_STATE_NORMAL;
  UpdateControlState(window, control, &state);
  if (manual) {
    // Only a refresh caused by a change of setting 1281 resets the zoom. Without this test a later
    // refresh would overwrite a typed 150 with 100, and so would activating the page with manual
    // zoom already on.
    if (message == UI_MSG_REFRESH && CtxIsSettingChanged(context, kManualZoom)) {
      SetFocus(GetDlgItem(window, control->controlId));
      LPBYTE settings = nullptr, printerData = nullptr;
      CtxGetSettingsBuffers(context, &settings, &printerData);
      LONG hundred = 100;
      SETTING_VALUE slot = 0;
      // The number is stored in the setting's own value type, as DeviceDataSetValue is given that
      // type and size along with the slot.
      StoreTypedValue(value->valueType, &slot, &hundred);
      if (DeviceDataSetValue(kZoom, reinterpret_cast<PDEVMODEW>(settings), printerData, value->valueType,
                             value->size, &slot) == DEVICE_DATA_OK) {
        // The selected entry follows only after the buffer has accepted the value, so the two do
        // not drift apart when the write fails.
        value->value = slot;
      }
    }
    return true;
  }
  // In any other state the edit keeps its present value and no scale is computed.
  if (state != ITEM_STATE_NORMAL && state != 14) return true;
  LONG scale = 0;
  // With a document area of 2000 by 2000 and an output area of 1410 by 1500, without shift or
  // poster, the widths give 71 and the lengths 75, and the smaller, 71, is shown. If a setting or
  // paper record cannot be read, the old value stays.
  if (!ComputeOutputScale(context, &scale)) return true;
  SETTING_VALUE slot = 0;
  StoreTypedValue(value->valueType, &slot, &scale);
  WORD* changed = nullptr;
  // The computed scale goes through ApplyItemChange rather than straight into the buffer as the
  // 100 above does. The call may hand back a list of changed settings, which this function owns
  // and frees whatever the result.
  const LONG result = ApplyItemChange(context, control, value, &slot, &changed);
  if (changed) GlobalFree(changed);
  // The entry is updated only when the change was really made; any other result leaves it at its
  // earlier value.
  if (result == ITEM_CHANGE_CHANGED) value->value = slot;
  return true;
}

}  // namespace

// The array's size is fixed by PAPER_PAGE_SETTING_COUNT, so a forgotten entry would compile and
// silently become setting 0. Change the count, this list and the C(n) list below together.
const WORD kPaperPageSettingIds[PAPER_PAGE_SETTING_COUNT] = {
    8,   262,  294,  7,    18,   16,  270,  1313, 295, 264, 321,  296,  1285, 297,  322,  446,  320,  341,  342,  343,
    327, 328,  437,  441,  5154, 445, 1328, 332,  458, 339, 1330, 448,  449,  450,  1296, 1297, 1298, 1299, 1300, 1301};
#define C(n) kPaperPageSettingIds[n] | kBoth
// Takes each id by its position above, so both arrays keep the same order: C(0) is 8 with the
// evaluation flags added.
const DWORD kPaperPageSettings[PAPER_PAGE_SETTING_COUNT] = {
    C(0),  C(1),  C(2),  C(3),  C(4),  C(5),  C(6),  C(7),  C(8),  C(9),  C(10), C(11), C(12), C(13),
    C(14), C(15), C(16), C(17), C(18), C(19), C(20), C(21), C(22), C(23), C(24), C(25), C(26), C(27),
    C(28), C(29), C(30), C(31), C(32), C(33), C(34), C(35), C(36), C(37), C(38), C(39)};
#undef C

// The row count comes from the array itself, so rows can be added to gControls without a change
// here.
ItemTable g_DialogItems1 = {gControls, sizeof gControls / sizeof gControls[0], 9999, nullptr, nullptr, 0};

// The job type is also the row index: type 3 gives row 3, whose block opens dialog 44. Row 0 is
// never returned; 0, negative numbers and 5 or more give null, which callers must check.
const ControlDescriptor* JobTypeButtonDescriptor(LONG jobType) {
  if (jobType < 1 || jobType > 4) return nullptr;
  return &gJobTypeButtons[jobType];
}

INT_PTR CALLBACK PaperPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, PAPER_PAGE_INDEX, UI_DIALOG_SHEET_PAGE);
}

LONG ZoomEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params) {
  // The value is brought up to date before the type handler runs, so that the handler works with
  // the new number on the same message.
  if ((IsSetActive(message, lParam) || message == UI_MSG_REFRESH) && !ZoomEditRefresh(context, message, control)) {
    return 0;
  }
  // The type handler has its turn before the value is read below for the conflict check, so that
  // check sees whatever this message changed.
  const LONG result = Chain(context, message, wParam, lParam, control, params);
  HWND window = CtxGetWindow(context);
  HWND focus = GetFocus();
  const LONG focusId = focus ? GetDlgCtrlID(focus) : 0;
  // Moving from the edit to the manual zoom check box does not count as leaving it, because a
  // click there may change how the zoom is determined. A focus that is on no window, or on one
  // without an id, gives 0 and does not count either.
  const bool leftEdit = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && focusId > 0 &&
                        focusId != PAPER_ID_MANUAL_ZOOM;
  // When the page is left while the focus is still in the edit, no EN_KILLFOCUS has come yet, so
  // this case is caught separately.
  const bool leftPage = IsKillActive(message, lParam) && focusId == PAPER_ID_ZOOM;
  if ((leftEdit || leftPage) && !g_zoomResolving) {
    SettingValue* value = GetSelectedSettingValue(window, control);
    LPBYTE settings = nullptr, printerData = nullptr;
    ModelHandle* model = CtxGetModelHandle(context);
    if (value && model && CtxGetSettingsBuffers(context, &settings, &printerData)) {
      ConflictContext conflicts{model->model, model->partner, reinterpret_cast<PDEVMODEW>(settings), printerData};
      // The change points to a local copy, so the selected entry is not handed out for writing.
      // The copy has to outlive the call below, as the change holds only its address.
      SETTING_VALUE slot = value->value;
      SettingChange change{value->settingId, value->valueType, &slot};
      // If the resolution moves the focus or raises other messages that reach this handler again,
      // they still go to the type handler but start no second resolution.
      g_zoomResolving = true;
      ConflictAutoResolve(window, &conflicts, &change);
      g_zoomResolving = false;
    }
  }
  return result;
}

LONG CopiesEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  if (IsSetActive(message, lParam)) {
    LONG minimum = 0, maximum = 0;
    if (GetItemValueRange(context, control, &minimum, &maximum)) {
      // As many characters as the largest number of copies has digits.
      WPARAM digits = 1;
      // A maximum of 999 is divided to 99 and then 9, which makes 3 digits; 9 or less leaves 1. If
      // the range cannot be read, the earlier limit stays.
      for (LONG v = maximum; v >= 10; v /= 10) ++digits;
      // The block's limit and the edit control's own limit are set to the same number, so the
      // framework and the control agree on the permitted length.
      if (auto* slot = static_cast<NumericEditSlot*>(params); slot && *slot) (*slot)->maxChars = static_cast<LONG>(digits);
      SendDlgItemMessageW(CtxGetWindow(context), control->controlId, EM_LIMITTEXT, digits, 0);
    }
  }
  return Chain(context, message, wParam, lParam, control, params);
}

LONG PaperSizeComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (IsSetActive(message, lParam)) {
    // Both paper combos, 1006 and 1008, use this handler, so the setting comes from the selected
    // control and is not fixed here.
    HWND window = CtxGetWindow(context);
    const WORD id = GetSelectedSettingId(window, control);
    UiSession* ui = GetUiSession(window);
    // The list is made again so that renamed or resized user papers show.
    if (id && ui && ReleaseOptionList(window, id)) {
      // The list is made again only if the old one was released, and before the type handler runs.
      // The returned pointer is not needed here.
      OptionItemList* list = nullptr;
      AcquireOptionList(window, GetResourceModule(), CtxGetModelHandle(context), id, 0, nullptr, &list);
    }
  }
  return Chain(context, message, wParam, lParam, control, params);
}

LONG ConstrainedComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params) {
  if (message == UI_MSG_REFRESH) {
    // The constraints are evaluated before the type handler handles the refresh, so that it works
    // with their current outcome.
    EvaluateOptionConstraints(context, control);
  }
  return Chain(context, message, wParam, lParam, control, params);
}

LONG JobTypeDetailsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (message == WM_COMMAND) {
    LONG jobType = 0;
    if (!ReadSetting(context, kJobType, &jobType)) return 0;
    const ControlDescriptor* row = JobTypeButtonDescriptor(jobType);
    auto* block = row ? static_cast<const PushButtonParams*>(row->params) : nullptr;
    // Reading the target as a SubDialogLink is valid because the blocks of rows 1 to 4 all carry
    // the sub-dialog action. A row with another action would need its own check first.
    auto* link = block ? static_cast<const SubDialogLink*>(block->target) : nullptr;
    // A job type without details, or whose dialog is not part of this
    // library, opens nothing.
    if (!link || !link->dialog || !link->dialog->procedure) return 0;
    // The type handler gets the job type's row in place of the control's own, which has no
    // parameters. The cast is allowed because gJobTypeButtons itself is not const.
    auto* own = const_cast<ControlDescriptor*>(row);
    return Chain(context, message, wParam, lParam, own, own->params);
  }
  if (message == UI_MSG_REFRESH && CtxIsSettingChanged(context, kJobType)) {
    HWND window = CtxGetWindow(context);
    UiSession* ui = GetUiSession(window);
    // On models that say so, choosing a job type opens its details at once.
    if (ui && TestModelCapability(ui, 0x10000000)) {
      // The click is posted, not sent, so this refresh finishes before a dialog opens. It comes
      // back through the WM_COMMAND branch above, where a job type without details opens nothing.
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(PAPER_ID_JOB_DETAILS, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, PAPER_ID_JOB_DETAILS)));
    }
  }
  return Chain(context, message, wParam, lParam, control, params);
}

LONG PaperPageDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params) {
  // The standard button does the actual restore first; the steps below follow only if the command
  // result is 1.
  const LONG result = Chain(context, message, wParam, lParam, control, params);
  if (message != WM_COMMAND || CtxGetCommandResult(context) != 1) return result;
  // The favorites combo then shows the driver's defaults again.
  NoteDefaultsRestored();
  // The combo has been told by now, so it follows the restore even if one of the steps below gives
  // up.
  ModelHandle* model = CtxGetModelHandle(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!model || !CtxGetSettingsBuffers(context, &settings, &printerData)) return 1;
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  // The colour settings that restoring the page's own settings leaves
  // inconsistent are set to their defaults as well, as the colour page's
  // restore sets them.
  if (!RepairColourSettings(context)) return 1;
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  LONG first = 0;
  if (GetSettingDefault(model, 438, &type, &size, &value) != SETTING_DEFAULT_OK || !ReadSetting(context, 438, &first)) return 1;
  // Only the low byte decides: with a default of 0x0302, a stored 0x0102 is left alone, while
  // 0x0103 is replaced by the whole default.
  if ((first & 0xFF) != (ReadTypedInt(type, &value) & 0xFF)) ApplySettingDefault(model, dm, 438, printerData);
  return result;
}
