// The favorites dialogs: save (dialog 35) and manage (dialog 36), and the
// paper page's buttons that open them. Both are tables of the framework;
// the handlers below do what no control type does: check names and
// comments, keep the rows of dialog 36 and store them on OK.
#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>

#include <cstring>
#include <string>
#include <vector>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-dialogs.h"
#include "favorites-file.h"
#include "favorites-list.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

// Lets the user save the current print settings as a named favorite and rename, reorder, delete,
// import or export the stored ones. The paper page's button handlers prepare the session's
// favorites record and then open a table-driven dialog, whose rows call the item handlers here.
// The save dialog edits the name and comment in that record and writes the favorite while
// answering the validation query. The manage dialog works on its own copies of the entries, held
// as list box item data, and turns them back into the stored order and the session's entries at
// PSN_APPLY. Both dialogs therefore need the OK row last in their tables, after the rows that
// check the text.
INT_PTR CALLBACK SaveFavoriteDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ManageFavoritesDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

constexpr LONG kCaption = 265;
constexpr LONG kTitle = 4714;  // "Favorites"
constexpr WORD kOrientation = 7;
constexpr WORD kOwnMargins = 387;
constexpr WORD kMarginsPerUser = 463;
constexpr WORD kExportName = 375;
constexpr WORD kExportDirectory = 36886;
// Both limits count bytes of the ANSI code page, not UTF-16 units. A name of 32 bytes can be 32
// single-byte characters or 16 double-byte ones, so a character limit on the control alone is not
// enough and CutToBytes has to measure the text as well.
constexpr LONG kNameBytes = 32;
constexpr LONG kCommentBytes = 255;
// Allowed characters: blank and digits, A-Z, a-z (comments also the ASCII
// punctuation) and the double-byte range.
const LONG kNameSingle[] = {9235, 9220, 9221, 0};
// Each of these tables ends with a zero, so a new entry goes before it. Names and comments share
// the double-byte table and differ only in the single-byte one, where comments have one entry
// more.
const LONG kCommentSingle[] = {9235, 9220, 9221, 9231, 0};
const LONG kDouble[] = {9222, 0};
constexpr DWORD kCheckStrict = 258;  // refuses an empty or all-blank text
constexpr DWORD kCheckTyping = 514;  // an empty text is allowed

// The list belongs to the session of the dialog or page window, so handlers of different windows
// work on one record when they share a session. The result can be null, and the handlers test it
// before use.
FavoritesList* ListOf(CallbackContext* context) { return GetFavoritesList(GetUiSession(CtxGetWindow(context))); }

bool IsNotify(UINT message, LPARAM lParam, int code) {
  if (message != WM_NOTIFY) return false;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // The framework's own activation comes without a header.
  if (!header) return code == PSN_SETACTIVE;
  return header->code == static_cast<UINT>(code);
}

// BN_CLICKED is 0, so the message has to be tested as well: the high word of wParam is also zero
// in many messages that are no click.
bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

// Handlers that replace the one of a control type call this for whatever they don't treat
// themselves, so the type's own behaviour stays in place. A row whose type has no handler answers
// 0, which is also the answer of a passed check.
LONG ChainType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
               LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : 0;
}

// The text checks are skipped while Cancel has the focus. Without this, leaving an edit with a bad
// text by clicking Cancel would bring up a warning and pull the focus back, and the user could not
// get out of the dialog.
bool FocusOnCancel(HWND dialog) {
  HWND focus = GetFocus();
  return focus && focus == GetDlgItem(dialog, FAVORITE_ID_CANCEL);
}

// With a length of -1 the conversion counts the terminator too, hence the subtraction. Two
// double-byte characters convert to 5 bytes with the terminator and give 4. Null and empty text
// return before the call.
LONG AnsiBytes(LPCWSTR text) {
  if (!text || !*text) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr) - 1;
}

// Reads at most `room` characters; the buffer has one more for the terminator. A longer text comes
// back cut, so `room` has to be larger than the limit the caller wants to check against.
std::u16string ItemText(HWND dialog, LONG id, int room) {
  std::vector<WCHAR> text(room + 1, 0);
  GetDlgItemTextW(dialog, id, text.data(), room + 1);
  return std::u16string(text.data());
}

// Null and empty text both give an allocated empty string, so a null result means that the
// allocation failed, and NewEntry and NewRow rely on that. GPTR zeroes the block, which supplies
// the terminator that memcpy leaves out. The caller frees the copy with GlobalFree.
LPWSTR CopyText(LPCWSTR text) {
  const size_t length = text ? std::char_traits<char16_t>::length(text) : 0;
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy && length) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

// Texts longer than 255 characters are cut by the buffer. A missing string leaves the zeroed
// buffer as it is and gives an empty text.
std::u16string LoadText(LONG id) {
  WCHAR text[256] = {};
  LoadStringW(GetResourceModule(), id, text, 256);
  return text;
}

// The branches differ because each message's format takes its own arguments: the title and a name,
// the title and a number, a path alone, or the title alone. A new message with other arguments
// needs its own branch, since the last one passes just the title. When the text can't be built the
// result is 0, which is no button's answer, so a question counts as not confirmed.
int Message(HWND owner, UINT style, LONG id, const std::u16string& a, LONG n1 = 0, LONG n2 = 0) {
  LPWSTR text = nullptr;
  const std::u16string first = LoadText(kTitle);
  BOOL made = FALSE;
  if (id == IDS_FAVORITE_NAME_TAKEN) {
    made = LoadFormattedString(owner, &text, 1024, id, first.c_str(), a.c_str());
  } else if (id == IDS_FAVORITES_FULL) {
    made = LoadFormattedString(owner, &text, 1024, id, first.c_str(), n1);
  } else if (id == IDS_FAVORITE_FILE_UNREADABLE) {
    made = LoadFormattedString(owner, &text, 1024, id, a.c_str());
  } else {
    made = LoadFormattedString(owner, &text, 1024, id, first.c_str());
  }
  (void)n2;
  if (!made) return 0;
  const int answer = ShowStringMessageBox(owner, kCaption, nullptr, style, UI_NO_STRING, text);
  GlobalFree(text);
  return answer;
}

// Message 425 for the text named by `what`: from `minimum` to `maximum`
// bytes, half as many double-width characters.
void LimitMessage(HWND owner, LONG what, LONG minimum, LONG maximum) {
  // The maximum is passed twice and then halved, so a limit of 32 shows 32 and 16, and one of 255
  // shows 127 for double-width characters because the division drops the remainder.
  const std::u16string name = LoadText(what);
  LPWSTR text = nullptr;
  if (!LoadFormattedString(owner, &text, 1024, IDS_FAVORITE_TEXT_LIMITS, name.c_str(), minimum, maximum, maximum,
                           maximum / 2))
    return;
  ShowStringMessageBox(owner, kCaption, nullptr, MB_OK | MB_ICONWARNING, UI_NO_STRING, text);
  GlobalFree(text);
}

// The character check and the byte count are both needed: the first looks at which characters
// occur, the second at the length once converted. The flags decide whether an empty name passes,
// which the save dialog allows while typing and the rename edit does not.
bool NameFits(LPCWSTR text, DWORD flags) {
  return CheckTextCharacters(text, kNameSingle, kDouble, nullptr, nullptr, flags, 0) && AnsiBytes(text) <= kNameBytes;
}

bool CommentFits(LPCWSTR text) {
  return CheckTextCharacters(text, kCommentSingle, kDouble, nullptr, nullptr, kCheckTyping, 0) &&
         AnsiBytes(text) <= kCommentBytes;
}

