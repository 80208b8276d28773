// The settings list page of the document sheet (page 13, template 504): a
// list of further settings, one line each with its value, the combo box
// that edits the line chosen, the scale (dmScale) that the scale switch
// enables, the fax setting's own control, and the font and about dialogs.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"

struct ControlDescriptor;

#define SETTINGS_LIST_PAGE_INDEX 13
#define SETTINGS_LIST_TEMPLATE 504

#define SETTINGS_ID_BLACK_TEXT 3290
#define SETTINGS_ID_EDGES 1044
#define SETTINGS_ID_HALFTONE 3295
#define SETTINGS_ID_GRAPHICS 3297
#define SETTINGS_ID_LIST 3300
#define SETTINGS_ID_FAX_CONTROL 3302
#define SETTINGS_ID_VALUE 3303
#define SETTINGS_ID_VALUE_LABEL 3304
#define SETTINGS_ID_SCALE_LABEL 3305
#define SETTINGS_ID_VALUE_AREA 3309
#define SETTINGS_ID_VALUE_TEXT 3310
#define SETTINGS_ID_SCALE 1010
#define SETTINGS_ID_SCALE_SPIN 1760
#define SETTINGS_ID_SCALE_RANGE 1185
#define SETTINGS_ID_FONTS 3311
#define SETTINGS_ID_ABOUT 3312
#define SETTINGS_ID_DEFAULTS 1090

#define SETTING_SCALE 11
#define SETTING_SCALE_SWITCH 1324
#define SETTING_FAX_COVER 1321
#define SETTING_OUTPUT_CHECK 1854

#define IDS_SETTING_NOT_EDITABLE 392
#define IDS_SCALE_RANGE 700
#define IDS_SETTINGS_CAPTION 265

// The settings the list shows, in order; the last is the placeholder.
extern const DWORD kSettingsListCodes[];
extern const LONG kSettingsListCount;

LONG SettingsListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LONG SettingValueComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params);
LONG ScaleEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params);
LONG FontDialogButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params);
LONG SettingsListDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params);

// The state of the scale edit for the setting selected in the list: hidden
// unless the scale switch is selected; shown disabled while the switch is
// off or nothing may be changed.
WORD ScaleEditState(WORD selectedSetting, LONG scaleSwitch, BOOL mayChange);
