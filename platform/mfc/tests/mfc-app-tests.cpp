// The application object of a regular library: InitInstance at load (FALSE
// refuses it, after a message box from the library's own strings),
// ExitInstance at unload; threads the library starts keep it loaded.
#include <win/mfc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kemaro/testing.h"
#include "kemaro/ui-responder.h"

namespace {

// The caller supplies the export's exact signature, since nothing checks it. A name that is not
// exported gives a null pointer, so the tests assert on the result before calling it.
template <class Function>
Function bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Reads the file afresh at each call, so a test can compare the log before and after an unload. A
// log that cannot be opened reads as an empty string.
std::string probe_log() {
  std::ifstream file(kemaro::testing::test_root() / "mfcprobe.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The message box history outlasts a single test; clearing it on both sides lets a test expect an
// exact count of boxes.
class RegularLibrary : public ::testing::Test {
 protected:
  void SetUp() override { kemaro::platform::reset_message_boxes(); }
  void TearDown() override { kemaro::platform::reset_message_boxes(); }
};

TEST_F(RegularLibrary, InitInstanceAtLoadExitInstanceAtUnload) {
  HMODULE probe = LoadLibraryW(u"mfcprobe.dll");
  ASSERT_NE(probe, nullptr) << GetLastError();
  EXPECT_EQ(probe_log(), "init\n");
  auto name = bind<const WCHAR* (*)()>(probe, "ProbeAppName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name()), u"mfcprobe");
  // Gives up the one reference the test holds, and ExitInstance must have run by the time the call
  // returns. The name was copied into a string first, because pointers into the library end with
  // it.
  EXPECT_TRUE(FreeLibrary(probe));
  EXPECT_EQ(probe_log(), "init\nexit\n");
}

TEST_F(RegularLibrary, FailedInitInstanceRefusesTheLoad) {
  kemaro::testing::ScopedEnv refuse("MFCPROBE_REFUSE", "1");
  EXPECT_EQ(LoadLibraryW(u"mfcprobe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(probe_log(), "init\nexit\n") << "ExitInstance once, right after the refusal";
  auto boxes = kemaro::platform::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The probe refuses to start.");
  EXPECT_EQ(boxes[0].caption, u"mfcprobe");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK));
}

TEST_F(RegularLibrary, RunningThreadKeepsTheLibraryLoaded) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"mfcprobe-release");
  ASSERT_NE(release, nullptr);
  HMODULE probe = LoadLibraryW(u"mfcprobe.dll");
  ASSERT_NE(probe, nullptr);
  auto start = bind<BOOL (*)()>(probe, "StartProbeWorker");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start());
  EXPECT_TRUE(FreeLibrary(probe));
  // GetModuleHandleW adds no reference, so asking here and in the loop below does not itself keep
  // the library loaded.
  EXPECT_EQ(GetModuleHandleW(u"mfcprobe.dll"), probe) << "the worker still runs its code";
  EXPECT_EQ(probe_log(), "init\n");

  SetEvent(release);
  // The unload comes at no fixed moment after SetEvent, hence the polling; past the deadline the
  // expectation below fails instead of the test hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (GetModuleHandleW(u"mfcprobe.dll") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GetModuleHandleW(u"mfcprobe.dll"), nullptr) << "the last thread unloaded it";
  EXPECT_EQ(probe_log(), "init\nworker done\nexit\n");
  CloseHandle(release);
}

TEST(ProgramModule, AppNameAndInstanceOfAProgramWithoutApplicationObject) {
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
  EXPECT_EQ(std::u16string(AfxGetAppName()), u"");
}

}  // namespace
