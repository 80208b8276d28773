// The favorites file (see favorites-file.h). Written and read only through
// the profile functions, so a new file is in the ANSI code page and a file
// edited by hand reads as the profile functions read it.
#include <windows.h>
#include <win/profile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/legacy-ids.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-groups.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-file.h"
#include "favorites-list.h"
#include "kemaro/ui/item-controls.h"

namespace {

constexpr WORD kDeviceName = 1;
constexpr WORD kOrientation = 7;
constexpr WORD kSettingsVersion = 257;
constexpr WORD kDriverVersion = 258;
constexpr WORD kModelName = 259;
constexpr WORD kStampName = 297;
constexpr WORD kOwnMargins = 387;
// A multi-line text is at most this long (Size included); the comment and
// every text setting are far shorter.
constexpr LONG kMaxTextSize = 4096;

// The reader relies on these names and on their order: ParseFile wants the header section first
// and the comment second, and it stops looking for setting sections when it meets the margin
// section.
constexpr char16_t kHeader[] = u"Header";
constexpr char16_t kComment[] = u"Sel Comment";
constexpr char16_t kMargins[] = u"Paper Margin";

using Buffer = std::unique_ptr<BYTE[]>;

// Gives a zeroed buffer of the full settings size, or null when memory runs out, because the
// allocation does not throw. Callers test the result before they use it through Dm.
Buffer NewSettings() {
  Buffer buffer(new (std::nothrow) BYTE[FULL_SETTINGS_BUFFER_BYTES]);
  if (buffer) std::memset(buffer.get(), 0, FULL_SETTINGS_BUFFER_BYTES);
  return buffer;
}

// A number setting as 32 bits, whatever its width (0 when it cannot be read).
LONG NumberSetting(PDEVMODEW settings, LPVOID printerData, WORD id) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return 0;
  return ReadTypedInt(type, &slot);
}

// Reads the setting first only to learn its type, so the new value is stored in the width the
// setting already has. False when the setting cannot be read, the value cannot be stored in that
// type, or the write fails.
bool SetNumberSetting(PDEVMODEW settings, LPVOID printerData, WORD id, LONG value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  return StoreTypedValue(type, &slot, &value) &&
         DeviceDataSetValue(id, settings, printerData, type, SettingValueSize(&slot, type, -1), &slot) == DEVICE_DATA_OK;
}

PDEVMODEW Dm(const Buffer& buffer) { return reinterpret_cast<PDEVMODEW>(buffer.get()); }

// Widens char by char, which is right only for ASCII. The callers pass decimal numbers and the
// margin line, nothing in a code page.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A text that cannot be had comes back as an empty string, so callers cannot tell it from a text
// that is empty. The result is a copy and does not depend on the settings buffer afterwards.
std::u16string TextSetting(PDEVMODEW settings, LPVOID printerData, WORD id) {
  auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(settings, printerData, id, SETTING_TYPE_TEXT));
  return text ? std::u16string(text) : std::u16string();
}

// Settings a file never carries: the device name, the sizes and versions
// of the settings themselves, the fax file, where settings were stored, the
// selected favorite, the margins of the margin tail, and the codes that
// belong to one job (the box codes and their encoded forms).
bool IsNeverInFile(WORD id) {
  // Used in both directions: the writer passes over these ids, while the reader refuses the whole
  // file when a section leads to one of them.
  switch (id) {
    case 1: case 6: case 260: case 261: case 374: case 439: case 442:
    case 436: case 5130: case 1858: case 5159:
      return true;
    default:
      return id >= 1824 && id <= 1828;
  }
}

// Whether the id is one of the settings of places 0 and 1 (the DEVMODE and
// the settings extension): the only ones a file may carry.
bool IsFileSetting(WORD id) {
  // Walks each group's ids up to the closing 0. Groups whose place cannot be read or is above 1
  // are passed over, the same rule by which WriteFavoriteFileFrom chooses what to write.
  for (DWORD group = 0; group < SETTING_GROUP_COUNT; ++group) {
    WORD place = 0;
    if (!GetSettingGroupPlace(group, &place) || place > 1) continue;
    for (DWORD i = 0;; ++i) {
      const WORD member = GetSettingGroupId(group, i);
      if (!member) break;
      if (member == id) return true;
    }
  }
  return false;
}

