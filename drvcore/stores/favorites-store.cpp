// The favorites store: slots of settings, names and comments, and the order
// list, with the favorites the model database predefines.
#include "kemaro/drvcore/favorites-store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/drvcore/user-key.h"

namespace {

// Keeps favorites in the user's registry: a slot has its own key with a settings buffer, name,
// comment and flag, and the parent key holds the order list. WriteFavorite and ReadFavorite handle
// one slot, the index functions the list. StorePredefinedFavorites builds slots from the model
// database by laying value lists over default settings. ReadFavorite calls it when the stored
// settings name another model and the flag is 0, so a read can rewrite slots and the list.
constexpr WCHAR kFavoriteKey[] = u"Favorite";
constexpr WCHAR kIndexValue[] = u"UserIndex";
constexpr WCHAR kSettingsValue[] = u"DEVMODE";
constexpr WCHAR kNameValue[] = u"Name";
constexpr WCHAR kCommentValue[] = u"Comment";
constexpr WCHAR kFlagValue[] = u"Flag";
constexpr WORD kFavoritesFeature = 36888;
constexpr WORD kModelNameSetting = 259;
constexpr WORD kColorSetting = 345;
constexpr WORD kPublicColorField = 15;

// 7 gives Favorite\UserSel07; numbers from 100 simply get longer. favorite-margins.cpp builds the
// same path, so both must change together.
std::u16string SlotKey(WORD n) {
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%02u", static_cast<unsigned>(n));
  std::u16string key(u"Favorite\\UserSel");
  for (const char* p = digits; *p; ++p) key.push_back(static_cast<WCHAR>(*p));
  return key;
}

bool WriteText(HANDLE hPrinter, const std::u16string& key, LPCWSTR valueName, LPCWSTR text) {
  const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return WriteUserValue(hPrinter, text, bytes, REG_SZ, key.c_str(), valueName) != FALSE;
}

bool ReadText(HANDLE hPrinter, const std::u16string& key, LPCWSTR valueName, LPWSTR text, DWORD chars) {
  std::memset(text, 0, chars * sizeof(WCHAR));
  if (ReadUserValue(hPrinter, text, chars * sizeof(WCHAR), key.c_str(), valueName) != 0) return false;
  // A registry string need not end in a terminator, so the last unit is forced to 0; chars must be
  // at least 1.
  text[chars - 1] = 0;
  return true;
}

// The model name of a settings buffer, or empty.
std::u16string ModelNameOf(PDEVMODEW settings) {
  const auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(settings, nullptr, kModelNameSetting, SETTING_TYPE_TEXT));
  return text ? std::u16string(text) : std::u16string();
}

// Reads the stored settings buffer of the slot and converts its DEVMODE for
// the printer's model.
bool ReadFavoriteSettings(HANDLE hPrinter, const std::u16string& key, PDEVMODEW settings) {
  // The caller's buffer needs room for the full 5,368 bytes. If a later step fails, it already
  // holds the stored data.
  if (ReadUserValue(hPrinter, settings, FULL_SETTINGS_BUFFER_BYTES, key.c_str(), kSettingsValue) != 0) return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(hPrinter, 2));
  if (!info) return false;
  bool converted = false;
  if (ModelHandle* model = ModelOpen(hPrinter)) {
    if (PDEVMODEW current = AllocSettingsBuffer(SETTINGS_KIND_FULL)) {
      if (ConvertDevmodeVersion(settings, current, info->pPrinterName, model, FULL_SETTINGS_BUFFER_BYTES) !=
          CONVERT_VERSION_FAILED) {
        // Only the first 1,532 bytes come from the conversion; the extension after them stays as
        // it was stored.
        std::memcpy(settings, current, DRIVER_DEVMODE_BYTES);
        converted = true;
      }
      FreeSettingsBuffer(current);
    }
    ModelClose(model);
  }
  // Freed only now because the conversion uses pPrinterName from this block.
  GlobalFree(info);
  return converted;
}

// Writes one entry {setting id, type, size, value} of a predefined
// favorite's value list into the settings buffer.
bool WriteEntry(PDEVMODEW settings, WORD id, WORD type, WORD length, const void* value) {
  if (!value) return false;
  if (type == SETTING_TYPE_TEXT) {
    const auto* text = static_cast<LPCWSTR>(value);
    const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    // The list gives the text itself, while the setter is passed the address of a pointer to it;
    // numbers below go by their own address.
    return DeviceDataSetValue(id, settings, nullptr, type, bytes, &text) == DEVICE_DATA_OK;
  }
  const DWORD width = SettingValueSize(value, type, -1);
  // 0 means a type without a size; the upper limit turns away the 92-byte font record.
  if (width == 0 || width > 8) return false;
  return DeviceDataSetValue(id, settings, nullptr, type, width, value) == DEVICE_DATA_OK;
}

