// Page 3 of the document sheet: colour mode, print quality, colour
// management with its rendering intent, and the buttons that open the
// nested colour sheet (adjustment, balance, profiles) at one of its pages.
// On monochrome models the page is template 537 with the brightness and
// saturation adjustment of the colour sheet's first page instead.
#include "colour-page.h"

#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <cstring>
#include <string>
#include <vector>

#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/icc-header.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"
#include "../preview/summaries.h"

namespace {

// This flag is combined with the setting number in a control's code. ITEM_CODE_SETTING takes the
// plain number out again where a handler needs it.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
const DWORD kUntouched = ITEM_FLAG_READONLY_UNTOUCHED;

// The count comes from sizeof, so `codes` must be the array itself; a pointer would compile and
// give a wrong count.
#define ROW(id, codes, type, handler, params, label, key, flags) \
  {id, static_cast<LONG>(sizeof(codes) / sizeof((codes)[0])), codes, type, handler, params, label, key, flags}
// For controls without a setting: the count is -1 and the codes are null, so SelectCode ignores
// such a row.
#define BARE(id, type, handler, params, label, key, flags) {id, -1, nullptr, type, handler, params, label, key, flags}

// ---- page 3 ------------------------------------------------------------------------------

const DWORD kCodes270[] = {270 | kBoth};
const DWORD kCodes271[] = {271 | kBoth};
const DWORD kCodes293[] = {293 | kBoth};
// ColourIntentItemHandler looks these up by setting number, not by index. The pseudo setting is
// the choice when neither intent applies.
const DWORD kIntentCodes[] = {PSEUDO_SETTING_NONE, 23 | kBoth, 390 | kBoth};
const DWORD kCodes1289[] = {1289 | kBoth};
const DWORD kCodes36879[] = {36879};
// One text control shows one of these three settings at a time. ColourManagementTextItemHandler
// picks it from the value of 293.
const DWORD kManagementCodes[] = {293 | kBoth, 23 | kBoth, 390 | kBoth};
const DWORD kCodes291[] = {291 | kBoth};

StaticTextParams kHintText{STATIC_TEXT_STRING, IDS_COLOUR_HINT};
FileNameTextParams kManagementText{ITEM_NO_CONTROL};
PushButtonParams kDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};

}  // namespace

// The three pages of the colour sheet, in sheet order.
const SubDialogRecord kColourSheetPages[3] = {
    {COLOUR_ADJUST_TEMPLATE, ColourAdjustPageProc, COLOUR_ADJUST_DIALOG, UI_NO_STRING, 0},
    {COLOUR_BALANCE_TEMPLATE, ColourBalancePageProc, COLOUR_BALANCE_DIALOG, UI_NO_STRING, 0},
    {COLOUR_PROFILE_TEMPLATE, ColourProfilePageProc, COLOUR_PROFILE_DIALOG, UI_NO_STRING, 0},
};

