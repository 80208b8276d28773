// The conflict engine's services for the settings interface: the rule kind
// of a control, range checks, the message of each resolution kind, the
// stamp and poster rules and the writing of a rule's value lists.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "conflict-internal.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/stamp-store.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/ui-units.h"

namespace {

using Text = std::u16string;

// The settings of the paper bits of a verdict, in bit order.
constexpr WORD kPaperBitSettings[] = {8, 262, 13, 265, 389, 266, 410, 411, 407, 408, 409, 333};

// Settings never listed among the automatic changes.
bool IsHiddenChange(WORD id) { return id == 346 || id == 348 || id == 8205 || id == 391; }

// The record numbers of a verdict's fired constraints of list 0 or 1.
const WORD* FiredRecords(const ConflictList* list, bool second, WORD* count) {
  // The second list holds numbers of DDD_KIND_CONSTRAINT8 records, the first of
  // DDD_KIND_CONSTRAINT records. The array stays the verdict's own; callers only read it.
  if (second) {
    *count = list->firedCount8;
    return ConflictIds(list->firedInline8, list->firedHeap8, list->firedCount8, CONFLICT_FIRED_ROOM);
  }
  *count = list->firedCount;
  return ConflictIds(list->firedInline, list->firedHeap, list->firedCount, CONFLICT_FIRED_ROOM);
}

// Collects lines of settings with their current values, each setting once.
class LineList {
 public:
  // Only the pointers are kept, so the context and the unit flags must outlive the object.
  LineList(HMODULE module, const ConflictContext* context, const DWORD* unitFlags)
      : module_(module), context_(context), unitFlags_(unitFlags) {}
  // Marks a setting as listed without a line, so that a later Add passes over it. The callers use
  // it for the changed setting, which the message names by itself.
  void Skip(WORD id) { listed_.push_back(id); }
  bool Has(WORD id) const {
    for (WORD listed : listed_)
      if (listed == id) return true;
    return false;
  }
  // Adds the line of `id` (706) from `source` (the context whose value is
  // shown). false when the text could not be made.
  bool Add(WORD id, const ConflictContext* source = nullptr) {
    // A repeated setting and one beyond the limit both count as success; false is kept for a line
    // that could not be formatted. The id is noted before formatting, while added_ grows only for
    // a line with text, so settings with an empty line use up none of the 20 places.
    if (Has(id) || added_ >= CONFLICT_MAX_LINES) return true;
    listed_.push_back(id);
    WCHAR line[CONFLICT_LINE_CHARS];
    if (!FormatSettingValueLine(line, CONFLICT_LINE_CHARS, module_, source ? source : context_, id, IDS_SETTING_LINE,
                                unitFlags_))
      return false;
    if (line[0]) {
      text_ += line;
      ++added_;
    }
    return true;
  }
  // Takes ready-made lines, such as those of the stamp rule, outside the count and the check for
  // repeats. Null adds nothing.
  void Append(LPCWSTR extra) {
    if (extra) text_ += extra;
  }
  const Text& text() const { return text_; }

