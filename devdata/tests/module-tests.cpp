// kemarodm.so as a deliverable: exactly its exports leave the library, it
// loads by its Windows name through the module loader, and its entry points
// work through the pointers GetProcAddress gives. This program does not link
// kemarodm, so the loader really loads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "kemaro/devdata.h"
#include "kemaro/testing.h"
#include "kemaro/exports.h"

using namespace kemaro::devdata;

namespace {

const std::set<std::string> kExports = {
    "dma_GetValue",      "dma_SetValue",       "DllMain",
    "DMA_GetValue",      "DMA_SetValue",       "DMA_GetStringData",
    "DMA_SetStringData", "DMA_GetLogFontData", "DMA_SetLogFontData",
    "DMA_GetUserSettingInfo", "DMA_SetUserSettingInfo",
};

TEST(KemarodmModule, ExportsExactlyItsFunctions) {
  std::set<std::string> got = kemaro::testing::exported_names(kemaro::testing::bin_dir() / "kemarodm.so");
  EXPECT_EQ(got, kExports);
}

TEST(KemarodmModule, LoadsByItsWindowsName) {
  for (const char16_t* name : {u"kemarodm.dll", u"KEMARODM"}) {
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << "LoadLibraryW failed, error " << GetLastError();
    for (const std::string& symbol : kExports)
      EXPECT_NE(GetProcAddress(module, symbol.c_str()), nullptr) << symbol;
    EXPECT_EQ(GetProcAddress(module, "dma_LookupId"), nullptr) << "inner operations stay inside";
    EXPECT_TRUE(FreeLibrary(module));
  }
}

// An entry point as its own function type (FARPROC is a generic pointer).
template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

TEST(KemarodmModule, BoundEntryPointsReadAndWrite) {
  HMODULE module = LoadLibraryW(u"kemarodm.dll");
  ASSERT_NE(module, nullptr);
  auto get = Bind<PFN_dma_GetValue>(module, "dma_GetValue");
  auto set = Bind<PFN_dma_SetValue>(module, "dma_SetValue");
  ASSERT_NE(get, nullptr);
  ASSERT_NE(set, nullptr);

  alignas(8) BYTE settings[kSettingsBufferBytes] = {};
  auto* devmode = reinterpret_cast<PDEVMODEW>(settings);
  const DWORD pair = 600u * 65536 + 1200;
  EXPECT_EQ(set(14, devmode, nullptr, kTypeDword, 4, &pair), kStatusOk);
  WORD type = 0;
  DWORD length = 0;
  uint64_t value = 0;
  SHORT place = -1;
  EXPECT_EQ(get(14, devmode, nullptr, &type, &length, &value, &place), kStatusOk);
  EXPECT_EQ(value, pair);
  EXPECT_EQ(devmode->dmPrintQuality, 600);
  EXPECT_EQ(devmode->dmYResolution, 1200);
  EXPECT_EQ(get(289, devmode, nullptr, &type, &length, &value, &place), kStatusFailed);

  auto tool_get = Bind<LONG (*)(const DMA_CONTEXT*, WORD, PDWORD)>(module, "DMA_GetValue");
  ASSERT_NE(tool_get, nullptr);
  DMA_CONTEXT context{};
  context.pDevmode = devmode;
  DWORD quality = 0;
  EXPECT_EQ(tool_get(&context, 0x0014, &quality), 1);  // dmPrintQuality alone
  EXPECT_EQ(quality, 600u);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
