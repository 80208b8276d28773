// The numeric edit: an edit control holding a number or a short text of its
// control's active setting (also the custom-value edit of a combo box).
// The value is shown in its displayed form (scaled, in the displayed unit,
// with the unit record's decimals), typed text is tested and parsed, and a
// value reaches the working settings only through ApplyItemChange.
#include <windows.h>

#include <win/controls.h>
#include <win/prsht.h>
#include <win/ui.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/text-codec.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Keyed table 0 of the sheet session holds the per-control data.
constexpr LONG kDataTable = 0;

// The fixed character classes of numbers.
constexpr LONG kNumberSingleRanges[] = {9219, 0};
// Both number lists go into the character check as the allowed classes of a numeric field; the
// block's own classes apply to text fields only.
constexpr LONG kNumberDoubleRanges[] = {9233, 0};

constexpr UINT kWarningCaption = 265;
// Warning 738 shows a minimum of 1, not the range's own, when the control's first item code names
// this setting.
constexpr WORD kFirstSettingOneMinimum = 5147;

// Settings shown as lengths in the displayed unit, by how they are stored.
bool ShortLength(WORD id) { return id == 268 || id == 269 || id == 324; }
// Converted from all 32 bits, unlike the settings of the other two groups, which go through a
// signed 16-bit value.
bool WholeLength(WORD id) { return id == 460 || id == 461; }
bool LowWordLength(WORD id) { return id >= 1825 && id <= 1828; }

// The handler's last argument is the address of a pointer to the block, not the block itself. A
// null slot gives a null block, and the handler then does nothing.
NumericEditParams* ParamsOfSlot(LPVOID params) {
  auto slot = static_cast<NumericEditSlot*>(params);
  return slot ? *slot : nullptr;
}

// Null stands for "no edit to work on": the descriptor has no control id or the dialog has no such
// window. Callers test for it before they touch the block or the settings.
HWND EditOf(CallbackContext* context, const ControlDescriptor* control) {
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return nullptr;
  return GetDlgItem(context->window, control->controlId);
}

bool IsText(const NumericEditParams* params) { return (params->flags & NUMERIC_TEXT) != 0; }

// PrepareNumericEditFormat can rewrite this count for the displayed unit, so read it after that
// call, not before.
LONG Decimals(const NumericEditParams* params) { return params->unit ? params->unit->decimals : 0; }

bool Scaled(const NumericEditParams* params) { return params->unit && params->unit->scale; }

WORD DisplayedUnit(HWND window) {
  UiSession* ui = GetUiSession(window);
  return ui ? ui->displayedUnit : 0;
}

std::u16string WindowText(HWND edit) {
  int length = GetWindowTextLengthW(edit);
  if (length <= 0) return {};
  // One element more than the length, because GetWindowTextW also writes a terminator; the resize
  // below drops it again and leaves an empty text if nothing was read.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(edit, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Puts a text into the edit without treating it as typed.
void PutText(HWND window, const ControlDescriptor* control, HWND edit, LPCWSTR text) {
  NumericEditData* data = GetNumericEditData(window, control);
  // SetWindowTextW sends EN_CHANGE before it returns, and OnTextTyped ignores it while this count
  // is above zero. Without it, showing a value would apply that value again. A count, not a flag,
  // keeps nested calls correct.
  if (data) ++data->showing;
  SetWindowTextW(edit, text ? text : u"");
  if (data) --data->showing;
}

// The capacity counts characters with the terminator and is only a lower bound, so the text is
// never cut: 5 characters with capacity 33 get 33 places, with capacity 0 or 5 they get 6. GPTR
// clears the block, which supplies the terminator. The caller frees the copy with GlobalFree.
LPWSTR CopyText(LPCWSTR text, LONG capacity) {
  size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  size_t room = capacity > 0 && static_cast<size_t>(capacity) > length ? static_cast<size_t>(capacity) : length + 1;
  auto copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, room * sizeof(WCHAR)));
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

void ReplaceText(LPWSTR* slot, LPCWSTR text, LONG capacity) {
  // The copy is made before the old block is freed, so a failed allocation leaves the previous
  // text in place and the new text may even lie in the old block.
  LPWSTR copy = CopyText(text, capacity);
  if (!copy) return;
  if (*slot) {
    // The whole block is wiped, not just the current text, since these copies may hold a password.
    SecureZeroMemory(*slot, GlobalSize(*slot));
    GlobalFree(*slot);
  }
  *slot = copy;
}

