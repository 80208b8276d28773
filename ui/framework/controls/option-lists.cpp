// The option-list control types: the combo box and the list box. Both show
// either the options of the control's active setting (kind 1) or one entry
// per setting code of the control (kind 2, a setting list with the value
// text of each setting), and hand the user's choice to ApplyItemChange. The
// two variants send the same requests through a table of message pairs.
#include <windows.h>

#include <win/commctrl.h>
#include <win/controls.h>
#include <win/gdi.h>
#include <win/prsht.h>

#include <cstring>
#include <string>

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

// Fills a combo box or list box from a control's settings, marks and draws its entries, and turns
// clicks and keys into setting changes. OptionListHandler receives the messages and passes them
// on: activation and refresh go through RefreshOptionListControl to a fill routine, while commands
// and keys go through ApplyEntry to ApplyOption, which reports an accepted change in the callback
// context. The fill routines store an icon handle or a colour as item data for each entry, and
// OwnerDrawListEntry reads it back, so both must test the entry flags in the same order. The icons
// are cached per window and must be loaded before a fill stores their handles.
OptionListParams kOptionListPlain{OPTION_LIST_OPTIONS, 0, 0, 0, nullptr, {nullptr}, nullptr};
// Differs from the plain parameters only in the entry flag, which makes SetOptionEntryMark store a
// conflict or warning icon with each entry.
OptionListParams kOptionListMarked{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_STATE_MARKS, nullptr, {nullptr}, nullptr};

namespace {

// Keyed table of the sheet session that holds the window's mark icons.
constexpr LONG kIconTable = 2;
// The icons are filed under owner 0 instead of a control id, so the option lists of one window
// share a single set.
constexpr LONG kIconOwner = 0;
constexpr WORD kMarkIcons[] = {IDI_OPTION_CONFLICT, IDI_OPTION_WARNING, IDI_OPTION_UNCHECKED, IDI_OPTION_CHECKED};

// The colour-choice setting whose choice 8 takes the user's colour of setting 1855.
constexpr WORD kColorChoiceSetting = 300;
constexpr WORD kUserColorSetting = 1855;
constexpr WORD kUserColorChoice = 8;

constexpr WORD kMinVisibleEntries = 7;
constexpr int kOptionPictureSide = 24;  // the option pictures of entry flag 0x0200

// Holds what differs between the two window classes, so that the code below is written once. A 0
// stands where a class has no counterpart, and such a field must not be sent without testing the
// variant first.
struct ListMessages {
  UINT selectString, addString, setItemData, getItemData, getText, getCurSel, getTextLength, resetContent, setCurSel,
      setTabStops, insertString, deleteString, getCount;
  WORD selectNotify, closeUpNotify;
  LRESULT error, errorSpace;
  LONG sortStyle;
};
constexpr ListMessages kListBox{LB_SELECTSTRING, LB_ADDSTRING,    LB_SETITEMDATA,  LB_GETITEMDATA, LB_GETTEXT,
                                LB_GETCURSEL,    LB_GETTEXTLEN,   LB_RESETCONTENT, LB_SETCURSEL,   LB_SETTABSTOPS,
                                LB_INSERTSTRING, LB_DELETESTRING, LB_GETCOUNT,     LBN_SELCHANGE,  0,
                                LB_ERR,          LB_ERRSPACE,     LBS_SORT};
// The choice is taken from CBN_SELENDOK, which comes when the user accepts an entry, so moving
// through the open list does not yet change the setting. The tab stop message is 0 because a combo
// box has none; FillSettings sends it to a list box only.
constexpr ListMessages kComboBox{CB_SELECTSTRING, CB_ADDSTRING,    CB_SETITEMDATA,  CB_GETITEMDATA, CB_GETLBTEXT,
                                 CB_GETCURSEL,    CB_GETLBTEXTLEN, CB_RESETCONTENT, CB_SETCURSEL,   0,
                                 CB_INSERTSTRING, CB_DELETESTRING, CB_GETCOUNT,     CBN_SELENDOK,   CBN_CLOSEUP,
                                 CB_ERR,          CB_ERRSPACE,     CBS_SORT};

// Any variant other than the combo box is served with the list box messages.
const ListMessages& MessagesOf(LONG variant) { return variant == OPTION_LIST_COMBO_BOX ? kComboBox : kListBox; }

// Says which options and settings get no entry. ITEM_STATE_SHOWN_DISABLED is not among them, so a
// setting in that state keeps its entry and shows the fixed text as its value.
bool Hidden(WORD state) { return state == ITEM_STATE_DISABLED || state == ITEM_STATE_HIDDEN; }

bool Failed(const ListMessages& m, LRESULT r) { return r == m.error || r == m.errorSpace; }

// The option text as an entry shows it: cut at its last carriage return.
std::u16string EntryText(LPCWSTR text) {
  std::u16string s = text ? std::u16string(text) : std::u16string();
  // Only the part after the last carriage return goes: "A\rB\rC" becomes "A\rB". Code that
  // compares an entry with an option or setting name must cut that name here too, or the texts
  // will not match.
  size_t cr = s.rfind(u'\r');
  if (cr != std::u16string::npos) s.resize(cr);
  return s;
}

// Reads an entry back from the control. An invalid position, reported as a negative length, and a
// text of more than 4096 characters both give an empty string.
std::u16string EntryAt(HWND box, const ListMessages& m, LRESULT at) {
  LRESULT length = SendMessageW(box, m.getTextLength, static_cast<WPARAM>(at), 0);
  if (length < 0 || length > 4096) return {};
  // The reported length leaves out the terminator that the text message writes, hence the extra
  // character.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(box, m.getText, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  // The length message may report more than the real text has, so the string is cut at the
  // terminator actually written.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The name part of a setting-list entry: the text before the tab.
std::u16string NamePart(const std::u16string& entry) {
  // An entry without a tab is returned whole.
  size_t tab = entry.find(u'\t');
  return tab == std::u16string::npos ? entry : entry.substr(0, tab);
}

// The limit counts characters without the terminator: 20 asks LoadStringW for a buffer of 21.
// Larger limits are held to the 257 characters of the buffer, and a string that cannot be loaded
// gives an empty text.
std::u16string LoadText(UINT id, int limit = 256) {
  WCHAR buffer[257] = {};
  HMODULE resources = GetResourceModule();
  if (!resources || LoadStringW(resources, id, buffer, limit + 1 > 257 ? 257 : limit + 1) <= 0) return {};
  return buffer;
}

// Gives null while the icon is not loaded; callers treat that as an entry without a mark.
HICON CachedIcon(HWND window, WORD id) {
  return static_cast<HICON>(FindControlData(window, kIconTable, kIconOwner, id));
}

// Can be called again on each activation, since ids already in the table are skipped and so no
// second handle is created for them.
void LoadIconCache(HWND window) {
  HMODULE resources = GetResourceModule();
  if (!resources) return;
  for (WORD id : kMarkIcons) {
    if (CachedIcon(window, id)) continue;
    auto icon = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    // Once stored, the icon belongs to the table until ReleaseIconCache. If AddControlData answers
    // nonzero nothing else holds the handle, so it is destroyed here.
    if (icon && AddControlData(window, kIconTable, kIconOwner, id, icon) != 0) DestroyIcon(icon);
  }
}

void ReleaseIconCache(HWND window) {
  for (WORD id : kMarkIcons) {
    HICON icon = CachedIcon(window, id);
    if (!icon) continue;
    // The table entry goes first, so that CachedIcon cannot return a handle that has already been
    // destroyed.
    RemoveControlData(window, kIconTable, kIconOwner, id);
    DestroyIcon(icon);
  }
}

OptionListParams* ParamsOf(LPVOID params) { return static_cast<OptionListParams*>(params); }

WORD EntryFlags(const OptionListParams* params) { return params ? params->entryFlags : 0; }
// Without parameters the control counts as a list of options, the same default as the fallback in
// OptionListHandler.
SHORT ListKind(const OptionListParams* params) { return params ? params->kind : OPTION_LIST_OPTIONS; }

// Gives 0 when the control has no setting code at this index.
WORD SettingIdAt(const ControlDescriptor* control, LONG n) {
  const DWORD* code = GetItemSettingCode(control, n);
  return code ? ITEM_CODE_SETTING(*code) : 0;
}

// A changed-setting list with no setting in it (the change of a setting
// list's active setting, or an invalid text put back).
WORD* EmptyChangeList() { return static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD))); }

