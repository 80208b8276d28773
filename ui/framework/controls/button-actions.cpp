// What a push button does when it is pressed: OK and Cancel of a modal
// dialog, restoring the dialog's defaults, a modal sub-dialog or a nested
// property sheet on a copy of the settings, help, the file open and save
// dialogs whose answer goes into settings, and a document opened with the
// shell.
//
// Sub-dialogs and nested sheets edit a sheet session of their own, made from
// the current working settings; whatever they answer, their working
// settings come back (a cancelled one has reverted its own copy), so the
// opener's refresh shows what the user left.
#include <windows.h>

#include <win/commdlg.h>
#include <win/controls.h>
#include <win/files.h>
#include <win/prsht.h>
#include <win/shell.h>
#include <win/ui.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <kemaro/drvcore/conflict-checker.h>
#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Control enters through RunPushButtonAction, which picks the action by the kind in the button's
// params and keeps that kind in the context as the leave mode while the action runs. OK, Cancel,
// Help and the opening of a sub-dialog reach the page's controls through DispatchNotify, which
// plays the part of a property sheet sending WM_NOTIFY. The defaults and the file dialogs write
// straight into the context's settings and printer data, so they take a Backup first and put it
// back on failure. Changed settings are announced as a zero-terminated id list through
// CtxSetChanges.
constexpr int kStringChars = 128;    // titles, filters, extensions, directories: up to 127 characters
constexpr int kFileChars = 261;      // the file dialog's buffer
constexpr int kCaptionChars = 128;
constexpr int kDocumentChars = 259;  // a document path: up to 258 characters
constexpr int kDefaultRounds = 64;   // the default walk never needs more groups than this

// A missing id, a missing resource module and a missing string all give an empty text, so callers
// need to test for nothing else. Text longer than the buffer is cut by LoadStringW, which keeps
// room for the terminator.
std::u16string LoadText(LONG id, int capacity = kStringChars) {
  if (id == UI_NO_STRING || id <= 0) return {};
  HMODULE resources = GetResourceModule();
  if (!resources) return {};
  std::vector<WCHAR> buffer(static_cast<size_t>(capacity), 0);
  int n = LoadStringW(resources, static_cast<UINT>(id), buffer.data(), capacity);
  return n > 0 ? std::u16string(buffer.data(), static_cast<size_t>(n)) : std::u16string();
}

// Runs the framework's handler of a notification for the dialog with the
// button's own callback context, so that what the context carries (the
// leave mode of the action) reaches every control.
INT_PTR DispatchNotify(CallbackContext* context, int code, LPARAM notifyParam = 0) {
  HWND window = context->window;
  PSHNOTIFY notify{};
  notify.hdr.hwndFrom = context->parent;
  notify.hdr.code = static_cast<UINT>(code);
  notify.lParam = notifyParam;
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify),
                                                  context->dialogType, &column);
  if (!handler) return 0;
  DispatchRecord record{context, nullptr, 0, context->dialogType};
  GetPageItemTable(window, context->dialogIndex, &record.controls, &record.count);
  // The button's own message is saved and put back, because the context is shared with the action
  // still running. While the handler runs, the context has to say WM_NOTIFY to match the
  // notification passed along with it.
  UINT message = context->message;
  context->message = WM_NOTIFY;
  INT_PTR result = handler(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify),
                           DialogId{context->dialogIndex, context->dialogType}, &record);
  context->message = message;
  return result;
}

// The dialog's controls (null and 0 when it has no table).
void DialogControls(const CallbackContext* context, ControlDescriptor** controls, LONG* count) {
  *controls = nullptr;
  *count = 0;
  // Whatever a failed lookup left in the outputs is cleared again, so a caller that hands them to
  // CallItemHandlers passes an empty table.
  if (!GetPageItemTable(context->window, context->dialogIndex, controls, count)) {
    *controls = nullptr;
    *count = 0;
  }
}

void FocusButton(const CallbackContext* context, const ControlDescriptor* control) {
  if (control && control->controlId != ITEM_NO_CONTROL)
    if (HWND button = GetDlgItem(context->window, control->controlId)) SetFocus(button);
}

// A zero-terminated list of setting ids (GlobalAlloc), or null.
WORD* MakeIdList(const std::vector<WORD>& ids) {
  // GPTR memory starts out zeroed, so the extra element is already the terminator: two ids take
  // three WORDs. An id of 0 in the input would end the list early, so callers must leave it out.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(WORD)));
  if (list)
    for (size_t i = 0; i < ids.size(); ++i) list[i] = ids[i];
  return list;
}

// ---- OK, Cancel, help ---------------------------------------------------------------

