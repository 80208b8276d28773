// CheckConflicts: the built-in rules, then the constraint records of the
// model database that the setting's feature or option lists, each record's
// trigger, mode gating, condition terms and paper check.
#include <cstring>

#include "conflict-internal.h"
#include "kemaro/drvcore/devdata-binding.h"

namespace conflict {
namespace {

enum class Outcome { NotApplicable, Fired, Failed };

bool IsFeatureOrOption(WORD kind) {
  return kind == DDD_KIND_FEATURE_OPTION || kind == DDD_KIND_FEATURE || kind == DDD_KIND_OPTION_OPTION ||
         kind == DDD_KIND_OPTION;
}

const DddItemArray<WORD>& ConstraintNumbers(const DddRecord* record, int listNumber) {
  if (record->kind == DDD_KIND_FEATURE_OPTION || record->kind == DDD_KIND_FEATURE) {
    auto* feature = static_cast<const DddFeatureRecord*>(record);
    return listNumber == 0 ? feature->constraints : feature->constraints8;
  }
  auto* option = static_cast<const DddOptionRecord*>(record);
  return listNumber == 0 ? option->constraints : option->constraints8;
}

WORD PaperLimitKey(const DddRecord* record) {
  if (record->kind == DDD_KIND_FEATURE_OPTION || record->kind == DDD_KIND_FEATURE)
    return static_cast<const DddFeatureRecord*>(record)->paperLimitKey;
  return static_cast<const DddOptionRecord*>(record)->paperLimitKey;
}

// The slot of the change's value; false without one.
bool ChangeSlot(const SettingChange& change, SETTING_VALUE* slot) {
  *slot = 0;
  if (!change.value) return false;
  if (change.valueType == DDD_TYPE_TEXT) {
    std::memcpy(slot, &change.value, sizeof change.value);
    return true;
  }
  WORD width = RuleValueWidth(change.valueType);
  if (!width) return false;
  std::memcpy(slot, change.value, width);
  return true;
}

void AddDependent(ConflictList* list, WORD id) {
  AddConflictId(id, CONFLICT_DEPENDENT_ROOM, list->dependentInline, &list->dependentHeap, &list->dependentCount);
}

// Makes a value of type 128 (a value table reference) the listed values it
// names: false when it cannot be resolved.
bool ResolveValue(const CheckRun& run, DddTypedValue* value) {
  if (value->type != DDD_TYPE_TABLE) return true;
  return DddExpandTableValue(run.context->model, value) == DDD_OK && value->type != DDD_TYPE_TABLE;
}

// Paper availability (kind 9): the paper-limit key of the change's own record
// when the condition is about the changed setting and that record applies,
// else of the record found for the condition's setting and value.
int EvaluatePaperAvailability(const CheckRun& run, DddCondition& condition, WORD* bits) {
  const DddRecord* own = run.changeRecord;
  WORD key = 0;
  bool keyFound = false;
  if (own && condition.settingId == run.change.settingId) {
    bool feature = own->kind == DDD_KIND_FEATURE_OPTION || own->kind == DDD_KIND_FEATURE;
    if (feature && !condition.hasValue) {
      key = PaperLimitKey(own);
      keyFound = true;
    } else if (!feature && condition.hasValue && ResolveValue(run, &condition.value)) {
      SETTING_VALUE slot;
      LPCVOID first = RuleValueAt(&condition.value, 0);
      if (first && ChangeSlot(run.change, &slot) &&
          CompareRuleValue(1, run.change.valueType, &slot, condition.value.type, first) == RULE_COMPARE_TRUE) {
        key = PaperLimitKey(own);
        keyFound = true;
      }
    }
  }
  if (!keyFound) {
    LPCVOID value = nullptr;
    if (condition.hasValue) {
      if (!ResolveValue(run, &condition.value)) return kCannotTell;
      value = RuleValueAt(&condition.value, 0);
    }
    void* found = nullptr;
    WORD kind = 0;
    // The rule's value is looked for by its own type and length.
    const WORD valueType = condition.hasValue ? condition.value.type : DDD_VALUE_SLOT;
    const WORD valueLength = condition.hasValue ? condition.value.length : 0;
    if (DddFindFeatureByValue(FALSE, run.context->model, run.context->partner, condition.settingId, value, valueType,
                              valueLength, &kind, &found) != DDD_OK)
      return kDoesNotHold;
    if (kind == DDD_KIND_HEADER) {
      GlobalFree(found);
      return kDoesNotHold;
    }
    auto* record = static_cast<DddRecord*>(found);
    key = IsFeatureOrOption(kind) ? PaperLimitKey(record) : 0;
    DddFreeRecord(record, -1);
  }
  if (key == 0) return kDoesNotHold;
  return CheckCustomSizeLimits(run, key, bits);
}

// One condition: 1 holds, 0 does not, 2 cannot be evaluated.
int EvaluateConstraintCondition(const CheckRun& run, DddCondition& condition, WORD* bits) {
  if (condition.compare == kComparePaperAvailable) return EvaluatePaperAvailability(run, condition, bits);

  WORD type = 0;
  SETTING_VALUE slot = 0;
  WORD status = ReadSetting(run.context, condition.settingId, &type, &slot);
  if (status == 1) return kDoesNotHold;  // an id outside every range
  if (status != DEVICE_DATA_OK) return kCannotTell;
  if (!condition.hasValue || !ResolveValue(run, &condition.value)) return kCannotTell;
  WORD count = RuleValueCount(&condition.value);
  if (count == 0) return kCannotTell;

  bool holds = condition.compare == kCompareNotEqual;
  for (WORD i = 0; i < count; ++i) {
    WORD result = CompareRuleValue(condition.compare, type, &slot, condition.value.type, RuleValueAt(&condition.value, i));
    if (result != RULE_COMPARE_TRUE && result != RULE_COMPARE_FALSE) return kCannotTell;
    if (condition.compare == kCompareNotEqual) {
      holds = holds && result == RULE_COMPARE_TRUE;
    } else if (result == RULE_COMPARE_TRUE) {
      holds = true;
      break;
    }
  }
  if (!holds) return kDoesNotHold;
  switch (condition.compare) {
    case kCompareEqualCustomSize:
    case kCompareEqualCustomSizeSourceB:
    case kCompareEqualCustomSizeAlso:
    case kCompareEqualCustomSizeTurned:
    case kCompareEqualCustomSizeEitherWay:
      return CheckCustomSizeForCondition(run, condition.compare, bits);
    default:
      return kHolds;
  }
}

// In mode 1 a term only counts when none of its settings is itself in a
// conflict of kind 1 as it stands: true when one is.
bool RecheckConflictIds(const CheckRun& run, const ConflictIdSet& term) {
  const WORD* ids = ConflictSetIds(&term);
  for (WORD i = 0; i < term.count; ++i) {
    ConflictList check{};
    WORD status = CheckConflicts(CONFLICT_MODE_CHECK, run.printer, run.model, run.context, nullptr, ids[i], 0,
                                 nullptr, &check, nullptr, 0);
    bool conflicted = status == CONFLICT_OK && check.kind == 1;
    ClearConflictList(&check);
    if (conflicted) return true;
  }
  return false;
}

// The condition list of a list-0 record, term by term (connectives: 2 OR
// with the next, 3 and 4 end a term, any other AND).
Outcome EvaluateTerms(const CheckRun& run, DddConstraintRecord* record) {
  auto& items = record->conditions;
  const WORD n = items.count;
  ConflictIdSet term{};
  WORD termBits = 0;
  bool fired = false;
  auto resetTerm = [&] {
    FreeConflictSet(&term);
    termBits = 0;
  };

  WORD i = 0;
  while (i < n) {
    WORD bits = 0;
    int holds = EvaluateConstraintCondition(run, items.items[i].condition, &bits);
    if (holds == kCannotTell) break;  // stops the record
    BYTE connective = items.items[i].connective;
    if (holds == kHolds) {
      if (AddConflictSetId(&term, items.items[i].condition.settingId) != CONFLICT_OK) break;
      termBits |= bits;
      WORD last = i;
      if (connective == 2) {
        // Skip the rest of the OR group: its last condition decides whether
        // the term ends.
        last = static_cast<WORD>(i + 1);
        while (last < n && items.items[last].connective == 2) ++last;
        if (last >= n) last = static_cast<WORD>(n - 1);
        connective = items.items[last].connective;
      }
      bool termEnds = connective == 3 || connective == 4 || last + 1 >= n;
      i = static_cast<WORD>(last + 1);
      if (!termEnds) continue;
      if (run.mode == CONFLICT_MODE_CURRENT_FIRST && RecheckConflictIds(run, term)) {
        resetTerm();
        continue;
      }
      run.list->paperBits |= termBits;
      fired = true;
      if (!run.ids) break;
      const WORD* ids = ConflictSetIds(&term);
      for (WORD k = 0; k < term.count; ++k) AddConflictSetId(run.ids, ids[k]);
      resetTerm();
      continue;
    }
    if (connective == 2) {
      ++i;  // the next alternative of the group
      continue;
    }
    // False outside an OR group: the term is lost; go on after its end.
    resetTerm();
    WORD end = i;
    while (end < n && items.items[end].connective != 3 && items.items[end].connective != 4) ++end;
    if (end >= n) break;
    i = static_cast<WORD>(end + 1);
  }
  FreeConflictSet(&term);
  return fired ? Outcome::Fired : Outcome::NotApplicable;
}

// One constraint record with one trigger value (null: the trigger has no
// value).
Outcome EvaluateConstraint(const CheckRun& run, DddConstraintRecord* record, int listNumber,
                           LPCVOID triggerValue) {
  // An empty condition list fires before anything else is looked at.
  if (record->conditions.count == 0) return Outcome::Fired;

  if (listNumber == 1) {
    AddDependent(run.list, record->trigger.settingId);
  } else {
    for (WORD i = 0; i < record->conditions.count; ++i)
      AddDependent(run.list, record->conditions.items[i].condition.settingId);
  }
  if (const WORD* paperIds = PaperCheckDependents(record->flags & CONSTRAINT_PAPER_MASK))
    for (; *paperIds; ++paperIds) AddDependent(run.list, *paperIds);

  if (record->trigger.hasValue && triggerValue) {
    if (record->trigger.settingId != run.change.settingId) return Outcome::NotApplicable;
    WORD type = 0;
    SETTING_VALUE slot = 0;
    if (ReadChangeOrSetting(run, run.change.settingId, &type, &slot) != DEVICE_DATA_OK) return Outcome::NotApplicable;
    if (CompareRuleValue(record->trigger.compare, type, &slot, record->trigger.value.type, triggerValue) !=
        RULE_COMPARE_TRUE)
      return Outcome::NotApplicable;
  }

  if (run.mode == CONFLICT_MODE_CURRENT_FIRST && (record->flags & CONSTRAINT_SKIP_CURRENT))
    return Outcome::NotApplicable;
  if (run.mode == CONFLICT_MODE_VERIFY && (record->flags & CONSTRAINT_SKIP_VERIFY)) return Outcome::NotApplicable;
  if (run.mode == CONFLICT_MODE_BUILTIN) return Outcome::NotApplicable;

  if (listNumber == 1) {
    // The trigger itself, as a condition on the settings as they stand: the
    // record fires when it does not hold.
    DddCondition condition{};
    condition.settingId = record->trigger.settingId;
    condition.compare = record->trigger.compare;
    condition.hasValue = triggerValue != nullptr;
    condition.value.type = record->trigger.value.type;
    condition.value.count = 1;
    condition.value.length = RuleValueWidth(record->trigger.value.type);
    if (condition.value.type == DDD_TYPE_TEXT) condition.value.length = record->trigger.value.length;
    condition.value.value = const_cast<void*>(triggerValue);
    WORD bits = 0;
    int holds = EvaluateConstraintCondition(run, condition, &bits);
    if (holds == 0) {
      run.list->paperBits |= bits;
      return Outcome::Fired;
    }
    return Outcome::NotApplicable;
  }
  return EvaluateTerms(run, record);
}

// Whether a record fires for the change: the trigger's listed values
// decide how often it is evaluated.
Outcome EvaluateRecord(const CheckRun& run, DddConstraintRecord* record, int listNumber) {
  DddCondition& trigger = record->trigger;
  WORD count = trigger.hasValue ? RuleValueCount(&trigger.value) : 0;
  if (count <= 1) return EvaluateConstraint(run, record, listNumber, count ? RuleValueAt(&trigger.value, 0) : nullptr);

  if (trigger.compare == kCompareEqual) {
    // Only the listed value that equals the value being checked.
    WORD type = 0;
    SETTING_VALUE slot = 0;
    if (trigger.settingId != run.change.settingId ||
        ReadChangeOrSetting(run, trigger.settingId, &type, &slot) != DEVICE_DATA_OK)
      return Outcome::NotApplicable;
    for (WORD i = 0; i < count; ++i) {
      LPCVOID v = RuleValueAt(&trigger.value, i);
      if (CompareRuleValue(1, type, &slot, trigger.value.type, v) == RULE_COMPARE_TRUE)
        return EvaluateConstraint(run, record, listNumber, v);
    }
    return Outcome::NotApplicable;
  }
  for (WORD i = 0; i < count; ++i) {
    Outcome outcome = EvaluateConstraint(run, record, listNumber, RuleValueAt(&trigger.value, i));
    if (outcome != Outcome::NotApplicable) return outcome;
  }
  return Outcome::NotApplicable;
}

bool PaperCheckGated(const CheckRun& run, WORD flags) {
  return (run.mode == CONFLICT_MODE_CURRENT_FIRST && (flags & CONSTRAINT_SKIP_CURRENT)) ||
         (run.mode == CONFLICT_MODE_VERIFY && (flags & CONSTRAINT_SKIP_VERIFY)) || run.mode == CONFLICT_MODE_BUILTIN;
}

}  // namespace

// The records one list of a feature or option names: each is read,
// evaluated and freed; every record is evaluated.
WORD EvaluateConstraintList(const CheckRun& run, const DddItemArray<WORD>& numbers, int listNumber) {
  const WORD kind = listNumber == 0 ? DDD_KIND_CONSTRAINT : DDD_KIND_CONSTRAINT8;
  for (WORD n = 0; n < numbers.count; ++n) {
    DddRecord* read = nullptr;
    if (DddReadRecord(TRUE, run.context->model, run.context->partner, kind, numbers.items[n], &read) != DDD_OK) {
      DddFreeRecord(read, kind);
      return CONFLICT_FAILED;
    }
    auto* record = static_cast<DddConstraintRecord*>(read);
    if (record->trigger.hasValue && !ResolveValue(run, &record->trigger.value)) {
      DddFreeRecord(read, kind);
      continue;  // an indirect trigger that cannot be loaded skips the constraint
    }
    Outcome outcome = EvaluateRecord(run, record, listNumber);
    WORD paperKind = record->flags & CONSTRAINT_PAPER_MASK;
    if (outcome == Outcome::Fired && paperKind) {
      WORD bits = 0;
      int misfit = PaperCheckGated(run, record->flags) ? 0 : CheckRecordPaper(run, paperKind, &bits);
      outcome = misfit == 1 ? Outcome::Fired : Outcome::NotApplicable;
      if (misfit == 1) run.list->paperBits |= bits;
    }
    WORD status = CONFLICT_OK;
    if (outcome == Outcome::Fired) {
      if (run.applied) {
        if (ApplyConstraintActions(run.context, record, run.applied) == CONFLICT_FAILED) status = CONFLICT_FAILED;
      } else {
        ConflictList* list = run.list;
        status = listNumber == 0
                     ? AddConflictId(numbers.items[n], CONFLICT_FIRED_ROOM, list->firedInline, &list->firedHeap,
                                     &list->firedCount)
                     : AddConflictId(numbers.items[n], CONFLICT_FIRED_ROOM, list->firedInline8, &list->firedHeap8,
                                     &list->firedCount8);
        RaiseResolutionKind(list, static_cast<SHORT>(record->flags & CONSTRAINT_KIND_MASK));
      }
    }
    DddFreeRecord(read, kind);
    if (status != CONFLICT_OK) return status;
  }
  return CONFLICT_OK;
}

// The constraints of a feature or option record, list 0 then list 1.
WORD EvaluateRecordLists(const CheckRun& run, const DddRecord* record) {
  WORD status = EvaluateConstraintList(run, ConstraintNumbers(record, 0), 0);
  if (status == CONFLICT_OK) status = EvaluateConstraintList(run, ConstraintNumbers(record, 1), 1);
  return status;
}

namespace {

bool InZeroList(const WORD* ids, WORD id) {
  for (; ids && *ids; ++ids)
    if (*ids == id) return true;
  return false;
}

WORD CheckDatabaseRules(CheckRun& run, const WORD* filterIds, const ConflictList& incoming, WORD flags) {
  if (filterIds && *filterIds) {
    bool pass = InZeroList(filterIds, run.change.settingId);
    const WORD* dependents =
        ConflictIds(incoming.dependentInline, incoming.dependentHeap, incoming.dependentCount, CONFLICT_DEPENDENT_ROOM);
    for (WORD i = 0; !pass && i < incoming.dependentCount; ++i) pass = InZeroList(filterIds, dependents[i]);
    if (!pass) return CONFLICT_NO_RULE;
  }
  void* found = nullptr;
  WORD kind = 0;
  LPCVOID value = flags == 1 ? nullptr : run.change.value;
  if (DddFindFeature(TRUE, run.context->model, run.context->partner, run.change.settingId, value, &kind, &found) !=
      DDD_OK)
    return CONFLICT_NO_RULE;
  if (kind == DDD_KIND_HEADER) {
    GlobalFree(found);
    return CONFLICT_OK;
  }
  auto* record = static_cast<DddRecord*>(found);
  WORD status = CONFLICT_OK;
  if (IsFeatureOrOption(kind)) {
    run.changeRecord = record;
    status = EvaluateRecordLists(run, record);
    run.changeRecord = nullptr;
  }
  DddFreeRecord(record, -1);
  return status;
}

// Hands the conflicting ids over: the ids, the changed id and a 0, in a
// block of exactly that size; null when none were collected.
WORD HandOverIds(const ConflictIdSet& ids, WORD changedId, LPWORD* out) {
  *out = nullptr;
  if (ids.count == 0) return CONFLICT_OK;
  auto* block = static_cast<LPWORD>(GlobalAlloc(GPTR, sizeof(WORD) * (ids.count + 2u)));
  if (!block) return CONFLICT_NO_MEMORY;
  std::memcpy(block, ConflictSetIds(&ids), sizeof(WORD) * ids.count);
  block[ids.count] = changedId;
  *out = block;
  return CONFLICT_OK;
}

}  // namespace
}  // namespace conflict

