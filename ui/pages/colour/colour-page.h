// The colour page of the document sheet (page 3: template 505, or 537 on
// monochrome models) and the nested colour sheet its three buttons open:
// colour adjustment (dialog 11, template 506), colour balance (26, 512) and
// colour profiles (27, 507).
#pragma once

#include <windows.h>

#include <string>

#include "kemaro/ui/callback-context.h"

struct ControlDescriptor;

#define COLOUR_PAGE_INDEX 3
#define COLOUR_PAGE_TEMPLATE 505
#define COLOUR_PAGE_MONO_TEMPLATE 537
#define COLOUR_ADJUST_DIALOG 11
#define COLOUR_ADJUST_TEMPLATE 506
#define COLOUR_BALANCE_DIALOG 26
#define COLOUR_BALANCE_TEMPLATE 512
#define COLOUR_PROFILE_DIALOG 27
#define COLOUR_PROFILE_TEMPLATE 507

// Controls of page 3.
#define COLOUR_ID_MODE 1079
#define COLOUR_ID_QUALITY 1080
#define COLOUR_ID_MANAGEMENT 1093
#define COLOUR_ID_INTENT 1224
#define COLOUR_ID_DETECT 1353
#define COLOUR_ID_MANAGEMENT_TEXT 1086
#define COLOUR_ID_ENGINE 1225
#define COLOUR_ID_ADJUST_BUTTON 1087
#define COLOUR_ID_BALANCE_BUTTON 1091
#define COLOUR_ID_PROFILE_BUTTON 1088
#define COLOUR_ID_MODE_PICTURE 1285
#define COLOUR_ID_HINT 1092
#define COLOUR_ID_DEFAULTS 1090

// Controls of dialog 11 (and the monochrome page 3).
#define COLOUR_ID_SEPARATE 1311
#define COLOUR_ID_TOGETHER 1317
#define COLOUR_ID_TARGET 1098
#define COLOUR_ID_BRIGHTNESS 1094
#define COLOUR_ID_CONTRAST 1099
#define COLOUR_ID_SATURATION 1103
#define COLOUR_ID_SAMPLE 1282

// Controls of dialog 26.
#define COLOUR_ID_BALANCE 1227
#define COLOUR_ID_CHANNEL 1228
#define COLOUR_ID_LEVEL_1 2600
#define COLOUR_ID_LEVEL_2 2601
#define COLOUR_ID_LEVEL_3 2602
#define COLOUR_ID_LEVEL_DISPLAY 2607

// Controls of dialog 27.
#define COLOUR_ID_MATCHING_NONE 1190
#define COLOUR_ID_PROFILE_A_BROWSE 1000
#define COLOUR_ID_PROFILE_B_BROWSE 1001
#define COLOUR_ID_PROFILE_A 1081
#define COLOUR_ID_PROFILE_B 1082

// Strings.
#define IDS_COLOUR_SHEET_CAPTION 7401
#define IDS_PROFILE_NONE 79
#define IDS_PROFILE_BUILT_IN 80
#define IDS_PROFILE_UNREADABLE 381
#define IDS_PROFILE_REFUSED 388
#define IDS_COLOUR_HINT 463
#define IDS_COLOUR_CAPTION 265

// Settings.
#define SETTING_PROFILE_A_SWITCH 1303
#define SETTING_PROFILE_B_SWITCH 1304
#define SETTING_PROFILE_B_BUILT_IN 1305
#define SETTING_PROFILE_A_FILE 1832
#define SETTING_PROFILE_B_FILE 1833
// The profile file settings hold 258 bytes: 128 characters and the zero.
#define PROFILE_PATH_CHARS 128

INT_PTR CALLBACK ColourAdjustPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColourBalancePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ColourProfilePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The path in the form the renderer opens it (the ANSI code page, as the
// job's colour correction converts the stored setting); false when the path
// does not fit the setting (more than 128 characters) or has a character the
// code page cannot hold, so the file checked is always the file printed with.
bool ProfileAnsiPath(LPCWSTR path, std::string* ansi);
// 1 when the profile file is usable; else the warning is shown (string 381
// with the file name when it cannot be opened, 388 otherwise) and 0.
LONG CheckProfileFile(HWND window, LPCWSTR path);

// After a page's Restore Defaults (the colour page's and the paper page's):
// the photograph reduction's resolution (350) follows a print quality (271)
// back at its default, and the monochrome switch (345) left on under a
// colour mode (270) goes back to its default with dmColor (15). False when a
// setting cannot be read; the repairs end there.
bool RepairColourSettings(CallbackContext* context);

// The level of a balance row: the position of the lowest bit set among
// bits 8 x row to 8 x row + 6 of the value, plus 1 (0 when none is set).
LONG BalanceLevel(DWORD value, LONG row);
// The colour of a balance row's cells for a channel (0 black ... 3 yellow).
COLORREF BalanceRowColour(LONG channel, LONG row);

LONG ColourIntentItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LONG ColourManagementTextItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params);
LONG ColourHintItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params);
LONG ColourPageDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params);
LONG ColourAdjustItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LONG ColourBalanceItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params);
LONG ColourBalanceDisplayItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params);
LONG ProfileAComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params);
LONG ProfileBComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params);
LONG ProfileBrowseItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params);
LONG ProfileStateItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LONG ProfileDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params);
// The colour sample picture's item handler: the picture handler, and the
// colour table of bitmap 373 kept from the page's activation to its end.
LONG ColourSampleItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);

// 1 when the file was taken: the profile switch on and the path stored.
BOOL ProfileAFileChosen(CallbackContext* context, LPCWSTR path);
BOOL ProfileBFileChosen(CallbackContext* context, LPCWSTR path);
