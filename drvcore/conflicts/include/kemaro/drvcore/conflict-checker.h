// The conflict checker: for one changed setting (or for the settings as
// they stand) it finds the constraints of the model that fire, keeps the
// most serious resolution kind, collects the settings that take part and
// the settings whose change can change the verdict, and applies the
// automatic changes of fired constraints in the verification pass.
//
// Most constraints are records of the model database (kinds 7 and 8),
// listed by each feature and option record; a few are built in (stamp
// rules, an OS-dependent value, the poster fit). Setting reads go through
// DeviceDataGetValue on the context's buffers, writes through
// ConflictSetValue.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-records.h>

struct ModelHandle;

// ---- verdicts -------------------------------------------------------------------

// Statuses of the checker (16-bit).
#define CONFLICT_OK 0
#define CONFLICT_FAILED 1
#define CONFLICT_NO_MEMORY 2
#define CONFLICT_ACTIONS_NONE 3     // ApplyConstraintActions: no action list
#define CONFLICT_ACTIONS_WRITTEN 4  // ApplyConstraintActions: every action written
#define CONFLICT_NO_RULE 6          // between the steps: no rule for the setting

// Modes of CheckConflicts.
#define CONFLICT_MODE_CHECK 0
#define CONFLICT_MODE_CURRENT_FIRST 1  // the current state first; skips records flagged 0x200
#define CONFLICT_MODE_VERIFY 2         // skips records flagged 0x100
#define CONFLICT_MODE_BUILTIN 3        // built-in rules only

// Flag word of a constraint record.
#define CONSTRAINT_KIND_MASK 0x00FF
#define CONSTRAINT_SKIP_VERIFY 0x0100
#define CONSTRAINT_SKIP_CURRENT 0x0200
#define CONSTRAINT_PAPER_MASK 0x3C00

// Paper check kinds (flag bits 0x3C00).
#define PAPER_CHECK_SOURCE_A 0x0400
#define PAPER_CHECK_SOURCE_B 0x0800
#define PAPER_CHECK_SOURCE_D 0x0C00
#define PAPER_CHECK_SIZE_LIMITS 0x1000
#define PAPER_CHECK_PAPER_A_KEY4 0x1400
#define PAPER_CHECK_PAPER_B_KEY264 0x1800
#define PAPER_CHECK_PAPER_B_SOURCE_D 0x1C00
#define PAPER_CHECK_PAPER_A_SOURCE_D 0x2000
#define PAPER_CHECK_SOURCE_C 0x2400
#define PAPER_CHECK_FEED_A_ONLY 0x2800
#define PAPER_CHECK_FEED_B_ONLY 0x2C00
#define PAPER_CHECK_FEED_NEITHER 0x3000

// Paper bits of ConflictList.paperBits.
#define PAPER_BIT_8 0x0001
#define PAPER_BIT_262 0x0002
#define PAPER_BIT_13 0x0004
#define PAPER_BIT_265 0x0008
#define PAPER_BIT_389 0x0010
#define PAPER_BIT_266 0x0020
#define PAPER_BIT_410 0x0040
#define PAPER_BIT_411 0x0080
#define PAPER_BIT_407 0x0100
#define PAPER_BIT_408 0x0200
#define PAPER_BIT_409 0x0400
#define PAPER_BIT_333 0x0800

// Results of CompareRuleValue.
#define RULE_COMPARE_MISSING 6
#define RULE_COMPARE_TYPE_DIFFERS 7
#define RULE_COMPARE_UNKNOWN_TYPE 8
#define RULE_COMPARE_TRUE 9
#define RULE_COMPARE_FALSE 10
#define RULE_COMPARE_INVALID_KIND 11

// Results of CheckPosterFit.
#define POSTER_FITS 0
#define POSTER_TOO_SMALL 13
#define POSTER_TOO_LARGE 14

// Inline room of the id arrays.
#define CONFLICT_IDS_ROOM 5
#define CONFLICT_FIRED_ROOM 8
#define CONFLICT_DEPENDENT_ROOM 20
#define CONFLICT_ID_GROWTH 5

// The checker's verdict. Each id array lives in its inline room until it
// outgrows it, then (all of it) in a heap block; the ids of an array are
// ConflictIds(inline, heap, count, room).
struct ConflictList {
  SHORT kind;      // resolution kind of the most serious fired constraint; 0 none
  WORD paperBits;  // PAPER_BIT_* of the paper settings that took part
  WORD firedCount;
  WORD firedInline[CONFLICT_FIRED_ROOM];
  WORD* firedHeap;
  WORD firedCount8;
  WORD firedInline8[CONFLICT_FIRED_ROOM];
  WORD* firedHeap8;
  WORD dependentCount;
  WORD dependentInline[CONFLICT_DEPENDENT_ROOM];
  WORD* dependentHeap;
};

// What every operation of the checker works on.
struct ConflictContext {
  DddStream* model;    // the model database
  DddStream* partner;  // its partner file
  PDEVMODEW settings;  // the full settings buffer (DEVMODE and extension)
  LPVOID printerData;  // the printer data block
};

// A growable list of setting ids with room for 5 inline: the conflicting
// ids a check collects, the ids the automatic changes wrote.
struct ConflictIdSet {
  WORD count;
  WORD inlineIds[CONFLICT_IDS_ROOM];
  WORD* heap;
};