namespace {

// The three links open the same three pages and differ in the template of the page shown first.
NestedSheetLink kAdjustSheet{kColourSheetPages, 3, COLOUR_ADJUST_TEMPLATE, IDS_COLOUR_SHEET_CAPTION, 0};
NestedSheetLink kBalanceSheet{kColourSheetPages, 3, COLOUR_BALANCE_TEMPLATE, IDS_COLOUR_SHEET_CAPTION, 0};
NestedSheetLink kProfileSheet{kColourSheetPages, 3, COLOUR_PROFILE_TEMPLATE, IDS_COLOUR_SHEET_CAPTION, 0};
PushButtonParams kAdjustButton{PUSH_ACTION_NESTED_SHEET, &kAdjustSheet};
PushButtonParams kBalanceButton{PUSH_ACTION_NESTED_SHEET, &kBalanceSheet};
PushButtonParams kProfileButton{PUSH_ACTION_NESTED_SHEET, &kProfileSheet};

// Rows with several codes, the intent list and the management text, have a handler that picks the
// code to show before the type handler runs. Rows with one code need no such step.
ControlDescriptor gPage3Controls[] = {
    ROW(COLOUR_ID_MODE, kCodes270, CONTROL_TYPE_COMBO, nullptr, &gColourModeOptionList, 1075, 9048, nullptr),
    ROW(COLOUR_ID_QUALITY, kCodes271, CONTROL_TYPE_COMBO, nullptr, nullptr, 1077, 9049, nullptr),
    ROW(COLOUR_ID_MANAGEMENT, kCodes293, CONTROL_TYPE_COMBO, nullptr, nullptr, 1082, 9050, nullptr),
    ROW(COLOUR_ID_INTENT, kIntentCodes, CONTROL_TYPE_LIST, ColourIntentItemHandler, nullptr, 1084, 9051, nullptr),
    ROW(COLOUR_ID_DETECT, kCodes1289, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1353, 9052, nullptr),
    ROW(1094, kCodes36879, CONTROL_TYPE_GROUP, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_MANAGEMENT_TEXT, kManagementCodes, CONTROL_TYPE_FILE_NAME, ColourManagementTextItemHandler,
        &kManagementText,
        ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_ENGINE, kCodes291, CONTROL_TYPE_LIST, nullptr, &gSetting291OptionList, 1170, 9053, nullptr),
    BARE(COLOUR_ID_ADJUST_BUTTON, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kAdjustButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
         &kUntouched),
    BARE(COLOUR_ID_BALANCE_BUTTON, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kBalanceButton, ITEM_NO_CONTROL,
         ITEM_NO_STRING, &kUntouched),
    BARE(COLOUR_ID_PROFILE_BUTTON, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kProfileButton, ITEM_NO_CONTROL,
         ITEM_NO_STRING, &kUntouched),
    BARE(COLOUR_ID_MODE_PICTURE, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         nullptr),
    BARE(COLOUR_ID_HINT, CONTROL_TYPE_STATIC_TEXT, ColourHintItemHandler, &kHintText, ITEM_NO_CONTROL,
         ITEM_NO_STRING, nullptr),
    BARE(COLOUR_ID_DEFAULTS, CONTROL_TYPE_PUSH_BUTTON, ColourPageDefaultsItemHandler, &kDefaultsButton,
         ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// ---- the adjustment: dialog 11 and the monochrome page 3 ---------------------------------

const DWORD kCodes1314[] = {1314 | kBoth};
const DWORD kCodes272[] = {272 | kBoth};
// Per target (text, graphics, images), then the one value for all.
const DWORD kBrightnessCodes[] = {275 | kBoth, 276 | kBoth, 277 | kBoth, 274 | kBoth};
// The order must match kBrightnessCodes, because ColourAdjustItemHandler uses the value of setting
// 272 as an index and takes the last entry for the common value. For contrast, target 1 shows 280
// and the common value is 278.
const DWORD kContrastCodes[] = {279 | kBoth, 280 | kBoth, 281 | kBoth, 278 | kBoth};
const DWORD kSaturationCodes[] = {283 | kBoth, 284 | kBoth, 285 | kBoth, 282 | kBoth};

const LONG kSeparateIds[] = {COLOUR_ID_SEPARATE, COLOUR_ID_TOGETHER};
// Both radio buttons carry setting 1314 and share this group, so their rows must name the same
// parameters.
RadioGroupParams kSeparateRadios{2, kSeparateIds};

NumericEditParams kAdjustEdit{NUMERIC_NUMBER | NUMERIC_SIGNED, 4, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
// Each edit field has a parameter record of its own, copied from the first. The first must
// therefore be defined above its copies.
NumericEditParams kAdjustEdit2 = kAdjustEdit;
NumericEditParams kAdjustEdit3 = kAdjustEdit;
// Slot 0 serves brightness, slot 1 contrast and slot 2 saturation. The monochrome page has no
// contrast and leaves slot 1 out.
NumericEditSlot kAdjustSlots[3] = {&kAdjustEdit, &kAdjustEdit2, &kAdjustEdit3};
ScrollBarParams kAdjustScroll{1, 10};

const DWORD kSampleFlags = ITEM_FLAG_READONLY_UNTOUCHED;

// Edit field, up-down and scroll bar of one value carry the same code list and the same handler,
// so all three move to the same setting when the target changes. A change to one of these rows
// must be made to its two companions.
ControlDescriptor gPage3MonoControls[] = {
    ROW(COLOUR_ID_QUALITY, kCodes271, CONTROL_TYPE_COMBO, nullptr, nullptr, 1077, 9054, nullptr),
    ROW(COLOUR_ID_SEPARATE, kCodes1314, CONTROL_TYPE_RADIO, nullptr, &kSeparateRadios, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_TOGETHER, kCodes1314, CONTROL_TYPE_RADIO, nullptr, &kSeparateRadios, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_TARGET, kCodes272, CONTROL_TYPE_LIST, nullptr, nullptr, 3560, 9055, nullptr),
    ROW(COLOUR_ID_BRIGHTNESS, kBrightnessCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourAdjustItemHandler, &kAdjustSlots[0],
        1173, 9056, nullptr),
    ROW(3563, kBrightnessCodes, CONTROL_TYPE_UP_DOWN, ColourAdjustItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1097, kBrightnessCodes, CONTROL_TYPE_SCROLL_BAR, ColourAdjustItemHandler, &kAdjustScroll, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_SATURATION, kSaturationCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourAdjustItemHandler,
        &kAdjustSlots[2], 1107, 9057, nullptr),
    ROW(3562, kSaturationCodes, CONTROL_TYPE_UP_DOWN, ColourAdjustItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1104, kSaturationCodes, CONTROL_TYPE_SCROLL_BAR, ColourAdjustItemHandler, &kAdjustScroll, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    BARE(COLOUR_ID_SAMPLE, CONTROL_TYPE_NONE, ColourSampleItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         &kSampleFlags),
    BARE(COLOUR_ID_DEFAULTS, CONTROL_TYPE_PUSH_BUTTON, ColourPageDefaultsItemHandler, &kDefaultsButton,
         ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// The same scheme as the monochrome page, with contrast added and other ids for the up-down
// controls. Parameter records are shared between the two tables, so a change to one of them
// affects both pages.
ControlDescriptor gDialog11Controls[] = {
    ROW(COLOUR_ID_SEPARATE, kCodes1314, CONTROL_TYPE_RADIO, nullptr, &kSeparateRadios, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_TOGETHER, kCodes1314, CONTROL_TYPE_RADIO, nullptr, &kSeparateRadios, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_TARGET, kCodes272, CONTROL_TYPE_LIST, nullptr, nullptr, 3530, 9002, nullptr),
    ROW(COLOUR_ID_BRIGHTNESS, kBrightnessCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourAdjustItemHandler, &kAdjustSlots[0],
        1173, 9003, nullptr),
    ROW(3531, kBrightnessCodes, CONTROL_TYPE_UP_DOWN, ColourAdjustItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1097, kBrightnessCodes, CONTROL_TYPE_SCROLL_BAR, ColourAdjustItemHandler, &kAdjustScroll, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_CONTRAST, kContrastCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourAdjustItemHandler, &kAdjustSlots[1],
        1106, 9004, nullptr),
    ROW(3533, kContrastCodes, CONTROL_TYPE_UP_DOWN, ColourAdjustItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1101, kContrastCodes, CONTROL_TYPE_SCROLL_BAR, ColourAdjustItemHandler, &kAdjustScroll, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_SATURATION, kSaturationCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourAdjustItemHandler,
        &kAdjustSlots[2], 1107, 9005, nullptr),
    ROW(3532, kSaturationCodes, CONTROL_TYPE_UP_DOWN, ColourAdjustItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1104, kSaturationCodes, CONTROL_TYPE_SCROLL_BAR, ColourAdjustItemHandler, &kAdjustScroll, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    BARE(COLOUR_ID_SAMPLE, CONTROL_TYPE_NONE, ColourSampleItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
         &kSampleFlags),
};

// ---- dialog 26: colour balance -------------------------------------------------------------

const DWORD kCodes1315[] = {1315 | kBoth};
const DWORD kCodes391[] = {391 | kBoth};
// Per channel (black, cyan, magenta, yellow).
const DWORD kHighlightCodes[] = {401 | kBoth, 392 | kBoth, 395 | kBoth, 398 | kBoth};
// The channel order must be the same in the three lists, since the value of setting 391 is the
// index into each. Channel 1 gives 392, 393 and 394, the same settings that kRowSettings names for
// the display.
const DWORD kMidtoneCodes[] = {402 | kBoth, 393 | kBoth, 396 | kBoth, 399 | kBoth};
const DWORD kShadowCodes[] = {403 | kBoth, 394 | kBoth, 397 | kBoth, 400 | kBoth};

// The levels are shown as exponents (ScaleSettingValue).
NumericUnitRecord kLevelUnit{0, 1};
NumericEditParams kLevelEdit{NUMERIC_NUMBER | NUMERIC_SIGNED, 2, nullptr, &kLevelUnit, NUMERIC_CHECK_ALWAYS};
// As with the adjustment fields, each level field gets its own copy of the parameters, while the
// unit record is shared by all three.
NumericEditParams kLevelEdit2 = kLevelEdit;
NumericEditParams kLevelEdit3 = kLevelEdit;
NumericEditSlot kLevelSlots[3] = {&kLevelEdit, &kLevelEdit2, &kLevelEdit3};
UpDownParams kLevelSpin{1};
StaticTextParams kChannelText{STATIC_TEXT_OPTION, UI_NO_STRING};
// Labels that follow the state of their setting (greyed or hidden with it).
StaticTextParams kStateText{STATIC_TEXT_STATE, UI_NO_STRING};
const DWORD kDisplayFlags = ITEM_FLAG_READONLY_UNTOUCHED;

// The channel list decides which code the level fields and their up-downs show. Each pair of edit
// field and up-down must carry the same list, or the two would work on different settings.
ControlDescriptor gDialog26Controls[] = {
    ROW(COLOUR_ID_BALANCE, kCodes1315, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, 1227, 9000, nullptr),
    ROW(COLOUR_ID_CHANNEL, kCodes391, CONTROL_TYPE_LIST, nullptr, nullptr, 2606, 9001, nullptr),
    ROW(COLOUR_ID_LEVEL_1, kHighlightCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourBalanceItemHandler, &kLevelSlots[0],
        ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2603, kHighlightCodes, CONTROL_TYPE_UP_DOWN, ColourBalanceItemHandler, &kLevelSpin, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_LEVEL_2, kMidtoneCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourBalanceItemHandler, &kLevelSlots[1],
        ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2604, kMidtoneCodes, CONTROL_TYPE_UP_DOWN, ColourBalanceItemHandler, &kLevelSpin, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_LEVEL_3, kShadowCodes, CONTROL_TYPE_NUMERIC_EDIT, ColourBalanceItemHandler, &kLevelSlots[2],
        ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(2605, kShadowCodes, CONTROL_TYPE_UP_DOWN, ColourBalanceItemHandler, &kLevelSpin, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    BARE(COLOUR_ID_LEVEL_DISPLAY, CONTROL_TYPE_NONE, ColourBalanceDisplayItemHandler, nullptr, ITEM_NO_CONTROL,
         ITEM_NO_STRING, &kDisplayFlags),
    ROW(1260, kCodes391, CONTROL_TYPE_STATIC_TEXT, nullptr, &kChannelText, ITEM_NO_CONTROL, ITEM_NO_STRING,
        nullptr),
    ROW(1261, kCodes391, CONTROL_TYPE_STATIC_TEXT, nullptr, &kStateText, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1262, kCodes391, CONTROL_TYPE_STATIC_TEXT, nullptr, &kStateText, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// ---- dialog 27: colour profiles ------------------------------------------------------------

const DWORD kCodes286[] = {286 | kBoth};
const DWORD kCodes287[] = {287 | kBoth};
const DWORD kCodes288[] = {288 | kBoth};
const DWORD kCodes1303[] = {SETTING_PROFILE_A_SWITCH | kBoth};
const DWORD kCodes1304[] = {SETTING_PROFILE_B_SWITCH | kBoth};
const DWORD kProfileACodes[] = {SETTING_PROFILE_A_SWITCH | kBoth, SETTING_PROFILE_A_FILE};
const DWORD kProfileBCodes[] = {SETTING_PROFILE_B_SWITCH | kBoth, SETTING_PROFILE_B_BUILT_IN | kBoth,
                                SETTING_PROFILE_B_FILE};

const LONG kMatchingIds[] = {1190, 1191, 1192};
RadioGroupParams kMatchingRadios{3, kMatchingIds};

// The browse rows have no parameters here because ProfileBrowseItemHandler supplies them at the
// click. The two profile combo boxes are run by their handlers alone, which do not pass messages
// on to the type handler.
ControlDescriptor gDialog27Controls[] = {
    ROW(1190, kCodes286, CONTROL_TYPE_RADIO, nullptr, &kMatchingRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1191, kCodes286, CONTROL_TYPE_RADIO, nullptr, &kMatchingRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1192, kCodes286, CONTROL_TYPE_RADIO, nullptr, &kMatchingRadios, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
    ROW(1196, kCodes287, CONTROL_TYPE_COMBO, nullptr, nullptr, 1193, 9136, nullptr),
    ROW(1195, kCodes288, CONTROL_TYPE_COMBO, nullptr, nullptr, 1194, 9137, nullptr),
    ROW(COLOUR_ID_PROFILE_A_BROWSE, kCodes1303, CONTROL_TYPE_PUSH_BUTTON, ProfileBrowseItemHandler, nullptr,
        ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched),
    ROW(COLOUR_ID_PROFILE_B_BROWSE, kCodes1304, CONTROL_TYPE_PUSH_BUTTON, ProfileBrowseItemHandler, nullptr,
        ITEM_NO_CONTROL, ITEM_NO_STRING, &kUntouched),
    ROW(COLOUR_ID_PROFILE_A, kProfileACodes, CONTROL_TYPE_COMBO, ProfileAComboItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(COLOUR_ID_PROFILE_B, kProfileBCodes, CONTROL_TYPE_COMBO, ProfileBComboItemHandler, nullptr, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1193, kCodes287, CONTROL_TYPE_STATIC_TEXT, nullptr, &kStateText, 1193, 9136, nullptr),
    ROW(1194, kCodes288, CONTROL_TYPE_STATIC_TEXT, nullptr, &kStateText, 1194, 9137, nullptr),
    ROW(1076, kCodes1303, CONTROL_TYPE_STATIC_TEXT, ProfileStateItemHandler, &kStateText, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    ROW(1078, kCodes1304, CONTROL_TYPE_STATIC_TEXT, ProfileStateItemHandler, &kStateText, ITEM_NO_CONTROL,
        ITEM_NO_STRING, nullptr),
    BARE(COLOUR_ID_DEFAULTS, CONTROL_TYPE_PUSH_BUTTON, ProfileDefaultsItemHandler, &kDefaultsButton,
         ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr),
};

// Takes the array by reference, so the count is known at compile time and a pointer is refused by
// the compiler.
template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

// ---- helpers -----------------------------------------------------------------------------

LONG ChainToType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                 LPVOID params) {
  // Handlers that choose a code do so before this call, so that the type handler works on the
  // chosen one. Without a type handler the result is 0.
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// `lParam` is followed only for WM_NOTIFY, where it points to a header; in other messages it may
// be any value. A notification without a header counts as activation.
bool IsSetActive(UINT message, LPARAM lParam) {
  auto* header = reinterpret_cast<const NMHDR*>(lParam);
  return message == WM_NOTIFY && (!header || header->code == static_cast<UINT>(PSN_SETACTIVE));
}

// The two occasions on which a control must match the settings again: the page becomes active, or
// a refresh is asked for after a change elsewhere.
bool IsShowAgain(UINT message, LPARAM lParam) { return IsSetActive(message, lParam) || message == UI_MSG_REFRESH; }

bool ReadNumber(CallbackContext* context, WORD id, LONG* value) {
  return CtxReadSettingValue(context, id, value) != 0;
}

// The position of `setting` among the control's codes, or -1.
LONG CodePosition(const ControlDescriptor* control, WORD setting) {
  LONG position = -1;
  // A null control and a setting the control does not carry both give -1, which SelectCode
  // ignores. The two can thus be combined without a check between them.
  return control && FindItemSetting(control, setting, &position) ? position : -1;
}

// The control shows the code at `position` (when the control has it).
void SelectCode(CallbackContext* context, const ControlDescriptor* control, LONG position) {
  // With three codes the positions 0 to 2 are accepted. Anything else leaves the selection as it
  // is, and so does a row without codes, whose count is -1.
  if (!control || position < 0 || position >= control->settingCount) return;
  SetItemSelection(CtxGetWindow(context), control, position);
}

// The text of a text setting of the working settings ("" when there is none).
std::u16string ReadText(CallbackContext* context, WORD id) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return {};
  SETTING_VALUE slot = 0;
  WORD type = 0;
  DWORD length = 0;
  // A setting that cannot be read or is not of the text type counts as empty, because the slot
  // holds a pointer only for texts.
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
          DEVICE_DATA_OK ||
      type != SETTING_TYPE_TEXT)
    return {};
  auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
  if (!text) return {};
  // The field is read within its own bytes, terminated or not.
  size_t n = 0;
  while (n < length / sizeof(WCHAR) && text[n]) ++n;
  // The caller gets a copy, so it can go on using the path after the setting has been overwritten.
  // A length of 10 bytes allows at most 5 characters.
  return std::u16string(text, n);
}

bool WriteNumber(CallbackContext* context, WORD id, LONG value) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return false;
  return WriteSettingLong(settings, printerData, id, SETTING_TYPE_LONG, value) != FALSE;
}

// A profile path is written whole or not at all (it must fit the setting).
bool WriteProfilePath(CallbackContext* context, WORD id, const std::u16string& path) {
  // A path of exactly PROFILE_PATH_CHARS characters still fits, because the field below has one
  // more place for the terminator.
  if (path.size() > PROFILE_PATH_CHARS) return false;
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData)) return false;
  // The whole field is written, filled with zeros after the path, so nothing of a longer earlier
  // path remains. An empty path clears the setting.
  std::vector<WCHAR> field(PROFILE_PATH_CHARS + 1, 0);
  std::memcpy(field.data(), path.data(), path.size() * sizeof(WCHAR));
  // A text is handed over through the address of a pointer to it, hence the extra variable. The
  // byte count passed with it is that of the full field, terminator included.
  LPWSTR pointer = field.data();
  return SetSettingValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, 2 * PROFILE_PATH_CHARS + 2,
                         SETTING_TYPE_TEXT, &pointer) != FALSE;
}

// The list ends with a 0, which comes from the zeroed allocation having one entry more than there
// are ids. A single id 293 becomes {293, 0}. Null is returned when memory runs out.
WORD* IdList(std::initializer_list<WORD> ids) {
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(WORD)));
  if (!list) return nullptr;
  size_t n = 0;
  for (WORD id : ids) list[n++] = id;
  return list;
}

// The page shows every control again after the handler (the changed list
// tells the other controls what changed).
void MarkChanged(CallbackContext* context, ControlDescriptor* control, std::initializer_list<WORD> ids) {
  // The list is handed to the context and not freed here. If it could not be allocated, no change
  // is reported, although the settings already hold the new values.
  if (WORD* list = IdList(ids)) CtxSetChanges(context, 1, list, control);
}

HWND Item(CallbackContext* context, LONG id) { return GetDlgItem(CtxGetWindow(context), id); }

void ShowWarning(HWND window, LPCWSTR text) {
  ShowStringMessageBox(window, IDS_COLOUR_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
}

// A missing module or string gives an empty text, and longer strings are cut to 511 characters.
std::u16string LoadText(LONG id) {
  WCHAR text[512] = {};
  HMODULE module = GetResourceModule();
  if (module) LoadStringW(module, static_cast<UINT>(id), text, 512);
  return text;
}

}  // namespace

ItemTable g_DialogItems3 = {gPage3Controls, CountOf(gPage3Controls), 9999, nullptr, nullptr, 0};
ItemTable g_DialogItems3Mono = {gPage3MonoControls, CountOf(gPage3MonoControls), 9999, nullptr, nullptr, 0};
ItemTable g_DialogItems11 = {gDialog11Controls, CountOf(gDialog11Controls), 8888, nullptr, nullptr, 0};
ItemTable g_DialogItems26 = {gDialog26Controls, CountOf(gDialog26Controls), 8888, nullptr, nullptr, 0};
ItemTable g_DialogItems27 = {gDialog27Controls, CountOf(gDialog27Controls), 8888, nullptr, nullptr, 0};

// The three page procedures differ only in the dialog number they pass, which leads the framework
// to the page's control table.
INT_PTR CALLBACK ColourAdjustPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, COLOUR_ADJUST_DIALOG, UI_DIALOG_NESTED_PAGE);
}

INT_PTR CALLBACK ColourBalancePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, COLOUR_BALANCE_DIALOG, UI_DIALOG_NESTED_PAGE);
}

INT_PTR CALLBACK ColourProfilePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, COLOUR_PROFILE_DIALOG, UI_DIALOG_NESTED_PAGE);
}

// ---- page 3 ------------------------------------------------------------------------------

LONG ColourIntentItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  if (IsShowAgain(message, lParam)) {
    LONG management = 0;
    // The pseudo setting also stands when 293 cannot be read, so the list never keeps showing an
    // intent that no longer applies.
    WORD active = PSEUDO_SETTING_NONE;
    if (ReadNumber(context, 293, &management)) {
      // Management 2 takes its intent from setting 390 and management 3 from setting 23. Other
      // values have no intent of their own to list.
      if (management == 2) active = 390;
      if (management == 3) active = 23;
    }
    // Must come before the type handler, which otherwise would fill the list from the previously
    // selected setting.
    SelectCode(context, control, CodePosition(control, active));
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG ColourManagementTextItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  if (IsShowAgain(message, lParam)) {
    LONG management = 0;
    // An unreadable value ends the message here, so the type handler does not run and the control
    // keeps the text it has.
    if (!ReadNumber(context, 293, &management)) return 0;
    WORD shown = 0;
    switch (management) {
      // Modes 1 and 4 have no intent to name, so the text shows the management mode itself. For 2
      // and 3 it shows the intent, from the same settings that ColourIntentItemHandler chooses.
      case 1: case 4: shown = 293; break;
      case 2: shown = 390; break;
      case 3: shown = 23; break;
      default: return 0;
    }
    SelectCode(context, control, CodePosition(control, shown));
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG ColourHintItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params) {
  // The type handler goes first because it may change the control; the visibility set below has to
  // be the last word.
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  if (IsShowAgain(message, lParam)) {
    // `disk` starts at 1, which does not meet the condition. The reads stop at the first failure,
    // and a failure hides the hint.
    LONG disk = 1, mode = 0, quality = 0;
    const bool shown = ReadNumber(context, 4104, &disk) && ReadNumber(context, 270, &mode) &&
                       ReadNumber(context, 271, &quality) && disk == 0 && mode == 3 && quality == 513;
    // The hint shows only for setting 4104 at 0, colour mode 3 and quality 513 together. Changing
    // the quality to another value hides it at the next refresh.
    if (HWND hint = Item(context, COLOUR_ID_HINT)) ShowWindow(hint, shown ? SW_SHOW : SW_HIDE);
  }
  return result;
}

namespace {

// A restored Photo quality gives up the resolution it set: the resolution
// (setting 14) goes back to its default and the user is told which value it
// now has, in the line a conflict message gives it.
void RestoreResolution(CallbackContext* context) {
  ModelHandle* model = CtxGetModelHandle(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!model || !CtxGetSettingsBuffers(context, &settings, &printerData)) return;
  HWND window = CtxGetWindow(context);
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  // If the default is not restored, the message is left out, since it would report a value that
  // was not set.
  if (!RestoreSettingDefault(window, model, dm, 14, printerData)) return;
  ConflictContext conflicts{model->model, model->partner, dm, printerData};
  DWORD units[2] = {};
  GetUnitModeFlags(GetUiSession(window), units);
  WCHAR line[1024] = {};
  // Formatted after the restore, because the line is built from the settings in `dm` and has to
  // name the new value. An empty line shows no message.
  if (!FormatConflictLine(line, GetResourceModule(), &conflicts, 14, units) || !line[0]) return;
  ShowStringMessageBox(window, IDS_COLOUR_CAPTION, nullptr, MB_OK | MB_ICONINFORMATION, UI_NO_STRING, line);
}

}  // namespace

// The colour settings that restoring a page's own settings leaves
// inconsistent (the colour page's and the paper page's Restore Defaults):
// the photograph reduction's resolution (350) follows a print quality back
// at its default, and the monochrome switch (345) left on under a colour
// mode goes back to its default with dmColor (15). A setting that cannot be
// read ends the repairs: false.
bool RepairColourSettings(CallbackContext* context) {
  ModelHandle* model = CtxGetModelHandle(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!model || !CtxGetSettingsBuffers(context, &settings, &printerData)) return false;
  auto* dm = reinterpret_cast<PDEVMODEW>(settings);
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  LONG quality = 0;
  // The default is read and turned into a number before it is released, as the value may refer to
  // memory that FreeSettingDefault gives back.
  if (GetSettingDefault(model, 271, &type, &size, &value) != SETTING_DEFAULT_OK) return false;
  const LONG qualityDefault = ReadTypedInt(type, &value);
  FreeSettingDefault(271, &value, type);
  if (!ReadNumber(context, 271, &quality)) return false;
  // A quality other than the default was not brought back by the restore, so setting 350 is left
  // as it is.
  if (quality == qualityDefault) ApplySettingDefault(model, dm, 350, printerData);
  LONG mode = 0, monochrome = 0;
  // A failure here does not undo the step above: setting 350 may already be at its default when
  // false is returned.
  if (!ReadNumber(context, 270, &mode) || !ReadNumber(context, 345, &monochrome)) return false;
  // With mode 3 and setting 345 at 1, both 345 and 15 go back to their defaults. In mode 1 the
  // switch is consistent and stays.
  if (mode != 1 && monochrome == 1) {
    ApplySettingDefault(model, dm, 345, printerData);
    ApplySettingDefault(model, dm, 15, printerData);
  }
  return true;
}

LONG ColourPageDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params) {
  // Messages other than a command need no follow-up and go straight to the type handler.
  if (message != WM_COMMAND) return ChainToType(context, message, wParam, lParam, control, params);
  // Read before the type handler runs, because the restore overwrites setting 271 and the old
  // quality would be lost.
  LONG qualityBefore = 0;
  const bool known = ReadNumber(context, 271, &qualityBefore);
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  // Only result 1 leads to the steps below; with any other result the settings are not touched
  // further.
  if (CtxGetCommandResult(context) != 1) return result;
  // The resolution of the DEVMODE follows the restored print quality.
  SyncResolutionSettings(context, 271);
  // Comes after the synchronisation, which derives the resolution from the restored quality and
  // would otherwise overwrite the default set here. An unreadable old quality skips the step, so
  // no message appears on a guess.
  if (known && qualityBefore == 1032) RestoreResolution(context);
  // Runs last, so that it judges the settings as the earlier steps leave them. Its result is not
  // needed here, as nothing follows that depends on it.
  RepairColourSettings(context);
  return result;
}

// ---- the adjustment ------------------------------------------------------------------------

LONG ColourAdjustItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  if (IsShowAgain(message, lParam) && control && control->settingCount > 0) {
    LONG separate = 0, target = 0;
    // If either setting cannot be read, the control keeps its present code and the message still
    // goes to the type handler.
    if (ReadNumber(context, 1314, &separate) && ReadNumber(context, 272, &target)) {
      // The last code is the common value for all targets. With the four brightness codes this is
      // position 3, setting 274.
      const LONG last = control->settingCount - 1;
      if (separate == 1) {
        // A target beyond the codes leaves the selection as it is.
        if (target >= 0 && target < last) SelectCode(context, control, target);
      } else {
        SelectCode(context, control, last);
      }
    }
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

// ---- colour balance ----------------------------------------------------------------------

LONG BalanceLevel(DWORD value, LONG row) {
  // Each row has its own byte of the value: row 0 uses bits 0 to 6, row 1 bits 8 to 14 and row 2
  // bits 16 to 22. A row outside 0 to 2 gives level 0.
  if (row < 0 || row > 2) return 0;
  // The lowest set bit of the row decides. For row 1 and value 0x0400, bit 10 is 8 + 2, so k is 2
  // and the level is 3. If several bits are set, the higher ones are ignored.
  for (LONG k = 0; k < 7; ++k)
    if (value & (1u << (8 * row + k))) return k + 1;
  return 0;
}

// The channel order is that of setting 391, and the rows run from the lightest shade to the
// darkest.
COLORREF BalanceRowColour(LONG channel, LONG row) {
  static constexpr COLORREF kColours[4][3] = {
      {RGB(120, 120, 120), RGB(70, 70, 70), RGB(0, 0, 0)},
      {RGB(164, 249, 249), RGB(0, 255, 255), RGB(48, 205, 205)},
      {RGB(249, 164, 249), RGB(255, 0, 255), RGB(205, 30, 205)},
      {RGB(249, 249, 164), RGB(255, 255, 0), RGB(205, 205, 48)},
  };
  // White is also the colour of an unfilled cell, so an unknown channel or row looks like an empty
  // one.
  if (channel < 0 || channel > 3 || row < 0 || row > 2) return RGB(255, 255, 255);
  return kColours[channel][row];
}

LONG ColourBalanceItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params) {
  if (IsShowAgain(message, lParam) && control) {
    LONG channel = 0;
    // The number of codes is the limit, so a channel value without a matching code changes neither
    // the selection nor the state.
    if (ReadNumber(context, 391, &channel) && channel >= 0 && channel < control->settingCount) {
      SelectCode(context, control, channel);
      WORD state = ITEM_STATE_NORMAL;
      DWORD reason = 0;
      if (GetSettingState(CtxGetWindow(context), 391, &state, &reason))
        SetSettingState(CtxGetWindow(context), ITEM_CODE_SETTING(control->settings[channel]), state);
    }
  }
  return ChainToType(context, message, wParam, lParam, control, params);
}

namespace {

// Cell controls of the level display, cell 0 first, per row.
constexpr LONG kCells[3][7] = {
    {1242, 1241, 1240, 1239, 1238, 1237, 1236},
    {1249, 1248, 1247, 1246, 1245, 1244, 1243},
    {1256, 1255, 1254, 1253, 1252, 1251, 1250},
};
// Indexed by channel, then by row. It repeats the assignment of the three level code lists the
// other way round, so a change there has to be made here too.
constexpr WORD kRowSettings[4][3] = {{401, 402, 403}, {392, 393, 394}, {395, 396, 397}, {398, 399, 400}};

// Fills with a brush made for the call and deleted again, so callers have no brush to manage.
// Inside, the system function needs the leading `::`, because this function hides its name in the
// namespace.
void FillRect(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  DeleteObject(brush);
}

bool ReadBuffers(LPBYTE settings, LPBYTE printerData, WORD id, LONG* value) {
  return settings && ReadSettingLong(settings, printerData, id, value) != FALSE;
}

// Paints the level display of the balance into `target` (the display's DC).
void PaintLevels(HWND page, HWND display, HDC target) {
  // The window procedure has no callback context, so the settings are looked up through the page
  // window. Without them nothing is drawn.
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!GetWindowSettingsBuffers(page, &settings, &printerData)) return;
  RECT client{};
  GetClientRect(display, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // Everything is drawn into an off-screen bitmap of the display's size and copied once at the
  // end, so the steps in between do not flicker.
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
  // Either of the two may have failed alone, so each is released on its own.
  if (!memory || !bitmap) {
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return;
  }
  // The old bitmap is kept because a bitmap cannot be deleted properly while it is selected; it
  // goes back before the clean-up.
  HGDIOBJ old = SelectObject(memory, bitmap);
  FillRect(memory, client, RGB(0, 0, 0));
  // The black area shows through as a border one pixel wide around this white one.
  RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  FillRect(memory, inner, RGB(255, 255, 255));

  LONG balance = 0, channel = 0;
  HWND check = GetDlgItem(page, COLOUR_ID_BALANCE);
  // The levels are coloured only while the balance check box is enabled and setting 1315 is 1. A
  // missing check box or an unreadable setting counts as off and leaves the cells white.
  const bool on = check && IsWindowEnabled(check) && ReadBuffers(settings, printerData, 1315, &balance) && balance == 1;
  // An unreadable or unknown channel falls back to 0, which keeps the index into kRowSettings
  // within its four rows.
  if (!ReadBuffers(settings, printerData, 391, &channel) || channel < 0 || channel > 3) channel = 0;
  UiSession* ui = GetUiSession(page);
  // A session in sheet mode 0 shows the cells without colour. Without a session the colours are
  // allowed.
  const bool mayChange = !ui || ui->sheetMode != 0;
  for (LONG row = 0; row < 3; ++row) {
    LONG value = 0;
    // A level that cannot be read counts as 0, so its row is drawn empty.
    const LONG level = ReadBuffers(settings, printerData, kRowSettings[channel][row], &value)
                           ? BalanceLevel(static_cast<DWORD>(value), row)
                           : 0;
    for (LONG k = 0; k < 7; ++k) {
      HWND cell = GetDlgItem(page, kCells[row][k]);
      // A cell missing from the template is left out and the others are still drawn.
      if (!cell) continue;
      RECT r{};
      GetWindowRect(cell, &r);
      // The cell's screen rectangle is moved into the display's coordinates, which are also those
      // of the bitmap. The 2 makes the call convert both corners of the rectangle.
      MapWindowPoints(nullptr, display, reinterpret_cast<POINT*>(&r), 2);
      FillRect(memory, r, RGB(0, 0, 0));
      RECT fill{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
      // Cells below the level are filled: level 3 colours cells 0, 1 and 2 and leaves 3 to 6
      // white. Each keeps its black border.
      FillRect(memory, fill, on && mayChange && k < level ? BalanceRowColour(channel, row) : RGB(255, 255, 255));
    }
  }
  BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  // Order matters: the bitmap must be out of the device context before it is deleted.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// The display paints the levels itself (the static control would paint its
// own face over them); its own procedure is kept in its window data.
LRESULT CALLBACK LevelDisplayProc(HWND display, UINT message, WPARAM wParam, LPARAM lParam) {
  auto kept = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(display, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      // Reports the background as erased without drawing it. The paint covers the whole client
      // area, so erasing would only add flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(display, &paint);
      // The parent is taken as the page, so the display must be a direct child of it for the
      // settings and cells to be found.
      if (dc) PaintLevels(GetParent(display), display, dc);
      // Runs even without a device context, so that the paint request is completed either way.
      EndPaint(display, &paint);
      return 0;
    }
    default:
      // Other messages go to the procedure the control had before. It is called through
      // CallWindowProcW, as a stored procedure value need not be a plain function address.
      return kept ? CallWindowProcW(kept, display, message, wParam, lParam) : DefWindowProcW(display, message, wParam, lParam);
  }
}

}  // namespace

LONG ColourBalanceDisplayItemHandler(CallbackContext* context, UINT message, WPARAM, LPARAM lParam,
                                     ControlDescriptor*, LPVOID) {
  HWND page = CtxGetWindow(context);
  HWND display = GetDlgItem(page, COLOUR_ID_LEVEL_DISPLAY);
  if (!page || !display) return 0;
  if (message == WM_INITDIALOG) {
    // A second WM_INITDIALOG must not replace the procedure again: LevelDisplayProc would be kept
    // as its own predecessor and would call itself without end.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(display, GWLP_WNDPROC)) != LevelDisplayProc) {
      // The old procedure is stored before the new one is installed, so LevelDisplayProc can find
      // it from its first message on.
      SetWindowLongPtrW(display, GWLP_USERDATA, GetWindowLongPtrW(display, GWLP_WNDPROC));
      SetWindowLongPtrW(display, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LevelDisplayProc));
    }
  } else if (message == WM_PAINT || IsShowAgain(message, lParam)) {
    // Only asks for a repaint; the drawing is done by LevelDisplayProc when the display gets its
    // own WM_PAINT. No erasing is requested, since the paint covers everything.
    InvalidateRect(display, nullptr, FALSE);
  }
  return 0;
}

