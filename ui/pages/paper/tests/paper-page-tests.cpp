// The paper page on both sample printers, opened through the spooler as
// Printing Preferences and driven as a person would: the paper picked in
// its list, the orientation clicked, OK or Cancel; what the sheet hands
// back and stores; the layout dialog opened from the page.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "paper-page.h"
#include "paper-test-support.h"

using namespace ui_testing;
using namespace paper_testing;
namespace kp = kemaro::platform;
namespace fs = std::filesystem;

namespace {

std::u16string ComboText(HWND box) {
  const LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (at < 0) return u"";
  WCHAR text[256] = {};
  SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

std::vector<std::u16string> ComboEntries(HWND box) {
  std::vector<std::u16string> entries;
  const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// A person's choice in a drop-down list: the entry selected and the page
// told, as the list does on a click.
bool PickEntry(HWND page, LONG id, const std::u16string& entry) {
  HWND box = GetDlgItem(page, id);
  const std::vector<std::u16string> entries = ComboEntries(box);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] != entry && entries[i].rfind(entry + u" ", 0) != 0) continue;
    SendMessageW(box, CB_SETCURSEL, i, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
    kp::pump_until_idle();
    return true;
  }
  return false;
}

class PaperPageTest : public PaperModelTest {
 protected:
  std::u16string Title() const { return std::u16string(GetParam().printer) + u" Printing Preferences"; }

  // The sheet shown with the printer's settings (or the document's `in`),
  // `step` run on it once it is idle; the DEVMODE it hands back.
  LONG Sheet(std::vector<BYTE>& out, kp::ModalStep step, std::vector<BYTE>* in = nullptr) {
    kp::on_modal_idle(Title(), step);
    HANDLE printer = OpenModel();
    std::u16string name(GetParam().printer);
    out.assign(1532, 0);
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), in ? Dm(*in) : nullptr,
                               DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
  }

  static HWND PaperPage(HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 0);
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }

};

// The page shows the model's papers and orientation, and what a person
// picks there is what OK hands back; Cancel hands back nothing.
TEST_P(PaperPageTest, PaperAndOrientationPickedAreWhatOkHandsBack) {
  struct Case {
    const char* name;
    const char16_t* paper;
    short paperCode;
    LONG orientationButton;
    short orientation;
    int button;
    LONG result;
  } const cases[] = {
      {"A5 in landscape, OK", u"A5", 11, PAPER_ID_LANDSCAPE, 2, IDOK, IDOK},
      {"Legal, OK", u"Legal", 5, PAPER_ID_PORTRAIT, 1, IDOK, IDOK},
      {"Executive in landscape, Cancel", u"Executive", 7, PAPER_ID_LANDSCAPE, 2, IDCANCEL, IDCANCEL},
  };
  std::vector<BYTE> defaults = DefaultDevmode(OpenModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> papers;
    std::u16string shownPaper;
    bool orientationChecked = false;
    std::vector<BYTE> out;
    const LONG result = Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      ASSERT_TRUE(page);
      papers = ComboEntries(GetDlgItem(page, PAPER_ID_PAPER));
      EXPECT_TRUE(PickEntry(page, PAPER_ID_PAPER, c.paper));
      shownPaper = ComboText(GetDlgItem(page, PAPER_ID_PAPER));
      EXPECT_TRUE(kp::click(GetDlgItem(page, c.orientationButton)));
      kp::pump_until_idle();
      orientationChecked = SendDlgItemMessageW(page, c.orientationButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (c.button == IDOK) MaybeScreenshot(sheet, Shot("paper-page"));
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, c.button)));
    });
    EXPECT_EQ(result, c.result);
    EXPECT_NE(std::find(papers.begin(), papers.end(), u"Letter"), papers.end()) << "the model's papers are listed";
    EXPECT_EQ(shownPaper.rfind(c.paper, 0), 0u);
    EXPECT_TRUE(orientationChecked);
    if (result == IDOK) {
      EXPECT_EQ(Dm(out)->dmPaperSize, c.paperCode);
      EXPECT_EQ(Dm(out)->dmOrientation, c.orientation);
    }
  }
  // Nothing the sheets did changed the printer's defaults.
  std::vector<BYTE> after = DefaultDevmode(OpenModel());
  EXPECT_EQ(Dm(after)->dmPaperSize, Dm(defaults)->dmPaperSize);
}

