// The settings check on the sample models, called directly: clean settings
// give no report; conflicting ones are repaired and listed; user paper
// sizes that are not larger than their stored margins get the default
// margins in the store the caller's host decides, with one line each; the
// paper-versus-margin test of the size dialogs.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>

#include <cstring>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/ui-responder.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace kp = kemaro::platform;
using defaults_testing::SamplePrinter;
using defaults_testing::Settings;

namespace {

constexpr WORD kMarginMode = 463;

class SettingsCheck : public ::testing::TestWithParam<const char*> {
 protected:
  SettingsCheck() : printer(GetParam()) {}
  void SetUp() override {
    kp::reset_message_boxes();
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    s.Set(7, 1);  // portrait
    if (DddReadRegistryPath(printer.model()->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath) != DDD_OK)
      machinePath = nullptr;
    // The stores need a handle that may write the printer's data (its
    // margin table, its id for the per-user key).
    kp::set_administrator(true);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &handle, &defaults));
  }
  void TearDown() override {
    FreeVerifyReport(&report);
    if (machinePath) GlobalFree(machinePath);
    if (page) DestroyWindow(page);
    if (handle) ClosePrinter(handle);
    kp::reset_administrator();
    EXPECT_TRUE(kp::message_box_history().empty()) << "the check itself shows no box";
    kp::reset_message_boxes();
  }

  BOOL Verify(DWORD checks, BOOL repair, LONG messageId, HWND window = nullptr, BOOL start = TRUE) {
    FreeVerifyReport(&report);
    const DWORD units[2] = {0, 0};
    return VerifySettings(GetResourceModule(), handle, printer.model(), s.bytes(),
                          static_cast<LPBYTE>(s.pd()), start, checks, repair, messageId, units, window, &report);
  }

  std::u16string Text(LONG index) {
    LONG status = -1;
    LPCWSTR text = GetVerifyReportText(report, index, &status);
    EXPECT_EQ(status, 0);
    return text ? text : u"";
  }

  std::u16string Name(WORD id) {
    LPWSTR text = nullptr;
    EXPECT_EQ(DddFeatureText(printer.model()->model, printer.model()->partner, id, nullptr, &text), DDD_OK);
    std::u16string name = text ? text : u"";
    DddFreeBuffer(text);
    return name.substr(0, name.find_first_of(u"\r\n"));
  }

  void StoreUserMargins(WORD code, LONG each) {
    const LONG margins[4] = {each, each, each, each};
    ASSERT_EQ(WriteUserMargins(handle, machinePath, code, margins, MARGIN_ORDER_1), MARGIN_OK);
  }
  void StoreTableMargins(WORD code, LONG each) {
    const LONG margins[4] = {each, each, each, each};
    PaperMarginTable* table = ReadMarginTable(handle);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(SetMarginTableEntry(handle, code, margins, table, MARGIN_ORDER_1), MARGIN_OK);
    ASSERT_EQ(SaveMarginTable(handle, table), MARGIN_OK);
    FreeMarginTable(table);
  }
  std::vector<LONG> UserMargins(WORD code) {
    LONG margins[4] = {-1, -1, -1, -1};
    if (ReadUserMarginsOrdered(handle, machinePath, code, margins, MARGIN_ORDER_1) != MARGIN_OK) return {};
    return std::vector<LONG>(margins, margins + 4);
  }
  std::vector<LONG> TableMargins(WORD code) {
    PaperMarginTable* table = ReadMarginTable(handle);
    LONG margins[4] = {-1, -1, -1, -1};
    const SHORT found = GetTableMargins(handle, code, margins, table, MARGIN_ORDER_1);
    FreeMarginTable(table);
    // Without an entry the table answers the defaults.
    return found == MARGIN_OK ? std::vector<LONG>(margins, margins + 4) : std::vector<LONG>{};
  }

  // The report line of user paper slot `slot`.
  std::u16string PaperLine(WORD slot) {
    const std::u16string name = s.Text(USER_PAPER_NAME_SETTING(slot));
    const LONG width = s.Get(USER_PAPER_WIDTH_SETTING(slot)) / 10, length = s.Get(USER_PAPER_LENGTH_SETTING(slot)) / 10;
    auto number = [](LONG v) {
      std::u16string t;
      for (char c : std::to_string(v)) t += static_cast<char16_t>(c);
      return t;
    };
    return u"\n\t" + name + u" (" + number(width) + u" x " + number(length) +
           u"mm) is not larger than its margins. Its margins were set to: 4.6 mm";
  }

  // A page of a sheet an application opened, holding these settings.
  HWND Page() {
    ui.printer = handle;
    ui.model = printer.model();
    ui.sheetMode = UI_MODE_DOCUMENT;
    working = SettingsSnapshot{s.bytes(), static_cast<LPBYTE>(s.pd()), 0, nullptr};
    sheet.ui = &ui;
    sheet.working = &working;
    page = CreateWindowExW(0, u"#32770", u"Page", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    EXPECT_NE(page, nullptr);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet));
    return page;
  }

  SamplePrinter printer;
  Settings s;
  UiSession ui{};
  SettingsSnapshot working{};
  SheetSession sheet{};
  HWND page = nullptr;
  LPWSTR machinePath = nullptr;
  HANDLE handle = nullptr;
  SettingsReport* report = nullptr;
};