 private:
  HMODULE module_;
  const ConflictContext* context_;
  const DWORD* unitFlags_;
  std::vector<WORD> listed_;
  int added_ = 0;
  Text text_;
};

// The settings of the conditions of the fired constraints (and of the paper
// checks) with their current values.
bool BuildConflictLines(HMODULE module, const ConflictContext* context, const SettingChange* change,
                        const ConflictList* list, const DWORD* unitFlags, LPCWSTR extra, Text* out) {
  // The fired records give the settings to list: each is read from the model and its conditions
  // are walked. The changed setting is skipped, as it is named in the message itself. One
  // unreadable record makes the whole text fail, and the caller then picks its result without a
  // message.
  LineList lines(module, context, unitFlags);
  lines.Skip(change->settingId);
  // The conditions of the fired constraints of list 0 (a list 1 record's
  // only condition is its trigger: the changed setting itself).
  {
    WORD count = 0;
    const WORD* records = FiredRecords(list, false, &count);
    for (WORD i = 0; i < count; ++i) {
      DddRecord* record = nullptr;
      WORD kind = DDD_KIND_CONSTRAINT;
      if (DddReadRecord(TRUE, context->model, context->partner, kind, records[i], &record) != DDD_OK || !record)
        return false;
      auto* constraint = static_cast<DddConstraintRecord*>(record);
      bool ok = true;
      // A record with flags 4 adds no lines from its conditions.
      if (constraint->flags != 4) {
        for (WORD c = 0; ok && c < constraint->conditions.count; ++c) {
          const DddCondition& condition = constraint->conditions.items[c].condition;
          if (condition.compare == 9) continue;  // paper availability: listed by the paper bits
          ok = lines.Add(condition.settingId);
        }
      }
      // The record is freed before `ok` is looked at, so a failed line does not leak it.
      DddFreeRecord(record, -1);
      if (!ok) return false;
    }
  }
  // Bit n of paperBits stands for entry n of the table: 0x5 has bits 0 and 2 and lists settings 8
  // and 13. A setting already listed through a condition is not repeated.
  for (size_t bit = 0; bit < sizeof kPaperBitSettings / sizeof kPaperBitSettings[0]; ++bit)
    if (list->paperBits & (1u << bit))
      if (!lines.Add(kPaperBitSettings[bit])) return false;
  lines.Append(extra);
  *out = lines.text();
  return true;
}

// A scratch copy of the context's buffers.
class ScratchSettings {
 public:
  // If either block is missing, context_ still points at the caller's buffers, and a write through
  // it would change the real settings; ok() must be checked first. Unlike WorkingCopy there is no
  // way back: whatever is written here is dropped.
  explicit ScratchSettings(const ConflictContext* source) : context_(*source) {
    settings_ = static_cast<LPBYTE>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
    printerData_ = static_cast<LPBYTE>(GlobalAlloc(GPTR, PRINTER_DATA_BLOCK_BYTES));
    if (settings_ && printerData_) {
      CopyMemory(settings_, source->settings, FULL_SETTINGS_BUFFER_BYTES);
      CopyMemory(printerData_, source->printerData, PRINTER_DATA_BLOCK_BYTES);
      context_.settings = reinterpret_cast<PDEVMODEW>(settings_);
      context_.printerData = printerData_;
    }
  }
  ~ScratchSettings() {
    if (settings_) GlobalFree(settings_);
    if (printerData_) GlobalFree(printerData_);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;
  bool ok() const { return settings_ && printerData_; }
  const ConflictContext* context() const { return &context_; }

 private:
  ConflictContext context_;
  LPBYTE settings_ = nullptr;
  LPBYTE printerData_ = nullptr;
};

// The automatic changes the fired constraints would make, shown with the
// values they would get (worked out on a scratch copy).
bool BuildChangeLines(HMODULE module, const ConflictContext* context, const SettingChange* change,
                      const ConflictList* list, const DWORD* unitFlags, LPCWSTR extra, Text* out,
                      Text* changedValue) {
  // Plays the change through to learn its effects: the new value and the actions of the fired
  // records are written to a scratch copy, and the ids they report are listed with the values
  // found there. The caller's settings stay as they are, so the user can still decline.
  ScratchSettings scratch(context);
  if (!scratch.ok()) return false;
  // The new value goes in before the actions, in the same order as ApplyResolvedValues, so that
  // the preview matches what an accepted change will do.
  if (change->value && ConflictSetValue(scratch.context(), change) != CONFLICT_OK) return false;
  ChangedIdList changed{};
  WORD status = RESOLVE_REFUSED;
  WORD n0 = 0, n1 = 0;
  const WORD* r0 = FiredRecords(list, false, &n0);
  const WORD* r1 = FiredRecords(list, true, &n1);
  // RESOLVE_REFUSED from either call means that no action wrote anything; the list of changes is
  // then just shorter or empty. Only RESOLVE_FAILED ends the preview.
  status = ConflictCheckList(1, scratch.context(), &changed, n0, r0);
  if (status != RESOLVE_FAILED) status = ConflictCheckList(0, scratch.context(), &changed, n1, r1);
  if (status == RESOLVE_FAILED) {
    FreeChangedIds(&changed);
    return false;
  }
  // The lines read from the scratch context and so show the values after the change, where
  // BuildConflictLines shows the present ones.
  LineList lines(module, scratch.context(), unitFlags);
  lines.Skip(change->settingId);
  bool ok = true;
  const WORD* ids = ChangedIds(&changed);
  for (WORD i = 0; ok && i < changed.count; ++i)
    if (!IsHiddenChange(ids[i])) ok = lines.Add(ids[i]);
  FreeChangedIds(&changed);
  if (!ok) return false;
  lines.Append(extra);
  *out = lines.text();
  if (changedValue) {
    // What the changed setting itself becomes.
    WCHAR value[CONFLICT_TEXT_CHARS];
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // The setting is read again because an action may have replaced the value just written; the
    // message of kind 5 shows both the wanted value and this one.
    if (DeviceDataGetValue(change->settingId, scratch.context()->settings, scratch.context()->printerData, &type,
                           &length, &slot) != DEVICE_DATA_OK)
      return false;
    // For a text the slot holds the address of the characters, for other types the value itself,
    // so there the slot's own address is passed.
    LPCVOID current = type == SETTING_TYPE_TEXT ? reinterpret_cast<LPCVOID>(static_cast<ULONG_PTR>(slot))
                                                : static_cast<LPCVOID>(&slot);
    if (!current || !FormatConflictText(FALSE, module, scratch.context(), value, change->settingId, current, unitFlags))
      return false;
    *changedValue = value;
  }
  return true;
}

// A message by id whose arguments are all texts.
bool ShowFormatted(HWND window, HMODULE module, UINT id, std::initializer_list<LPCWSTR> args, UINT style,
                   int* answer) {
  // Room for nine arguments and no check: a caller must not pass more. The texts are passed as
  // addresses and must live until the message is formatted.
  ULONG_PTR slots[9] = {};
  int n = 0;
  for (LPCWSTR arg : args) slots[n++] = reinterpret_cast<ULONG_PTR>(arg);
  LPWSTR text = nullptr;
  // The formatted text is allocated by the call and freed below. When formatting fails, `answer`
  // keeps the value it had.
  if (!FormatResourceText(module, &text, 0, id, slots, n)) return false;
  *answer = ShowConflictBox(window, module, text, style);
  GlobalFree(text);
  // An answer of 0 means that no box appeared; a box that the user cancelled still counts as
  // shown.
  return *answer != 0;
}

// The result when a message of a kind cannot be shown.
WORD UnshownResult(SHORT kind) { return (kind == 7 || kind == 8) ? RESOLVE_ACCEPT_MARK : RESOLVE_REFUSED; }

// A 16-bit or 32-bit value of a change, by type.
LONG ChangeNumber(const SettingChange* change) { return ReadTypedInt(change->valueType, change->value); }

}  // namespace

// MessageBoxW also returns 0 when it fails, so 0 stands for "not shown" in every case and cannot
// be mistaken for a button.
int ShowConflictBox(HWND window, HMODULE module, LPCWSTR text, UINT style) {
  WCHAR caption[128];
  if (!text || LoadStringW(module, IDS_CONFLICT_CAPTION, caption, 128) <= 0) return 0;
  return MessageBoxW(window, text, caption, style);
}

// The room given here must be the one AddChangedId uses, or the two would disagree on where the
// ids lie. Take the pointer anew after adding an id.
const WORD* ChangedIds(const ChangedIdList* list) {
  return ConflictIds(list->inlineIds, list->heap, list->count, CONFLICT_IDS_ROOM);
}

WORD AddChangedId(ChangedIdList* list, WORD id) {
  if (!list) return CONFLICT_FAILED;
  return AddConflictId(id, CONFLICT_IDS_ROOM, list->inlineIds, &list->heap, &list->count);
}

// Also called for a zeroed list to which nothing was added, as HandleSettingConflict does after a
// refusal.
void FreeChangedIds(ChangedIdList* list) {
  if (list) FreeConflictIds(&list->heap, &list->count);
}

// RESOLVE_ACCEPT for a value within the bounds, both ends included. Outside them the record is
// filled for ShowConflictWarning, outKind becomes 2 and the result is RESOLVE_ASK. A change
// without a value is refused, since there is nothing to compare.
WORD CheckValueRange(const ConflictContext* context, const SettingChange* change, ConflictMessageRecord* record,
                     WORD* outKind) {
  if (!change || !change->value) return RESOLVE_REFUSED;
  if (!context || !record || !outKind) return RESOLVE_FAILED;
  WORD id = change->settingId;
  // These settings are checked against fixed bounds, without a look at the model. A setting that
  // has the flag but no case here fails, so HasBuiltInRange and this switch must name the same
  // ids.
  if (record->controlFlags & CONFLICT_RECORD_BUILTIN_RANGES) {
    LONG minimum = 0, maximum = 0;
    WORD divisor = 1, stringId = IDS_RANGE_BUILTIN;
    switch (id) {
      case 306: minimum = 7; maximum = 600; break;
      case 359: minimum = 5; maximum = 24; break;
      case 385: minimum = 50; maximum = 240; divisor = 10; break;
      case 309: case 310: case 311:
        minimum = -900; maximum = 900; divisor = 10; stringId = IDS_RANGE_ANGLE;
        break;
      default:
        return RESOLVE_FAILED;
    }
    // The comparison uses stored units, before any division for display: for 385 a value of 240 is
    // accepted and 245 is not, while the message gives 5 to 24.
    LONG value = ChangeNumber(change);
    if (value >= minimum && value <= maximum) return RESOLVE_ACCEPT;
    // With an empty text ShowConflictWarning falls back to the name of the setting.
    if (LoadStringW(GetResourceModule(), stringId, record->text, 128) <= 0) record->text[0] = 0;
    // The angles are shown in tenths with their divisor; the size of 385 is
    // handed out already divided (5 to 24) with divisor 1.
    if (id == 385) {
      record->minimum = minimum / divisor;
      record->maximum = maximum / divisor;
      record->divisor = 1;
    } else if (divisor != 1) {
      record->minimum = minimum / divisor;
      record->maximum = maximum / divisor;
      record->divisor = divisor;
    } else {
      record->minimum = minimum;
      record->maximum = maximum;
      record->divisor = 1;
    }
    record->valueType = change->valueType;
    record->integral = 1;
    *outKind = 2;
    return RESOLVE_ASK;
  }
  // Setting 263 has no range to keep while setting 1281 is 0.
  if (id == 263 && GetSettingAs(context->settings, context->printerData, 1281, SETTING_TYPE_LONG) == 0)
    return RESOLVE_ACCEPT;
  // The bounds are the values of the feature's first and last option.
  DddRecord* feature = nullptr;
  WORD kind = 0;
  if (DddFindFeature(TRUE, context->model, context->partner, id, nullptr, &kind, reinterpret_cast<void**>(&feature)) !=
          DDD_OK ||
      !feature)
    return RESOLVE_FAILED;
  // Only feature records of kinds 3 and 4 are read for option keys; another kind counts as having
  // none and fails. The count is taken before the record is freed.
  WORD optionCount = (kind == 3 || kind == 4) ? static_cast<DddFeatureRecord*>(feature)->optionKeys.count : 0;
  DddFreeRecord(feature, -1);
  if (optionCount == 0) return RESOLVE_FAILED;
  LONG bounds[2] = {};
  // Options are numbered from 1, so the two rounds read option 1 and option optionCount. The check
  // relies on the model listing the smallest value first and the largest last; with a single
  // option both bounds are equal.
  for (int i = 0; i < 2; ++i) {
    LPWSTR name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    WORD length = 0;
    if (DddOptionValueCopy(context->model, context->partner, id, i == 0 ? 1 : optionCount, &name, &value, &type,
                           &length) != DDD_OK ||
        !value) {
      if (name) DddFreeBuffer(name);
      return RESOLVE_FAILED;
    }
    bounds[i] = ReadTypedInt(type == DDD_TYPE_USHORT ? SETTING_TYPE_WORD : type, value);
    // Unsigned types are read again without a sign, so that a USHORT bound of 40000 stays 40000
    // and cannot turn negative.
    if (type == DDD_TYPE_USHORT || type == DDD_TYPE_BYTE || type == DDD_TYPE_ULONG)
      bounds[i] = static_cast<LONG>(ReadTypedUInt(type == DDD_TYPE_BYTE ? SETTING_TYPE_BYTE
                                                  : type == DDD_TYPE_ULONG ? SETTING_TYPE_DWORD
                                                                           : SETTING_TYPE_WORD,
                                                  value));
    if (name) DddFreeBuffer(name);
    DddFreeBuffer(value);
  }
  LONG value = ChangeNumber(change);
  if (value >= bounds[0] && value <= bounds[1]) return RESOLVE_ACCEPT;
  record->text[0] = 0;
  record->minimum = bounds[0];
  record->maximum = bounds[1];
  bool scaled = (record->controlFlags & (CONFLICT_RECORD_DISPLAY_FORM | CONFLICT_RECORD_INCHES)) != 0;
  // Only the bounds for the message are converted; the check above has already used the stored
  // ones. A bound that cannot be scaled keeps its stored value.
  if (record->controlFlags & CONFLICT_RECORD_DISPLAY_FORM) {
    LONG out = 0;
    if (ScaleSettingValue(SCALE_TO_DISPLAYED, id, change->valueType, &bounds[0], &out)) record->minimum = out;
    if (ScaleSettingValue(SCALE_TO_DISPLAYED, id, change->valueType, &bounds[1], &out)) record->maximum = out;
  }
  // The inch conversion works on the result of the scaling above, so the two steps cannot trade
  // places. It needs both the flag from the edit and a session that displays inches (unitKind 1).
  if ((record->controlFlags & CONFLICT_RECORD_INCHES) && record->unitKind == 1) {
    record->minimum = ToInchUnits(record->minimum, id);
    record->maximum = ToInchUnits(record->maximum, id);
  }
  // Two decimals give a divisor of 100. The limit of four keeps it within a WORD: 10000 fits,
  // 100000 would not.
  if (scaled && record->decimals > 0 && record->decimals < 5) {
    WORD divisor = 1;
    for (DWORD d = 0; d < record->decimals; ++d) divisor = static_cast<WORD>(divisor * 10);
    record->divisor = divisor;
    record->integral = 0;
  } else {
    record->divisor = 1;
    record->integral = 1;
  }
  record->valueType = SETTING_TYPE_INT;
  *outKind = 2;
  return RESOLVE_ASK;
}

// Decides by rule kind alone, without a message. RESOLVE_ASK hands the choice to
// AskConflictResolution, and outKind tells it which message to use; 1 is set first and holds
// unless a case changes it.
WORD ConflictRuleDispatch(HANDLE printer, ModelHandle* model, const ConflictContext* context,
                          const SettingChange* change, ConflictList* list, WORD ruleKind, WORD* outKind,
                          ConflictMessageRecord* record) {
  (void)list;
  if (!context || !change || !outKind) return RESOLVE_FAILED;
  *outKind = 1;
  switch (ruleKind) {
    // Reached for settings 295 and 7 when the change has no new value.
    case 1:
      return RESOLVE_REFUSED;
    case 8:
      return CheckValueRange(context, change, record, outKind);
    // Two checks in a row: a value out of range ends here with its own message (outKind 2), and
    // one within range still has to pass the question about the verdict.
    case 12: {
      WORD result = CheckValueRange(context, change, record, outKind);
      if (result != RESOLVE_ACCEPT) return result;
      *outKind = 1;
      return RESOLVE_ASK;
    }
    case 4:
    case 36:
    case 132:
      return RESOLVE_ASK;
    case 16: {
      // 0x9001 is row 36865 of the handling table. With 31 user stamps the answer is a plain
      // refusal; from 32 on the message that no more fit is asked for (outKind 3).
      if (change->settingId == 272) return RESOLVE_ACCEPT;
      if (change->settingId != 0x9001) return RESOLVE_FAILED;
      WORD count = 0;
      if (CountUserStamps(printer, &count, model) != 1) return RESOLVE_FAILED;
      if (count < 32) return RESOLVE_REFUSED;
      *outKind = 3;
      return RESOLVE_ASK;
    }
    // The question of kind 4 adds the poster check to the verdict's message.
    case 68:
    case 100:
      *outKind = 4;
      return RESOLVE_ASK;
    default:
      return RESOLVE_FAILED;
  }
}

// Turns the verdict's kind into a message and the user's answer into a result. The extra lines may
// be null; they carry the stamp's lines into the two lists. Nothing is written to the settings
// here: after RESOLVE_ACCEPT the caller applies the change.
WORD ConflictResolveStep(HWND window, const ConflictContext* context, const SettingChange* change,
                         LPCWSTR extraConflictLines, LPCWSTR extraChangeLines, ConflictList* list) {
  if (!context || !change || !list) return RESOLVE_FAILED;
  SHORT kind = list->kind;
  switch (kind) {
    // These kinds need no consent. For kind 9 the user is told afterwards by ConflictIgnore, once
    // the changes have been made.
    case 0:
    case 4:
    case 9:
      return RESOLVE_ACCEPT;
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
      break;
    default:
      return RESOLVE_FAILED;
  }
  DWORD unitFlags[2] = {};
  // Without a message the outcome must not depend on an answer: kinds 7 and 8 give
  // RESOLVE_ACCEPT_MARK, the others a refusal.
  if (!GetWindowUnitFlags(window, unitFlags)) return UnshownResult(kind);
  HMODULE module = GetResourceModule();
  WCHAR name[CONFLICT_TEXT_CHARS];
  WCHAR value[CONFLICT_TEXT_CHARS] = {};
  if (!FormatConflictText(FALSE, module, context, name, change->settingId, nullptr, unitFlags))
    return UnshownResult(kind);
  if (change->value && !FormatConflictText(TRUE, module, context, value, change->settingId, change->value, unitFlags))
    return UnshownResult(kind);
  int answer = 0;
  Text conflicts, changes, becomes;
  switch (kind) {
    case 2:
      // Kind 2 only informs, so the change is refused whether or not the box appeared.
      if (!BuildConflictLines(module, context, change, list, unitFlags, extraConflictLines, &conflicts))
        return RESOLVE_REFUSED;
      if (change->value)
        ShowFormatted(window, module, IDS_CONFLICT, {name, value, conflicts.c_str()}, MB_OK | MB_ICONWARNING, &answer);
      else
        ShowFormatted(window, module, IDS_CONFLICT_NO_VALUE, {name, conflicts.c_str()}, MB_OK | MB_ICONWARNING,
                      &answer);
      return RESOLVE_REFUSED;
    case 3:
    case 8: {
      // Kinds 3 and 8 ask the same question and differ in what Cancel means: kind 3 refuses, kind
      // 8 returns RESOLVE_ACCEPT_MARK. A message that cannot be built or shown counts as Cancel.
      WORD declined = kind == 3 ? RESOLVE_REFUSED : RESOLVE_ACCEPT_MARK;
      if (!BuildConflictLines(module, context, change, list, unitFlags, extraConflictLines, &conflicts) ||
          !BuildChangeLines(module, context, change, list, unitFlags, extraChangeLines, &changes, nullptr))
        return declined;
      // A change without a value has its own message with one argument fewer; an empty text in
      // that place would leave a gap in the sentence.
      bool shown =
          change->value
              ? ShowFormatted(window, module, IDS_CONFLICT_WITH_CHANGES,
                              {name, value, conflicts.c_str(), changes.c_str()}, MB_OKCANCEL | MB_ICONINFORMATION,
                              &answer)
              : ShowFormatted(window, module, IDS_CONFLICT_WITH_CHANGES_NO_VALUE,
                              {name, conflicts.c_str(), changes.c_str()}, MB_OKCANCEL | MB_ICONINFORMATION, &answer);
      return shown && answer == IDOK ? RESOLVE_ACCEPT : declined;
    }
    case 5:
      if (!BuildChangeLines(module, context, change, list, unitFlags, extraChangeLines, &changes, &becomes))
        return RESOLVE_REFUSED;
      // `value` is what the user asked for and `becomes` what the setting holds after the
      // automatic changes. Only OK in a box that was really shown accepts.
      return ShowFormatted(window, module, IDS_AUTO_CHANGE, {name, value, becomes.c_str(), changes.c_str()},
                           MB_OKCANCEL | MB_ICONINFORMATION, &answer) &&
                     answer == IDOK
                 ? RESOLVE_ACCEPT
                 : RESOLVE_REFUSED;
    case 7:
      // Kind 7 is a warning without a choice; if its lines cannot be made it is left out and the
      // result stays the same.
      if (BuildConflictLines(module, context, change, list, unitFlags, extraConflictLines, &conflicts))
        ShowFormatted(window, module, IDS_WARNING_CONDITIONS, {name, conflicts.c_str()}, MB_OK | MB_ICONWARNING,
                      &answer);
      return RESOLVE_ACCEPT_MARK;
    default:  // 10 to 13
      ShowFormatted(window, module, kind <= 11 ? IDS_VALUE_CONFLICT : IDS_VALUE_CONFLICT_B, {name, value},
                    MB_OK | MB_ICONWARNING, &answer);
      return RESOLVE_REFUSED;
  }
}

// Applies the actions of `n` records in order and adds the settings they wrote to `changed`, which
// may be null. RESOLVE_DONE means that at least one record wrote something, RESOLVE_REFUSED that
// none did. The writes of earlier records stay when a later one fails, so both callers pass the
// context of a copy.
WORD ConflictCheckList(WORD selector, const ConflictContext* context, ChangedIdList* changed, WORD n,
                       const WORD* records) {
  if (!context) return RESOLVE_FAILED;
  if (n == 0) return RESOLVE_REFUSED;
  if (!records) return RESOLVE_FAILED;
  WORD kind = selector ? DDD_KIND_CONSTRAINT : DDD_KIND_CONSTRAINT8;
  bool written = false;
  for (WORD i = 0; i < n; ++i) {
    DddRecord* record = nullptr;
    if (DddReadRecord(TRUE, context->model, context->partner, kind, records[i], &record) != DDD_OK || !record)
      return RESOLVE_FAILED;
    // Each record gets a fresh set, which is freed on each way out of the round.
    ConflictIdSet ids{};
    WORD status = ApplyConstraintActions(context, static_cast<DddConstraintRecord*>(record), &ids);
    DddFreeRecord(record, -1);
    if (status == CONFLICT_FAILED) {
      FreeConflictSet(&ids);
      return RESOLVE_FAILED;
    }
    const WORD* written_ids = ConflictSetIds(&ids);
    for (WORD k = 0; k < ids.count; ++k)
      if (changed && AddChangedId(changed, written_ids[k]) != CONFLICT_OK) {
        FreeConflictSet(&ids);
        return RESOLVE_FAILED;
      }
    FreeConflictSet(&ids);
    // A record can succeed without writing, for instance after others have; one that wrote is
    // enough for RESOLVE_DONE.
    if (status == CONFLICT_ACTIONS_WRITTEN) written = true;
  }
  return written ? RESOLVE_DONE : RESOLVE_REFUSED;
}

// Writes the values in order and stops at the first one that is not accepted, returning its
// status; the values before it stay written.
WORD ConflictCheckItems(const ConflictContext* context, ChangedIdList* changed, WORD n, const ResolvedValue* items) {
  if (!context) return RESOLVE_FAILED;
  if (n == 0) return RESOLVE_REFUSED;
  if (!items) return RESOLVE_FAILED;
  for (WORD i = 0; i < n; ++i) {
    SettingChange item{items[i].settingId, items[i].valueType, items[i].value};
    WORD status = ConflictSetValue(context, &item);
    if (status != CONFLICT_OK) return status;
    if (changed && AddChangedId(changed, items[i].settingId) != CONFLICT_OK) return RESOLVE_FAILED;
  }
  return RESOLVE_DONE;
}

// Purely a notice: the result is RESOLVE_DONE even when the box cannot be shown, since the changes
// are already made and a missing message must not undo them.
WORD ConflictIgnore(HWND window, const ConflictContext* context, const SettingChange* change,
                    const ChangedIdList* changed) {
  // The forced changes the accepted change brought are shown once.
  DWORD unitFlags[2] = {};
  if (!context || !changed || !GetWindowUnitFlags(window, unitFlags)) return RESOLVE_DONE;
  HMODULE module = GetResourceModule();
  LineList lines(module, context, unitFlags);
  if (change) lines.Skip(change->settingId);
  const WORD* ids = ChangedIds(changed);
  // One line that cannot be formatted cancels the whole notice, so an incomplete list is not
  // shown.
  for (WORD i = 0; i < changed->count; ++i)
    if (!IsHiddenChange(ids[i]) && !lines.Add(ids[i])) return RESOLVE_DONE;
  // Nothing to tell when only hidden settings or the changed setting itself were touched.
  if (lines.text().empty()) return RESOLVE_DONE;
  int answer = 0;
  ShowFormatted(window, module, IDS_FORCED_CHANGES, {lines.text().c_str()}, MB_OK | MB_ICONINFORMATION, &answer);
  return RESOLVE_DONE;
}

// Finds out whether the change would drop a selected stamp. 0 means no stamp is concerned,
// RESOLVE_REFUSED that the two lines and the two values were handed out. The caller frees the
// lines with GlobalFree and writes the values only after the user agreed.
WORD ConflictStampRule(const ConflictContext* context, const SettingChange* change, LPWSTR* conflictLine,
                       LPWSTR* changeLine, ResolvedValue changes[2]) {
  if (!context || !change || !conflictLine || !changeLine || !changes) return RESOLVE_FAILED;
  *conflictLine = nullptr;
  *changeLine = nullptr;
  if (change->settingId != 296 && change->settingId != 321) return 0;
  // Setting 321 matters only when it is set to 1; setting 296 matters for any change.
  if (change->settingId == 321 && (!change->value || ChangeNumber(change) != 1)) return 0;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(297, context->settings, context->printerData, &type, &length, &slot) != DEVICE_DATA_OK ||
      type != SETTING_TYPE_TEXT)
    return RESOLVE_FAILED;
  auto stampName = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
  // An empty name in 297 means that no stamp is selected, so there is nothing to lose.
  if (!stampName || !*stampName) return 0;
  HMODULE module = GetResourceModule();
  WCHAR label[64] = {}, none[64] = {};
  LoadStringW(module, IDS_STAMP_LINE_LABEL, label, 64);
  LoadStringW(module, IDS_STAMP_LINE_VALUE, none, 64);
  // The first line shows the stamp as it is now, for the list of conflicts; the second shows the
  // text that stands for no stamp, for the list of changes. Both start with a line break and a
  // tab, so they can be appended as they are.
  Text first = Text(u"\n\t") + label + u" : " + stampName;
  Text second = Text(u"\n\t") + label + u" : " + none;
  auto a = static_cast<LPWSTR>(GlobalAlloc(GPTR, (first.size() + 1) * sizeof(WCHAR)));
  auto b = static_cast<LPWSTR>(GlobalAlloc(GPTR, (second.size() + 1) * sizeof(WCHAR)));
  // Both lines or none: the outputs are assigned only after this check and stay null on failure.
  if (!a || !b) {
    if (a) GlobalFree(a);
    if (b) GlobalFree(b);
    return RESOLVE_NO_MEMORY;
  }
  CopyMemory(a, first.c_str(), (first.size() + 1) * sizeof(WCHAR));
  CopyMemory(b, second.c_str(), (second.size() + 1) * sizeof(WCHAR));
  *conflictLine = a;
  *changeLine = b;
  // Static, because the pointers in `changes` are used after this function has returned. The
  // const_cast only satisfies the field's type; the text must not be written to.
  static const WCHAR kEmpty[] = u"";
  changes[0] = {297, SETTING_TYPE_TEXT, const_cast<LPWSTR>(kEmpty)};
  changes[1] = {299, SETTING_TYPE_TEXT, const_cast<LPWSTR>(kEmpty)};
  return RESOLVE_REFUSED;  // 3: texts and changes handed out
}

