// jobstamp32.so as a deliverable: exactly its exports leave the shared
// object, and each is found by name through the module loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "kemaro/testing.h"
#include "kemaro/exports.h"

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

TEST(Jobstamp32Module, ExportsExactlyItsFunctions) {
  std::set<std::string> got = kemaro::testing::exported_names(kemaro::testing::bin_dir() / "jobstamp32.so");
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