// The setting's display name (its option list's name).
std::u16string SettingName(HWND window, const ControlDescriptor* control) {
  const OptionItemList* list = GetOptionListOfSelection(window, control);
  return list && list->text ? std::u16string(list->text) : std::u16string();
}

// The range of the control's active setting in the displayed form.
bool DisplayedRange(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params, LONG* minimum,
                    LONG* maximum) {
  LONG low = 0, high = 0;
  if (!GetItemValueRange(context, control, &low, &high)) return false;
  // A text's range counts characters in ANSI bytes, so it has no scale or unit and stays as it is.
  if (!IsText(params)) {
    const WORD id = GetSelectedSettingId(context->window, control);
    for (LONG* bound : {&low, &high}) {
      LONG value = *bound;
      // Scale first, unit second, the same order as ShowNumericEditValue, so the bounds are
      // comparable with the number the user sees. ValidateAndApplyNumericEdit undoes the steps in
      // reverse.
      if (Scaled(params)) ScaleSettingValue(SCALE_TO_DISPLAYED, id, SETTING_TYPE_LONG, &value, &value);
      if (params->flags & NUMERIC_LENGTH)
        PrepareNumericEditFormat(context->window, NUMERIC_TO_DISPLAYED, id, SETTING_TYPE_LONG, value, &value, params);
      *bound = value;
    }
  }
  *minimum = low;
  *maximum = high;
  return true;
}

// The warning of a text that failed its check, by the block's message id.
void ShowTextWarning(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params) {
  // A block without classes, or with the no-warning id, refuses the text silently.
  if (!params->classes || params->classes->warningId == NUMERIC_NO_WARNING) return;
  HWND window = context->window;
  const LONG id = params->classes->warningId;
  LONG minimum = 0, maximum = 0;
  GetItemValueRange(context, control, &minimum, &maximum);
  const std::u16string name = SettingName(window, control);
  LPWSTR text = nullptr;
  // The arguments must match the placeholders of each message, so a new message id with arguments
  // needs its own case; the default passes none.
  switch (id) {
    case 425:
      // The last argument is half the maximum, rounded down: a maximum of 31 gives 15.
      LoadFormattedString(window, &text, 0, id, name.c_str(), minimum, maximum, maximum, maximum / 2);
      break;
    case 445:
    case 447:
    case 743:
      LoadFormattedString(window, &text, 0, id, name.c_str(), minimum, maximum);
      break;
    case 737:
      LoadFormattedString(window, &text, 0, id, name.c_str(), maximum);
      break;
    case 738: {
      const DWORD* first = GetItemSettingCode(control, 0);
      LONG shown = first && ITEM_CODE_SETTING(*first) == kFirstSettingOneMinimum ? 1 : minimum;
      LoadFormattedString(window, &text, 0, id, name.c_str(), shown, maximum);
      break;
    }
    default:
      LoadFormattedString(window, &text, 0, id);
      break;
  }
  if (!text) return;
  WCHAR caption[129] = {};
  if (HMODULE resources = GetResourceModule()) LoadStringW(resources, kWarningCaption, caption, 129);
  // The box takes the focus from the edit, which brings an EN_KILLFOCUS while the box is still
  // open. The caller sets data->warning around this call so that the handler skips that message.
  MessageBoxW(window, text, caption, MB_OK | MB_ICONWARNING);
  FreeIfSet(text);
}

// The check of an occasion: its bit in the block (0xFFFF: always).
BOOL ChecksOn(const NumericEditParams* params, WORD bit) {
  return params->checks == NUMERIC_CHECK_ALWAYS || (params->checks & bit) ? TRUE : FALSE;
}

// Process-wide set of the UI sessions whose text field is running its full
// check from EN_CHANGE: the guard against that check's own messages.
std::mutex gTypingGuardLock;
// Holds one entry per session, so a check in one property sheet does not block typing in another.
std::set<const UiSession*> gTypingGuard;