void RunOk(CallbackContext* context) {
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  DialogControls(context, &controls, &count);
  // Validation comes before both notifications, so an objection leaves the dialog open with
  // nothing applied. Zero is the answer that lets the dialog close.
  LONG invalid = CallItemHandlers(context, UI_MSG_VALIDATE, 0, 0, controls, count, 0);
  if (invalid == 0) {
    DispatchNotify(context, PSN_KILLACTIVE);
    // A property sheet sends PSN_APPLY with lParam 1 when its OK button is pressed, so controls
    // see the same notification in a modal dialog as on a page.
    DispatchNotify(context, PSN_APPLY, 1);
    EndDialog(context->window, 1);
    return;
  }
  // An invalid control keeps the dialog open; a change a control made
  // while validating is shown.
  if (context->pending) {
    // RevalidatePage reads the list of changed settings from the context, so the list may be
    // cleared only after it has run.
    RevalidatePage(context, controls, count, context->changed);
    CtxSetChanges(context, 0, nullptr, context->control);
  }
}

void RunCancel(CallbackContext* context) {
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  DialogControls(context, &controls, &count);
  CallItemHandlers(context, UI_MSG_CANCEL, 0, 0, controls, count, 0);
  DispatchNotify(context, PSN_KILLACTIVE);
  DispatchNotify(context, PSN_RESET);
  // Cancel ends with 2 rather than 0, because OpenSubDialog takes 0 and -1 as a dialog that did
  // not run.
  EndDialog(context->window, 2);
}

// ---- the document of a kind-10 button -------------------------------------------------

// Only an existing document of the kinds the driver ships (no program, no
// folder) is handed to the shell.
bool IsOpenableDocument(const std::u16string& path) {
  // The last dot counts, and it must lie in the last path component. "manual.pdf.exe" has the
  // extension ".exe" and is refused; in "C:\docs.v2\readme" the dot stands before the last slash,
  // so the file has no extension and is refused too.
  size_t dot = path.rfind(u'.');
  size_t slash = path.find_last_of(u"\\/");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return false;
  std::u16string extension = path.substr(dot);
  // Only A to Z are folded, which is enough to match ".PDF" against the lower-case list and does
  // not depend on the locale.
  for (auto& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  bool known = false;
  for (const char16_t* allowed : {u".pdf", u".htm", u".html", u".chm", u".txt"})
    if (extension == allowed) known = true;
  if (!known) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void OpenDocument(CallbackContext* context, const DocumentReference* reference) {
  // The path has two sources. A reference that names a string resource wins, and the model is not
  // asked even if that string turns out empty; otherwise the path is read from the model's string
  // table. A path that is empty or not openable ends the action without a message.
  std::u16string path;
  if (reference && reference->pathStringId != UI_NO_STRING) {
    path = LoadText(reference->pathStringId, kDocumentChars);
  } else if (context->model && context->model->model) {
    LPWSTR text = nullptr;
    WORD bytes = 0;
    if (DddReadTableString(context->model->model, 29, 0, &text, &bytes) == 0 && text) {
      path.assign(text);
      // Cuts the model's text to 258 characters, the same length LoadText allows with a capacity
      // of 259.
      if (path.size() > kDocumentChars - 1) path.resize(kDocumentChars - 1);
    }
    FreeIfSet(text);
  }
  if (path.empty() || !IsOpenableDocument(path)) return;
  ShellExecuteW(nullptr, u"open", path.c_str(), u"", u"", SW_SHOW);
}

// ---- file dialogs -------------------------------------------------------------------

std::u16string ReadTextSetting(const CallbackContext* context, WORD settingId, bool* ok) {
  *ok = false;
  // The ok flag separates a failed read from an empty text, since both return an empty string. A
  // setting of another type counts as a failed read, because its value must not be used as a
  // pointer to text.
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  if (DeviceDataGetValue(settingId, reinterpret_cast<PDEVMODEW>(context->settings), context->printerData, &type,
                         &length, &value) != DEVICE_DATA_OK || type != SETTING_TYPE_TEXT)
    return {};
  *ok = true;
  auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value));
  // The flag is already true here, so a null text is a successful read of an empty one.
  if (!text) return {};
  // A field is read within its own bytes even when it holds no terminator.
  size_t limit = length / sizeof(WCHAR), n = 0;
  while (n < limit && text[n]) ++n;
  return std::u16string(text, n);
}

// The model database's default of a text setting, or an empty text. The
// initial-directory settings are settings of the sheets alone (such as the
// favorites folder), outside the settings layout, so the model's own
// default is the one there is.
std::u16string DefaultTextOf(ModelHandle* model, WORD settingId) {
  if (!model || !settingId) return {};
  ULONG_PTR value = 0;
  WORD type = 0, error = 0;
  std::u16string text;
  if (ModelGetDefaultValue(model, settingId, &value, &type, &error)) {
    if (type == SETTING_TYPE_TEXT && value) text.assign(reinterpret_cast<LPCWSTR>(value));
    // The value is released whatever its type, since the model may answer with something other
    // than a text. This has to follow the copy into the string, as the text is read through the
    // value.
    ModelFreeValue(value, type);
  }
  return text;
}

