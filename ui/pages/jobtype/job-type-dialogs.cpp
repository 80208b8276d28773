// The detail dialogs of the job types: who the job is for and its secure
// code (job type 1), the proof copy's user (2), the box a stored job goes
// into (3) and the time a delayed job prints (4). Each is a table of the
// framework's controls whose item handlers pick the text rules (length,
// character classes, stored through the text codec) by the model and the
// job type, and keep the rules of the fields: a job for a user needs the
// user's text, a box number lies from 1 to 500, a box code has its full
// length and a time shows two digits and wraps round.
#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/ui.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "job-type-dialogs.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Or'ed onto the setting ids in the code tables near the end, so a table entry carries this flag
// beside the id.
constexpr DWORD kCodes = ITEM_CODE_EVALUATE_BOTH;

// Settings.
constexpr WORD kJobType = 334;
constexpr WORD kUserText = 5129;
constexpr WORD kSecureCode = 5130;         // plain, four characters
constexpr WORD kSecureCodeEncoded = 5159;  // through the text codec
constexpr WORD kBoxNumber = 435;
constexpr WORD kBoxCode = 436;
constexpr WORD kBoxCodeEncoded = 1858;
constexpr WORD kHour = 451;
constexpr WORD kMinute = 452;

// Controls.
constexpr LONG kUserTextEdit = 1549;
constexpr LONG kSecureCodeEdit = 1550;
constexpr LONG kJobNameEdit = 1552;
constexpr LONG kBoxNumberEdit = 1557;
constexpr LONG kBoxCodeEdit = 1558;
constexpr LONG kHourEdit = 3371;
constexpr LONG kMinuteEdit = 3374;
constexpr LONG kHourSpin = 3372;
constexpr LONG kMinuteSpin = 3375;

// Messages.
constexpr UINT kCaption = 265;
constexpr UINT kNone = 306;               // "(none)"
constexpr UINT kEmptyUserLine = 706;      // one line: name and value
constexpr UINT kCancelledLine = 702;      // one line: name and value
constexpr UINT kEmptyUserMessage = 701;   // job type, its value, the lines
constexpr UINT kCancelledMessage = 711;   // the lines of what changed
constexpr UINT kBoxNumberRange = 446;     // name, minimum, maximum
constexpr UINT kBoxCodeLength = 737;      // name, characters

// Models.
constexpr DWORD kLongTexts = 2;              // job name and user text of 24 characters
constexpr DWORD kEncodedCodes = 0x40000000;  // secure and box codes through the text codec

// ---- edit rules -----------------------------------------------------------------

const LONG kNameSingle[] = {9235, 9220, 9221, 0};
const LONG kNameDoubleLong[] = {9222, 0};
const LONG kNameDoubleShort[] = {9233, 0};
const LONG kDigits[] = {9219, 0};
const LONG kDigitsDouble[] = {9233, 0};
// The lists carry no length of their own; the 0 at the end closes them, so this one is a list
// without entries.
const LONG kNoCharacters[] = {0};

const TextCharacterClasses kStoredJobName{kNameSingle, kNameDoubleLong, kNoCharacters, kNoCharacters, 4723};
const TextCharacterClasses kLongName{kNameSingle, kNameDoubleLong, kNoCharacters, kNoCharacters, 425};
const TextCharacterClasses kShortName{kNameSingle, kNameDoubleShort, kNoCharacters, kNoCharacters, 445};
const TextCharacterClasses kCode{kDigits, kDigitsDouble, kNoCharacters, kNoCharacters, NUMERIC_NO_WARNING};
const TextCharacterClasses kBoxCodeClasses{kDigits, kDigitsDouble, kNoCharacters, kNoCharacters, 737};
const TextCharacterClasses kBoxNumberClasses{kDigits, kDigitsDouble, kNoCharacters, kNoCharacters, 4726};

