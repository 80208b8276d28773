// Settings summaries: the six summary icons of the preview controls with
// their tooltip texts, the output-size line of static control 3838, and
// the option icons of the orientation-dependent combo and list boxes.
#pragma once

#include <windows.h>

#include "document-preview.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/ui-session.h"

struct ModelHandle;

#define SUMMARY_ENTRY_COUNT 6
#define SUMMARY_TEXT_CHARS 256
#define SUMMARY_FIRST_TOOL 7000
#define OUTPUT_SIZE_SUMMARY_ID 3838

struct SummaryEntry {
  DWORD shown;
  WCHAR text[SUMMARY_TEXT_CHARS];
};
struct SummaryIcons {
  SummaryEntry entries[SUMMARY_ENTRY_COUNT];
};
static_assert(sizeof(SummaryIcons) == 3096, "six entries of a flag and 256 characters");

SummaryIcons* GetSummaryIcons(const UiSession* ui);
void SetSummaryIcons(UiSession* ui, SummaryIcons* icons);
// Frees the session's record (nothing without one).
void FreeSummaryIcons(UiSession* ui);

// The six entries for a state: each part is the feature's name, string
// 5314 and the name of the option with the setting's value, parts joined by
// string 5315. 1 done; 0 when an entry failed (a value without an option):
// that entry and the ones after it stay empty. `jobControlKind2`: no
// collation entry.
BOOL FillSummaryEntries(ModelHandle* model, const PreviewState& state, BOOL jobControlKind2, SummaryIcons* out);

// The name of the option of `settingId` whose value is `value` (compared in
// `width` bytes), cut at its last carriage return. 1 found.
BOOL SummaryOptionName(ModelHandle* model, WORD settingId, DWORD value, int width, LPWSTR out, int capacity);

// The output-size line: paper size, output size when it differs, and the
// scale (or string 9244 for several pages a sheet and booklets). 1 built.
BOOL BuildOutputSizeText(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LPWSTR out, int capacity);
// Cuts a size text at its last "(" and the blank before it.
void CutSizeSuffix(LPWSTR text);

LONG SummaryIconsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LONG OutputSizeSummaryItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params);

// Option icons: (call flag, the option's value, settings buffer, printer
// data block) -> icon id, 0 for none. They are the picture callbacks
// (OptionListPictureCallback) of the option lists below; the call flag is
// the setting the framework draws an entry of, and is not looked at.
LONG DuplexOptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
LONG NupOptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
LONG Setting264OptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
LONG ColourModeOptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
LONG PosterOptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
LONG Setting291OptionIcon(LONG flag, const LONG* value, LPBYTE settings, LPBYTE printerData);
// The option-list blocks of the picture controls (entry flag 0x0200 with
// the callback above): duplex 1012, pages per sheet 1351, page order 1007,
// colour mode 1615 and 1079, poster 1476, setting 291 1225.
extern OptionListParams gDuplexOptionList;
extern OptionListParams gNupOptionList;
extern OptionListParams gSetting264OptionList;
extern OptionListParams gColourModeOptionList;
extern OptionListParams gPosterOptionList;
extern OptionListParams gSetting291OptionList;
// The activation of the page as its controls hear it: WM_NOTIFY without a
// header (the framework's own call) or with PSN_SETACTIVE.
BOOL IsPageActivation(UINT message, LPARAM lParam);
// Controls whose entries carry option icons (26 pixels high).
BOOL IsPictureControlId(LONG controlId);
