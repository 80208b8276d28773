// The printer's per-user key under HKEY_CURRENT_USER.
#include "kemaro/drvcore/user-key.h"

#include <string>
#include <vector>

#include "kemaro/drvcore/printer-id.h"
#include "kemaro/registry-key.h"

namespace {

using kemaro::RegistryKey;

// How the per-user key path came out.
enum class PathStatus { Ok, NoModel, NoId };

// The path of the per-user key or its subkey. With `makeId` a missing
// printer id is made and stored.
PathStatus UserKeyPathFor(HANDLE hPrinter, LPCWSTR subkey, bool makeId, std::u16string& path) {
  // The base path is owned here and freed on each way out. NoModel stands both for a missing base
  // path and for a full path that does not fit the buffer.
  LPWSTR base = ReadPrinterRegistryPath(hPrinter, 1);
  if (!base) return PathStatus::NoModel;
  BYTE id[PRINTER_ID_BYTES];
  // Pure reads pass false, so looking for a setting does not give the printer an id as a side
  // effect.
  const BOOL haveId = makeId ? EnsurePrinterId(hPrinter, id) : ReadPrinterId(hPrinter, id);
  if (!haveId) {
    GlobalFree(base);
    return PathStatus::NoId;
  }
  WCHAR buffer[USER_KEY_PATH_CHARS];
  const BOOL built = BuildUserKeyPath(base, id, subkey, buffer, USER_KEY_PATH_CHARS);
  GlobalFree(base);
  if (!built) return PathStatus::NoModel;
  path = buffer;
  return PathStatus::Ok;
}


bool OpenOrCreate(const std::u16string& path, RegistryKey& key) {
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, key.out()) == ERROR_SUCCESS) return true;
  // Creating also makes the missing keys along the path.
  return RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                         nullptr) == ERROR_SUCCESS;
}

constexpr DWORD kNameChars = 261;  // 260 characters and a terminator

}  // namespace

// The id digits follow basePath directly, with no separator added, so basePath must already end in
// one if it is wanted. `capacity` counts characters with the terminator: a path of 40 needs 41. On
// failure `path` is left untouched.
BOOL BuildUserKeyPath(LPCWSTR basePath, const BYTE id[16], LPCWSTR subkey, LPWSTR path, DWORD capacity) {
  if (!basePath || !id || !path || capacity == 0) return FALSE;
  WCHAR digits[PRINTER_ID_TEXT_CHARS];
  FormatPrinterId(id, digits);
  std::u16string result(basePath);
  result += digits;
  if (subkey && *subkey) {
    result += u'\\';
    result += subkey;
  }
  if (result.size() + 1 > capacity) return FALSE;
  result.copy(path, result.size());
  path[result.size()] = 0;
  return TRUE;
}

