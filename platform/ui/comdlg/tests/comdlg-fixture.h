// A data root with a few folders and files for the file dialogs, and the
// responders reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kemaro/comdlg-responder.h"
#include "kemaro/platform.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "win/commdlg.h"
#include "win/ui.h"
#include "win/window.h"

class CommonDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::reset_common_dialogs();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(50);
    drive = kemaro::platform::data_root() / "drive_c";
    std::filesystem::create_directories(drive / "colour" / "sub");
    for (const char* name : {"office.icm", "photo.ICC", "readme.txt"}) std::ofstream(drive / "colour" / name) << "x";
    std::ofstream(drive / "colour" / "sub" / "inner.icm") << "x";
  }
  void TearDown() override {
    kemaro::platform::reset_common_dialogs();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
  }
  // Saves a picture of the window in the data root, and where
  // $KEMARO_COMDLG_SHOTS names a folder, there too (for looking at).
  void shoot(HWND window, const char* name) {
    EXPECT_TRUE(kemaro::platform::screenshot(window, kemaro::platform::data_root() / name));
    if (const char* dir = std::getenv("KEMARO_COMDLG_SHOTS")) kemaro::platform::screenshot(window, std::filesystem::path(dir) / name);
  }
  std::filesystem::path drive;
};

inline LPCWSTR W(const char16_t* s) { return reinterpret_cast<LPCWSTR>(s); }
inline std::u16string U(const WCHAR* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }
