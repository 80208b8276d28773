// The pieces of the rules from device values to setting values that the
// tests reach one by one: conditions against the first option list, the
// matching of a device tray's paper and paper type, and the feed direction.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-records.h>

#include "device-query.h"

// Rule flags (the versioned value of an option rule).
#define DQ_RULE_INDEXED 0x0001
#define DQ_RULE_NO_VALUE 0x0008
#define DQ_RULE_THRESHOLD 0x0040
#define DQ_RULE_EXACT 0x0080
#define DQ_KIND_MAPPED 129
#define DQ_APPLY_THROUGH_CONFLICTS 3

// Paper codes the tray matching answers besides the model's papers.
#define DQ_PAPER_UNKNOWN 273
#define DQ_PAPER_CUSTOM 275
// The paper type of a device name that matches no entry.
#define DQ_PAPER_TYPE_OTHER 28

// 1 true, 0 false, negative: the condition cannot be evaluated. `value` and
// `length` are the option result's (a text for type 6).
LONG CompareCondition(const DddCondition* condition, WORD resultType, const void* value, DWORD length);
// 1 (or a positive count) the conditions hold, 0 not, negative error.
LONG EvaluateConditions(const DddChainedCondition* conditions, WORD count, DWORD optionCount,
                        const TypedSettingValue* options);

// A paper of the model's paper table (tenths of a millimetre).
struct DqPaper {
  WORD code;
  LONG width;
  LONG length;
};
// A paper type of the model (value and name).
struct DqPaperType {
  WORD value;
  const WCHAR* name;
};
// A tray of the model as the matching keeps it.
struct DqTray {
  WORD value;  // the paper source value
  LONG minWidth, minLength, maxWidth, maxLength;
  const WORD* papers;
  WORD paperCount;
  WORD deviceIndex;  // 0: no device tray assigned
};
// One tray the device reported; dimensions in 1/100 of the paper table's unit.
struct DqDeviceTray {
  LONG index;
  LONG direction;
  LONG feed;
  LONG cross;
  WCHAR mediaType[256];
};

void MatchTrayPaper(const DqDeviceTray* device, const DqPaper* papers, DWORD paperCount,
                    const UserPaperEntry* userPapers, DWORD userPaperCount, const DqTray* tray, WORD* code,
                    LONG* width, LONG* length);
// The paper type value; for a user paper type (13 to 17) with a bracketed
// name, the name in a new block (GlobalFree) in `*name`.
WORD MatchPaperType(LPCWSTR mediaType, const DqPaperType* types, DWORD typeCount, LPWSTR* name);
// The feed direction value (1 or 2); `signSet` is the sign bit of the
// model's capability word.
WORD FeedDirectionValue(const DqDeviceTray* device, BOOL signSet);