// The blocks are handed to the numeric-edit handler, which may rewrite
// their unit fields; they are the dialogs' own.
NumericEditParams gJobNameStored{0x0102, 24, &kStoredJobName, nullptr, 0x0011};
NumericEditParams gJobNameLong{0x0202, 24, &kLongName, nullptr, NUMERIC_CHECK_ALWAYS};
// The second field is `maxChars`. The item handlers pass it on to the edit control as well, so a
// change here moves both the rule and the limit on typing.
NumericEditParams gJobNameShort{0x0202, 12, &kShortName, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams gUserTextLong{0x0302, 24, &kLongName, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams gUserTextShort{0x0302, 8, &kShortName, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams gSecureCodeEncoded{0x2602, 12, &kCode, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams gSecureCodePlain{0x0602, 4, &kCode, nullptr, NUMERIC_CHECK_ALWAYS};
// For a box code the maximum is also the least that is accepted once something is typed (see
// CheckBoxCodeLength): 20 characters here, 4 in the plain block.
NumericEditParams gBoxCodeEncoded{0x2302, 20, &kBoxCodeClasses, nullptr, 0x0035};
NumericEditParams gBoxCodePlain{0x0302, 4, &kBoxCodeClasses, nullptr, 0x0035};
// Three digits are needed for 500 but also allow 0 and 501 to 999, so the length alone does not
// keep the range; CheckBoxNumber does.
NumericEditParams gBoxNumber{0x0102, 3, &kBoxNumberClasses, nullptr, 0x0035};
NumericEditParams gHour{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 2, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};
NumericEditParams gMinute{NUMERIC_NUMBER | NUMERIC_UNSIGNED, 2, nullptr, nullptr, NUMERIC_CHECK_ALWAYS};

// The slots the descriptors point at (a numeric edit's block is reached
// through a slot).
NumericEditSlot gBoxNumberSlot = &gBoxNumber;
NumericEditSlot gHourSlot = &gHour;
NumericEditSlot gMinuteSlot = &gMinute;
// Shared by the hour and the minute spin.
UpDownParams gSpinParams{0};

// ---- helpers ----------------------------------------------------------------------

// A modal dialog is activated with WM_INITDIALOG (it gets no PSN_SETACTIVE).
bool IsActivation(UINT message, LPARAM lParam) {
  // A refresh counts as an activation too, so what the handlers do on activation must bear being
  // done again while the dialog is up.
  if (message == UI_MSG_REFRESH || message == WM_INITDIALOG) return true;
  // A WM_NOTIFY without a header is taken as an activation. The null test has to come first,
  // because the code is read through that pointer.
  return message == WM_NOTIFY &&
         (!lParam || reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_SETACTIVE));
}

// Unlike IsActivation, a WM_NOTIFY without a header never matches here. The PSN_ codes are
// negative while the header's field is unsigned, hence the cast before comparing.
bool IsNotify(UINT message, LPARAM lParam, int code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(code);
}

// Tests the notification code in the high word and leaves the control id in the low word
// unchecked.
bool IsKillFocus(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS; }

// The model's capability, true without a UI session (the widest rule).
bool HasCapability(CallbackContext* context, DWORD value) {
  UiSession* ui = GetUiSession(CtxGetWindow(context));
  // Without a session the job name and user text therefore get 24 characters and the codes use
  // their encoded settings.
  return !ui || TestModelCapability(ui, value);
}

bool ReadNumber(CallbackContext* context, WORD id, LONG* value) {
  return CtxReadSettingValue(context, id, value) != 0;
}

// Writes a number into the working settings of `window`, in the setting's own type.
bool WriteNumber(HWND window, WORD id, LONG value) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!GetWindowSettingsBuffers(window, &settings, &printerData) || !settings) return false;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // The read is made for the setting's type, which the write below needs; the value it brings is
  // dropped. Zero means success here, whereas SetSettingValue reports success with a nonzero
  // result.
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) != 0)
    return false;
  // Cleared so that a type narrower than the slot leaves no bytes of the old value beside the new
  // one.
  slot = 0;
  StoreTypedValue(type, &slot, &value);
  return SetSettingValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, -1, type, &slot) != 0;
}

bool WriteEmptyText(CallbackContext* context, WORD id) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData) || !settings) return false;
  // Static because the slot carries the address of the text, not its characters; the address stays
  // valid after this function returns.
  static const WCHAR kEmpty[] = u"";
  LPCWSTR text = kEmpty;
  SETTING_VALUE slot = 0;
  StoreTypedValue(SETTING_TYPE_TEXT, &slot, text);
  return SetSettingValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, 2, SETTING_TYPE_TEXT, &slot) != 0;
}

// The edit's text (at most `capacity` - 1 characters).
int EditText(CallbackContext* context, LONG controlId, LPWSTR text, int capacity) {
  // Emptied first, so a caller that looks at the buffer instead of the result finds an empty text
  // when the control does not exist.
  text[0] = 0;
  HWND edit = GetDlgItem(CtxGetWindow(context), controlId);
  return edit ? GetWindowTextW(edit, text, capacity) : 0;
}

