// ROMFLASH.INI and the firmware files' checks.
#include "config.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "transports.h"

namespace romflash {

// Reads the scrambled settings file key by key and turns the values into a RomflashConfig. Each
// key reader calls GetIniValue, which loads and unscrambles the whole file again for every lookup,
// so no INI text is kept between calls. ReadFileKeys also opens the firmware files it finds named
// and fills a record for each from the PJL lines inside. CheckIdKey compares those records with
// the ID key, so it has to run after ReadFileKeys. A record stores the row number of this table as
// its moduleIndex, so the order of the rows matters.
const FirmwareModule kFirmwareModuleTable[9] = {
    {"RELEASE", 173, 1, 1},  {"MCUFIRM", 174, 1, 1}, {"MCUNVM", 175, 0, 1},
    {"NICBOOT", 176, 0, 0},  {"NICAPPL", 177, 1, 0}, {"FEEDER", 178, 0, 1},
    {"BOOT", 179, 0, 1},     {"DUPLEXER", 180, 0, 1}, {"AIOCMAIN", 181, 0, 1},
};

namespace {

// The scramble tables. Their values are this tool's own; every
// ROMFLASH.INI given to it is scrambled with them (romflash-ini does it).
constexpr BYTE kTableA[80] = {
    0x5c, 0x13, 0xa7, 0x3e, 0x91, 0x06, 0xd4, 0x6b, 0x28, 0xf1, 0x4d, 0x82, 0x3b, 0xe6, 0x19, 0x75,
    0xca, 0x0f, 0x68, 0xb3, 0x24, 0x9e, 0x57, 0xd0, 0x8b, 0x31, 0xfc, 0x46, 0x7a, 0x15, 0xe9, 0x62,
    0xad, 0x38, 0xc7, 0x0c, 0x93, 0x5e, 0xf4, 0x29, 0x86, 0x4b, 0xd8, 0x17, 0x6e, 0xb1, 0x3c, 0xa2,
    0x05, 0x7f, 0xc8, 0x52, 0x9b, 0x2e, 0xe3, 0x48, 0x1d, 0xb6, 0x61, 0xda, 0x34, 0x8f, 0x0a, 0x73,
    0xce, 0x25, 0x98, 0x4f, 0xe0, 0x1b, 0x66, 0xbd, 0x32, 0x89, 0x54, 0xf7, 0x0e, 0xa9, 0x43, 0xdc,
};
// ScrambleBytes wraps both tables with limits written as plain numbers (79 and 11), so a table
// cannot change its length without those changing too.
constexpr BYTE kTableB[12] = {0x3a, 0xc5, 0x71, 0x0d, 0xe8, 0x96, 0x2f, 0x5b, 0xb4, 0x67, 0x1e, 0xd3};

// The cast makes bytes from 0x80 up negative, so they count as less than a blank just as CR, LF
// and tab do.
bool LessThanBlank(char c) { return static_cast<signed char>(c) < 0x20; }

// On success the caller owns the block and releases it with HeapFree; on failure *data stays null
// and nothing is left allocated. An empty file is a failure. outOfMemory may be null; it tells a
// failed allocation from a file that cannot be read.
bool ReadWholeFile(const char* path, BYTE** data, DWORD* length, bool* outOfMemory) {
  *data = nullptr;
  *length = 0;
  if (outOfMemory) *outOfMemory = false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  // The cap of 0x7fffffff also keeps size + 1 below from wrapping to zero.
  if (size == INVALID_FILE_SIZE || high != 0 || size == 0 || size > 0x7fffffffu) {
    CloseHandle(file);
    return false;
  }
  // One byte more, zero, so the contents can be read as a terminated text.
  BYTE* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + 1));
  if (!buffer) {
    CloseHandle(file);
    if (outOfMemory) *outOfMemory = true;
    return false;
  }
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    // A read may deliver less than asked, so the loop goes on from done. Zero bytes means the file
    // ended early; without that test the loop would never finish.
    if (!ReadFile(file, buffer + done, size - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  if (done != size) {
    HeapFree(GetProcessHeap(), 0, buffer);
    return false;
  }
  *data = buffer;
  *length = size;
  return true;
}

// Cuts to bufferSize - 1 bytes and terminates: "ABCDEF" into 4 bytes gives "ABC" and the answer 3.
// Size 0 is turned away first because bufferSize - 1 would wrap.
DWORD CopyBounded(std::string_view text, char* buffer, DWORD bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  size_t n = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
  // An empty view may have no data at all (memcpy takes no null pointer).
  if (n) std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// The contents as text: the bytes before the first zero byte.
std::string_view AsText(const BYTE* data, size_t length) {
  const void* zero = std::memchr(data, 0, length);
  size_t n = zero ? static_cast<size_t>(static_cast<const BYTE*>(zero) - data) : length;
  return std::string_view(reinterpret_cast<const char*>(data), n);
}

// Compares over the value's length, as the defaults are recognised.
bool IsDefault(const char* value, DWORD length, const char* defaultValue) {
  // A value that is only the beginning of the default counts as the default too: "NO" with length
  // 2 matches "NO_PORT". Length 0 would match everything, so the callers test for it separately.
  return std::strncmp(value, defaultValue, length) == 0;
}

void IniMessage(UINT textId) { ShowMessage(nullptr, 130, LoadText(textId), MB_OK); }

}  // namespace

void ScrambleBytes(BYTE* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The first pass uses all 80 entries and later ones wrap at 79: byte 79 takes entry 79, byte
    // 80 entry 1, byte 158 entry 0. The second table does the same with 11, so byte 11 takes entry
    // 11 and byte 12 entry 1. Files already scrambled depend on exactly this sequence.
    size_t k = i <= 79 ? i : i % 79;
    size_t j = i <= 11 ? i : i % 11;
    bytes[i] = static_cast<BYTE>(bytes[i] ^ kTableB[j] ^ kTableA[k]);
  }
}

// Works on a copy, so `stored` is left as it was. The caller releases *plain with HeapFree; it is
// null when the answer is FALSE.
BOOL UnscrambleBuffer(const BYTE* stored, DWORD length, BYTE** plain, DWORD* plainLength) {
  *plain = nullptr;
  *plainLength = 0;
  BYTE* out = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(length) + 1));
  if (!out) return FALSE;
  std::memcpy(out, stored, length);
  ScrambleBytes(out, length);
  *plain = out;
  *plainLength = length;
  return TRUE;
}