// Records the control and its changed settings in the context and sets the command result to 1.
// The list is handed over with the call, so the caller must not free it afterwards; null is
// replaced by an empty list.
void ReportChange(CallbackContext* context, ControlDescriptor* control, WORD* changed) {
  CtxSetChanges(context, 1, changed ? changed : EmptyChangeList(), control);
  CtxSetCommandResult(context, 1);
}

// The option of a setting-list entry's setting whose value is the opposite
// (zero or not) of the current one: what a check list's entry turns to.
const OptionItem* InvertedOption(const OptionItemList* list, LONG current) {
  // If the current value matches no option there is nothing to invert; the null result makes
  // ApplyOption do nothing.
  const OptionItem* now = ItemListGet(list, current);
  if (!now) return nullptr;
  bool on = ReadTypedInt(list->valueType, &now->value) != 0;
  // The first option on the other side wins. With values 1, 2, 0 and the current value 1, the 2 is
  // passed over because it is nonzero too, and the 0 is returned. From 0 the same list gives 1.
  for (LONG i = 0; i < list->count; ++i)
    if ((ReadTypedInt(list->valueType, &list->items[i].value) != 0) != on) return &list->items[i];
  return nullptr;
}

// The option an entry of kind 1 stands for: the option at the entry's own
// position when its text matches, else the first option of that text.
LONG OptionOfEntry(const OptionItemList* list, LRESULT position, const std::u16string& text) {
  if (!list || !list->items) return -1;
  // Trying the entry's own position first keeps options with equal texts apart: in an unsorted
  // list of "A", "A" the second entry gives option 1, not 0.
  if (position >= 0 && position < list->count && EntryText(list->items[position].text) == text)
    return static_cast<LONG>(position);
  // Positions and option indexes drift apart when options are hidden or the box sorts. With
  // options A, B, C and B hidden, entry 1 reads "C", does not match option 1, and is found here as
  // option 2.
  for (LONG i = 0; i < list->count; ++i)
    if (EntryText(list->items[i].text) == text) return i;
  return -1;
}

// The setting code of a setting list whose display name is the entry's name part.
LONG SettingOfEntry(HWND window, const ControlDescriptor* control, const std::u16string& entry) {
  // The entry position cannot serve as the setting index because hidden settings have no entry, so
  // the setting is found by name. Where two settings share a name the first one is taken.
  const std::u16string name = NamePart(entry);
  for (LONG n = 0; n < GetItemSettingCount(control); ++n) {
    const OptionItemList* list = GetOptionListOfItemSetting(window, control, n);
    if (list && name == EntryText(list->text)) return n;
  }
  return -1;
}

// ---- the value text of a setting-list entry ---------------------------------------------

std::u16string SettingValueText(CallbackContext* context, const ControlDescriptor* control, LONG n) {
  HWND window = context->window;
  const OptionItemList* list = GetOptionListOfItemSetting(window, control, n);
  WORD id = SettingIdAt(control, n);
  WORD state = ITEM_STATE_NORMAL;
  GetSettingState(window, id, &state, nullptr);
  // The fixed text replaces the real value whatever kind of list the setting has, and is limited
  // to 20 characters.
  if (state == ITEM_STATE_SHOWN_DISABLED) return LoadText(IDS_OPTION_VALUE_FIXED, 20);
  if (list && list->listKind == OPTION_LIST_TEXT) {
    LPCWSTR text = nullptr;
    // For a text setting the framework's own value text comes first, then the stored value, and an
    // empty text if neither exists.
    if (GetSettingValueText(context, id, &text) && text) return text;
    SettingValue* value = GetItemSettingValue(context, control, n);
    // For this value type the numeric value field carries a pointer to the text, so the type must
    // be tested before the cast.
    if (value && value->valueType == SETTING_TYPE_TEXT && value->value)
      return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value->value));
    return {};
  }
  // Other settings show the text of their current option. A value that is none of the options
  // leaves the value part empty.
  LONG option = GetItemOptionIndexAt(window, control, n);
  const OptionItem* item = ItemListGet(list, option);
  return item ? EntryText(item->text) : std::u16string();
}