// Marks the session for the lifetime of the object. Callers must test held(): a second guard for
// the same session is built normally but does not hold the mark.
class TypingGuard {
 public:
  explicit TypingGuard(const UiSession* ui) : ui_(ui) {
    // The mutex covers only the change to the set, not the check that follows. A nested EN_CHANGE
    // on the same thread can therefore reach this constructor again without a deadlock.
    std::lock_guard<std::mutex> lock(gTypingGuardLock);
    held_ = gTypingGuard.insert(ui_).second;
  }
  ~TypingGuard() {
    // A guard that found the mark already set must leave it, or the outer check would lose its
    // protection halfway.
    if (!held_) return;
    std::lock_guard<std::mutex> lock(gTypingGuardLock);
    gTypingGuard.erase(ui_);
  }
  TypingGuard(const TypingGuard&) = delete;
  TypingGuard& operator=(const TypingGuard&) = delete;
  bool held() const { return held_; }

 private:
  const UiSession* ui_;
  bool held_ = false;
};

// EN_CHANGE of a text field: a text too long for the field puts the
// previous text back; any other is applied at once.
void OnTextTyped(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params, HWND edit) {
  HWND window = context->window;
  NumericEditData* data = GetNumericEditData(window, control);
  // Without per-control data there is no previous text to go back to, and a nonzero showing count
  // means the change came from PutText. Numbers are not applied while typing; they wait for the
  // loss of focus or a page message.
  if (!data || data->showing || !IsText(params)) return;
  const std::u16string text = WindowText(edit);
  LONG minimum = 0, maximum = 0;
  const bool ranged = GetItemValueRange(context, control, &minimum, &maximum);
  // Two limits apply: the setting's maximum counts ANSI bytes, while maxChars counts UTF-16 units.
  // A text can fit one and exceed the other.
  const LONG bytes = CountAnsiCharacters(text.c_str());
  if (bytes < 0 || (ranged && bytes > maximum) || static_cast<LONG>(text.size()) > params->maxChars) {
    // data->typed is the last text that was accepted or shown, so an overlong paste is undone as a
    // whole, not shortened.
    PutText(window, control, edit, data->typed);
    return;
  }
  SettingValue* value = GetSelectedSettingValue(window, control);
  if (!value) return;
  LPWSTR encoded = nullptr;
  // An empty text is stored as it is and not encoded. If the encoding fails, the settings keep
  // their old value.
  if ((params->flags & NUMERIC_ENCODED) && !text.empty() &&
      !TextCodecProcessText(TEXT_CODEC_ENCODE, text.c_str(), &encoded))
    return;
  LPCWSTR stored = encoded ? encoded : text.c_str();
  // The slot carries only the address of the text. Both possible sources, the encoded block and
  // the local string, must stay alive until the copies below are made.
  SETTING_VALUE slot = static_cast<SETTING_VALUE>(reinterpret_cast<ULONG_PTR>(stored));
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &slot, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    // On a change the list is handed to CtxSetChanges and not freed here; the other results free
    // it in the branch below.
    CtxSetChanges(context, 1, changed, control);
    ReplaceText(&data->typed, text.c_str(), params->maxChars + 1);
    // The two copies differ for encoded fields: typed holds the readable text, stored the encoded
    // one.
    ReplaceText(&data->stored, stored, 0);
  } else {
    if (changed) GlobalFree(changed);
    // A refused text: the field shows what the settings hold.
    if (result == ITEM_CHANGE_REFUSED || result == ITEM_CHANGE_ERROR) PutText(window, control, edit, data->typed);
  }
  if (encoded) GlobalFree(encoded);
  // The full check can open a warning and move the focus, so it runs only while the user is really
  // in this field.
  if ((params->flags & NUMERIC_LENGTH) && IsWindowEnabled(edit) && GetFocus() == edit) {
    TypingGuard guard(GetUiSession(window));
    if (guard.held()) ValidateAndApplyNumericEdit(context, control, params, TRUE);
  }
}

}  // namespace

// ---- per-control data --------------------------------------------------------------------------

NumericEditData* GetNumericEditData(HWND window, const ControlDescriptor* control) {
  // Null until PrepareNumericEditData has run for the control and again after
  // ReleaseNumericEditData, so callers must expect it. The control id serves both as the control
  // and as the key in the table.
  if (!window || !control) return nullptr;
  return static_cast<NumericEditData*>(FindControlData(window, kDataTable, control->controlId,
                                                      static_cast<ULONGLONG>(static_cast<ULONG>(control->controlId))));
}

