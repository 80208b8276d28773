// The parameter blocks of the paper page's push buttons: what each opens
// (the layout dialog, the margin and shift sheet, the job types' detail
// dialogs) and the restore-defaults action; and the 40 settings the page
// reads with its controls.
#pragma once

#include <windows.h>

#include "kemaro/ui/button-controls.h"

#define PAPER_PAGE_SETTING_COUNT 40
extern const WORD kPaperPageSettingIds[PAPER_PAGE_SETTING_COUNT];
extern const DWORD kPaperPageSettings[PAPER_PAGE_SETTING_COUNT];

extern PushButtonParams kLayoutButton;
extern PushButtonParams kMarginsButton;
extern PushButtonParams kDefaultsButton;
extern PushButtonParams kJobTypeButtons[5];
extern const SubDialogRecord kMarginSheetPages[3];

#define PAPER_LAYOUT_BUTTON_PARAMS (&kLayoutButton)
#define PAPER_MARGINS_BUTTON_PARAMS (&kMarginsButton)
#define PAPER_DEFAULTS_BUTTON_PARAMS (&kDefaultsButton)
#define PAPER_JOB_TYPE_PARAMS(n) (&kJobTypeButtons[n])
// The favorites combo and its buttons.
#define PAPER_FAVORITES_HANDLER FavoritesComboItemHandler
// The favorites dialogs' buttons (ui/pages/favorites).
struct CallbackContext;
struct ControlDescriptor;
LONG SaveFavoriteButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params);
LONG ManageFavoritesButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      ControlDescriptor* control, LPVOID params);
extern PushButtonParams kSaveFavoriteButton;
extern PushButtonParams kManageFavoritesButton;
#define PAPER_SAVE_FAVORITE_HANDLER SaveFavoriteButtonItemHandler
#define PAPER_SAVE_FAVORITE_PARAMS (&kSaveFavoriteButton)
#define PAPER_MANAGE_FAVORITES_HANDLER ManageFavoritesButtonItemHandler
#define PAPER_MANAGE_FAVORITES_PARAMS (&kManageFavoritesButton)

// The caption of the margin and shift sheet.
#define IDS_MARGIN_SHEET_CAPTION 2591

// The nested sheet's pages (dialogs 14, 29 and 28).
INT_PTR CALLBACK MarginShiftPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NestedPage29Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PaperMarginPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