std::u16string SettingEntry(CallbackContext* context, const ControlDescriptor* control, const OptionListParams* params,
                            LONG n) {
  const OptionItemList* list = GetOptionListOfItemSetting(context->window, control, n);
  std::u16string name = list ? EntryText(list->text) : std::u16string();
  // Besides lining up the values at the tab stop, the tab is where NamePart cuts the entry when
  // SettingOfEntry looks for its setting.
  const bool tab = params && (params->columnFlags & OPTION_COLUMN_TAB_TEXT);
  return name + (tab ? u"\t" : u"") + SettingValueText(context, control, n);
}

// ---- filling -------------------------------------------------------------------------------

BOOL FillOptions(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant, HWND box,
                 bool add) {
  // With `add` the entries are created; without it the existing ones are kept and only their marks
  // and the selection are brought up to date. FALSE means that the control refused an entry, which
  // leaves the list partly filled.
  const ListMessages& m = MessagesOf(variant);
  HWND window = context->window;
  OptionItemList* list = GetOptionListOfSelection(window, control);
  if (!list || !list->items) {
    // A selection without options is no failure: the box is disabled and the fill counts as done.
    EnableWindow(box, FALSE);
    return TRUE;
  }
  if (CtxGetMayChange(context)) UpdateControlState(window, control, nullptr);
  ItemSelection* record = GetItemSelectionRecord(window, control);
  // With no selection record this stays -1, and SetOptionEntryMark then asks for the control's
  // selected setting itself.
  const LONG active = record ? record->active : -1;
  // -1: the value is none of the options (a custom value of a linked edit).
  const LONG current = GetSelectedOptionIndex(window, control);
  const WORD id = GetSelectedSettingId(window, control);
  LRESULT position = 0, currentPosition = -1;
  std::u16string currentText;
  for (LONG i = 0; i < list->count; ++i) {
    WORD state = ITEM_STATE_NORMAL;
    GetOptionStateInfo(window, id, i, &state, nullptr);
    // A hidden option does not advance `position`, which counts entries and not options. With
    // option 1 hidden, option 2 is marked at position 1.
    if (Hidden(state)) continue;
    const std::u16string text = EntryText(list->items[i].text);
    if (add) {
      LRESULT at = SendMessageW(box, m.addString, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (Failed(m, at)) return FALSE;
      // A sorting box may place the new entry anywhere, so the mark must go to the index the
      // control returned and not to a running count.
      position = at;
    }
    SetOptionEntryMark(context, control, params, variant, active, i, static_cast<LONG>(position));
    if (i == current) {
      currentPosition = position;
      currentText = text;
    }
    ++position;
  }
  WORD settingState = ITEM_STATE_NORMAL;
  GetSelectionSettingState(window, control, &settingState, nullptr);
  if (variant == OPTION_LIST_LIST_BOX && Hidden(settingState)) {
    // A position of -1 clears the selection, so a list box whose setting is hidden shows no
    // choice.
    SendMessageW(box, m.setCurSel, static_cast<WPARAM>(-1), 0);
  } else if ((GetWindowLongW(box, GWL_STYLE) & m.sortStyle) && currentPosition >= 0) {
    // In a sorted box later entries can push the current one down: "B" is added at 0, then "A"
    // takes 0 and "B" moves to 1. The remembered position is then out of date, so the entry is
    // selected by its text.
    SendMessageW(box, m.selectString, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(currentText.c_str()));
  } else {
    // When no entry stands for the current value the position is still -1, which leaves the box
    // without a selection.
    SendMessageW(box, m.setCurSel, static_cast<WPARAM>(currentPosition), 0);
  }
  return TRUE;
}

// One entry per setting; on a partial refresh only the entries whose text
// changed are deleted and inserted again at their positions.
BOOL FillSettings(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant,
                  HWND box, bool partial) {
  const ListMessages& m = MessagesOf(variant);
  HWND window = context->window;
  ItemSelection* record = GetItemSelectionRecord(window, control);
  const LONG active = record ? record->active : -1;
  if (variant == OPTION_LIST_LIST_BOX && params && (params->columnFlags & OPTION_COLUMN_TAB_STOP) &&
      (params->columnFlags & OPTION_COLUMN_TAB_TEXT)) {
    INT stops[1] = {params->tabStop};
    SendMessageW(box, m.setTabStops, 1, reinterpret_cast<LPARAM>(stops));
  }
  // Taken before the loop, this separates entries to compare from entries to append. Replacing an
  // entry leaves the count unchanged, so the border holds throughout: with 4 present and 5 listed
  // settings, positions 0 to 3 are compared and the fifth entry is appended.
  const LRESULT present = SendMessageW(box, m.getCount, 0, 0);
  LRESULT position = 0, activePosition = -1;
  // Entries are inserted, not added, because an insert ignores the sort style; they stay in the
  // order of the setting codes. Position -1 appends at the end.
  for (LONG n = 0; n < GetItemSettingCount(control); ++n) {
    WORD state = ITEM_STATE_NORMAL;
    // A setting whose state cannot be read is left out just like a hidden one, and takes up no
    // position.
    if (!GetSettingState(window, SettingIdAt(control, n), &state, nullptr) || Hidden(state)) continue;
    const std::u16string text = SettingEntry(context, control, params, n);
    if (partial && position < present) {
      // Unchanged entries are left alone, so a partial refresh touches only the texts that differ.
      if (EntryAt(box, m, position) != text) {
        SendMessageW(box, m.deleteString, static_cast<WPARAM>(position), 0);
        if (Failed(m, SendMessageW(box, m.insertString, static_cast<WPARAM>(position),
                                   reinterpret_cast<LPARAM>(text.c_str()))))
          return FALSE;
      }
    } else if (Failed(m, SendMessageW(box, m.insertString, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text.c_str())))) {
      return FALSE;
    }
    // This runs for unchanged entries too, since the mark can change while the text stays the
    // same; a replaced entry has also lost its item data.
    SetOptionEntryMark(context, control, params, variant, n, GetItemOptionIndexAt(window, control, n),
                       static_cast<LONG>(position));
    if (n == active) activePosition = position;
    ++position;
  }
  // Entries of settings that are no longer listed.
  for (LRESULT extra = SendMessageW(box, m.getCount, 0, 0); extra > position; --extra)
    SendMessageW(box, m.deleteString, static_cast<WPARAM>(extra - 1), 0);
  // With no setting to list, a placeholder text becomes the single entry and nothing is selected.
  // A later partial refresh compares it like any other entry and replaces it once a setting can be
  // listed again.
  if (position == 0) {
    const std::u16string none = LoadText(IDS_OPTION_LIST_EMPTY);
    SendMessageW(box, m.resetContent, 0, 0);
    if (Failed(m, SendMessageW(box, m.addString, 0, reinterpret_cast<LPARAM>(none.c_str())))) return FALSE;
    return TRUE;
  }
  SendMessageW(box, m.setCurSel, static_cast<WPARAM>(activePosition), 0);
  return TRUE;
}