// Writes a text of at most `limit` characters into a text setting of
// 2 x limit + 2 bytes.
bool WriteTextSetting(CallbackContext* context, WORD settingId, const std::u16string& text, LONG limit) {
  // The buffer is zeroed and one character longer than the limit, so a shortened text still ends
  // in a zero. With a limit of 31 it holds 32 characters, or 64 bytes, which equals the 2 x 31 + 2
  // passed as the size. SetSettingValue receives the address of the pointer to the text, not the
  // text itself.
  std::vector<WCHAR> field(static_cast<size_t>(limit) + 1, 0);
  size_t n = text.size() < static_cast<size_t>(limit) ? text.size() : static_cast<size_t>(limit);
  std::memcpy(field.data(), text.data(), n * sizeof(WCHAR));
  LPWSTR pointer = field.data();
  return SetSettingValue(settingId, reinterpret_cast<PDEVMODEW>(context->settings), context->printerData,
                         2 * limit + 2, SETTING_TYPE_TEXT, &pointer) != FALSE;
}

void ShowFileMessage(HWND window, LONG messageId, const FileDialogSpec* spec) {
  if (messageId == UI_NO_STRING || messageId <= 0) return;
  // This message carries the limits of the spec, so it is formatted first and shown as text; the
  // others are shown by their id. If formatting fails, no box appears.
  if (messageId == IDS_FILE_TOO_LONG) {
    LPWSTR text = nullptr;
    if (LoadFormattedString(window, &text, 0, IDS_FILE_TOO_LONG, 1, spec->directoryLimit, spec->directoryLimit,
                            spec->directoryLimit / 2, spec->nameLimit) &&
        text) {
      ShowStringMessageBox(window, IDS_BUTTON_CAPTION, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
    }
    FreeIfSet(text);
    return;
  }
  ShowStringMessageBox(window, IDS_BUTTON_CAPTION, nullptr, MB_OK | MB_ICONWARNING, messageId, nullptr);
}

bool PassesCharacters(const std::u16string& text, const TextCharacterClasses* classes) {
  // Without character classes there is no restriction, and the text passes.
  if (!classes) return true;
  return CheckTextCharacters(text.c_str(), classes->allowedSingle, classes->allowedDouble, classes->forbiddenSingle,
                             classes->forbiddenDouble, 0, 0) != FALSE;
}

// The checks of one answer: 0 taken, else the message to show (-3 none) and
// the dialog opens again.
bool PostCheckFile(CallbackContext* context, const FileDialogSpec* spec, const std::u16string& path, WORD nameOffset,
                   WORD extensionOffset, std::u16string* directory, std::u16string* name, LONG* message) {
  *message = UI_NO_STRING;
  // The result is true for an accepted answer and false for a refused one, with the message to
  // show in the last argument. The split keeps the trailing backslash in the directory:
  // "C:\forms\a.pdf" with a name offset of 9 gives "C:\forms\" and "a.pdf", so the backslash
  // counts towards the directory limit.
  if (nameOffset > path.size()) return false;
  *directory = path.substr(0, nameOffset);
  *name = path.substr(nameOffset);
  // The extension goes before the tests below, so they judge the name as it will be stored:
  // "a.pdf" is measured as "a". The full path keeps its extension.
  if (spec->checks & FILE_CHECK_STRIP_EXTENSION) {
    size_t dot = name->find(u'.');
    if (dot != std::u16string::npos) name->resize(dot);
  }
  struct LengthTest {
    WORD check;
    const std::u16string* text;
    LONG limit;
  } const lengths[] = {
      {FILE_CHECK_NAME_LENGTH, name, spec->nameLimit},
      {FILE_CHECK_DIRECTORY_LENGTH, directory, spec->directoryLimit},
      {FILE_CHECK_PATH_LENGTH, &path, spec->pathLimit},
  };
  for (const LengthTest& test : lengths) {
    if (!(spec->checks & test.check)) continue;
    LONG bytes = CountAnsiCharacters(test.text->c_str());
    // A negative count means that the text could not be measured, and it is refused like one that
    // is too long.
    if (bytes < 0 || bytes > test.limit) {
      *message = spec->tooLongMessage;
      return false;
    }
  }
  struct CharacterTest {
    WORD check;
    const std::u16string* text;
    const TextCharacterClasses* classes;
  } const characters[] = {
      {FILE_CHECK_NAME_CHARACTERS, name, spec->nameCharacters},
      {FILE_CHECK_DIRECTORY_CHARACTERS, directory, spec->directoryCharacters},
  };
  for (const CharacterTest& test : characters) {
    // A text without classes passes, so a test that gets beyond this line has them. Their own
    // warning is preferred, and the general too-long message stands in when they name none.
    if (!(spec->checks & test.check) || PassesCharacters(*test.text, test.classes)) continue;
    *message = test.classes && test.classes->warningId != NUMERIC_NO_WARNING ? test.classes->warningId
                                                                              : spec->tooLongMessage;
    return false;
  }
  // The spec's own callback comes last, so it sees only paths that passed the requested checks. A
  // refusal message of 0 is turned into UI_NO_STRING, which reopens the dialog without a message
  // box.
  if (spec->accept && !spec->accept(context, path.c_str(), nameOffset, extensionOffset)) {
    *message = spec->refusedMessage ? spec->refusedMessage : UI_NO_STRING;
    return false;
  }
  return true;
}

// ---- defaults -----------------------------------------------------------------------

struct Backup {
  // Copies of both buffers at their full fixed sizes, so the context's buffers must be at least
  // that large. Each RestoreDefaultSettings step that may need undoing or comparing takes its own
  // copy.
  std::vector<BYTE> settings, printerData;
  bool Take(const CallbackContext* context) {
    if (!context->settings || !context->printerData) return false;
    settings.assign(context->settings, context->settings + UI_SETTINGS_BUFFER_BYTES);
    printerData.assign(context->printerData, context->printerData + UI_PRINTER_DATA_BYTES);
    return true;
  }
  void Restore(CallbackContext* context) const {
    // The bytes go back into the context's existing buffers and no pointer is exchanged, so
    // pointers to the settings that a caller took earlier stay valid.
    std::memcpy(context->settings, settings.data(), settings.size());
    std::memcpy(context->printerData, printerData.data(), printerData.size());
  }
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(settings.data()); }
  LPVOID pd() { return printerData.data(); }
};

