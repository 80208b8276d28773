// The refresh / change / apply cycle of the controls: reading the working
// settings into the selection records, evaluating the constraints into the
// option states, applying a control's change through conflict resolution,
// and showing states (and the read-only display) in the windows.
#include <windows.h>

#include <win/prsht.h>

#include <initializer_list>

#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/trace-log.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

namespace {

// Pseudo ids start at PSEUDO_SETTING_FIRST and are skipped before device data is read or written,
// so their records keep the value type 0 they were allocated with.
bool IsPseudoSetting(WORD id) { return id >= PSEUDO_SETTING_FIRST; }

PDEVMODEW SettingsOf(const CallbackContext* context) { return reinterpret_cast<PDEVMODEW>(context->settings); }

// A context without a model gives null model and partner here. ApplyItemChange replaces both
// afterwards, because it may fall back to the session's model.
ConflictContext ContextOf(const CallbackContext* context) {
  ModelHandle* model = context->model;
  return ConflictContext{model ? model->model : nullptr, model ? model->partner : nullptr, SettingsOf(context),
                         context->printerData};
}

// The list ends at its first 0 id, and a null list counts as empty. Id 0 can therefore not be
// found in it.
bool InList(const WORD* changed, WORD id) {
  for (; changed && *changed; ++changed)
    if (*changed == id) return true;
  return false;
}

// ITEM_LIST_SOURCES does not count as enumerated. Such a list gets its per-option records in
// BuildItemSelections, but UpdateItemSelections looks up no option index for it and
// EvaluateSettingConstraints checks just the setting itself.
bool Enumerated(const OptionItemList* list) {
  return list->listKind == ITEM_LIST_ENUM_A || list->listKind == ITEM_LIST_ENUM_B;
}

// A value slot of a cached setting value in the form the conflict engine
// takes: the bytes of a number, or the text itself.
LPCVOID EngineValue(WORD type, const SETTING_VALUE* slot) {
  // A text slot holds the string's address as an integer, so it is turned back into a pointer. For
  // a number the result points into the caller's slot, which must outlive the engine call.
  if (type == SETTING_TYPE_TEXT) return reinterpret_cast<LPCVOID>(static_cast<ULONG_PTR>(*slot));
  return slot;
}

// Runs the checker into a state record, which starts empty every time.
bool Check(const CallbackContext* context, WORD id, WORD type, const SETTING_VALUE* value, ConflictList* state,
           WORD flags) {
  // A null record is reported as a failed check, so the loops in EvaluateSettingConstraints stop
  // on an option without a record.
  if (!state) return false;
  ClearConflictList(state);
  ConflictContext conflicts = ContextOf(context);
  UiSession* ui = GetUiSession(context->window);
  // Without a value the type goes in as 0 as well, which checks the setting as a whole. With a
  // value the same call judges that one option.
  return CheckConflicts(CONFLICT_MODE_CHECK, ui ? ui->printer : nullptr, context->model, &conflicts, nullptr, id,
                        value ? type : 0, value ? EngineValue(type, value) : nullptr, state, nullptr,
                        flags) == CONFLICT_OK;
}

}  // namespace

// ---- reading and selections ---------------------------------------------------------

BOOL ReadItemSettings(CallbackContext* context, const ControlDescriptor* item) {
  // Copies type, length and value of each real setting of the control from the working settings
  // into its selection record. The option index is not touched here; UpdateItemSelections derives
  // it from these values afterwards.
  if (!context || !item) return FALSE;
  ItemSelection* record = GetItemSelectionRecord(context->window, item);
  // A control that has no record in this window is no error, so a page-wide read carries on past
  // it.
  if (!record) return TRUE;
  for (LONG n = 0; n < record->count; ++n) {
    SettingValue& value = record->entries[n].value;
    if (IsPseudoSetting(value.settingId)) continue;
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // A failed read ends the loop. Entries before it already hold the new values, and those from
    // it onwards keep the old ones.
    if (DeviceDataGetValue(value.settingId, SettingsOf(context), context->printerData, &type, &length, &slot) !=
        DEVICE_DATA_OK)
      return FALSE;
    value.valueType = type;
    value.size = length;
    value.value = slot;
  }
  return TRUE;
}

// Stops at the first control that cannot be read and leaves the earlier ones refreshed. A count of
// 0 succeeds.
BOOL ReadPageItemSettings(CallbackContext* context, const ControlDescriptor* controls, LONG count) {
  if (!context || !controls) return FALSE;
  for (LONG i = 0; i < count; ++i)
    if (!ReadItemSettings(context, &controls[i])) return FALSE;
  return TRUE;
}

