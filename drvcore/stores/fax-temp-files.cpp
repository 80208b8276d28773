// The registry record of direct-fax temporary files and its clean-up.
#include "kemaro/drvcore/fax-temp-files.h"

#include <cstring>
#include <string>

#include "fax-temp-owner.h"
#include "kemaro/registry-key.h"

namespace {

using kemaro::RegistryKey;

// Keeps a per-user registry list of fax temporary files, where each value holds a path together
// with the window and instance that own it. RegisterFaxTempFile first sweeps the current and the
// old key, then adds the new file. The sweep drops values whose file no longer opens, or whose
// owner is gone and whose file is old enough, and deletes such a file only if it lies directly in
// the temporary directory. The value name prefix tells records from other values in the key.
constexpr DWORD kValueNameChars = 261;  // names up to 260 characters
constexpr size_t kPrefixChars = sizeof(FAX_TEMP_VALUE_PREFIX) / sizeof(WCHAR) - 1;


// Reads the record of value `name`; the path is terminated whatever the
// stored bytes hold.
bool ReadRecord(HKEY key, LPCWSTR name, FaxTempFileRecord& record) {
  DWORD type = 0, size = sizeof(record);
  // Clearing first means that a stored value shorter than the record leaves zeros in the remaining
  // fields. A longer one makes the query fail, and the value is then not treated as a record.
  std::memset(&record, 0, sizeof(record));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&record), &size) != ERROR_SUCCESS)
    return false;
  record.path[FAX_TEMP_PATH_CHARS - 1] = 0;
  return true;
}

// Seconds since the file was last written; false when it does not open.
bool FileAge(LPCWSTR path, ULONGLONG& seconds) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME written{}, now{};
  const BOOL timed = GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG then = ULONGLONG{written.dwHighDateTime} << 32 | written.dwLowDateTime;
  const ULONGLONG current = ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime;
  // File times count 100-nanosecond ticks, so 36,000,000,000 ticks make 3,600 seconds. An
  // unreadable time or one in the future gives age 0, which makes the file look new.
  seconds = timed && current > then ? (current - then) / 10000000ULL : 0;
  return true;
}

std::u16string DriverTempDirectory() {
  WCHAR directory[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  // A result above MAX_PATH is the size the call would have needed, not a length written. The
  // empty string returned then makes IsInDriverTempDirectory refuse.
  if (length == 0 || length > MAX_PATH) return {};
  return directory;
}

}  // namespace

BOOL IsFaxTempValueName(LPCWSTR name) {
  if (!name) return FALSE;
  return std::u16string_view(name).substr(0, kPrefixChars) == FAX_TEMP_VALUE_PREFIX;
}

BOOL IsInDriverTempDirectory(LPCWSTR path) {
  if (!path) return FALSE;
  const std::u16string directory = DriverTempDirectory();
  if (directory.empty()) return FALSE;
  const std::u16string_view full(path);
  const size_t slash = full.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return FALSE;
  // The slash stays on the head because GetTempPathW returns its directory with a trailing
  // backslash.
  const std::u16string head(full.substr(0, slash + 1));
  const std::u16string_view name = full.substr(slash + 1);
  if (name.empty() || name == u"." || name == u"..") return FALSE;
  return lstrcmpiW(head.c_str(), directory.c_str()) == 0;
}