DWORD GetIniValue(const char* /*section*/, const char* key, const char* defaultValue, char* buffer, DWORD bufferSize,
                  const char* iniPath) {
  std::string_view fallback = defaultValue ? defaultValue : "";
  BYTE* stored = nullptr;
  DWORD storedLength = 0;
  // A file that cannot be read looks like a missing key to the caller: both give the default.
  if (!ReadWholeFile(iniPath, &stored, &storedLength, nullptr)) return CopyBounded(fallback, buffer, bufferSize);
  BYTE* plain = nullptr;
  DWORD plainLength = 0;
  BOOL unscrambled = UnscrambleBuffer(stored, storedLength, &plain, &plainLength);
  HeapFree(GetProcessHeap(), 0, stored);
  if (!unscrambled) return CopyBounded(fallback, buffer, bufferSize);

  // The plain bytes as a text: a zero byte ends it.
  std::string_view text = AsText(plain, plainLength);
  size_t keyLength = std::strlen(key);
  DWORD result = 0;
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A key counts only at the start of the text or right after a byte below blank, so a key
    // indented with blanks is not found.
    if (i != 0 && !LessThanBlank(text[i - 1])) continue;
    // The byte after the key is read below, so at least one must be left; later positions have
    // even fewer, hence break and not continue.
    if (text.size() - i <= keyLength) break;
    if (strncasecmp(text.data() + i, key, keyLength) != 0) continue;
    char after = text[i + keyLength];
    // This keeps FILE1 from matching the line "FILE10=x", where the byte after the key is '0'.
    if (after != '=' && after != ' ') continue;
    // The first matching line decides.
    size_t end = text.find_first_of("\r\n", i);
    std::string_view line = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    size_t equals = line.find('=');
    // "PORT USB" matches the key but has no '=': the default is used and later lines are not
    // tried.
    if (equals == std::string_view::npos) break;
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // An empty value is still a found one: "PORT=" answers length 0 and not the default.
    result = CopyBounded(value, buffer, bufferSize);
    found = true;
    break;
  }
  HeapFree(GetProcessHeap(), 0, plain);
  if (!found) return CopyBounded(fallback, buffer, bufferSize);
  return result;
}