// Chooses the active setting of each control from the current states and matches each value to its
// option. The page cycle runs it twice: before the evaluation, which needs the option indexes, and
// after it, because new states can make another setting the active one.
BOOL UpdateItemSelections(CallbackContext* context, const ControlDescriptor* controls, LONG count) {
  if (!context || !controls) return FALSE;
  HWND window = context->window;
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    ItemSelection* record = GetItemSelectionRecord(window, item);
    if (!record) continue;
    // The earlier choice is kept while its setting has an option list and is normal or shown
    // disabled. If setting 1 of three is active and becomes hidden, the choice is dropped here and
    // the loop below takes setting 0 if that is usable, otherwise setting 2.
    if (record->active >= 0) {
      WORD state = 0;
      const OptionItemList* list = GetOptionListOfItemSetting(window, item, record->active);
      if (!list || !GetSettingState(window, record->entries[record->active].value.settingId, &state, nullptr) ||
          (state != ITEM_STATE_NORMAL && state != ITEM_STATE_SHOWN_DISABLED))
        record->active = ITEM_NO_ACTIVE;
    }
    for (LONG n = 0; n < record->count; ++n) {
      ItemSelectionEntry& entry = record->entries[n];
      const OptionItemList* list = GetOptionListOfItemSetting(window, item, n);
      if (!list) continue;
      // The first usable setting in descriptor order wins, since active is no longer negative for
      // the ones after it.
      if (record->active < 0) {
        WORD state = 0;
        if (GetSettingState(window, entry.value.settingId, &state, nullptr) &&
            (state == ITEM_STATE_NORMAL || state == ITEM_STATE_SHOWN_DISABLED))
          record->active = n;
      }
      if (Enumerated(list)) {
        SETTING_VALUE slot = entry.value.value;
        // A number is stored again through its type into a zeroed slot, so that it is compared in
        // the setting's own width. A text slot is used as it is, because it carries an address.
        if (entry.value.valueType != SETTING_TYPE_TEXT) {
          slot = 0;
          StoreTypedValue(entry.value.valueType, &slot, &entry.value.value);
        }
        // The index becomes -1 when the current value is not among the options.
        entry.optionIndex = FindOptionIndex(list, &slot, entry.value.valueType);
      }
    }
    // A control with one setting keeps that setting active even when it is hidden, which agrees
    // with GetItemSelection answering 0 for such a control.
    if (record->count == 1 && record->active < 0) record->active = 0;
  }
  return TRUE;
}

// ---- constraints ---------------------------------------------------------------------

BOOL EvaluateSettingConstraints(HWND window, PDEVMODEW settings, LPVOID printerData, const ControlDescriptor* item,
                                WORD settingId, WORD type, const OptionItemList* list, LONG index, WORD mode,
                                const WORD* changed) {
  (void)changed;
  // Fills the setting's own state first and then, for enumerated lists, the states of its options.
  // The results stay in the window's state records, where GetSettingState and GetOptionStateInfo
  // read them.
  UiSession* ui = GetUiSession(window);
  OptionStateEntry* states = GetOptionStateList(window, settingId);
  if (!ui || !list || !states || list->listKind == ITEM_LIST_NONE) return FALSE;
  // The settings come in as parameters, so a temporary context is built around them for Check. The
  // members not set here stay zero.
  CallbackContext context{};
  context.window = window;
  context.model = ui->model;
  context.settings = reinterpret_cast<LPBYTE>(settings);
  context.printerData = static_cast<LPBYTE>(printerData);
  if (!Check(&context, settingId, type, nullptr, states->own, 0)) return FALSE;
  if (!Enumerated(list)) return TRUE;  // ranges need no per-option states
  LONG first = 0, last = states->count;
  // A change evaluates just the option that is now selected; with option index 3 the loop runs
  // from 3 to 4, a single check. The other options keep the states of their last evaluation.
  if (mode == EVALUATE_ON_CHANGE) {
    ItemSelection* record = GetItemSelectionRecord(window, item);
    LONG option = record && index >= 0 && index < record->count ? record->entries[index].optionIndex : -1;
    // A value outside the list is not a failure: the setting's own state has been updated and
    // there is no option to check.
    if (option < 0 || option >= states->count) return TRUE;
    first = option;
    last = option + 1;
  }
  // The loop is bounded by both counts, because the states belong to this window while the list
  // comes from the cache shared by the session's windows.
  for (LONG i = first; i < last && i < list->count; ++i)
    if (!Check(&context, settingId, list->valueType, &list->items[i].value, states->options[i], 0)) return FALSE;
  return TRUE;
}