void CleanFaxTempKey(LPCWSTR keyPath) {
  if (!keyPath) return;
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) return;
  DWORD index = 0;
  for (;;) {
    WCHAR name[kValueNameChars];
    // RegEnumValueW overwrites this with the name's length, so it is set again on every pass.
    DWORD nameChars = kValueNameChars;
    const LONG status = RegEnumValueW(key.get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || !IsFaxTempValueName(name)) {
      ++index;  // too long a name, or not a record
      continue;
    }
    FaxTempFileRecord record;
    if (!ReadRecord(key.get(), name, record)) {
      ++index;
      continue;
    }
    bool deleteFile = false;
    ULONGLONG age = 0;
    if (FileAge(record.path, age)) {
      const HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(record.window));
      const HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(record.instance));
      // Either condition keeps the file: a living owner at any age, or a recent write even after
      // the owner has gone.
      if (FaxTempOwnerAlive(window, instance) || age < FAX_TEMP_KEEP_SECONDS) {
        ++index;
        continue;
      }
      deleteFile = true;
    }
    // The value goes before the file, so if it cannot be removed the file stays as well and is
    // looked at again in the next sweep.
    if (RegDeleteValueW(key.get(), name) != ERROR_SUCCESS) {
      ++index;
      continue;
    }
    // Deleting a value shifts the indexes of the others, so the enumeration restarts. It still
    // ends, since each restart has one value less.
    index = 0;
    // Only the driver's own temporary files are deleted, whatever the record
    // names.
    if (deleteFile && IsInDriverTempDirectory(record.path)) DeleteFileW(record.path);
  }
}

void ClearFaxTempFiles() {
  CleanFaxTempKey(FAX_TEMP_KEY);
  CleanFaxTempKey(FAX_TEMP_OLD_KEY);
}

BOOL AddFaxTempFileValue(LPCWSTR path, HWND window, HINSTANCE instance) {
  // The length must leave room for the terminator, otherwise lstrcpynW would store a cut path.
  if (!path || !*path || lstrlenW(path) >= FAX_TEMP_PATH_CHARS) return FALSE;
  RegistryKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, FAX_TEMP_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS)
    return FALSE;

  FaxTempFileRecord wanted{};
  lstrcpynW(wanted.path, path, FAX_TEMP_PATH_CHARS);
  wanted.window = reinterpret_cast<ULONG_PTR>(window);
  wanted.instance = reinterpret_cast<ULONG_PTR>(instance);

  // A record with the same path, window and instance is not added twice; the same path under
  // another owner gets its own value.
  for (DWORD index = 0;; ++index) {
    WCHAR name[kValueNameChars];
    DWORD nameChars = kValueNameChars;
    const LONG status = RegEnumValueW(key.get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || !IsFaxTempValueName(name)) continue;
    FaxTempFileRecord record;
    if (ReadRecord(key.get(), name, record) && lstrcmpiW(record.path, path) == 0 && record.window == wanted.window &&
        record.instance == wanted.instance)
      return TRUE;
  }
  // Takes the lowest free number: with 1 and 3 in use, the new value gets 2. The loop ends when n
  // wraps round to 0.
  for (DWORD n = 1; n != 0; ++n) {
    // "%s%lu" of the prefix and the number.
    std::u16string name(FAX_TEMP_VALUE_PREFIX);
    for (char digit : std::to_string(n)) name.push_back(static_cast<WCHAR>(digit));
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&wanted), sizeof(wanted)) ==
           ERROR_SUCCESS;
  }
  return FALSE;
}

void RegisterFaxTempFile(HWND window, LPCWSTR path) {
  ClearFaxTempFiles();
  const HWND owner = FaxTempOwnerWindow(window);
  // The instance is read from the top-level window, because FaxTempOwnerAlive later compares it
  // with that same window's. With a null window no owner counts as alive, and only the file's age
  // protects it.
  AddFaxTempFileValue(path, owner, FaxTempOwnerInstance(owner));
}

// Looks in the current key only, and compares whole paths ignoring case.
BOOL IsRegisteredFaxTempFile(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, FAX_TEMP_KEY, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return FALSE;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kValueNameChars];
    DWORD nameChars = kValueNameChars;
    const LONG status = RegEnumValueW(key.get(), index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return FALSE;
    if (status != ERROR_SUCCESS || !IsFaxTempValueName(name)) continue;
    FaxTempFileRecord record;
    if (ReadRecord(key.get(), name, record) && lstrcmpiW(record.path, path) == 0) return TRUE;
  }
}
