// The per-user stamp store.
#include <cstring>
#include <string>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/stamp-store.h"
#include "kemaro/drvcore/user-key.h"
#include "kemaro/registry-key.h"

namespace {

using kemaro::RegistryKey;

constexpr DWORD kValueNameChars = 67;  // value names up to 66 characters
constexpr WCHAR kStampsKey[] = u"Stamps";
constexpr WCHAR kOthersKey[] = u"Others";
constexpr WCHAR kVersionValue[] = u"Stamp Version";


// One stored value of the stamps key.
struct StoredValue {
  WCHAR valueName[kValueNameChars];
  DWORD type;
  StampRecord record;
};

// Done means that every value was seen, Stopped that the visitor ended the walk, and Error that
// the values seen may be only a part.
enum class Walk { Done, Stopped, Error };

// Calls `visit` for each value of the key that can be a stamp record (a
// name of at most 66 characters, data of at most 308 bytes) until it
// answers true.
template <class Visit>
Walk ForEachValue(HKEY key, Visit visit) {
  for (DWORD index = 0;; ++index) {
    // Zeroed anew on each turn, so data shorter than a full record leaves zeros in the remaining
    // fields instead of bytes from the value before.
    StoredValue value{};
    DWORD nameChars = kValueNameChars, size = sizeof(value.record);
    const LONG status = RegEnumValueW(key, index, value.valueName, &nameChars, nullptr, &value.type,
                                      reinterpret_cast<LPBYTE>(&value.record), &size);
    if (status == ERROR_NO_MORE_ITEMS) return Walk::Done;
    // The name or the data is larger than the buffers, so this cannot be a stamp; the walk goes on
    // with the next index.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return Walk::Error;
    // Stored data need not hold terminators. Setting them here lets visitors treat name and text
    // as ordinary strings; the face name is left as it is and needs FaceName.
    value.record.name[32] = 0;
    value.record.text[64] = 0;
    // Values are addressed by index, so a visitor must not add or delete any during the walk.
    // Callers store or delete only after it has ended.
    if (visit(value)) return Walk::Stopped;
  }
}

bool IsRecord(const StoredValue& value) { return value.type == REG_BINARY; }

// Record names decide which value is written, and value names match
// without regard to case.
bool SameName(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

const StampDefinition* BuiltInDefinition(LPCWSTR name) {
  const StampDefinition* definitions = BuiltInStampDefinitions();
  for (int i = 0; i < BUILT_IN_STAMP_COUNT; ++i) {
    // The name has to come from the resources, so each definition is loaded in turn until one
    // matches.
    StampRecord record;
    LoadBuiltInStamp(&record, &definitions[i]);
    if (SameName(record.name, name)) return &definitions[i];
  }
  return nullptr;
}

// The record's own name becomes the value name. The registry ignores case there, so saving "draft"
// replaces the value "Draft".
bool StoreRecord(HKEY key, const StampRecord& record) {
  return RegSetValueExW(key, record.name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof(record)) ==
         ERROR_SUCCESS;
}

// A fresh "Stamps" key: "Stamps\Others" with "Stamp Version", then the six
// built-in stamps. 1, 99 when "Others" cannot be created, 10 when a value
// cannot be written; a failure removes what was made.
WORD CreateUserStampKeys(LPCWSTR stampsPath) {
  RegistryKey stamps;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, stampsPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, stamps.out(),
                      nullptr) != ERROR_SUCCESS)
    return STAMP_NOT_FOUND;
  // The version lives in a subkey, so walking the values of the stamps key never meets it.
  RegistryKey others;
  if (RegCreateKeyExW(stamps.get(), kOthersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, others.out(), nullptr) !=
      ERROR_SUCCESS) {
    DeleteRegistryTree(HKEY_CURRENT_USER, stampsPath);
    return STAMP_NOT_FOUND;
  }
  bool written = RegSetValueExW(others.get(), kVersionValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(u"" STAMP_VERSION_TEXT),
                                (sizeof(STAMP_VERSION_TEXT) - 1) * sizeof(WCHAR)) == ERROR_SUCCESS;
  const StampDefinition* definitions = BuiltInStampDefinitions();
  // The loop ends at the first failed write, which leads all write failures to the one cleanup
  // below.
  for (int i = 0; written && i < BUILT_IN_STAMP_COUNT; ++i) {
    StampRecord record;
    LoadBuiltInStamp(&record, &definitions[i]);
    written = StoreRecord(stamps.get(), record);
  }
  if (!written) {
    DeleteRegistryTree(HKEY_CURRENT_USER, stampsPath);
    return STAMP_WRITE_FAILED;
  }
  return STAMP_OK;
}

