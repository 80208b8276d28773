// A property sheet driven by X input alone on the X server (Xvfb): a click
// on a tab and on OK tell the pages the same notifications, in the same
// order, as the headless driver's clicks do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../propsheet/tests/propsheet-support.h"
#include "xvfb-server.h"

namespace x11_testing {
XvfbServer* shared_server();
}

using namespace kemaro::platform;
using x11_testing::XvfbServer;

namespace {

POINT tab_centre_on_screen(HWND sheet, int index) {
  HWND tab = PropSheet_GetTabControl(sheet);
  RECT r{};
  SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tab, &p);
  return p;
}

POINT centre_on_screen(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

INT_PTR show_sheet(HINSTANCE module) {
  std::vector<PROPSHEETPAGEW> pages = {sheet_test::page_record(module, 200), sheet_test::page_record(module, 201)};
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
  h.hInstance = module;
  h.pszCaption = u"Printer";
  h.nPages = static_cast<UINT>(pages.size());
  h.ppsp = pages.data();
  return PropertySheetW(&h);
}

TEST(X11PropertySheet, APersonAtTheDisplayDrivesASheetAsTheDriverDoes) {
  XvfbServer* server = x11_testing::shared_server();
  if (!server || server->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  InitCommonControls();
  HMODULE module = LoadLibraryExW(u"kmsheets.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  sheet_test::events().clear();

  // Where the person will click, read on the sheet's own thread once its
  // loop is idle.
  std::atomic<bool> placed{false};
  POINT tab{}, ok{};
  on_modal_idle(u"Printer Properties", [&](HWND sheet) {
    tab = tab_centre_on_screen(sheet, 1);
    ok = centre_on_screen(GetDlgItem(sheet, IDOK));
    placed = true;
  });
  // The person: once the sheet is on the screen, clicks the "Paper" tab,
  // then OK, through the X server.
  std::atomic<bool> seen_on_screen{false};
  std::thread person([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HWND sheet = nullptr;
    while (std::chrono::steady_clock::now() < deadline) {
      sheet = FindWindowW(nullptr, u"Printer Properties");
      if (sheet && placed && server->find_window("Printer Properties")) break;
      sheet = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!sheet) return;
    seen_on_screen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // painted and pushed
    server->move_pointer(tab.x, tab.y);
    server->button(1, true);
    server->button(1, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server->move_pointer(ok.x, ok.y);
    server->button(1, true);
    server->button(1, false);
  });
  const INT_PTR by_x = show_sheet(module);
  person.join();
  ASSERT_TRUE(seen_on_screen);
  EXPECT_EQ(by_x, 1);
  const std::vector<std::string> told_by_x = sheet_test::events();

  // The same person's clicks through the headless driver.
  reset_ui_driver();
  sheet_test::events().clear();
  on_modal_idle(u"Printer Properties", [](HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    RECT r{};
    SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    click_at(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    pump_until_idle();
    click(GetDlgItem(sheet, IDOK));
  });
  EXPECT_EQ(show_sheet(module), 1);
  EXPECT_EQ(sheet_test::events(), told_by_x);
  EXPECT_EQ(told_by_x, (std::vector<std::string>{"200 ADDREF", "201 ADDREF", "200 CREATE", "200 INITDIALOG",
                                                 "200 SETACTIVE", "200 KILLACTIVE", "201 CREATE", "201 INITDIALOG",
                                                 "201 SETACTIVE", "201 KILLACTIVE", "200 APPLY 1", "201 APPLY 1",
                                                 "200 DESTROY", "201 DESTROY", "200 RELEASE", "201 RELEASE"}));
  FreeLibrary(module);
}

}  // namespace