TEST_P(SettingsCheck, CleanSettingsGiveNoReportAndStayAsTheyAre) {
  for (LONG mode : {0, 1}) {
    s.Set(kMarginMode, mode);
    const std::vector<BYTE> before(s.bytes(), s.bytes() + FULL_SETTINGS_BUFFER_BYTES);
    ASSERT_TRUE(Verify(VERIFY_CONFLICTS | VERIFY_SIZE_RULES, TRUE, VERIFY_MESSAGE_SHEET_START));
    EXPECT_EQ(report, nullptr) << "mode " << mode;
    EXPECT_EQ(std::memcmp(before.data(), s.bytes(), before.size()), 0);
  }
  LONG status = -1;
  EXPECT_EQ(GetVerifyReportText(report, 2, &status), nullptr);
  EXPECT_EQ(status, 1) << "an index above 1";
}

TEST_P(SettingsCheck, ConflictingSettingsAreResolvedAndListed) {
  s.Set(8, 20);  // an envelope
  s.Set(16, 2);  // on both sides
  s.Set(4103, 1);
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS | VERIFY_SIZE_RULES, TRUE, VERIFY_MESSAGE_SHEET_START));
  ASSERT_NE(report, nullptr);
  const std::u16string text = Text(0);
  EXPECT_EQ(text.rfind(u"These settings were changed:\n\t", 0), 0u) << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"\n\t" + Name(16) + u": "), std::u16string::npos);
  EXPECT_EQ(Text(1), u"");
  EXPECT_EQ(s.Get(16), 1) << "the caller's settings took the resolution";
  // Checked again, nothing is left to say.
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS | VERIFY_SIZE_RULES, TRUE, VERIFY_MESSAGE_SHEET_START));
  EXPECT_EQ(report, nullptr);
}

// The poster settings exist on the colour model only.
class PosterCheck : public SettingsCheck {};

TEST_P(PosterCheck, APosterThatDoesNotFitIsTheSecondText) {
  s.Set(8, 20);
  s.Set(16, 2);
  s.Set(4103, 1);
  // A4 onto A4 in 2 x 2 tiles at 250 %: too small.
  s.Set(262, 267);
  s.Set(321, 1);
  s.Set(1281, 1);
  s.Set(296, 0x0202);
  s.Set(263, 250);
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS | VERIFY_SIZE_RULES, TRUE, VERIFY_MESSAGE_SHEET_START));
  ASSERT_NE(report, nullptr);
  if (Text(0).rfind(u"These settings were changed:", 0) == 0) {
    EXPECT_EQ(Text(1).rfind(u"The poster is too ", 0), 0u) << std::string(Text(1).begin(), Text(1).end());
  } else {
    // The resolution changed nothing here: the summary is the first text.
    EXPECT_EQ(Text(0).rfind(u"The poster is too ", 0), 0u);
  }
}

// Stored per-user margins of 300 on every side: a paper of 600 has nothing
// left between them (the sum must be smaller than the length).
struct PaperCase {
  WORD slot;
  LONG width;
  LONG length;
  bool fails;
};

TEST_P(SettingsCheck, UserPapersNotLargerThanTheirMarginsGetTheDefaultsWithOneLineEach) {
  s.Set(kMarginMode, 1);
  const PaperCase cases[] = {
      {0, 600, 2970, true},   // exactly the two margins: fails
      {1, 601, 2970, false},  // one tenth more fits
      {6, 2100, 600, true},   // the height counts as well
      {7, 2100, 2970, false},
  };
  for (const PaperCase& c : cases) {
    s.Set(USER_PAPER_WIDTH_SETTING(c.slot), c.width);
    s.Set(USER_PAPER_LENGTH_SETTING(c.slot), c.length);
    StoreUserMargins(static_cast<WORD>(UserPaperCode(c.slot)), 300);
  }
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS, TRUE, VERIFY_MESSAGE_SHEET_START));
  ASSERT_NE(report, nullptr);
  // Two lines, in the order of the model's paper records.
  EXPECT_EQ(Text(0), u"These settings were changed:" + PaperLine(0) + PaperLine(6));
  for (const PaperCase& c : cases) {
    const std::vector<LONG> expected = c.fails ? std::vector<LONG>{46, 46, 46, 46} : std::vector<LONG>{300, 300, 300, 300};
    EXPECT_EQ(UserMargins(static_cast<WORD>(UserPaperCode(c.slot))), expected) << "slot " << c.slot;
  }
  EXPECT_EQ(s.Get(kMarginMode), 1);
  // Repaired, the next check has nothing to say.
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS, TRUE, VERIFY_MESSAGE_SHEET_START));
  EXPECT_EQ(report, nullptr);
}