// The stored record named `name`: Done (not there), Stopped (found) or Error.
Walk FindStored(HKEY key, LPCWSTR name, StoredValue& found) {
  return ForEachValue(key, [&](const StoredValue& value) {
    // This comparison is exact, including case, unlike SameName: a search for "draft" does not
    // find a record named "Draft". Values that are not binary are passed over.
    if (!IsRecord(value) || std::u16string_view(value.record.name) != name) return false;
    found = value;
    return true;
  });
}

// A face name, which a stored record may leave unterminated.
std::u16string_view FaceName(const LOGFONTW& font) {
  // Stops after 32 characters, so a name that fills the whole field is read in full and nothing
  // behind it is touched.
  size_t n = 0;
  while (n < 32 && font.lfFaceName[n]) ++n;
  return std::u16string_view(font.lfFaceName, n);
}

// Compares field by field rather than as raw memory, so bytes behind the end of the face name make
// no difference. lfQuality takes no part.
bool FontsEqual(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfPitchAndFamily == b.lfPitchAndFamily && FaceName(a) == FaceName(b);
}

// The name is not compared, since CompareStoredStamp has already looked the record up by it. Only
// the low 16 bits of colorChoice count: 0x00010002 and 0x00000002 are equal here.
bool StampsEqual(const StampRecord& a, const StampRecord& b) {
  return std::u16string_view(a.text) == std::u16string_view(b.text) && a.color == b.color &&
         (a.colorChoice & 0xFFFF) == (b.colorChoice & 0xFFFF) && a.flag1287 == b.flag1287 && a.frame == b.frame &&
         a.position == b.position && a.flag1288 == b.flag1288 && FontsEqual(a.font, b.font);
}

}  // namespace

// Tries three sources in turn: the user's existing key, a copy of the machine's stamps, and a new
// key with the built-in stamps. Even a call that only reads can therefore create the key. On
// STAMP_OK the caller owns the opened key and must close it.
WORD OpenUserStampKey(HKEY* key, HANDLE hPrinter, ModelHandle* model) {
  if (!key) return STAMP_NOT_FOUND;
  WCHAR path[USER_KEY_PATH_CHARS];
  if (!GetStampKeyPath(hPrinter, path, 0)) return STAMP_NOT_FOUND;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return STAMP_OK;

  LPWSTR machinePath = nullptr;
  // Without a model only an existing user key can be opened, because the machine path comes from
  // the model database.
  if (!model || DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath) != DDD_OK ||
      !machinePath) {
    if (machinePath) GlobalFree(machinePath);
    return STAMP_NOT_FOUND;
  }
  // The key name is appended without a separator, so the path from the database has to end in a
  // backslash itself.
  const std::u16string machineStamps = std::u16string(machinePath) + kStampsKey;
  GlobalFree(machinePath);

  RegistryKey machine;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, machineStamps.c_str(), 0, KEY_READ, machine.out()) == ERROR_SUCCESS) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) !=
        ERROR_SUCCESS)
      return STAMP_NO_KEY;
    CopyRegistryTree(*key, machine.get());
    return STAMP_OK;
  }
  if (CreateUserStampKeys(path) != STAMP_OK) return STAMP_NO_KEY;
  // CreateUserStampKeys closes its own handles when it returns, so the new key is opened again for
  // the caller.
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS ? STAMP_OK : STAMP_NO_KEY;
}

WORD CountUserStamps(HANDLE hPrinter, WORD* count, ModelHandle* model) {
  if (!count) return STAMP_NOT_FOUND;
  RegistryKey key;
  const WORD opened = OpenUserStampKey(key.out(), hPrinter, model);
  if (opened != STAMP_OK) return opened;
  WORD records = 0;
  if (ForEachValue(key.get(), [&](const StoredValue& value) {
        if (IsRecord(value)) ++records;
        // Answering false keeps the walk going to the last value. The caller's count is set only
        // when the whole walk succeeded.
        return false;
      }) == Walk::Error)
    return STAMP_ENUM_ERROR;
  *count = records;
  return STAMP_OK;
}