// ---- writing -----------------------------------------------------------------------------

bool WriteKey(LPCWSTR section, LPCWSTR key, const std::u16string& value, LPCWSTR path) {
  // The value pointer is never null here, which matters because the profile function deletes a key
  // when given a null value. An empty string leaves the key in place with nothing after the equals
  // sign.
  return WritePrivateProfileStringW(section, key, value.c_str(), path) != FALSE;
}

// The length in bytes in the system's ANSI code page, without a terminator; a double-byte
// character counts as 2. Empty text is answered first because WideCharToMultiByte treats a length
// of 0 as an error.
LONG AnsiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

// Splits the text at its line breaks into String1, String2 and so on, with Size ahead of them and
// Num after. Size is the ANSI byte count of the whole text plus 1. For "ab\r\ncd" the keys are
// Size=7, String1=ab, String2=cd, Num=2. Empty text still passes the loop once and gives Size=1,
// an empty String1 and Num=1, which ReadMultiLineText accepts.
bool WriteMultiLineText(LPCWSTR section, const std::u16string& text, LPCWSTR path) {
  if (!WriteKey(section, u"Size", Wide(std::to_string(AnsiBytes(text) + 1)), path)) return false;
  size_t start = 0;
  int line = 0;
  for (;;) {
    // Only the pair CR LF parts lines. A text ending in such a pair gets a last, empty line, so
    // the reader restores the ending when it joins the lines again.
    const size_t end = text.find(u"\r\n", start);
    const std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    ++line;
    const std::u16string key = u"String" + Wide(std::to_string(line));
    if (!WriteKey(section, key.c_str(), part, path)) return false;
    if (end == std::u16string::npos) break;
    start = end + 2;
  }
  return WriteKey(section, u"Num", Wide(std::to_string(line)), path);
}

// The text form follows the type so that StoreNumber accepts it for the same type: the bits 0xFFFF
// are written as -1 for a SHORT, which has to stay within -32768 to 32767 when read back.
std::u16string ValueText(WORD type, const SETTING_VALUE& slot) {
  switch (type) {
    case SETTING_TYPE_SHORT:
      return Wide(std::to_string(static_cast<SHORT>(ReadTypedShort(type, &slot))));
    case SETTING_TYPE_WORD:
      return Wide(std::to_string(ReadTypedShort(type, &slot)));
    case SETTING_TYPE_BYTE:
      return Wide(std::to_string(static_cast<BYTE>(ReadTypedShort(type, &slot))));
    default:
      return Wide(std::to_string(ReadTypedInt(type, &slot)));
  }
}

// ---- reading -----------------------------------------------------------------------------

// A key's value, refused when it is missing, empty, or longer than `room` - 1.
bool ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR path, std::u16string* out, DWORD room) {
  // One unit more than the limit is asked for, so a value that is too long shows itself instead of
  // being cut unnoticed. With room 32 a value of 31 units returns 31 and passes; one of 32 or more
  // returns 32 and is refused.
  std::vector<WCHAR> buffer(room + 1, 0);
  const DWORD length = GetPrivateProfileStringW(section, key, u"", buffer.data(), room + 1, path);
  if (length == 0 || length >= room) return false;
  out->assign(buffer.data(), length);
  return true;
}

// Characters above 0x7F are refused before narrowing, since the cast keeps only the low byte:
// U+0131 would otherwise turn into 0x31, the digit 1.
bool ParseNumber(const std::u16string& text, LONG* value, BOOL unsignedTarget) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  return ParseInt32Text(narrow.c_str(), value, unsignedTarget) != FALSE;
}

bool ReadIntKey(LPCWSTR section, LPCWSTR key, LPCWSTR path, LONG* value) {
  std::u16string text;
  return ReadValue(section, key, path, &text, 64) && ParseNumber(text, value, FALSE);
}

