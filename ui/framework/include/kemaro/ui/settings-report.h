// The settings check of the user interface: whenever a settings buffer
// enters the interface from outside (a sheet starts, a favorite is applied
// or imported) it is checked against the model, paper and size conflicts are
// resolved, user paper sizes that are not larger than their margins get the
// default margins, and up to two texts for the user are prepared. The sheet
// shows them once, at its first background erase.
#pragma once

#include <windows.h>

struct ModelHandle;
struct CallbackContext;
struct MarginSet;
struct SettingsReport;

// Check flags.
#define VERIFY_CONFLICTS 1     // conflict resolution and the paper-margin check
#define VERIFY_SIZE_RULES 2    // the size-rule summary
// The message id of a sheet start, and the one of a bare report.
#define VERIFY_MESSAGE_SHEET_START 711
#define VERIFY_MESSAGE_PLAIN (-3)

// A report is a SettingsReport (ui-session.h): two UTF-16 texts
// (GlobalAlloc), either may be null, in a GlobalAlloc block.

// The user-definable papers a walk looks at, at most.
#define VERIFY_MAX_USER_PAPERS 20

// Checks `settings` (the 5,368-byte buffer) and `printerData` against the
// model. The check works on a copy and the caller's buffers take its result
// only when the whole check succeeded. `printer` reaches the margin stores.
// With `window` the repair's margin mode is that of the window's host (1
// when DetectHostDialog knows it), else setting 463 (and the repair runs
// only for 1). 1 done, with `*report` a new report or null when there is
// nothing to say; 0 failure (then `*report` is null).
BOOL VerifySettings(HMODULE resources, HANDLE printer, ModelHandle* model, LPBYTE settings, LPBYTE printerData,
                    BOOL start, DWORD checkFlags, BOOL repair, LONG messageId, const DWORD unitFlags[2],
                    HWND window, SettingsReport** report);

// Text `index` (0 or 1) of a report: status 0; an index above 1 gives
// status 1 and null.
LPCWSTR GetVerifyReportText(const SettingsReport* report, LONG index, LONG* status);
// Frees both texts and the array and clears the pointer.
void FreeVerifyReport(SettingsReport** report);

// Tests a paper size against margins. Source 0: `margins` with margin
// [index] (0-3) replaced by `value` against the paper's own size on that
// margin's axis. Source 1: the paper's stored margins against `value` as the
// paper's width (index 0) or height (index 1). Setting 463 of the context's
// working settings gives the margin mode. 1 fits, -1 the length is not
// larger than the two margins along it, 0 failure.
LONG CheckPaperDimensionAgainstMargins(CallbackContext* context, const MarginSet* margins, WORD paperCode,
                                       LONG index, LONG value, SHORT source);
