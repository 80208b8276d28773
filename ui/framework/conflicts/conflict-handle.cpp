// The interface side of conflict resolution: per setting how a conflict is
// handled, asking or informing the user, writing the accepted value and its
// repairs, re-deriving the N-up page order, and handing back what changed.
//
// Everything is done on a copy of the working settings; the copy replaces
// them only when every step succeeded, so a refused change or a failure in
// the middle (an engine error after some repairs were written) leaves the
// working settings exactly as they were.
#include <windows.h>

#include "conflict-internal.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/nup-order.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"

namespace {

// flagsA is the handling taken when flagsB has bit 0x2 or when the change carries no new value;
// flagsB is taken only for a change with a new value and without that bit. The chosen number
// serves twice: as a set of CONFLICT_FLAG_ bits in HandleSettingConflict and, whole, as the rule
// kind that ConflictRuleDispatch switches on.
struct HandlingRow {
  WORD settingId;
  WORD flagsA;
  WORD flagsB;
};

// ConflictRuleDispatch lists the same numbers in decimal: 0xC is 12, 0x24 is 36, 0x44 is 68, 0x64
// is 100 and 0x84 is 132. A combination that has no case there ends in RESOLVE_FAILED. The row
// with setting 0 ends the search and must stay last.
constexpr HandlingRow kHandlingRows[] = {
    {11, 0xC, 0x2},    {12, 0xC, 0x2},    {1814, 0xC, 0x2},  {1801, 0xC, 0x2},  {1802, 0xC, 0x2},
    {1812, 0xC, 0x2},  {8210, 0xC, 0x2},  {323, 0xC, 0x2},   {451, 0x8, 0x2},   {452, 0x8, 0x2},
    {268, 0x8, 0x2},   {269, 0x8, 0x2},   {460, 0x8, 0x2},   {461, 0x8, 0x2},   {274, 0x8, 0x2},
    {275, 0x8, 0x2},   {276, 0x8, 0x2},   {277, 0x8, 0x2},   {278, 0x8, 0x2},   {279, 0x8, 0x2},
    {280, 0x8, 0x2},   {281, 0x8, 0x2},   {282, 0x8, 0x2},   {283, 0x8, 0x2},   {284, 0x8, 0x2},
    {285, 0x8, 0x2},   {324, 0x8, 0x2},   {401, 0x8, 0x2},   {392, 0x8, 0x2},   {395, 0x8, 0x2},
    {398, 0x8, 0x2},   {393, 0x8, 0x2},   {402, 0x8, 0x2},   {396, 0x8, 0x2},   {399, 0x8, 0x2},
    {403, 0x8, 0x2},   {394, 0x8, 0x2},   {397, 0x8, 0x2},   {400, 0x8, 0x2},   {263, 0x8, 0x2},
    {306, 0x8, 0x2},   {359, 0x8, 0x2},   {385, 0x8, 0x2},   {311, 0x8, 0x2},   {309, 0x8, 0x2},
    {310, 0x8, 0x2},   {36865, 0x10, 0x2}, {272, 0x10, 0x2}, {296, 0x24, 0x44}, {321, 0x64, 0x2},
    {262, 0x44, 0x2},  {8, 0x44, 0x2},    {295, 0x1, 0x84},  {7, 0x1, 0x84},    {0, 0, 0},
};

// Settings whose ranges the interface holds itself (combo boxes and angles).
bool HasBuiltInRange(WORD id) { return id == 306 || id == 359 || id == 385 || (id >= 309 && id <= 311); }

// A copy of the working settings that the change is made on.
class WorkingCopy {
 public:
  // context_ is turned to the copies only when both blocks were allocated; otherwise it still
  // points at the working settings, so ok() must be checked before context() is used. The sizes
  // are fixed, so the source buffers must be at least that long.
  WorkingCopy(const ConflictContext& source) : source_(source), context_(source) {
    settings_ = static_cast<LPBYTE>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
    printerData_ = static_cast<LPBYTE>(GlobalAlloc(GPTR, PRINTER_DATA_BLOCK_BYTES));
    if (ok()) {
      CopyMemory(settings_, source.settings, FULL_SETTINGS_BUFFER_BYTES);
      CopyMemory(printerData_, source.printerData, PRINTER_DATA_BLOCK_BYTES);
      context_.settings = reinterpret_cast<PDEVMODEW>(settings_);
      context_.printerData = printerData_;
    }
  }
  // Without a Commit the change and its repairs vanish here with the copy.
  ~WorkingCopy() {
    if (settings_) GlobalFree(settings_);
    if (printerData_) GlobalFree(printerData_);
  }
  // Two objects owning the same blocks would free them twice.
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  bool ok() const { return settings_ && printerData_; }
  const ConflictContext* context() const { return &context_; }
  // The copy becomes the working settings.
  void Commit() {
    // source_ still holds the caller's pointers, which context_ no longer does. No step that can
    // fail lies between the two copies, so settings and printer data change together.
    CopyMemory(source_.settings, settings_, FULL_SETTINGS_BUFFER_BYTES);
    CopyMemory(source_.printerData, printerData_, PRINTER_DATA_BLOCK_BYTES);
  }

