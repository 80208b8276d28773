// What the paper page's push buttons open.
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/page-list.h"
#include "paper-buttons.h"
#include "paper-page.h"
#include "paper-services.h"

namespace {

// Static blocks describe what a click on each push button of the paper page does. A block pairs an
// action with a target, and the action decides the target's type: a SubDialogLink for a
// sub-dialog, a NestedSheetLink for the nested sheet, and null for the defaults and for no action.
const SubDialogRecord kLayoutDialog{LAYOUT_DIALOG_TEMPLATE, LayoutDialogProc, LAYOUT_DIALOG_INDEX, UI_NO_STRING, 0};
SubDialogLink kLayoutLink{&kLayoutDialog, 1, 36891};

const SubDialogRecord kJobTypeDialogs[4] = {
    {533, JobTypeDialog22Proc, 22, UI_NO_STRING, 0},
    {3340, JobTypeDialog42Proc, 42, UI_NO_STRING, 0},
    {3400, JobTypeDialog44Proc, 44, UI_NO_STRING, 0},
    {3377, JobTypeDialog43Proc, 43, UI_NO_STRING, 0},
};
// Indexed one below the job type, since type 0 has no link: type 3 uses entry 2, which leads to
// dialog 44.
SubDialogLink kJobTypeLinks[4] = {
    {&kJobTypeDialogs[0], 1, 36896},
    {&kJobTypeDialogs[1], 1, 36896},
    {&kJobTypeDialogs[2], 1, 36896},
    {&kJobTypeDialogs[3], 1, 36896},
};

// The page array is defined further down; its extern declaration in paper-buttons.h lets it be
// named here. The 3 must match its length.
NestedSheetLink kMarginSheet{kMarginSheetPages, 3, UI_NO_STRING, IDS_MARGIN_SHEET_CAPTION, 0};

}  // namespace

const SubDialogRecord kMarginSheetPages[3] = {
    {2590, MarginShiftPageProc, 14, UI_NO_STRING, 0},
    {2770, NestedPage29Proc, 29, UI_NO_STRING, 0},
    {2440, PaperMarginPageProc, 28, UI_NO_STRING, 0},
};

PushButtonParams kLayoutButton{PUSH_ACTION_SUB_DIALOG, &kLayoutLink};
PushButtonParams kMarginsButton{PUSH_ACTION_NESTED_SHEET, &kMarginSheet};
PushButtonParams kDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};
// By job type (setting 334): 0 none, 1 dialog 22, 2 dialog 42, 3 dialog 44,
// 4 dialog 43.
PushButtonParams kJobTypeButtons[5] = {
    {PUSH_ACTION_NONE, nullptr},
    {PUSH_ACTION_SUB_DIALOG, &kJobTypeLinks[0]},
    {PUSH_ACTION_SUB_DIALOG, &kJobTypeLinks[1]},
    {PUSH_ACTION_SUB_DIALOG, &kJobTypeLinks[2]},
    {PUSH_ACTION_SUB_DIALOG, &kJobTypeLinks[3]},
};