// A control that does not exist counts as empty. The buffer holds the longest name, 24 characters,
// and its NUL, though one character would be enough to decide.
bool EditIsEmpty(CallbackContext* context, LONG controlId) {
  WCHAR text[25];
  return EditText(context, controlId, text, 25) == 0;
}

// A missing control counts as disabled, which makes the checks of the box fields pass it.
bool EditIsEnabled(CallbackContext* context, LONG controlId) {
  HWND edit = GetDlgItem(CtxGetWindow(context), controlId);
  return edit && IsWindowEnabled(edit);
}

void FocusEdit(CallbackContext* context, LONG controlId) {
  if (HWND edit = GetDlgItem(CtxGetWindow(context), controlId)) SetFocus(edit);
}

// EM_LIMITTEXT bounds what the user enters; it neither shortens text already in the edit nor
// limits text set by the program.
void LimitText(CallbackContext* context, LONG controlId, LONG characters) {
  if (HWND edit = GetDlgItem(CtxGetWindow(context), controlId)) SendMessageW(edit, EM_LIMITTEXT, characters, 0);
}

// A message of `id` with text arguments, shown as a warning (caption 265);
// false when it cannot be made.
// Each argument is a text (a null text is empty) or, through Number(), a number.
struct Argument {
  // Left implicit so that a braced argument list can name texts directly. Only the pointer is
  // kept, so the text has to live until the message has been shown.
  Argument(LPCWSTR text) : slot(reinterpret_cast<ULONG_PTR>(text ? text : u"")) {}
  static Argument Number(LONG value) { return Argument(static_cast<ULONG_PTR>(value)); }
  ULONG_PTR slot;

 private:
  // Private, so a number can get in only through Number() and is not mistaken for the address of a
  // text.
  explicit Argument(ULONG_PTR raw) : slot(raw) {}
};

bool ShowFormattedWarning(CallbackContext* context, UINT id, std::initializer_list<Argument> args) {
  // Room for eight arguments, which is the most a caller may pass; the calls in this namespace use
  // up to three.
  ULONG_PTR slots[8] = {};
  int n = 0;
  for (const Argument& arg : args) slots[n++] = arg.slot;
  HWND window = CtxGetWindow(context);
  LPWSTR text = nullptr;
  if (!LoadFormattedStringArgs(window, &text, 2048, static_cast<LONG>(id), slots, n) || !text) return false;
  // The box is modal: the call returns after the user has answered, and the formatted text must
  // stay allocated until then.
  const int answer = ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
  GlobalFree(text);
  // A message box answers 0 when it could not be shown, so true means the user really saw the
  // warning. CancelJobType depends on that.
  return answer > 0;
}

// The option list of a setting for the time of one message: the window's
// cached one, or one built now and let go again.
class OptionListRef {
 public:
  OptionListRef(CallbackContext* context, WORD setting) : window_(CtxGetWindow(context)), setting_(setting) {
    // The cached list is preferred and is only borrowed. A list is acquired when the cache has
    // none, and `acquired_` records that this object owes a release.
    list_ = FindOptionList(context, setting);
    if (!list_ && AcquireOptionList(window_, GetResourceModule(), CtxGetModelHandle(context), setting, 0, nullptr,
                                    &list_) == 0 && list_)
      acquired_ = true;
  }
  ~OptionListRef() {
    if (acquired_) ReleaseOptionList(window_, setting_);
  }
  // A copy would carry `acquired_` along and release the same list a second time.
  OptionListRef(const OptionListRef&) = delete;
  OptionListRef& operator=(const OptionListRef&) = delete;
  OptionItemList* get() const { return list_; }

 private:
  HWND window_;
  WORD setting_;
  OptionItemList* list_ = nullptr;
  bool acquired_ = false;
};

// The display name of a setting (its option list's text), or empty.
LPCWSTR DisplayName(CallbackContext* context, WORD setting) {
  // Looks in the window's cache only and builds nothing, so a setting without a cached list has an
  // empty name in the message. The text returned belongs to the list.
  OptionItemList* list = FindOptionList(context, setting);
  return list && list->text ? list->text : u"";
}

