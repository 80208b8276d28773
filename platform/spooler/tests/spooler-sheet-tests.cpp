// The spooler's routing to the driver's property sheets through compstui,
// driven as a person would: the sheet the driver's callback fills is
// answered with its OK or Cancel button, and the reasons the driver hears
// are compared in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf.h"
#include "kemaro/clock.h"
#include "kemaro/platform.h"
#include "kemaro/ui-driver.h"
#include "spooler-fixture.h"
#include "win/compstui.h"
#include "win/spooler.h"
#include "win/ui.h"

using namespace spooler_test;

namespace {

using Lines = std::vector<std::string>;

// The driver's lines from the first sheet reason on (the size queries
// before it are DocumentProperties' own).
Lines sheet_lines() {
  Lines out;
  for (const auto& line : driver_log())
    if (line.rfind("document", 0) == 0 || line.rfind("device", 0) == 0 || line.rfind("page", 0) == 0)
      out.push_back(line);
  return out;
}

class SheetRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
  }
  void TearDown() override {
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }
  // The person's answer to the sheet titled `title`: its button `id`.
  void answer(const std::u16string& title, int id) {
    kemaro::platform::on_modal_idle(title, [id, this](HWND sheet) {
      seen_ = sheet;
      apply_button_ = GetDlgItem(sheet, PSH_IDC_APPLY) != nullptr;
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, id)));
    });
  }
  HWND seen_ = nullptr;
  bool apply_button_ = false;
};

TEST_F(SheetRoutingTest, DocumentPropertiesPromptsThroughTheHostWithAPrintingPreferencesTitle) {
  struct Case {
    const char* name;
    int button;
    LONG result;
    Lines lines;
  };
  const Case cases[] = {
      {"OK: the page hands CPSUI_OK to the host, which tells the driver",
       IDOK,
       IDOK,
       {"document reason=0 init=1 fMode=14", "page PSN_APPLY", "document reason=3 result=1 own=1",
        "page SET_RESULT answered 1", "document reason=2"}},
      {"Cancel: nothing is set, the driver is destroyed",
       IDCANCEL,
       IDCANCEL,
       {"document reason=0 init=1 fMode=14", "page PSN_RESET", "document reason=2"}},
  };
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::u16string device(u"Office");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kemaro::platform::data_root() / "test-driver.log");
    answer(u"Office Printing Preferences", c.button);
    std::vector<BYTE> out(sizeof(DEVMODEW) + 16);
    DEVMODEW in{};
    in.dmSize = sizeof in;
    in.dmSpecVersion = DM_SPECVERSION;
    in.dmFields = DM_COPIES;
    in.dmCopies = 3;
    const LONG result = DocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                            &in, DM_IN_BUFFER | DM_OUT_BUFFER | DM_IN_PROMPT);
    EXPECT_EQ(result, c.result);
    // The sheet was found by its title; the outer step made the header,
    // so the driver was never asked for one.
    EXPECT_TRUE(seen_);
    EXPECT_EQ(sheet_lines(), c.lines);
    if (c.result == IDOK) EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 3);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
  }
  ClosePrinter(printer);
}

TEST_F(SheetRoutingTest, AdvancedDocumentPropertiesReachesTheDriverSheetToo) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::u16string device(u"Office");
  answer(u"Office Printing Preferences", IDOK);
  std::vector<BYTE> out(sizeof(DEVMODEW) + 16);
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer, device.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                        nullptr),
            1);
  const Lines lines = sheet_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "document reason=0 init=1 fMode=22");  // DM_OUT_BUFFER | DM_PROMPT | DM_ADVANCED
  ClosePrinter(printer);
}

TEST_F(SheetRoutingTest, PrinterPropertiesShowsTheDeviceSheetReadOnlyToAUser) {
  struct Case {
    const char* name;
    bool admin;
    DWORD access;
    unsigned flags;
  };
  const Case cases[] = {
      {"a user", false, PRINTER_ACCESS_USE, DPS_NOPERMISSION},
      {"an administrator", true, PRINTER_ALL_ACCESS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kemaro::platform::data_root() / "test-driver.log");
    HANDLE printer = nullptr;
    {
      AsAdministrator as(c.admin);
      printer = open_printer(u"Office", c.access);
    }
    ASSERT_TRUE(printer);
    // The driver's header: its title with the host's "Properties", no Apply.
    answer(u"Office Properties", IDOK);
    EXPECT_TRUE(PrinterPropertiesW(nullptr, printer));
    EXPECT_FALSE(apply_button_);
    EXPECT_EQ(sheet_lines(),
              (Lines{"device reason=0 init=1 flags=" + std::to_string(c.flags), "device reason=1", "page PSN_APPLY",
                     "device reason=3 result=1 own=1", "page SET_RESULT answered 1", "device reason=2"}));
    ClosePrinter(printer);
  }
  EXPECT_FALSE(PrinterPropertiesW(nullptr, nullptr));
}

TEST_F(SheetRoutingTest, PrintUiHoldsThePrintingPreferencesText) {
  HMODULE printui = LoadLibraryW(u"printui.dll");
  ASSERT_TRUE(printui);
  WCHAR text[64] = {};
  EXPECT_EQ(LoadStringW(printui, 15380, text, 64), 20);
  EXPECT_EQ(std::u16string(text), u"Printing Preferences");
  EXPECT_EQ(LoadStringW(printui, 15381, text, 64), 0);
  FreeLibrary(printui);
}

}  // namespace