// Cuts the text of a control to `bytes` of the ANSI code page (never in the
// middle of a double-byte character) and puts the caret at its end.
void CutToBytes(HWND control, LONG bytes, int room) {
  // The control's own limit counts characters, so 17 double-byte characters pass a limit of 32
  // although they take 34 bytes; here they are cut to 16. Setting the shorter text can raise
  // another change notification, and the early return for a text that fits ends that round.
  std::vector<WCHAR> text(room + 1, 0);
  GetWindowTextW(control, text.data(), room + 1);
  if (AnsiBytes(text.data()) <= bytes) return;
  TruncateToAnsiBytes(bytes, text.data());
  SetWindowTextW(control, text.data());
  const LRESULT end = lstrlenW(text.data());
  SendMessageW(control, EM_SETSEL, end, end);
}

// An entry whose flag is 0 is a preset, any other flag marks a favorite of the user. Presets can't
// be overwritten, so their names are refused, while the name of a user favorite passes here and is
// replaced on saving.
bool IsPresetName(const FavoritesList* list, LPCWSTR name) {
  for (LONG i = 0; i < FavoriteCount(list); ++i) {
    const FavoriteEntry* entry = FavoriteAt(list, i);
    if (!entry->flag && !lstrcmpW(entry->name, name)) return true;
  }
  return false;
}

// A setting that can't be read gives 0, the same as one stored as 0. Callers compare with a
// particular value or use 0 as the fallback, so a new caller that must tell the two apart can't
// use this.
LONG NumberSetting(LPBYTE settings, LPBYTE printerData, WORD id) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
      DEVICE_DATA_OK)
    return 0;
  return ReadTypedInt(type, &slot);
}

// The entry owns its comment block, and both are released together by FreeEntry. The name is
// copied into a fixed array and cut to fit. An entry is never handed out without a comment block,
// so a failed copy gives up the entry too.
FavoriteEntry* NewEntry(LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD slot) {
  auto* entry = static_cast<FavoriteEntry*>(GlobalAlloc(GPTR, sizeof(FavoriteEntry)));
  if (!entry) return nullptr;
  lstrcpynW(entry->name, name ? name : u"", FAVORITE_ENTRY_NAME_CHARS);
  entry->comment = CopyText(comment);
  entry->flag = flag;
  entry->slot = slot;
  if (!entry->comment) {
    GlobalFree(entry);
    return nullptr;
  }
  return entry;
}

void FreeEntry(FavoriteEntry* entry) {
  if (!entry) return;
  if (entry->comment) GlobalFree(entry->comment);
  GlobalFree(entry);
}

// The settings a favorite is stored from: the working settings without the
// codes that belong to one job.
LPBYTE StorableCopy(LPBYTE settings, LPBYTE printerData) {
  // The whole buffer size is copied, so `settings` must point to a full settings buffer and not to
  // a bare DEVMODE. The job codes are cleared in the copy alone, which leaves the settings of the
  // open property sheet as they were. The caller frees the copy.
  auto* copy = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, FULL_SETTINGS_BUFFER_BYTES));
  if (!copy) return nullptr;
  std::memcpy(copy, settings, FULL_SETTINGS_BUFFER_BYTES);
  ClearJobOnlyCodes(copy, printerData);
  return copy;
}

// ---- dialog 35 -------------------------------------------------------------------------

// 1 when the name edit's text may be taken, else the warning is shown (not
// for the validation query) and the record's name put back.
LONG CheckSaveName(CallbackContext* context, FavoritesList* list, bool query) {
  HWND dialog = CtxGetWindow(context);
  HWND combo = GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO);
  const std::u16string text = ItemText(dialog, FAVORITE_ID_NAME_COMBO, FAVORITE_ENTRY_NAME_CHARS);
  // The preset test comes before the character check because it also decides which warning is
  // shown further down. An empty name passes at this stage, so the user can tab through the
  // dialog; the OK handler refuses it later.
  const bool preset = IsPresetName(list, text.c_str());
  if (!preset && NameFits(text.c_str(), kCheckTyping)) {
    lstrcpynW(list->name, text.c_str(), FAVORITE_ENTRY_NAME_CHARS);
    return 0;
  }
  // The query shows no message itself. If the name still has the focus, as when OK is pressed with
  // Enter, moving the focus to the comment sends CBN_KILLFOCUS, and that path runs this method
  // again and shows the warning.
  if (query) {
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_COMMENT));
    return 1;
  }
  if (preset)
    Message(dialog, MB_OK | MB_ICONWARNING, IDS_FAVORITE_NAME_TAKEN, text);
  else
    LimitMessage(dialog, IDS_FAVORITE_NAME, 1, kNameBytes);
  // The record still holds the last accepted name, since it is overwritten only after a successful
  // check. That makes it the value to go back to.
  SetWindowTextW(combo, list->name);
  SetFocus(combo);
  return 1;
}

LONG FavoriteNameComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor*, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  FavoritesList* list = ListOf(context);
  if (!list || !dialog) return 0;
  HWND combo = GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO);
  switch (message) {
    case WM_INITDIALOG:
      SendMessageW(combo, CB_RESETCONTENT, 0, 0);
      // Only user favorites are offered, because picking one means replacing it and presets can't
      // be replaced. The edit part is then filled from the record, which the button on the paper
      // page set before the dialog opened.
      for (LONG i = 0; i < FavoriteCount(list); ++i) {
        const FavoriteEntry* entry = FavoriteAt(list, i);
        if (entry->flag) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
      }
      SetWindowTextW(combo, list->name);
      return 0;
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_SETACTIVE)) SendMessageW(combo, CB_LIMITTEXT, kNameBytes, 0);
      // When the dialog is left in mode 2 the focus goes to Cancel first, and the checks that
      // follow see it there and let a bad name pass.
      if (IsNotify(message, lParam, PSN_KILLACTIVE) && CtxGetLeaveMode(context) == 2)
        SetFocus(GetDlgItem(dialog, FAVORITE_ID_CANCEL));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_EDITCHANGE) CutToBytes(combo, kNameBytes, FAVORITE_ENTRY_NAME_CHARS + 8);
      if (HIWORD(wParam) == CBN_KILLFOCUS && !FocusOnCancel(dialog)) return CheckSaveName(context, list, false);
      return 0;
    case UI_MSG_VALIDATE:
      // The check runs again at the query even if the focus never left the edit, and it also
      // copies the text into the record, which is where the OK handler takes the name from.
      return FocusOnCancel(dialog) ? 0 : CheckSaveName(context, list, true);
    default:
      return 0;
  }
}