 private:
  ConflictContext source_;
  ConflictContext context_;
  LPBYTE settings_ = nullptr;
  LPBYTE printerData_ = nullptr;
};

// A change's text value points into the settings it was read from; once the
// copy is committed the caller's pointer must not be needed again, so a
// text change is kept in a block of its own.
class ChangeValue {
 public:
  // The terminator is copied too: a text of 5 characters takes 12 bytes. A value that is not a
  // text is kept by pointer and must outlive this object. When the block cannot be allocated,
  // get() returns null although a value was given, which HandleSettingConflict treats as a
  // failure.
  ChangeValue(WORD type, LPCVOID value) {
    if (type == SETTING_TYPE_TEXT && value) {
      LPCWSTR text = static_cast<LPCWSTR>(value);
      int n = lstrlenW(text);
      text_ = static_cast<LPWSTR>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(n) + 1) * sizeof(WCHAR)));
      if (text_) CopyMemory(text_, text, (static_cast<SIZE_T>(n) + 1) * sizeof(WCHAR));
      value_ = text_;
    } else {
      value_ = value;
    }
  }
  ~ChangeValue() {
    if (text_) GlobalFree(text_);
  }
  ChangeValue(const ChangeValue&) = delete;
  ChangeValue& operator=(const ChangeValue&) = delete;
  LPCVOID get() const { return value_; }

 private:
  LPWSTR text_ = nullptr;
  LPCVOID value_ = nullptr;
};

// False for a setting that cannot be read and for text and LOGFONT settings, which have no number.
// On success `type` is the setting's own type, which WriteNumber needs to store a value in the
// same form.
bool ReadNumber(const ConflictContext* context, WORD id, WORD* type, LONG* value) {
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, context->settings, context->printerData, type, &length, &slot) != DEVICE_DATA_OK)
    return false;
  if (*type == SETTING_TYPE_TEXT || *type == SETTING_TYPE_LOGFONT) return false;
  *value = ReadTypedInt(*type, &slot);
  return true;
}

// The number is first converted to the setting's type in a local slot, and ConflictSetValue gets
// the address of that slot. A type that StoreTypedValue rejects gives CONFLICT_FAILED with nothing
// written.
WORD WriteNumber(const ConflictContext* context, WORD id, WORD type, LONG value) {
  SETTING_VALUE slot = 0;
  if (!StoreTypedValue(type, &slot, &value)) return CONFLICT_FAILED;
  SettingChange change{id, type, &slot};
  return ConflictSetValue(context, &change);
}

}  // namespace

