// What the window class tests share: a journal of handler calls, a fixture
// with a frozen clock, the common controls and an owner window, and a place
// for screenshots (the data root, or $KEMARO_MFC_SCREENSHOTS for looking
// at them by hand).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kemaro/clock.h"
#include "kemaro/platform.h"
#include "kemaro/ui-driver.h"
#include "win/mfc.h"

namespace mfc_test {

inline std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}
inline void note(const std::string& line) { journal().push_back(line); }

inline std::filesystem::path screenshot_path(const char* name) {
  if (const char* dir = std::getenv("KEMARO_MFC_SCREENSHOTS")) return std::filesystem::path(dir) / name;
  return kemaro::platform::data_root() / name;
}

inline std::u16string text_of(HWND hwnd) {
  WCHAR buffer[256] = {};
  GetWindowTextW(hwnd, buffer, 256);
  return buffer;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
    InitCommonControls();
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = u"MfcTestOwner";
    RegisterClassExW(&c);
    owner_ = CreateWindowExW(0, u"MfcTestOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner_);
  }
  void TearDown() override {
    if (owner_ && IsWindow(owner_)) DestroyWindow(owner_);
    CWnd::DeleteTempMap();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }
  HWND owner_ = nullptr;
};

}  // namespace mfc_test
