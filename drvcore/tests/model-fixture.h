// What the model, preset and option tests share: Windows paths of test
// files, preset files written from text, and owners of the core's blocks.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kemaro/testing.h"

namespace model_testing {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The Windows form of a Linux path outside the data root's drives.
inline std::u16string WindowsPath(const fs::path& path) {
  std::u16string text = u"Z:" + Wide(path.string());
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// Writes `text` (lines joined with CR LF) as a file of the test root.
inline fs::path WriteFile(const std::string& name, const std::string& text) {
  const fs::path path = kemaro::testing::test_root() / name;
  std::ofstream out(path, std::ios::binary);
  for (char c : text) {
    if (c == '\n') out << '\r';
    out << c;
  }
  return path;
}

// A block of the core freed with GlobalFree.
struct Block {
  void* p;
  explicit Block(void* block) : p(block) {}
  ~Block() {
    if (p) GlobalFree(p);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

}  // namespace model_testing