// Without a session `flags` is not touched, so the result must be tested before the flags are
// used.
BOOL GetWindowUnitFlags(HWND window, DWORD flags[2]) {
  UiSession* ui = GetUiSession(window);
  if (!ui) return FALSE;
  return GetUnitModeFlags(ui, flags);
}

// A setting without a row gets 0x4, which asks with the verdict's message. Setting 295 with a new
// value gives 0x84, as its flagsB lacks bit 0x2, and without one 0x1, which the dispatcher
// refuses. Setting 451 gives 0x8 either way.
WORD ConflictHandlingFlags(WORD settingId, BOOL hasNewValue) {
  WORD a = 0x4, b = 0x2;
  for (const HandlingRow* row = kHandlingRows; row->settingId != 0; ++row)
    if (row->settingId == settingId) {
      a = row->flagsA;
      b = row->flagsB;
      break;
    }
  return ((b & 0x2) || !hasNewValue) ? a : b;
}

// Kind 3, a scaled length, sets both flags. CONFLICT_RECORD_INCHES alone converts nothing:
// CheckValueRange also wants unitKind 1 in the record.
WORD ConflictRecordFlagsOfSource(WORD kind) {
  if (kind == 4) return 0;  // no numeric edit shows the setting
  WORD flags = 0;
  // A scaled value is shown in its displayed form (tenths as units); a
  // length in the displayed unit, which may be inches.
  if (kind & 1) flags |= CONFLICT_RECORD_DISPLAY_FORM;
  if (kind & 2) flags |= CONFLICT_RECORD_INCHES;
  return flags;
}

// The result is TRUE on every path; kind 4, set before the search, is what tells that no numeric
// edit was found. The first match on the active page wins. Mode 1 takes an item in which
// FindItemSetting finds the setting, another mode only an item whose selected setting it is.
BOOL FindConflictSourceItem(HWND window, WORD mode, WORD settingId, DWORD* valueId, WORD* kind) {
  if (valueId) *valueId = 0;
  if (kind) *kind = 4;
  UiSession* ui = GetUiSession(window);
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (!ui || !GetPageItemTable(window, ui->activePage, &controls, &count) || !controls) return TRUE;
  for (LONG i = 0; i < count; ++i) {
    const ControlDescriptor* item = &controls[i];
    if (item->controlType != CONTROL_TYPE_NUMERIC_EDIT) continue;
    LONG position = 0;
    bool shows = mode == 1 ? FindItemSetting(item, settingId, &position) != FALSE
                           : GetSelectedSettingId(window, item) == settingId;
    if (!shows) continue;
    // The edit's parameter block: a length shown in the displayed unit is
    // kind 2, one more when its unit record scales the value; the value id
    // is the record's decimals.
    auto slot = static_cast<NumericEditSlot*>(item->params);
    // The item holds the address of a slot that in turn holds the block's address, and either may
    // be null. An edit without a block gives kind 0, not the kind 4 of a missing edit.
    const NumericEditParams* params = slot ? *slot : nullptr;
    WORD found = 0;
    if (params) {
      found = (params->flags & NUMERIC_LENGTH) ? 2 : 0;
      if (params->unit && params->unit->scale) found = static_cast<WORD>(found + 1);
      if (valueId && params->unit) *valueId = static_cast<DWORD>(params->unit->decimals);
    }
    if (kind) *kind = found;
    return TRUE;
  }
  return TRUE;
}

