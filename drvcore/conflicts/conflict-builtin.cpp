// The built-in rules of the conflict checker: the OS-dependent value of
// setting 293 and the stamp rules.
#include <cstring>

#include "conflict-internal.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/drvcore/setting-ids.h"
#include "kemaro/drvcore/stamp-store.h"

namespace conflict {
namespace {

constexpr WORD kStampName = 297;
constexpr WORD kStampLayout = kSettingLayoutKind;

// The ids are collected only when the caller of CheckConflicts asked for them; otherwise `run.ids`
// is null.
void AddId(CheckRun& run, WORD id) {
  if (run.ids) AddConflictSetId(run.ids, id);
}

void AddDependent(CheckRun& run, WORD id) {
  ConflictList* list = run.list;
  AddConflictId(id, CONFLICT_DEPENDENT_ROOM, list->dependentInline, &list->dependentHeap, &list->dependentCount);
}

void Verdict(CheckRun& run, SHORT kind) { RaiseResolutionKind(run.list, kind); }

// Gives false for a change without a value, and also for a text or an unknown type, whose width is
// 0.
bool NewValue(const CheckRun& run, DWORD* value) {
  if (!run.change.value) return false;
  WORD width = RuleValueWidth(run.change.valueType);
  if (!width) return false;
  *value = ReadTypedUInt(run.change.valueType, run.change.value);
  return true;
}

// Judges the new value 3 and nothing else: OS class 0 raises kind 1, and a negative class is a
// failure, not a conflict.
WORD RuleOfColorProfile(CheckRun& run) {
  DWORD value = 0;
  if (!NewValue(run, &value) || value != 3) return CONFLICT_OK;
  int osClass = GetOsBuildClass(nullptr);
  if (osClass < 0) return CONFLICT_FAILED;
  if (osClass == 0) Verdict(run, 1);
  return CONFLICT_OK;
}

WORD RuleOfStampLayout(CheckRun& run) {
  DWORD value = 0;
  bool failed = false;
  if (NewValue(run, &value) && value == 1) {
    bool empty = TextIsEmpty(run.context, kStampName, &failed);
    if (failed) return CONFLICT_FAILED;
    if (!empty) {
      AddId(run, kStampName);
      Verdict(run, 3);
    }
  }
  return CONFLICT_OK;
}

// 1286 and 0x9002: a stamp needs the stamp layout off and a stamp named.
WORD RuleOfStampSwitch(CheckRun& run) {
  // Recorded before any return, so that the list names both settings even when no conflict is
  // found.
  AddDependent(run, 296);
  AddDependent(run, kStampName);
  if (run.change.value) return CONFLICT_OK;
  DWORD layout = 0;
  bool failed = false;
  if (!ReadNumber(run.context, kStampLayout, &layout)) return CONFLICT_FAILED;
  bool empty = TextIsEmpty(run.context, kStampName, &failed);
  if (failed) return CONFLICT_FAILED;
  // Layout 1 conflicts even with a stamp named, and an empty name conflicts under any layout.
  if (layout != 1 && !empty) return CONFLICT_OK;
  AddId(run, 296);
  AddId(run, kStampName);
  Verdict(run, 1);
  return CONFLICT_OK;
}

// 0x9001: a new stamp needs room among the user stamps.
WORD RuleOfStampCount(CheckRun& run) {
  AddDependent(run, 296);
  AddDependent(run, kStampName);
  WORD count = 0;
  // When StampExists does not report STAMP_OK, the count stays 0 and no failure is raised.
  if (StampExists(run.printer, nullptr, run.model) == STAMP_OK &&
      CountUserStamps(run.printer, &count, run.model) != STAMP_OK)
    return CONFLICT_FAILED;
  if (!run.change.value) {
    DWORD layout = 0;
    if (!ReadNumber(run.context, kStampLayout, &layout)) return CONFLICT_FAILED;
    if (layout == 1) {
      AddId(run, 296);
      Verdict(run, 1);
      return CONFLICT_OK;
    }
  }
  // Reaching the limit is already a conflict, since the new stamp would be one more.
  if (count < MAX_USER_STAMPS) return CONFLICT_OK;
  AddId(run, kStampName);
  Verdict(run, 8);
  return CONFLICT_OK;
}

// 0x9003: editing the chosen stamp needs a user stamp chosen.
WORD RuleOfStampChoice(CheckRun& run) {
  AddDependent(run, 296);
  AddDependent(run, kStampName);
  if (run.change.value) return CONFLICT_OK;
  DWORD layout = 0;
  if (!ReadNumber(run.context, kStampLayout, &layout)) return CONFLICT_FAILED;
  WORD type = 0;
  SETTING_VALUE slot = 0;
  // The type is checked before the slot is used as a text pointer; a number there would be taken
  // for an address.
  if (ReadSetting(run.context, kStampName, &type, &slot) != 0 || type != SETTING_TYPE_TEXT) return CONFLICT_FAILED;
  auto name = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
  // Tested from left to right, so a null or empty name is ruled out before the lookup.
  bool usable = layout != 1 && name && *name && FindStamp(run.printer, name, run.model) == STAMP_OK;
  if (usable) return CONFLICT_OK;
  AddId(run, 296);
  AddId(run, kStampName);
  Verdict(run, 1);
  return CONFLICT_OK;
}

// 298, 301, 303 and 5121: their partners are read, and the database decides.
WORD RuleOfStampPartner(CheckRun& run, WORD partner) {
  WORD type = 0;
  SETTING_VALUE slot = 0;
  if (ReadSetting(run.context, kStampLayout, &type, &slot) != 0 || ReadSetting(run.context, partner, &type, &slot) != 0)
    return CONFLICT_FAILED;
  return CONFLICT_NO_RULE;
}

}  // namespace

// CONFLICT_OK and CONFLICT_NO_RULE both let CheckConflicts go on to the database rules, except in
// the built-in mode. They differ when the database has no rule either: after CONFLICT_OK the newly
// filled list stands, after CONFLICT_NO_RULE the caller's earlier list is put back.
WORD CheckBuiltInRules(CheckRun& run) {
  switch (run.change.settingId) {
    case 293:
      return RuleOfColorProfile(run);
    case 321:
      return RuleOfStampLayout(run);
    case 1333:
    case 5138:
      // No verdict, yet it counts as a rule: the caller's earlier list is not put back for these
      // settings.
      return CONFLICT_OK;
    case 1284:
      Verdict(run, 6);
      return CONFLICT_OK;
    case 1286:
    case 0x9002:
      return RuleOfStampSwitch(run);
    case 0x9001:
      return RuleOfStampCount(run);
    case 0x9003:
      return RuleOfStampChoice(run);
    case 298:
      return RuleOfStampPartner(run, 297);
    case 301:
      return RuleOfStampPartner(run, 300);
    case 303:
      return RuleOfStampPartner(run, 1288);
    case 5121:
      return RuleOfStampPartner(run, 5127);
    default:
      return CONFLICT_NO_RULE;
  }
}

}  // namespace conflict