// The text of the job type's current option.
LPCWSTR CurrentJobTypeText(CallbackContext* context, OptionItemList* list) {
  LONG value = 0;
  // Null when the setting cannot be read or no option has its value; Argument turns that null into
  // an empty text.
  if (!ReadNumber(context, kJobType, &value)) return nullptr;
  for (LONG i = 0; i < ItemListCount(list); ++i) {
    OptionItem* item = ItemListGet(list, i);
    // Item values are stored in the list's own type, so each is widened to LONG before it is
    // compared with the current number.
    if (item && ReadTypedInt(list->valueType, &item->value) == value) return item->text;
  }
  return nullptr;
}

// Runs the numeric-edit handler with the chosen block.
LONG RunEdit(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
             NumericEditParams* block) {
  ControlHandler type = CtxGetTypeHandler(context);
  // The type handler expects the address of a slot, as the tables give it for the box number and
  // the time. This slot lasts for one call, while the block it points at is static.
  NumericEditSlot slot = block;
  return type ? type(context, message, wParam, lParam, control, &slot) : 0;
}

LONG RunType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
             LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// A warning shown once at a time: focus changes caused by the box come
// back into the handlers while it is up.
struct WarningGuard {
  // `owned_` is taken from the flag before the body sets it. The outer guard thus owns the flag
  // and clears it; a nested one finds it set and leaves it alone.
  explicit WarningGuard(bool* flag) : flag_(flag), owned_(!*flag) { *flag_ = true; }
  ~WarningGuard() {
    if (owned_) *flag_ = false;
  }
  bool owned() const { return owned_; }
  bool* flag_;
  bool owned_;
};
bool g_boxNumberWarning = false;
bool g_boxCodeWarning = false;

// The job type is switched off (to its first option) when the details
// that make it usable were not given: message 711 tells so.
void CancelJobType(CallbackContext* context) {
  OptionListRef jobTypes(context, kJobType);
  OptionItemList* list = jobTypes.get();
  LPCWSTR first = ItemListGetText(list, 0);
  // Without a list or a first option there is nothing to switch to, so the job type stays as it is
  // and no message appears.
  if (!list || !first) return;
  ULONG_PTR lineArgs[2] = {reinterpret_cast<ULONG_PTR>(list->text ? list->text : u""),
                           reinterpret_cast<ULONG_PTR>(first)};
  LPWSTR line = nullptr;
  if (!LoadFormattedStringArgs(CtxGetWindow(context), &line, 1024, kCancelledLine, lineArgs, 2) || !line) return;
  // The message is built in two steps: first the line with the setting's name and its new value,
  // then the warning around that line.
  const bool shown = ShowFormattedWarning(context, kCancelledMessage, {line});
  GlobalFree(line);
  // If the warning could not be shown the job type is kept, so it is not switched off without the
  // user being told.
  if (!shown) return;
  OptionItem* item = ItemListGet(list, 0);
  const LONG value = item ? ReadTypedInt(list->valueType, &item->value) : 0;
  // The dialog's settings are dropped by its Cancel; the job type is
  // switched off where the dialog was opened from as well.
  HWND window = CtxGetWindow(context);
  WriteNumber(window, kJobType, value);
  if (SheetSession* session = GetSheetSession(window); session && session->parent)
    if (GetSheetSession(session->parent)) WriteNumber(session->parent, kJobType, value);
}

void WarnEmptyUserText(CallbackContext* context) {
  HMODULE module = GetResourceModule();
  OptionListRef jobTypeList(context, kJobType);
  OptionItemList* jobTypes = jobTypeList.get();
  LPCWSTR current = CurrentJobTypeText(context, jobTypes);
  if (!module || !jobTypes) return;
  // Zeroed so that a string that cannot be loaded leaves an empty text for the line.
  WCHAR none[64] = {};
  LoadStringW(module, kNone, none, 64);
  ULONG_PTR lineArgs[2] = {reinterpret_cast<ULONG_PTR>(DisplayName(context, kUserText)),
                           reinterpret_cast<ULONG_PTR>(none)};
  LPWSTR line = nullptr;
  if (!LoadFormattedStringArgs(CtxGetWindow(context), &line, 1024, kEmptyUserLine, lineArgs, 2) || !line) return;
  ShowFormattedWarning(context, kEmptyUserMessage, {jobTypes->text, current, line});
  // Freed only after the warning, which was given the address of the line.
  GlobalFree(line);
}

