// The A forms of the file functions: names through the ANSI code page,
// lengths in bytes.
#include <algorithm>
#include <string>

#include "core/utf.h"
#include "files/ansi-text.h"
#include "files/file-dirs.h"
#include "files/file-errors.h"
#include "files/file-find.h"
#include "win/errors.h"
#include "win/files.h"

using namespace kemaro::platform;

namespace {

// A name argument that must not be null.
std::u16string name_in(LPCSTR text) { return text ? *ansi_in(text) : std::u16string(); }

// Converts first and cuts afterwards, because the limit is in bytes of the code page, not in
// UTF-16 characters. One byte of the capacity is held back for the zero, so capacity must be at
// least 1.
void copy_name(std::u16string_view name, CHAR* out, size_t capacity) {
  std::string bytes = ansi_out(name);
  size_t length = ansi_cut(bytes, capacity - 1);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), out);
  out[length] = 0;
}

// The numeric fields are the same in both forms; the two names are converted and may come out
// shortened. The sizes passed are those of the arrays in WIN32_FIND_DATAA.
void to_ansi(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* out) {
  out->dwFileAttributes = wide.dwFileAttributes;
  out->ftCreationTime = wide.ftCreationTime;
  out->ftLastAccessTime = wide.ftLastAccessTime;
  out->ftLastWriteTime = wide.ftLastWriteTime;
  out->nFileSizeHigh = wide.nFileSizeHigh;
  out->nFileSizeLow = wide.nFileSizeLow;
  out->dwReserved0 = wide.dwReserved0;
  out->dwReserved1 = wide.dwReserved1;
  copy_name(wide.cFileName, out->cFileName, MAX_PATH);
  copy_name(wide.cAlternateFileName, out->cAlternateFileName, 14);
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  // This function does no null check of its own but leaves it to the W form. The converted text is
  // held in a local so that it lives until CreateFileW returns; the other thin wrappers below
  // follow the same pattern.
  auto name = ansi_in(lpFileName);
  return CreateFileW(or_null(name), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  auto name = ansi_in(lpFileName);
  return DeleteFileW(or_null(name));
}

BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  // Both names are converted before the call and each needs its own local, since both must be
  // alive at once.
  auto from = ansi_in(lpExistingFileName), to = ansi_in(lpNewFileName);
  return CopyFileW(or_null(from), or_null(to), bFailIfExists);
}

BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  auto from = ansi_in(lpExistingFileName), to = ansi_in(lpNewFileName);
  return MoveFileW(or_null(from), or_null(to));
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  auto from = ansi_in(lpExistingFileName), to = ansi_in(lpNewFileName);
  return MoveFileExW(or_null(from), or_null(to), dwFlags);
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  auto name = ansi_in(lpPathName);
  return CreateDirectoryW(or_null(name), lpSecurityAttributes);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  auto name = ansi_in(lpPathName);
  return RemoveDirectoryW(or_null(name));
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  auto name = ansi_in(lpFileName);
  return GetFileAttributesW(or_null(name));
}

BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  auto name = ansi_in(lpFileName);
  return SetFileAttributesW(or_null(name), dwFileAttributes);
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  // The same checks and error codes as FindFirstFileW, made before name_in so that the name is
  // known to be present.
  if (!lpFileName || !lpFindFileData) {
    SetLastError(lpFileName ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Goes to the shared search directly instead of through FindFirstFileW. The handle is of the
  // same kind, so FindClose serves both forms.
  auto entries = find_files(name_in(lpFileName));
  if (!entries) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW first{};
  // find_files gives no empty list, so open_find has a first entry to put here.
  HANDLE handle = open_find(std::move(*entries), &first);
  to_ansi(first, lpFindFileData);
  return handle;
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFindFileData) return fail_with(ERROR_INVALID_PARAMETER);
  WIN32_FIND_DATAW next{};
  // On failure find_next has set the last error, and the caller's structure is left as it was.
  if (!find_next(hFindFile, &next)) return FALSE;
  to_ansi(next, lpFindFileData);
  return TRUE;
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  auto path = well_known_directory(WellKnown::temp);
  // The buffer size is counted in bytes here; 0 means the directory could not be provided.
  return path ? copy_ansi_path_out(*path, lpBuffer, nBufferLength) : 0;
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  // A null prefix is allowed and becomes an empty one, unlike the path and the output buffer.
  auto prefix = ansi_in(lpPrefixString);
  // The prefix is shortened to three characters inside temp_file_name, after conversion, so the
  // cut counts UTF-16 units and not bytes.
  UINT number = temp_file_name(name_in(lpPathName), prefix ? *prefix : std::u16string(), uUnique, name);
  if (!number) return 0;
  // The name is measured again in bytes, because a name that fits as UTF-16 can be longer in the
  // code page. A result of MAX_PATH or more leaves no room for the terminating zero.
  if (copy_ansi_path_out(name, lpTempFileName, MAX_PATH) >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  return number;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  auto path = well_known_directory(WellKnown::windows);
  return path ? copy_ansi_path_out(*path, lpBuffer, uSize) : 0;
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  auto path = well_known_directory(WellKnown::system);
  return path ? copy_ansi_path_out(*path, lpBuffer, uSize) : 0;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  // With size 0 the W form answers with the characters needed, zero included: 11 for "C:\WINDOWS".
  // The string is made that long so the second call can write its terminator inside it.
  std::u16string wide(GetCurrentDirectoryW(0, nullptr), u'\0');
  if (wide.empty()) return 0;
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
  // Success gives the length without the zero, here 10. A value of 11 or more means the directory
  // changed to a longer one between the two calls, and the text was not copied.
  if (length == 0 || length >= wide.size()) return 0;
  // Drops the terminator, which would otherwise be converted as part of the path.
  wide.resize(length);
  return copy_ansi_path_out(wide, lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  auto name = ansi_in(lpPathName);
  return SetCurrentDirectoryW(or_null(name));
}