// The settings of predefined favorite `key` (a kind 21 record) over the
// defaults.
bool ApplyValueList(ModelHandle* model, WORD key, PDEVMODEW settings) {
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, model->model, model->partner, DDD_KIND_VALUE_LIST, key, 0, &record) != DDD_OK || !record)
    return false;
  WORD count = 0;
  bool written = DddKind21Count(record, &count) == DDD_OK;
  for (WORD n = 1; written && n <= count; ++n) {
    WORD id = 0, length = 0, type = 0;
    const void* value = nullptr;
    // Items count from 1. The first failure ends the loop with earlier entries already in the
    // buffer, so the caller must not store it on false.
    written = DddKind21Item(record, n, &id, &length, &type, &value) == DDD_OK &&
              WriteEntry(settings, id, type, length, value);
  }
  DddFreeRecord(record, -1);
  return written;
}

}  // namespace

// Null parts are skipped and keep their stored value. Parts are written in turn without rollback:
// a failing comment leaves new settings and name in the slot.
BOOL WriteFavorite(HANDLE hPrinter, WORD n, PDEVMODEW settings, LPCWSTR name, LPCWSTR comment, const DWORD* flag) {
  const std::u16string key = SlotKey(n);
  if (settings) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // This changes the caller's buffer too: when setting 345 is 1, setting 15 is set to 1 before
    // the buffer is stored.
    if (DeviceDataGetValue(kColorSetting, settings, nullptr, &type, &length, &slot) == DEVICE_DATA_OK &&
        ReadTypedInt(type, &slot) == 1)
      SetSettingAs(settings, nullptr, kPublicColorField, SETTING_TYPE_SHORT, 1);
    if (!WriteUserValue(hPrinter, settings, FULL_SETTINGS_BUFFER_BYTES, REG_BINARY, key.c_str(), kSettingsValue))
      return FALSE;
  }
  if (name && !WriteText(hPrinter, key, kNameValue, name)) return FALSE;
  if (comment && !WriteText(hPrinter, key, kCommentValue, comment)) return FALSE;
  if (flag && !WriteUserValue(hPrinter, flag, sizeof(*flag), REG_DWORD, key.c_str(), kFlagValue)) return FALSE;
  return TRUE;
}

BOOL ReadFavorite(HANDLE hPrinter, PDEVMODEW currentSettings, LPVOID currentPrinterData, WORD n,
                  PDEVMODEW settings, LPWSTR name, LPWSTR comment, DWORD* flag, WORD indexCapacity) {
  const std::u16string key = SlotKey(n);
  if (settings) {
    if (!ReadFavoriteSettings(hPrinter, key, settings)) return FALSE;
    const std::u16string current = currentSettings ? ModelNameOf(currentSettings) : std::u16string();
    if (currentSettings && current != ModelNameOf(settings)) {
      // A favorite of another model: only the model's own favorites may be
      // rebuilt for this one.
      DWORD stored = 1;
      // StorePredefinedFavorites writes flag 0, so 0 marks a slot that can be built again. An
      // unreadable or other flag fails the read and leaves the store alone.
      if (ReadUserValue(hPrinter, &stored, sizeof(stored), key.c_str(), kFlagValue) != 0 || stored != 0) return FALSE;
      ModelHandle* model = ModelOpen(hPrinter);
      if (!model) return FALSE;
      // At least one entry, because the closing 0 is written even for an empty list.
      std::vector<WORD> index(indexCapacity ? indexCapacity : 1);
      WORD selected = 0;
      const BOOL rebuilt = StorePredefinedFavorites(hPrinter, model, current.c_str(), index.data(), &selected,
                                                    indexCapacity);
      ModelClose(model);
      if (!rebuilt) return FALSE;
    }
  }
  if (name && !ReadText(hPrinter, key, kNameValue, name, FAVORITE_NAME_CHARS)) return FALSE;
  if (comment && !ReadText(hPrinter, key, kCommentValue, comment, FAVORITE_COMMENT_CHARS)) return FALSE;
  if (flag && ReadUserValue(hPrinter, flag, sizeof(*flag), key.c_str(), kFlagValue) != 0) return FALSE;
  return TRUE;
}

// Writes the full capacity, including entries after the closing 0. A null list counts as success.
BOOL WriteFavoriteIndex(HANDLE hPrinter, const WORD* list, WORD capacity) {
  if (!list) return TRUE;
  return WriteUserValue(hPrinter, list, DWORD{capacity} * sizeof(WORD), REG_BINARY, kFavoriteKey, kIndexValue);
}