LONG FavoriteCommentItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor*, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  FavoritesList* list = ListOf(context);
  if (!list || !dialog) return 0;
  HWND edit = GetDlgItem(dialog, FAVORITE_ID_COMMENT);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextW(edit, list->comment);
      return 0;
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_SETACTIVE)) SendMessageW(edit, EM_LIMITTEXT, kCommentBytes, 0);
      if (IsNotify(message, lParam, PSN_KILLACTIVE) && CtxGetLeaveMode(context) == 2)
        SetFocus(GetDlgItem(dialog, FAVORITE_ID_CANCEL));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) CutToBytes(edit, kCommentBytes, FAVORITE_TEXT_CHARS + 8);
      if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) {
        const std::u16string text = ItemText(dialog, FAVORITE_ID_COMMENT, FAVORITE_TEXT_CHARS);
        // Unlike the name, the comment may be empty, because CommentFits uses the flag that
        // permits it. Only an accepted text reaches the record, so the old comment is still there
        // to be put back after the warning.
        if (CommentFits(text.c_str())) {
          lstrcpynW(list->comment, text.c_str(), FAVORITE_TEXT_CHARS);
          return 0;
        }
        LimitMessage(dialog, IDS_FAVORITE_COMMENT, 1, kCommentBytes);
        SetWindowTextW(edit, list->comment);
        SetFocus(edit);
        return 1;
      }
      return 0;
    case UI_MSG_VALIDATE: {
      // What was typed last counts, also without a focus change.
      const std::u16string text = ItemText(dialog, FAVORITE_ID_COMMENT, FAVORITE_TEXT_CHARS);
      if (!CommentFits(text.c_str())) return 1;
      lstrcpynW(list->comment, text.c_str(), FAVORITE_TEXT_CHARS);
      return 0;
    }
    default:
      return 0;
  }
}

// Stores the working settings as the favorite named in the record: 1 saved.
bool SaveFavorite(CallbackContext* context, FavoritesList* list) {
  HWND dialog = CtxGetWindow(context);
  UiSession* ui = GetUiSession(dialog);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !CtxGetSettingsBuffers(context, &settings, &printerData) || !settings) return false;
  // The order is a list of slot numbers that ends at the first zero. The extra zeroed element
  // guards the read, and a failed read is treated as an empty order, so the first favorite can be
  // saved when none is stored yet.
  std::vector<WORD> order(list->capacity + 1, 0);
  if (!ReadFavoriteIndex(ui->printer, order.data(), list->capacity)) order.assign(list->capacity + 1, 0);
  order.resize(list->capacity);
  // A user favorite of the same name is replaced: it leaves the order and
  // the entries (its slot's data stays until the slot is used again).
  LONG replaced = -1;
  for (LONG i = 0; i < FavoriteCount(list); ++i) {
    const FavoriteEntry* entry = FavoriteAt(list, i);
    // This comparison runs over presets and user favorites alike. Meeting a preset of that name
    // ends the save, although the name check has normally refused it before, so a preset's slot is
    // never taken over here.
    if (lstrcmpW(entry->name, list->name)) continue;
    if (!entry->flag) return false;
    replaced = i;
    break;
  }
  std::vector<WORD> kept;
  for (WORD slot : order) {
    if (!slot) break;
    if (replaced >= 0 && slot == FavoriteAt(list, replaced)->slot) continue;
    kept.push_back(slot);
  }
  // A replaced favorite frees its place, so saving under an existing name still works when the
  // list is full. With a capacity of 5 and 5 entries, a new name is refused, while a replacement
  // counts 4 and goes on. A capacity of 0 is refused too, which is why written[0] further down
  // exists.
  const LONG count = FavoriteCount(list) - (replaced >= 0 ? 1 : 0);
  if (count >= list->capacity || kept.size() >= list->capacity) {
    Message(dialog, MB_OK | MB_ICONWARNING, IDS_FAVORITES_FULL, u"", list->capacity);
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO));
    return false;
  }
  WORD slot = 0;
  // The lowest slot number not in the order is taken, starting at 1 because 0 ends the order. With
  // the order 3, 1 a new favorite gets slot 2. If the favorite in slot 1 is being replaced, only 3
  // is kept and slot 1 is used again.
  for (WORD candidate = 1; candidate <= list->capacity && !slot; ++candidate) {
    bool used = false;
    for (WORD taken : kept) used = used || taken == candidate;
    if (!used) slot = candidate;
  }
  if (!slot) return false;
  std::vector<WORD> written(list->capacity, 0);
  // The new favorite goes to the front and the others keep their sequence. With a capacity of 5,
  // kept slots 3, 1 and new slot 2 the result is 2, 3, 1, 0, 0, and the zeros left from the
  // initialisation end the order.
  written[0] = slot;
  for (size_t i = 0; i < kept.size() && i + 1 < written.size(); ++i) written[i + 1] = kept[i];
  LPBYTE copy = StorableCopy(settings, printerData);
  if (!copy) return false;
  const DWORD userFlag = 1;
  // The settings are written before the order, and the order only if that succeeded, so a new slot
  // is not listed before its data exist. The copy is released on both outcomes before the result
  // is looked at.
  const bool stored = WriteFavorite(ui->printer, slot, reinterpret_cast<PDEVMODEW>(copy), list->name, list->comment,
                                    &userFlag) &&
                      WriteFavoriteIndex(ui->printer, written.data(), list->capacity);
  GlobalFree(copy);
  if (!stored) return false;
  // Margins are stored beside the favorite under the same slot number. Slots are used again, so
  // old margins are deleted in either case; otherwise a favorite without margins of its own would
  // inherit those of the slot's previous owner.
  if (NumberSetting(settings, printerData, kOwnMargins) == 1) {
    const int marginOrder = NumberSetting(settings, printerData, kOrientation) == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
    DeleteFavoriteMargins(ui->printer, slot);
    CopyFavoriteMargins(ui->printer, ui->model, NumberSetting(settings, printerData, kMarginsPerUser) != 0, slot,
                        marginOrder);
  } else {
    DeleteFavoriteMargins(ui->printer, slot);
  }
  // The entries follow: the replaced one goes, the new one is first.
  if (replaced >= 0) {
    // The entry is freed before it leaves the list because FavoriteAt needs its position to find
    // it. The name and comment for the new entry come from the record's own fields, not from the
    // freed entry, so this order does no harm.
    FreeEntry(FavoriteAt(list, replaced));
    KeyedListRemoveAt(list->entries, replaced);
  }
  FavoriteEntry* entry = NewEntry(list->name, list->comment, 1, slot);
  if (entry) {
    const BOOL added = FavoriteCount(list) ? KeyedListInsertAt(list->entries, 0, slot, 0, entry)
                                           : KeyedListPushFront(list->entries, slot, 0, entry);
    if (!added) FreeEntry(entry);
  }
  // The list and the position setting now both point at 0, the place the new favorite has in the
  // stored order. The working settings equal the favorite just saved, so they no longer count as
  // modified.
  list->modified = 0;
  list->selected = 0;
  WriteSettingLong(settings, printerData, FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE, 0);
  return true;
}

// OK: the other controls answered the validation query first (this row is
// the table's last); the favorite is saved before the dialog may close.
LONG SaveFavoriteOkItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  FavoritesList* list = ListOf(context);
  // Only the validation query in leave mode 1 triggers the save; everything else goes to the push
  // button type. The query then returns directly, and 1 reports that the favorite was not saved.
  if (message != UI_MSG_VALIDATE || CtxGetLeaveMode(context) != 1 || !list)
    return ChainType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  // The strict test is applied to the record and not to the control, because the name row has
  // already answered the query and copied its text there. The character tables are left out since
  // NameFits has checked them; what remains is to refuse an empty or blank name.
  if (!CheckTextCharacters(list->name, nullptr, nullptr, nullptr, nullptr, kCheckStrict, 0)) {
    LimitMessage(dialog, IDS_FAVORITE_NAME, 1, kNameBytes);
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_NAME_COMBO));
    return 1;
  }
  return SaveFavorite(context, list) ? 0 : 1;
}

// ---- dialog 36 -------------------------------------------------------------------------

