// The firmware update tool's configuration: the scrambled ROMFLASH.INI, its
// keys, and the check of each firmware update file it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "windows.h"

namespace romflash {

// UpdateMethodMask bits (the transport indexes of the same methods are
// 2, 1 and 0).
constexpr uint32_t kMethodNetwork = 1;
constexpr uint32_t kMethodUsb = 2;
constexpr uint32_t kMethodParallel = 4;

constexpr int kMaxFiles = 10;
constexpr int kUnknownModule = 9;
constexpr uint32_t kDefaultTimeoutSeconds = 300;
constexpr uint32_t kMaxTimeoutSeconds = 86400;  // TIMEOUT values above a day are clamped

// One FILEn key and what its file holds. Every text is terminated: a longer
// value is cut.
struct FirmwareFileRecord {
  char filePath[256];
  int32_t moduleIndex;
  char versionText[64];  // at most 63 bytes
  char modelToken[17];   // at most 16 bytes of the file
  int32_t onMarked;
  int32_t pollsVersion;
  int32_t checksModelId;
};

struct FirmwareModule {
  const char* keyWord;
  UINT displayStringId;  // 173 + row
  int32_t pollsVersion;
  int32_t checksModelId;
};
extern const FirmwareModule kFirmwareModuleTable[9];

// The configuration the start-up leaves behind; read-only afterwards.
struct RomflashConfig {
  uint32_t availableMethods = 0;
  uint32_t timeoutSeconds = 0;
  FirmwareFileRecord fileRecords[kMaxFiles] = {};
  int32_t fileCount = 0;
  char mdlText[256] = {};
  uint32_t requestedMethods = 0;
  char iniPath[512] = {};
};

// The INI scramble: two cyclic XOR tables. It hides the file's text from a
// casual look and nothing more (anyone with the program can undo it); the
// transformation is its own inverse.
void ScrambleBytes(BYTE* bytes, size_t length);
// Unscrambles `length` stored bytes into a new zero-filled block of the
// process heap (one byte longer, so the text is terminated); FALSE when
// memory runs out.
BOOL UnscrambleBuffer(const BYTE* stored, DWORD length, BYTE** plain, DWORD* plainLength);

// Looks `key` up in the scrambled file `iniPath` and writes the value (or
// `defaultValue`) into `buffer`, cut to `bufferSize` - 1 bytes and
// terminated; answers the length written. The section is not looked for.
DWORD GetIniValue(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD bufferSize,
                  const char* iniPath);

// The checks of a firmware file's contents (read as text: the bytes before
// its first zero byte).
BOOL ParseVersionComment(const BYTE* data, size_t length, FirmwareFileRecord* record);
BOOL ParseDownloadId(const BYTE* data, size_t length, FirmwareFileRecord* record);

// The key readers; each shows its own message on failure.
uint32_t ReadPortKey(RomflashConfig& config);
BOOL ReadModelKey(RomflashConfig& config);
BOOL ReadFileKeys(RomflashConfig& config);
BOOL CheckIdKey(RomflashConfig& config);
BOOL ReadTimeoutKey(RomflashConfig& config);

// Texts of the tool's string table (empty when missing).
std::string LoadText(UINT id);
// A warning box with texts from the string table.
int ShowMessage(HWND owner, UINT captionId, const std::string& text, UINT buttons);
void ShowOutOfMemory(HWND owner);
}  // namespace romflash