// Changes no setting, whatever the name suggests: it checks the poster size and tells the user
// when it does not fit. The box has only an OK button, so a misfit is accepted once the message
// was shown and refused when it could not be.
WORD ConflictAutoResolve(HWND window, const ConflictContext* context, const SettingChange* change) {
  if (!context || !change) return RESOLVE_FAILED;
  ConflictIdSet related{};
  WORD fit = CheckPosterFit(context, change, &related);
  if (fit == POSTER_FITS) {
    FreeConflictSet(&related);
    return RESOLVE_ACCEPT;
  }
  // Anything but the two misfits is an error of the check itself. The set is freed on this path
  // too, as it may already hold ids.
  if (fit != POSTER_TOO_SMALL && fit != POSTER_TOO_LARGE) {
    FreeConflictSet(&related);
    return RESOLVE_FAILED;
  }
  DWORD unitFlags[2] = {};
  WORD result = RESOLVE_REFUSED;
  if (GetWindowUnitFlags(window, unitFlags)) {
    HMODULE module = GetResourceModule();
    WCHAR name[CONFLICT_TEXT_CHARS], value[CONFLICT_TEXT_CHARS] = {};
    LineList lines(module, context, unitFlags);
    lines.Skip(change->settingId);
    bool ok = FormatConflictText(FALSE, module, context, name, change->settingId, nullptr, unitFlags) &&
              (!change->value || FormatConflictText(FALSE, module, context, value, change->settingId, change->value,
                                                    unitFlags));
    const WORD* ids = ConflictSetIds(&related);
    // The settings that decide the poster size are listed with their present values, the changed
    // one left out.
    for (WORD i = 0; ok && i < related.count; ++i) ok = lines.Add(ids[i]);
    int answer = 0;
    if (ok &&
        ShowFormatted(window, module, fit == POSTER_TOO_SMALL ? IDS_POSTER_TOO_SMALL_SETTING : IDS_POSTER_TOO_LARGE_SETTING,
                      {name, value, lines.text().c_str()}, MB_OK | MB_ICONINFORMATION, &answer) &&
        answer == IDOK)
      result = RESOLVE_ACCEPT;
  }
  FreeConflictSet(&related);
  return result;
}