// resolutionKind is the outKind of ConflictRuleDispatch: 1 shows the verdict's message, 2 the
// allowed range, 3 that there is no room for another stamp, 4 the verdict's message and then the
// poster check. Only RESOLVE_ACCEPT makes HandleSettingConflict write the change.
WORD AskConflictResolution(HWND window, HANDLE printer, const ConflictContext* context, const SettingChange* change,
                           ConflictList* list, WORD resolutionKind, ConflictMessageRecord* record,
                           const ConflictRuleData* ruleData) {
  (void)printer;
  ConflictRuleData data{};
  if (ruleData) data = *ruleData;
  DWORD unitFlags[2] = {};
  if (!GetWindowUnitFlags(window, unitFlags)) return RESOLVE_FAILED;
  switch (resolutionKind) {
    case 1:
      return ConflictResolveStep(window, context, change, nullptr, nullptr, list);
    case 2: {
      // A missing record is replaced by a zeroed one and a divisor of 0 by 1. The change is
      // refused whether or not the message could be shown.
      ConflictMessageRecord none{};
      const ConflictMessageRecord* r = record ? record : &none;
      ShowConflictWarning(window, context, r->divisor ? r->divisor : 1, r->integral, change->settingId, r,
                          r->valueType, r->minimum, r->maximum, unitFlags);
      return RESOLVE_REFUSED;
    }
    case 3: {
      WCHAR text[128];
      if (LoadStringW(GetResourceModule(), IDS_STAMP_COUNT_FULL, text, 128) > 0)
        ShowConflictBox(window, GetResourceModule(), text, MB_OK | MB_ICONWARNING);
      return RESOLVE_ACCEPT_MARK;
    }
    case 4: {
      // The poster check runs only after the conflict itself was accepted; otherwise a user who
      // has just declined would be asked again.
      WORD step = ConflictResolveStep(window, context, change, nullptr, nullptr, list);
      if (step != RESOLVE_ACCEPT) return step;
      return ConflictAutoResolve(window, context, change);
    }
    default:
      return RESOLVE_REFUSED;
  }
}

// Writes in a fixed order: the new value, the actions of the fired records, then the resolved
// values, so a later write to the same setting wins. RESOLVE_REFUSED means there was nothing to
// write. A failure midway leaves the earlier writes in place, so `context` must be a copy that can
// be dropped.
WORD ApplyResolvedValues(const ConflictContext* context, const SettingChange* change, WORD count,
                         const ResolvedValue* values, ChangedIdList* changed, ConflictList* list) {
  if (!context || !change || !changed || !list) return RESOLVE_FAILED;
  WORD result = RESOLVE_REFUSED;
  if (change->value) {
    WORD status = ConflictSetValue(context, change);
    if (status != CONFLICT_OK) return status;
    if (AddChangedId(changed, change->settingId) != CONFLICT_OK) return RESOLVE_FAILED;
    result = RESOLVE_DONE;
  }
  if (list->kind != 0) {
    WORD n0 = list->firedCount, n1 = list->firedCount8;
    const WORD* r0 = ConflictIds(list->firedInline, list->firedHeap, n0, CONFLICT_FIRED_ROOM);
    const WORD* r1 = ConflictIds(list->firedInline8, list->firedHeap8, n1, CONFLICT_FIRED_ROOM);
    // Selector 1 goes with the first list and 0 with the second, as in BuildChangeLines; swapped,
    // the numbers would be read as records of the other kind. RESOLVE_REFUSED only says that no
    // action wrote anything and is no error here.
    if (ConflictCheckList(1, context, changed, n0, r0) == RESOLVE_FAILED) return RESOLVE_FAILED;
    if (ConflictCheckList(0, context, changed, n1, r1) == RESOLVE_FAILED) return RESOLVE_FAILED;
    result = RESOLVE_DONE;
  }
  if (count > 0) {
    WORD status = ConflictCheckItems(context, changed, count, values);
    if (status != RESOLVE_DONE) return status == RESOLVE_REFUSED ? RESOLVE_FAILED : status;
    result = RESOLVE_DONE;
  }
  return result;
}