// The page's controls show the model's settings; a setting the model does
// not have leaves its control without choices.
TEST_P(PaperPageTest, ThePageShowsTheModelsSettings) {
  std::vector<BYTE> out;
  std::u16string paperLabel, duplex, jobType;
  size_t outputSizes = 0;
  bool portraitChecked = false;
  LONG copiesLimit = 0;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    WCHAR text[128] = {};
    GetDlgItemTextW(page, PAPER_ID_PAPER_LABEL, text, 128);
    paperLabel = text;
    duplex = ComboText(GetDlgItem(page, PAPER_ID_DUPLEX));
    jobType = ComboText(GetDlgItem(page, PAPER_ID_JOB_TYPE));
    outputSizes = ComboEntries(GetDlgItem(page, PAPER_ID_OUTPUT_PAPER)).size();
    portraitChecked = SendDlgItemMessageW(page, PAPER_ID_PORTRAIT, BM_GETCHECK, 0, 0) == BST_CHECKED;
    copiesLimit = static_cast<LONG>(SendDlgItemMessageW(page, PAPER_ID_COPIES, EM_GETLIMITTEXT, 0, 0));
    MaybeScreenshot(sheet, Shot("paper-page-start"));
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  EXPECT_EQ(paperLabel, u"Paper Size:") << "the label is the setting's name";
  EXPECT_EQ(duplex, u"Off");
  EXPECT_TRUE(portraitChecked);
  EXPECT_EQ(copiesLimit, 3) << "999 copies at most: three digits";
  if (std::string(GetParam().stem) == "VK4800QX") {
    EXPECT_EQ(jobType, u"Normal Print");
    EXPECT_GT(outputSizes, 1u);
  } else {
    EXPECT_EQ(outputSizes, 0u) << "the monochrome model has no output size";
  }
}


// The favorites combo lists the model's presets with the driver's defaults
// selected; choosing one is what OK hands back, Cancel drops it, and a list
// opened and closed without a choice applies nothing.
TEST_P(PaperPageTest, AFavoriteChosenIsWhatOkHandsBack) {
  const bool colour = std::string(GetParam().stem) == "VK4800QX";
  struct Case {
    const char* name;
    bool choose;
    bool dropCancelled;
    int button;
    short paper;  // 0: the default paper
  } const cases[] = {
      {"the booklet favorite, OK", true, false, IDOK, 9},
      {"the booklet favorite, Cancel", true, false, IDCANCEL, 0},
      {"the list opened and closed without a choice, OK", true, true, IDOK, 0},
  };
  std::vector<BYTE> defaults = DefaultDevmode(OpenModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> entries;
    std::u16string shown;
    std::vector<BYTE> out;
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      ASSERT_TRUE(page);
      HWND combo = GetDlgItem(page, PAPER_ID_FAVORITES);
      entries = ComboEntries(combo);
      shown = ComboText(combo);
      if (colour && c.choose) {
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(u"Two-sided Booklet"));
        ASSERT_GE(at, 0);
        const auto id = static_cast<WPARAM>(PAPER_ID_FAVORITES);
        auto command = [&](WORD code) {
          SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(combo));
        };
        command(CBN_DROPDOWN);
        SendMessageW(combo, CB_SETCURSEL, at, 0);
        if (c.dropCancelled) command(CBN_SELENDCANCEL);
        command(CBN_CLOSEUP);
        command(CBN_SELCHANGE);
        kp::pump_until_idle();
        if (c.button == IDOK) MaybeScreenshot(sheet, Shot("favorite-chosen"));
      }
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, c.button)));
    });
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), u"Driver Defaults");
    EXPECT_EQ(shown, u"Driver Defaults");
    if (!colour) {
      EXPECT_EQ(entries, (std::vector<std::u16string>{u"Driver Defaults", u"Last Used Settings"}))
          << "the monochrome model has the driver's defaults and the last-used settings only";
      continue;
    }
    EXPECT_NE(std::find(entries.begin(), entries.end(), u"Two-sided Booklet"), entries.end());
    if (c.button == IDOK) {
      EXPECT_EQ(Dm(out)->dmPaperSize, c.paper ? c.paper : Dm(defaults)->dmPaperSize);
      EXPECT_EQ(Setting(out, 442, SETTING_TYPE_BYTE), c.paper ? 2u : 0u) << "the chosen favorite's position";
    }
  }
}

