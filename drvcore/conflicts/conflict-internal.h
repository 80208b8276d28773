// The conflict checker's steps, shared by its source files.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/setting-values.h"

namespace conflict {

// One check in progress.
// The answer of one rule condition or paper check.
enum ConditionTruth : int {
  kDoesNotHold = 0,
  kHolds = 1,
  kCannotTell = 2,  // a setting or value cannot be read: the record stops
};

// The comparison kinds of a rule condition (its `compare` byte) and of
// CompareRuleValue. Kinds 7, 8 and 10 to 12 hold when the value is equal and
// the job's user paper size does not fit the paper source's custom size
// limits; kind 9 asks whether the paper is available.
enum CompareKind : WORD {
  kCompareEqual = 1,
  kCompareNotEqual = 2,
  kCompareLess = 3,
  kCompareAtMost = 4,
  kCompareGreater = 5,
  kCompareAtLeast = 6,
  kCompareEqualCustomSize = 7,           // against the limits of source A
  kCompareEqualCustomSizeSourceB = 8,    // against the limits of source B
  kComparePaperAvailable = 9,
  kCompareEqualCustomSizeAlso = 10,      // as 7
  kCompareEqualCustomSizeTurned = 11,    // length and width swapped
  kCompareEqualCustomSizeEitherWay = 12, // misfit in both orientations
};

struct CheckRun {
  WORD mode = 0;
  HANDLE printer = nullptr;
  ModelHandle* model = nullptr;
  const ConflictContext* context = nullptr;
  SettingChange change{};
  ConflictList* list = nullptr;
  ConflictIdSet* ids = nullptr;  // the conflicting ids; null when the caller does not want them
  // The feature or option record found for the change (kinds 3, 4, 13, 14),
  // or null.
  const DddRecord* changeRecord = nullptr;
  // The verification pass: fired constraints apply their actions into
  // `applied` instead of being recorded.
  ConflictIdSet* applied = nullptr;
};

// Reads a setting of the context: the status of DeviceDataGetValue, with the
// reported type and the value in the slot (a text as its pointer).
WORD ReadSetting(const ConflictContext* context, WORD id, WORD* type, SETTING_VALUE* slot);

// The change's value in a slot, when the change is `id` and carries a value;
// otherwise the setting read from the context. 0 ok, else the read status.
WORD ReadChangeOrSetting(const CheckRun& run, WORD id, WORD* type, SETTING_VALUE* slot);

// A setting read as a number (16-bit settings zero-extended): true when read.
bool ReadNumber(const ConflictContext* context, WORD id, DWORD* value);
// The same, preferring the change's value.
bool ReadChangeOrNumber(const CheckRun& run, WORD id, DWORD* value);

// Whether a text setting is empty; false with *failed when it cannot be read.
bool TextIsEmpty(const ConflictContext* context, WORD id, bool* failed);

// Built-in rules: 0 with a verdict in the run's list, 6 no rule, other
// statuses on failure.
WORD CheckBuiltInRules(CheckRun& run);

// Evaluates the constraint records that list 0 or list 1 of a feature or
// option names, recording fired ones in the run's list (or, in the
// verification pass, applying their actions): 0, 1 or 2.
WORD EvaluateConstraintList(const CheckRun& run, const DddItemArray<WORD>& numbers, int listNumber);
// List 0 and then list 1 of a feature or option record.
WORD EvaluateRecordLists(const CheckRun& run, const DddRecord* record);

// ---- paper ----------------------------------------------------------------------

// The paper settings of the paper checks and the bit each sets.
struct PaperSettings {
  WORD paperCode = 0;
  WORD paperBits = 0;  // bits of the settings the code came from
  WORD sourceA = 0;
  WORD sourceABits = 0;
  WORD sourceB = 0;
  DWORD sourceBSwitch = 0;
  WORD sourceC = 0;
  DWORD sourceCSwitch = 0;
  WORD sourceD = 0;
  WORD paperA = 0;
  WORD paperB = 0;
};

// 0 with the settings, 2 when one cannot be read.
WORD CollectPaperSettings(const CheckRun& run, PaperSettings* paper);

// The paper check of a constraint record's flag word (CONSTRAINT_PAPER_MASK
// bits): 1 fires (bits in *bits), 0 does not, 2 cannot be evaluated.
int CheckRecordPaper(const CheckRun& run, WORD paperKind, WORD* bits);

// Paper availability of a condition (kind 9) against the custom-size limit
// record `key`: 1 holds (bits in *bits), 0 does not, 2 cannot be evaluated.
int CheckCustomSizeLimits(const CheckRun& run, WORD key, WORD* bits);

// The size misfit of conditions of kinds 7, 8, 10, 11, 12: 1 misfit (bits
// in *bits), 0 fits, 2 cannot be evaluated.
int CheckCustomSizeForCondition(const CheckRun& run, BYTE kind, WORD* bits);

// The paper settings that a paper check kind reads (dependents): a list
// ended by 0, or null for kinds without.
const WORD* PaperCheckDependents(WORD paperKind);

}  // namespace conflict