HWND Rows(HWND dialog) { return GetDlgItem(dialog, FAVORITE_ID_ROWS); }
LONG RowCount(HWND dialog) { return static_cast<LONG>(SendMessageW(Rows(dialog), LB_GETCOUNT, 0, 0)); }
LONG SelectedRow(HWND dialog) { return static_cast<LONG>(SendMessageW(Rows(dialog), LB_GETCURSEL, 0, 0)); }

// Tolerates every index, including the -1 that LB_GETCURSEL gives without a selection, and returns
// null for it. Callers can thus pass SelectedRow straight in and test only the result. Item data
// of 0, as FreeRows leaves it, comes back as null too.
FavoriteRowItem* RowAt(HWND dialog, LONG index) {
  if (index < 0 || index >= RowCount(dialog)) return nullptr;
  const LRESULT data = SendMessageW(Rows(dialog), LB_GETITEMDATA, index, 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<FavoriteRowItem*>(data);
}

void FreeRow(FavoriteRowItem* row) {
  if (!row) return;
  if (row->comment) GlobalFree(row->comment);
  GlobalFree(row);
}

// The list box doesn't own the rows, so they have to be freed by hand. Clearing the item data
// makes a second call harmless: PSN_RESET after an earlier release finds null rows and frees
// nothing twice.
void FreeRows(HWND dialog) {
  for (LONG i = 0; i < RowCount(dialog); ++i) {
    FreeRow(RowAt(dialog, i));
    SendMessageW(Rows(dialog), LB_SETITEMDATA, i, 0);
  }
}

// Rows have the same fields as list entries but are separate copies with their own comment block.
// Renaming, deleting or moving a row therefore leaves the session's entries alone until OK, and
// Cancel just has to free the rows.
FavoriteRowItem* NewRow(LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD slot) {
  auto* row = static_cast<FavoriteRowItem*>(GlobalAlloc(GPTR, sizeof(FavoriteRowItem)));
  if (!row) return nullptr;
  lstrcpynW(row->name, name ? name : u"", FAVORITE_ENTRY_NAME_CHARS);
  row->comment = CopyText(comment);
  row->flag = flag;
  row->slot = slot;
  if (!row->comment) {
    GlobalFree(row);
    return nullptr;
  }
  return row;
}

// An index of -1 appends. LB_INSERTSTRING is used because, unlike LB_ADDSTRING, it never sorts,
// and the sequence of the rows is what gets stored. On false the row still belongs to the caller,
// who has to free it.
bool AddRow(HWND dialog, FavoriteRowItem* row, LONG at = -1) {
  HWND rows = Rows(dialog);
  const LRESULT index = SendMessageW(rows, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(row->name));
  if (index < 0) return false;
  SendMessageW(rows, LB_SETITEMDATA, index, reinterpret_cast<LPARAM>(row));
  return true;
}

// Up for every row but the first, down for every row but the last.
void EnableMoveButtons(HWND dialog, LONG selected, LONG count) {
  EnableWindow(GetDlgItem(dialog, FAVORITE_ID_UP), selected > 0);
  EnableWindow(GetDlgItem(dialog, FAVORITE_ID_DOWN), selected >= 0 && selected < count - 1);
}

void UpdateFavoriteButtons(HWND dialog, const FavoriteRowItem* row, LONG count, LONG selected, LONG capacity) {
  const LONG editable[] = {FAVORITE_ID_RENAME,        FAVORITE_ID_RENAME_LABEL, FAVORITE_ID_ROW_COMMENT,
                           FAVORITE_ID_ROW_COMMENT_LABEL, FAVORITE_ID_DELETE,   FAVORITE_ID_EXPORT};
  // Without a row the edits and the summary are emptied as well, so nothing of the last selection
  // stays visible. Presets disable renaming, comment, deletion and export but can still be moved,
  // because their place in the order may change. Import depends only on whether there is room for
  // one more row.
  if (!row) {
    SetDlgItemTextW(dialog, FAVORITE_ID_RENAME, u"");
    SetDlgItemTextW(dialog, FAVORITE_ID_ROW_COMMENT, u"");
    for (LONG id : editable) EnableWindow(GetDlgItem(dialog, id), FALSE);
    EnableWindow(GetDlgItem(dialog, FAVORITE_ID_UP), FALSE);
    EnableWindow(GetDlgItem(dialog, FAVORITE_ID_DOWN), FALSE);
    SendDlgItemMessageW(dialog, FAVORITE_ID_SUMMARY, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  } else {
    for (LONG id : editable) EnableWindow(GetDlgItem(dialog, id), row->flag != 0);
    EnableMoveButtons(dialog, selected, count);
  }
  EnableWindow(GetDlgItem(dialog, FAVORITE_ID_IMPORT), count < capacity);
}

void ShowSelectedRow(CallbackContext* context) {
  HWND dialog = CtxGetWindow(context);
  FavoritesList* list = ListOf(context);
  const LONG selected = SelectedRow(dialog);
  FavoriteRowItem* row = RowAt(dialog, selected);
  // The summary is looked up by the row's slot, not by its position, so it stays right after rows
  // were moved. The buttons are updated in every case, since losing the selection is what has to
  // disable them.
  if (row) {
    ShowSettingsSummaryTree(context, dialog, CtxGetModelHandle(context), nullptr, static_cast<WORD>(row->slot),
                            FAVORITE_ID_SUMMARY);
    SetDlgItemTextW(dialog, FAVORITE_ID_RENAME, row->name);
    SetDlgItemTextW(dialog, FAVORITE_ID_ROW_COMMENT, row->comment ? row->comment : u"");
  }
  UpdateFavoriteButtons(dialog, row, RowCount(dialog), selected, list ? list->capacity : 0);
}

LONG DrawRow(CallbackContext* context, const DRAWITEMSTRUCT* item) {
  HWND dialog = CtxGetWindow(context);
  FavoritesList* list = ListOf(context);
  // An empty list box asks for item -1 to draw its focus. A change of focus alone is skipped too,
  // as no focus rectangle is drawn and the row would look the same.
  if (!item || !list || item->itemID == static_cast<UINT>(-1)) return 0;
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  const FavoriteRowItem* row = RowAt(dialog, static_cast<LONG>(item->itemID));
  if (!row) return 0;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  RECT box = item->rcItem;
  HPALETTE palette = nullptr;
  // Presets use their own slot number as the option to find their picture, while all user
  // favorites share the picture of option presetCount. Icon and palette belong to the caller of
  // FavoriteIcon and are released after drawing.
  HICON icon = FavoriteIcon(CtxGetModelHandle(context), static_cast<WORD>(row->flag ? list->presetCount : row->slot),
                            &palette);
  const int height = box.bottom - box.top;
  if (icon) {
    const int size = height < 16 ? height : 16;
    // The icon is at most 16 pixels high and centred. In a row of 18 pixels it starts 1 pixel
    // below the top. It begins 2 pixels from the left, and the text at 22 leaves a gap of 4 behind
    // it.
    DrawIconEx(item->hDC, box.left + 2, box.top + (height - size) / 2, icon, size, size, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  if (palette) DeleteObject(palette);
  box.left += 22;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(item->hDC, font) : nullptr;
  SetBkMode(item->hDC, TRANSPARENT);
  SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextW(item->hDC, row->name, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(item->hDC, old);
  return 1;
}

LONG FavoriteRowsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor*, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  FavoritesList* list = ListOf(context);
  if (!dialog || !list) return 0;
  switch (message) {
    case WM_INITDIALOG:
      SendMessageW(Rows(dialog), LB_RESETCONTENT, 0, 0);
      SendMessageW(Rows(dialog), LB_SETITEMHEIGHT, 0, 18);
      for (LONG i = 0; i < FavoriteCount(list); ++i) {
        const FavoriteEntry* entry = FavoriteAt(list, i);
        // If adding a row fails, it is still owned here and has to be freed, since the list box
        // holds no pointer to it.
        FavoriteRowItem* row = NewRow(entry->name, entry->comment, entry->flag, entry->slot);
        if (!row) break;
        if (!AddRow(dialog, row)) {
          FreeRow(row);
          break;
        }
      }
      SendMessageW(Rows(dialog), LB_SETCURSEL, list->selected, 0);
      return 0;
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_SETACTIVE)) ShowSelectedRow(context);
      // Cancel drops the rows; OK has stored them at PSN_APPLY (the OK row).
      if (IsNotify(message, lParam, PSN_RESET)) FreeRows(dialog);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == LBN_SELCHANGE) ShowSelectedRow(context);
      return 0;
    case WM_DRAWITEM:
      return DrawRow(context, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    default:
      return 0;
  }
}

// Moves the selected row one place up (-1) or down (+1), on the click of
// either button. A button that can move no further is disabled, and the
// focus goes to the other one.
LONG MoveFavoriteRow(CallbackContext* context, UINT message, WPARAM wParam, LONG step) {
  if (!IsClick(message, wParam)) return 0;
  HWND dialog = CtxGetWindow(context);
  const LONG from = SelectedRow(dialog), to = from + step, count = RowCount(dialog);
  FavoriteRowItem* row = RowAt(dialog, from);
  if (!row || to < 0 || to >= count) return 0;
  // Deleting the string leaves the row's memory alone, so the same row goes in again at its new
  // place. The target index needs no correction: with 4 rows, moving row 2 down deletes index 2,
  // leaves 3 rows, and inserting at 3 puts it last. Selection and buttons are set afterwards
  // because the deletion drops the selection.
  SendMessageW(Rows(dialog), LB_DELETESTRING, from, 0);
  AddRow(dialog, row, to);
  SendMessageW(Rows(dialog), LB_SETCURSEL, to, 0);
  EnableMoveButtons(dialog, to, count);
  if (to == 0)
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_DOWN));
  else if (to == count - 1)
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_UP));
  return 0;
}

