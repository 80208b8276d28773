// The print-time identification dialog. Its fields edit texts of the job's
// printer data block: the user ID (5174), its password (5175) and the
// account (5176), or the second ID (5184) and its password (5185), chosen by
// setting 5183. Passwords are kept encoded by the text codec and shown
// decoded. A text is stored as it is typed when it fits the model's longest
// length and the field's limit; its characters and its shortest length are
// checked when the field loses the focus.
#include "print-time-auth.h"

#include <windows.h>
#include <win/controls.h>
#include <win/shell.h>
#include <win/ui.h>

#include <cstring>
#include <iterator>
#include <string>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/text-codec.h"
#include "kemaro/drvcore/user-settings-store.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Settings.
constexpr WORD kChoice = 5183;
constexpr WORD kUserId = 5174;
constexpr WORD kUserPassword = 5175;
constexpr WORD kAccount = 5176;
constexpr WORD kSecondId = 5184;
constexpr WORD kSecondPassword = 5185;
constexpr WORD kKeepMode0 = 5168;
constexpr WORD kKeepMode1 = 5169;
constexpr WORD kHideIdsMode1 = 5170;
constexpr WORD kHideMode0 = 5171;
constexpr WORD kHideAccountMode1 = 5172;

// Controls.
constexpr int kUserIdEdit = 1343;
constexpr int kUserPasswordEdit = 1347;
constexpr int kAccountEdit = 3523;
constexpr int kSecondIdEdit = 3531;
constexpr int kSecondPasswordEdit = 3532;
constexpr int kUserIdLabel = 1299;
constexpr int kUserPasswordLabel = 1300;
constexpr int kAccountLabel = 3522;
constexpr int kSecondIdLabel = 3529;
constexpr int kSecondPasswordLabel = 3530;
constexpr int kChoiceUser = 3552;
constexpr int kChoiceSecond = 3553;
constexpr int kOk = 1092;
constexpr int kCancel = 1091;
constexpr int kHelp = 1341;

// Texts.
constexpr LONG kCaption = 265;
constexpr LONG kCancelledText = 5192;
constexpr DWORD kHelpContext = 42730;

// Text rules of a field.
constexpr DWORD kEmptyAllowed = 0x200;
constexpr DWORD kNotAllBlank = 0x100;
constexpr DWORD kEncoded = 0x2000;

const LONG kNameSingle[] = {9235, 9220, 9221, 0};
const LONG kCodeSingle[] = {9235, 9220, 0};
const LONG kDigitSingle[] = {9219, 0};
const LONG kNameDouble[] = {9222, 0};
const LONG kCodeDouble[] = {9233, 0};

struct AuthFieldRules {
  int control;
  WORD setting;
  DWORD flags;
  LONG limit;  // bytes in the ANSI code page
  const LONG* single;
  const LONG* doubles;
  LONG message;
};

constexpr AuthFieldRules kFields[] = {
    {kUserIdEdit, kUserId, 0x202, 32, kNameSingle, kNameDouble, 425},
    {kUserPasswordEdit, kUserPassword, 0x2202, 12, kCodeSingle, kCodeDouble, 738},
    {kAccountEdit, kAccount, 0x202, 32, kCodeSingle, kCodeDouble, 738},
    {kSecondIdEdit, kSecondId, 0x302, 24, kNameSingle, kNameDouble, 425},
    {kSecondPasswordEdit, kSecondPassword, 0x2602, 12, kDigitSingle, kCodeDouble, 743},
};

// The order in which the dialog shows its fields.
constexpr int kShowOrder[] = {kUserPasswordEdit, kSecondPasswordEdit, kUserIdEdit, kSecondIdEdit, kAccountEdit};

const AuthFieldRules* RulesOf(int control) {
  for (const AuthFieldRules& rules : kFields)
    if (rules.control == control) return &rules;
  return nullptr;
}

PrintTimeAuthData* DataOf(HWND window) {
  return reinterpret_cast<PrintTimeAuthData*>(GetWindowLongPtrW(window, DWLP_USER));
}