// 1 passes, 0 refused.
bool CheckBoxNumber(CallbackContext* context, ControlDescriptor* control) {
  // A disabled or missing edit has nothing to check and passes.
  if (!EditIsEnabled(context, kBoxNumberEdit)) return true;
  WCHAR text[16];
  EditText(context, kBoxNumberEdit, text, gBoxNumber.maxChars + 1);
  // An empty number passes here; BoxNumberItemHandler deals with it when the dialog is cancelled.
  if (!text[0]) return true;
  char ansi[16] = {};
  // ParseInt32Text reads narrow characters, so the text is converted first. A failed conversion,
  // or a text that is no number, is refused without a message.
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr) <= 0) return false;
  LONG number = 0;
  if (!ParseInt32Text(ansi, &number, FALSE)) return false;
  // Both ends belong to the range: 1 and 500 pass, 0 and 501 go on to the warning.
  if (number >= 1 && number <= 500) return true;
  // The warning box takes the focus from the edit, and the resulting EN_KILLFOCUS leads back here.
  // The nested call does not own the flag, so it refuses the number without a second box.
  WarningGuard guard(&g_boxNumberWarning);
  if (guard.owned()) {
    ShowFormattedWarning(context, kBoxNumberRange,
                         {DisplayName(context, kBoxNumber), Argument::Number(1), Argument::Number(500)});
    // The stored value again.
    HWND window = CtxGetWindow(context);
    // The setting is a text, so its value is the address of the characters. With another type, or
    // no value at all, the edit is emptied instead.
    SettingValue* value = GetSelectedSettingValue(window, control);
    LPCWSTR stored = value && value->valueType == SETTING_TYPE_TEXT
                         ? reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value->value))
                         : nullptr;
    SetDlgItemTextW(window, kBoxNumberEdit, stored ? stored : u"");
    FocusEdit(context, kBoxNumberEdit);
  }
  return false;
}

// One place for the choice, so the length check and the edit handler use the same block.
NumericEditParams* BoxCodeRule(CallbackContext* context) {
  return HasCapability(context, kEncodedCodes) ? &gBoxCodeEncoded : &gBoxCodePlain;
}

bool CheckBoxCodeLength(CallbackContext* context) {
  // While the warning is up a nested call passes, where CheckBoxNumber refuses; otherwise the
  // handler would pull the focus back from under the message box.
  if (!EditIsEnabled(context, kBoxCodeEdit) || g_boxCodeWarning) return true;
  const NumericEditParams* rule = BoxCodeRule(context);
  WCHAR text[32];
  const int length = EditText(context, kBoxCodeEdit, text, 32);
  // An empty code passes, so a box may go without one. With the plain rule of 4 characters, "123"
  // is refused and "1234" passes; the encoded rule asks for 20.
  if (length == 0 || length >= rule->maxChars) return true;
  WarningGuard guard(&g_boxCodeWarning);
  ShowFormattedWarning(context, kBoxCodeLength, {DisplayName(context, kBoxCode), Argument::Number(rule->maxChars)});
  return false;
}

// Shows hour and minute with two digits ("05").
void ShowTwoDigitTime(CallbackContext* context) {
  HWND window = CtxGetWindow(context);
  const struct {
    WORD setting;
    LONG control;
  } fields[] = {{kHour, kHourEdit}, {kMinute, kMinuteEdit}};
  for (const auto& field : fields) {
    LONG value = 0;
    // Only the low byte counts. A value of 5 is shown as "05", while 12 already has two digits and
    // its edit is left untouched.
    if (!ReadNumber(context, field.setting, &value) || (value & 0xFF) >= 10) continue;
    WCHAR text[8];
    wsprintfW(text, u"0%d", static_cast<int>(value & 0xFF));
    // The digits come from the stored setting, not from the edit, so a typed value has to be
    // stored before this runs or the old one reappears.
    if (HWND edit = GetDlgItem(window, field.control)) SetWindowTextW(edit, text);
  }
}

bool SpinIsRunning(CallbackContext* context, LONG editId) {
  // An edit without control data counts as not spinning.
  auto* data = static_cast<NumericEditData*>(FindControlData(CtxGetWindow(context), 0, editId, editId));
  return data && data->spinning;
}

}  // namespace

// ---- item handlers -------------------------------------------------------------------

LONG JobNameItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID) {
  // Stays 0 when the setting cannot be read, and the rule then depends on the model alone.
  LONG jobType = 0;
  ReadNumber(context, kJobType, &jobType);
  NumericEditParams* rule = jobType == 3                          ? &gJobNameStored
                            : HasCapability(context, kLongTexts) ? &gJobNameLong
                                                                 : &gJobNameShort;
  const LONG result = RunEdit(context, message, wParam, lParam, control, rule);
  // Set after the type handler has run, so this limit is the one in force when the call ends.
  if (IsActivation(message, lParam)) LimitText(context, kJobNameEdit, rule->maxChars);
  return result;
}

