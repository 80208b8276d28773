// Conflict resolution of the settings interface: what happens when the
// conflict checker has a verdict on a control's change. The rule kind of the
// setting decides whether a range is checked, the user is asked (message
// boxes with caption 265 from the resource module) or the change is taken;
// the accepted value and its automatic repairs are then written into the
// working settings, and the list of every setting that changed is handed
// back so the page can refresh them.
//
// A change and its repairs are made on a copy of the working settings and
// copied back only when every step succeeded, so a failure in the middle
// leaves the settings as they were.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/conflict-checker.h>

struct ModelHandle;

// ---- results ---------------------------------------------------------------------

#define RESOLVE_FAILED 1
#define RESOLVE_NO_MEMORY 2
#define RESOLVE_REFUSED 3    // the change is refused: the previous value stays
#define RESOLVE_DONE 4       // changes applied or a message shown
#define RESOLVE_CANCELLED 8  // the user cancelled a list message
#define RESOLVE_ACCEPT 9     // accept the change as it is
#define RESOLVE_ACCEPT_MARK 10
#define RESOLVE_ASK 11       // show the message the record or the out kind describes
#define RESOLVE_NOTHING 12

// Modes of HandleSettingConflict.
#define CONFLICT_FROM_CONTROL 0
#define CONFLICT_FROM_DEFAULT 1

// Conflict handling flags per setting.
#define CONFLICT_FLAG_NUMERIC_SOURCE 0x08  // the text names the value of the numeric edit
#define CONFLICT_FLAG_STAMP_RULE 0x20      // try the stamp rule before asking
#define CONFLICT_FLAG_DERIVE_NUP 0x80      // re-derive the N-up page order afterwards

// Control flags of a message record.
#define CONFLICT_RECORD_DISPLAY_FORM 0x1
#define CONFLICT_RECORD_INCHES 0x2
#define CONFLICT_RECORD_BUILTIN_RANGES 0x4

// Resource strings.
#define IDS_CONFLICT_CAPTION 265
#define IDS_RANGE_ANGLE 300
#define IDS_RANGE_BUILTIN 301
#define IDS_STAMP_LINE_LABEL 302
#define IDS_NAME_SUFFIX_NO_VALUE 305
#define IDS_EMPTY_ID_TEXT 306
#define IDS_STAMP_COUNT_FULL 427
#define IDS_STAMP_LINE_VALUE 426
#define IDS_VALUE_OUT_OF_RANGE 700
#define IDS_CONFLICT 701
#define IDS_SOURCE_LIMITS_MM 704
#define IDS_CONFLICT_WITH_CHANGES 705
#define IDS_SETTING_LINE 706
#define IDS_CONFLICT_LINE 707
#define IDS_VALUE_CONFLICT 708
#define IDS_AUTO_CHANGE 709
#define IDS_WARNING_CONDITIONS 710
#define IDS_FORCED_CHANGES 711
#define IDS_SETTINGS_LIST 712
#define IDS_POSTER_TOO_SMALL 713
#define IDS_POSTER_TOO_LARGE 714
#define IDS_POSTER_TOO_SMALL_SETTING 715
#define IDS_POSTER_TOO_LARGE_SETTING 716
#define IDS_CONFLICT_NO_VALUE 724
#define IDS_CONFLICT_WITH_CHANGES_NO_VALUE 725
#define IDS_VALUE_CONFLICT_B 4733

// ResolvePaperConflict: no paper of the model has the spooler form's name.
#define PAPER_NO_MATCH 2

// CheckAndResolve: hand out the changed settings' lines as they are.
#define CHECK_PLAIN_LINES (-3)
#define CHECK_PLAIN_LINES_BYTES 2048
// The size of ConflictSummary's text.
#define CONFLICT_SUMMARY_BYTES 1024

// ---- records ---------------------------------------------------------------------

// What a range check fills for its message (owned by the calling control).
struct ConflictMessageRecord {
  WCHAR text[128];
  LONG minimum;
  LONG maximum;
  WORD valueType;
  DWORD integral;
  WORD divisor;
  WORD controlFlags;
  DWORD unitKind;  // 1: the control shows inches
  DWORD decimals;
};

// The rule data a dispatch hands to the asking step (32 bytes).
struct ConflictRuleData {
  BYTE bytes[32];
};

// A value the rule resolves to: {setting id, type, value pointer}.
struct ResolvedValue {
  WORD settingId;
  WORD valueType;
  LPVOID value;
};

// A change list being built: zero-terminated once handed out.
struct ChangedIdList {
  WORD count;
  WORD inlineIds[CONFLICT_IDS_ROOM];
  WORD* heap;
};

// ---- the interface side ------------------------------------------------------------

// The flags of a setting's row (A when B has 0x2 or there is no new value,
// else B); a setting without a row uses A 0x4, B 0x2.
WORD ConflictHandlingFlags(WORD settingId, BOOL hasNewValue);

// 4 changed (`*changed` a zero-terminated list owned by the caller), 10 a
// warning was shown and nothing changed, 1 error, other values: the user
// declined or nothing was to be done.
WORD HandleSettingConflict(HWND window, HANDLE printer, WORD mode, ModelHandle* model, PDEVMODEW settings,
                           LPVOID printerData, WORD settingId, WORD valueType, LPCVOID newValue, WORD** changed,
                           ConflictList* list);
WORD AskConflictResolution(HWND window, HANDLE printer, const ConflictContext* context, const SettingChange* change,
                           ConflictList* list, WORD resolutionKind, ConflictMessageRecord* record,
                           const ConflictRuleData* ruleData);
WORD ApplyResolvedValues(const ConflictContext* context, const SettingChange* change, WORD count,
                         const ResolvedValue* values, ChangedIdList* changed, ConflictList* list);