// A multi-line text of at most `room` - 1 units (line breaks included).
bool ReadMultiLineText(LPCWSTR section, LPCWSTR path, DWORD room, std::u16string* out) {
  LONG size = 0, lines = 0;
  // Size is bounded before it is used as a buffer length below. It counts ANSI bytes while the
  // text is counted in UTF-16 units, so for double-byte characters the limit it sets is wider than
  // the text needs.
  if (!ReadIntKey(section, u"Size", path, &size) || size <= 0 || size > kMaxTextSize) return false;
  if (!ReadIntKey(section, u"Num", path, &lines) || lines < 1 || lines > size) return false;
  std::u16string text;
  for (LONG i = 1; i <= lines; ++i) {
    const std::u16string key = u"String" + Wide(std::to_string(i));
    // Room for one unit more than Size allows: a line that had to be cut comes back with Size
    // units, which is over the limit of Size - 1 and ends the read.
    std::vector<WCHAR> buffer(static_cast<size_t>(size) + 1, 0);
    // A missing StringN key reads as an empty line, not as an error. For Size=7, Num=2 with the
    // lines ab and cd the joined text has 2 + 2 + 2 = 6 units, just within Size - 1.
    const DWORD length = GetPrivateProfileStringW(section, key.c_str(), u"", buffer.data(), size + 1, path);
    if (i > 1) text += u"\r\n";
    text.append(buffer.data(), length);
    // The whole text, its line breaks with it, holds at most Size - 1 units.
    if (text.size() > static_cast<size_t>(size - 1) || text.size() >= room) return false;
  }
  *out = std::move(text);
  return true;
}

// A double-NUL list as its strings; false when it filled its buffer (the
// list was cut).
bool ReadList(LPCWSTR section, LPCWSTR path, std::vector<std::u16string>* out) {
  // Without a section the list holds the names of the file's sections, in file order; with one it
  // holds that section's key=value lines.
  std::vector<WCHAR> buffer(FAVORITE_FILE_LIST_CHARS, 0);
  const DWORD length = section ? GetPrivateProfileSectionW(section, buffer.data(), FAVORITE_FILE_LIST_CHARS, path)
                               : GetPrivateProfileSectionNamesW(buffer.data(), FAVORITE_FILE_LIST_CHARS, path);
  // Both profile functions return the buffer size minus 2 when they had to cut the list. A list
  // that just reaches that length is refused too, as it cannot be told from a cut one.
  if (length >= FAVORITE_FILE_LIST_CHARS - 2) return false;
  out->clear();
  // Each step goes past one string and its NUL. For "ab", NUL, "cd", NUL the length is 6 and i
  // goes 0, 3, 6, where the loop ends.
  for (DWORD i = 0; i < length && buffer[i];) {
    std::u16string item(buffer.data() + i);
    i += static_cast<DWORD>(item.size()) + 1;
    out->push_back(std::move(item));
  }
  return true;
}

// Ignores case, as the profile functions do when they look up a section.
bool SameText(const std::u16string& a, LPCWSTR b) { return lstrcmpiW(a.c_str(), b) == 0; }

// One line of the margin section. The name is the line's key and later the name under which
// WriteFavoriteMargin stores it; the margins stand in the order L, R, T, B.
struct MarginLine {
  WCHAR name[FAVORITE_MARGIN_NAME_CHARS];
  LONG margins[4];
};

// A number read from a Data value into the setting's type: false when it
// does not fit the type.
bool StoreNumber(WORD type, LONG value, SETTING_VALUE* slot) {
  *slot = 0;
  // The value is checked against the type's range rather than cut to it: 65536 for a WORD is
  // refused and does not become 0. The slot was zeroed above, so the bytes a narrow type leaves
  // alone are 0.
  switch (type) {
    case SETTING_TYPE_SHORT:
      if (value < -32768 || value > 32767) return false;
      {
        SHORT v = static_cast<SHORT>(value);
        std::memcpy(slot, &v, sizeof v);
      }
      return true;
    case SETTING_TYPE_WORD:
      if (value < 0 || value > 0xFFFF) return false;
      {
        WORD v = static_cast<WORD>(value);
        std::memcpy(slot, &v, sizeof v);
      }
      return true;
    case SETTING_TYPE_BYTE:
      if (value < 0 || value > 0xFF) return false;
      {
        BYTE v = static_cast<BYTE>(value);
        std::memcpy(slot, &v, sizeof v);
      }
      return true;
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG:
      // All 32 bits are taken as they are, so -1 in the file becomes 0xFFFFFFFF in a DWORD
      // setting.
      std::memcpy(slot, &value, sizeof value);
      return true;
    default:
      return false;
  }
}

