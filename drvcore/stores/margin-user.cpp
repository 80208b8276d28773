// The per-user paper margins: the "Paper Margin" key of the printer's
// per-user key, first filled from the machine-wide key of the model.
#include <cstring>
#include <string>

#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/user-key.h"
#include "kemaro/registry-key.h"

namespace {

using kemaro::RegistryKey;

constexpr WCHAR kMarginKey[] = u"Paper Margin";

// The value name is the paper code in decimal without padding: code 9 is stored under "9". Reading
// and writing both build the name here, so they stay in step.
std::u16string ValueName(WORD paperCode) {
  std::u16string name;
  for (char digit : std::to_string(paperCode)) name.push_back(static_cast<WCHAR>(digit));
  return name;
}


// Fills the new per-user key from the model's machine-wide margin key.
void CopyMachineMargins(HKEY key, LPCWSTR machinePath) {
  if (!machinePath) return;
  // The key name is appended without a separator, so machinePath has to end with a backslash:
  // "A\B\" gives "A\B\Paper Margin", while "A\B" would give "A\BPaper Margin".
  const std::u16string path = std::u16string(machinePath) + kMarginKey;
  RegistryKey machine;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, machine.out()) == ERROR_SUCCESS)
    CopyRegistryTree(key, machine.get());
}

}  // namespace

// On MARGIN_OK the caller owns the open key and, when it asked for one, the path copy, which it
// releases with GlobalFree. Any call may create the key, including one made only to read margins.
SHORT OpenUserMarginKey(HANDLE hPrinter, LPCWSTR machinePath, HKEY* key, LPWSTR* pathCopy) {
  if (!key) return MARGIN_NOT_FOUND;
  WCHAR path[USER_KEY_PATH_CHARS];
  if (!GetMarginKeyPath(hPrinter, path)) return MARGIN_NOT_FOUND;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) !=
        ERROR_SUCCESS)
      return MARGIN_OPEN_FAILED;
    // The machine-wide margins are copied only on this branch, after the open failed and the key
    // was created. A key that already opens is left alone, so later changes to the machine-wide
    // margins do not reach it. If there is no machine-wide key, the new key simply starts empty.
    CopyMachineMargins(*key, machinePath);
  }
  if (pathCopy) {
    const size_t bytes = (std::char_traits<char16_t>::length(path) + 1) * sizeof(WCHAR);
    *pathCopy = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
    // The key is closed and cleared here, so a caller never holds a handle after a failure.
    if (!*pathCopy) {
      RegCloseKey(*key);
      *key = nullptr;
      return MARGIN_NO_MEMORY_PATH;
    }
    std::memcpy(*pathCopy, path, bytes);
  }
  return MARGIN_OK;
}

// Margins come back in stored order; ReadUserMarginsOrdered converts them for callers. They are
// written only when the value exists and has exactly the size of UserMarginValue.
SHORT ReadUserMargins(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, LONG margins[4]) {
  if (!margins) return MARGIN_BAD_ARGUMENT;
  RegistryKey key;
  const SHORT opened = OpenUserMarginKey(hPrinter, machinePath, key.out(), nullptr);
  if (opened != MARGIN_OK) return opened;
  UserMarginValue value{};
  DWORD type = 0, size = sizeof(value);
  if (RegQueryValueExW(key.get(), ValueName(paperCode).c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                       &size) != ERROR_SUCCESS ||
      size != sizeof(value))
    return MARGIN_NO_VALUE;
  std::memcpy(margins, value.margins, sizeof(value.margins));
  return MARGIN_OK;
}

SHORT StoreUserMarginValue(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, const LONG margins[4]) {
  if (!margins) return MARGIN_BAD_ARGUMENT;
  RegistryKey key;
  const SHORT opened = OpenUserMarginKey(hPrinter, machinePath, key.out(), nullptr);
  if (opened != MARGIN_OK) return opened;
  // The whole structure is stored, paper code included, because ReadUserMargins rejects a value of
  // any other size.
  UserMarginValue value{paperCode, {margins[0], margins[1], margins[2], margins[3]}};
  return RegSetValueExW(key.get(), ValueName(paperCode).c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS
             ? MARGIN_OK
             : MARGIN_WRITE_FAILED;
}

SHORT ReadUserMarginsOrdered(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, LONG margins[4], int order) {
  LONG stored[4];
  const SHORT read = ReadUserMargins(hPrinter, machinePath, paperCode, stored);
  if (read != MARGIN_OK) return read;
  return ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, margins);
}

// The order is checked by the conversion before the registry is touched, so a bad order kind
// neither creates the key nor changes a value.
SHORT WriteUserMargins(HANDLE hPrinter, LPCWSTR machinePath, WORD paperCode, const LONG margins[4], int order) {
  if (!margins) return MARGIN_BAD_ARGUMENT;
  LONG stored[4], caller[4];
  std::memcpy(caller, margins, sizeof(caller));
  const SHORT converted = ConvertMarginOrder(MARGIN_TO_STORED, order, stored, caller);
  if (converted != MARGIN_OK) return converted;
  return StoreUserMarginValue(hPrinter, machinePath, paperCode, stored);
}

SHORT ClearMargins(HANDLE hPrinter, BOOL perUser, LPCWSTR machinePath) {
  // DeletePrinterDataValue also succeeds when there is no stored table, so clearing twice still
  // gives MARGIN_OK.
  if (!perUser) return DeletePrinterDataValue(hPrinter, PRINTER_VALUE_PAPER_MARGIN_ARRAY) ? MARGIN_OK : MARGIN_NOT_FOUND;
  HKEY key = nullptr;
  LPWSTR path = nullptr;
  // Opened mainly for the path copy, which the delete and the new creation below both need.
  const SHORT opened = OpenUserMarginKey(hPrinter, machinePath, &key, &path);
  if (opened != MARGIN_OK) return opened;
  RegCloseKey(key);
  // Emptied, the key stays: it is not filled from the machine-wide key again.
  DeleteRegistryTree(HKEY_CURRENT_USER, path);
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) ==
      ERROR_SUCCESS)
    RegCloseKey(created);
  GlobalFree(path);
  return opened;
}

// Tries the per-user value, then the table, then the defaults, and converts whichever it finds to
// the caller's order. Any failure of the per-user read, not just a missing value, moves on to the
// table. A bad order kind gives MARGIN_BAD_ARGUMENT from every source.
SHORT LookupPaperMargins(HANDLE hPrinter, WORD paperCode, LONG margins[4], LPCWSTR machinePath,
                         const PaperMarginTable* table, BOOL perUserFirst, int order) {
  if (!margins) return MARGIN_BAD_ARGUMENT;
  LONG stored[4];
  if (perUserFirst && ReadUserMargins(hPrinter, machinePath, paperCode, stored) == MARGIN_OK)
    return ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, margins);
  if (GetMarginEntry(hPrinter, table, paperCode, stored) == MARGIN_OK)
    return ConvertMarginOrder(MARGIN_TO_CALLER, order, stored, margins);
  return GetDefaultMarginsOrdered(margins, order);
}