// ---- applying ------------------------------------------------------------------------------

// The change of one option of the control's active setting; what the
// framework must do with the result.
LONG ApplyOption(CallbackContext* context, ControlDescriptor* control, const OptionItem* option) {
  SettingValue* value = GetSelectedSettingValue(context->window, control);
  // Callers pass on null when no option matches the entry; the answer 0 then means that nothing
  // was tried.
  if (!value || !option) return 0;
  WORD* changed = nullptr;
  LONG result = ApplyItemChange(context, control, value, &option->value, &changed);
  if (result == ITEM_CHANGE_CHANGED) {
    // The changed list goes to the context only on this path. With any other result it is still
    // owned here and has to be freed.
    ReportChange(context, control, changed);
  } else if (changed) {
    GlobalFree(changed);
  }
  return result;
}

// Applies the entry at `at`: a setting list makes its setting the active
// one (and, as a check list, inverts its value); a list of options applies
// the entry's option. A refused change shows the stored values again.
LONG ApplyEntry(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant, HWND box,
                LRESULT at, bool invert) {
  const ListMessages& m = MessagesOf(variant);
  HWND window = context->window;
  // The control answers -1 when nothing is selected, so a notification without a selection ends
  // here.
  if (at < 0) return 0;
  const std::u16string text = EntryAt(box, m, at);
  LONG result = 0;
  // Kept so that a refused inversion can give the selection back to the setting that was active
  // before.
  const LONG previous = GetItemSelection(window, control);
  if (ListKind(params) == OPTION_LIST_SETTINGS) {
    LONG n = SettingOfEntry(window, control, text);
    if (n < 0) return 0;
    // The setting must become the active one before ApplyOption runs, because ApplyOption changes
    // the value of the selected setting.
    SetItemSelection(window, control, n);
    if (!invert) {
      // Choosing the setting that is already active reports nothing to the framework, yet the
      // answer is still "changed", which lets OnKeyToItem move the selection.
      if (n != previous) ReportChange(context, control, nullptr);
      return ITEM_CHANGE_CHANGED;
    }
    const OptionItemList* list = GetOptionListOfItemSetting(window, control, n);
    result = ApplyOption(context, control, InvertedOption(list, GetItemOptionIndexAt(window, control, n)));
  } else {
    const OptionItemList* list = GetOptionListOfSelection(window, control);
    result = ApplyOption(context, control, ItemListGet(list, OptionOfEntry(list, at, text)));
  }
  if (result == ITEM_CHANGE_REFUSED || result == ITEM_CHANGE_ERROR) {
    // The old setting is restored before the refresh, since FillSettings selects the entry of
    // whichever setting is active at that time.
    if (ListKind(params) == OPTION_LIST_SETTINGS) SetItemSelection(window, control, previous);
    RefreshOptionListControl(context, control, params, variant, TRUE, TRUE);
  }
  return result;
}

// The double click of entry flag 0x0001: the next option that can be
// chosen after the current one, wrapping round.
void StepToNextOption(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant) {
  HWND window = context->window;
  const OptionItemList* list = GetOptionListOfSelection(window, control);
  WORD state = ITEM_STATE_NORMAL;
  GetSelectionSettingState(window, control, &state, nullptr);
  // Stepping is not possible for a fixed setting, an empty list or a text setting. The count test
  // also protects the remainder below from a division by zero.
  if (!list || !list->items || list->count <= 0 || state == ITEM_STATE_SHOWN_DISABLED ||
      list->listKind == OPTION_LIST_TEXT)
    return;
  const WORD id = GetSelectedSettingId(window, control);
  const LONG current = GetSelectedOptionIndex(window, control);
  for (LONG step = 1; step <= list->count; ++step) {
    // With 4 options and current 3, step 1 gives (3 + 1) % 4 = 0. A value outside the options
    // counts as -1, so the first step gives 0 and the index never becomes negative.
    LONG i = ((current < 0 ? -1 : current) + step) % list->count;
    // The last step of the loop comes back to the current option; skipping it means that nothing
    // is applied when no other option can be chosen.
    if (i == current || !list->items[i].text) continue;
    WORD optionState = ITEM_STATE_NORMAL;
    GetOptionStateInfo(window, id, i, &optionState, nullptr);
    if (Hidden(optionState)) continue;
    // Only the first option that is not hidden is tried. If it is refused, the stored value is
    // shown again and the search does not go on.
    LONG result = ApplyOption(context, control, &list->items[i]);
    if (result == ITEM_CHANGE_REFUSED || result == ITEM_CHANGE_ERROR)
      RefreshOptionListControl(context, control, params, variant, TRUE, TRUE);
    return;
  }
}

// The linked custom value of a combo box (entry flag 0x0008): valid unless
// the numeric edit's check refuses it.
bool CustomValueValid(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant,
                      BOOL check) {
  // Without a linked edit there is nothing to check and the answer is true, so callers need not
  // test for one.
  if (variant != OPTION_LIST_COMBO_BOX || !(EntryFlags(params) & OPTION_ENTRY_CUSTOM_EDIT) || !params->customEdit)
    return true;
  OptionItemList* list = GetOptionListOfSelection(context->window, control);
  WORD kind = list ? list->listKind : 0;
  // The list counts as a text list only while the edit is checked. The list belongs to the setting
  // and is used elsewhere, so its kind must be put back on every way out; do not return between
  // the two assignments.
  if (list) list->listKind = OPTION_LIST_TEXT;
  LONG result = ValidateAndApplyNumericEdit(context, control, params->customEdit, check);
  if (list) list->listKind = kind;
  return result != NUMERIC_APPLY_REFUSED;
}