// Walks the settings that ask for evaluation in the given mode and stops at the first failure. The
// values and option indexes must have been read before, since the type and the selected option are
// taken from the records.
BOOL EvaluateItemConstraints(CallbackContext* context, const ControlDescriptor* controls, LONG count, WORD mode,
                             const WORD* changed) {
  if (!context || !controls) return FALSE;
  // A mode other than EVALUATE_ON_ACTIVATE selects the change bit.
  DWORD bit = mode == EVALUATE_ON_ACTIVATE ? ITEM_CODE_EVALUATE_ON_ACTIVATE : ITEM_CODE_EVALUATE_ON_CHANGE;
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    ItemSelection* record = GetItemSelectionRecord(context->window, item);
    if (!record) continue;
    for (LONG n = 0; n < record->count; ++n) {
      // A setting code carries these mode bits along with the id that ITEM_CODE_SETTING takes out.
      // The record's count came from the same descriptor, so n is valid for both arrays.
      if (!(item->settings[n] & bit)) continue;
      const SettingValue& value = record->entries[n].value;
      // Value type 0 marks an entry whose value has not been read yet.
      if (IsPseudoSetting(value.settingId) || value.valueType == 0) continue;
      const OptionItemList* list = GetOptionListOfItemSetting(context->window, item, n);
      if (!list) continue;
      if (!EvaluateSettingConstraints(context->window, SettingsOf(context), context->printerData, item,
                                      value.settingId, value.valueType, list, n, mode, changed))
        return FALSE;
    }
  }
  return TRUE;
}

// ---- windows --------------------------------------------------------------------------

void ApplyItemStateToWindow(HWND window, const ControlDescriptor* item, BOOL mayChange, WORD state) {
  if (!window) return;
  // While changes are allowed the state alone decides. ITEM_STATE_DISABLED and
  // ITEM_STATE_SHOWN_DISABLED look the same here: visible and greyed.
  if (mayChange) {
    if (state == ITEM_STATE_DISABLED || state == ITEM_STATE_SHOWN_DISABLED) {
      ShowWindow(window, SW_SHOW);
      EnableWindow(window, FALSE);
    } else if (state == ITEM_STATE_HIDDEN) {
      // Hiding alone is not enough: the dialog manager still answers the mnemonic of a hidden
      // control that is enabled.
      EnableWindow(window, FALSE);
      ShowWindow(window, SW_HIDE);
    } else {
      ShowWindow(window, SW_SHOW);
      EnableWindow(window, TRUE);
    }
    return;
  }
  DWORD flags = item && item->flags ? *item->flags : 0;
  // This tests for a missing flags pointer, not for a flags word of 0. An item whose word has
  // neither read-only bit set falls through the branches below and its window stays as it is.
  if (!item || !item->flags) {
    ShowWindow(window, state == ITEM_STATE_HIDDEN ? SW_HIDE : SW_SHOW);
    EnableWindow(window, FALSE);
  } else if (flags & ITEM_FLAG_READONLY_UNTOUCHED) {
    // left as it is
  } else if (flags & ITEM_FLAG_READONLY_SHOW_ONLY) {
    ShowWindow(window, state == ITEM_STATE_HIDDEN ? SW_HIDE : SW_SHOW);
  }
}