WORD ListStampNames(HANDLE hPrinter, LPWSTR buffer, WORD* count, DWORD* size, ModelHandle* model) {
  if (!size) return STAMP_NO_ROOM;
  RegistryKey key;
  // When the user's key cannot be opened, the built-in names are listed instead, so the caller
  // still gets a list.
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return ListBuiltInStampNames(buffer, count, size);
  // A null buffer has no capacity whatever size says. Such a call ends in STAMP_NO_ROOM, but with
  // the needed size and the count filled in.
  const DWORD capacity = buffer ? *size : 0;
  DWORD used = 0;  // bytes of the names written or counted
  WORD names = 0;
  bool fits = buffer != nullptr;
  if (ForEachValue(key.get(), [&](const StoredValue& value) {
        if (!IsRecord(value)) return false;
        // At most MAX_USER_STAMPS names are listed; reaching the limit ends the walk without an
        // error.
        if (names >= MAX_USER_STAMPS) return true;
        const DWORD bytes = (lstrlenW(value.record.name) + 1) * sizeof(WCHAR);
        if (fits && used + bytes <= capacity) {
          std::memcpy(reinterpret_cast<BYTE*>(buffer) + used, value.record.name, bytes);
        } else {
          // Once one name does not fit, no later one is copied, even a shorter one. Counting goes
          // on so that the full size can be reported.
          fits = false;
        }
        used += bytes;
        ++names;
        return false;
      }) == Walk::Error)
    return STAMP_ENUM_ERROR;
  // Adds the final terminator. Names "AB" and "C" take 6 + 4 = 10 bytes, so the total is 12; a
  // buffer of 10 bytes receives both names but the call still returns STAMP_NO_ROOM.
  const DWORD total = used + sizeof(WCHAR);
  *size = total;
  if (count) *count = names;
  if (!fits || total > capacity) return STAMP_NO_ROOM;
  std::memset(reinterpret_cast<BYTE*>(buffer) + used, 0, sizeof(WCHAR));
  return STAMP_OK;
}

WORD LoadStamp(HANDLE hPrinter, LPCWSTR name, StampRecord* record, BOOL builtInOnly, ModelHandle* model) {
  if (!record) return STAMP_NOT_FOUND;
  // No name means the default stamp, which needs neither the printer nor the registry.
  if (!name) {
    LoadBuiltInStamp(record, &DefaultStampDefinition());
    return STAMP_OK;
  }
  if (builtInOnly) {
    const StampDefinition* builtIn = BuiltInDefinition(name);
    // In this mode an unknown name falls back to the default stamp, so the call cannot fail.
    LoadBuiltInStamp(record, builtIn ? builtIn : &DefaultStampDefinition());
    return STAMP_OK;
  }
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) {
    // Without the user's key the built-in stamps stand in, but here an unknown name is an error
    // and not replaced by the default.
    const StampDefinition* builtIn = BuiltInDefinition(name);
    if (!builtIn) return STAMP_NO_KEY;
    LoadBuiltInStamp(record, builtIn);
    return STAMP_OK;
  }
  StoredValue found{};
  switch (FindStored(key.get(), name, found)) {
    case Walk::Stopped:
      *record = found.record;
      return STAMP_OK;
    case Walk::Error:
      return STAMP_ENUM_ERROR;
    case Walk::Done:
      break;
  }
  return STAMP_NOT_FOUND;
}

WORD FindStamp(HANDLE hPrinter, LPCWSTR name, ModelHandle* model) {
  if (!name) return STAMP_NOT_FOUND;
  // Built-in names are settled first, before OpenUserStampKey gets a chance to create the user's
  // key.
  if (IsBuiltInStampName(name)) return STAMP_BUILT_IN;
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return STAMP_NO_KEY;
  StoredValue found{};
  switch (FindStored(key.get(), name, found)) {
    case Walk::Stopped: return STAMP_OK;
    case Walk::Error: return STAMP_ENUM_ERROR;
    case Walk::Done: break;
  }
  return STAMP_NOT_FOUND;
}