LONG MoveFavoriteUpItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                               LPVOID) {
  return MoveFavoriteRow(context, message, wParam, -1);
}

LONG MoveFavoriteDownItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                                 LPVOID) {
  return MoveFavoriteRow(context, message, wParam, 1);
}

LONG DeleteFavoriteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM, ControlDescriptor*,
                               LPVOID) {
  if (!IsClick(message, wParam)) return 0;
  HWND dialog = CtxGetWindow(context);
  const LONG selected = SelectedRow(dialog);
  FavoriteRowItem* row = RowAt(dialog, selected);
  if (!row) return 0;
  if (!row->flag) {
    EnableWindow(GetDlgItem(dialog, FAVORITE_ID_DELETE), FALSE);
    return 0;
  }
  // Any answer but OK keeps the row, including the 0 that comes back when the message could not be
  // made. Confirming removes only the row; the stored order changes when the dialog is closed with
  // OK.
  if (Message(dialog, MB_OKCANCEL | MB_ICONINFORMATION, IDS_FAVORITE_DELETE_ASK, u"") != IDOK) return 0;
  // The rows are looked at again: the dialog went on while the question was up.
  if (RowAt(dialog, selected) != row) return 0;
  SendMessageW(Rows(dialog), LB_DELETESTRING, selected, 0);
  FreeRow(row);
  // The selection goes to the defaults row, found by its slot because the user may have moved it.
  // The focus then moves to the list, as the Delete button may be disabled by the update that
  // follows.
  for (LONG i = 0; i < RowCount(dialog); ++i) {
    const FavoriteRowItem* other = RowAt(dialog, i);
    if (other && other->slot == FAVORITE_DEFAULTS_SLOT) {
      SendMessageW(Rows(dialog), LB_SETCURSEL, i, 0);
      break;
    }
  }
  SetFocus(Rows(dialog));
  ShowSelectedRow(context);
  return 0;
}

// Presets are compared too, so a favorite can't take a preset's name. `except` is the row being
// named, which would otherwise always match its own unchanged name.
bool NameOfAnotherRow(HWND dialog, LONG except, LPCWSTR name) {
  for (LONG i = 0; i < RowCount(dialog); ++i) {
    const FavoriteRowItem* row = RowAt(dialog, i);
    if (i != except && row && !lstrcmpW(row->name, name)) return true;
  }
  return false;
}

LONG CheckRename(CallbackContext* context, bool query) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = GetDlgItem(dialog, FAVORITE_ID_RENAME);
  const LONG selected = SelectedRow(dialog);
  FavoriteRowItem* row = RowAt(dialog, selected);
  // Presets and a disabled edit answer 0 at once. Their text was not typed by the user, and
  // checking it could block OK for a row that can't be edited.
  if (!row || !row->flag || !IsWindowEnabled(edit)) return 0;
  const std::u16string text = ItemText(dialog, FAVORITE_ID_RENAME, FAVORITE_ENTRY_NAME_CHARS);
  const bool duplicate = NameOfAnotherRow(dialog, selected, text.c_str());
  if (!duplicate && NameFits(text.c_str(), kCheckStrict)) {
    // A list box can't change the text of an item, so the string is deleted and inserted again at
    // the same index. The new name has to be in the row first because AddRow reads it from there.
    // An unchanged name skips this and avoids needless redrawing.
    if (text != row->name) {
      lstrcpynW(row->name, text.c_str(), FAVORITE_ENTRY_NAME_CHARS);
      SendMessageW(Rows(dialog), LB_DELETESTRING, selected, 0);
      AddRow(dialog, row, selected);
      SendMessageW(Rows(dialog), LB_SETCURSEL, selected, 0);
    }
    return 0;
  }
  // As in the save dialog, the query stays silent and moves the focus instead. If the edit had it,
  // EN_KILLFOCUS follows and shows the warning through the other path.
  if (query) {
    SetFocus(GetDlgItem(dialog, FAVORITE_ID_ROW_COMMENT));
    return 1;
  }
  if (duplicate)
    Message(dialog, MB_OK | MB_ICONWARNING, IDS_FAVORITE_NAME_TAKEN, text);
  else
    LimitMessage(dialog, IDS_FAVORITE_NAME, 1, kNameBytes);
  SetWindowTextW(edit, row->name);
  SetFocus(edit);
  return 1;
}

LONG RenameFavoriteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor*, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = GetDlgItem(dialog, FAVORITE_ID_RENAME);
  switch (message) {
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_SETACTIVE)) SendMessageW(edit, EM_LIMITTEXT, kNameBytes, 0);
      if (IsNotify(message, lParam, PSN_KILLACTIVE) && CtxGetLeaveMode(context) == 2)
        SetFocus(GetDlgItem(dialog, FAVORITE_ID_CANCEL));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) CutToBytes(edit, kNameBytes, FAVORITE_ENTRY_NAME_CHARS + 8);
      if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) return CheckRename(context, false);
      return 0;
    case UI_MSG_VALIDATE:
      return FocusOnCancel(dialog) ? 0 : CheckRename(context, true);
    default:
      return 0;
  }
}