// ---- colour profiles ---------------------------------------------------------------------

bool ProfileAnsiPath(LPCWSTR path, std::string* ansi) {
  // False leaves `*ansi` unchanged; it is assigned only after all the checks have passed.
  if (!path || !*path || !ansi) return false;
  const size_t length = std::char_traits<char16_t>::length(path);
  if (length > PROFILE_PATH_CHARS) return false;
  // The renderer converts the stored setting with the ANSI code page into
  // 258 bytes; a path that does not fit that or loses a character in it
  // would open another file than the one checked here.
  char buffer[2 * PROFILE_PATH_CHARS + 3] = {};
  BOOL lossy = FALSE;
  // The length -1 converts the terminator as well and counts it in the result.
  // WC_NO_BEST_FIT_CHARS keeps a character without an exact match from becoming a similar one; it
  // sets `lossy` instead.
  const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, buffer, 2 * PROFILE_PATH_CHARS + 2,
                                          nullptr, &lossy);
  // A result of 0 also covers a path that needs more bytes than the limit, for instance when many
  // characters take two bytes.
  if (written <= 0 || lossy || written > 2 * PROFILE_PATH_CHARS + 2) return false;
  ansi->assign(buffer);
  return true;
}

// Returns 1 for a usable profile and 0 otherwise. It shows the warning itself, so callers need no
// message of their own.
LONG CheckProfileFile(HWND window, LPCWSTR path) {
  std::string ansi;
  // A path that cannot be converted keeps this value and ends in the general refusal message,
  // without any file being opened.
  int result = ICC_PROFILE_NO_PATH;
  if (ProfileAnsiPath(path, &ansi)) result = CheckIccProfile(ansi.c_str());
  if (result == ICC_PROFILE_OK) return 1;
  // A file that cannot be opened is named in the message, on a line of its own. Other results show
  // the general text.
  if (result == ICC_PROFILE_CANNOT_OPEN) {
    std::u16string text = LoadText(IDS_PROFILE_UNREADABLE);
    text += u'\n';
    text += GetFileNamePart(path);
    ShowWarning(window, text.c_str());
  } else {
    const std::u16string text = LoadText(IDS_PROFILE_REFUSED);
    ShowWarning(window, text.c_str());
  }
  return 0;
}