// Brings the page into its read-only display. It belongs after the handlers and label updates, as
// OnPageSetActive does it, because those can enable windows again.
void ShowReadOnlyControls(HWND window, LONG dialogIndex, const ControlDescriptor* controls, LONG count) {
  if (!window) return;
  // The built-in buttons stay usable: OK, Cancel, restore defaults, Help.
  for (int id : {UI_ID_OK_BUTTON, UI_ID_CANCEL_BUTTON, IDCANCEL, UI_ID_RESTORE_DEFAULTS, UI_ID_HELP_BUTTON})
    if (HWND button = GetDlgItem(window, id)) EnableWindow(button, TRUE);
  for (LONG i = 0; controls && i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    if (item->controlId == ITEM_NO_CONTROL) continue;
    HWND control = GetDlgItem(window, item->controlId);
    if (!control) continue;
    DWORD flags = item->flags ? *item->flags : 0;
    // A control marked untouched is enabled outright, so it stays usable on a read-only page.
    if (item->flags && (flags & ITEM_FLAG_READONLY_UNTOUCHED)) {
      EnableWindow(control, TRUE);
      continue;
    }
    // Other controls with a flags pointer are left to their own handling. A control that is
    // already disabled is skipped too, so a hidden and disabled one does not reappear.
    if (item->flags || !IsWindowEnabled(control)) continue;
    WORD state = ITEM_STATE_NORMAL;
    // Without an active setting the id is 0 and the state stays normal, so the control is shown
    // but disabled.
    WORD id = GetSelectedSettingId(window, item);
    if (id) GetSettingState(window, id, &state, nullptr);
    ShowWindow(control, state == ITEM_STATE_HIDDEN ? SW_HIDE : SW_SHOW);
    EnableWindow(control, FALSE);
  }
  ItemTable* table = GetPageItemTableOf(window, dialogIndex);
  // The list ends with ITEM_NO_CONTROL, and a missing table or list means there is nothing more to
  // disable.
  for (const LONG* id = table ? table->readOnlyList : nullptr; id && *id != ITEM_NO_CONTROL; ++id) {
    HWND control = GetDlgItem(window, *id);
    if (control && IsWindowEnabled(control)) {
      ShowWindow(control, SW_SHOW);
      EnableWindow(control, FALSE);
    }
  }
}

// Writes the label of each control from the option list of its active setting, then gives the
// label window the state of that setting.
BOOL RefreshItemTexts(CallbackContext* context, const ControlDescriptor* controls, LONG count, BOOL afterChange) {
  if (!context || !controls) return FALSE;
  HWND window = context->window;
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    LONG settings = GetItemSettingCount(item);
    if (item->labelId == ITEM_NO_CONTROL || settings <= 0) continue;
    // After a change, a label with one setting is redone just when that setting is in
    // context->changed. A control with several settings is redone regardless, since the change may
    // have switched its active setting.
    if (afterChange && settings == 1 && !InList(context->changed, ITEM_CODE_SETTING(item->settings[0]))) continue;
    HWND label = GetDlgItem(window, item->labelId);
    if (!label) continue;
    WORD id = GetSelectedSettingId(window, item);
    // With no active setting the first one supplies the label, so the label still gets a name and
    // a state.
    if (!id) id = ITEM_CODE_SETTING(item->settings[0]);
    WORD state = ITEM_STATE_NORMAL;
    if (id == PSEUDO_SETTING_NO_LABEL) {
      SetWindowTextW(label, u"");
    } else if (const OptionItemList* list = FindWindowOptionList(window, id)) {
      GetSettingState(window, id, &state, nullptr);
      // The label of a hidden setting keeps its previous text unless the control has an access key
      // string.
      if (list->text && (state != ITEM_STATE_HIDDEN || item->accessKeyId != ITEM_NO_STRING)) {
        // The option list's name (first line) with the label suffix.
        WCHAR text[256];
        // The limit of 240 includes the terminating null, so at most 239 characters are copied.
        // With up to 15 characters of suffix and the null that makes 255, which fits the 256 of
        // the buffer.
        lstrcpynW(text, list->text, 240);
        for (WCHAR* c = text; *c; ++c)
          if (*c == u'\n' || *c == u'\r') {
            *c = 0;
            break;
          }
        // The suffix starts empty, so check boxes, and labels whose string cannot be loaded, get
        // the bare name.
        WCHAR suffix[16] = {};
        if (item->controlType != CONTROL_TYPE_CHECK_BOX)
          LoadStringW(GetResourceModule(), IDS_LABEL_SUFFIX, suffix, 16);
        lstrcatW(text, suffix);
        SetWindowTextW(label, text);
      }
    } else if (id >= PSEUDO_SETTING_FIRST && id <= PSEUDO_SETTING_LAST_LABELLED) {
      // These pseudo settings have no state record in the window, so they are checked into a
      // temporary list. Its kind is read before the list is emptied again.
      ConflictList list{};
      if (Check(context, id, 0, nullptr, &list, 0)) state = static_cast<WORD>(list.kind);
      ClearConflictList(&list);
    }
    ApplyItemStateToWindow(label, item, context->mayChange, state);
  }
  return TRUE;
}