// 0 when the message was shown, 1 when not. A text in the record goes before the setting's name,
// which is how the built-in ranges bring their own wording. Both bounds are formatted with the
// same divisor, so they must be in the same unit.
WORD ShowConflictWarning(HWND window, const ConflictContext* context, WORD divisor, DWORD integral, WORD settingId,
                         const ConflictMessageRecord* record, WORD valueType, LONG minimum, LONG maximum,
                         const DWORD unitFlags[2]) {
  if (!context) return 1;
  HMODULE module = GetResourceModule();
  WCHAR name[CONFLICT_TEXT_CHARS];
  if (record && record->text[0]) {
    lstrcpynW(name, record->text, CONFLICT_TEXT_CHARS);
  } else if (!FormatConflictText(FALSE, module, context, name, settingId, nullptr, unitFlags)) {
    return 1;
  }
  WCHAR low[32], high[32];
  if (!FormatScaledNumber(minimum, divisor, valueType, integral, low, 32) ||
      !FormatScaledNumber(maximum, divisor, valueType, integral, high, 32))
    return 1;
  int answer = 0;
  if (!ShowFormatted(window, module, IDS_VALUE_OUT_OF_RANGE, {name, low, high}, MB_OK | MB_ICONWARNING, &answer))
    return 1;
  return 0;
}

