// The favorites dialogs of the paper page: dialog 35 saves the working
// settings as a favorite, dialog 36 orders, renames, comments, deletes,
// imports and exports favorites. Both work on the UI session's favorites
// list (favorites-list.h) and on the core's favorites store.
#pragma once

#include <windows.h>

#include <string>

#include "kemaro/ui/button-controls.h"

struct CallbackContext;
struct ControlDescriptor;
struct ModelHandle;
struct UiSession;

#define FAVORITE_SAVE_DIALOG_INDEX 35
#define FAVORITE_MANAGE_DIALOG_INDEX 36
#define FAVORITE_SAVE_TEMPLATE 929
#define FAVORITE_MANAGE_TEMPLATE 930

// Controls of dialog 35.
#define FAVORITE_ID_NAME_COMBO 1698
#define FAVORITE_ID_COMMENT 1700
// Controls of dialog 36.
#define FAVORITE_ID_ROWS 1707
#define FAVORITE_ID_UP 1710
#define FAVORITE_ID_DOWN 1709
#define FAVORITE_ID_DELETE 1708
#define FAVORITE_ID_RENAME 1705
#define FAVORITE_ID_RENAME_LABEL 1704
#define FAVORITE_ID_ROW_COMMENT 1702
#define FAVORITE_ID_ROW_COMMENT_LABEL 1703
#define FAVORITE_ID_IMPORT 1715
#define FAVORITE_ID_EXPORT 1716
#define FAVORITE_ID_SUMMARY 1759
#define FAVORITE_ID_OK 1092
#define FAVORITE_ID_CANCEL 1091

// Strings.
#define IDS_FAVORITE_TEXT_LIMITS 425
#define IDS_FAVORITES_FULL 482
#define IDS_FAVORITE_FILTER_NAME 4707
#define IDS_FAVORITE_FILTER 4708
#define IDS_FAVORITE_IMPORT_TITLE 4709
#define IDS_FAVORITE_EXPORT_TITLE 4710
#define IDS_FAVORITE_EXTENSION 4711
#define IDS_FAVORITE_NAME 4712
#define IDS_FAVORITE_COMMENT 4713
#define IDS_FAVORITE_FILE_UNREADABLE 4716
#define IDS_FAVORITE_NAME_TAKEN 4717
#define IDS_FAVORITE_IMPORT_REPAIRED 4720
#define IDS_FAVORITE_DELETE_ASK 4721

// One row of dialog 36 (the list box's item data while the dialog runs).
struct FavoriteRowItem {
  WCHAR name[36];
  LPWSTR comment;  // owned (GlobalAlloc)
  DWORD flag;      // 1 the user's favorite, 0 a preset
  DWORD slot;
};

// The paper page's buttons 1355 and 1356: prepare the favorites list and
// open dialog 35 or 36.
LONG SaveFavoriteButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params);
LONG ManageFavoritesButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      ControlDescriptor* control, LPVOID params);
extern PushButtonParams kSaveFavoriteButton;
extern PushButtonParams kManageFavoritesButton;

// The file-open callback of the import button: reads the file into a new
// slot, checks it and adds its row. 1 when the file was taken.
BOOL ImportFavoriteFile(CallbackContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

// The settings summary of the favorite of `slot` (or of `settings` when
// given) in tree view `treeId` of the dialog: 1 shown.
BOOL ShowSettingsSummaryTree(CallbackContext* context, HWND dialog, ModelHandle* model, LPBYTE settings, WORD slot,
                             LONG treeId);
// The numbers joined by "," for the summary tree: zeros before the first
// value are passed over, the list ends at the first zero after a value.
std::u16string FormatNumberList(const WORD* numbers, size_t count);