// Makes the item's active setting follow that of the linked control. The setting is matched by id
// because the two controls may list it at different positions; if the linked control has no active
// setting or the item lacks it, the selection stays as it was.
BOOL SyncLinkedItemSelection(HWND window, CallbackContext* context, const ControlDescriptor* item, LONG dialogIndex,
                             LONG linkedControlId) {
  (void)context;
  const ControlDescriptor* linked = FindItemByControlId(window, dialogIndex, linkedControlId);
  if (!linked || !item) return FALSE;
  LONG position = 0;
  WORD id = GetSelectedSettingId(window, linked);
  if (!id || !FindItemSetting(item, id, &position)) return FALSE;
  return SetItemSelection(window, item, position);
}

// ---- the page's cycle --------------------------------------------------------------------

LONG OnPageSetActive(CallbackContext* context, ControlDescriptor* controls, LONG count, BOOL fromKillActive) {
  // Returns 1 when the page is ready for display and 0 when a precondition or a step fails.
  if (!context || !context->window) return 0;
  if (!context->model || !GetResourceModule() || !context->settings || !context->printerData ||
      context->dialogIndex == UI_NO_DIALOG)
    return 0;
  HWND window = context->window;
  UiSession* ui = GetUiSession(window);
  if (!ui || !GetSheetSession(window)) return 0;
  ui->activePage = context->dialogIndex;
  // A page shown again because it could not be left keeps the unit that its entries are displayed
  // in.
  if (!fromKillActive) ui->displayedUnit = ui->measurementSystem;
  SetNotificationHandled(ui, 0);
  ItemTable* table = GetPageItemTableOf(window, context->dialogIndex);
  // The flag is cleared after a successful build, so a failed one is tried again at the next
  // activation. BuildItemSelections passes over controls that already have a record.
  if (table && table->rebuild == 1) {
    if (!BuildItemSelections(context, controls, count)) return 0;
    table->rebuild = 0;
    DWORD index = 0;
    LONG paper = static_cast<LONG>(GetSettingAs(SettingsOf(context), context->printerData, 8, SETTING_TYPE_SHORT));
    // The stored value is rewritten when the lookup succeeds with a different index: a stored 300
    // that resolves to 120 becomes 120. This has to come before the read below, which copies the
    // value into the records.
    if (ResolveFormIndex(ui->printer, static_cast<DWORD>(paper), &index) == 1 && static_cast<LONG>(index) != paper)
      SetSettingAs(SettingsOf(context), context->printerData, 8, SETTING_TYPE_SHORT, static_cast<int>(index));
  }
  if (!controls || count <= 0) return 1;
  // Each step feeds the next: values are read, matched to options, evaluated into states, and the
  // active settings are chosen again from those states.
  if (!ReadPageItemSettings(context, controls, count) || !UpdateItemSelections(context, controls, count) ||
      !EvaluateItemConstraints(context, controls, count, EVALUATE_ON_ACTIVATE, nullptr) ||
      !UpdateItemSelections(context, controls, count))
    return 0;
  // The controls hear the activation (lParam 0: no other notification);
  // wParam carries PSN_KILLACTIVE when a page that could not be left is
  // shown again, so that lists keep their entries.
  const WPARAM marker = fromKillActive ? static_cast<WPARAM>(static_cast<DWORD>(PSN_KILLACTIVE)) : 0;
  CallItemHandlers(context, context->message, marker, 0, controls, count, 0);
  RefreshItemTexts(context, controls, count, FALSE);
  if (!context->mayChange) ShowReadOnlyControls(window, context->dialogIndex, controls, count);
  return 1;
}

// Repeats the activation cycle after a change, with the narrower evaluation. Context->message is
// left at UI_MSG_REFRESH, while context->changed is put back.
LONG RevalidatePage(CallbackContext* context, ControlDescriptor* controls, LONG count, const WORD* changed) {
  if (!context) return 0;
  context->message = UI_MSG_REFRESH;
  // PSM_CHANGED makes the property sheet enable its Apply button. It goes out before the refresh,
  // so it is sent even if a later step fails.
  if (context->dialogType == UI_DIALOG_SHEET_PAGE && context->parent)
    SendMessageW(context->parent, PSM_CHANGED, reinterpret_cast<WPARAM>(context->window), 0);
  if (!controls || count <= 0) return 1;
  if (!ReadPageItemSettings(context, controls, count) || !UpdateItemSelections(context, controls, count) ||
      !EvaluateItemConstraints(context, controls, count, EVALUATE_ON_CHANGE, changed) ||
      !UpdateItemSelections(context, controls, count))
    return 0;
  CallItemHandlers(context, UI_MSG_REFRESH, 0, reinterpret_cast<LPARAM>(changed), controls, count, 0);
  // The labels follow the list this refresh is for.
  WORD* own = context->changed;
  // RefreshItemTexts takes its list from the context, so the list is swapped in for this one call.
  // The cast is harmless to the list, which InList merely reads.
  context->changed = const_cast<WORD*>(changed);
  RefreshItemTexts(context, controls, count, TRUE);
  context->changed = own;
  return 1;
}