TEST_P(SettingsCheck, ThePrintersMarginTableIsRepairedWithoutAWindowOnlyInPerUserMode) {
  s.Set(USER_PAPER_WIDTH_SETTING(0), 600);
  StoreTableMargins(262, 300);
  // Margin mode 0 without a window: the repair is skipped.
  s.Set(kMarginMode, 0);
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS, TRUE, VERIFY_MESSAGE_SHEET_START));
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(TableMargins(262), (std::vector<LONG>{300, 300, 300, 300}));
  // Without the repair flag nothing is repaired either.
  s.Set(kMarginMode, 1);
  StoreUserMargins(262, 300);
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS, FALSE, VERIFY_MESSAGE_SHEET_START));
  EXPECT_EQ(report, nullptr);
  EXPECT_EQ(UserMargins(262), (std::vector<LONG>{300, 300, 300, 300}));
}

TEST_P(SettingsCheck, AFavoriteAppliedFromAPageRepairsIntoThePerUserMargins) {
  HWND page = Page();

  s.Set(kMarginMode, 0);
  s.Set(USER_PAPER_WIDTH_SETTING(0), 600);
  StoreTableMargins(262, 300);
  ASSERT_TRUE(Verify(VERIFY_CONFLICTS, TRUE, VERIFY_MESSAGE_PLAIN, page, FALSE));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(Text(0), PaperLine(0)) << "the line alone";
  EXPECT_EQ(UserMargins(262), (std::vector<LONG>{46, 46, 46, 46}));
  EXPECT_EQ(s.Get(kMarginMode), 1) << "the settings now use the per-user margins";
}

TEST_P(SettingsCheck, PaperSizesAreTestedAgainstGivenOrStoredMargins) {
  CallbackContext context{};
  context.window = Page();
  context.model = printer.model();
  context.settings = s.bytes();
  context.printerData = static_cast<LPBYTE>(s.pd());
  MarginSet set{{46, 46, 46, 46}};
  struct Given {
    LONG orientation;
    LONG index;
    LONG value;
    LONG answer;
  } const given[] = {
      {1, 0, 2053, 1},  {1, 0, 2054, -1},  // A4 is 2100 wide: 2054 + 46 is not smaller
      {1, 2, 2054, -1}, {1, 1, 2923, 1},   {1, 3, 2924, -1},  // 2970 long
      {2, 0, 2054, 1},                     // landscape: margin 0 lies along the length
      {2, 1, 2054, -1},
  };
  for (const Given& g : given) {
    s.Set(7, g.orientation);
    EXPECT_EQ(CheckPaperDimensionAgainstMargins(&context, &set, 9, g.index, g.value, 0), g.answer)
        << "orientation " << g.orientation << " margin " << g.index << " = " << g.value;
  }
  s.Set(7, 1);
  EXPECT_EQ(CheckPaperDimensionAgainstMargins(&context, &set, 9, 4, 10, 0), 0) << "no margin 4";

  // Stored margins: the value is the paper's width (0) or height (1).
  StoreUserMargins(262, 300);
  struct Stored {
    LONG mode;
    LONG index;
    LONG value;
    LONG answer;
  } const stored[] = {
      {1, 0, 600, -1}, {1, 0, 601, 1}, {1, 1, 600, -1},
      {0, 0, 600, 1},  // the printer's table has no entry: the defaults
  };
  for (const Stored& c : stored) {
    s.Set(kMarginMode, c.mode);
    EXPECT_EQ(CheckPaperDimensionAgainstMargins(&context, nullptr, 262, c.index, c.value, 1), c.answer)
        << "mode " << c.mode << " axis " << c.index << " = " << c.value;
  }
  EXPECT_EQ(CheckPaperDimensionAgainstMargins(nullptr, &set, 9, 0, 10, 0), 0);
}

TEST_P(SettingsCheck, BadArgumentsFailWithoutAReport) {
  const DWORD units[2] = {0, 0};
  SettingsReport* out = reinterpret_cast<SettingsReport*>(1);
  EXPECT_FALSE(VerifySettings(GetResourceModule(), handle, nullptr, s.bytes(), static_cast<LPBYTE>(s.pd()),
                              TRUE, 3, TRUE, 711, units, nullptr, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(VerifySettings(GetResourceModule(), handle, printer.model(), nullptr,
                              static_cast<LPBYTE>(s.pd()), TRUE, 3, TRUE, 711, units, nullptr, &out));
  FreeVerifyReport(&out);
  FreeVerifyReport(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SampleModels, SettingsCheck, ::testing::Values("VK4800QX", "VK4200DN"));
INSTANTIATE_TEST_SUITE_P(ColourModel, PosterCheck, ::testing::Values("VK4800QX"));

}  // namespace
