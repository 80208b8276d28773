// The favorites file: one favorite written as a profile (INI) file with only
// what differs from the driver's defaults, each setting under its older
// number, so that the file can be read again on another computer with a
// printer of the same model.
//
// The file is input from anywhere: reading checks the whole file first
// (header, comment, every setting value, the margins) into a copy of the
// defaults, and only a file that passed every check reaches the store.
#pragma once

#include <windows.h>

struct ModelHandle;

// Room of the texts a file carries, in UTF-16 units with the terminator.
#define FAVORITE_FILE_NAME_CHARS 33
#define FAVORITE_FILE_COMMENT_CHARS 256
#define FAVORITE_FILE_VERSION 100
// The lists of section names and of margin lines are read into this many
// characters; a file whose list does not fit is refused.
#define FAVORITE_FILE_LIST_CHARS 2048

// Where a file is written from or read into.
struct FavoriteFileContext {
  HANDLE printer;
  ModelHandle* model;
  PDEVMODEW current;    // the sheet's settings (device and model name)
  LPVOID printerData;   // the sheet's printer data block
  WORD capacity;        // slots of the store (presets + 23)
  // Slots taken by the rows of the manage dialog (they may differ from the
  // stored order until the dialog's OK); null with 0.
  const WORD* rowSlots;
  WORD rowCount;
};

// Writes the favorite `favorite` (its stored margins are those of `slot`)
// with its name and comment to `path`, a new file: 1 written, 0 failed (a
// failed write may leave a partial file).
BOOL WriteFavoriteFileFrom(const FavoriteFileContext& context, PDEVMODEW favorite, LPCWSTR name, LPCWSTR comment,
                           WORD slot, LPCWSTR path);

// Reads the file at `path` into the lowest slot that neither a row nor the
// stored order list uses and stores it there as a user favorite: 1 with its
// settings, name, comment and slot; 0 when the file is refused or cannot be
// stored (a refused file changes nothing). `settings` takes a full settings
// buffer, `name` FAVORITE_FILE_NAME_CHARS, `comment`
// FAVORITE_FILE_COMMENT_CHARS units; any of them may be null.
BOOL ReadFavoriteFileInto(const FavoriteFileContext& context, LPCWSTR path, PDEVMODEW settings, LPWSTR name,
                          LPWSTR comment, WORD* slot);

// The checks of ReadFavoriteFileInto without the store: 1 when the file
// would be taken, with what it holds (outputs as above, null allowed) and
// the number of margin lines.
BOOL CheckFavoriteFile(const FavoriteFileContext& context, LPCWSTR path, PDEVMODEW settings, LPWSTR name,
                       LPWSTR comment, DWORD* marginCount);

// Helpers the file uses (exposed for its tests).
// "L<n>,R<n>,T<n>,B<n>": the number after the first `letter` up to the next
// ",", with an optional sign and at most ten digits: 1 with it.
BOOL ParseMarginValue(LPCWSTR value, WCHAR letter, LONG* out);
