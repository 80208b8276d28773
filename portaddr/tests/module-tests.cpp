// portaddr32.so as a deliverable: exactly its exports leave the library and
// it loads by its Windows name.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "resolver-fixture.h"

namespace portaddr_test {
namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only --format=posix " + library;
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(Portaddr32Module, ExportsItsFourFunctionsAndTheEntryPoint) {
  auto names = DefinedDynamicSymbols((kemaro::testing::bin_dir() / "portaddr32.so").string());
  for (const char* linker : {"_init", "_fini", "_edata", "_end", "__bss_start"}) names.erase(linker);
  EXPECT_EQ(names, (std::set<std::string>{"GetAddressFromPort", "GetIPAddressFromPort", "GetIPXAddressFromPort",
                                          "WaitForRunningThreads", "DllMain"}));
}

TEST_F(ResolverTest, WaitForRunningThreadsReturnsAtOnceWithNoLookup) {
  EXPECT_EQ(wait_(), 0);
}

TEST(Portaddr32Module, LoadsByItsWindowsNamesAndUnloads) {
  for (const char16_t* name : {u"portaddr32.dll", u"PORTADDR32"}) {
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "GetAddressFromPort"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "IsDottedQuad"), nullptr) << "inner rules stay inside";
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"portaddr32.dll"), nullptr);
  }
}

}  // namespace
}  // namespace portaddr_test
