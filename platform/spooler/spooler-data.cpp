// Printer data: values kept for a printer by its driver. Plain printer data
// (GetPrinterDataW ...) lives in the printer's "PrinterDriverData" subkey;
// keyed data (GetPrinterDataExW ..., e.g. key "DsDriver") in subkeys of the
// printer's key, "PrinterDriverData" naming the plain values. These calls
// return their Windows error code (a missing value is ERROR_FILE_NOT_FOUND,
// a buffer too small ERROR_MORE_DATA with the size needed).
//
// Reading needs any printer handle; writing and deleting need a handle with
// PRINTER_ACCESS_ADMINISTER, as on Windows: a user's handle opened for
// printing only gets ERROR_ACCESS_DENIED, which is how a driver learns that
// its user may not change the printer's settings.
#include <algorithm>
#include <cstring>

#include "core/utf.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-store.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

// A key below the printer's key as a caller names it: one or more
// components separated by single backslashes.
bool valid_key_name(std::u16string_view key) {
  // The name is joined into a registry path, so empty components are refused: "DsDriver\Sub"
  // passes, while "\DsDriver", "DsDriver\" and a name with two backslashes in a row do not.
  if (key.empty() || key.front() == u'\\' || key.back() == u'\\') return false;
  return key.find(u"\\\\") == std::u16string_view::npos;
}

// Opens the data key of the handle's printer. `create` makes a missing key
// (for writes).
DWORD open_data_key(HANDLE hPrinter, std::u16string_view key_name, bool write, RegKey& key) {
  // The checks run from handle to rights to printer, and the first failure decides the code. The
  // registry is not touched before all three pass.
  auto object = find_printer_handle(hPrinter);
  if (!object) return ERROR_INVALID_HANDLE;
  if (write && (object->access & PRINTER_ACCESS_ADMINISTER) == 0) return ERROR_ACCESS_DENIED;
  // A handle can outlive its printer. Without this test a write could go on to create a data key
  // for a printer that is gone.
  if (!load_printer(object->printer)) return ERROR_PRINTER_DELETED;
  std::u16string path = join_key(printer_key_path(object->printer), key_name);
  // Reading must not create anything, so a printer without this key gives the open's own error,
  // which EnumPrinterDataW relies on.
  LONG status = write ? create_key(HKEY_LOCAL_MACHINE, path, key) : open_key(HKEY_LOCAL_MACHINE, path, false, key);
  return static_cast<DWORD>(status);
}

// Serves both the size query and the read. Size and type are stored before the buffer is judged,
// so a caller with 4 bytes for a 10-byte value gets ERROR_MORE_DATA, *pcbNeeded = 10 and no data,
// and can call again with enough room. When the value cannot be found, the outputs stay untouched.
DWORD get_value(HANDLE hPrinter, std::u16string_view key_name, const WCHAR* name, LPDWORD pType, LPBYTE pData,
                DWORD nSize, LPDWORD pcbNeeded) {
  if (!name || !pcbNeeded) return ERROR_INVALID_PARAMETER;
  RegKey key;
  DWORD status = open_data_key(hPrinter, key_name, false, key);
  if (status != ERROR_SUCCESS) return status;
  auto value = read_value(key.get(), wide_view(name));
  if (!value) return ERROR_FILE_NOT_FOUND;
  *pcbNeeded = static_cast<DWORD>(value->data.size());
  if (pType) *pType = value->type;
  // An empty value succeeds even with a null buffer, since there is nothing to copy; a null buffer
  // for a value with data is treated as too small.
  if (nSize < value->data.size() || (!pData && !value->data.empty())) return ERROR_MORE_DATA;
  if (!value->data.empty()) std::memcpy(pData, value->data.data(), value->data.size());
  return ERROR_SUCCESS;
}

DWORD set_value(HANDLE hPrinter, std::u16string_view key_name, const WCHAR* name, DWORD type, const BYTE* data,
                DWORD size) {
  // Null data is accepted with size 0 and stores an empty value.
  if (!name || (!data && size)) return ERROR_INVALID_PARAMETER;
  RegKey key;
  DWORD status = open_data_key(hPrinter, key_name, true, key);
  if (status != ERROR_SUCCESS) return status;
  return static_cast<DWORD>(write_value(key.get(), wide_view(name), type, std::span<const BYTE>(data, size)));
}