PDEVMODEW Dm(PrintTimeAuthData* data) { return reinterpret_cast<PDEVMODEW>(data->settings); }

bool ReadNumber(PrintTimeAuthData* data, WORD id, LONG* value) {
  return ReadSettingLong(data->settings, data->printerData, id, value) != FALSE;
}

// The stored text of a setting; false when it cannot be read.
bool ReadText(PrintTimeAuthData* data, WORD id, std::u16string* text) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (GetEffectiveSettingValue(id, Dm(data), data->printerData, &type, &length, &slot) != 0 ||
      type != SETTING_TYPE_TEXT)
    return false;
  auto stored = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
  text->assign(stored ? stored : u"");
  return true;
}

bool WriteText(PrintTimeAuthData* data, WORD id, LPCWSTR text) {
  return SetSettingAs(Dm(data), data->printerData, id, SETTING_TYPE_TEXT, text) == 0;
}

// The text the field shows for its setting: decoded when it is kept encoded.
std::u16string ShownText(PrintTimeAuthData* data, const AuthFieldRules& rules) {
  std::u16string stored;
  if (!ReadText(data, rules.setting, &stored) || stored.empty()) return {};
  if (!(rules.flags & kEncoded)) return stored;
  LPWSTR decoded = nullptr;
  if (!TextCodecProcessText(TEXT_CODEC_DECODE, stored.c_str(), &decoded)) return {};
  std::u16string shown(decoded);
  SecureZeroMemory(decoded, shown.size() * sizeof(WCHAR));
  GlobalFree(decoded);
  return shown;
}

// Stores a field's text, encoded when its rules say so.
bool StoreFieldText(PrintTimeAuthData* data, const AuthFieldRules& rules, const std::u16string& text) {
  if (!(rules.flags & kEncoded) || text.empty()) return WriteText(data, rules.setting, text.c_str());
  LPWSTR encoded = nullptr;
  if (!TextCodecProcessText(TEXT_CODEC_ENCODE, text.c_str(), &encoded)) return false;
  const bool written = WriteText(data, rules.setting, encoded);
  GlobalFree(encoded);
  return written;
}

// The field's text as typed, at most its limit plus one characters.
std::u16string FieldText(HWND window, const AuthFieldRules& rules) {
  std::u16string text(static_cast<size_t>(rules.limit) + 2, u'\0');
  const int n = GetDlgItemTextW(window, rules.control, text.data(), rules.limit + 2);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

void SetFieldText(HWND window, PrintTimeAuthData* data, int control, const std::u16string& text) {
  data->showing = 1;
  SetDlgItemTextW(window, control, text.c_str());
  data->showing = 0;
}

// The name the model gives the setting ("" when it has none).
std::u16string SettingName(PrintTimeAuthData* data, WORD id) {
  WORD kind = 0, count = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  std::u16string result;
  if (ModelGetFeature(data->model, id, &kind, &count, &name, &feature, &error) && name) result = name;
  if (feature) ModelReleaseRecord(feature);
  return result;
}

LONG OptionNumber(PrintTimeAuthData* data, WORD id, WORD c, bool* ok) {
  DddOptionInfo* info = nullptr;
  WORD error = 0;
  LONG number = 0;
  *ok = false;
  if (ModelGetOption(data->model, id, c, &info, &error) && info) {
    const void* value = nullptr;
    WORD type = 0;
    if (ModelOptionInfo(info, &value, nullptr, &type, nullptr) && value && type != DDD_TYPE_TEXT) {
      WORD word = 0;
      std::memcpy(&word, value, sizeof word);
      number = word;
      *ok = true;
    }
  }
  ModelReleaseOption(&info);
  return number;
}

bool ReadChoice(PrintTimeAuthData* data, LONG* choice) { return ReadNumber(data, kChoice, choice); }

}  // namespace

// ---- the helpers of the dialog -----------------------------------------------------------------