WORD DeleteStamp(HANDLE hPrinter, LPCWSTR name, ModelHandle* model) {
  if (!name) return STAMP_NOT_FOUND;
  // Built-in names are refused even though their records are also stored as ordinary values in the
  // user's key.
  if (IsBuiltInStampName(name)) return STAMP_BUILT_IN;
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return STAMP_NO_KEY;
  StoredValue found{};
  switch (FindStored(key.get(), name, found)) {
    case Walk::Error: return STAMP_DELETE_ERROR;
    case Walk::Done: return STAMP_NOT_FOUND;
    case Walk::Stopped: break;
  }
  // Deletes by the value name found in the walk, because the registry knows the entry by that and
  // not by the name inside the record.
  return RegDeleteValueW(key.get(), found.valueName) == ERROR_SUCCESS ? STAMP_OK : STAMP_DELETE_ERROR;
}

// STAMP_OK means that a new stamp of this name could be added: the name is free and there is room
// for one more.
WORD StampExists(HANDLE hPrinter, LPCWSTR name, ModelHandle* model) {
  if (!name) return STAMP_OK;
  if (IsBuiltInStampName(name)) return STAMP_TAKEN;
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return STAMP_NO_KEY;
  bool taken = false;
  WORD records = 0;
  if (ForEachValue(key.get(), [&](const StoredValue& value) {
        // Values of any type count as taking the name, since storing a record under it would
        // overwrite them.
        if (SameName(value.record.name, name) || SameName(value.valueName, name)) taken = true;
        if (IsRecord(value)) ++records;
        return false;
      }) == Walk::Error)
    return STAMP_ENUM_ERROR;
  // A taken name is reported before a full store, so the caller learns of the clash even at the
  // limit.
  if (taken) return STAMP_TAKEN;
  return records >= MAX_USER_STAMPS ? STAMP_FULL : STAMP_OK;
}

WORD SaveStamp(HANDLE hPrinter, const StampRecord* record, ModelHandle* model) {
  if (!record) return STAMP_NOT_FOUND;
  // Works on a copy because the caller's record is const and its name and text may lack
  // terminators.
  StampRecord stored = *record;
  stored.name[32] = 0;
  stored.text[64] = 0;
  // An empty name would make RegSetValueExW write the key's default value.
  if (!stored.name[0]) return STAMP_NOT_FOUND;
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return STAMP_NO_KEY;
  bool present = false;
  WORD records = 0;
  if (ForEachValue(key.get(), [&](const StoredValue& value) {
        if (SameName(value.valueName, stored.name) || (IsRecord(value) && SameName(value.record.name, stored.name)))
          present = true;
        if (IsRecord(value)) ++records;
        return false;
      }) == Walk::Error)
    return STAMP_ENUM_ERROR;
  // The limit applies to new names only; with MAX_USER_STAMPS records stored, an existing stamp
  // can still be replaced.
  if (!present && records >= MAX_USER_STAMPS) return STAMP_FULL;
  return StoreRecord(key.get(), stored) ? STAMP_OK : STAMP_WRITE_FAILED;
}

WORD CompareStoredStamp(HANDLE hPrinter, const StampRecord* record, ModelHandle* model) {
  if (!record) return STAMP_NOT_FOUND;
  // The copy is terminated because both the search and the text comparison read up to the first 0.
  StampRecord wanted = *record;
  wanted.name[32] = 0;
  wanted.text[64] = 0;
  RegistryKey key;
  if (OpenUserStampKey(key.out(), hPrinter, model) != STAMP_OK) return STAMP_NO_KEY;
  StoredValue found{};
  switch (FindStored(key.get(), wanted.name, found)) {
    case Walk::Error: return STAMP_ENUM_ERROR;
    // STAMP_NOT_STORED tells a missing record apart from STAMP_DIFFERENT, where the name exists
    // but the contents do not match.
    case Walk::Done: return STAMP_NOT_STORED;
    case Walk::Stopped: break;
  }
  return StampsEqual(wanted, found.record) ? STAMP_OK : STAMP_DIFFERENT;
}