LONG CheckRowComment(CallbackContext* context, bool query) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = GetDlgItem(dialog, FAVORITE_ID_ROW_COMMENT);
  FavoriteRowItem* row = RowAt(dialog, SelectedRow(dialog));
  if (!row || !row->flag || !IsWindowEnabled(edit)) return 0;
  const std::u16string text = ItemText(dialog, FAVORITE_ID_ROW_COMMENT, FAVORITE_TEXT_CHARS);
  if (CommentFits(text.c_str())) {
    // The new copy is made before the old comment is freed, so when memory runs out the row keeps
    // its previous comment instead of a dangling pointer.
    if (LPWSTR copy = CopyText(text.c_str())) {
      if (row->comment) GlobalFree(row->comment);
      row->comment = copy;
    }
    return 0;
  }
  if (query) return 1;
  LimitMessage(dialog, IDS_FAVORITE_COMMENT, 0, kCommentBytes);
  SetWindowTextW(edit, row->comment ? row->comment : u"");
  SetFocus(edit);
  return 1;
}

LONG FavoriteRowCommentItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor*, LPVOID) {
  HWND dialog = CtxGetWindow(context);
  HWND edit = GetDlgItem(dialog, FAVORITE_ID_ROW_COMMENT);
  switch (message) {
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_SETACTIVE)) SendMessageW(edit, EM_LIMITTEXT, kCommentBytes, 0);
      if (IsNotify(message, lParam, PSN_KILLACTIVE) && CtxGetLeaveMode(context) == 2)
        SetFocus(GetDlgItem(dialog, FAVORITE_ID_CANCEL));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) CutToBytes(edit, kCommentBytes, FAVORITE_TEXT_CHARS + 8);
      if (HIWORD(wParam) == EN_KILLFOCUS && !FocusOnCancel(dialog)) return CheckRowComment(context, false);
      return 0;
    case UI_MSG_VALIDATE:
      return FocusOnCancel(dialog) ? 0 : CheckRowComment(context, true);
    default:
      return 0;
  }
}

// The import spec names ImportFavoriteFile as its callback, so the reading happens inside
// RunFileDialog. The export spec has no callback and names the kExportName setting instead, which
// is how the chosen path gets back to the export handler.
FileDialogSpec gImportSpec{IDS_FAVORITE_FILTER_NAME, IDS_FAVORITE_FILTER, 1, 128, 128, 128, UI_NO_STRING, 0,
                           0, UI_NO_STRING, kExportDirectory, IDS_FAVORITE_IMPORT_TITLE, -1,
                           IDS_FAVORITE_EXTENSION, ImportFavoriteFile, 0, 0, 0, 0, nullptr, nullptr};
FileDialogSpec gExportSpec{IDS_FAVORITE_FILTER_NAME, IDS_FAVORITE_FILTER, 1, 128, 128, 128, UI_NO_STRING, 0,
                           kExportName, UI_NO_STRING, kExportDirectory, IDS_FAVORITE_EXPORT_TITLE, -1,
                           IDS_FAVORITE_EXTENSION, nullptr, 0, 0, kExportName, 0, nullptr, nullptr};
PushButtonParams gImportButton{PUSH_ACTION_OPEN_FILE, &gImportSpec};
PushButtonParams gExportButton{PUSH_ACTION_SAVE_FILE, &gExportSpec};

LONG ImportFavoriteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (!IsClick(message, wParam)) return ChainType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  // The result of the file dialog doesn't tell whether a favorite was added, because the callback
  // also returns TRUE for an unreadable file or a refused import. Comparing the row counts does. A
  // new row is appended, so it is found at count - 1.
  const LONG before = RowCount(dialog);
  const LONG result = RunFileDialog(dialog, context, control, &gImportButton);
  const LONG count = RowCount(dialog);
  if (result != FILE_DIALOG_TAKEN || count <= before) return 0;
  // A new row of a name another row has: the user is asked to rename it.
  const FavoriteRowItem* added = RowAt(dialog, count - 1);
  if (!added || !NameOfAnotherRow(dialog, count - 1, added->name)) return 0;
  Message(dialog, MB_OK | MB_ICONWARNING, IDS_FAVORITE_NAME_TAKEN, added->name);
  // Selecting the row by message sends no LBN_SELCHANGE, so the edits have to be filled explicitly
  // before the focus goes to the rename edit. The strict duplicate check there then keeps the
  // dialog from closing until the name is unique.
  SendMessageW(Rows(dialog), LB_SETCURSEL, count - 1, 0);
  ShowSelectedRow(context);
  SetFocus(GetDlgItem(dialog, FAVORITE_ID_RENAME));
  return 0;
}

LONG ExportFavoriteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params) {
  if (!IsClick(message, wParam)) return ChainType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  UiSession* ui = GetUiSession(dialog);
  FavoritesList* list = ListOf(context);
  const FavoriteRowItem* row = RowAt(dialog, SelectedRow(dialog));
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !list || !row || !CtxGetSettingsBuffers(context, &settings, &printerData) || !settings) return 0;
  auto* devmode = reinterpret_cast<PDEVMODEW>(settings);
  // The row's name is proposed as the file name. Characters a file name can't hold are removed
  // first, and the result goes into the kExportName setting, where the file dialog expects its
  // start value.
  WCHAR proposed[FAVORITE_NAME_CHARS] = {};
  lstrcpynW(proposed, row->name, FAVORITE_NAME_CHARS);
  StripCharacters(proposed, UI_FILE_NAME_FORBIDDEN);
  SetSettingAs(devmode, printerData, kExportName, SETTING_TYPE_TEXT, proposed);
  // The export folder is made before the dialog lists it.
  ULONG_PTR folder = 0;
  WORD type = 0, error = 0;
  if (ModelGetDefaultValue(ui->model, kExportDirectory, &folder, &type, &error)) {
    if (type == SETTING_TYPE_TEXT && folder) CreateExportDirectories(reinterpret_cast<LPCWSTR>(folder));
    ModelFreeValue(folder, type);
  }
  if (RunFileDialog(dialog, context, control, &gExportButton) == FILE_DIALOG_TAKEN) {
    auto path = reinterpret_cast<LPCWSTR>(GetSettingAs(devmode, printerData, kExportName, SETTING_TYPE_TEXT));
    // The favorite is read into a buffer of its own, so exporting doesn't change the working
    // settings. The name and comment for the file come from the edit controls and not from the
    // store, because a rename in this dialog is not stored before OK.
    std::vector<BYTE> favorite(FULL_SETTINGS_BUFFER_BYTES, 0);
    WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
    DWORD flag = 0;
    const std::u16string name = ItemText(dialog, FAVORITE_ID_RENAME, FAVORITE_FILE_NAME_CHARS - 1);
    const std::u16string comment = ItemText(dialog, FAVORITE_ID_ROW_COMMENT, FAVORITE_FILE_COMMENT_CHARS - 1);
    const std::u16string target = path ? path : u"";
    if (!target.empty() &&
        ReadFavorite(ui->printer, devmode, printerData, static_cast<WORD>(row->slot),
                     reinterpret_cast<PDEVMODEW>(favorite.data()), n, c, &flag, list->capacity)) {
      const FavoriteFileContext file{ui->printer, ui->model, devmode, printerData, list->capacity, nullptr, 0};
      WriteFavoriteFileFrom(file, reinterpret_cast<PDEVMODEW>(favorite.data()), name.c_str(), comment.c_str(),
                            static_cast<WORD>(row->slot), target.c_str());
    }
  }
  // The setting only carried the path to and from the file dialog. It is emptied after a cancelled
  // dialog as well, so that no file name stays behind in the working settings.
  SetSettingAs(devmode, printerData, kExportName, SETTING_TYPE_TEXT, u"");
  return 0;
}