LONG OnKeyToItem(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant, HWND box,
                 WPARAM wParam) {
  // The answers follow WM_VKEYTOITEM: -2 means that the key has been dealt with and the list box
  // does nothing more, -1 asks for its default action.
  if (variant != OPTION_LIST_LIST_BOX) return -2;
  const ListMessages& m = MessagesOf(variant);
  const UINT key = LOWORD(wParam);
  // The range runs from the space bar through the paging, End and Home keys to the arrows. Other
  // keys, such as letters that search the list, keep their default action.
  if (key < VK_SPACE || key > VK_DOWN) return -1;
  const LRESULT count = SendMessageW(box, m.getCount, 0, 0);
  LRESULT current = SendMessageW(box, m.getCurSel, 0, 0);
  // With no entry selected, the caret position delivered in the high word of wParam is the
  // starting point.
  if (current < 0) current = HIWORD(wParam);
  LRESULT target = current;
  switch (key) {
    case VK_PRIOR:
    case VK_HOME:
      target = 0;
      break;
    case VK_NEXT:
    case VK_END:
      target = count - 1;
      break;
    case VK_LEFT:
    case VK_UP:
      target = current - 1;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      target = current + 1;
      break;
    default:
      break;
  }
  // At the ends the key is swallowed without wrapping: Up on entry 0 gives -1 and Down on the last
  // entry gives `count`. An empty list ends here as well.
  if (target < 0 || target >= count) return -2;
  HWND window = context->window;
  // Moving through a setting list changes only which setting is active; no value is applied. The
  // space bar goes on to ApplyEntry below.
  if (ListKind(params) == OPTION_LIST_SETTINGS && key != VK_SPACE) {
    LONG n = SettingOfEntry(window, control, EntryAt(box, m, target));
    if (n >= 0) {
      SetItemSelection(window, control, n);
      ReportChange(context, control, nullptr);
      SendMessageW(box, m.setCurSel, static_cast<WPARAM>(target), 0);
    }
    return -2;
  }
  // In a check list the space bar inverts the entry's value, while the movement keys never do.
  const bool invert = key == VK_SPACE && (EntryFlags(params) & OPTION_ENTRY_CHECK_LIST);
  LONG result = ApplyEntry(context, control, params, variant, box, target, invert);
  // The default key handling is suppressed, so the selection has to be moved here. It moves only
  // after an accepted change; otherwise it stays with the stored value.
  if (result == ITEM_CHANGE_CHANGED) SendMessageW(box, m.setCurSel, static_cast<WPARAM>(target), 0);
  return -2;
}

LONG OnCommand(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant, HWND box,
               WPARAM wParam) {
  const ListMessages& m = MessagesOf(variant);
  const WORD code = HIWORD(wParam);
  // LBN_DBLCLK and CBN_DBLCLK have the same number, so one test serves both control types.
  if (code == LBN_DBLCLK) {
    if (EntryFlags(params) & OPTION_ENTRY_DOUBLE_CLICK_STEP) StepToNextOption(context, control, params, variant);
  } else if (code == m.selectNotify) {
    ApplyEntry(context, control, params, variant, box, SendMessageW(box, m.getCurSel, 0, 0),
               (EntryFlags(params) & OPTION_ENTRY_CHECK_LIST) != 0);
  } else if (variant == OPTION_LIST_COMBO_BOX && code == CBN_CLOSEUP) {
    // Closing normally renews only marks and selection. RefreshOptionListControl turns this into a
    // refill for setting lists and for entries with state marks.
    RefreshOptionListControl(context, control, params, variant, FALSE, FALSE);
  } else if (variant == OPTION_LIST_COMBO_BOX && code == CBN_DROPDOWN) {
    // The option states must be evaluated before the refill, because FillOptions reads them to
    // decide which options to hide and how to mark the rest.
    EvaluateOptionConstraints(context, control);
    RefreshOptionListControl(context, control, params, variant, TRUE, FALSE);
    // The entry selected after the refill is applied without inverting, so that opening a check
    // list does not flip its value.
    ApplyEntry(context, control, params, variant, box, SendMessageW(box, m.getCurSel, 0, 0), false);
  } else if (variant == OPTION_LIST_COMBO_BOX && code == CBN_KILLFOCUS) {
    CustomValueValid(context, control, params, variant, TRUE);
  }
  return 0;
}

UINT NotifyCode(LPARAM lParam) {
  // The framework's own activation broadcast carries no header.
  return lParam ? reinterpret_cast<const NMHDR*>(lParam)->code : static_cast<UINT>(PSN_SETACTIVE);
}

}  // namespace

// ---- shown and enabled -------------------------------------------------------------------

void ShowEnableControl(HWND control, WORD state) {
  // ITEM_STATE_DISABLED leaves the control visible but greyed, although the same state on an
  // option or a listed setting removes its entry, see Hidden.
  if (!control) return;
  if (state == ITEM_STATE_DISABLED || state == ITEM_STATE_SHOWN_DISABLED) {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, FALSE);
  } else if (state == ITEM_STATE_HIDDEN) {
    // Hiding alone would leave the control enabled, and the dialog could still reach it through
    // its shortcut key.
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
  } else {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, TRUE);
  }
}

void ShowEnableEditControl(HWND control, WORD state) {
  if (!control) return;
  if (state == ITEM_STATE_DISABLED) {
    ShowWindow(control, SW_SHOW);
    // Read-only is cleared in the disabled and hidden states too, so that no earlier read-only
    // state is left on the edit.
    SendMessageW(control, EM_SETREADONLY, FALSE, 0);
    EnableWindow(control, FALSE);
  } else if (state == ITEM_STATE_HIDDEN) {
    SendMessageW(control, EM_SETREADONLY, FALSE, 0);
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
  } else {
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, TRUE);
    // State 14 keeps the edit enabled but read-only, so its text can still be selected and copied.
    // The remaining states that reach this branch make it editable.
    SendMessageW(control, EM_SETREADONLY, state == 14 ? TRUE : FALSE, 0);
  }
}