// A favorite's margins are staged when it is chosen: the store takes them
// when the sheet is applied and never when it is cancelled.
TEST_P(PaperPageTest, AFavoritesMarginsReachTheStoreOnlyWithOk) {
  if (std::string(GetParam().stem) != "VK4800QX") GTEST_SKIP() << "the monochrome model has no favorite to choose";
  std::vector<BYTE> out;
  // The first sheet stores the model's presets.
  Sheet(out, [&](HWND sheet) { ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL))); });
  HANDLE printer = OpenModel();
  const LONG margins[4] = {120, 130, 140, 150};
  ASSERT_TRUE(WriteFavoriteMargin(printer, 2, MARGIN_ORDER_1, u"9", margins));
  ASSERT_TRUE(WriteFavoriteMarginCount(printer, 2, 1));
  ModelHandle* model = ModelOpen(printer);
  ASSERT_TRUE(model);
  LPWSTR path = nullptr;
  WORD length = 0;
  DddReadTableString(model->model, 30, 0, &path, &length);
  ModelClose(model);
  ASSERT_TRUE(path);
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    Sheet(out, [&](HWND sheet) {
      HWND page = PaperPage(sheet);
      HWND combo = GetDlgItem(page, PAPER_ID_FAVORITES);
      SendMessageW(combo, CB_SETCURSEL, 1, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(PAPER_ID_FAVORITES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      kp::pump_until_idle();
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, button)));
    });
    LONG stored[4] = {};
    const bool present = ReadUserMarginsOrdered(printer, path, 9, stored, MARGIN_ORDER_1) == MARGIN_OK;
    EXPECT_EQ(present, button == IDOK);
    if (present) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(stored[i], margins[i]) << i;
      EXPECT_EQ(Setting(out, 463, SETTING_TYPE_BYTE), 1u) << "written per user";
    }
  }
  GlobalFree(path);
}

// The page's buttons open their dialogs: the layout dialog shows the
// controls of the layout chosen (none of the booklet's for a normal
// layout), and the margin button opens the margin and shift sheet; what
// is cancelled there changes nothing.
TEST_P(PaperPageTest, TheLayoutAndMarginButtonsOpenTheirDialogs) {
  std::vector<BYTE> defaults = DefaultDevmode(OpenModel());
  bool layoutOpened = false, marginsOpened = false, bookletGroupShown = true, layoutTextShown = true;
  std::u16string marginTabs;
  std::vector<BYTE> out;
  const LONG result = Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    kp::on_modal_idle(u"Layout", [&](HWND dialog) {
      layoutOpened = true;
      bookletGroupShown = IsWindowVisible(GetDlgItem(dialog, 1498));
      layoutTextShown = IsWindowVisible(GetDlgItem(dialog, LAYOUT_ID_MODE_TEXT));
      MaybeScreenshot(dialog, Shot("layout-dialog"));
      ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
    });
    ASSERT_TRUE(kp::click(GetDlgItem(page, PAPER_ID_LAYOUT_BUTTON)));
    kp::pump_until_idle();
    kp::on_modal_idle(u"Margins and Shift", [&](HWND nested) {
      marginsOpened = true;
      HWND tabs = PropSheet_GetTabControl(nested);
      for (int i = 0; tabs && i < SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0); ++i) {
        WCHAR caption[64] = {};
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = caption;
        tab.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&tab));
        marginTabs += std::u16string(caption) + u";";
      }
      MaybeScreenshot(nested, Shot("margin-sheet"));
      ASSERT_TRUE(kp::click(GetDlgItem(nested, IDCANCEL)));
    });
    ASSERT_TRUE(kp::click(GetDlgItem(page, PAPER_ID_MARGINS_BUTTON)));
    kp::pump_until_idle();
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(layoutOpened);
  EXPECT_FALSE(bookletGroupShown) << "a normal layout shows none of the booklet's controls";
  EXPECT_FALSE(layoutTextShown);
  EXPECT_TRUE(marginsOpened);
  EXPECT_EQ(marginTabs, u"Shift;Edge;Margins;");
  EXPECT_EQ(Dm(out)->dmPaperSize, Dm(defaults)->dmPaperSize);
}

