// kemarodm.so as a deliverable: exactly its exports leave the library, and it
// loads by its Windows name.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "buffers.h"
#include "kemaro/testing.h"

using namespace kemaro::devdata;

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only --format=posix " + library;
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string name, kind;
    fields >> name >> kind;
    if (kind == "T" || kind == "W" || kind == "D" || kind == "B" || kind == "R" || kind == "V" || kind == "u" ||
        kind == "i")
      names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(KemarodmModule, ExportsExactlyItsFunctions) {
  const std::set<std::string> expected = {
      "dma_GetValue",      "dma_SetValue",          "DllMain",
      "DMA_GetValue",      "DMA_SetValue",          "DMA_GetStringData",
      "DMA_SetStringData", "DMA_GetLogFontData",    "DMA_SetLogFontData",
      "DMA_GetUserSettingInfo", "DMA_SetUserSettingInfo",
  };
  std::set<std::string> got = DefinedDynamicSymbols((kemaro::testing::bin_dir() / "kemarodm.so").string());
  // Symbols the tool chain itself places in every shared object.
  for (const char* section : {"_init", "_fini", "_edata", "_end", "__bss_start"}) got.erase(section);
  EXPECT_EQ(got, expected);
}

}  // namespace