bool ReadValue(PDEVMODEW settings, LPVOID printerData, WORD id, WORD* type, SETTING_VALUE* value) {
  DWORD length = 0;
  *value = 0;
  return DeviceDataGetValue(id, settings, printerData, type, &length, value) == DEVICE_DATA_OK;
}

// 1 equal, 0 different, -1 a value could not be read or compared.
int SameValue(PDEVMODEW a, LPVOID aData, PDEVMODEW b, LPVOID bData, WORD id) {
  WORD typeA = 0, typeB = 0;
  SETTING_VALUE valueA = 0, valueB = 0;
  if (!ReadValue(a, aData, id, &typeA, &valueA) || !ReadValue(b, bData, id, &typeB, &valueB)) return -1;
  // Values of different types count as different without being compared. The answer 2 from
  // CompareTypedValues is not an ordering but a failed comparison, hence the -1 below.
  if (typeA != typeB) return 0;
  SHORT compared = CompareTypedValues(typeA, &valueA, &valueB);
  if (compared == 2) return -1;
  return compared == 0 ? 1 : 0;
}

}  // namespace

// ---- the push button's action -----------------------------------------------------------

LONG RunPushButtonAction(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, PushButtonParams* params) {
  (void)message;
  (void)wParam;
  (void)lParam;
  // Returns 0 only for a button without params. Every other path gives 1, even when the action
  // failed or its kind is unknown; success or failure is reported through the command result where
  // an action sets one.
  if (!params) return 0;
  if (!control || !context) return 1;
  // The leave mode must be in place before the action, as handlers called through DispatchNotify
  // get it from this context. It is reset after the switch, so a case has to end in a break and
  // not a return, or the mode would stay set.
  CtxSetLeaveMode(context, params->kind);
  switch (params->kind) {
    case PUSH_ACTION_OK:
      RunOk(context);
      break;
    case PUSH_ACTION_CANCEL:
      RunCancel(context);
      break;
    case PUSH_ACTION_DEFAULTS:
      RestoreDefaultSettings(context, control);
      FocusButton(context, control);
      break;
    case PUSH_ACTION_SUB_DIALOG:
    case PUSH_ACTION_NESTED_SHEET:
      OpenSubDialog(context->window, context, control, params);
      FocusButton(context, control);
      break;
    case PUSH_ACTION_HELP:
      DispatchNotify(context, PSN_HELP);
      break;
    case PUSH_ACTION_OPEN_FILE:
    case PUSH_ACTION_SAVE_FILE: {
      LONG result = RunFileDialog(context->window, context, control, params);
      CtxSetCommandResult(context, result);
      auto* spec = static_cast<const FileDialogSpec*>(params->target);
      // Only a taken file marks settings as changed; after a cancel or a failure they hold their
      // earlier values. Ids of 0 stand for parts that the spec does not store, and are left out
      // because a 0 would end the list.
      if (result == FILE_DIALOG_TAKEN && spec) {
        std::vector<WORD> ids;
        for (WORD id : {spec->directorySetting, spec->nameSetting})
          if (id) ids.push_back(id);
        WORD* changed = MakeIdList(ids);
        if (changed) CtxSetChanges(context, 1, changed, control);
      }
      FocusButton(context, control);
      break;
    }
    case PUSH_ACTION_DOCUMENT:
      OpenDocument(context, static_cast<const DocumentReference*>(params->target));
      break;
    default:
      break;
  }
  CtxSetLeaveMode(context, 0);
  return 1;
}

// ---- sub-dialogs and nested sheets ------------------------------------------------------

