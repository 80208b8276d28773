// The printer's per-user key: HKEY_CURRENT_USER, then the per-user base path
// of the model database (table 33), directly followed by the printer id as
// 32 upper-case hexadecimal digits, then for a subkey a backslash and the
// subkey path. It holds what each user keeps for the printer: the user
// setting record, favorites, stamps, paper margins and the extension records
// of store kind 3.
//
// Every operation opens the printer's model for the base path and closes it
// again. Writing operations make and store the printer id when none is
// stored; reading operations only read it.
#pragma once

#include <windows.h>

// Room for a per-user key path, in characters with the terminator.
#define USER_KEY_PATH_CHARS 520

// base path + id digits [+ "\" + subkey] into `path` (`capacity`
// characters): 1, or 0 when it does not fit or an argument is missing.
BOOL BuildUserKeyPath(LPCWSTR basePath, const BYTE id[16], LPCWSTR subkey, LPWSTR path, DWORD capacity);

// Sets the value in the per-user key or its subkey (created as needed): 1,
// or 0 without a model, base path, printer id, key or value.
BOOL WriteUserValue(HANDLE hPrinter, LPCVOID data, DWORD size, DWORD type, LPCWSTR subkey, LPCWSTR valueName);

// Reads the value into the buffer: 0 read (`*readSize`, when given, gets its
// stored length); 1 no stored printer id (none is made), no such key or
// value, or a value larger than the buffer; -1 no model or no base path.
int ReadUserValue(HANDLE hPrinter, LPVOID buffer, DWORD bufferSize, LPCWSTR subkey, LPCWSTR valueName,
                  LPDWORD readSize = nullptr);

// Opens, or creates, the per-user key's subkey (null or empty: the key
// itself) with full access: 1 with the key, which the caller closes.
BOOL OpenUserKey(HANDLE hPrinter, LPCWSTR subkey, HKEY* key);

// Deletes the subkey, with every key below it: 1 when it was deleted.
BOOL DeleteUserKey(HANDLE hPrinter, LPCWSTR subkey);

// 1 when the printer id is stored and the per-user key holds
// "UserSettingInfo".
BOOL HasUserSettingInfo(HANDLE hPrinter);

// The full path (below HKEY_CURRENT_USER) of "Stamps" (which 0) or
// "Stamps\Others" (which 1), and of "Paper Margin", into USER_KEY_PATH_CHARS
// characters; 0 for another `which`, without an id or without a base path.
BOOL GetStampKeyPath(HANDLE hPrinter, LPWSTR path, int which);
BOOL GetMarginKeyPath(HANDLE hPrinter, LPWSTR path);

// The model database's registry path `which` (0 the driver's key under
// HKEY_LOCAL_MACHINE, table 30; 1 the per-user base path, table 33) for the
// printer's model, in a new GlobalAlloc text, or null.
LPWSTR ReadPrinterRegistryPath(HANDLE hPrinter, WORD which);

// Copies every value (names up to 260 characters, any type and size) and
// then every subkey, recursively, into `destination`: 1, or 0 when a value
// could not be read or set, or a subkey created or opened.
BOOL CopyRegistryTree(HKEY destination, HKEY source);

// Deletes `subkey` of `parent` with every key below it (registry keys are
// deleted leaf first): 1, or 0 when it could not be deleted.
BOOL DeleteRegistryTree(HKEY parent, LPCWSTR subkey);