// A setting change: the checker's input. A null value means "the setting's
// current value".
struct SettingChange {
  WORD settingId;
  WORD valueType;
  LPCVOID value;
};

// ---- lists ----------------------------------------------------------------------

// A zero-filled list (GlobalAlloc), or null.
ConflictList* AllocConflictList();
// Frees the heap arrays and the list: 1, or 0 for null.
BOOL FreeConflictList(ConflictList* list);
// Frees the heap arrays and zeroes the record.
void ClearConflictList(ConflictList* list);
// A deep copy of `source` into `target` (whose heap arrays are freed first):
// 0, or 2 when memory ran out (then `target` is cleared).
WORD CopyConflictList(ConflictList* target, const ConflictList* source);

// Adds `id` unless it is present: 0 added or present, 1 null argument, 2 no
// memory (the array is left as it was). The ids live in `inlineIds` (room
// entries) while count <= room, then in `*heap`, whose capacity grows by 5.
WORD AddConflictId(WORD id, WORD room, WORD* inlineIds, WORD** heap, WORD* count);
// Where the ids of such an array are.
const WORD* ConflictIds(const WORD* inlineIds, const WORD* heap, WORD count, WORD room);
// Frees the heap block of such an array and sets the count to 0.
void FreeConflictIds(WORD** heap, WORD* count);
// The same for a ConflictIdSet.
WORD AddConflictSetId(ConflictIdSet* set, WORD id);
const WORD* ConflictSetIds(const ConflictIdSet* set);
BOOL ConflictSetHas(const ConflictIdSet* set, WORD id);
void FreeConflictSet(ConflictIdSet* set);

// Raises the list's kind to `kind` when its priority is higher.
void RaiseResolutionKind(ConflictList* list, SHORT kind);
// The priority of a resolution kind; 0 for a kind not in the table.
int ResolutionKindPriority(SHORT kind);

// ---- values ---------------------------------------------------------------------

// Compares the setting's value (`settingType`, the 8-byte slot at
// `settingValue`; a text slot holds the text pointer) with one listed value
// (`valueType`, pointing at its bytes, or at the text for type 6) by
// comparison kind: RULE_COMPARE_TRUE or _FALSE, or the errors above.
WORD CompareRuleValue(WORD kind, WORD settingType, LPCVOID settingValue, WORD valueType, LPCVOID value);

// The bytes of one value of a value type (4 for 1, 4, 5, 7, 10; 2 for 2,
// 3; 1 for 8); 0 for texts and unknown types.
WORD RuleValueWidth(WORD type);
// How many values a typed value of a record lists (an expanded value table
// its count, a raw number its length / width, a text or 32-bit value 1).
WORD RuleValueCount(const DddTypedValue* value);
// The i-th listed value, or null.
LPCVOID RuleValueAt(const DddTypedValue* value, WORD index);

// Writes a change (size by type: 4 for 1, 4, 5, 10; 2 for 2, 3; 1 for 8;
// the text with its terminator for 6): 0, or 1 on failure.
WORD ConflictSetValue(const ConflictContext* context, const SettingChange* change);
// CompareRuleValue of kind 1 against the setting's current value: 9 equal,
// 10 different; 1 when the setting cannot be read.
WORD ConflictCompareValue(const ConflictContext* context, WORD settingId, WORD valueType, LPCVOID value);
// The size of a paper code in tenths of a millimetre: a user paper code its
// slot's size, any other code the first size pair of its paper record. 1 ok.
BOOL ConflictPaperSize(const ConflictContext* context, WORD paperCode, PSHORT width, PSHORT length);

// ---- checking -------------------------------------------------------------------

// Checks one setting. `model` (may be null) and `printer` are needed only by
// the stamp rules (0x9001, 0x9003). `filterIds`: optional zero-terminated
// list. `conflictingIds`: optional; receives a heap block (GlobalAlloc) with
// the conflicting ids, the changed id and a 0, or null; the caller frees it.
// `flags` 1: look up only the feature record, never the option of the value.
WORD CheckConflicts(WORD mode, HANDLE printer, ModelHandle* model, const ConflictContext* context,
                    const WORD* filterIds, WORD settingId, WORD valueType, LPCVOID newValue, ConflictList* list,
                    LPWORD* conflictingIds, WORD flags);

// Applies the action list of a constraint record: 3 no actions, 4 all
// written, 1 failure. Each written id is added to the changed ids (room 5).
WORD ApplyConstraintActions(const ConflictContext* context, const DddConstraintRecord* record,
                            ConflictIdSet* changed);

// The verification pass: the constraints of the current option of each
// setting (in a fixed order of ranges) evaluated in mode 2, their actions
// applied; then the N-up order settings recomputed. 0, or 1 on failure.
WORD ApplyAllConstraintActions(const ConflictContext* context, ConflictIdSet* changed);

// Whether the poster of setting 296 fits the paper: POSTER_FITS,
// POSTER_TOO_SMALL or POSTER_TOO_LARGE (then the related ids, without the
// changed one, go to `related` when given), or 1 when a setting cannot be
// read.
WORD CheckPosterFit(const ConflictContext* context, const SettingChange* change, ConflictIdSet* related);
