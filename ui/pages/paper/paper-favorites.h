// The favorites combo box of the paper page.
#pragma once

#include <windows.h>

struct CallbackContext;
struct ControlDescriptor;
struct FavoritesList;

// Strings.
#define IDS_FAVORITE_CAPTION 265
#define IDS_FAVORITES_TITLE 4714
#define IDS_FAVORITE_MODIFIED 4715
#define IDS_FAVORITE_REPAIRED_ASK 4718
#define IDS_FAVORITE_REPAIRED 4719

LONG FavoritesComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);
// Selects the driver's defaults (slot 1) in the combo and writes its
// position: 1 found, 0 not.
BOOL SelectDefaultsFavorite(HWND page, LPBYTE settings, FavoritesList* list, LONG controlId, DWORD modified,
                            LONG* position);
void SetFavoritesTooltip(HWND page, LONG controlId, LPCWSTR text);
LONG DrawFavoriteEntry(CallbackContext* context, HWND page, const DRAWITEMSTRUCT* item);
// The restore-defaults button tells the combo that the refresh that
// follows comes from it.
void NoteDefaultsRestored();
void NoteDefaultsShown();
