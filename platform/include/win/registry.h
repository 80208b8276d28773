// The registry: keys, values and the predefined roots, with Windows' names,
// constants and results. Every function returns a Windows error code (LONG)
// and leaves the thread's last error alone, as the registry functions do.
#pragma once

#include "win/types.h"
#include "win/access-rights.h"
#include "win/errors.h"

// Declares the calling surface for a tree of keys holding typed values. A caller starts from one
// of the predefined roots, opens or creates a subkey with a REGSAM mask, and receives a new handle
// through phkResult. That handle goes to the query, set, enumerate and delete calls and finally to
// RegCloseKey. Calls that take strings come as a W and an A form over the same HKEY type, so a
// handle from one form can be used with the other. Results come back as the LONG itself, with zero
// meaning success.
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// ---- predefined keys -----------------------------------------------------
// As on 64-bit Windows: the 32-bit value 0x80000000 + n, sign-extended.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The step through LONG does the sign extension: 0x80000001 becomes a negative 32-bit number and
// widens to 0xFFFFFFFF80000001. Widening the unsigned literal directly would give
// 0x0000000080000001, a different handle value that compares unequal to this root.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// ---- access rights of keys (the standard ones are in win/access-rights.h)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
// The two view bits together, 0x0100 | 0x0200, so it serves as a mask for extracting the view
// choice from a REGSAM.
#define KEY_WOW64_RES 0x0300u
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
// Equal to KEY_READ, because SYNCHRONIZE is already masked out there. A granted mask therefore
// can't show which of the two names was asked for.
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
// Here the mask changes the result: STANDARD_RIGHTS_ALL includes SYNCHRONIZE, so with Windows'
// values 0x1F0000 | 0x3F gives 0x1F003F, and clearing 0x100000 leaves 0xF003F. The two WOW64 view
// bits are not part of it and must be added separately.
#define KEY_ALL_ACCESS                                                                            \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |                   \
    KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &                                       \
   ~SYNCHRONIZE)

// ---- value types ---------------------------------------------------------
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
// Same number as REG_DWORD, so a switch over value types can have a case for only one of the two
// names; REG_QWORD and its little-endian name are paired the same way.
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// ---- RegCreateKeyEx options and dispositions -----------------------------
#define REG_OPTION_RESERVED 0x00000000u
// Zero, so it can't be tested with a bitwise AND; a key is non-volatile when REG_OPTION_VOLATILE
// is absent.
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_CREATE_LINK 0x00000002u
#define REG_OPTION_BACKUP_RESTORE 0x00000004u
#define REG_OPTION_OPEN_LINK 0x00000008u

#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// Windows' limits on names, in characters without the terminator.
#define REG_MAX_KEY_NAME_LENGTH 255
// A buffer for the longest name needs one more character for the terminator: 16384 characters, or
// 32768 bytes in UTF-16.
#define REG_MAX_VALUE_NAME_LENGTH 16383

// ---- keys ----------------------------------------------------------------
WINBASEAPI LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                     PHKEY phkResult);
WINBASEAPI LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                     PHKEY phkResult);
// The const binds to the pointer, not to the structure it points at, since LPSECURITY_ATTRIBUTES
// is already a pointer type. lpdwDisposition receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY, which is how a caller tells the two successful outcomes apart.
WINBASEAPI LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                       DWORD dwOptions, REGSAM samDesired,
                                       const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                       LPDWORD lpdwDisposition);
WINBASEAPI LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                       DWORD dwOptions, REGSAM samDesired,
                                       const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                       LPDWORD lpdwDisposition);
WINBASEAPI LONG WINAPI RegCloseKey(HKEY hKey);
WINBASEAPI LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
WINBASEAPI LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
WINBASEAPI LONG WINAPI RegFlushKey(HKEY hKey);

// lpcchName is read and written: it goes in as the buffer's capacity in characters and comes back
// as the name's length without the terminator. A loop over dwIndex must therefore reset it before
// each call, or a short name shrinks the capacity offered for the next one.
WINBASEAPI LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                     LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                     PFILETIME lpftLastWriteTime);
WINBASEAPI LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                     LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                     PFILETIME lpftLastWriteTime);

// Despite the lpcb prefix, Windows reports the longest name lengths in characters without the
// terminator, while lpcbMaxValueLen is in bytes. A longest subkey name of 5 needs a 6-character
// buffer, 12 bytes in the W form.
WINBASEAPI LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                        LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                        LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                        LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                        PFILETIME lpftLastWriteTime);
WINBASEAPI LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                        LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                        LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                                        LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                        PFILETIME lpftLastWriteTime);

// ---- values --------------------------------------------------------------
WINBASEAPI LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData);
WINBASEAPI LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                        LPBYTE lpData, LPDWORD lpcbData);
// cbData counts bytes and, for string types, includes the terminator: L"abc" is stored with cbData
// 8, not 3 or 4.
WINBASEAPI LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE* lpData, DWORD cbData);
WINBASEAPI LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                      const BYTE* lpData, DWORD cbData);
WINBASEAPI LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
WINBASEAPI LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// The two lengths use different units: lpcchValueName counts characters and lpcbData counts bytes.
// Both are overwritten with the actual sizes, so both need resetting on each turn of an
// enumeration.
WINBASEAPI LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                     LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
WINBASEAPI LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                     LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// ---- the old forms -------------------------------------------------------
// RegCreateKey/RegOpenKey open with MAXIMUM_ALLOWED; RegSetValue/RegQueryValue
// work on the default value of a subkey and on REG_SZ only.
WINBASEAPI LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
WINBASEAPI LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
WINBASEAPI LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
WINBASEAPI LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
WINBASEAPI LONG WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD cbData);
WINBASEAPI LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
// The length is a signed PLONG here but an LPDWORD in RegQueryValueExW, so a length variable can't
// be shared between the two without a cast.
WINBASEAPI LONG WINAPI RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData);
WINBASEAPI LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
// cchName is passed by value, so unlike RegEnumKeyExW no length comes back and the caller finds it
// from the terminator.
WINBASEAPI LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
WINBASEAPI LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);

// The system is built Unicode: the plain names are the W forms.
#define RegOpenKeyEx RegOpenKeyExW
// These macros replace the bare identifier wherever it appears after inclusion, so a method given
// one of these names is renamed as well.
#define RegCreateKeyEx RegCreateKeyExW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegQueryInfoKey RegQueryInfoKeyW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegEnumValue RegEnumValueW
#define RegCreateKey RegCreateKeyW
#define RegOpenKey RegOpenKeyW
#define RegSetValue RegSetValueW
#define RegQueryValue RegQueryValueW
#define RegEnumKey RegEnumKeyW