// OK: the other rows answered the validation query first; at PSN_APPLY
// the rows become the stored order, names and comments, and the entries.
LONG ManageFavoritesOkItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params) {
  if (!IsNotify(message, lParam, PSN_APPLY) || !lParam)
    return ChainType(context, message, wParam, lParam, control, params);
  HWND dialog = CtxGetWindow(context);
  UiSession* ui = GetUiSession(dialog);
  FavoritesList* list = ListOf(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !list || !CtxGetSettingsBuffers(context, &settings, &printerData)) return 0;
  // The selected favorite follows its slot; a deleted one gives the defaults.
  const LONG position = NumberSetting(settings, printerData, FAVORITE_POSITION_SETTING);
  // `chosen` points into the entries that are freed further down, so the new position has to be
  // worked out before that. If position 1 held slot 4 and slot 4 is now in row 3, the new position
  // is 3; if slot 4 was deleted, it is the row of the defaults.
  const FavoriteEntry* chosen = FavoriteAt(list, position);
  LONG newPosition = -1, defaults = 0;
  std::vector<WORD> order(list->capacity, 0);
  const LONG count = RowCount(dialog);
  for (LONG i = 0; i < count; ++i) {
    const FavoriteRowItem* row = RowAt(dialog, i);
    if (!row) continue;
    if (i < list->capacity) order[i] = static_cast<WORD>(row->slot);
    if (chosen && row->slot == chosen->slot && newPosition < 0) newPosition = i;
    if (row->slot == FAVORITE_DEFAULTS_SLOT) defaults = i;
    // Only the name and comment are passed for each row. The order is written after the loop, and
    // slots of deleted rows are simply missing from it; unused places stay 0 and end it.
    WriteFavorite(ui->printer, static_cast<WORD>(row->slot), nullptr, row->name, row->comment ? row->comment : u"",
                  nullptr);
  }
  WriteFavoriteIndex(ui->printer, order.data(), list->capacity);
  WriteSettingLong(settings, printerData, FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE,
                   newPosition >= 0 ? newPosition : defaults);
  // The entries are made again from the rows.
  for (LONG i = 0; i < FavoriteCount(list); ++i) FreeEntry(FavoriteAt(list, i));
  KeyedListDestroy(&list->entries);
  list->entries = KeyedListCreate();
  for (LONG i = 0; list->entries && i < count; ++i) {
    const FavoriteRowItem* row = RowAt(dialog, i);
    FavoriteEntry* entry = row ? NewEntry(row->name, row->comment, row->flag, row->slot) : nullptr;
    if (!entry) continue;
    if (!KeyedListPushFront(list->entries, row->slot, 0, entry)) FreeEntry(entry);
  }
  // The rows are freed last because both the store and the new entries are filled from them. The
  // entries have copies of the name and comment, so nothing refers to the rows afterwards.
  FreeRows(dialog);
  return 0;
}

// ---- the paper page's buttons ------------------------------------------------------------

LONG PaperFavoriteSelection(CallbackContext* context) {
  HWND page = CtxGetWindow(context);
  // Without a selection the combo box answers CB_ERR, which is -1, so callers have to deal with a
  // negative position.
  return static_cast<LONG>(SendDlgItemMessageW(page, 1013, CB_GETCURSEL, 0, 0));
}

// ---- tables ------------------------------------------------------------------------------

const SubDialogRecord kSaveDialog{FAVORITE_SAVE_TEMPLATE, SaveFavoriteDlgProc, FAVORITE_SAVE_DIALOG_INDEX,
                                  UI_NO_STRING, 0};
const SubDialogRecord kManageDialog{FAVORITE_MANAGE_TEMPLATE, ManageFavoritesDlgProc, FAVORITE_MANAGE_DIALOG_INDEX,
                                    UI_NO_STRING, 0};
const SubDialogLink kSaveLink{&kSaveDialog, 0, 0};
const SubDialogLink kManageLink{&kManageDialog, 0, 0};
PushButtonParams gOkButton{PUSH_ACTION_OK, nullptr};
PushButtonParams gCancelButton{PUSH_ACTION_CANCEL, nullptr};

// Keeps the table rows short by filling the fields that no row of these dialogs uses with the same
// values. It is undefined again after the tables, so it can't be picked up by accident.
#define FAVORITE_ROW(id, type, handler, params) \
  {id, 0, nullptr, type, handler, params, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr}

ControlDescriptor gSaveControls[] = {
    FAVORITE_ROW(FAVORITE_ID_NAME_COMBO, CONTROL_TYPE_NONE, FavoriteNameComboItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_COMMENT, CONTROL_TYPE_NONE, FavoriteCommentItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_CANCEL, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gCancelButton),
    // Last, so that every other control answers the validation query first.
    FAVORITE_ROW(FAVORITE_ID_OK, CONTROL_TYPE_PUSH_BUTTON, SaveFavoriteOkItemHandler, &gOkButton),
};

// The rows are asked in table order, so a new row with a check belongs before OK. Otherwise the
// entries could be stored before that check had its say.
ControlDescriptor gManageControls[] = {
    FAVORITE_ROW(FAVORITE_ID_ROWS, CONTROL_TYPE_NONE, FavoriteRowsItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_UP, CONTROL_TYPE_NONE, MoveFavoriteUpItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_DOWN, CONTROL_TYPE_NONE, MoveFavoriteDownItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_DELETE, CONTROL_TYPE_NONE, DeleteFavoriteItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_RENAME, CONTROL_TYPE_NONE, RenameFavoriteItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_ROW_COMMENT, CONTROL_TYPE_NONE, FavoriteRowCommentItemHandler, nullptr),
    FAVORITE_ROW(FAVORITE_ID_IMPORT, CONTROL_TYPE_NONE, ImportFavoriteItemHandler, &gImportButton),
    FAVORITE_ROW(FAVORITE_ID_EXPORT, CONTROL_TYPE_NONE, ExportFavoriteItemHandler, &gExportButton),
    FAVORITE_ROW(FAVORITE_ID_CANCEL, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gCancelButton),
    FAVORITE_ROW(FAVORITE_ID_OK, CONTROL_TYPE_PUSH_BUTTON, ManageFavoritesOkItemHandler, &gOkButton),
};

#undef FAVORITE_ROW

// The numbers come in twos and a pair of zeros closes the table, so a new pair has to go before
// it.
const LONG kSaveHelp[] = {1698, 92010, 1699, 92010, 1700, 92020, 1701, 92020, 1092, 1520,
                          1091, 1530,  1090, 1540,  1341, 7777,  0,    0};
const LONG kManageHelp[] = {1707, 93010, 1706, 93010, 1710, 93020, 1709, 93030, 1708, 93040, 1705, 93050,
                            1704, 93050, 1702, 93060, 1703, 93060, 1715, 93070, 1716, 93080, 1759, 93090,
                            1713, 93090, 1711, 93110, 1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,
                            0,    0};

// Takes the array by reference, so the count follows the table when rows are added, and passing a
// pointer by mistake does not compile.
template <size_t N>
constexpr LONG CountOf(const ControlDescriptor (&)[N]) {
  return static_cast<LONG>(N);
}

}  // namespace