// Called only after StoreNumber has accepted the type, so the default case stands for the 32-bit
// number types and for nothing else.
WORD ValueBytes(WORD type) {
  switch (type) {
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
      return 2;
    case SETTING_TYPE_BYTE:
      return 1;
    default:
      return 4;
  }
}

// Everything the file holds, checked, in a copy of the defaults.
struct ParsedFile {
  // Null until the header and the comment have been accepted, since ParseFile creates the buffer
  // only then.
  Buffer settings;
  WCHAR name[FAVORITE_FILE_NAME_CHARS] = {};
  WCHAR comment[FAVORITE_FILE_COMMENT_CHARS] = {};
  WORD driverVersion = 0;
  WORD settingsVersion = 0;
  std::vector<MarginLine> margins;
};

// Accepts the file as a whole or not at all: the first missing key, unknown section or bad value
// ends with false and leaves `file` half filled, to be dropped by the caller. The steps depend on
// each other: the header gives the version that the section numbers are mapped with, and the
// defaults must be in place before single settings are laid over them.
bool ParseFile(const FavoriteFileContext& c, LPCWSTR path, ParsedFile* file) {
  if (!c.printer || !c.model || !c.current || !path) return false;
  // The header.
  std::u16string model, text;
  if (!ReadValue(kHeader, u"Model Name", path, &model, 32)) return false;
  // The match is exact, case included. ReadValue has already refused an empty name, so a file
  // cannot match merely because the current settings have no model name.
  if (model != TextSetting(c.current, c.printerData, kModelName)) return false;
  LONG driver = 0, version = 0;
  // Both versions are held to 0 to 65535 so that the casts to WORD below lose nothing.
  if (!ReadIntKey(kHeader, u"DRVVersion", path, &driver) || driver < 0 || driver > 0xFFFF) return false;
  if (!ReadIntKey(kHeader, u"DDMVersion", path, &version) || version < 0 || version > 0xFFFF) return false;
  file->driverVersion = static_cast<WORD>(driver);
  file->settingsVersion = static_cast<WORD>(version);
  if (!ReadValue(kHeader, u"Sel Name", path, &text, FAVORITE_FILE_NAME_CHARS)) return false;
  // A name of spaces alone is refused. The second limit is in ANSI bytes, not units: 20
  // double-byte characters take 40 bytes and are too long.
  if (text.find_first_not_of(u' ') == std::u16string::npos || AnsiBytes(text) > 32) return false;
  // The terminator is copied too; it fits because ReadValue allows at most
  // FAVORITE_FILE_NAME_CHARS - 1 units.
  std::memcpy(file->name, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  // The comment.
  if (!ReadMultiLineText(kComment, path, FAVORITE_FILE_COMMENT_CHARS, &text)) return false;
  std::memcpy(file->comment, text.c_str(), (text.size() + 1) * sizeof(WCHAR));

  // The base: the driver's defaults with the printer's device name.
  file->settings = NewSettings();
  if (!file->settings) return false;
  WCHAR n[FAVORITE_NAME_CHARS] = {}, cm[FAVORITE_COMMENT_CHARS] = {};
  DWORD flag = 0;
  // Only the settings are wanted; the name, comment and flag are read because the call returns
  // them, and are not used afterwards.
  if (!ReadFavorite(c.printer, c.current, c.printerData, FAVORITE_DEFAULTS_SLOT, Dm(file->settings), n, cm, &flag,
                    c.capacity)) {
    return false;
  }
  const std::u16string device = TextSetting(c.current, c.printerData, kDeviceName);
  // The file never carries the device name, so it is taken from the current settings.
  if (SetSettingAs(Dm(file->settings), c.printerData, kDeviceName, SETTING_TYPE_TEXT, device.c_str()) != 0)
    return false;

  // The settings, each section named by a setting's older number.
  std::vector<std::u16string> sections;
  if (!ReadList(nullptr, path, &sections)) return false;
  if (sections.size() < 2 || !SameText(sections[0], kHeader) || !SameText(sections[1], kComment)) return false;
  // Ids already set, kept after mapping: when two section names lead to the same id, the second
  // one ends the read, so no setting is set twice.
  std::vector<WORD> seen;
  bool marginsFollow = false;
  for (size_t i = 2; i < sections.size(); ++i) {
    const std::u16string& section = sections[i];
    // The writer puts the margins after all settings, so the search for settings ends here and the
    // section is read after the loop.
    if (SameText(section, kMargins)) {
      marginsFollow = true;
      break;
    }
    LONG legacy = 0;
    // Digits only, which keeps signs and spaces out before the number is parsed. The range test
    // after it makes the cast to WORD exact.
    if (section.empty() || section.find_first_not_of(u"0123456789") != std::u16string::npos) return false;
    if (!ParseNumber(section, &legacy, TRUE) || legacy < 0 || legacy > 0xFFFF) return false;
    WORD id = 0;
    // The same older number may be mapped according to the version of the settings, so the version
    // from the file's header is used and not that of this driver.
    if (!MapLegacyId(static_cast<WORD>(legacy), &id, file->settingsVersion) || !id) return false;
    if (IsNeverInFile(id) || !IsFileSetting(id)) return false;
    for (WORD done : seen) {
      if (done == id) return false;
    }
    seen.push_back(id);
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE current = 0;
    // The file does not say what type a value has. The type and length come from the setting in
    // the defaults and decide how the section is read.
    if (DeviceDataGetValue(id, Dm(file->settings), c.printerData, &type, &length, &current) != DEVICE_DATA_OK)
      return false;
    // Starts as failed so that a LOGFONT setting, which neither branch below handles, is refused.
    // The writer leaves that type out.
    WORD status = DEVICE_DATA_FAILED;
    if (type == SETTING_TYPE_TEXT) {
      std::u16string value;
      // The length is in bytes and the terminator is part of it: 64 bytes give room 32 and so at
      // most 31 units. It is never below 1, where only an empty text passes.
      const DWORD room = length >= 2 ? length / 2 : 1;
      if (!ReadMultiLineText(section.c_str(), path, room > kMaxTextSize ? kMaxTextSize : room, &value)) return false;
      // A text value is passed as the address of a pointer to it, and its size counts the
      // terminator. The string must therefore live until the call returns.
      LPCWSTR pointer = value.c_str();
      status = DeviceDataSetValue(id, Dm(file->settings), c.printerData, type,
                                  static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)), &pointer);
    } else if (type != SETTING_TYPE_LOGFONT) {
      LONG number = 0;
      SETTING_VALUE slot = 0;
      if (!ReadIntKey(section.c_str(), u"Data", path, &number) || !StoreNumber(type, number, &slot)) return false;
      status = DeviceDataSetValue(id, Dm(file->settings), c.printerData, type, ValueBytes(type), &slot);
    }
    // The value is already in the buffer when the model check below judges it. That does no harm
    // to the stored favorites, because a refusal throws the whole copy away.
    if (status != DEVICE_DATA_OK) return false;
    // The value must be one the model takes.
    if (!CheckSettingValue(c.model, id, Dm(file->settings), c.printerData, 2)) return false;
  }

  // The margins (only what the section holds; none is no margins).
  if (marginsFollow) {
    std::vector<std::u16string> lines;
    if (!ReadList(kMargins, path, &lines)) return false;
    for (const std::u16string& line : lines) {
      // The first equals sign parts the key from the value; spaces before it are taken off the key
      // below.
      const size_t equals = line.find(u'=');
      if (equals == std::u16string::npos) return false;
      std::u16string key = line.substr(0, equals), value = line.substr(equals + 1);
      while (!key.empty() && key.back() == u' ') key.pop_back();
      WORD paper = 0;
      MarginLine margin{};
      // The paper number is not kept; parsing it only proves that the key has the form of a margin
      // value name. The length test makes the copy below fit, terminator included.
      if (!ParseMarginValueName(key.c_str(), &paper) || key.size() >= FAVORITE_MARGIN_NAME_CHARS) return false;
      std::memcpy(margin.name, key.c_str(), (key.size() + 1) * sizeof(WCHAR));
      const WCHAR letters[4] = {u'L', u'R', u'T', u'B'};
      // All four letters must be present. Each is searched for by itself, so their order in the
      // line is free: "R20,L10,T5,B7" also gives 10, 20, 5, 7.
      for (int k = 0; k < 4; ++k) {
        if (!ParseMarginValue(value.c_str(), letters[k], &margin.margins[k])) return false;
      }
      for (const MarginLine& other : file->margins) {
        if (!lstrcmpW(other.name, margin.name)) return false;
      }
      file->margins.push_back(margin);
    }
  }
  return true;
}

