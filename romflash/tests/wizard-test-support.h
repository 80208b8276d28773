// Driving the update wizard as a person does: the configuration read from a
// real folder by the tool's own key readers, the wizard run modally, and
// steps queued for the moments its window waits for the user (clicks on
// its buttons, on the check boxes of its list, typing into its dialogs).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config.h"
#include "kemaro/clock.h"
#include "kemaro/testing.h"
#include "kemaro/ui-driver.h"
#include "kemaro/usb-config.h"
#include "kemaro/ui-responder.h"
#include "romflash-test-support.h"
#include "transports.h"
#include "windows.h"
#include "wizard.h"

namespace romflash::testing {

inline std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

inline std::string window_text(HWND window) {
  char16_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return narrow(buffer);
}

inline HWND wizard_window() { return kemaro::platform::find_top_level(u"romflash", u"#32770"); }
inline HWND current_page(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
inline HWND sheet_button(HWND sheet, int id) { return GetDlgItem(sheet, id); }
inline bool usable(HWND window) { return window && IsWindowVisible(window) && IsWindowEnabled(window); }

// The wizard's buttons as a person sees them: "B" Back, "N" Next, "F"
// Finish (with its text), "C" Cancel, each when shown and enabled.
inline std::string buttons(HWND sheet) {
  std::string out;
  if (usable(sheet_button(sheet, 12323))) out += "B";
  if (usable(sheet_button(sheet, 12324))) out += "N";
  if (usable(sheet_button(sheet, 12325))) out += "F(" + window_text(sheet_button(sheet, 12325)) + ")";
  if (usable(sheet_button(sheet, IDCANCEL))) out += "C";
  return out;
}

// Which page is shown: "choice", "network", "usb", "parallel", "finish".
inline std::string page_kind(HWND page) {
  if (GetDlgItem(page, 1006)) return "choice";
  if (GetDlgItem(page, 1005)) return "network";
  if (GetDlgItem(page, 1041)) return "usb";
  if (GetDlgItem(page, 1043)) return "parallel";
  return "finish";
}

// One list row as "image|column 1|column 2|...".
inline std::vector<std::string> list_rows(HWND list) {
  std::vector<std::string> rows;
  int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    UINT state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    std::string line = std::to_string((state & LVIS_STATEIMAGEMASK) >> 12);
    for (int column = 1; column < columns; ++column) {
      char16_t buffer[260] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = buffer;
      item.cchTextMax = 260;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      line += "|" + narrow(buffer);
    }
    rows.push_back(line);
  }
  return rows;
}

// A click on a row's check box.
inline void click_check(HWND list, int row) {
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds)));
  ASSERT_TRUE(kemaro::platform::click_at(list, POINT{bounds.left + 8, (bounds.top + bounds.bottom) / 2}));
}

inline std::filesystem::path screenshot_path(const std::string& name) {
  if (const char* dir = std::getenv("KEMARO_MFC_SCREENSHOTS")) return std::filesystem::path(dir) / name;
  return kemaro::testing::test_root() / name;
}

inline std::vector<std::string> box_texts() {
  std::vector<std::string> out;
  for (const auto& box : kemaro::platform::message_box_history())
    out.push_back(narrow(box.caption) + "|" + narrow(box.text));
  return out;
}

// A folder holding ROMFLASH.INI (from readable lines) and firmware files;
// the test runs in it, as the tool does.
class WizardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(20000);
    kemaro::platform::set_real_usb_devices(false);
    ResetTransportsForTesting();
    ResetCarriedPrintersForTesting();
    dir_ = kemaro::testing::test_root() / "update";
    std::filesystem::create_directories(dir_);
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // The countdowns' pauses move the test clock instead of waiting.
    kemaro::platform::set_thread_clock_mode(kemaro::platform::ClockMode::skip);
  }
  void TearDown() override {
    kemaro::platform::set_thread_clock_mode(kemaro::platform::ClockMode::real);
    std::filesystem::current_path(old_dir_);
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::reset_real_usb_devices();
    ResetTransportsForTesting();
    ResetCarriedPrintersForTesting();
    unsetenv("KEMARO_DEVICE_LPT1");
  }

  // Reads the configuration as the start-up does; false when a key fails.
  bool configure(const std::string& ini) {
    write_ini(dir_ / "ROMFLASH.INI", ini);
    config_ = RomflashConfig{};
    std::snprintf(config_.iniPath, sizeof config_.iniPath, "%s", (dir_ / "ROMFLASH.INI").c_str());
    ReadPortKey(config_);
    if (config_.requestedMethods == 0) return false;
    if (!ReadModelKey(config_) || !ReadFileKeys(config_) || !CheckIdKey(config_)) return false;
    ReadTimeoutKey(config_);
    return true;
  }

  // Queues a step for the next time the wizard waits for the user.
  void then(std::function<void(HWND sheet)> step) {
    kemaro::platform::on_modal_idle(u"romflash", [step](HWND sheet) { step(sheet); });
  }
  void press(HWND sheet, int id) { ASSERT_TRUE(kemaro::platform::click(sheet_button(sheet, id))); }
  void next(HWND sheet) { press(sheet, 12324); }
  // Records the page and its buttons as a step, then goes on with `action`.
  void look_then(std::vector<std::string>* seen, std::function<void(HWND sheet)> action) {
    then([seen, action](HWND sheet) {
      seen->push_back(page_kind(current_page(sheet)) + " " + buttons(sheet));
      action(sheet);
    });
  }

  // Runs the wizard until it ends; no step may be left and nothing may
  // have stalled.
  void run_wizard() {
    RunUpdateWizard(config_);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u) << "steps the wizard never reached";
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
    EXPECT_EQ(wizard_window(), nullptr);
  }

  std::filesystem::path dir_, old_dir_;
  RomflashConfig config_;
};

}  // namespace romflash::testing