BOOL PrepareNumericEditData(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params) {
  if (!context || !control || !params || control->controlId == ITEM_NO_CONTROL) return FALSE;
  HWND window = context->window;
  // Repeated activation keeps the existing data, so the call can be made each time the page
  // becomes active.
  if (GetNumericEditData(window, control)) return TRUE;
  auto* data = static_cast<NumericEditData*>(GlobalAlloc(GPTR, sizeof(NumericEditData)));
  if (!data) return FALSE;
  if (IsText(params)) {
    HWND edit = EditOf(context, control);
    const std::u16string text = edit ? WindowText(edit) : std::u16string();
    SettingValue* value = GetSelectedSettingValue(window, control);
    LPCWSTR stored = value && value->valueType == SETTING_TYPE_TEXT && value->value
                         ? reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value->value))
                         : u"";
    data->typed = CopyText(text.c_str(), params->maxChars + 1);
    data->stored = CopyText(stored, 0);
    // A text field needs both copies; if one allocation fails, the other is released too and
    // nothing is registered.
    if (!data->typed || !data->stored) {
      FreeIfSet(data->typed);
      FreeIfSet(data->stored);
      GlobalFree(data);
      return FALSE;
    }
  }
  const ULONGLONG key = static_cast<ULONGLONG>(static_cast<ULONG>(control->controlId));
  // Until the table accepts the block, this function owns it and must free it. Numeric fields have
  // no text copies, their two pointers are still null from GPTR.
  if (AddControlData(window, kDataTable, control->controlId, key, data) != 0) {
    FreeIfSet(data->typed);
    FreeIfSet(data->stored);
    GlobalFree(data);
    return FALSE;
  }
  return TRUE;
}

void ReleaseNumericEditData(HWND window, const ControlDescriptor* control) {
  NumericEditData* data = GetNumericEditData(window, control);
  if (!data) return;
  // Taken out of the table before it is freed, so a later lookup finds nothing instead of a
  // dangling pointer.
  RemoveControlData(window, kDataTable, control->controlId,
                    static_cast<ULONGLONG>(static_cast<ULONG>(control->controlId)));
  // The copies may hold a password: they leave no trace in freed memory.
  for (LPWSTR text : {data->typed, data->stored})
    if (text) SecureZeroMemory(text, GlobalSize(text));
  FreeIfSet(data->typed);
  FreeIfSet(data->stored);
  GlobalFree(data);
}

// ---- formats -----------------------------------------------------------------------------------

BOOL PrepareNumericEditFormat(HWND window, LONG direction, WORD settingId, WORD valueType, LONG valueIn,
                              LONG* valueOut, NumericEditParams* params) {
  (void)valueType;
  // Set first, so a caller gets its number back unchanged when the setting is not a length or the
  // unit is millimetres.
  if (valueOut) *valueOut = valueIn;
  if (!ShortLength(settingId) && !WholeLength(settingId) && !LowWordLength(settingId)) return FALSE;
  const bool inches = DisplayedUnit(window) == UI_UNIT_INCHES;
  WORD decimals = 0;
  GetSettingDecimals(settingId, inches ? UI_UNIT_INCHES : UI_UNIT_MILLIMETRES, &decimals);
  // Besides converting, the call adjusts the block to the displayed unit: the decimals, and for
  // the short lengths whether the number is fixed-point. Callers must read both only afterwards.
  if (params) {
    if (params->unit) params->unit->decimals = decimals;
    if (ShortLength(settingId)) {
      if (inches)
        params->flags |= NUMERIC_FIXED_POINT;
      else
        params->flags &= static_cast<WORD>(~NUMERIC_FIXED_POINT);
    }
  }
  // Lengths are stored in their millimetre form, so only inches need a conversion. For setting 268
  // a value of 65535 enters it as -1, for 460 as 65535.
  if (!inches || !valueOut) return TRUE;
  // The whole value for 460 and 461; the signed low 16 bits for the others.
  LONG value = WholeLength(settingId) ? valueIn : static_cast<SHORT>(valueIn & 0xFFFF);
  *valueOut = direction == NUMERIC_TO_DISPLAYED ? ToInchUnits(value, settingId) : FromInchUnits(value);
  return TRUE;
}