BOOL ReadFavoriteIndex(HANDLE hPrinter, WORD* list, WORD capacity) {
  if (!list) return TRUE;
  std::vector<WORD> stored(capacity ? capacity : 1);
  DWORD read = 0;
  // A stored list longer than the caller's room gives its first entries.
  if (ReadUserValue(hPrinter, stored.data(), DWORD{capacity} * sizeof(WORD), kFavoriteKey, kIndexValue, &read) != 0) {
    // Any failure of the first read leads here, also a missing value, which then fails again.
    // 0x8000 entries take 65,536 bytes.
    std::vector<WORD> longer(0x8000);
    read = 0;
    if (ReadUserValue(hPrinter, longer.data(), static_cast<DWORD>(longer.size() * sizeof(WORD)), kFavoriteKey,
                      kIndexValue, &read) != 0)
      return FALSE;
    std::memcpy(stored.data(), longer.data(), DWORD{capacity} * sizeof(WORD));
    read = DWORD{capacity} * sizeof(WORD);
  }
  // Entries beyond the stored ones become 0: with capacity 10 and 3 stored entries (6 bytes), the
  // last 7 are cleared. When both reads fail, the list is left untouched.
  std::memset(list, 0, DWORD{capacity} * sizeof(WORD));
  std::memcpy(list, stored.data(), read < DWORD{capacity} * sizeof(WORD) ? read : DWORD{capacity} * sizeof(WORD));
  return TRUE;
}

// With 4 options it fills slots 1 to 3 and leaves the index as 1, 2, 3, 0. The first failure stops
// the work: slots written so far stay, but the order list is not written.
BOOL StorePredefinedFavorites(HANDLE hPrinter, ModelHandle* model, LPCWSTR printerName, WORD* index,
                              WORD* selected, WORD capacity) {
  if (!model || !index || !selected) return FALSE;
  PDEVMODEW defaults = AllocSettingsBuffer(SETTINGS_KIND_FULL);
  PDEVMODEW favorite = AllocSettingsBuffer(SETTINGS_KIND_FULL);
  bool stored = defaults && favorite;
  if (stored) InitDefaultSettings(model, defaults, nullptr, printerName);

  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR featureName = nullptr;
  DddRecord* feature = nullptr;
  stored = stored && ModelGetFeature(model, kFavoritesFeature, &listKind, &options, &featureName, &feature, &error);
  if (feature) ModelReleaseRecord(feature);
  // Options 1 .. c - 1 become slots 1 .. c - 1; the list needs room for
  // them and its closing 0.
  stored = stored && options <= capacity;
  for (WORD i = 1; stored && i + 1 <= options; ++i) {
    DddOptionInfo* info = nullptr;
    stored = ModelGetOption(model, kFavoritesFeature, i, &info, &error) != FALSE;
    const void* value = nullptr;
    LPCWSTR text = nullptr;
    WORD valueType = 0;
    stored = stored && ModelOptionInfo(info, &value, &text, &valueType, nullptr) && value && text;
    if (stored) {
      // "name\rcomment", split at the last carriage return.
      std::u16string nameText(text), comment;
      // "A\rB\rC" gives the name "A\rB" and the comment "C"; without a return the comment is empty
      // and still written.
      const size_t cr = nameText.rfind(u'\r');
      if (cr != std::u16string::npos) {
        comment = nameText.substr(cr + 1);
        nameText.resize(cr);
      }
      WORD key = 0;
      std::memcpy(&key, value, sizeof(key));
      // Each favorite starts from a fresh copy of the defaults, so settings of one do not carry
      // over into the next.
      CopySettingsBuffer(favorite, defaults, SETTINGS_KIND_FULL);
      const DWORD flag = 0;
      stored = ApplyValueList(model, key, favorite) &&
               WriteFavorite(hPrinter, i, favorite, nameText.c_str(), comment.c_str(), &flag);
      index[i - 1] = i;
    }
    // Runs on failed passes too, so an option that was fetched is given back before the loop ends.
    ModelReleaseOption(&info);
  }
  if (stored) {
    // With 0 options the closing 0 goes to index[0], so the array needs one entry even at capacity
    // 0.
    index[options ? options - 1 : 0] = 0;
    *selected = 0;
    stored = WriteFavoriteIndex(hPrinter, index, capacity) != FALSE;
  }
  FreeSettingsBuffer(defaults);
  FreeSettingsBuffer(favorite);
  return stored;
}