BOOL ParseVersionComment(const BYTE* data, size_t length, FirmwareFileRecord* record) {
  std::string_view text = AsText(data, length);
  // Rows are tried in table order, so when a file has several version lines the earliest row wins,
  // not the earliest line.
  for (int row = 0; row < 9; ++row) {
    // "VERSION:" directly before the key word keeps BOOT from matching a NICBOOT line.
    std::string needle = std::string("@PJL COMMENT VERSION:") + kFirmwareModuleTable[row].keyWord + "=";
    size_t at = text.find(needle);
    if (at == std::string_view::npos) continue;
    // The CR must be among these 65 bytes. A version of 64 characters is cut to 63 by the field;
    // without a CR the text stays empty, yet the module is still recognised.
    std::string_view rest = text.substr(at + needle.size(), 65);
    size_t cr = rest.find('\r');
    record->versionText[0] = '\0';
    if (cr != std::string_view::npos) CopyBounded(rest.substr(0, cr), record->versionText, sizeof record->versionText);
    record->moduleIndex = row;
    record->pollsVersion = kFirmwareModuleTable[row].pollsVersion;
    record->checksModelId = kFirmwareModuleTable[row].checksModelId;
    return TRUE;
  }
  return FALSE;
}

BOOL ParseDownloadId(const BYTE* data, size_t length, FirmwareFileRecord* record) {
  std::string_view text = AsText(data, length);
  size_t at = text.find("@PJL ENTER LANGUAGE=DOWNLOAD");
  if (at == std::string_view::npos) return FALSE;
  // The token starts after the 28 characters of the line and its CR LF; it
  // is taken only from bytes inside the file.
  size_t start = at + 30;
  // substr throws when its start lies beyond the end, so a file that stops at the language line
  // gets an empty token, and the answer is still TRUE. "KM4800QX" followed by blanks is cut at the
  // first blank.
  std::string_view token = start < text.size() ? text.substr(start, 16) : std::string_view();
  size_t blank = token.find(' ');
  if (blank != std::string_view::npos) token = token.substr(0, blank);
  CopyBounded(token, record->modelToken, sizeof record->modelToken);
  return TRUE;
}