// Makes the same checks as open_data_key but does not call it with write set, because that would
// create the very key a delete should find missing.
DWORD delete_data(HANDLE hPrinter, std::u16string_view key_name, const WCHAR* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  auto object = find_printer_handle(hPrinter);
  if (!object) return ERROR_INVALID_HANDLE;
  if ((object->access & PRINTER_ACCESS_ADMINISTER) == 0) return ERROR_ACCESS_DENIED;
  if (!load_printer(object->printer)) return ERROR_PRINTER_DELETED;
  RegKey key;
  // Asks for write access, which open_data_key does not do on its reading path. A missing key ends
  // here with ERROR_FILE_NOT_FOUND, the same answer as for a missing value.
  LONG status = open_key(HKEY_LOCAL_MACHINE, join_key(printer_key_path(object->printer), key_name), true, key);
  if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : status;
  return static_cast<DWORD>(delete_value(key.get(), wide_view(name)));
}

}  // namespace

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  // The fixed key name needs no valid_key_name test, unlike names that callers pass to the Ex
  // calls.
  return get_value(hPrinter, kPrinterDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return set_value(hPrinter, kPrinterDataKey, pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return delete_data(hPrinter, kPrinterDataKey, pValueName);
}

// Callers count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. The values are read afresh on each
// call, so adding or deleting values in between can shift the indexes.
DWORD WINAPI EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                              LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
  RegKey key;
  DWORD status = open_data_key(hPrinter, kPrinterDataKey, false, key);
  // A printer that has had no data written may lack the key, which counts as an empty list here,
  // not as an error.
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_NO_MORE_ITEMS;
  if (status != ERROR_SUCCESS) return status;
  auto values = all_values(key.get());
  if (cbValueName == 0 && cbData == 0) {
    // The sizes that hold every value's name and data.
    if (values.empty()) return ERROR_NO_MORE_ITEMS;
    // Name and data maxima are kept apart and may come from different values: with "A" holding 12
    // bytes and "Color" holding 4, the answer is (5 + 1) * 2 = 12 bytes for names and 12 for data.
    // In this mode dwIndex is ignored.
    size_t name_bytes = 0;
    size_t data_bytes = 0;
    for (const auto& value : values) {
      name_bytes = std::max(name_bytes, (value.name.size() + 1) * sizeof(WCHAR));
      data_bytes = std::max(data_bytes, value.data.size());
    }
    *pcbValueName = static_cast<DWORD>(name_bytes);
    *pcbData = static_cast<DWORD>(data_bytes);
    return ERROR_SUCCESS;
  }
  if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = values[dwIndex];
  DWORD name_bytes = static_cast<DWORD>((value.name.size() + 1) * sizeof(WCHAR));
  DWORD data_bytes = static_cast<DWORD>(value.data.size());
  *pcbValueName = name_bytes;
  *pcbData = data_bytes;
  if (pType) *pType = value.type;
  // Both parts must fit or neither is copied. The sizes and type are already stored above, so the
  // caller knows what to allocate before asking for the same index again.
  if (cbValueName < name_bytes || !pValueName || cbData < data_bytes || (!pData && data_bytes)) {
    return ERROR_MORE_DATA;
  }
  // name_bytes counts the closing 0, which c_str supplies.
  std::memcpy(pValueName, value.name.c_str(), name_bytes);
  if (data_bytes) std::memcpy(pData, value.data.data(), data_bytes);
  return ERROR_SUCCESS;
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
  if (!valid_key_name(wide_view(pKeyName))) return ERROR_INVALID_PARAMETER;
  return get_value(hPrinter, wide_view(pKeyName), pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                               DWORD cbData) {
  if (!valid_key_name(wide_view(pKeyName))) return ERROR_INVALID_PARAMETER;
  return set_value(hPrinter, wide_view(pKeyName), pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  if (!valid_key_name(wide_view(pKeyName))) return ERROR_INVALID_PARAMETER;
  return delete_data(hPrinter, wide_view(pKeyName), pValueName);
}

// Returns the values of one key in a single buffer, as an array of records whose pointers lead to
// the names and data. *pnEnumValues stays 0 unless the whole list was packed.
DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  if (!valid_key_name(wide_view(pKeyName)) || !pcbEnumValues || !pnEnumValues) return ERROR_INVALID_PARAMETER;
  *pnEnumValues = 0;
  RegKey key;
  DWORD status = open_data_key(hPrinter, wide_view(pKeyName), false, key);
  // A missing key is reported as ERROR_FILE_NOT_FOUND here, where EnumPrinterDataW turns it into
  // ERROR_NO_MORE_ITEMS.
  if (status != ERROR_SUCCESS) return status;
  auto values = all_values(key.get());
  // An existing key without values is a success that needs 0 bytes, whatever buffer was passed.
  if (values.empty()) {
    *pcbEnumValues = 0;
    return ERROR_SUCCESS;
  }
  // Captures values by reference, so the list has to outlive the pack_into call below.
  auto fill = [&](Packer& packer) {
    for (size_t i = 0; i < values.size(); ++i) {
      auto* entry = packer.record<PRINTER_ENUM_VALUESW>(i);
      entry->pValueName = packer.text(values[i].name);
      // Counted in bytes with the closing 0: "Model" gives (5 + 1) * 2 = 12.
      entry->cbValueName = static_cast<DWORD>((values[i].name.size() + 1) * sizeof(WCHAR));
      entry->dwType = values[i].type;
      entry->pData = values[i].data.empty() ? nullptr : packer.bytes(values[i].data);
      entry->cbData = static_cast<DWORD>(values[i].data.size());
    }
  };
  if (!pack_into(pEnumValues, cbEnumValues, pcbEnumValues, values.size() * sizeof(PRINTER_ENUM_VALUESW), fill)) {
    // pack_into reports through the last error, while the printer data calls return their code, so
    // its two complaints about the buffer become the ERROR_MORE_DATA that callers test for.
    DWORD error = GetLastError();
    return error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_INVALID_USER_BUFFER ? ERROR_MORE_DATA : error;
  }
  *pnEnumValues = static_cast<DWORD>(values.size());
  return ERROR_SUCCESS;
}