// The job-type button opens the detail dialog of the job type chosen, and
// nothing for a normal job.
TEST_P(PaperPageTest, TheJobTypeButtonOpensTheChosenTypesDialog) {
  if (std::string(GetParam().stem) != "VK4800QX") GTEST_SKIP() << "the monochrome model has one job type";
  int secureOpened = 0, boxOpened = 0;
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    // A normal job: the button opens nothing (no step would take it).
    ASSERT_TRUE(kp::click(GetDlgItem(page, PAPER_ID_JOB_DETAILS)));
    kp::pump_until_idle();
    for (const auto& choice : {std::pair<const char16_t*, int*>{u"Secure Print", &secureOpened},
                               std::pair<const char16_t*, int*>{u"Store in Box", &boxOpened}}) {
      const char16_t* type = choice.first;
      int* counter = choice.second;
      const std::u16string templateName = counter == &secureOpened ? u"#533" : u"#3400";
      auto step = [counter](HWND dialog) {
        ++*counter;
        kp::click(GetDlgItem(dialog, 1091));
      };
      // Models may open the dialog at once on the choice; the button opens it again.
      kp::on_modal_idle(templateName, step);
      kp::on_modal_idle(templateName, step);
      EXPECT_TRUE(PickEntry(page, PAPER_ID_JOB_TYPE, type));
      ASSERT_TRUE(kp::click(GetDlgItem(page, PAPER_ID_JOB_DETAILS)));
      kp::pump_until_idle();
    }
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  EXPECT_GE(secureOpened, 1) << "job type 1 opens dialog 22";
  EXPECT_GE(boxOpened, 1) << "job type 3 opens dialog 44";
}

// Without a manual zoom the zoom edit shows the scale that fits the paper
// onto the output paper, and 100 for the same size.
TEST_P(PaperPageTest, TheZoomShowsTheFitOfThePaperOntoTheOutputPaper) {
  if (std::string(GetParam().stem) != "VK4800QX") GTEST_SKIP() << "the monochrome model has no output size";
  struct Case {
    const char16_t* output;
    const char16_t* zoom;
  } const cases[] = {{u"A5", u"69"}, {u"A3", u"143"}, {u"Same as Paper Size", u"100"}};
  std::vector<std::u16string> shown;
  std::vector<BYTE> out;
  Sheet(out, [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    ASSERT_TRUE(PickEntry(page, PAPER_ID_PAPER, u"A4"));
    for (const Case& c : cases) {
      EXPECT_TRUE(PickEntry(page, PAPER_ID_OUTPUT_PAPER, c.output));
      WCHAR text[16] = {};
      GetDlgItemTextW(page, PAPER_ID_ZOOM, text, 16);
      shown.push_back(text);
    }
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(shown[i], cases[i].zoom) << "output " << i;
}

// Restore Defaults on the paper page repairs the colour settings the
// restore leaves inconsistent, as the colour page's does: a monochrome
// switch (345) left on under the colour mode goes back to its default with
// dmColor, and the photograph reduction (350) follows the print quality at
// its default.
TEST_P(PaperPageTest, RestoreDefaultsRepairsTheColourSettings) {
  if (std::string(GetParam().stem) != "VK4800QX") GTEST_SKIP() << "the monochrome model has no colour settings";
  std::vector<BYTE> defaults = DefaultDevmode(OpenModel());
  ASSERT_EQ(Setting(defaults, 345, SETTING_TYPE_WORD), 0u);
  std::vector<BYTE> in = defaults;
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 345, SETTING_TYPE_WORD, 1), 0);
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 15, SETTING_TYPE_SHORT, 1), 0);
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, 350, SETTING_TYPE_WORD, 300), 0);
  const struct {
    const char* what;
    bool restore;
    ULONG_PTR monochrome, color, reduction;
  } cases[] = {
      {"OK alone keeps the document's values", false, 1, 1, 300},
      {"Restore Defaults repairs them", true, 0, 2, Setting(defaults, 350, SETTING_TYPE_WORD)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> out;
    ASSERT_EQ(Sheet(
                  out,
                  [&](HWND sheet) {
                    HWND page = PaperPage(sheet);
                    ASSERT_TRUE(page);
                    if (c.restore) {
                      ASSERT_TRUE(kp::click(GetDlgItem(page, PAPER_ID_DEFAULTS)));
                      kp::pump_until_idle();
                    }
                    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
                  },
                  &in),
              IDOK);
    EXPECT_EQ(Setting(out, 345, SETTING_TYPE_WORD), c.monochrome);
    EXPECT_EQ(static_cast<SHORT>(Setting(out, 15, SETTING_TYPE_SHORT)), static_cast<SHORT>(c.color));
    EXPECT_EQ(Setting(out, 350, SETTING_TYPE_WORD), c.reduction);
  }
}

INSTANTIATE_TEST_SUITE_P(SampleModels, PaperPageTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

}  // namespace