// Answers FALSE, without touching `state`, when the control has no window or its state cannot be
// read. `state` may be null when the caller needs only the effect on the control.
BOOL UpdateControlState(HWND window, const ControlDescriptor* control, WORD* state) {
  if (!window || !control || control->controlId == ITEM_NO_CONTROL) return FALSE;
  HWND item = GetDlgItem(window, control->controlId);
  WORD current = ITEM_STATE_NORMAL;
  if (!item || !GetSelectionSettingState(window, control, &current, nullptr)) return FALSE;
  // Only the low word of the control type holds the type. Numeric edits take their own route
  // because they also have a read-only state.
  if ((control->controlType & 0xFFFF) == CONTROL_TYPE_NUMERIC_EDIT)
    ShowEnableEditControl(item, current);
  else
    ShowEnableControl(item, current);
  if (state) *state = current;
  return TRUE;
}

// ---- the option list ---------------------------------------------------------------------

BOOL EvaluateOptionConstraints(CallbackContext* context, ControlDescriptor* control) {
  if (!context || !control) return FALSE;
  HWND window = context->window;
  const OptionItemList* list = GetOptionListOfSelection(window, control);
  SettingValue* value = GetSelectedSettingValue(window, control);
  // Without both an option list and a stored value nothing is evaluated, and the option states
  // stay as they were.
  if (!list || !value) return FALSE;
  // Every option in order as the new value, each state into the setting's
  // option-state list; the first check that cannot run ends it.
  return EvaluateSettingConstraints(window, reinterpret_cast<PDEVMODEW>(context->settings), context->printerData,
                                    control, value->settingId, value->valueType, list,
                                    GetItemSelection(window, control), EVALUATE_ON_ACTIVATE, nullptr);
}

// Stores what OwnerDrawListEntry needs for one entry as its item data: an icon handle or a colour,
// depending on the entry flags. `position` is the place in the box, `optionIndex` the place in the
// option list; the two differ once options are hidden or sorted.
BOOL SetOptionEntryMark(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant,
                        LONG settingIndex, LONG optionIndex, LONG position) {
  if (!context || !control || !params) return FALSE;
  HWND window = context->window;
  HWND box = GetDlgItem(window, control->controlId);
  if (!box) return FALSE;
  const WORD flags = params->entryFlags;
  // Entries without marks keep their item data untouched, and that counts as success.
  if (!(flags & (OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_CHECK_LIST | OPTION_ENTRY_SWATCH))) return TRUE;
  // A negative setting index stands for the selected setting.
  const LONG n = settingIndex >= 0 ? settingIndex : GetItemSelection(window, control);
  const OptionItemList* list = GetOptionListOfItemSetting(window, control, n);
  const WORD id = SettingIdAt(control, n);
  const OptionItem* option = ItemListGet(list, optionIndex);
  LPARAM data = 0;
  // There is one item data value per entry, so only one kind of mark can be stored: state marks go
  // before check marks, and check marks before swatches.
  if (flags & OPTION_ENTRY_STATE_MARKS) {
    WORD state = ITEM_STATE_NORMAL;
    GetOptionStateInfo(window, id, optionIndex, &state, nullptr);
    if (state == 2 || (state >= 10 && state <= 13))
      data = reinterpret_cast<LPARAM>(CachedIcon(window, IDI_OPTION_CONFLICT));
    else if (state == 3 || state == 5)
      data = reinterpret_cast<LPARAM>(CachedIcon(window, IDI_OPTION_WARNING));
  } else if (flags & OPTION_ENTRY_CHECK_LIST) {
    // An entry whose setting has no current option is shown as unchecked.
    bool on = option && ReadTypedInt(list->valueType, &option->value) != 0;
    data = reinterpret_cast<LPARAM>(CachedIcon(window, on ? IDI_OPTION_CHECKED : IDI_OPTION_UNCHECKED));
  } else if (option) {
    LONG colour = ReadTypedInt(list->valueType, &option->value);
    // For this setting the value is a choice number and not a colour. Choice 8 reads the user's
    // colour, other choices are translated by GetColorChoiceRgb, and a number it does not know is
    // kept as it is.
    if (id == kColorChoiceSetting) {
      COLORREF fixed = 0;
      if (colour == kUserColorChoice)
        colour = static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(context->settings), context->printerData,
                                                kUserColorSetting, SETTING_TYPE_LONG));
      else if (GetColorChoiceRgb(static_cast<WORD>(colour), &fixed, -1))
        colour = static_cast<LONG>(fixed);
    }
    // The high byte of a COLORREF selects how the colour is looked up, so only the three colour
    // bytes are kept: 0xFF0000FF becomes 0x000000FF, plain red.
    data = static_cast<LPARAM>(static_cast<DWORD>(colour) & 0xFFFFFFu);
  }
  return SendMessageW(box, MessagesOf(variant).setItemData, static_cast<WPARAM>(position), data) !=
         MessagesOf(variant).error;
}

