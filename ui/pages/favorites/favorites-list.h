// The favorites the paper page's favorites combo lists: the model's preset
// favorites and the user's saved ones, in the stored order, over the core's
// favorites store. A favorite's paper margins, when it is chosen, are
// staged here and reach the margin store only when the sheet is applied.
#pragma once

#include <windows.h>

#include "kemaro/ui/keyed-list.h"

struct UiSession;
struct ModelHandle;

#define FAVORITE_ENTRY_NAME_CHARS 33
#define FAVORITE_TEXT_CHARS 256
// The slot of the driver's defaults.
#define FAVORITE_DEFAULTS_SLOT 1
// The slot of the model's last-used favorite, which every sheet closed with
// OK rewrites.
#define FAVORITE_LAST_USED_SLOT 2
// The setting that names the favorites (its options are the presets).
#define FAVORITES_FEATURE 36888
// The setting that holds the selected favorite's position.
#define FAVORITE_POSITION_SETTING 442

// One favorite of the list (88 bytes).
struct FavoriteEntry {
  WCHAR name[FAVORITE_ENTRY_NAME_CHARS];
  LPWSTR comment;  // owned (GlobalAlloc)
  DWORD flag;      // non-zero: the user's own favorite; 0: a preset
  DWORD slot;
};
static_assert(sizeof(FavoriteEntry) == 88, "a favorite entry is 88 bytes");

// A favorite's paper margins, waiting for the apply.
struct StagedMargin {
  WORD paperCode;
  LONG margins[4];  // the caller's order of `order`
};

struct FavoritesList {
  LPBYTE settings;           // the manage dialog's buffer while it runs
  KeyedList* entries;        // FavoriteEntry, in display order
  WCHAR name[FAVORITE_ENTRY_NAME_CHARS];
  WCHAR comment[FAVORITE_TEXT_CHARS];
  LONG selected;
  DWORD modified;            // the working settings differ from the selected favorite
  HWND tooltip;
  WORD presetCount;
  WORD capacity;
  DWORD dropDown, cancel, ignore;
  // Margins of the last favorite chosen, written at the apply.
  StagedMargin* staged;
  DWORD stagedCount;
  BOOL stagedPerUser;
  int stagedOrder;
};

// The page's list (kept in the UI session), or null.
FavoritesList* GetFavoritesList(UiSession* ui);
// Reads the stored order and the favorites into a new list of the session
// (replacing an old one): 1, or 0 without memory. A model without feature
// 36888 gets an empty list.
BOOL LoadFavoritesList(UiSession* ui, LPBYTE settings, LPBYTE printerData);
void FreeFavoritesList(UiSession* ui);
// At the end of a sheet: with `applied` (the sheet ended with OK) the
// settings become the model's last-used favorite (slot 2); the list is
// freed in every case.
void SaveLastUsedSettings(UiSession* ui, LPBYTE settings, LPBYTE printerData, BOOL applied);
LONG FavoriteCount(const FavoritesList* list);
FavoriteEntry* FavoriteAt(const FavoritesList* list, LONG position);

// Stages the favorite's stored margins (none: nothing staged): 1, or 0 when
// a stored value cannot be read.
BOOL StageFavoriteMargins(FavoritesList* list, HANDLE printer, WORD slot, BOOL perUser, int order);
// Writes the staged margins to the margin store and forgets them: 1 done.
BOOL WriteStagedMargins(FavoritesList* list, HANDLE printer, LPCWSTR registryPath);
void DropStagedMargins(FavoritesList* list);
// A margin value's name: the paper code in decimal digits only, at most
// 65535 (the values of a favorite's margin key are anyone's to write).
BOOL ParseMarginValueName(LPCWSTR name, WORD* paperCode);

// The icon of a favorite: option `option` (1-based) of the favorites
// feature as an icon, or null; the caller destroys icon and palette. A
// user's favorite shows the last option's icon (option = preset count), a
// preset the option of its slot.
HICON FavoriteIcon(ModelHandle* model, WORD option, HPALETTE* palette);

// Clears the codes that are kept for the job only (the secure and box codes
// 5130 and 436 and their encoded forms 5159 and 1858) in a settings buffer
// that is to be stored.
void ClearJobOnlyCodes(LPBYTE settings, LPBYTE printerData);
