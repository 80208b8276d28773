// Favorites: named sets of settings with their paper margins, kept per user
// in the printer's per-user key under "Favorite":
//
// | key                                | value       | contents                                   |
// |------------------------------------|-------------|--------------------------------------------|
// | "Favorite"                         | "UserIndex" | the order list: 16-bit slot numbers, 0 ends |
// | "Favorite\UserSel%02d"             | "DEVMODE"   | the full settings buffer (5,368 bytes)      |
// |                                    | "Name", "Comment" | REG_SZ                                |
// |                                    | "Flag"      | REG_DWORD: 0 for a favorite of the model    |
// | "Favorite\UserSel%02d\PaperMargin" | "Num"       | REG_DWORD: margin values in the key         |
// |                                    | "%u"        | 16 bytes: four margins in the stored order  |
//
// Slots 1 .. n-1 hold the favorites the model database predefines (the
// options of feature 36888 but its last).
#pragma once

#include <windows.h>

struct ModelHandle;

// Text room of a favorite's name and comment, in UTF-16 units with the
// terminator.
#define FAVORITE_NAME_CHARS 36
#define FAVORITE_COMMENT_CHARS 256
// A margin value's name: the paper code in decimal, up to 256 characters.
#define FAVORITE_MARGIN_NAME_CHARS 257

// Writes the given parts of slot n (a settings buffer of 5,368 bytes, whose
// setting 15 becomes 1 first when its setting 345 is 1; name; comment;
// flag): 0 at the first failure.
BOOL WriteFavorite(HANDLE hPrinter, WORD n, PDEVMODEW settings, LPCWSTR name, LPCWSTR comment, const DWORD* flag);

// Reads the asked parts of slot n: the settings buffer (converted for the
// printer's model), the name (FAVORITE_NAME_CHARS), the comment
// (FAVORITE_COMMENT_CHARS) and the flag. When the favorite's model name
// (setting 259) differs from the current settings' one, the slots are
// first rewritten with the model's predefined favorites, as long as the
// favorite is one of those (flag 0); otherwise the read fails. 1 on success.
BOOL ReadFavorite(HANDLE hPrinter, PDEVMODEW currentSettings, LPVOID currentPrinterData, WORD n,
                  PDEVMODEW settings, LPWSTR name, LPWSTR comment, DWORD* flag, WORD indexCapacity);

// The order list of `capacity` entries (stored as capacity x 2 bytes): 1 on
// success, or when no list is given. The reader reads at most `capacity`
// entries; 0 when none are stored.
BOOL WriteFavoriteIndex(HANDLE hPrinter, const WORD* list, WORD capacity);
BOOL ReadFavoriteIndex(HANDLE hPrinter, WORD* list, WORD capacity);

// Stores the model's predefined favorites in slots 1, 2, ... with their
// order list (`index`, `capacity` entries) and selected favorite 0. Slots
// written before a failure stay.
BOOL StorePredefinedFavorites(HANDLE hPrinter, ModelHandle* model, LPCWSTR printerName, WORD* index,
                              WORD* selected, WORD capacity);

// The margin key of slot n ("Favorite\UserSel%02d\PaperMargin").
BOOL OpenFavoriteMarginKey(HANDLE hPrinter, HKEY* key, WORD n);
// Stores the margins (in the caller's order `order`) under `valueName`.
BOOL WriteFavoriteMargin(HANDLE hPrinter, WORD n, int order, LPCWSTR valueName, const LONG margins[4]);
BOOL WriteFavoriteMarginCount(HANDLE hPrinter, WORD n, DWORD count);
// "Num", or 0 when it cannot be read.
DWORD ReadFavoriteMarginCount(HANDLE hPrinter, WORD n);
BOOL DeleteFavoriteMargins(HANDLE hPrinter, WORD n);
// Stores the current margins of every paper of the model that differ from
// the defaults into slot n, with their count.
BOOL CopyFavoriteMargins(HANDLE hPrinter, ModelHandle* model, BOOL perUserFirst, WORD n, int order);

// A margin value of a favorite's margin key, by index among the key's
// margin values (the 16-byte binary values; "Num" is not one) or by name,
// in the caller's order: 1 on success. `valueName` takes
// FAVORITE_MARGIN_NAME_CHARS units.
BOOL ReadRegistryValueAt(HKEY key, DWORD index, LPWSTR valueName, int order, LONG margins[4]);
BOOL ReadRegistryValue(HKEY key, LPCWSTR valueName, int order, LONG margins[4]);
