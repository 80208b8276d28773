// portaddr32.so as a deliverable: exactly its exports leave the library and
// it loads by its Windows name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resolver-fixture.h"
#include "kemaro/exports.h"
#include "kemaro/testing.h"

namespace portaddr_test {
namespace {

TEST(Portaddr32Module, ExportsItsFourFunctionsAndTheEntryPoint) {
  // The names are compared as a whole set, so an extra export fails the test just as a missing one
  // does.
  auto names = kemaro::testing::exported_names(kemaro::testing::bin_dir() / "portaddr32.so");
  EXPECT_EQ(names, (std::set<std::string>{"GetAddressFromPort", "GetIPAddressFromPort", "GetIPXAddressFromPort",
                                          "WaitForRunningThreads", "DllMain"}));
}

TEST_F(ResolverTest, WaitForRunningThreadsReturnsAtOnceWithNoLookup) {
  EXPECT_EQ(wait_(), 0);
}

TEST(Portaddr32Module, LoadsByItsWindowsNamesAndUnloads) {
  // Both spellings must lead to the same module, the second in capitals and without its extension.
  for (const char16_t* name : {u"portaddr32.dll", u"PORTADDR32"}) {
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "GetAddressFromPort"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "IsDottedQuad"), nullptr) << "inner rules stay inside";
    EXPECT_TRUE(FreeLibrary(module));
    // The handle must be gone after a single FreeLibrary, so the second spelling starts from an
    // unloaded library. A reference left behind by the first round would show up here.
    EXPECT_EQ(GetModuleHandleW(u"portaddr32.dll"), nullptr);
  }
}

}  // namespace
}  // namespace portaddr_test
