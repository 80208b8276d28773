// The check-box printer list clicked as a person clicks it, and the
// "Updating" countdown with the clock skipping over its pauses.
#include <gtest/gtest.h>

#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "shared-controls.h"

using namespace romflash;

namespace {

// A real list control in a dialog, with one row for each check image: row 0 off, row 1 on, row 2
// locked on, row 3 locked off. Tests address the rows by these numbers.
class RomflashCheckListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    kemaro::platform::reset_ui_driver();
    ASSERT_TRUE(dialog_.Create(900u, nullptr));
    // Attaches the list class to the control the dialog template already created, so mouse
    // messages sent to that window reach its handlers.
    ASSERT_TRUE(list_.SubclassWindow(::GetDlgItem(dialog_.GetSafeHwnd(), 1002)));
    list_.InsertColumn(0, u"Printer", LVCFMT_LEFT, 120);
    list_.InsertColumn(1, u"Address", LVCFMT_LEFT, 100);
    list_.LoadCheckImages();
    const int images[] = {kCheckOff, kCheckOn, kCheckOnLocked, kCheckOffLocked};
    for (int row = 0; row < 4; ++row) {
      list_.InsertCheckItem(row, u"Vosk Laser Printer 4800qx", images[row]);
      list_.SetItemText(row, 1, u"127.0.0.2");
    }
    kemaro::platform::pump_until_idle();
  }
  void TearDown() override {
    // Detach before the dialog destroys its child window, while the handle is still valid.
    list_.UnsubclassWindow();
    dialog_.DestroyWindow();
  }
  void click(int row, int column) {
    RECT r{};
    ASSERT_TRUE(list_.GetItemRect(row, &r, LVIR_BOUNDS));
    // Column 0 is hit 8 pixels from the row's left edge. Otherwise the point is 120 + 20 pixels
    // in, which is 20 pixels into the second column because the first is 120 wide; a change to the
    // widths in SetUp must be made here too.
    POINT at{column == 0 ? r.left + 8 : r.left + 120 + 20, (r.top + r.bottom) / 2};
    ASSERT_TRUE(kemaro::platform::click_at(list_.GetSafeHwnd(), at));
    kemaro::platform::pump_until_idle();
  }
  std::vector<int> images() {
    std::vector<int> out;
    for (int row = 0; row < list_.GetItemCount(); ++row) out.push_back(list_.StateImage(row));
    return out;
  }
  CDialog dialog_;
  CPrinterListCtrl list_;
};

TEST_F(RomflashCheckListTest, ClicksToggleUnlockedRowsInTheCheckColumnOnly) {
  click(0, 0);
  EXPECT_EQ(images(), (std::vector<int>{kCheckOn, kCheckOn, kCheckOnLocked, kCheckOffLocked}));
  click(1, 0);
  click(2, 0);  // locked: stays checked
  click(3, 0);  // locked: stays unchecked
  click(0, 1);  // another column: nothing
  EXPECT_EQ(images(), (std::vector<int>{kCheckOn, kCheckOff, kCheckOnLocked, kCheckOffLocked}));
  // The click on the address column left the check alone but still moved the selection from row 3
  // to row 0.
  EXPECT_EQ(list_.GetItemState(0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED)) << "the row clicked last is selected";
  EXPECT_EQ(list_.GetItemState(1, LVIS_SELECTED), 0u);
}

TEST_F(RomflashCheckListTest, AnyCheckedCountsOnlyCheckedRows) {
  struct Case {
    std::vector<int> images;
    bool any;
  };
  // A locked checked row counts as checked, a locked unchecked one does not, and an empty list
  // gives false.
  const Case cases[] = {
      {{kCheckOff, kCheckOff}, false},
      {{kCheckOff, kCheckOffLocked}, false},  // a printer that never answered
      {{kCheckOffLocked, kCheckOnLocked}, true},
      {{kCheckOn}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    list_.DeleteAllItems();
    for (size_t row = 0; row < c.images.size(); ++row) list_.InsertCheckItem(static_cast<int>(row), u"p", c.images[row]);
    EXPECT_EQ(list_.AnyChecked() != FALSE, c.any) << c.images.size();
  }
}

// What a timer of the wizard saw while the countdown ran.
struct Seen {
  bool wizardEnabled;
  std::u16string percent;
};
// Globals because a timer callback receives no pointer of the caller's own.
std::vector<Seen> gSeen;
HWND gWizard = nullptr;

void CALLBACK Look(HWND, UINT, UINT_PTR, DWORD) {
  HWND updating = kemaro::platform::find_top_level(u"Updating");
  // Stays empty when the countdown window is not found, so the percentage comparison fails for
  // that entry.
  char16_t text[32] = {};
  if (updating) GetDlgItemTextW(updating, 1004, text, 32);
  gSeen.push_back({IsWindowEnabled(gWizard) != FALSE, text});
}

TEST(RomflashCountdown, DisablesTheWizardAndCountsToAHundred) {
  InitCommonControls();
  kemaro::platform::reset_ui_driver();
  CWnd wizard;
  ASSERT_TRUE(wizard.CreateEx(0, u"Static", u"romflash", WS_OVERLAPPED | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
  gWizard = wizard.GetSafeHwnd();
  gSeen.clear();
  kemaro::platform::freeze_clock(true);  // exact due times
  // Without a window the system picks the timer's id, so the returned value is kept for KillTimer.
  UINT_PTR timer = SetTimer(nullptr, 0, 30000, Look);
  kemaro::platform::set_thread_clock_mode(kemaro::platform::ClockMode::skip);
  ULONGLONG start = GetTickCount64();
  // 1,000 steps of 300 ms make 300 s on the clock, which skip mode passes without really waiting.
  RunUpdateCountdown(&wizard, 300);
  ULONGLONG took = GetTickCount64() - start;
  // The clock is restored before the first assertion, since a failed ASSERT leaves the test at
  // once and would pass the changed clock on to later tests.
  kemaro::platform::set_thread_clock_mode(kemaro::platform::ClockMode::real);
  kemaro::platform::freeze_clock(false);
  KillTimer(nullptr, timer);
  EXPECT_GE(took, 300000u) << "1,000 pauses of 300 ms";
  ASSERT_GE(gSeen.size(), 5u);
  for (const Seen& s : gSeen) EXPECT_FALSE(s.wizardEnabled);
  // Every 30 s of the clock: 100 more steps of 300 ms.
  for (size_t i = 0; i < 9 && i < gSeen.size(); ++i) {
    // The first look comes at 30 s, after 100 of the 1,000 steps, so entry 0 reads "10%". The loop
    // stops at entry 8, "90%", because a tenth look would coincide with the end at 300 s.
    std::string expected = std::to_string((i + 1) * 10) + "%";
    EXPECT_EQ(gSeen[i].percent, std::u16string(expected.begin(), expected.end())) << i;
  }
  EXPECT_TRUE(IsWindowEnabled(gWizard));
  EXPECT_EQ(kemaro::platform::find_top_level(u"Updating"), nullptr);
  wizard.DestroyWindow();
}

}  // namespace