// The shortest and longest length the model gives a text setting (its
// feature's first and second option).
BOOL GetSettingLengthRange(PrintTimeAuthData* data, WORD setting, LONG* minimum, LONG* maximum) {
  if (!data || !data->model || !minimum || !maximum) return FALSE;
  bool low = false, high = false;
  const LONG a = OptionNumber(data, setting, 1, &low);
  const LONG b = OptionNumber(data, setting, 2, &high);
  if (!low || !high) return FALSE;
  *minimum = a;
  *maximum = b;
  return TRUE;
}

// Typed characters show as "*" by the hide settings of the mode.
void SetIdMaskChar(HWND window, PrintTimeAuthData* data) {
  LONG account = 0, ids = 0;
  if (!ReadNumber(data, data->modeFlag ? kHideAccountMode1 : kHideMode0, &account)) account = 0;
  if (!ReadNumber(data, data->modeFlag ? kHideIdsMode1 : kHideMode0, &ids)) ids = 0;
  SendDlgItemMessageW(window, kAccountEdit, EM_SETPASSWORDCHAR, account ? u'*' : 0, 0);
  SendDlgItemMessageW(window, kUserIdEdit, EM_SETPASSWORDCHAR, ids ? u'*' : 0, 0);
  SendDlgItemMessageW(window, kSecondIdEdit, EM_SETPASSWORDCHAR, ids ? u'*' : 0, 0);
  for (int id : {kAccountEdit, kUserIdEdit, kSecondIdEdit}) InvalidateRect(GetDlgItem(window, id), nullptr, TRUE);
}

// Kinds of ResetAuthEntries.
#define AUTH_RESET_CHOICE_0 0  // the user ID, its password and the account
#define AUTH_RESET_CHOICE_1 1  // the second ID and its password
#define AUTH_RESET_ALL 2       // the choice and every text

// Puts entries back to the model's defaults.
void ResetAuthEntries(PrintTimeAuthData* data, int kind) {
  auto reset = [&](WORD id) {
    ULONG_PTR value = 0;
    WORD type = 0, error = 0;
    if (!ModelGetDefaultValue(data->model, id, &value, &type, &error)) {
      if (id == kChoice)
        WriteSettingLong(data->settings, data->printerData, id, SETTING_TYPE_BYTE, 0);
      else
        WriteText(data, id, u"");
      return;
    }
    if (type == DDD_TYPE_TEXT)
      WriteText(data, id, value ? reinterpret_cast<LPCWSTR>(value) : u"");
    else
      WriteSettingLong(data->settings, data->printerData, id, SETTING_TYPE_BYTE, static_cast<LONG>(value));
    ModelFreeValue(value, type);
  };
  if (kind == AUTH_RESET_ALL) reset(kChoice);
  if (kind != AUTH_RESET_CHOICE_1)
    for (WORD id : {kUserId, kUserPassword, kAccount}) reset(id);
  if (kind != AUTH_RESET_CHOICE_0)
    for (WORD id : {kSecondId, kSecondPassword}) reset(id);
}

void ShowAuthChoice(HWND window, PrintTimeAuthData* data) {
  LONG choice = 0;
  if (data->choiceLock) {
    WriteSettingLong(data->settings, data->printerData, kChoice, SETTING_TYPE_BYTE, 0);
    CheckRadioButton(window, kChoiceUser, kChoiceSecond, kChoiceUser);
    EnableWindow(GetDlgItem(window, kChoiceUser), FALSE);
    EnableWindow(GetDlgItem(window, kChoiceSecond), FALSE);
    return;
  }
  if (!ReadChoice(data, &choice)) choice = 0;
  CheckRadioButton(window, kChoiceUser, kChoiceSecond, choice == 0 ? kChoiceUser : kChoiceSecond);
}