// ---- the change ----------------------------------------------------------------------------

namespace {
// The change guard of the UI session, set for one change and cleared on
// every way out.
class ChangeGuard {
 public:
  // If the flag is already set, the guard lets go of the session. Its destructor then leaves the
  // flag to the outer change, which still needs it.
  explicit ChangeGuard(UiSession* ui) : ui_(ui) {
    if (ui_->changeGuard) {
      ui_ = nullptr;
      return;
    }
    ui_->changeGuard = 1;
  }
  ~ChangeGuard() {
    if (ui_) ui_->changeGuard = 0;
  }
  // A copy would clear the flag in its own destructor while the change is still running.
  ChangeGuard(const ChangeGuard&) = delete;
  ChangeGuard& operator=(const ChangeGuard&) = delete;
  bool held() const { return ui_ != nullptr; }

 private:
  UiSession* ui_;
};
}  // namespace

// Checks a new value, passes it through conflict resolution and reports the outcome. After
// ITEM_CHANGE_CHANGED a list in *changed belongs to the caller, who releases it with GlobalFree;
// with other results *changed is null once the arguments are accepted.
LONG ApplyItemChange(CallbackContext* context, const ControlDescriptor* item, SettingValue* value, LPCVOID newValue,
                     WORD** changed) {
  (void)item;
  if (!context || !value || !newValue || !changed) return ITEM_CHANGE_ERROR;
  *changed = nullptr;
  HWND window = context->window;
  UiSession* ui = window ? GetUiSession(window) : nullptr;
  if (!ui) return ITEM_CHANGE_ERROR;
  ChangeGuard guard(ui);
  // A change started while another is being resolved, for instance from a control's notification,
  // is refused and does not nest.
  if (!guard.held()) return ITEM_CHANGE_REFUSED;

  WORD id = value->settingId;
  WORD type = value->valueType;
  ModelHandle* model = context->model ? context->model : ui->model;
  WORD presetFlags = 0;
  if (model && GetPresetFlags(id, model->presets, &presetFlags) && (presetFlags & PRESET_FLAG_ENFORCED))
    return ITEM_CHANGE_REFUSED;

  // The new value is a value slot; a number is compared in the setting's
  // width.
  SETTING_VALUE current = value->value;
  SETTING_VALUE wanted = *static_cast<const SETTING_VALUE*>(newValue);
  if (type != SETTING_TYPE_TEXT) {
    current = 0;
    wanted = 0;
    StoreTypedValue(type, &current, &value->value);
    StoreTypedValue(type, &wanted, newValue);
  }
  // An equal value leaves before the state records are cleared, so the states on display survive.
  if (CompareTypedValues(type, &current, &wanted) == 0) return ITEM_CHANGE_UNCHANGED;

  OptionItemList* list = FindOptionList(context, id);
  OptionStateEntry* states = GetOptionStateList(window, id);
  if (!list || !states || !context->settings || !context->printerData || !model) return ITEM_CHANGE_ERROR;
  ConflictList* state = nullptr;
  WORD valueKind = 1;
  // A range has no options, so the result goes into the setting's own record. For other lists the
  // value must be one of the options, and that option's record takes the result.
  switch (list->listKind) {
    case ITEM_LIST_NONE:
      return ITEM_CHANGE_ERROR;
    case ITEM_LIST_RANGE:
    case ITEM_LIST_RANGE_SHORT:
      state = states->own;
      valueKind = 1;
      break;
    default: {
      LONG option = FindOptionIndex(list, &wanted, type);
      if (option < 0 || option >= states->count) return ITEM_CHANGE_ERROR;
      state = states->options[option];
      valueKind = 2;
      break;
    }
  }
  if (!state) return ITEM_CHANGE_ERROR;
  ClearConflictList(state);
  ConflictContext conflicts = ContextOf(context);
  // Context->model may be null when the session's model was taken, so the model actually in use is
  // written over what ContextOf found.
  conflicts.model = model->model;
  conflicts.partner = model->partner;
  LPCVOID engineValue = EngineValue(type, &wanted);
  if (CheckConflicts(CONFLICT_MODE_CHECK, ui->printer, model, &conflicts, nullptr, id, type, engineValue, state,
                     nullptr, valueKind == 1 ? 1 : 0) != CONFLICT_OK)
    return ITEM_CHANGE_ERROR;
  // Ids of password-like settings are kept out of the trace.
  if (!IsPasswordLikeSetting(id)) TraceMessage(u"ApplyItemChange setting %u", id);
  WORD result = HandleSettingConflict(window, ui->printer, CONFLICT_FROM_CONTROL, model, SettingsOf(context),
                                      context->printerData, id, type, engineValue, changed, state);
  if (result == RESOLVE_DONE) return ITEM_CHANGE_CHANGED;
  // A change that was not carried out hands no list of changed settings to the caller.
  if (*changed) {
    GlobalFree(*changed);
    *changed = nullptr;
  }
  return result == RESOLVE_FAILED ? ITEM_CHANGE_ERROR : ITEM_CHANGE_REFUSED;
}

