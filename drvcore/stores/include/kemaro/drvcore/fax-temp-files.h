// The user interface's record of the temporary files it makes for direct
// fax jobs: REG_BINARY values "DFaxInfo_<n>" (n from 1, the lowest free
// number) of 544 bytes under HKEY_CURRENT_USER
// "Software\Tarvo Quenta\QV Printer Driver Data\TempFile":
//
// | offset | size | contents                                   |
// |--------|------|--------------------------------------------|
// | 0      | 528  | full path, UTF-16 with terminator          |
// | 528    | 8    | the owner's top-level window handle        |
// | 536    | 8    | the instance handle that owns that window  |
//
// The older key "Software\Tarvo Quenta\QV KTR Printer Driver\DirectFax\TempFile"
// is cleaned the same way but never written. A clean-up deletes a recorded
// file only when it lies in the driver's own temporary directory (the one
// GetTempPathW names, where the user interface makes these files), whatever
// else the record names.
#pragma once

#include <windows.h>

#define FAX_TEMP_KEY u"Software\\Tarvo Quenta\\QV Printer Driver Data\\TempFile"
#define FAX_TEMP_OLD_KEY u"Software\\Tarvo Quenta\\QV KTR Printer Driver\\DirectFax\\TempFile"
#define FAX_TEMP_VALUE_PREFIX u"DFaxInfo_"
#define FAX_TEMP_RECORD_BYTES 544
#define FAX_TEMP_PATH_CHARS 264
// A file is kept at least this long while its owner is gone.
#define FAX_TEMP_KEEP_SECONDS 604800

struct FaxTempFileRecord {
  WCHAR path[FAX_TEMP_PATH_CHARS];
  ULONGLONG window;
  ULONGLONG instance;
};
static_assert(sizeof(FaxTempFileRecord) == FAX_TEMP_RECORD_BYTES, "the record is 544 bytes in the registry");

// Cleans both keys (CleanFaxTempKey).
void ClearFaxTempFiles();

// Cleans both keys, then records `path` with the top-level ancestor of
// `window` and that window's instance handle.
void RegisterFaxTempFile(HWND window, LPCWSTR path);

// 1 when `name` begins with "DFaxInfo_".
BOOL IsFaxTempValueName(LPCWSTR name);

// Records the path with the window and instance in the current key unless
// an equal record (path compared without regard to case) exists: 1 when
// recorded or present.
BOOL AddFaxTempFileValue(LPCWSTR path, HWND window, HINSTANCE instance);

// Goes through the "DFaxInfo_" values of `keyPath` under HKEY_CURRENT_USER:
// a value whose file is gone is deleted; one whose file exists is kept while
// its window still exists and belongs to its instance, or while the file was
// last written less than 7 days ago; otherwise the value is deleted and the
// file too, when it lies in the driver's temporary directory.
void CleanFaxTempKey(LPCWSTR keyPath);

// 1 when a "DFaxInfo_" value of the current key records `path` (compared
// without regard to case): a file the driver made and registered itself.
BOOL IsRegisteredFaxTempFile(LPCWSTR path);

// 1 when `path` names a file directly inside the driver's temporary
// directory (GetTempPathW), compared without regard to case, with no "."
// or ".." part.
BOOL IsInDriverTempDirectory(LPCWSTR path);