// Returns 0 when the orders were derived and written, otherwise 1 or the status of the failed
// write; HandleSettingConflict drops the copy for any value but 0. It takes part only in changes
// of 7 (orientation) and 295 (pages per sheet).
WORD DeriveDependentSettings(const ConflictContext* context, const SettingChange* change, ChangedIdList* changed) {
  if (!context || !change) return 1;
  if (change->settingId != 7 && change->settingId != 295) return 1;
  WORD type = 0;
  LONG pages = 0, orientation = 0, pageOrder = 0;
  if (!ReadNumber(context, 295, &type, &pages) || !ReadNumber(context, 7, &type, &orientation)) return 1;
  // The change's own value goes before the stored one, so the result is the same whether or not
  // the change was already written.
  if (change->value) {
    LONG value = ReadTypedInt(change->valueType, change->value);
    if (change->settingId == 7)
      orientation = value;
    else
      pages = value;
  }
  if (!ReadNumber(context, 325, &type, &pageOrder)) return 1;
  LayoutRecord layout{static_cast<SHORT>(orientation), static_cast<WORD>(pages), static_cast<WORD>(pageOrder)};
  WORD order = 0;
  if (GetNupOrder(&layout, &order) != 0) return 1;
  WORD status = WriteNumber(context, 267, SETTING_TYPE_WORD, order);
  if (status != CONFLICT_OK) return status;
  AddChangedId(changed, 267);
  // Each pair is a source and a target: the code in 326 gives 320, and the code in 344 gives 341.
  // Orientation and page count stay in `layout`; only its order is replaced for each pair.
  const WORD derived[2][2] = {{326, 320}, {344, 341}};
  for (const auto& pair : derived) {
    LONG code = 0;
    if (!ReadNumber(context, pair[0], &type, &code)) return 1;
    layout.order = static_cast<WORD>(code);
    WORD value = 0;
    if (DeriveNupOrderSetting(pair[1], &layout, &value) != 0) return 1;
    WORD targetType = 0;
    LONG old = 0;
    // The target is read for its type, so that the derived value is stored in the form the setting
    // already has.
    if (!ReadNumber(context, pair[1], &targetType, &old)) return 1;
    status = WriteNumber(context, pair[1], targetType, value);
    if (status != CONFLICT_OK) return status;
    AddChangedId(changed, pair[1]);
  }
  return 0;
}