void ShowAuthField(HWND window, PrintTimeAuthData* data, int control, const AuthFieldRules* rules) {
  if (!rules) return;
  SendDlgItemMessageW(window, control, EM_LIMITTEXT, static_cast<WPARAM>(rules->limit), 0);
  std::u16string shown = ShownText(data, *rules);
  SetFieldText(window, data, control, shown);
  SecureZeroMemory(shown.data(), shown.size() * sizeof(WCHAR));
}

void ShowChoiceFields(HWND window, PrintTimeAuthData* data) {
  LONG choice = 0;
  if (!ReadChoice(data, &choice)) choice = 0;
  const int first = choice == 0 ? SW_SHOW : SW_HIDE;
  const int second = choice == 0 ? SW_HIDE : SW_SHOW;
  for (int id : {kUserIdLabel, kUserIdEdit, kUserPasswordLabel, kUserPasswordEdit, kAccountLabel, kAccountEdit})
    ShowWindow(GetDlgItem(window, id), first);
  for (int id : {kSecondIdLabel, kSecondIdEdit, kSecondPasswordLabel, kSecondPasswordEdit})
    ShowWindow(GetDlgItem(window, id), second);
}

void UpdateAuthOkButton(HWND window, PrintTimeAuthData* data, int control) {
  LONG choice = 0;
  if (!ReadChoice(data, &choice)) return;
  std::u16string text;
  if (choice == 0 && control == kUserIdEdit) {
    if (!ReadText(data, kUserId, &text)) return;
    EnableWindow(GetDlgItem(window, kOk), !text.empty());
  } else if (choice != 0 && control == kSecondIdEdit) {
    if (!ReadText(data, kSecondId, &text)) return;
    for (int id : {kOk, kSecondPasswordLabel, kSecondPasswordEdit}) EnableWindow(GetDlgItem(window, id), !text.empty());
  }
}

// The field's warning (caption 265) with the setting's name and lengths; 1
// when a message was shown.
BOOL ShowLengthWarning(HWND window, PrintTimeAuthData* data, const AuthFieldRules* rules) {
  if (!rules || rules->message == UI_NO_STRING) return FALSE;
  LONG minimum = 0, maximum = 0;
  GetSettingLengthRange(data, rules->setting, &minimum, &maximum);
  const std::u16string name = SettingName(data, rules->setting);
  LPWSTR text = nullptr;
  switch (rules->message) {
    case 425:
      LoadFormattedString(window, &text, 0, rules->message, name.c_str(), minimum, maximum, maximum, maximum / 2);
      break;
    case 445:
    case 447:
    case 743:
      LoadFormattedString(window, &text, 0, rules->message, name.c_str(), minimum, maximum);
      break;
    case 737:
      LoadFormattedString(window, &text, 0, rules->message, name.c_str(), maximum);
      break;
    case 738:
      LoadFormattedString(window, &text, 0, rules->message, name.c_str(), 1, maximum);
      break;
    default:
      LoadFormattedString(window, &text, 0, rules->message);
      break;
  }
  if (!text) return FALSE;
  ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
  FreeIfSet(text);
  return TRUE;
}

// Keeps the field's stored text as the one to go back to.
void RememberAcceptedText(PrintTimeAuthData* data, const AuthFieldRules* rules) {
  if (!rules) return;
  std::u16string stored;
  SecureZeroMemory(data->accepted, sizeof data->accepted);
  data->acceptedControl = 0;
  if (!ReadText(data, rules->setting, &stored) || stored.size() >= std::size(data->accepted)) return;
  std::memcpy(data->accepted, stored.c_str(), (stored.size() + 1) * sizeof(WCHAR));
  data->acceptedControl = rules->control;
  SecureZeroMemory(stored.data(), stored.size() * sizeof(WCHAR));
}