// The fixed-point rule: sign, integer digits, at most `decimals` fraction
// digits (cut with NUMERIC_EMPTY_OK_CUT_DECIMALS), NUMERIC_FORCE_HALF rounds
// the first fraction digit to 0 or 5, the fraction filled up with zeros.
BOOL ParseFixedPointText(LPCSTR text, LONG decimals, WORD flags, LONG* value) {
  // Nine decimals is the most the arithmetic below can hold: 2147483647 times 10^9 is about 2.1 *
  // 10^18, still inside a long long, so the final range test sees a true result.
  if (!text || !value || decimals < 0 || decimals > 9) return FALSE;
  std::string whole(text), fraction;
  size_t point = whole.find('.');
  if (point != std::string::npos) {
    fraction = whole.substr(point + 1);
    whole.resize(point);
    if (fraction.find('.') != std::string::npos) return FALSE;
  }
  bool negative = false;
  // The sign is kept apart from the digits, because in "-0.5" the integer part is 0 and would lose
  // it.
  if (!whole.empty() && whole[0] == '-') {
    negative = true;
    whole.erase(0, 1);
  }
  LONG integer = 0, part = 0;
  // Digits are required before the point, so ".5" is refused while "5." is accepted. The test for
  // a negative integer catches a second minus, as in "--5".
  if (whole.empty() || whole[0] == '+' || !ParseInt32Text(whole.c_str(), &integer, FALSE) || integer < 0)
    return FALSE;
  if (!fraction.empty()) {
    // The parse only proves that the fraction is a plain number; part is not used again, since the
    // digits are needed as text with their leading zeros ("1.05").
    if (fraction[0] == '+' || fraction[0] == '-' || !ParseInt32Text(fraction.c_str(), &part, FALSE)) return FALSE;
    // Surplus digits are cut, not rounded: with one decimal "1.29" becomes 1.2 if the flag allows
    // it and is refused otherwise.
    if (static_cast<LONG>(fraction.size()) > decimals) {
      if (!(flags & NUMERIC_EMPTY_OK_CUT_DECIMALS)) return FALSE;
      fraction.resize(static_cast<size_t>(decimals));
    }
  }
  // Only the first digit changes: "1.3" becomes 1.0 and "1.7" becomes 1.5, but "1.27" with two
  // decimals becomes 1.07.
  if ((flags & NUMERIC_FORCE_HALF) && !fraction.empty()) {
    char& first = fraction[0];
    if (first >= '1' && first <= '4') first = '0';
    else if (first >= '6' && first <= '9') first = '5';
  }
  while (static_cast<LONG>(fraction.size()) < decimals) fraction.push_back('0');
  long long scale = 1;
  for (LONG i = 0; i < decimals; ++i) scale *= 10;
  // With two decimals "12.5" has its fraction filled to "50" and gives 12 * 100 + 50 = 1250.
  long long result = static_cast<long long>(integer) * scale + (fraction.empty() ? 0 : std::stoll(fraction));
  if (negative) result = -result;
  if (result < -2147483648LL || result > 2147483647LL) return FALSE;
  *value = static_cast<LONG>(result);
  return TRUE;
}