// The lowest slot that no row and no place of the stored order uses.
WORD FreeSlot(const FavoriteFileContext& c) {
  // One place more than the capacity, so the list ends in a 0 even when it is full.
  std::vector<WORD> order(c.capacity + 1, 0);
  // An order that cannot be read counts as empty, and whatever a failed read may have left in it
  // is cleared.
  if (!ReadFavoriteIndex(c.printer, order.data(), c.capacity)) order.assign(c.capacity + 1, 0);
  // Slots count from 1, and 0 is the answer when none is free. With capacity 5, rows in slots 1
  // and 3 and a stored order of 2, the result is 4. Both lists are searched because either may
  // name a slot the other lacks.
  for (WORD slot = 1; slot <= c.capacity; ++slot) {
    bool used = false;
    for (WORD i = 0; !used && i < c.rowCount; ++i) used = c.rowSlots[i] == slot;
    for (WORD i = 0; !used && i < c.capacity && order[i]; ++i) used = order[i] == slot;
    if (!used) return slot;
  }
  return 0;
}

}  // namespace

// Takes the number between the letter and the next comma, or the end of the text. In
// "L10,R20,T5,B7" the letter T stands at 8 and the next comma at 10, so one unit, "5", is parsed.
// The letter must match in case; a missing letter or an unreadable number gives FALSE.
BOOL ParseMarginValue(LPCWSTR value, WCHAR letter, LONG* out) {
  if (!value || !out) return FALSE;
  const std::u16string text(value);
  const size_t at = text.find(letter);
  if (at == std::u16string::npos) return FALSE;
  const size_t end = text.find(u',', at + 1);
  std::u16string number = text.substr(at + 1, end == std::u16string::npos ? std::u16string::npos : end - at - 1);
  return ParseNumber(number, out, FALSE);
}