// The field lost the focus: a text that passes its rules is stored; one
// that does not shows its warning and the field gets the stored text and
// the focus back.
void CommitAuthField(HWND window, PrintTimeAuthData* data, const AuthFieldRules* rules) {
  if (!rules || data->warning) return;
  LONG minimum = 0, maximum = 0;
  if (!GetSettingLengthRange(data, rules->setting, &minimum, &maximum)) return;
  std::u16string text = FieldText(window, *rules);
  const LONG bytes = CountAnsiCharacters(text.c_str());
  if (bytes < 0 || bytes > rules->limit) return;
  const bool checked = CheckTextCharacters(text.c_str(), rules->single, rules->doubles, nullptr, nullptr,
                                           rules->flags & (kNotAllBlank | kEmptyAllowed), 0) != FALSE;
  const bool passes = (checked && bytes >= minimum && bytes <= maximum) || (text.empty() && (rules->flags & kEmptyAllowed));
  if (passes) {
    StoreFieldText(data, *rules, text);
    RememberAcceptedText(data, rules);
  } else {
    // Each keystroke was stored as it was typed: the text that passed
    // before goes back into the setting, so a refused text is never kept.
    if (data->acceptedControl == rules->control) WriteText(data, rules->setting, data->accepted);
    data->warning = 1;
    const BOOL shown = ShowLengthWarning(window, data, rules);
    if (shown) SetFocus(GetDlgItem(window, rules->control));
    ShowAuthField(window, data, rules->control, rules);
    data->warning = 0;
  }
  SecureZeroMemory(text.data(), text.size() * sizeof(WCHAR));
}

