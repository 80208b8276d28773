// Helpers of the firmware update tool's tests: a scrambled ROMFLASH.INI from
// readable text, and firmware files with the header lines the tool checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"

namespace romflash::testing {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `text` (readable INI lines) scrambled, as the tool stores it.
inline void write_ini(const std::filesystem::path& path, const std::string& text) {
  std::string bytes = text;
  ScrambleBytes(reinterpret_cast<BYTE*>(bytes.data()), bytes.size());
  write_file(path, bytes);
}

// A firmware update file: PJL header with the VERSION comment of `keyWord`
// and the DOWNLOAD line followed by the model token, then `body`.
inline std::string firmware(const std::string& keyWord, const std::string& version, const std::string& token,
                            const std::string& body = std::string(1000, 'F')) {
  std::string text = "\x1b%-12345X@PJL\r\n";
  text += "@PJL COMMENT VERSION:" + keyWord + "=" + version + "\r\n";
  text += "@PJL ENTER LANGUAGE=DOWNLOAD\r\n";
  std::string padded = token;
  if (padded.size() < 16) padded += std::string(16 - padded.size(), ' ');
  text += padded + "\r\n";
  return text + body;
}

}  // namespace romflash::testing