// ---- defaults ------------------------------------------------------------------------------

LONG CountPageSettings(CallbackContext* context, const ControlDescriptor* controls, LONG count) {
  (void)context;
  // Counts pseudo settings too, although RestorePageDefaults skips them. The total is therefore an
  // upper limit for its id array, and both functions must pass over the same controls.
  LONG total = 0;
  for (LONG i = 0; controls && i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    if (item->controlId == ITEM_NO_CONTROL || (item->flags && (*item->flags & ITEM_FLAG_NO_DEFAULTS))) continue;
    LONG n = GetItemSettingCount(item);
    if (n > 0) total += n;
  }
  return total;
}

BOOL RestoreSettingDefault(HWND window, ModelHandle* model, PDEVMODEW settings, WORD settingId, LPVOID printerData) {
  if (!model || !settings || !printerData) return FALSE;
  if (settingId == 12) return ApplySettingDefault(model, settings, settingId, printerData);
  // These two settings decide below whether forced defaults apply. They keep their values and
  // count as restored.
  if (settingId == 5186 || settingId == 5187) return TRUE;
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  // A password-protected printer: the defaults of its secure printing, in
  // place of the model's (which settings 20 and 21, parts of the
  // resolution, do not have of their own).
  LONG protectedA = static_cast<LONG>(GetSettingAs(settings, printerData, 5186, SETTING_TYPE_BYTE));
  LONG protectedB = static_cast<LONG>(GetSettingAs(settings, printerData, 5187, SETTING_TYPE_BYTE));
  // -1 means no forced value. 0 cannot serve for that, because it is the forced value of setting
  // 1295.
  LONG forced = -1;
  if (protectedA || protectedB) {
    switch (settingId) {
      case 20: case 21: forced = 600; break;
      case 15: case 345: forced = 1; break;
      case 271: forced = 1025; break;
      case 1295: forced = 0; break;
      case 270:
        // Setting 270 brings its dependent settings along. With 271 at 264, for example, 271
        // becomes 1025 and both 20 and 21 become 600. They are written first, so the conflict
        // check below already sees them.
        forced = 1;
        SetSettingAs(settings, printerData, 15, SETTING_TYPE_SHORT, 1);
        if (GetSettingAs(settings, printerData, 271, SETTING_TYPE_SHORT) == 264) {
          SetSettingAs(settings, printerData, 271, SETTING_TYPE_SHORT, 1025);
          SetSettingAs(settings, printerData, 20, SETTING_TYPE_SHORT, 600);
          SetSettingAs(settings, printerData, 21, SETTING_TYPE_SHORT, 600);
        }
        SetSettingAs(settings, printerData, 1295, SETTING_TYPE_SHORT, 0);
        SetSettingAs(settings, printerData, 345, SETTING_TYPE_SHORT, 1);
        break;
      default: break;
    }
  }
  if (forced >= 0) {
    DWORD length = 0;
    SETTING_VALUE current = 0;
    // The read serves to learn the setting's type; the value it returns is not used. A forced
    // number cannot be stored in a text or font setting, so those fail.
    if (DeviceDataGetValue(settingId, settings, printerData, &type, &length, &current) != DEVICE_DATA_OK ||
        type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT || !StoreTypedValue(type, &value, &forced))
      return FALSE;
  } else {
    int got = GetSettingDefault(model, settingId, &type, &size, &value);
    // A setting without a default has nothing to restore, which counts as success.
    if (got == SETTING_DEFAULT_NONE) return TRUE;
    if (got != SETTING_DEFAULT_OK) return FALSE;
  }
  ConflictContext conflicts{model->model, model->partner, settings, printerData};
  ConflictList* list = AllocConflictList();
  if (!list) {
    FreeSettingDefault(settingId, &value, type);
    return FALSE;
  }
  UiSession* ui = GetUiSession(window);
  // For text this points to the default's own string, so FreeSettingDefault must wait until the
  // resolution is done.
  LPCVOID engineValue = EngineValue(type, &value);
  BOOL restored = FALSE;
  if (CheckConflicts(CONFLICT_MODE_BUILTIN, ui ? ui->printer : nullptr, model, &conflicts, nullptr, settingId, type,
                     engineValue, list, nullptr, 0) == CONFLICT_OK) {
    WORD* changed = nullptr;
    WORD result = HandleSettingConflict(window, ui ? ui->printer : nullptr, CONFLICT_FROM_DEFAULT, model, settings,
                                        printerData, settingId, type, engineValue, &changed, list);
    if (changed) GlobalFree(changed);
    // A refused resolution counts as handled, so the id still appears in the list that
    // RestorePageDefaults returns.
    restored = result == RESOLVE_DONE || result == RESOLVE_REFUSED;
  }
  FreeConflictList(list);
  FreeSettingDefault(settingId, &value, type);
  return restored;
}