BOOL ProfileAFileChosen(CallbackContext* context, LPCWSTR path) {
  // The check comes before any write, so a refused file leaves the stored path and switch as they
  // were.
  if (!context || !path || !CheckProfileFile(CtxGetWindow(context), path)) return FALSE;

  // The path goes first: the switch is turned on only once a path has been stored for it.
  if (!WriteProfilePath(context, SETTING_PROFILE_A_FILE, path) || !WriteNumber(context, SETTING_PROFILE_A_SWITCH, 1))
    return FALSE;
  CtxSetPendingFlag(context, 1);
  return TRUE;
}

BOOL ProfileBFileChosen(CallbackContext* context, LPCWSTR path) {
  if (!context || !path || !CheckProfileFile(CtxGetWindow(context), path)) return FALSE;
  // Switch 1 with built-in 0 is the combination that stands for the file; ProfileBComboItemHandler
  // shows it as entry 2. The three writes stop at the first failure.
  if (!WriteProfilePath(context, SETTING_PROFILE_B_FILE, path) || !WriteNumber(context, SETTING_PROFILE_B_SWITCH, 1) ||
      !WriteNumber(context, SETTING_PROFILE_B_BUILT_IN, 0))
    return FALSE;
  // Set only when all the values have been written, so a failed choice does not count as a pending
  // change.
  CtxSetPendingFlag(context, 1);
  return TRUE;
}