PushButtonParams kSaveFavoriteButton{PUSH_ACTION_SUB_DIALOG, const_cast<SubDialogLink*>(&kSaveLink)};
PushButtonParams kManageFavoritesButton{PUSH_ACTION_SUB_DIALOG, const_cast<SubDialogLink*>(&kManageLink)};

ItemTable g_DialogItems35 = {gSaveControls, CountOf(gSaveControls), 92030, kSaveHelp, nullptr, 0};
ItemTable g_DialogItems36 = {gManageControls, CountOf(gManageControls), 93100, kManageHelp, nullptr, 0};

INT_PTR CALLBACK SaveFavoriteDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, FAVORITE_SAVE_DIALOG_INDEX, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK ManageFavoritesDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, FAVORITE_MANAGE_DIALOG_INDEX, UI_DIALOG_MODAL);
}

// The caller owns the returned icon and palette and must release them with DestroyIcon and
// DeleteObject. The palette is set to null first, so it has a defined value on every early return.
// A caller that passes no palette pointer gets none, and one made along the way is deleted here.
HICON FavoriteIcon(ModelHandle* model, WORD option, HPALETTE* palette) {
  if (palette) *palette = nullptr;
  if (!model || !option) return nullptr;
  DddOptionInfo* info = nullptr;
  WORD error = 0;
  if (!ModelGetOption(model, FAVORITES_FEATURE, option, &info, &error)) return nullptr;
  const void* value = nullptr;
  LPCWSTR name = nullptr;
  WORD valueType = 0;
  const DddDataBlock* picture = nullptr;
  HICON icon = nullptr;
  if (ModelOptionInfo(info, &value, &name, &valueType, &picture) && picture && picture->data && picture->length) {
    HPALETTE made = nullptr;
    if (!IconFromDib(GetResourceModule(), picture->data, picture->length, &icon, &made)) icon = nullptr;
    if (palette)
      *palette = made;
    else if (made)
      DeleteObject(made);
  }
  // Reached by every path on which the option was obtained, with or without a usable picture. An
  // early return added above would have to release the option itself.
  ModelReleaseOption(&info);
  return icon;
}

BOOL ImportFavoriteFile(CallbackContext* context, LPCWSTR path, WORD, WORD) {
  HWND dialog = CtxGetWindow(context);
  UiSession* ui = GetUiSession(dialog);
  FavoritesList* list = ListOf(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !list || !path || !CtxGetSettingsBuffers(context, &settings, &printerData) || !settings) return FALSE;
  // The slots are taken from the rows and not from the stored order, because the two can differ
  // while the dialog is open: rows imported earlier are not in the order yet, and deleted ones
  // still are. The vector has to outlive `file`, which holds only a pointer to its data.
  std::vector<WORD> rows;
  for (LONG i = 0; i < RowCount(dialog); ++i) {
    if (const FavoriteRowItem* row = RowAt(dialog, i)) rows.push_back(static_cast<WORD>(row->slot));
  }
  const FavoriteFileContext file{ui->printer,    ui->model,   reinterpret_cast<PDEVMODEW>(settings), printerData,
                                 list->capacity, rows.data(), static_cast<WORD>(rows.size())};
  std::vector<BYTE> read(FULL_SETTINGS_BUFFER_BYTES, 0);
  WCHAR name[FAVORITE_FILE_NAME_CHARS] = {}, comment[FAVORITE_FILE_COMMENT_CHARS] = {};
  WORD slot = 0;
  if (!ReadFavoriteFileInto(file, path, reinterpret_cast<PDEVMODEW>(read.data()), name, comment, &slot)) {
    Message(dialog, MB_OK | MB_ICONWARNING, IDS_FAVORITE_FILE_UNREADABLE, path);
    return TRUE;  // the file dialog is done; nothing is added
  }
  // What the printer cannot take as the file says.
  DWORD units[2] = {};
  GetUnitModeFlags(ui, units);
  SettingsReport* report = nullptr;
  if (!VerifySettings(GetResourceModule(), ui->printer, ui->model, read.data(), printerData, FALSE, VERIFY_CONFLICTS,
                      TRUE, VERIFY_MESSAGE_PLAIN, units, dialog, &report)) {
    return TRUE;
  }
  LONG status = 0;
  LPCWSTR lines = report ? GetVerifyReportText(report, 0, &status) : nullptr;
  // A report without text means there is nothing to tell, and the favorite is added without a
  // question. With text, the user decides whether to take the import.
  if (lines && *lines) {
    const std::u16string title = LoadText(kTitle);
    LPWSTR text = nullptr;
    const BOOL made = LoadFormattedString(dialog, &text, 2048, IDS_FAVORITE_IMPORT_REPAIRED, title.c_str(),
                                          static_cast<LPCWSTR>(name), lines);
    // `lines` points into the report, so the message text has to be formatted before the report is
    // freed.
    FreeVerifyReport(&report);
    if (!made) return TRUE;
    const int answer =
        ShowStringMessageBox(dialog, kCaption, nullptr, MB_OKCANCEL | MB_ICONWARNING, UI_NO_STRING, text);
    GlobalFree(text);
    if (answer != IDOK) return TRUE;  // the slot stays outside the order and is used again later
    // The settings are stored under the same slot once more after the user agreed, without the
    // codes that belong to one job. Name and comment are not passed; they go into the row and are
    // written when the dialog is closed with OK.
    ClearJobOnlyCodes(read.data(), printerData);
    if (!WriteFavorite(ui->printer, slot, reinterpret_cast<PDEVMODEW>(read.data()), nullptr, nullptr, nullptr))
      return TRUE;
  } else if (report) {
    FreeVerifyReport(&report);
  }
  // The flag 1 makes it a user favorite, so it can be renamed, deleted and exported. It gets into
  // the stored order only through OK.
  FavoriteRowItem* row = NewRow(name, comment, 1, slot);
  if (row && !AddRow(dialog, row)) FreeRow(row);
  return TRUE;
}

LONG SaveFavoriteButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params) {
  FavoritesList* list = ListOf(context);
  if (IsClick(message, wParam) && list) {
    // The record is filled before the type handler opens the dialog, because the dialog's
    // WM_INITDIALOG handlers read the name and comment from it. For a preset the name starts
    // empty, since it could not be saved under that name, while its comment is still offered. No
    // selection gives two empty texts.
    const FavoriteEntry* entry = FavoriteAt(list, PaperFavoriteSelection(context));
    lstrcpynW(list->name, entry && entry->flag ? entry->name : u"", FAVORITE_ENTRY_NAME_CHARS);
    lstrcpynW(list->comment, entry && entry->comment ? entry->comment : u"", FAVORITE_TEXT_CHARS);
  }
  return ChainType(context, message, wParam, lParam, control, params);
}

LONG ManageFavoritesButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      ControlDescriptor* control, LPVOID params) {
  FavoritesList* list = ListOf(context);
  if (!IsClick(message, wParam) || !list) return ChainType(context, message, wParam, lParam, control, params);
  // This buffer exists only while the dialog is open: it is made before the type handler runs and
  // freed once that returns. The pointer is then set to null, so the next click allocates a new
  // one.
  if (!list->settings) list->settings = static_cast<LPBYTE>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
  const LONG selection = PaperFavoriteSelection(context);
  // The condition covers both tests: modified settings match no stored favorite, so row 0 is
  // selected then, just as when the combo box has no selection.
  list->selected = list->modified || selection < 0 ? 0 : selection;
  const LONG result = ChainType(context, message, wParam, lParam, control, params);
  if (list->settings) GlobalFree(list->settings);
  list->settings = nullptr;
  return result;
}