// Every change of a field: a text longer than the model's longest length
// or the field's limit is undone at once; any other is stored as it is.
void LimitAuthField(HWND window, PrintTimeAuthData* data, const AuthFieldRules* rules) {
  if (!rules || data->showing) return;
  LONG minimum = 0, maximum = 0;
  if (!GetSettingLengthRange(data, rules->setting, &minimum, &maximum)) return;
  std::u16string text = FieldText(window, *rules);
  const LONG bytes = CountAnsiCharacters(text.c_str());
  if (bytes < 0 || bytes > maximum || bytes > rules->limit) {
    HWND edit = GetDlgItem(window, rules->control);
    ShowAuthField(window, data, rules->control, rules);
    // The caret goes to the end of the restored text.
    SendMessageW(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
  } else {
    StoreFieldText(data, *rules, text);
  }
  SecureZeroMemory(text.data(), text.size() * sizeof(WCHAR));
}

// The driver's help file by its extension: HTML Help for ".chm", WinHelp
// for ".hlp", nothing for any other.
void ShowAuthHelp(HWND window, UINT command, ULONG_PTR context, PrintTimeAuthData* data) {
  LPWSTR file = data ? GetDriverHelpFile(data->printer) : nullptr;
  if (!file) return;
  std::u16string name(file);
  GlobalFree(file);
  const size_t dot = name.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
  if (extension == u".chm") {
    UINT html = HH_HELP_CONTEXT;
    if (command == HELP_CONTEXTMENU) html = HH_TP_HELP_CONTEXTMENU;
    if (command == HELP_WM_HELP) html = HH_TP_HELP_WM_HELP;
    HtmlHelpW(window, name.c_str(), html, context);
  } else if (extension == u".hlp") {
    WinHelpW(window, name.c_str(), command, context);
  }
}

namespace {

const DWORD kHelpMap[] = {
    kUserIdEdit,         40080, kUserIdLabel,         40080, kUserPasswordEdit, 40090, kUserPasswordLabel, 40090,
    kAccountEdit,        42530, kAccountLabel,        42530, kSecondIdEdit,     42580, kSecondIdLabel,     42580,
    kSecondPasswordEdit, 42590, kSecondPasswordLabel, 42590, kChoiceUser,       42710, kChoiceSecond,      42720,
    kOk,                 1520,  IDOK,                 1520,  kCancel,           1530,  IDCANCEL,           1530,
    kHelp,               7777,  0,                    0,
};

void ShowFields(HWND window, PrintTimeAuthData* data) {
  for (int control : kShowOrder) ShowAuthField(window, data, control, RulesOf(control));
  ShowChoiceFields(window, data);
  UpdateAuthOkButton(window, data, kUserIdEdit);
  UpdateAuthOkButton(window, data, kSecondIdEdit);
}

BOOL OnInitDialog(HWND window, PrintTimeAuthData* data) {
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
  if (!data || !data->settings || !data->printerData) return TRUE;
  data->showing = data->warning = 0;
  LONG keep = 0;
  // A keep setting that cannot be read changes nothing.
  if (ReadNumber(data, data->modeFlag ? kKeepMode0 : kKeepMode1, &keep) && keep == 0)
    ResetAuthEntries(data, AUTH_RESET_ALL);
  SetIdMaskChar(window, data);
  ShowAuthChoice(window, data);
  ShowFields(window, data);
  return TRUE;
}

void OnOk(HWND window, PrintTimeAuthData* data) {
  LONG choice = 0;
  if (!ReadChoice(data, &choice)) return;
  ResetAuthEntries(data, choice == 0 ? AUTH_RESET_CHOICE_1 : AUTH_RESET_CHOICE_0);
  SecureZeroMemory(data->accepted, sizeof data->accepted);
  EndDialog(window, 1);
}

void OnCancel(HWND window, PrintTimeAuthData* data) {
  SecureZeroMemory(data->accepted, sizeof data->accepted);
  ShowStringMessageBox(window, kCaption, nullptr, MB_OK | MB_ICONWARNING, kCancelledText, nullptr);
  EndDialog(window, 0);
}

}  // namespace

INT_PTR CALLBACK PrintTimeAuthDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog(window, reinterpret_cast<PrintTimeAuthData*>(lParam));
  PrintTimeAuthData* data = DataOf(window);
  if (!data) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      switch (id) {
        case kChoiceUser:
        case kChoiceSecond:
          if (code == BN_CLICKED && !data->choiceLock) {
            WriteSettingLong(data->settings, data->printerData, kChoice, SETTING_TYPE_BYTE, id == kChoiceUser ? 0 : 1);
            ShowFields(window, data);
          }
          return TRUE;
        case kUserIdEdit:
        case kUserPasswordEdit:
        case kAccountEdit:
        case kSecondIdEdit:
        case kSecondPasswordEdit:
          if (code == EN_SETFOCUS && !data->warning) RememberAcceptedText(data, RulesOf(id));
          else if (code == EN_KILLFOCUS) CommitAuthField(window, data, RulesOf(id));
          else if (code == EN_CHANGE) LimitAuthField(window, data, RulesOf(id));
          if (id == kUserIdEdit || id == kSecondIdEdit) UpdateAuthOkButton(window, data, id);
          return TRUE;
        case IDOK:
        case kOk:
          OnOk(window, data);
          return TRUE;
        case IDCANCEL:
        case kCancel:
          OnCancel(window, data);
          return TRUE;
        case kHelp:
          ShowAuthHelp(window, HELP_CONTEXT, kHelpContext, data);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lParam);
      ShowAuthHelp(info ? static_cast<HWND>(info->hItemHandle) : window, HELP_WM_HELP,
                   reinterpret_cast<ULONG_PTR>(kHelpMap), data);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowAuthHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(kHelpMap), data);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR ShowPrintTimeAuthDialog(HWND owner, PrintTimeAuthData* data) {
  HMODULE resources = GetResourceModule();
  if (!resources || !data) return -1;
  return DialogBoxParamW(resources, MAKEINTRESOURCEW(PRINT_TIME_AUTH_TEMPLATE), owner, PrintTimeAuthDlgProc,
                         reinterpret_cast<LPARAM>(data));
}

void ClearJobOnlyAuthFields(BYTE* record) {
  if (!record) return;
  // 5175 (the user ID's password), 5176 (the account), 5185 (the second
  // ID's password): {offset, bytes} in the record.
  static constexpr struct {
    WORD offset;
    WORD bytes;
  } kFieldsOfJob[] = {{708, 34}, {742, 66}, {944, 34}};
  for (const auto& field : kFieldsOfJob) SecureZeroMemory(record + field.offset, field.bytes);
}