// `refill` asks for new entries, `clear` forces the old ones out even when the entry flags say to
// keep them. The answer is FALSE when the control has no window or a fill failed.
BOOL RefreshOptionListControl(CallbackContext* context, ControlDescriptor* control, OptionListParams* params,
                              LONG variant, BOOL refill, BOOL clear) {
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return FALSE;
  HWND window = context->window;
  HWND box = GetDlgItem(window, control->controlId);
  if (!box) return FALSE;
  const ListMessages& m = MessagesOf(variant);
  const WORD flags = EntryFlags(params);
  const SHORT kind = ListKind(params);
  // Drawing is off from here to the end of the function. A return in between would leave the box
  // frozen, so failures are only collected in `ok`.
  SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  // Has to be read before the reset, which scrolls the list back to its start.
  const LRESULT top = variant == OPTION_LIST_LIST_BOX ? SendMessageW(box, LB_GETTOPINDEX, 0, 0) : 0;
  // Setting lists show values in their texts, and state marks go along with hidden options; both
  // can be out of date after any change, so a mere update of the selection is not enough for them.
  if (!refill && (kind == OPTION_LIST_SETTINGS || (flags & OPTION_ENTRY_STATE_MARKS))) refill = TRUE;
  // With the keep flag, refill TRUE and clear FALSE, a list of 5 entries is not reset.
  // FillSettings then compares entry by entry, and FillOptions renews only marks and selection. An
  // empty box is filled in either case.
  const bool cleared = refill && (!(flags & OPTION_ENTRY_KEEP_ON_CHANGE) || clear);
  if (cleared) SendMessageW(box, m.resetContent, 0, 0);
  const bool empty = SendMessageW(box, m.getCount, 0, 0) <= 0;
  BOOL ok = TRUE;
  if ((flags & OPTION_ENTRY_FILL_CALLBACK) && params && params->fill) {
    // The callback replaces the built-in fill completely, but the box has already been reset when
    // a reset was due.
    ok = params->fill(context, control, params, variant);
  } else if (kind == OPTION_LIST_SETTINGS) {
    ok = FillSettings(context, control, params, variant, box, refill && !cleared && !empty);
  } else {
    ok = FillOptions(context, control, params, variant, box, refill && (cleared || empty));
  }
  if (ok && variant == OPTION_LIST_COMBO_BOX && (flags & OPTION_ENTRY_CUSTOM_EDIT) && params && params->customEdit)
    ShowNumericEditValue(context, control, params->customEdit);
  if (variant == OPTION_LIST_LIST_BOX) {
    const LRESULT entries = SendMessageW(box, m.getCount, 0, 0);
    if (entries > 0) {
      RECT client{};
      GetClientRect(box, &client);
      LRESULT height = SendMessageW(box, LB_GETITEMHEIGHT, 0, 0);
      LRESULT rows = height > 0 ? (client.bottom - client.top) / height : 0;
      // The remembered top entry stays while it exists; otherwise the last
      // page is shown.
      LRESULT keep = top >= 0 && top < entries ? top : (entries > rows ? entries - rows : 0);
      // This comes after the fill because setting the selection can scroll the list.
      SendMessageW(box, LB_SETTOPINDEX, static_cast<WPARAM>(keep), 0);
    }
  }
  SendMessageW(box, WM_SETREDRAW, TRUE, 0);
  // Turning drawing back on does not repaint what was changed meanwhile, so the whole box is
  // invalidated.
  InvalidateRect(box, nullptr, TRUE);
  return ok;
}

// ---- owner drawing -------------------------------------------------------------------------

LONG OwnerDrawListEntry(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                        OptionListParams* params, LONG variant, OptionListTextCallback textCallback) {
  if (!context || !draw || !control || !draw->hDC) return 0;
  // An item id of -1 means an empty list, and a mere change of focus needs no drawing; the answer
  // 0 says that nothing was drawn.
  if (draw->itemID == static_cast<UINT>(-1) || !(draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  const ListMessages& m = MessagesOf(variant);
  HWND box = draw->hwndItem ? draw->hwndItem : GetDlgItem(context->window, control->controlId);
  std::u16string text = EntryAt(box, m, draw->itemID);
  if (text.size() > 127) text.resize(127);
  const WORD flags = EntryFlags(params);
  HDC dc = draw->hDC;
  COLORREF back, fore;
  if (draw->itemState & ODS_DISABLED) {
    // A disabled combo box takes the colour of the dialog face, while a disabled list box keeps
    // the window background.
    back = GetSysColor(variant == OPTION_LIST_LIST_BOX ? COLOR_WINDOW : COLOR_BTNFACE);
    fore = GetSysColor(COLOR_GRAYTEXT);
  } else if (draw->itemState & ODS_SELECTED) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    back = GetSysColor(COLOR_WINDOW);
    fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  // The device context is only lent for this message, so its colours are remembered here and
  // restored at the end.
  const COLORREF oldBack = SetBkColor(dc, back);
  const COLORREF oldFore = SetTextColor(dc, fore);
  if (HBRUSH brush = CreateSolidBrush(back)) {
    FillRect(dc, &draw->rcItem, brush);
    DeleteObject(brush);
  }
  // Distances are given at 96 dots per inch.
  auto scaled = [dc](int value, int index) { return static_cast<int>(ScaleForScreenDpi(dc, value, index)); };
  SIZE extent{};
  // Only the height is used: it centres the text vertically and gives the side of the colour
  // swatch.
  GetTextExtentPoint32W(dc, u"Ag", 2, &extent);
  const RECT& r = draw->rcItem;
  const int height = r.bottom - r.top;
  int textLeft = r.left + scaled(4, LOGPIXELSX);
  // The same item data is a colour when the entry has a swatch, so this handle may be used only
  // under the two icon flags.
  const auto icon = reinterpret_cast<HICON>(draw->itemData);
  const int iconSide = scaled(16, LOGPIXELSY);
  if ((flags & OPTION_ENTRY_STATE_MARKS) && icon) {
    DrawIconEx(dc, r.left + scaled(2, LOGPIXELSX), r.top + (height - iconSide) / 2, icon, iconSide, iconSide, 0,
               nullptr, DI_NORMAL);
    // At 96 dots per inch the icon covers 2 to 18 from the left edge and the text starts at 20. An
    // entry without an icon starts its text at 4.
    textLeft = r.left + scaled(20, LOGPIXELSX);
  } else if ((flags & OPTION_ENTRY_CHECK_LIST) && icon) {
    DrawIconEx(dc, r.left, r.top, icon, iconSide, iconSide, 0, nullptr, DI_NORMAL);
    textLeft = r.left + scaled(20, LOGPIXELSX);
  } else if (flags & OPTION_ENTRY_SWATCH) {
    const int side = extent.cy;
    RECT swatch{r.left + scaled(2, LOGPIXELSX), r.top + (height - side) / 2, 0, 0};
    swatch.right = swatch.left + side;
    swatch.bottom = swatch.top + side;
    if (HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(draw->itemData))) {
      FillRect(dc, &swatch, fill);
      DeleteObject(fill);
    }
    if (HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0))) {
      FrameRect(dc, &swatch, frame);
      DeleteObject(frame);
    }
    textLeft = r.left + scaled(20, LOGPIXELSX);
  }
  if ((flags & OPTION_ENTRY_PICTURE) && params && params->picture) {
    // The picture callback answers the icon of the entry's option by its
    // value; a text-valued option has none.
    const OptionItemList* list = GetOptionListOfSelection(context->window, control);
    // The option is looked up by text because the entry position alone can be wrong; with no match
    // the result is null and no picture is drawn.
    const OptionItem* option = ItemListGet(list, OptionOfEntry(list, draw->itemID, text));
    LONG id = 0;
    if (option && list->valueType != SETTING_TYPE_TEXT) {
      const LONG value = static_cast<LONG>(option->value);
      id = params->picture(GetSelectedSettingId(context->window, control), &value, context->settings,
                           context->printerData);
    }
    // Only 1 to 0xFFFF can be a resource number, so 0 or a negative answer of the callback means
    // that there is no picture.
    if (HMODULE resources = id > 0 && id <= 0xFFFF ? GetResourceModule() : nullptr) {
      // Option pictures are 24 pixels square at 96 dots per inch, before the text.
      const int side = scaled(kOptionPictureSide, LOGPIXELSY);
      if (auto picture = static_cast<HICON>(
              LoadImageW(resources, MAKEINTRESOURCEW(id), IMAGE_ICON, side, side, LR_DEFAULTCOLOR))) {
        DrawIconEx(dc, textLeft, r.top + (height - side) / 2, picture, side, side, 0, nullptr, DI_NORMAL);
        // The icon is loaded afresh for each drawing and not cached, so it has to be destroyed at
        // once.
        DestroyIcon(picture);
      }
    }
    // The text moves by the 24 of the picture and a gap of 3 even if no picture was drawn, which
    // keeps the texts of all entries in line.
    textLeft += scaled(27, LOGPIXELSX);
  }
  RECT textRect{textLeft, r.top, r.right, r.bottom};
  // A text callback that answers nonzero has drawn the text itself; otherwise it is drawn here on
  // the centre line.
  if (!textCallback || !textCallback(context, draw, control, text.c_str(), &textRect))
    TextOutW(dc, textLeft, r.top + (height - extent.cy) / 2, text.c_str(), static_cast<int>(text.size()));
  SetTextColor(dc, oldFore);
  SetBkColor(dc, oldBack);
  return 1;
}