LONG SecureCodeItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID) {
  // On activation the capability picks the setting the edit is bound to, by its index in
  // `kSecureCodes`, and on each message the rule. The selection is made before the type handler
  // runs, so that handler already finds the matching setting.
  const bool encoded = HasCapability(context, kEncodedCodes);
  // Codes of the control: 5130, then 5159.
  if (IsActivation(message, lParam)) SetItemSelection(CtxGetWindow(context), control, encoded ? 1 : 0);
  NumericEditParams* rule = encoded ? &gSecureCodeEncoded : &gSecureCodePlain;
  const LONG result = RunEdit(context, message, wParam, lParam, control, rule);
  if (IsActivation(message, lParam)) LimitText(context, kSecureCodeEdit, rule->maxChars);
  return result;
}

LONG JobUserTextItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            ControlDescriptor* control, LPVOID) {
  const bool empty = EditIsEmpty(context, kUserTextEdit);
  // Cancelling with no user text also gives up the job type. The message then goes on to the type
  // handler as usual.
  if (IsNotify(message, lParam, PSN_RESET) && empty) CancelJobType(context);
  // The edit's text decides here, not the stored setting. Returning 1 keeps the message from the
  // type handler, just as BoxNumberItemHandler does for a refused number.
  if (message == UI_MSG_VALIDATE && empty) {
    WarnEmptyUserText(context);
    return 1;
  }
  NumericEditParams* rule = HasCapability(context, kLongTexts) ? &gUserTextLong : &gUserTextShort;
  const LONG result = RunEdit(context, message, wParam, lParam, control, rule);
  // The edit is read again below, because `empty` dates from before the type handler ran and the
  // handler may have changed the text since.
  if (IsActivation(message, lParam)) {
    LimitText(context, kUserTextEdit, rule->maxChars);
    // No user, no code: the secure code goes with the user's text.
    if (EditIsEmpty(context, kUserTextEdit))
      WriteEmptyText(context, HasCapability(context, kEncodedCodes) ? kSecureCodeEncoded : kSecureCode);
  }
  return result;
}

LONG BoxNumberItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  // Only an empty edit gives up the job type on Cancel; a number out of range is not looked at
  // here.
  if (IsNotify(message, lParam, PSN_RESET) && EditIsEmpty(context, kBoxNumberEdit)) CancelJobType(context);
  // Checked before the type handler, so that handler does not get to act on a number that was
  // refused.
  if ((IsKillFocus(message, wParam) || message == UI_MSG_VALIDATE) && !CheckBoxNumber(context, control)) return 1;
  const LONG result = RunType(context, message, wParam, lParam, control, params);
  if (IsActivation(message, lParam)) LimitText(context, kBoxNumberEdit, gBoxNumber.maxChars);
  return result;
}

LONG BoxCodeItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID) {
  const bool encoded = HasCapability(context, kEncodedCodes);
  // Codes of the control: 436, then 1858.
  if (IsActivation(message, lParam)) SetItemSelection(CtxGetWindow(context), control, encoded ? 1 : 0);
  if (IsKillFocus(message, wParam) && !CheckBoxCodeLength(context)) {
    // The user is put back into the edit to complete the code. Returning at once means the type
    // handler does not see this loss of focus.
    FocusEdit(context, kBoxCodeEdit);
    return 0;
  }
  NumericEditParams* rule = BoxCodeRule(context);
  const LONG result = RunEdit(context, message, wParam, lParam, control, rule);
  if (IsActivation(message, lParam)) LimitText(context, kBoxCodeEdit, rule->maxChars);
  return result;
}

LONG TimeEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params) {
  // Runs first, because ShowTwoDigitTime writes the edits from the settings and needs the new
  // value to be there.
  const LONG result = RunType(context, message, wParam, lParam, control, params);
  const LONG id = GetItemControlId(control);
  // While the spin is turning, a loss of focus does not reformat the edits; TimeSpinItemHandler
  // does that after each scroll message.
  if (IsActivation(message, lParam) || (IsKillFocus(message, wParam) && !SpinIsRunning(context, id)))
    ShowTwoDigitTime(context);
  if (IsActivation(message, lParam)) LimitText(context, id, 2);
  return result;
}