namespace {

// Copies `text` into a new block of `bytes` bytes (GlobalAlloc), cut to fit.
LPWSTR CopyToBlock(const Text& text, SIZE_T bytes) {
  auto block = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
  if (!block) return nullptr;
  // One character is kept for the terminator: 20 bytes hold 9 characters and the closing 0.
  // `bytes` must be at least 2, or the subtraction would wrap around.
  SIZE_T room = bytes / sizeof(WCHAR) - 1;
  SIZE_T n = text.size() < room ? text.size() : room;
  CopyMemory(block, text.data(), n * sizeof(WCHAR));
  block[n] = 0;
  return block;
}

// Settings of the session's own bookkeeping, never listed as changed.
bool IsUnlistedSetting(WORD id) { return id == 346 || id == 348 || id == 8205 || id == 443; }

}  // namespace

// RESOLVE_NOTHING when the poster fits, RESOLVE_ASK with a text when it does not, RESOLVE_FAILED
// otherwise. The text is a GlobalAlloc block that passes to the caller; it stays null with the
// other results.
WORD ConflictSummary(HMODULE module, ModelHandle* model, const ConflictContext* context, const DWORD unitFlags[2],
                     LPWSTR* text) {
  (void)model;
  if (!text) return RESOLVE_FAILED;
  *text = nullptr;
  if (!context || !unitFlags) return RESOLVE_FAILED;
  ConflictIdSet related{};
  // Without a change the check judges the settings as they stand.
  WORD fit = CheckPosterFit(context, nullptr, &related);
  if (fit == POSTER_FITS) {
    FreeConflictSet(&related);
    return RESOLVE_NOTHING;
  }
  WORD result = RESOLVE_FAILED;
  if (fit == POSTER_TOO_SMALL || fit == POSTER_TOO_LARGE) {
    LineList lines(module, context, unitFlags);
    const WORD* ids = ConflictSetIds(&related);
    bool ok = true;
    for (WORD i = 0; ok && i < related.count; ++i) ok = lines.Add(ids[i]);
    // The address points into the text held by `lines`, so no line may be added between here and
    // the formatting.
    const ULONG_PTR args[] = {reinterpret_cast<ULONG_PTR>(lines.text().c_str())};
    LPWSTR formatted = nullptr;
    if (ok && FormatResourceText(module, &formatted, 0, fit == POSTER_TOO_SMALL ? IDS_POSTER_TOO_SMALL
                                                                                : IDS_POSTER_TOO_LARGE,
                                 args, 1)) {
      *text = CopyToBlock(Text(formatted), CONFLICT_SUMMARY_BYTES);
      // The formatted message was copied to a block of CONFLICT_SUMMARY_BYTES, cut if longer, so
      // the original is no longer needed. A failed copy leaves the result at RESOLVE_FAILED.
      GlobalFree(formatted);
      if (*text) result = RESOLVE_ASK;
    }
  }
  FreeConflictSet(&related);
  return result;
}