LONG OpenSubDialog(HWND window, CallbackContext* context, ControlDescriptor* control, PushButtonParams* params) {
  // Returns 1 when the sub-dialog ran and also when it was deliberately not opened, and 0 on
  // failure. The link is resolved to its first dialog record, a separate session is created, the
  // dialog or sheet runs on it, and its snapshots are copied back into the opener's session.
  if (!window || !context || !params || !params->target) return 0;
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  SheetSession* current = GetSheetSession(window);
  UiSession* ui = GetUiSession(window);
  if (!GetPageItemTable(window, context->dialogIndex, &controls, &count) || !current || !ui) return 0;
  if (!IsSettingsSnapshotValid(current->working)) return 0;

  const SubDialogRecord* first = nullptr;
  if (params->kind == PUSH_ACTION_SUB_DIALOG) {
    auto* link = static_cast<const SubDialogLink*>(params->target);
    first = link->dialog;
    // With a check of 1 the link's setting is tested for conflicts before anything opens.
    // RESOLVE_ACCEPT_MARK then ends the call as handled, RESOLVE_FAILED ends it as failed, and
    // other answers go on to open the dialog.
    if (link->check == 1) {
      ConflictList* list = AllocConflictList();
      if (!list) return 0;
      auto settings = reinterpret_cast<PDEVMODEW>(current->working->settings);
      ConflictContext conflicts{ui->model ? ui->model->model : nullptr, ui->model ? ui->model->partner : nullptr,
                                settings, current->working->printerData};
      WORD setting = static_cast<WORD>(link->settingId);
      if (CheckConflicts(CONFLICT_MODE_CHECK, ui->printer, ui->model, &conflicts, nullptr, setting, 0, nullptr, list,
                         nullptr, 0) != CONFLICT_OK) {
        FreeConflictList(list);
        return 0;
      }
      WORD* changed = nullptr;
      WORD answer = HandleSettingConflict(window, ui->printer, CONFLICT_FROM_CONTROL, ui->model, settings,
                                          current->working->printerData, setting, 0, nullptr, &changed, list);
      FreeIfSet(changed);
      FreeConflictList(list);
      if (answer == RESOLVE_ACCEPT_MARK) return 1;
      if (answer == RESOLVE_FAILED) return 0;
    }
  } else if (params->kind == PUSH_ACTION_NESTED_SHEET) {
    auto* link = static_cast<const NestedSheetLink*>(params->target);
    first = link->pageCount > 0 ? link->pages : nullptr;
  } else {
    return 0;
  }
  // A template id of -1 marks a record with no dialog behind it.
  if (!first || first->templateId == static_cast<ULONGLONG>(-1)) return 0;
  // The low 16 bits name the feature for the caption. From here on it is stored in the UI session,
  // so each way out has to set it back to 0, or a later dialog could pick up this title.
  if (first->titleFeatureId & 0xFFFF) SetCaptionFeature(ui, static_cast<WORD>(first->titleFeatureId & 0xFFFF));

  SheetSession* session = CreateSheetSession(window, ui, current->working, nullptr);
  if (!session) {
    SetCaptionFeature(ui, 0);
    return 0;
  }
  // A control that is not valid keeps the current dialog.
  if (DispatchNotify(context, PSN_KILLACTIVE) == 1) {
    SetCaptionFeature(ui, 0);
    FreeSheetSession(&session);
    return 1;
  }
  bool ran = true;
  if (params->kind == PUSH_ACTION_SUB_DIALOG) {
    INT_PTR answer = DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(first->templateId), window,
                                     first->procedure, reinterpret_cast<LPARAM>(session));
    // DialogBoxParamW gives -1 or 0 when the dialog could not be run. RunOk closes with 1 and
    // RunCancel with 2, so both count as having run.
    ran = answer != -1 && answer != 0;
  } else {
    ran = RunNestedSheet(window, context, control, static_cast<const NestedSheetLink*>(params->target), session) !=
          NESTED_SHEET_FAILED;
  }
  SetCaptionFeature(ui, 0);
  SetNotificationHandled(ui, 0);
  // The copy back does not depend on how the dialog ended. The applied snapshot follows only if
  // the sub-session has a valid one, and the opener's is created when first needed.
  bool ok = CopySettingsSnapshot(current->working, session->working);
  if (ok && IsSettingsSnapshotValid(session->applied)) {
    if (!current->applied) current->applied = InitSettingsSnapshot();
    ok = current->applied && CopySettingsSnapshot(current->applied, session->applied);
  }
  FreeSheetSession(&session);
  if (!ok) return 0;
  // The dialog shows the values again.
  context->settings = current->working->settings;
  context->printerData = current->working->printerData;
  DispatchNotify(context, PSN_SETACTIVE);
  return ran ? 1 : 0;
}