LONG TimeSpinItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params) {
  if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
    // Past either end the time wraps round.
    LONG minimum = 0, maximum = 0, current = 0;
    const WORD setting = GetSelectedSettingId(CtxGetWindow(context), control);
    HWND spin = GetDlgItem(CtxGetWindow(context), GetItemControlId(control));
    if (spin && GetItemValueRange(context, control, &minimum, &maximum) && ReadNumber(context, setting, &current)) {
      // The position is a signed 16-bit number in the high word, so it goes through SHORT to keep
      // its sign.
      const LONG position = static_cast<SHORT>(HIWORD(wParam));
      LONG wrapped = position;
      // The spin stops at its ends, so a step past one shows as the end reached again while the
      // setting already holds it. With a range of 0 to 23, a position of 23 wraps to 0 if the
      // setting is 23, but stays 23 if it is 22.
      if (position == minimum && current == minimum) wrapped = maximum;
      else if (position == maximum && current == maximum) wrapped = minimum;
      if (wrapped != position) {
        // The spin is moved as well, so its next step starts from the wrapped value and not from
        // the old end.
        SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(wrapped, 0));
        // The type handler below gets the message as if the user had stopped at the wrapped value.
        wParam = MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(wrapped));
      }
    }
  }
  const LONG result = RunType(context, message, wParam, lParam, control, params);
  // Comes after the type handler for the same reason as in the edits: the digits are taken from
  // the settings.
  if (message == WM_VSCROLL) ShowTwoDigitTime(context);
  return result;
}

// ---- tables ---------------------------------------------------------------------------

namespace {

const DWORD kUserTextCodes[] = {kUserText | kCodes};
// The order matters: SecureCodeItemHandler selects entry 0 for the plain code and entry 1 for the
// encoded one.
const DWORD kSecureCodes[] = {kSecureCode | kCodes, kSecureCodeEncoded | kCodes};
const DWORD kJobOwnerCodes[] = {335 | kCodes};
const DWORD kJobNameCodes[] = {1831 | kCodes};
const DWORD kBoxNumberCodes[] = {kBoxNumber | kCodes};
// Same order as the secure codes, plain first; BoxCodeItemHandler selects by index.
const DWORD kBoxCodeCodes[] = {kBoxCode | kCodes, kBoxCodeEncoded | kCodes};
const DWORD kHourCodes[] = {kHour | kCodes};
const DWORD kMinuteCodes[] = {kMinute | kCodes};

// Rows that several dialogs share are macros, so the copies cannot drift apart. The second field
// is the number of codes and must match the array beside it. This row and the job name row pass no
// parameters, because their handlers choose the block for each message.
#define USER_TEXT_ROW \
  {kUserTextEdit, 1, kUserTextCodes, CONTROL_TYPE_NUMERIC_EDIT, JobUserTextItemHandler, nullptr, 1545, 9209, nullptr}
#define OWNER_ROW {1553, 1, kJobOwnerCodes, CONTROL_TYPE_COMBO, nullptr, nullptr, 1547, 9210, nullptr}
#define JOB_NAME_ROW \
  {kJobNameEdit, 1, kJobNameCodes, CONTROL_TYPE_NUMERIC_EDIT, JobNameItemHandler, nullptr, 1548, 9211, nullptr}

ControlDescriptor gDialog22[] = {
    USER_TEXT_ROW,
    {kSecureCodeEdit, 2, kSecureCodes, CONTROL_TYPE_NUMERIC_EDIT, SecureCodeItemHandler, nullptr, 1546, 9142,
     nullptr},
    OWNER_ROW,
    JOB_NAME_ROW,
};

ControlDescriptor gDialog42[] = {USER_TEXT_ROW, OWNER_ROW, JOB_NAME_ROW};

ControlDescriptor gDialog44[] = {
    OWNER_ROW,
    JOB_NAME_ROW,
    {kBoxNumberEdit, 1, kBoxNumberCodes, CONTROL_TYPE_NUMERIC_EDIT, BoxNumberItemHandler, &gBoxNumberSlot, 1551, 9070,
     nullptr},
    {kBoxCodeEdit, 2, kBoxCodeCodes, CONTROL_TYPE_NUMERIC_EDIT, BoxCodeItemHandler, nullptr, 1556, 9071, nullptr},
};

// The hour's edit and spin share one code, and so do the minute's; each pair works on the same
// setting.
ControlDescriptor gDialog43[] = {
    OWNER_ROW,
    JOB_NAME_ROW,
    {kHourEdit, 1, kHourCodes, CONTROL_TYPE_NUMERIC_EDIT, TimeEditItemHandler, &gHourSlot, 3370, 9022, nullptr},
    {kMinuteEdit, 1, kMinuteCodes, CONTROL_TYPE_NUMERIC_EDIT, TimeEditItemHandler, &gMinuteSlot, 3373, 9023,
     nullptr},
    {kHourSpin, 1, kHourCodes, CONTROL_TYPE_UP_DOWN, TimeSpinItemHandler, &gSpinParams, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
    {kMinuteSpin, 1, kMinuteCodes, CONTROL_TYPE_UP_DOWN, TimeSpinItemHandler, &gSpinParams, ITEM_NO_CONTROL,
     ITEM_NO_STRING, nullptr},
};

#undef USER_TEXT_ROW
#undef OWNER_ROW
#undef JOB_NAME_ROW

// Takes the count from the array's type, so a new row is counted by itself and a plain pointer
// does not compile.
template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

}  // namespace

// The number after the row count appears again in this dialog's entry in GetJobTypeDialog; the two
// have to be changed together.
ItemTable g_DialogItems22 = {gDialog22, CountOf(gDialog22), 90080, nullptr, nullptr, 0};
ItemTable g_DialogItems42 = {gDialog42, CountOf(gDialog42), 90150, nullptr, nullptr, 0};
ItemTable g_DialogItems43 = {gDialog43, CountOf(gDialog43), 90160, nullptr, nullptr, 0};
ItemTable g_DialogItems44 = {gDialog44, CountOf(gDialog44), 90170, nullptr, nullptr, 0};

// A dialog procedure has no parameter for the dialog's id, so each dialog has a small procedure of
// its own that adds it and hands everything to TableDialogProc.
INT_PTR CALLBACK JobTypeDialog22Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, JOB_TYPE_DIALOG_USER, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK JobTypeDialog42Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, JOB_TYPE_DIALOG_PROOF, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK JobTypeDialog43Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, JOB_TYPE_DIALOG_TIMED, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK JobTypeDialog44Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, JOB_TYPE_DIALOG_BOX, UI_DIALOG_MODAL);
}