// Restores the defaults of a page and returns the ids handled as a zero-terminated array, which
// the caller frees with GlobalFree. A setting that fails is left out of the array without making
// the call fail.
BOOL RestorePageDefaults(CallbackContext* context, PDEVMODEW settings, LPVOID printerData, LONG* count, WORD** list) {
  if (!context || !count || !list) return FALSE;
  *count = 0;
  *list = nullptr;
  ControlDescriptor* controls = nullptr;
  LONG controlCount = 0;
  if (!GetPageItemTable(context->window, context->dialogIndex, &controls, &controlCount)) return FALSE;
  LONG total = CountPageSettings(context, controls, controlCount);
  // One more WORD than the total leaves room for the closing 0 even when each counted setting is
  // restored.
  auto ids = static_cast<WORD*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(total) + 1) * sizeof(WORD)));
  if (!ids) return FALSE;
  LONG n = 0;
  for (LONG i = 0; i < controlCount; ++i) {
    const ControlDescriptor* item = &controls[i];
    if (item->controlId == ITEM_NO_CONTROL || (item->flags && (*item->flags & ITEM_FLAG_NO_DEFAULTS))) continue;
    for (LONG k = 0; k < GetItemSettingCount(item) && n < total; ++k) {
      WORD id = ITEM_CODE_SETTING(item->settings[k]);
      if (IsPseudoSetting(id)) continue;
      if (RestoreSettingDefault(context->window, context->model, settings, id, printerData)) ids[n++] = id;
    }
  }
  ids[n] = 0;
  *count = n;
  *list = ids;
  return TRUE;
}

// ---- numbers typed by the user ------------------------------------------------------------------

BOOL ParseInt32Text(LPCSTR text, LONG* value, BOOL unsignedTarget) {
  // Accepts an optional sign followed by decimal digits and nothing else, not even spaces. On
  // failure *value is left unchanged.
  if (!text || !value) return FALSE;
  bool negative = false;
  const char* p = text;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  ULONGLONG magnitude = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return FALSE;
    // At most ten digits pass, leading zeros included, so "00000000001" is refused. The largest
    // value reached, 9999999999, fits the 64-bit sum, and the exact limits are tested afterwards.
    if (p - digits >= 10) return FALSE;
    magnitude = magnitude * 10 + static_cast<ULONGLONG>(*p - '0');
  }
  // Refuses an empty text and a lone sign.
  if (p == digits) return FALSE;
  if (unsignedTarget) {
    // "-0" passes as 0, while "-1" is refused for an unsigned target. "4294967295" passes and is
    // stored with the same bits as -1.
    if (negative && magnitude != 0) return FALSE;
    if (magnitude > 4294967295ULL) return FALSE;
    *value = static_cast<LONG>(static_cast<DWORD>(magnitude));
    return TRUE;
  }
  // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is refused.
  // The negation is done in 64 bits, where that value does not overflow.
  if (negative ? magnitude > 2147483648ULL : magnitude > 2147483647ULL) return FALSE;
  *value = negative ? static_cast<LONG>(-static_cast<LONGLONG>(magnitude)) : static_cast<LONG>(magnitude);
  return TRUE;
}