// Makes the printer id and the key when they are missing, so the first write for a user needs no
// preparation.
BOOL WriteUserValue(HANDLE hPrinter, LPCVOID data, DWORD size, DWORD type, LPCWSTR subkey, LPCWSTR valueName) {
  std::u16string path;
  if (UserKeyPathFor(hPrinter, subkey, true, path) != PathStatus::Ok) return FALSE;
  RegistryKey key;
  if (!OpenOrCreate(path, key)) return FALSE;
  return RegSetValueExW(key.get(), valueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

// Returns 0 when read, 1 when there is no id, key or readable value, and -1 when no path can be
// built. A value larger than the buffer also gives 1, and readSize is set only on 0.
int ReadUserValue(HANDLE hPrinter, LPVOID buffer, DWORD bufferSize, LPCWSTR subkey, LPCWSTR valueName,
                  LPDWORD readSize) {
  std::u16string path;
  switch (UserKeyPathFor(hPrinter, subkey, false, path)) {
    case PathStatus::NoModel: return -1;
    case PathStatus::NoId: return 1;
    case PathStatus::Ok: break;
  }
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return 1;
  // `size` goes in as the buffer's capacity and comes back as the bytes read.
  DWORD type = 0, size = bufferSize;
  if (RegQueryValueExW(key.get(), valueName, nullptr, &type, static_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS)
    return 1;
  if (readSize) *readSize = size;
  return 0;
}

// On success the caller owns the handle and has to close it.
BOOL OpenUserKey(HANDLE hPrinter, LPCWSTR subkey, HKEY* key) {
  if (!key) return FALSE;
  std::u16string path;
  if (UserKeyPathFor(hPrinter, subkey, true, path) != PathStatus::Ok) return FALSE;
  RegistryKey opened;
  if (!OpenOrCreate(path, opened)) return FALSE;
  *key = opened.release();
  return TRUE;
}

BOOL DeleteUserKey(HANDLE hPrinter, LPCWSTR subkey) {
  // Without a subkey the path would be the printer's whole user key, so an empty one is refused.
  if (!subkey || !*subkey) return FALSE;
  std::u16string path;
  if (UserKeyPathFor(hPrinter, subkey, true, path) != PathStatus::Ok) return FALSE;
  return DeleteRegistryTree(HKEY_CURRENT_USER, path.c_str());
}

BOOL HasUserSettingInfo(HANDLE hPrinter) {
  std::u16string path;
  if (UserKeyPathFor(hPrinter, nullptr, false, path) != PathStatus::Ok) return FALSE;
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return FALSE;
  // With no buffers passed, the query only tests that the value exists; its type and size are not
  // checked.
  return RegQueryValueExW(key.get(), u"UserSettingInfo", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Index 0 gives the stamps key and 1 the key below it. Only the text is returned and the key is
// not created, though a missing printer id is. `path` needs room for USER_KEY_PATH_CHARS
// characters, the limit UserKeyPathFor builds to.
BOOL GetStampKeyPath(HANDLE hPrinter, LPWSTR path, int which) {
  static const LPCWSTR kStampKeys[2] = {u"Stamps", u"Stamps\\Others"};
  if (!path || which < 0 || which > 1) return FALSE;
  std::u16string full;
  if (UserKeyPathFor(hPrinter, kStampKeys[which], true, full) != PathStatus::Ok) return FALSE;
  full.copy(path, full.size());
  path[full.size()] = 0;
  return TRUE;
}

// `path` needs the same room as in GetStampKeyPath.
BOOL GetMarginKeyPath(HANDLE hPrinter, LPWSTR path) {
  if (!path) return FALSE;
  std::u16string full;
  if (UserKeyPathFor(hPrinter, u"Paper Margin", true, full) != PathStatus::Ok) return FALSE;
  full.copy(path, full.size());
  path[full.size()] = 0;
  return TRUE;
}

// Merges into the destination: values of the same name are replaced and others stay. The first
// failure ends the copy and leaves what was already written.
BOOL CopyRegistryTree(HKEY destination, HKEY source) {
  if (!destination || !source) return FALSE;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kNameChars];
    // Reset on each pass, because the call replaces the capacity with the length of the name
    // found.
    DWORD nameChars = kNameChars, type = 0, size = 0;
    LONG status = RegEnumValueW(source, index, name, &nameChars, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return FALSE;
    // At least one byte, so data() is not null for an empty value.
    std::vector<BYTE> data(size ? size : 1);
    DWORD read = size;
    if (RegQueryValueExW(source, name, nullptr, &type, data.data(), &read) != ERROR_SUCCESS) return FALSE;
    if (RegSetValueExW(destination, name, 0, type, data.data(), read) != ERROR_SUCCESS) return FALSE;
  }
  for (DWORD index = 0;; ++index) {
    WCHAR name[kNameChars];
    DWORD nameChars = kNameChars;
    LONG status = RegEnumKeyExW(source, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return FALSE;
    RegistryKey from, to;
    if (RegOpenKeyExW(source, name, 0, KEY_READ, from.out()) != ERROR_SUCCESS) return FALSE;
    if (RegCreateKeyExW(destination, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, to.out(), nullptr) !=
        ERROR_SUCCESS)
      return FALSE;
    if (!CopyRegistryTree(to.get(), from.get())) return FALSE;
  }
  return TRUE;
}

// RegDeleteKeyW refuses a key that still has subkeys, so the children go first, depth first. An
// empty name would mean the parent itself and is refused.
BOOL DeleteRegistryTree(HKEY parent, LPCWSTR subkey) {
  if (!parent || !subkey || !*subkey) return FALSE;
  {
    RegistryKey key;
    if (RegOpenKeyExW(parent, subkey, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return FALSE;
    for (;;) {
      WCHAR name[kNameChars];
      DWORD nameChars = kNameChars;
      // The index stays 0 because each deletion moves the next subkey into first place. An
      // enumeration error also ends the loop; if subkeys remain, the final delete then fails and
      // reports it.
      if (RegEnumKeyExW(key.get(), 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (!DeleteRegistryTree(key.get(), name)) return FALSE;
    }
  }
  return RegDeleteKeyW(parent, subkey) == ERROR_SUCCESS;
}