LONG DrawOptionListEntry(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                         OptionListParams* params, LONG variant) {
  return OwnerDrawListEntry(context, draw, control, params, variant, nullptr);
}

// Entry point for both control types. Drawing, keys, commands and the framework's own messages
// return their answer directly; only notifications and WM_INITDIALOG reach the code after the
// switch.
LONG OptionListHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                       LPVOID rawParams, LONG variant) {
  if (!context || !control || control->controlId == ITEM_NO_CONTROL) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, control->controlId);
  if (!box) return 0;
  OptionListParams* params = ParamsOf(rawParams);
  // Stands in for missing parameters, so the code below can read them without null tests. It lives
  // only for this call, so no pointer to it may be kept.
  OptionListParams fallback{OPTION_LIST_OPTIONS, 0, 0, 0, nullptr, {nullptr}, nullptr};
  if (!params) params = &fallback;
  const WORD flags = params->entryFlags;
  LONG answer = 0;
  switch (message) {
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if ((flags & OPTION_ENTRY_DRAW_CALLBACK) && params->draw)
        return params->draw(context, draw, control, params, variant);
      return OwnerDrawListEntry(context, draw, control, params, variant, nullptr);
    }
    case WM_VKEYTOITEM:
      return OnKeyToItem(context, control, params, variant, box, wParam);
    case WM_NOTIFY:
      switch (NotifyCode(lParam)) {
        case static_cast<UINT>(PSN_SETACTIVE):
          // The icons must be loaded before the refresh, which stores their handles as item data;
          // otherwise the entries would be marked with null.
          LoadIconCache(window);
          // A list box shows its options all the time, so their states are evaluated now. A combo
          // box does this when it drops down.
          if (variant == OPTION_LIST_LIST_BOX && params->kind == OPTION_LIST_OPTIONS)
            EvaluateOptionConstraints(context, control);
          // An activation that carries PSN_KILLACTIVE in wParam still prepares the icons and the
          // linked edit but leaves the entries as they are.
          if (static_cast<DWORD>(wParam) != static_cast<DWORD>(PSN_KILLACTIVE))
            RefreshOptionListControl(context, control, params, variant, TRUE, TRUE);
          if (variant == OPTION_LIST_COMBO_BOX && (flags & OPTION_ENTRY_CUSTOM_EDIT) && params->customEdit)
            PrepareNumericEditData(context, control, params->customEdit);
          break;
        case static_cast<UINT>(PSN_KILLACTIVE):
        case static_cast<UINT>(PSN_RESET):
          // The linked edit is checked before its data is released below. A refused value makes
          // the answer 1, but the icons and the edit data are released all the same.
          if (!CustomValueValid(context, control, params, variant, TRUE)) answer = 1;
          ReleaseIconCache(window);
          ReleaseNumericEditData(window, control);
          break;
        case static_cast<UINT>(PSN_APPLY):
          ReleaseIconCache(window);
          ReleaseNumericEditData(window, control);
          break;
        default:
          break;
      }
      break;
    case WM_INITDIALOG:
      break;
    case WM_COMMAND:
      return OnCommand(context, control, params, variant, box, wParam);
    case UI_MSG_REFRESH: {
      if (variant == OPTION_LIST_LIST_BOX && params->kind == OPTION_LIST_OPTIONS)
        EvaluateOptionConstraints(context, control);
      // When the change came from this control its entries are still right, so no refill is
      // requested. Changes from other controls refill a combo box, and a list box unless its flag
      // forbids it.
      const bool fromOther = CtxGetItem(context) != control;
      const bool refill = fromOther && (variant == OPTION_LIST_COMBO_BOX || !(flags & OPTION_ENTRY_NO_FOREIGN_REFILL));
      RefreshOptionListControl(context, control, params, variant, refill, FALSE);
      return 1;
    }
    case UI_MSG_VALIDATE:
      // The answer is 1 for a refused custom value and 0 for a valid one or a control without a
      // linked edit.
      return CustomValueValid(context, control, params, variant, TRUE) ? 0 : 1;
    case UI_MSG_CANCEL:
      RefreshOptionListControl(context, control, params, variant, TRUE, FALSE);
      return 0;
    default:
      return 0;
  }
  // Sent after every notification as well as at WM_INITDIALOG, so the open list keeps room for at
  // least 7 entries before it scrolls.
  if (variant == OPTION_LIST_COMBO_BOX) SendMessageW(box, CB_SETMINVISIBLE, kMinVisibleEntries, 0);
  return answer;
}

LONG ComboBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                     LPVOID params) {
  return OptionListHandler(context, message, wParam, lParam, control, params, OPTION_LIST_COMBO_BOX);
}

LONG ListBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                    LPVOID params) {
  return OptionListHandler(context, message, wParam, lParam, control, params, OPTION_LIST_LIST_BOX);
}