bool GetJobTypeDialog(LONG jobType, JobTypeDialogInfo* info) {
  // Ordered by job type, not by dialog number, since the index is the job type less 1: type 3 gets
  // dialog 44 and type 4 gets dialog 43.
  static const JobTypeDialogInfo kDialogs[] = {
      {JOB_TYPE_DIALOG_USER, JOB_TYPE_DIALOG_USER_TEMPLATE, JobTypeDialog22Proc, 90080},
      {JOB_TYPE_DIALOG_PROOF, JOB_TYPE_DIALOG_PROOF_TEMPLATE, JobTypeDialog42Proc, 90150},
      {JOB_TYPE_DIALOG_BOX, JOB_TYPE_DIALOG_BOX_TEMPLATE, JobTypeDialog44Proc, 90170},
      {JOB_TYPE_DIALOG_TIMED, JOB_TYPE_DIALOG_TIMED_TEMPLATE, JobTypeDialog43Proc, 90160},
  };
  if (jobType < 1 || jobType > 4) return false;
  // `info` may be null when the caller only asks whether the job type has a dialog.
  if (info) *info = kDialogs[jobType - 1];
  return true;
}

BOOL ClearJobOnlyCodes(PDEVMODEW settings, LPVOID printerData) {
  if (!settings) return FALSE;
  BOOL cleared = TRUE;
  // The plain and the encoded form of both codes are cleared whatever the model, so a code left in
  // the form not in use goes too.
  for (WORD id : {kSecureCode, kSecureCodeEncoded, kBoxCode, kBoxCodeEncoded}) {
    LPCWSTR current = reinterpret_cast<LPCWSTR>(GetSettingAs(settings, printerData, id, SETTING_TYPE_TEXT));
    // A code that is already empty is not written again, so settings without codes stay untouched
    // and the result is TRUE.
    if (!current || !*current) continue;
    static const WCHAR kEmpty[] = u"";
    // Zero is success here. A code that cannot be cleared makes the result FALSE, but the
    // remaining ones are still tried.
    if (SetSettingAs(settings, printerData, id, SETTING_TYPE_TEXT, kEmpty) != 0) cleared = FALSE;
  }
  return cleared;
}
