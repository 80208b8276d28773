// A dialog with every standard control kind, driven by X input alone on the
// X server (Xvfb), tells its dialog procedure the same notifications, in
// the same order, as the headless driver's clicks and typing do.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kemaro/ui-driver.h"
#include "windows.h"
#include "xvfb-server.h"

namespace x11_testing {
// Null until the global test environment has set the server up and again after it is torn down, so
// call it from inside a running test.
XvfbServer* shared_server();
}

using namespace kemaro::platform;
using x11_testing::XvfbServer;

namespace {

const LPCWSTR kSettings = MAKEINTRESOURCEW(200);

// Written by the dialog procedure on the thread that runs the dialog, and read by the test only
// after DialogBoxParamW has returned, so it needs no lock.
std::vector<std::string> told;
std::u16string copies_at_ok;
bool duplex_at_ok = false;

// Records each WM_COMMAND from the four watched controls as "id code", so a BN_CLICKED from the
// tick box 1103 becomes "1103 0". A suffix marks a message whose lParam is not that control's
// handle, which makes the two runs differ if only one of them gets it wrong.
INT_PTR CALLBACK settings_proc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      // Emptying the field comes before the clear, so a notification raised by this change is not
      // counted as the person's doing.
      SetDlgItemTextW(dlg, 1104, u"");
      told.clear();
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(w);
      if (id == 1103 || id == 1104 || id == IDOK || id == IDCANCEL)
        told.push_back(std::to_string(id) + " " + std::to_string(HIWORD(w)) +
                       (reinterpret_cast<HWND>(l) == GetDlgItem(dlg, id) ? "" : " (wrong control)"));
      if (id == IDOK) {
        // The controls are read before EndDialog, because they no longer exist once
        // DialogBoxParamW has returned.
        char16_t text[32] = {};
        GetDlgItemTextW(dlg, 1104, text, 32);
        copies_at_ok = text;
        duplex_at_ok = IsDlgButtonChecked(dlg, 1103) == BST_CHECKED;
      }
      if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

POINT centre_on_screen(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(X11Dialog, APersonAtTheDisplayDrivesADialogAsTheDriverDoes) {
  XvfbServer* server = x11_testing::shared_server();
  if (!server || server->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  HMODULE module = LoadLibraryExW(u"kmcontrols.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);

  // The person: once the dialog is on the screen, ticks Duplex, clicks
  // into Copies, types 3 and presses Enter, all through the X server.
  std::atomic<bool> seen_on_screen{false};
  // Runs on its own thread because DialogBoxParamW holds the test's thread until the dialog
  // closes.
  std::thread person([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HWND dlg = nullptr;
    while (std::chrono::steady_clock::now() < deadline) {
      dlg = FindWindowW(nullptr, u"Print settings");
      // Both must hold: the window may exist before the server has it mapped, and clicks made
      // before then would miss it. Resetting dlg lets a timeout leave it null.
      if (dlg && server->find_window("Print settings")) break;
      dlg = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!dlg) return;
    seen_on_screen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // painted and pushed
    // Duplex first, Copies second, so that the focus is in Copies when the 3 is typed.
    for (int id : {1103, 1104}) {
      const POINT at = centre_on_screen(GetDlgItem(dlg, id));
      server->move_pointer(at.x, at.y);
      server->button(1, true);
      server->button(1, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server->tap(XKB_KEY_3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->tap(XKB_KEY_Return);
  });
  const INT_PTR by_x = DialogBoxParamW(module, kSettings, nullptr, settings_proc, 0);
  person.join();
  ASSERT_TRUE(seen_on_screen);
  EXPECT_EQ(by_x, IDOK);
  EXPECT_EQ(copies_at_ok, u"3");
  EXPECT_TRUE(duplex_at_ok);
  // Copied because the second run's WM_INITDIALOG clears the list.
  const std::vector<std::string> told_by_x = told;

  // The same person's actions through the headless driver.
  reset_ui_driver();
  on_modal_idle(u"Print settings", [](HWND dlg) {
    click(GetDlgItem(dlg, 1103));
    pump_until_idle();
    click(GetDlgItem(dlg, 1104));
    pump_until_idle();
    type_text(u"3");
    pump_until_idle();
    press_key(VK_RETURN);
  });
  copies_at_ok.clear();
  duplex_at_ok = false;
  const INT_PTR by_driver = DialogBoxParamW(module, kSettings, nullptr, settings_proc, 0);
  EXPECT_EQ(by_driver, IDOK);
  EXPECT_EQ(copies_at_ok, u"3");
  EXPECT_TRUE(duplex_at_ok);
  EXPECT_EQ(told, told_by_x);
  // Two empty lists would also compare equal, so this shows that something was recorded.
  EXPECT_FALSE(told_by_x.empty());
  FreeLibrary(module);
}

}  // namespace