// Settings 7 and 295 only: the N-up page order settings 267, 320 and 341
// derived for the new layout, each id added to `changed`.
WORD DeriveDependentSettings(const ConflictContext* context, const SettingChange* change, ChangedIdList* changed);
// The numeric edit of the active page that shows the setting: its value id
// (its unit record's decimals) and kind: 2 for a length in the displayed
// unit, plus 1 when its unit record scales the value; 4 when none shows it.
BOOL FindConflictSourceItem(HWND window, WORD mode, WORD settingId, DWORD* valueId, WORD* kind);
// The message record's control flags for the numeric edit that
// FindConflictSourceItem found: kind bit 0 (its unit record scales the
// value) shows the range in the displayed form, bit 1 (a length in the
// displayed unit) in inches when they are displayed; kind 4 (no edit)
// neither.
WORD ConflictRecordFlagsOfSource(WORD kind);

// ---- services of the conflict engine -----------------------------------------------

WORD ConflictRuleDispatch(HANDLE printer, ModelHandle* model, const ConflictContext* context, const SettingChange* change,
                          ConflictList* list, WORD ruleKind, WORD* outKind, ConflictMessageRecord* record);
WORD CheckValueRange(const ConflictContext* context, const SettingChange* change, ConflictMessageRecord* record,
                     WORD* outKind);
WORD ConflictResolveStep(HWND window, const ConflictContext* context, const SettingChange* change,
                         LPCWSTR extraConflictLines, LPCWSTR extraChangeLines, ConflictList* list);
WORD ConflictCheckList(WORD selector, const ConflictContext* context, ChangedIdList* changed, WORD n,
                       const WORD* records);
WORD ConflictCheckItems(const ConflictContext* context, ChangedIdList* changed, WORD n, const ResolvedValue* items);
// Shows the forced changes (`changed` without the change itself); always 4.
WORD ConflictIgnore(HWND window, const ConflictContext* context, const SettingChange* change,
                    const ChangedIdList* changed);
// 0 the rule does not apply; 1 setting 297 unreadable; 2 no memory; else 3
// with the conflict line and the change line (GlobalAlloc, freed by the
// caller) and the two changes that clear the stamp.
WORD ConflictStampRule(const ConflictContext* context, const SettingChange* change, LPWSTR* conflictLine,
                       LPWSTR* changeLine, ResolvedValue changes[2]);
WORD ConflictAutoResolve(HWND window, const ConflictContext* context, const SettingChange* change);
// 0 shown, 1 the text could not be made.
WORD ShowConflictWarning(HWND window, const ConflictContext* context, WORD divisor, DWORD integral, WORD settingId,
                         const ConflictMessageRecord* record, WORD valueType, LONG minimum, LONG maximum,
                         const DWORD unitFlags[2]);

// Message 712 with the lines of the given settings and their values, OK and
// Cancel: 0 OK, 8 Cancel, 1 failure (no session, a text that cannot be made).
WORD ConflictCheckNode(HWND window, const ConflictContext* context, const WORD* ids, WORD count);
// Whether the poster fits the paper: 11 with message 713 (too small) or 714
// (too large) listing the related settings, in a 1,024-byte block
// (GlobalAlloc, freed by the caller); 12 it fits; 1 failure.
WORD ConflictSummary(HMODULE module, ModelHandle* model, const ConflictContext* context, const DWORD unitFlags[2],
                     LPWSTR* text);
// Setting 8 as a paper of the model: a built-in spooler form the model has
// stays; otherwise the model's first paper with the form's name is written.
// 0 (kept or written), PAPER_NO_MATCH, 1 failure.
WORD ResolvePaperConflict(HANDLE printer, const ConflictContext* context);
// The settings verification of a new session, an applied favorite or an
// import: with `withPaper` the paper is resolved (ResolvePaperConflict) and
// one the model does not offer becomes its default; every automatic change of the constraints that hold is applied;
// the job identification mode 334 (1 or 2) is switched off without a text in
// 5129. 4 with the lines of the changed settings formatted by `messageId`
// (CHECK_PLAIN_LINES: the lines alone, 2,048 bytes) in `*text` (GlobalAlloc,
// freed by the caller), 3 nothing to report, 1 failure.
WORD CheckAndResolve(BOOL withPaper, HMODULE module, HANDLE printer, const ConflictContext* context, int messageId,
                     const DWORD unitFlags[2], LPWSTR* text);

// The formatted string resource in a new block (GlobalAlloc; the caller
// frees it): 1 when it fits in `maximum` characters (0: 1,024), else 0.
BOOL FormatResourceText(HMODULE module, LPWSTR* out, int maximum, UINT stringId, const ULONG_PTR* args, int argCount);
// The setting's name (no value) or its value's text into `out` (256
// characters). 1 ok.
BOOL FormatConflictText(BOOL withLimits, HMODULE module, const ConflictContext* context, LPWSTR out, WORD settingId,
                        LPCVOID value, const DWORD unitFlags[2]);
BOOL FormatConflictLine(LPWSTR out, HMODULE module, const ConflictContext* context, WORD settingId,
                        const DWORD unitFlags[2]);
// "12.05" for 1205 / 100, "-1.5" for -15 / 10; by type "%d" / "%u".
BOOL FormatScaledNumber(LONG value, WORD divisor, WORD type, BOOL integral, LPWSTR out, int capacity);

// 1 for the settings whose texts are secrets (stored through the text
// codec): their values never reach a message or the trace log.
BOOL IsPasswordLikeSetting(WORD settingId);

// Setting ids of a changed list: the ids, their count.
const WORD* ChangedIds(const ChangedIdList* list);
WORD AddChangedId(ChangedIdList* list, WORD id);
void FreeChangedIds(ChangedIdList* list);