BOOL ShowNumericEditValue(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params) {
  HWND edit = EditOf(context, control);
  if (!edit || !params) return FALSE;
  HWND window = context->window;
  SettingValue* value = GetSelectedSettingValue(window, control);
  if (!value) return FALSE;
  if (IsText(params)) {
    LPCWSTR text = value->valueType == SETTING_TYPE_TEXT && value->value
                       ? reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value->value))
                       : u"";
    LPWSTR decoded = nullptr;
    // If decoding fails, the field is shown empty; the encoded form is never put on the screen.
    if ((params->flags & NUMERIC_ENCODED) && *text) TextCodecProcessText(TEXT_CODEC_DECODE, text, &decoded);
    PutText(window, control, edit, decoded ? decoded : ((params->flags & NUMERIC_ENCODED) ? u"" : text));
    // The copy follows what is now shown, so that OnTextTyped restores this text and not an older
    // one.
    if (NumericEditData* data = GetNumericEditData(window, control))
      ReplaceText(&data->typed, decoded ? decoded : ((params->flags & NUMERIC_ENCODED) ? u"" : text),
                  params->maxChars + 1);
    if (decoded) GlobalFree(decoded);
  } else {
    LONG number = ReadTypedInt(value->valueType, &value->value);
    const WORD id = value->settingId;
    if (Scaled(params)) ScaleSettingValue(SCALE_TO_DISPLAYED, id, value->valueType, &number, &number);
    if (params->flags & NUMERIC_LENGTH)
      PrepareNumericEditFormat(window, NUMERIC_TO_DISPLAYED, id, value->valueType, number, &number, params);
    const BOOL sign = (params->flags & NUMERIC_SIGNED) ? TRUE : FALSE;
    // Decimals and the fixed-point flag are read only here, after PrepareNumericEditFormat may
    // have changed them.
    const WORD decimals = static_cast<WORD>(Decimals(params));
    if (params->flags & NUMERIC_FIXED_POINT) {
      WCHAR text[32] = {};
      if (!FormatFixedPoint(text, decimals, sign, params->flags, number)) return FALSE;
      PutText(window, control, edit, text);
    } else {
      LPWSTR text = nullptr;
      const WORD type = sign ? SETTING_TYPE_LONG : SETTING_TYPE_DWORD;
      if (!FormatSettingNumber(&text, decimals, sign, type, &number)) return FALSE;
      PutText(window, control, edit, text);
      FreeIfSet(text);
    }
  }
  UiSession* ui = GetUiSession(window);
  if (ui && ui->sheetMode != 0) UpdateControlState(window, control, nullptr);
  return TRUE;
}

// The text buffer, if given, needs maxChars + 1 elements. For a text field value is not written. A
// number that cannot be read does not come back as NUMERIC_READ_INVALID but as a value out of
// range, so its refusal is left to ApplyItemChange.
LONG ReadNumericEditValue(CallbackContext* context, ControlDescriptor* control, LONG* value, LPWSTR text,
                          NumericEditParams* params, BOOL check) {
  HWND edit = EditOf(context, control);
  if (!edit || !params) return NUMERIC_READ_FAILED;
  const std::u16string typed = WindowText(edit);
  if (text) {
    size_t n = typed.size() < static_cast<size_t>(params->maxChars) ? typed.size() : static_cast<size_t>(params->maxChars);
    std::memcpy(text, typed.data(), n * sizeof(WCHAR));
    text[n] = 0;
  }
  if (static_cast<LONG>(typed.size()) > params->maxChars) return IsText(params) ? NUMERIC_READ_INVALID : 0;
  LPSTR ansi = nullptr;
  LONG bytes = 0;
  if (!WideToAnsi(typed.c_str(), &ansi, &bytes) || !ansi) return NUMERIC_READ_FAILED;
  const std::string narrow(ansi, static_cast<size_t>(bytes));
  FreeIfSet(ansi);
  const WORD flags = params->flags;
  if (IsText(params)) {
    if (!check) return NUMERIC_READ_VALID;
    const TextCharacterClasses* classes = params->classes;
    if (!typed.empty() && !CheckTextCharacters(typed.c_str(), classes ? classes->allowedSingle : nullptr,
                                               classes ? classes->allowedDouble : nullptr,
                                               classes ? classes->forbiddenSingle : nullptr,
                                               classes ? classes->forbiddenDouble : nullptr, flags, 0))
      return NUMERIC_READ_INVALID;
    // An allowed empty text skips the range, which would otherwise refuse it whenever the minimum
    // is above 0. For numbers the same flag bit means cutting surplus decimals.
    if (typed.empty() && (flags & NUMERIC_EMPTY_OK_CUT_DECIMALS)) return NUMERIC_READ_VALID;
    LONG minimum = 0, maximum = 0;
    // The bounds are inclusive and compared with ANSI bytes, so a character that takes two bytes
    // counts twice.
    if (GetItemValueRange(context, control, &minimum, &maximum) && (bytes < minimum || bytes > maximum))
      return NUMERIC_READ_INVALID;
    return NUMERIC_READ_VALID;
  }
  LONG number = 0;
  // Without the check only the character test is dropped; the text must still parse as a number.
  bool valid = !check || CheckTextCharacters(typed.c_str(), kNumberSingleRanges, kNumberDoubleRanges, nullptr,
                                             nullptr, flags, static_cast<WORD>(Decimals(params)));
  if (valid) {
    if (flags & NUMERIC_FIXED_POINT)
      valid = ParseFixedPointText(narrow.c_str(), Decimals(params), flags, &number);
    else
      valid = ParseInt32Text(narrow.c_str(), &number, (flags & NUMERIC_UNSIGNED) ? TRUE : FALSE);
    // An unsigned field refuses a leading plus as well as a minus.
    if (valid && (flags & NUMERIC_UNSIGNED) && !narrow.empty() && (narrow[0] == '-' || narrow[0] == '+'))
      valid = false;
  }
  if (!valid) {
    // One above the displayed maximum: the constraint check refuses it.
    LONG minimum = 0, maximum = 0;
    // Without a range there is no value that would surely be too large, so the read fails. With a
    // displayed maximum of 999 the number becomes 1000.
    if (!DisplayedRange(context, control, params, &minimum, &maximum)) return NUMERIC_READ_FAILED;
    number = maximum + 1;
  }
  if (value) *value = number;
  return NUMERIC_READ_VALID;
}