// Shows the given settings with their values and asks for consent: 0 for OK, RESOLVE_CANCELLED for
// Cancel, RESOLVE_FAILED when the box could not be shown. A count of 0 is allowed with null ids
// and gives a box with an empty list.
WORD ConflictCheckNode(HWND window, const ConflictContext* context, const WORD* ids, WORD count) {
  if (!context || (count && !ids)) return RESOLVE_FAILED;
  DWORD unitFlags[2] = {};
  if (!GetWindowUnitFlags(window, unitFlags)) return RESOLVE_FAILED;
  HMODULE module = GetResourceModule();
  LineList lines(module, context, unitFlags);
  for (WORD i = 0; i < count; ++i)
    if (!lines.Add(ids[i])) return RESOLVE_FAILED;
  int answer = 0;
  if (!ShowFormatted(window, module, IDS_SETTINGS_LIST, {lines.text().c_str()}, MB_OKCANCEL | MB_ICONINFORMATION,
                     &answer))
    return RESOLVE_FAILED;
  return answer == IDOK ? 0 : RESOLVE_CANCELLED;
}

// Replaces the paper code in setting 8 by the index that the printer's forms resolve to. Returns 0
// when the code was right already or was written, PAPER_NO_MATCH when the form lies beyond the
// names, and RESOLVE_FAILED for everything else.
WORD ResolvePaperConflict(HANDLE printer, const ConflictContext* context) {
  if (!context || !context->settings || !context->printerData) return RESOLVE_FAILED;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE code = 0;
  if (DeviceDataGetValue(8, context->settings, context->printerData, &type, &length, &code) != DEVICE_DATA_OK)
    return RESOLVE_FAILED;
  LONG paper = ReadTypedInt(type, &code);
  // Checked before the cast to WORD below, which would turn a negative code into a large positive
  // one.
  if (paper <= 0) return RESOLVE_FAILED;
  DWORD index = 0;
  WORD status = ResolveFormIndex(printer, PaperCodeToFormIndex(static_cast<WORD>(paper)), &index);
  if (status == FORM_NAME_BEYOND) return PAPER_NO_MATCH;
  if (status != 1) return RESOLVE_FAILED;
  // An unchanged code is not written again.
  if (static_cast<LONG>(index) == paper) return 0;
  SETTING_VALUE value = index;
  SettingChange change{8, type, &value};
  return ConflictSetValue(context, &change) == CONFLICT_OK ? 0 : RESOLVE_FAILED;
}