// Writes only what differs from the driver's defaults, so a favorite equal to them yields just the
// header and the comment. The settings come from `favorite`; `slot` serves only to find its stored
// margins. FALSE may come after some keys have been written.
BOOL WriteFavoriteFileFrom(const FavoriteFileContext& c, PDEVMODEW favorite, LPCWSTR name, LPCWSTR comment,
                           WORD slot, LPCWSTR path) {
  if (!c.printer || !c.model || !favorite || !path) return FALSE;
  // The profile functions change single keys and keep the rest, so sections of an older file would
  // survive and upset the order ParseFile expects. The result is not tested, as there is often no
  // file to delete.
  DeleteFileW(path);
  Buffer defaults = NewSettings();
  if (!defaults) return FALSE;
  WCHAR n[FAVORITE_NAME_CHARS] = {}, cm[FAVORITE_COMMENT_CHARS] = {};
  DWORD flag = 0;
  if (!ReadFavorite(c.printer, c.current ? c.current : favorite, c.printerData, FAVORITE_DEFAULTS_SLOT, Dm(defaults),
                    n, cm, &flag, c.capacity)) {
    return FALSE;
  }
  // The header.
  const std::u16string model = TextSetting(favorite, c.printerData, kModelName);
  const WORD driver = static_cast<WORD>(NumberSetting(favorite, c.printerData, kDriverVersion));
  const WORD version = static_cast<WORD>(NumberSetting(favorite, c.printerData, kSettingsVersion));
  if (!WriteKey(kHeader, u"Model Name", model, path) ||
      !WriteKey(kHeader, u"DRVVersion", Wide(std::to_string(driver)), path) ||
      !WriteKey(kHeader, u"DDMVersion", Wide(std::to_string(version)), path)) {
    return FALSE;
  }
  DddHeaderRecord* header = nullptr;
  // This key is written only when the header record can be read, and ParseFile does not ask for
  // it. The record is freed before the write, so the early return does not leak it.
  if (c.model->model && DddReadHeader(c.model->model, &header) == DDD_OK && header) {
    const LONG packed = static_cast<LONG>(DddPackVersion(header->versionA, header->versionB, header->versionC));
    DddFreeRecord(header, 1);
    if (!WriteKey(kHeader, u"DDDVersion", Wide(std::to_string(packed)), path)) return FALSE;
  }
  std::u16string shownName(name ? name : u"");
  // Cut to the longest length ParseFile's buffers take; the comment below is treated alike.
  if (shownName.size() > FAVORITE_FILE_NAME_CHARS - 1) shownName.resize(FAVORITE_FILE_NAME_CHARS - 1);
  std::u16string shownComment(comment ? comment : u"");
  if (shownComment.size() > FAVORITE_FILE_COMMENT_CHARS - 1) shownComment.resize(FAVORITE_FILE_COMMENT_CHARS - 1);
  if (!WriteKey(kHeader, u"FavoriteFileVersion", Wide(std::to_string(FAVORITE_FILE_VERSION)), path) ||
      !WriteKey(kHeader, u"Lang", Wide(std::to_string(GetUserDefaultLangID())), path) ||
      !WriteKey(kHeader, u"Sel Name", shownName, path) || !WriteMultiLineText(kComment, shownComment, path)) {
    return FALSE;
  }

  // What differs from the defaults.
  const bool noStamp = TextSetting(favorite, c.printerData, kStampName).empty();
  for (DWORD group = 0; group < SETTING_GROUP_COUNT; ++group) {
    WORD place = 0;
    if (!GetSettingGroupPlace(group, &place) || place > 1) continue;
    for (DWORD i = 0;; ++i) {
      const WORD id = GetSettingGroupId(group, i);
      if (!id) break;
      if (IsNeverInFile(id) || (noStamp && IsStampSettingId(id))) continue;
      WORD type = 0, defaultType = 0;
      DWORD length = 0, defaultLength = 0;
      SETTING_VALUE value = 0, base = 0;
      if (DeviceDataGetValue(id, favorite, c.printerData, &type, &length, &value) != DEVICE_DATA_OK ||
          DeviceDataGetValue(id, Dm(defaults), c.printerData, &defaultType, &defaultLength, &base) != DEVICE_DATA_OK) {
        return FALSE;
      }
      if (type == SETTING_TYPE_LOGFONT) continue;
      // 0 means equal and nothing to write, 2 ends the export, and any other result counts as a
      // difference.
      const SHORT compared = CompareTypedValues(type, &value, &base);
      if (compared == 0) continue;
      if (compared == 2) return FALSE;
      WORD legacy = 0;
      // Sections are named by the older number, which ParseFile maps back with MapLegacyId. A
      // setting that has none ends the export instead of being dropped silently.
      if (!MapCurrentIdToLegacy(id, &legacy)) return FALSE;
      const std::u16string section = Wide(std::to_string(legacy));
      if (type == SETTING_TYPE_TEXT) {
        auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value));
        if (!WriteMultiLineText(section.c_str(), text ? text : u"", path)) return FALSE;
      } else if (!WriteKey(section.c_str(), u"Data", ValueText(type, value), path)) {
        return FALSE;
      }
    }
  }

  // The favorite's own margins.
  if (NumberSetting(favorite, c.printerData, kOwnMargins) != 1) return TRUE;
  // The import chooses the order from the orientation by the same rule, so the four numbers keep
  // their meaning on the way through the file.
  const int order = NumberSetting(favorite, c.printerData, kOrientation) == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
  const DWORD count = ReadFavoriteMarginCount(c.printer, slot);
  // No margin section is written then, which ParseFile reads as no margins.
  if (!count) return TRUE;
  HKEY key = nullptr;
  if (!OpenFavoriteMarginKey(c.printer, &key, slot)) return FALSE;
  // A failure ends the loop through `ok` and not by returning, so that the registry key is closed
  // on every way out.
  BOOL ok = TRUE;
  for (DWORD i = 0; ok && i < count; ++i) {
    WCHAR value[FAVORITE_MARGIN_NAME_CHARS] = {};
    LONG m[4] = {};
    ok = ReadRegistryValueAt(key, i, value, order, m);
    if (ok) {
      // The form ParseMarginValue reads: margins 10, 20, 5, 7 become "L10,R20,T5,B7".
      const std::string line = "L" + std::to_string(m[0]) + ",R" + std::to_string(m[1]) + ",T" +
                               std::to_string(m[2]) + ",B" + std::to_string(m[3]);
      ok = WriteKey(kMargins, value, Wide(line), path);
    }
  }
  RegCloseKey(key);
  return ok;
}