// Reads the field, converts the number back to its stored form and offers it to ApplyItemChange.
// Unless the value changed, the field is shown again from the settings, so text that was not
// accepted does not stay visible.
LONG ValidateAndApplyNumericEdit(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params,
                                 BOOL check) {
  HWND edit = EditOf(context, control);
  if (!edit || !params) return NUMERIC_APPLY_FAILED;
  // A disabled field counts as unchanged and so cannot keep the user on the page.
  if (!IsWindowEnabled(edit)) return NUMERIC_APPLY_UNCHANGED;
  HWND window = context->window;
  SettingValue* value = GetSelectedSettingValue(window, control);
  if (!value) return NUMERIC_APPLY_FAILED;
  NumericEditData* data = GetNumericEditData(window, control);
  std::u16string typed(static_cast<size_t>(params->maxChars > 0 ? params->maxChars : 0) + 1, u'\0');
  LONG number = 0;
  LONG read = ReadNumericEditValue(context, control, &number, typed.data(), params, check);
  // The buffer was sized for the longest text; cut at the terminator, so that empty() and the
  // later copies see the real length.
  typed.resize(std::char_traits<char16_t>::length(typed.c_str()));
  if (read == NUMERIC_READ_INVALID) {
    // A second attempt while the warning is open is refused without another box.
    if (data && data->warning) return NUMERIC_APPLY_REFUSED;
    if (data) data->warning = 1;
    ShowTextWarning(context, control, params);
    if (data) data->warning = 0;
    // Comes after the box has closed, since the box would take the focus away again.
    SetFocus(edit);
    ShowNumericEditValue(context, control, params);
    // The zero-filled WORD stands in for the change list that ApplyItemChange would have returned,
    // as that call is not reached here.
    CtxSetChanges(context, 1, static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD))), control);
    return NUMERIC_APPLY_REFUSED;
  }
  if (read != NUMERIC_READ_VALID) return NUMERIC_APPLY_FAILED;
  SETTING_VALUE slot = 0;
  LPWSTR encoded = nullptr;
  if (IsText(params)) {
    if ((params->flags & NUMERIC_ENCODED) && !typed.empty() &&
        !TextCodecProcessText(TEXT_CODEC_ENCODE, typed.c_str(), &encoded))
      return NUMERIC_APPLY_FAILED;
    LPCWSTR stored = encoded ? encoded : typed.c_str();
    slot = static_cast<SETTING_VALUE>(reinterpret_cast<ULONG_PTR>(stored));
  } else {
    const WORD id = value->settingId;
    // The reverse of the order used for showing: first from the displayed unit, then from the
    // scale. Swapping the two would store a different number than the one shown.
    if (params->flags & NUMERIC_LENGTH)
      PrepareNumericEditFormat(window, NUMERIC_TO_STORED, id, value->valueType, number, &number, params);
    if (Scaled(params)) ScaleSettingValue(SCALE_TO_STORED, id, value->valueType, &number, &number);
    StoreTypedValue(value->valueType, &slot, &number);
  }
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &slot, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    CtxSetChanges(context, 1, changed, control);
    if (data && IsText(params)) {
      ReplaceText(&data->typed, typed.c_str(), params->maxChars + 1);
      // slot still points into encoded or typed here, so this copy must come before encoded is
      // freed.
      ReplaceText(&data->stored, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot)), 0);
    }
  } else {
    if (changed) GlobalFree(changed);
    ShowNumericEditValue(context, control, params);
    if (result == ITEM_CHANGE_REFUSED) SetFocus(edit);
  }
  if (encoded) GlobalFree(encoded);
  // The ITEM_CHANGE result is returned as a NUMERIC_APPLY code. The callers compare it with
  // NUMERIC_APPLY_REFUSED, so the two sets of constants must keep matching values.
  return result;
}