// Brings a set of settings into order and describes what was changed. It writes straight into
// `context`, without a copy, so changes made before a failure remain; a caller that needs all or
// nothing must pass a copy. With RESOLVE_DONE the text passes to the caller.
WORD CheckAndResolve(BOOL withPaper, HMODULE module, HANDLE printer, const ConflictContext* context, int messageId,
                     const DWORD unitFlags[2], LPWSTR* text) {
  if (!text) return RESOLVE_FAILED;
  *text = nullptr;
  if (!context || !context->settings || !context->printerData || !unitFlags) return RESOLVE_FAILED;
  ConflictIdSet changed{};
  // Once the set has been freed further down, the function returns directly and no longer through
  // this helper.
  auto fail = [&changed]() {
    FreeConflictSet(&changed);
    return static_cast<WORD>(RESOLVE_FAILED);
  };
  if (withPaper) {
    // The spooler form is matched to a paper of the model by name; a form
    // without a match, or a code the model has no option for, falls back
    // to the model's default paper.
    SETTING_VALUE before = GetSettingAs(context->settings, context->printerData, 8, SETTING_TYPE_WORD);
    WORD matched = ResolvePaperConflict(printer, context);
    SETTING_VALUE code = GetSettingAs(context->settings, context->printerData, 8, SETTING_TYPE_WORD);
    LPWSTR name = nullptr;
    // The option's name is fetched only to learn whether the model knows the code; the text itself
    // is not used. Setting 8 counts as changed only if its code differs from the one read before.
    if (matched == 0 && DddFeatureText(context->model, context->partner, 8, &code, &name) == DDD_OK && name) {
      DddFreeBuffer(name);
      if (code != before && AddConflictSetId(&changed, 8) != CONFLICT_OK) return fail();
    } else {
      DddFreeBuffer(name);
      void* value = nullptr;
      WORD type = 0, length = 0;
      if (DddGetFeatureDefault(context->model, context->partner, 8, &value, &type, &length) != DDD_OK || !value)
        return fail();
      // The default is written in the type the model gives it. The setting is then listed as
      // changed even if the default equals the former code.
      SettingChange reset{8, type, value};
      WORD written = ConflictSetValue(context, &reset);
      DddFreeBuffer(value);
      if (written != CONFLICT_OK || AddConflictSetId(&changed, 8) != CONFLICT_OK) return fail();
    }
  }
  // Runs after the paper has been settled, so the constraints are judged with the final paper
  // code.
  if (ApplyAllConstraintActions(context, &changed) != CONFLICT_OK) return fail();
  // A job identification mode that needs a text is switched off without one.
  LPCWSTR id = reinterpret_cast<LPCWSTR>(GetSettingAs(context->settings, context->printerData, 5129, SETTING_TYPE_TEXT));
  WORD modeType = 0;
  DWORD modeLength = 0;
  SETTING_VALUE mode = 0;
  if (DeviceDataGetValue(334, context->settings, context->printerData, &modeType, &modeLength, &mode) !=
      DEVICE_DATA_OK)
    return fail();
  LONG modeValue = ReadTypedInt(modeType, &mode);
  // Modes 1 and 2 are the ones that need the text in setting 5129. Any other mode is left alone,
  // with or without a text.
  if ((!id || !*id) && (modeValue == 1 || modeValue == 2)) {
    SETTING_VALUE off = 0;
    SettingChange reset{334, modeType, &off};
    if (ConflictSetValue(context, &reset) != CONFLICT_OK || AddConflictSetId(&changed, 334) != CONFLICT_OK)
      return fail();
  }
  if (changed.count == 0) {
    FreeConflictSet(&changed);
    return RESOLVE_REFUSED;
  }
  LineList lines(module, context, unitFlags);
  const WORD* ids = ConflictSetIds(&changed);
  // Still leaves through fail(), because the set is freed only after this loop; the ids read here
  // belong to it.
  for (WORD i = 0; i < changed.count; ++i)
    if (!IsUnlistedSetting(ids[i]) && !lines.Add(ids[i])) return fail();
  FreeConflictSet(&changed);
  // RESOLVE_REFUSED here means that there is nothing to show, not that nothing was written:
  // settings that are never listed may have changed.
  if (lines.text().empty()) return RESOLVE_REFUSED;
  // With CHECK_PLAIN_LINES the caller gets the bare lines, cut to the fixed block size; any other
  // messageId is the resource text that the lines are set into.
  if (messageId == CHECK_PLAIN_LINES) {
    *text = CopyToBlock(lines.text(), CHECK_PLAIN_LINES_BYTES);
    return *text ? RESOLVE_DONE : RESOLVE_FAILED;
  }
  const ULONG_PTR args[] = {reinterpret_cast<ULONG_PTR>(lines.text().c_str())};
  if (!FormatResourceText(module, text, 0, static_cast<UINT>(messageId), args, 1)) return RESOLVE_FAILED;
  return RESOLVE_DONE;
}