// Tests a file without storing it as a favorite. Each output may be null and is filled only after
// the whole file was accepted. `settings` must hold FULL_SETTINGS_BUFFER_BYTES, and the texts the
// FAVORITE_FILE_ sizes. Unlike ReadFavoriteFileInto, it does not put the file's versions into the
// settings.
BOOL CheckFavoriteFile(const FavoriteFileContext& context, LPCWSTR path, PDEVMODEW settings, LPWSTR name,
                       LPWSTR comment, DWORD* marginCount) {
  ParsedFile file;
  if (!ParseFile(context, path, &file)) return FALSE;
  if (settings) std::memcpy(settings, file.settings.get(), FULL_SETTINGS_BUFFER_BYTES);
  if (name) lstrcpynW(name, file.name, FAVORITE_FILE_NAME_CHARS);
  if (comment) lstrcpynW(comment, file.comment, FAVORITE_FILE_COMMENT_CHARS);
  if (marginCount) *marginCount = static_cast<DWORD>(file.margins.size());
  return TRUE;
}

// Stores the file as a favorite in a free slot. Nothing is written to the store until the file has
// been parsed, a slot found and the versions set. The outputs, the slot among them, are filled
// only when every write has succeeded.
BOOL ReadFavoriteFileInto(const FavoriteFileContext& c, LPCWSTR path, PDEVMODEW settings, LPWSTR name,
                          LPWSTR comment, WORD* slotOut) {
  ParsedFile file;
  if (!ParseFile(c, path, &file)) return FALSE;
  const WORD slot = FreeSlot(c);
  if (!slot) return FALSE;
  // Reading the favorite later converts it from the file's versions.
  PDEVMODEW base = Dm(file.settings);
  if (!SetNumberSetting(base, c.printerData, kDriverVersion, file.driverVersion) ||
      !SetNumberSetting(base, c.printerData, kSettingsVersion, file.settingsVersion)) {
    return FALSE;
  }
  // Margins left in this slot by an earlier favorite would otherwise join those of the new one.
  DeleteFavoriteMargins(c.printer, slot);
  const DWORD userFlag = 1;
  if (!WriteFavorite(c.printer, slot, base, file.name, file.comment, &userFlag)) return FALSE;
  if (!file.margins.empty()) {
    const int order = NumberSetting(base, c.printerData, kOrientation) == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
    for (const MarginLine& margin : file.margins) {
      if (!WriteFavoriteMargin(c.printer, slot, order, margin.name, margin.margins)) return FALSE;
    }
    // The count comes after the margins it counts; WriteFavoriteFileFrom uses it to know how many
    // to read.
    if (!WriteFavoriteMarginCount(c.printer, slot, static_cast<DWORD>(file.margins.size()))) return FALSE;
  }
  // The caller gets the settings as they were stored, with the file's versions in them.
  if (settings) std::memcpy(settings, base, FULL_SETTINGS_BUFFER_BYTES);
  if (name) lstrcpynW(name, file.name, FAVORITE_FILE_NAME_CHARS);
  if (comment) lstrcpynW(comment, file.comment, FAVORITE_FILE_COMMENT_CHARS);
  if (slotOut) *slotOut = slot;
  return TRUE;
}