// ---- the handler -------------------------------------------------------------------------------

LONG NumericEditHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID rawParams) {
  NumericEditParams* params = ParamsOfSlot(rawParams);
  HWND edit = EditOf(context, control);
  if (!edit || !params) return 0;
  HWND window = context->window;
  const bool cancelling = CtxGetLeaveMode(context) == UI_LEAVE_PAGE;
  switch (message) {
    case WM_NOTIFY: {
      // A WM_NOTIFY without a header is treated as the activation of the page.
      const UINT code = lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : static_cast<UINT>(PSN_SETACTIVE);
      if (code == static_cast<UINT>(PSN_SETACTIVE)) {
        // In a combo box the control is the combo itself, which takes its text limit through
        // CB_LIMITTEXT instead of EM_LIMITTEXT.
        const bool inCombo = (control->controlType & 0xFFFF) == CONTROL_TYPE_COMBO;
        SendMessageW(edit, inCombo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(params->maxChars), 0);
        // The data must exist before the first show: PutText needs its counter to silence
        // EN_CHANGE, and the typed copy is kept in it.
        PrepareNumericEditData(context, control, params);
        ShowNumericEditValue(context, control, params);
        // Read back from the window, so the copy holds the text as the control took it, not as it
        // was sent.
        if (IsText(params))
          if (NumericEditData* data = GetNumericEditData(window, control))
            ReplaceText(&data->typed, WindowText(edit).c_str(), params->maxChars + 1);
        return 0;
      }
      LONG answer = 0;
      // Only a refusal answers 1 and holds the page; a failed or unchanged result lets the user go
      // on. Nothing is applied when the page is being left by cancelling.
      if (code == static_cast<UINT>(PSN_KILLACTIVE) && !cancelling &&
          ValidateAndApplyNumericEdit(context, control, params, ChecksOn(params, NUMERIC_CHECK_KILLACTIVE)) ==
              NUMERIC_APPLY_REFUSED)
        answer = 1;
      if (code == static_cast<UINT>(PSN_KILLACTIVE) || code == static_cast<UINT>(PSN_RESET) ||
          code == static_cast<UINT>(PSN_APPLY))
        ReleaseNumericEditData(window, control);
      return answer;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        NumericEditData* data = GetNumericEditData(window, control);
        // The focus also leaves the edit while its up-down control is spinning or its own warning
        // is open; applying the text then would check a value that is not finished or warn twice.
        if (!cancelling && !(data && (data->spinning || data->warning)))
          ValidateAndApplyNumericEdit(context, control, params, ChecksOn(params, NUMERIC_CHECK_KILLFOCUS));
      } else if (HIWORD(wParam) == EN_CHANGE) {
        OnTextTyped(context, control, params, edit);
      }
      return 0;
    case UI_MSG_REFRESH:
      if (!IsText(params)) {
        ShowNumericEditValue(context, control, params);
      } else if (CtxGetItem(context) != control) {
        // The refresh came from another control, so the copy of the stored text may be out of
        // date. When this field itself caused it, the text is left alone, because setting it again
        // would move the caret while the user types.
        if (NumericEditData* data = GetNumericEditData(window, control)) {
          SettingValue* value = GetSelectedSettingValue(window, control);
          if (value && value->valueType == SETTING_TYPE_TEXT && value->value)
            ReplaceText(&data->stored, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value->value)), 0);
        }
        ShowNumericEditValue(context, control, params);
      }
      return 0;
    case UI_MSG_CANCEL:
      // Only the display goes back to the settings; nothing is read from the field.
      ShowNumericEditValue(context, control, params);
      return 0;
    case UI_MSG_VALIDATE:
      if (cancelling) return 0;
      // As with PSN_KILLACTIVE, only a refusal is reported as 1.
      return ValidateAndApplyNumericEdit(context, control, params, ChecksOn(params, NUMERIC_CHECK_VALIDATE)) ==
                     NUMERIC_APPLY_REFUSED
                 ? 1
                 : 0;
    default:
      return 0;
  }
}