namespace {

// The entries of a profile combo box: fixed texts first, then the file's
// name when a file is stored.
struct ProfileCombo {
  LONG id;
  std::vector<LONG> fixed;  // string ids of the fixed entries
  WORD fileSetting;
};

// `fixed` is both the number of fixed entries and the index of the file entry behind them. An old
// file entry is deleted before a new one is inserted, so there is at most one. An empty path just
// removes it.
void SetFileEntry(HWND combo, size_t fixed, const std::u16string& path) {
  if (static_cast<size_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0)) > fixed)
    SendMessageW(combo, CB_DELETESTRING, fixed, 0);
  if (!path.empty()) {
    LPCWSTR name = GetFileNamePart(path.c_str());
    // The file name alone is displayed, or the whole path when no name part is found.
    SendMessageW(combo, CB_INSERTSTRING, fixed, reinterpret_cast<LPARAM>(name ? name : path.c_str()));
  }
}

void FillFixedEntries(HWND combo, const std::vector<LONG>& fixed) {
  // This removes a file entry too, so it has to run before SetFileEntry. The order of the ids
  // gives each fixed entry its index, on which the handlers rely.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (LONG id : fixed) {
    const std::u16string text = LoadText(id);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

bool IsOwnSelection(UINT message, WPARAM wParam, LONG id) {
  // One choice by the user can send both notifications. The second does no harm: the handlers read
  // the settings afresh and find them already as selected.
  return message == WM_COMMAND && LOWORD(wParam) == id && (HIWORD(wParam) == CBN_SELENDOK || HIWORD(wParam) == CBN_SELCHANGE);
}

}  // namespace