// Runs a change from check to commit: compare, dispatch by rule kind, ask, apply on the copy,
// derive, commit. `changed` receives an id list ended by 0 only with RESOLVE_DONE; the block comes
// from GlobalAlloc and passes to the caller.
WORD HandleSettingConflict(HWND window, HANDLE printer, WORD mode, ModelHandle* model, PDEVMODEW settings,
                           LPVOID printerData, WORD settingId, WORD valueType, LPCVOID newValue, WORD** changed,
                           ConflictList* list) {
  if (!window || !settings || !printerData || !list || !changed || !model) return RESOLVE_FAILED;
  ConflictContext working{model->model, model->partner, settings, printerData};
  if (newValue) {
    // A new value equal to the current one ends here as refused, except for 263 and 266, which go
    // through the whole handling even when equal.
    WORD compared = ConflictCompareValue(&working, settingId, valueType, newValue);
    if (compared == RULE_COMPARE_TRUE) {
      if (settingId != 263 && settingId != 266) return RESOLVE_REFUSED;
    } else if (compared != RULE_COMPARE_FALSE) {
      return RESOLVE_FAILED;
    }
  }
  *changed = nullptr;
  if (settingId == 0) return RESOLVE_FAILED;

  WORD flags = ConflictHandlingFlags(settingId, newValue != nullptr);
  ConflictMessageRecord record{};
  if (flags & CONFLICT_FLAG_NUMERIC_SOURCE) {
    UiSession* ui = GetUiSession(window);
    if (ui && ui->displayedUnit == 1) record.unitKind = 1;
    DWORD valueId = 0;
    WORD kind = 4;
    // Changes from CONFLICT_FROM_DEFAULT search by any setting an edit holds, others by the one it
    // has selected.
    FindConflictSourceItem(window, mode == CONFLICT_FROM_DEFAULT ? 1 : 0, settingId, &valueId, &kind);
    record.controlFlags |= ConflictRecordFlagsOfSource(kind);
    if (HasBuiltInRange(settingId)) record.controlFlags |= CONFLICT_RECORD_BUILTIN_RANGES;
  }

  WorkingCopy copy(working);
  ChangeValue value(valueType, newValue);
  if (!copy.ok() || (newValue && !value.get())) return RESOLVE_FAILED;
  SettingChange change{settingId, valueType, value.get()};
  const ConflictContext* context = copy.context();

  WORD outKind = 1;
  WORD result = ConflictRuleDispatch(printer, model, context, &change, list, flags, &outKind, &record);
  LPWSTR stampConflict = nullptr, stampChange = nullptr;
  ResolvedValue resolved[2] = {};
  WORD resolvedCount = 0;
  // Only RESOLVE_ASK leads to a message. RESOLVE_ACCEPT goes straight to the writing below, and
  // other results pass through to the caller.
  if (result == RESOLVE_ASK) {
    bool settled = false;
    if (flags & CONFLICT_FLAG_STAMP_RULE) {
      // A result of 0 means that no stamp is concerned; `settled` then stays false and the normal
      // question follows.
      WORD stamp = ConflictStampRule(context, &change, &stampConflict, &stampChange, resolved);
      if (stamp == RESOLVE_FAILED || stamp == RESOLVE_NO_MEMORY) {
        result = RESOLVE_FAILED;
        settled = true;
      } else if (stamp != 0) {
        // The stamp goes with the change: the user is asked with the stamp's
        // lines, at least as a conflict with automatic changes.
        ConflictList asked{};
        // The kind is raised on a copy of the verdict, because ApplyResolvedValues and the check
        // for kind 9 below still need the original kind of `list`.
        if (CopyConflictList(&asked, list) != CONFLICT_OK) {
          result = RESOLVE_FAILED;
        } else {
          if (asked.kind == 0 || asked.kind == 4 || asked.kind == 9) asked.kind = 3;
          result = ConflictResolveStep(window, context, &change, stampConflict, stampChange, &asked);
          ClearConflictList(&asked);
          // The two stamp values are written only if the user agreed; with a count of 0
          // ApplyResolvedValues ignores them.
          if (result == RESOLVE_ACCEPT) resolvedCount = 2;
        }
        settled = true;
      }
    }
    if (!settled) result = AskConflictResolution(window, printer, context, &change, list, outKind, &record, nullptr);
  }

  ChangedIdList ids{};
  if (result == RESOLVE_ACCEPT) {
    result = ApplyResolvedValues(context, &change, resolvedCount, resolved, &ids, list);
    if (result == RESOLVE_DONE && (flags & CONFLICT_FLAG_DERIVE_NUP)) {
      if (DeriveDependentSettings(context, &change, &ids) != 0) result = RESOLVE_FAILED;
    }
    if (result == RESOLVE_DONE && list->kind == 9) ConflictIgnore(window, context, &change, &ids);
  }
  // These lines came from ConflictStampRule and are null when it made none. No return lies between
  // that call and this point, so they are freed on each path.
  if (stampConflict) GlobalFree(stampConflict);
  if (stampChange) GlobalFree(stampChange);

  if (result == RESOLVE_DONE) {
    // The result block is allocated before Commit, so running out of memory still leaves the
    // working settings as they were. Three ids take 8 bytes with the closing 0.
    auto out = static_cast<WORD*>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(ids.count) + 1) * sizeof(WORD)));
    if (!out) {
      result = RESOLVE_NO_MEMORY;
    } else {
      CopyMemory(out, ChangedIds(&ids), ids.count * sizeof(WORD));
      out[ids.count] = 0;
      copy.Commit();
      *changed = out;
    }
  }
  FreeChangedIds(&ids);
  return result == RESOLVE_NO_MEMORY ? RESOLVE_FAILED : result;
}
