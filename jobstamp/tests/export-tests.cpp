// jobstamp32.so as a deliverable: exactly its exports leave the shared
// object, and each is found by name through the module loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "kemaro/testing.h"

namespace {

// The seventeen functions and the entry point the loader calls on attach.
const std::set<std::string> kExports = {
    "DHGetTJCLStringOfHostAddress",
    "DHGetTJCLStringOfHostNameEx",
    "DHGetTJCLStringOfJobOwnerFromInputA",
    "DHGetTJCLStringOfJobOwnerFromInputExA",
    "DHGetTJCLStringOfJobOwnerFromInputExW",
    "DHGetTJCLStringOfJobOwnerFromInputW",
    "DHGetTJCLStringOfJobOwnerFromInputWithIPA",
    "DHGetTJCLStringOfJobOwnerFromInputWithIPExA",
    "DHGetTJCLStringOfJobOwnerStringFromUserHostName",
    "DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx",
    "DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP",
    "DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx",
    "DHGetTJCLStringOfNup",
    "DHIsValidJobOwnerStringCodeAndLengthA",
    "DHIsValidJobOwnerStringCodeAndLengthExA",
    "DHIsValidJobOwnerStringCodeAndLengthExW",
    "DHIsValidJobOwnerStringCodeAndLengthW",
    "DllMain",
};

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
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

TEST(Jobstamp32Module, ExportsExactlyItsFunctions) {
  std::set<std::string> got = DefinedDynamicSymbols((kemaro::testing::bin_dir() / "jobstamp32.so").string());
  for (const char* linker : {"_init", "_fini", "_edata", "_end", "__bss_start"}) got.erase(linker);
  EXPECT_EQ(got, kExports);
}

TEST(Jobstamp32Module, EveryExportIsFoundByName) {
  for (const char16_t* name : {u"jobstamp32.dll", u"JOBSTAMP32"}) {
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << "LoadLibraryW failed, error " << GetLastError();
    for (const std::string& symbol : kExports) EXPECT_NE(GetProcAddress(module, symbol.c_str()), nullptr) << symbol;
    EXPECT_EQ(GetProcAddress(module, "BuildJobOwnerString"), nullptr) << "inner parts stay inside";
    EXPECT_TRUE(FreeLibrary(module));
  }
}

}  // namespace