LONG ProfileAComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID) {
  HWND combo = Item(context, COLOUR_ID_PROFILE_A);
  if (!combo) return 0;
  const bool init = message == WM_INITDIALOG, show = IsShowAgain(message, lParam);
  const bool own = IsOwnSelection(message, wParam, COLOUR_ID_PROFILE_A);
  if (!init && !show && !own) return 0;
  if (init) {
    // Entry 0 stands for no profile. The file, when there is one, becomes entry 1.
    FillFixedEntries(combo, {IDS_PROFILE_NONE});
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  std::u16string path = ReadText(context, SETTING_PROFILE_A_FILE);
  LONG on = 0;
  ReadNumber(context, SETTING_PROFILE_A_SWITCH, &on);
  // Left out for the user's own choice, because deleting and inserting the entry would lose the
  // selection just made.
  if (!own) SetFileEntry(combo, 1, path);
  // The stored file is checked only when the dialog starts, so refreshes do not open it again or
  // repeat a warning.
  if (init && !path.empty()) {
    if (!CheckProfileFile(CtxGetWindow(context), path.c_str())) {
      // A stored file that is not usable is dropped with its switch.
      WriteProfilePath(context, SETTING_PROFILE_A_FILE, u"");
      WriteNumber(context, SETTING_PROFILE_A_SWITCH, 0);
      SetFileEntry(combo, 1, u"");
      path.clear();
      on = 0;
    } else if (on == 1) {
      SendMessageW(combo, CB_SETCURSEL, 1, 0);
    }
  }
  // The file entry needs both the switch and a stored path. A switch of 1 without a path selects
  // entry 0.
  if (show) SendMessageW(combo, CB_SETCURSEL, on == 1 && !path.empty() ? 1 : 0, 0);
  const LONG wanted = SendMessageW(combo, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
  LONG current = 0;
  ReadNumber(context, SETTING_PROFILE_A_SWITCH, &current);
  // The selection is written back to the switch: with switch 1 and no path, entry 0 is selected
  // and the switch becomes 0. Nothing is written when the two agree.
  if (wanted != current) {
    WriteNumber(context, SETTING_PROFILE_A_SWITCH, wanted);
    // Other controls are told only about the user's choice. A correction made during start or
    // refresh is written without asking for another refresh.
    if (own) MarkChanged(context, control, {SETTING_PROFILE_A_SWITCH});
  }
  return 0;
}

LONG ProfileBComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID) {
  HWND combo = Item(context, COLOUR_ID_PROFILE_B);
  if (!combo) return 0;
  const bool init = message == WM_INITDIALOG, show = IsShowAgain(message, lParam);
  const bool own = IsOwnSelection(message, wParam, COLOUR_ID_PROFILE_B);
  if (!init && !show && !own) return 0;
  // Entry 0 is the built-in profile and entry 1 is none. The file, when there is one, becomes
  // entry 2.
  if (init) FillFixedEntries(combo, {IDS_PROFILE_BUILT_IN, IDS_PROFILE_NONE});
  std::u16string path = ReadText(context, SETTING_PROFILE_B_FILE);
  LONG on = 0, builtIn = 0;
  ReadNumber(context, SETTING_PROFILE_B_SWITCH, &on);
  ReadNumber(context, SETTING_PROFILE_B_BUILT_IN, &builtIn);
  // As with profile A, the list is not rebuilt during the user's own choice, which would lose the
  // selection.
  if (!own) SetFileEntry(combo, 2, path);
  if (init && !path.empty() && !CheckProfileFile(CtxGetWindow(context), path.c_str())) {
    WriteProfilePath(context, SETTING_PROFILE_B_FILE, u"");
    SetFileEntry(combo, 2, u"");
    path.clear();
    on = 1;
    builtIn = 1;
  }
  if (init || show) {
    // Switch and built-in both 0 select "none". Switch 1 with built-in 0 selects the file if a
    // path is stored, otherwise the built-in profile. Built-in 1 selects entry 0 whatever the
    // switch says.
    LONG entry = (on == 1 || builtIn == 1) ? 0 : 1;
    if (!path.empty() && on == 1 && builtIn == 0) entry = 2;
    SendMessageW(combo, CB_SETCURSEL, entry, 0);
  }
  const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The reverse of the mapping above: entry 0 gives switch 1 and built-in 1, entry 1 gives 0 and
  // 0, entry 2 gives 1 and 0.
  const LONG wantOn = entry == 1 ? 0 : 1, wantBuiltIn = entry == 0 ? 1 : 0;
  // A box without a selection answers -1 and changes nothing. Stored values of 0 and 1 select
  // entry 0 and are written back as 1 and 1.
  if (entry >= 0 && (wantOn != on || wantBuiltIn != builtIn)) {
    WriteNumber(context, SETTING_PROFILE_B_SWITCH, wantOn);
    WriteNumber(context, SETTING_PROFILE_B_BUILT_IN, wantBuiltIn);
    if (own) MarkChanged(context, control, {SETTING_PROFILE_B_SWITCH, SETTING_PROFILE_B_BUILT_IN});
  }
  return 0;
}

namespace {

// The path the file dialog of a browse button answered, for the button's
// own step after the dialog (the dialog runs on the sheet's thread).
thread_local std::u16string t_chosenProfile;

// Accepts whatever the dialog delivers and keeps a copy. The profile is checked after the dialog
// returns, by the functions that also store it.
BOOL TakeChosenProfile(CallbackContext*, LPCWSTR path, WORD, WORD) {
  t_chosenProfile = path ? path : u"";
  return TRUE;
}

FileDialogSpec MakeProfileDialog() {
  FileDialogSpec spec{};
  spec.filterName = 7402;
  spec.filterPattern = 7403;
  spec.filterIndex = 1;
  spec.nameLimit = 0;
  spec.directoryLimit = 0;
  spec.pathLimit = 0;
  spec.tooLongMessage = UI_NO_STRING;
  spec.refusedMessage = 0;
  spec.initialDirectory = 7404;
  spec.title = 7405;
  spec.flags = -1;
  spec.defaultExtension = UI_NO_STRING;
  // This callback is how the chosen path gets out of the dialog and into t_chosenProfile.
  spec.accept = TakeChosenProfile;
  return spec;
}

FileDialogSpec kProfileDialog = MakeProfileDialog();
PushButtonParams kProfileBrowse{PUSH_ACTION_OPEN_FILE, &kProfileDialog};

}  // namespace

LONG ProfileBrowseItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !control)
    return ChainToType(context, message, wParam, lParam, control, params);
  // Removes a path left from an earlier click, so a dialog that ends without a choice cannot bring
  // it back.
  t_chosenProfile.clear();
  // The button's own parameters replace those of the row for this one call, which makes the type
  // handler open the file dialog. It returns after the dialog has closed.
  const LONG result = ChainToType(context, message, wParam, lParam, control, &kProfileBrowse);
  if (CtxGetCommandResult(context) == FILE_DIALOG_TAKEN && !t_chosenProfile.empty()) {
    // The path is copied and the shared variable cleared before the check, which may show a
    // message box.
    const std::u16string path = t_chosenProfile;
    t_chosenProfile.clear();
    const bool a = control->controlId == COLOUR_ID_PROFILE_A_BROWSE;
    // The row's control id decides which of the two profiles receives the file, so both browse
    // buttons can share this handler.
    if (a ? ProfileAFileChosen(context, path.c_str()) : ProfileBFileChosen(context, path.c_str())) {
      if (a)
        MarkChanged(context, control, {SETTING_PROFILE_A_SWITCH, SETTING_PROFILE_A_FILE});
      else
        MarkChanged(context, control, {SETTING_PROFILE_B_SWITCH, SETTING_PROFILE_B_BUILT_IN, SETTING_PROFILE_B_FILE});
    } else {
      // When the choice was not taken over, the change mark is set back to 0 with no list, so the
      // other controls are not told of a change.
      CtxSetChanges(context, 0, nullptr, control);
    }
  }
  return result;
}

LONG ProfileStateItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params) {
  // These labels carry a single code, the switch of their profile, so position 0 is that switch.
  // Selecting it first lets the type handler take the label's state from it.
  if (IsShowAgain(message, lParam)) SelectCode(context, control, 0);
  return ChainToType(context, message, wParam, lParam, control, params);
}

LONG ProfileDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params) {
  // The restore has to run first; the boxes are set to match only after it has reported success.
  const LONG result = ChainToType(context, message, wParam, lParam, control, params);
  if (message == WM_COMMAND && CtxGetCommandResult(context) == 1) {
    // Entry 0 is "none" for profile A and the built-in profile for B. CB_SETCURSEL sends no
    // selection notification, so this does not count as a choice by the user.
    for (LONG id : {COLOUR_ID_PROFILE_A, COLOUR_ID_PROFILE_B})
      if (HWND combo = Item(context, id)) SendMessageW(combo, CB_SETCURSEL, 0, 0);
  }
  return result;
}