using namespace conflict;

WORD CheckConflicts(WORD mode, HANDLE printer, ModelHandle* model, const ConflictContext* context,
                    const WORD* filterIds, WORD settingId, WORD valueType, LPCVOID newValue, ConflictList* list,
                    LPWORD* conflictingIds, WORD flags) {
  if (conflictingIds) *conflictingIds = nullptr;
  if (!context || !context->model || !context->partner || !context->settings || !context->printerData || !list)
    return CONFLICT_FAILED;

  // Mode 1: when the settings as they stand already violate a serious
  // constraint, the new value is not judged against them.
  if (mode == CONFLICT_MODE_CURRENT_FIRST && newValue) {
    ConflictList current{};
    if (CopyConflictList(&current, list) != CONFLICT_OK) return CONFLICT_NO_MEMORY;
    WORD status = CheckConflicts(mode, printer, model, context, filterIds, settingId, valueType, nullptr, &current,
                                 nullptr, flags);
    if (status == CONFLICT_OK && (current.kind == 1 || current.kind == 6 || current.kind == 7 || current.kind == 8)) {
      ClearConflictList(list);
      *list = current;
      list->kind = 0;
      return CONFLICT_OK;
    }
    ClearConflictList(&current);
  }

  ConflictList incoming{};
  if (CopyConflictList(&incoming, list) != CONFLICT_OK) return CONFLICT_NO_MEMORY;
  ClearConflictList(list);

  ConflictIdSet ids{};
  CheckRun run;
  run.mode = mode;
  run.printer = printer;
  run.model = model;
  run.context = context;
  run.change = {settingId, valueType, newValue};
  run.list = list;
  run.ids = conflictingIds ? &ids : nullptr;

  WORD status = CheckBuiltInRules(run);
  if (status == CONFLICT_OK || status == CONFLICT_NO_RULE) {
    WORD builtIn = status;
    status = mode == CONFLICT_MODE_BUILTIN ? CONFLICT_NO_RULE : CheckDatabaseRules(run, filterIds, incoming, flags);
    if (status == CONFLICT_NO_RULE) {
      if (builtIn == CONFLICT_NO_RULE) {
        ClearConflictList(list);
        *list = incoming;
        incoming = ConflictList{};
      }
      status = CONFLICT_OK;
    }
  }
  ClearConflictList(&incoming);
  if (status == CONFLICT_OK && conflictingIds) status = HandOverIds(ids, settingId, conflictingIds);
  FreeConflictSet(&ids);
  return status;
}