LONG RunNestedSheet(HWND window, CallbackContext* context, ControlDescriptor* control, const NestedSheetLink* link,
                    SheetSession* session) {
  (void)control;
  if (!window || !context || !link || !link->pages || link->pageCount <= 0 || !session) return NESTED_SHEET_FAILED;
  UiSession* ui = GetUiSession(window);
  std::u16string caption;
  // The feature's name from the model is preferred as caption, and the string resource is the
  // fallback. With neither, the sheet is not opened. The name is copied and cut to 127 characters
  // before the record is released, so nothing reads it afterwards.
  if (link->captionFeature && ui && ui->model) {
    WORD kind = 0, options = 0, error = 0;
    LPCWSTR name = nullptr;
    DddRecord* feature = nullptr;
    if (ModelGetFeature(ui->model, link->captionFeature, &kind, &options, &name, &feature, &error) && name) {
      caption.assign(name);
      if (caption.size() > kCaptionChars - 1) caption.resize(kCaptionChars - 1);
    }
    if (feature) ModelReleaseRecord(feature);
  }
  if (caption.empty()) caption = LoadText(link->captionStringId, kCaptionChars);
  if (caption.empty()) return NESTED_SHEET_FAILED;

  std::vector<PROPSHEETPAGEW> pages(static_cast<size_t>(link->pageCount));
  UINT start = 0;
  for (LONG i = 0; i < link->pageCount; ++i) {
    const SubDialogRecord& record = link->pages[i];
    PROPSHEETPAGEW& page = pages[static_cast<size_t>(i)];
    page = PROPSHEETPAGEW{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_HASHELP;
    page.hInstance = GetResourceModule();
    page.pszTemplate = MAKEINTRESOURCEW(record.templateId);
    page.pfnDlgProc = record.procedure;
    // All pages receive the same session, so a change made on one page is in the working settings
    // that the others show.
    page.lParam = reinterpret_cast<LPARAM>(session);
    // The start page is named by template id, not by position. If no page matches, the sheet opens
    // on the first one.
    if (link->startPage != UI_NO_STRING && record.templateId == static_cast<ULONGLONG>(link->startPage))
      start = static_cast<UINT>(i);
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = window;
  header.hInstance = GetResourceModule();
  // The header keeps plain pointers into caption and pages. Both must live until PropertySheetW
  // returns, which for this modal sheet is after the user closes it.
  header.pszCaption = caption.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = start;
  header.ppsp = pages.data();
  INT_PTR answer = PropertySheetW(&header);
  if (answer == 1) return NESTED_SHEET_OK;
  if (answer == 0) return NESTED_SHEET_CANCEL;
  return NESTED_SHEET_FAILED;
}

// ---- restoring the defaults ---------------------------------------------------------------

BOOL RestoreDefaultSettings(CallbackContext* context, ControlDescriptor* control) {
  if (!context || !context->window || !context->settings || !context->printerData || !context->model) return FALSE;
  // The command result starts at 0 and stays there on failure. It becomes 1 when the defaults are
  // in force, even if nothing had to change, and 2 when the user cancelled; a cancel still returns
  // TRUE, with the old settings back in place.
  CtxSetCommandResult(context, 0);
  UiSession* ui = GetUiSession(context->window);
  if (ui) ResetDisplayedUnit(ui);
  auto settings = reinterpret_cast<PDEVMODEW>(context->settings);
  LPVOID printerData = context->printerData;

  Backup backup;
  if (!backup.Take(context)) return FALSE;
  LONG dialogCount = 0;
  WORD* dialogIds = nullptr;
  if (!RestorePageDefaults(context, settings, printerData, &dialogCount, &dialogIds)) {
    backup.Restore(context);
    return FALSE;
  }
  std::vector<WORD> dialogSettings(dialogIds, dialogIds + dialogCount);
  FreeIfSet(dialogIds);
  // A second snapshot, taken after the page's own defaults but before the walk. The first one
  // serves to undo everything and to see what the page defaults changed; this one shows whether
  // the walk moved a setting away from its page default.
  Backup beforeDefaults;
  beforeDefaults.Take(context);

  // The core's walk hands out the settings whose values conflict, group by
  // group, until every setting passes.
  std::vector<WORD> changed;
  CheckList* checks = AllocCheckList();
  bool failed = !checks;
  for (int round = 0; !failed && round < kDefaultRounds; ++round) {
    LPWORD ids = nullptr;
    WORD last = 0;
    int walk = CheckDefaultsAgainstModel(GetResourceModule(), ui ? ui->printer : nullptr, context->model, settings,
                                         printerData, &ids, context->window, checks, &last);
    if (walk == DEFAULTS_PASS) {
      FreeIfSet(ids);
      break;
    }
    // A conflict without an id list is a failure as well: with nothing to reset, the next round
    // would meet the same conflict again.
    if (walk != DEFAULTS_CONFLICT || !ids) {
      FreeIfSet(ids);
      failed = true;
      break;
    }
    for (LPWORD id = ids; *id && !failed; ++id) {
      Backup before;
      before.Take(context);
      if (!ApplySettingDefault(context->model, settings, *id, printerData)) {
        failed = true;
        break;
      }
      // An id is recorded only if applying its default changed the value, and only once even if
      // several rounds return it. A value that cannot be compared fails the whole restore.
      int same = SameValue(before.dm(), before.pd(), settings, printerData, *id);
      if (same < 0) failed = true;
      if (same == 0) {
        bool known = false;
        for (WORD c : changed) known = known || c == *id;
        if (!known) changed.push_back(*id);
      }
    }
    FreeIfSet(ids);
    if (failed) break;
    // The last round has to be the one that passes. With 64 rounds, up to 63 groups can be reset
    // and the 64th walk must find no conflict; if it still does, the restore fails and the backup
    // goes back.
    if (round == kDefaultRounds - 1) failed = true;
  }
  FreeIfSet(checks);
  if (failed) {
    backup.Restore(context);
    return FALSE;
  }

  // What the dialog's own defaults changed, and what the walk changed.
  std::vector<WORD> reported;
  for (WORD id : changed) {
    bool own = false;
    for (WORD d : dialogSettings) own = own || d == id;
    // A setting that the page reset itself and that the walk left at that same value is not
    // reported as a change of the walk. If the page set it to 3 and the walk moved it to 5, it is
    // reported; if a later round brought it back to 3, it is not.
    if (own && SameValue(beforeDefaults.dm(), beforeDefaults.pd(), settings, printerData, id) == 1) continue;
    reported.push_back(id);
  }
  bool dialogChanged = false;
  for (WORD id : dialogSettings)
    if (SameValue(backup.dm(), backup.pd(), settings, printerData, id) == 0) dialogChanged = true;
  if (!dialogChanged && reported.empty()) {
    CtxSetCommandResult(context, 1);
    return TRUE;
  }
  if (!reported.empty()) {
    ConflictContext conflicts{context->model->model, context->model->partner, settings, printerData};
    // Only changes made by the walk go through the conflict check. Zero accepts them,
    // RESOLVE_CANCELLED undoes everything without an error, and other answers undo everything and
    // fail.
    WORD answer = ConflictCheckNode(context->window, &conflicts, reported.data(), static_cast<WORD>(reported.size()));
    if (answer == RESOLVE_CANCELLED) {
      backup.Restore(context);
      CtxSetCommandResult(context, 2);
      return TRUE;
    }
    if (answer != 0) {
      backup.Restore(context);
      return FALSE;
    }
  }
  CtxSetCommandResult(context, 1);
  std::vector<WORD> list = dialogSettings;
  // The page's settings come first, then those of the walk; a setting changed by both stands in
  // the list twice.
  list.insert(list.end(), reported.begin(), reported.end());
  if (!list.empty()) {
    if (WORD* ids = MakeIdList(list)) CtxSetChanges(context, 1, ids, control);
  }
  return TRUE;
}

// ---- file dialogs -----------------------------------------------------------------------

LONG RunFileDialog(HWND window, CallbackContext* context, ControlDescriptor* control, PushButtonParams* params) {
  (void)control;
  if (!window || !context || !params || !params->target || !context->settings || !context->printerData)
    return FILE_DIALOG_FAILED;
  auto* spec = static_cast<const FileDialogSpec*>(params->target);

  std::u16string initialName;
  bool ok = true;
  if (spec->initialNameSetting) initialName = ReadTextSetting(context, spec->initialNameSetting, &ok);
  std::u16string initialDirectory;
  if (spec->directorySetting) {
    std::u16string stored = ReadTextSetting(context, spec->directorySetting, &ok);
    if (!ok) return FILE_DIALOG_FAILED;
    // The stored directory is used only while it exists. Otherwise the spec's string, or failing
    // that the model's default, is expanded; if that gives nothing either, the dialog gets no
    // initial directory and Windows picks one.
    if (!stored.empty() && IsExistingDirectory(stored.c_str())) initialDirectory = stored;
  }
  if (initialDirectory.empty()) {
    std::u16string raw = spec->initialDirectory != UI_NO_STRING
                             ? LoadText(spec->initialDirectory)
                             : DefaultTextOf(context->model, spec->initialDirectorySetting);
    LPWSTR expanded = nullptr;
    if (!raw.empty() && ExpandDirectoryTokens(raw.c_str(), &expanded) && expanded) initialDirectory = expanded;
    FreeIfSet(expanded);
  }
  std::u16string title = LoadText(spec->title);
  std::u16string extension = LoadText(spec->defaultExtension);
  std::u16string filter = LoadText(spec->filterName);
  // The filter format needs zeros inside the text: name, zero, pattern, zero, and one more zero to
  // end the list, as in "Text\0*.txt\0\0". They are appended one by one because joining plain
  // strings would not include them.
  filter.push_back(0);
  filter += LoadText(spec->filterPattern);
  filter.push_back(0);
  filter.push_back(0);

  // The loop ends when a file is stored, the user cancels or something fails. A refused answer, or
  // one that could not be written, opens the dialog again with the initial name, as the buffer is
  // rebuilt in each pass.
  for (;;) {
    WCHAR file[kFileChars] = {};
    size_t n = initialName.size() < kFileChars - 1 ? initialName.size() : kFileChars - 1;
    std::memcpy(file, initialName.data(), n * sizeof(WCHAR));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window;
    dialog.hInstance = GetResourceModule();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(spec->filterIndex);
    dialog.lpstrFile = file;
    dialog.nMaxFile = kFileChars;
    dialog.lpstrInitialDir = initialDirectory.empty() ? nullptr : initialDirectory.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.Flags = spec->flags == -1 ? FILE_DIALOG_DEFAULT_FLAGS : static_cast<DWORD>(spec->flags);
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    BOOL chosen = params->kind == PUSH_ACTION_SAVE_FILE ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    // The file dialogs return FALSE for a cancel as well as for an error; CommDlgExtendedError is
    // 0 only for the cancel.
    if (!chosen) return CommDlgExtendedError() ? FILE_DIALOG_FAILED : FILE_DIALOG_CANCELLED;

    std::u16string path(file);
    std::u16string directory, name;
    LONG message = UI_NO_STRING;
    if (!PostCheckFile(context, spec, path, dialog.nFileOffset, dialog.nFileExtension, &directory, &name,
                       &message)) {
      ShowFileMessage(window, message, spec);
      continue;
    }
    struct Target {
      WORD setting;
      const std::u16string* text;
      LONG limit;
    } const targets[] = {
        {spec->nameSetting, &name, spec->nameLimit},
        {spec->directorySetting, &directory, spec->directoryLimit},
        {spec->pathSetting, &path, spec->pathLimit},
    };
    // All three are written on a copy, so a failed write leaves the settings as they were.
    Backup backup;
    if (!backup.Take(context)) return FILE_DIALOG_FAILED;
    bool written = true;
    // Parts with no setting or no positive limit are skipped. The name written here is the one
    // PostCheckFile returned, without its extension if the spec asked for that.
    for (const Target& target : targets)
      if (target.setting && target.limit > 0 && !WriteTextSetting(context, target.setting, *target.text, target.limit))
        written = false;
    if (written) return FILE_DIALOG_TAKEN;
    backup.Restore(context);
  }
}

BOOL ExpandDirectoryTokens(LPCWSTR text, LPWSTR* expanded) {
  if (!text || !expanded) return FALSE;
  *expanded = nullptr;
  std::u16string source(text), result;
  size_t open = source.find(u'%');
  if (open == std::u16string::npos) {
    result = source;
  } else {
    size_t close = source.find(u'%', open + 1);
    // A single percent sign and an empty token "%%" are both errors, while a text with no percent
    // sign is copied unchanged.
    if (close == std::u16string::npos || close == open + 1) return FALSE;
    std::u16string token = source.substr(open + 1, close - open - 1);
    WCHAR system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // GetSystemDirectoryW returns the size it needs when the buffer is too small, so a length of
    // MAX_PATH or more means the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) return FALSE;
    std::u16string directory(system, length);
    // SYSTEM stands for the system directory itself and adds nothing. With "C:\Windows\System32"
    // as that directory, "%ICM%" becomes "C:\Windows\System32\Spool\Drivers\Color". An unknown
    // token fails.
    if (token == u"SYSTEM") {
    } else if (token == u"ICM") {
      directory += u"\\Spool\\Drivers\\Color";
    } else if (token == u"DRIVER") {
      directory += u"\\Spool\\Drivers\\x64\\3";
    } else {
      return FALSE;
    }
    // The directory replaces the token and ends the text.
    result = source.substr(0, open) + directory;
  }
  // The zeroed allocation supplies the terminator. The block belongs to the caller, which releases
  // it as RunFileDialog does with FreeIfSet.
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (result.size() + 1) * sizeof(WCHAR)));
  if (!copy) return FALSE;
  std::memcpy(copy, result.data(), result.size() * sizeof(WCHAR));
  *expanded = copy;
  return TRUE;
}

// Makes a copy that differs only in its string id, and only for params of the string kind. The
// output is cleared first, so a refusal leaves null there. The copy comes from new, so it must go
// back through FreeStaticTextParams and not a GlobalAlloc release.
BOOL CloneStaticTextParams(const StaticTextParams* params, LONG stringId, StaticTextParams** copy) {
  if (copy) *copy = nullptr;
  if (!params || !copy || params->kind != STATIC_TEXT_STRING) return FALSE;
  auto* block = new (std::nothrow) StaticTextParams{*params};
  if (!block) return FALSE;
  block->stringId = stringId;
  *copy = block;
  return TRUE;
}

// Takes blocks made by CloneStaticTextParams; null is allowed, since delete ignores it.
void FreeStaticTextParams(StaticTextParams* copy) { delete copy; }