// An empty or partly unknown PORT value shows message 135 but does not stop the reader: the
// methods recognised are still passed to InitTransports.
uint32_t ReadPortKey(RomflashConfig& config) {
  config.requestedMethods = 0;
  char value[256] = {};
  DWORD length = GetIniValue("UPDATE", "PORT", "NO_PORT", value, sizeof value, config.iniPath);
  bool error = false;
  if (length == 0) {
    error = true;
  } else if (IsDefault(value, length, "NO_PORT")) {
    config.requestedMethods = kMethodParallel | kMethodUsb | kMethodNetwork;
  } else {
    std::string_view rest(value, length);
    while (true) {
      // "LAN/USB/LPT1" gives three tokens and the mask 1 | 2 | 4 = 7. A token must match in full,
      // so "LAN " or the empty token after a closing slash sets error.
      size_t slash = rest.find('/');
      std::string_view token = rest.substr(0, slash);
      auto is = [&](const char* name) {
        return token.size() == std::strlen(name) && strncasecmp(token.data(), name, token.size()) == 0;
      };
      if (is("LPT1"))
        config.requestedMethods |= kMethodParallel;
      else if (is("LAN"))
        config.requestedMethods |= kMethodNetwork;
      else if (is("USB"))
        config.requestedMethods |= kMethodUsb;
      else
        error = true;
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  if (error) IniMessage(135);
  config.availableMethods = InitTransports(config.requestedMethods);
  return config.availableMethods;
}

BOOL ReadModelKey(RomflashConfig& config) {
  // The value goes straight into config.mdlText, so after a failure that field may hold the
  // default text NO_MDL.
  DWORD length = GetIniValue("UPDATE", "MDL", "NO_MDL", config.mdlText, sizeof config.mdlText, config.iniPath);
  if (length != 0 && !IsDefault(config.mdlText, length, "NO_MDL")) return TRUE;
  IniMessage(132);
  return FALSE;
}

namespace {

// A FILE name that ends in a blank or a dot is refused: Windows would drop
// those characters and open another file than the one written, Linux would
// look for a name nobody means; the user is asked to fix the key instead.
bool UsableFileName(std::string_view name) {
  if (name.empty()) return false;
  char last = name.back();
  return last != ' ' && last != '.' && last != '\t';
}

// 1: read; 0: failure with message 133; -1: out of memory (its own message).
int ReadOneFile(const char* value, DWORD length, FirmwareFileRecord& record) {
  std::string_view text(value, length);
  size_t comma = text.find(',');
  std::string_view name = text.substr(0, comma);
  if (comma != std::string_view::npos) {
    // Only an exact ON is accepted: "ctl.bin,ON" sets the mark, while "ctl.bin, ON" and
    // "ctl.bin,ON,x" fail.
    if (text.substr(comma + 1) != "ON") return 0;
    // Nothing here clears the mark, so the record must come in zeroed, as a new RomflashConfig has
    // it.
    record.onMarked = 1;
  }
  if (!UsableFileName(name)) return 0;
  CopyBounded(name, record.filePath, sizeof record.filePath);
  record.moduleIndex = kUnknownModule;
  record.versionText[0] = '\0';
  record.modelToken[0] = '\0';
  BYTE* data = nullptr;
  DWORD size = 0;
  bool outOfMemory = false;
  if (!ReadWholeFile(record.filePath, &data, &size, &outOfMemory)) return outOfMemory ? -1 : 0;
  // Both lines must be present. The parsers copy what they keep, so the contents can be released
  // right after.
  BOOL ok = ParseVersionComment(data, size, &record) && ParseDownloadId(data, size, &record);
  HeapFree(GetProcessHeap(), 0, data);
  return ok ? 1 : 0;
}

}  // namespace

BOOL ReadFileKeys(RomflashConfig& config) {
  config.fileCount = 0;
  // Reading stops at the first missing key, so FILE3 is not looked at when FILE2 is absent. Only a
  // missing FILE1 is an error.
  for (int i = 1; i <= kMaxFiles; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "FILE%d", i);
    char value[256] = {};
    DWORD length = GetIniValue("UPDATE", key, "NO_FILE", value, sizeof value, config.iniPath);
    if (length == 0 || IsDefault(value, length, "NO_FILE")) {
      if (i == 1) {
        IniMessage(133);
        return FALSE;
      }
      return TRUE;
    }
    FirmwareFileRecord& record = config.fileRecords[i - 1];
    int read = ReadOneFile(value, length, record);
    if (read < 0) {
      ShowOutOfMemory(nullptr);
      return FALSE;
    }
    if (read == 0) {
      IniMessage(133);
      return FALSE;
    }
    // Raised only after a record is complete, so the entries below fileCount are filled even when
    // a later file fails.
    config.fileCount = i;
  }
  return TRUE;
}

BOOL CheckIdKey(RomflashConfig& config) {
  char id[16] = {};
  DWORD length = GetIniValue("UPDATE", "ID", "NO_ID", id, sizeof id, config.iniPath);
  bool ok = length != 0 && !IsDefault(id, length, "NO_ID");
  for (int i = 0; ok && i < config.fileCount; ++i) {
    const FirmwareFileRecord& record = config.fileRecords[i];
    // The ID must be a prefix of the token, case included: KM48 fits KM4800QX over its 4
    // characters. Modules with checksModelId 0 in the table pass without a comparison.
    if (record.checksModelId == 1 && std::strncmp(record.modelToken, id, length) != 0) ok = false;
  }
  if (ok) return TRUE;
  IniMessage(134);
  return FALSE;
}

BOOL ReadTimeoutKey(RomflashConfig& config) {
  char value[16] = {};
  GetIniValue("UPDATE", "TIMEOUT", "300", value, sizeof value, config.iniPath);
  // Leading digits only; the value is clamped, and 0 (or no digit) is 300.
  uint64_t seconds = 0;
  for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
    seconds = seconds * 10 + static_cast<uint64_t>(*p - '0');
    // Clamping inside the loop keeps a long row of digits from overflowing: from 86400 the next
    // digit gives at most 864009, which is clamped again.
    if (seconds > kMaxTimeoutSeconds) seconds = kMaxTimeoutSeconds;
  }
  config.timeoutSeconds = seconds == 0 ? kDefaultTimeoutSeconds : static_cast<uint32_t>(seconds);
  return TRUE;
}

std::string LoadText(UINT id) {
  char buffer[512] = {};
  // The buffer cuts a longer text to 511 characters.
  int n = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int ShowMessage(HWND owner, UINT captionId, const std::string& text, UINT buttons) {
  std::string caption = LoadText(captionId);
  return MessageBoxA(owner, text.c_str(), caption.c_str(), buttons | MB_ICONWARNING);
}

// The texts are literals, so no string has to be loaded or built while memory is short.
void ShowOutOfMemory(HWND owner) {
  MessageBoxA(owner, "Out of Memory.\r\nProgram will be terminated.", "Out of Memory", MB_OK | MB_ICONWARNING);
}

}  // namespace romflash
