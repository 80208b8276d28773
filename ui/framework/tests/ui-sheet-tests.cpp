// The settings sheets of the sample printer, opened through the spooler
// (DocumentPropertiesW, PrinterPropertiesW) with kemaroiu as the printer's
// configuration file and driven by the test driver as a person would: pages
// switched, OK, Cancel, Apply then Cancel; and what each stores.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/registry.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kemaro/drvcore/fax-temp-files.h"
#include "ui-test-support.h"

using namespace ui_testing;

namespace {

// Drives the preferences and printer properties sheets end to end. A test first registers its
// steps with OnSheet and then makes the blocking spooler call, whose modal loop runs them once it
// is idle; registered after the call, they would come too late, as the call returns only when the
// sheet has closed. What the steps record is checked afterwards, together with the result code,
// the settings in the output DEVMODE, the registered temporary files or the printer data. Counts
// of registered files are compared with a count taken beforehand, not with a fixed number.
constexpr WORD kFaxTempFile = 374;
// Read as a byte: 1 is expected from a document sheet and from the defaults sheet of an owner
// window, 0 from the defaults sheet that stores into the printer.
constexpr WORD kStoredPerUser = 439;

// The names of the values under the TempFile key that record a file.
std::vector<std::u16string> RegisteredTempFiles() {
  std::vector<std::u16string> files;
  HKEY key = nullptr;
  // A key that cannot be opened counts as no files, so a count taken before the first file is
  // registered is 0.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, FAX_TEMP_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return files;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64] = {};
    // Both lengths are set again on each pass, because RegEnumValueW overwrites them with the
    // lengths of the value it returned.
    DWORD nameLength = 64, type = 0;
    FaxTempFileRecord record{};
    DWORD size = sizeof(record);
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(&record), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    files.push_back(record.path);
  }
  RegCloseKey(key);
  return files;
}

std::u16string TempDirectory() {
  WCHAR directory[MAX_PATH] = {};
  // The path comes back with a trailing backslash, so a file name can be appended directly and the
  // result also serves as a prefix to compare with.
  GetTempPathW(MAX_PATH, directory);
  return directory;
}

bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Where the tests leave their screenshots when asked to.
void MaybeScreenshot(HWND window, const char* name) {
  if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS")) {
    // The whole sheet painted again, parents first: a page's controls can be
    // left under the tab control's own painting after a page change.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // RedrawWindow without RDW_UPDATENOW only marks the windows for painting; the messages have to
    // be pumped before the picture is taken.
    kemaro::platform::pump_until_idle();
    kemaro::platform::screenshot(window, std::filesystem::path(directory) / name);
  }
}

class SheetTest : public SamplePrinterTest {
 protected:
  // The person's steps on the sheet titled `title`, run when its modal loop
  // is idle.
  void OnSheet(const std::u16string& title, kemaro::platform::ModalStep step) {
    // The step is captured by value because OnSheet has returned by the time it runs. A test's own
    // lambda may capture its locals by reference, since the modal call is made while they are
    // still in scope.
    kemaro::platform::on_modal_idle(title, [this, step](HWND sheet) {
      sheet_ = sheet;
      step(sheet);
    });
  }

  // Returns only when the sheet has closed, with IDOK or IDCANCEL as the sheet's result. `extra`
  // adds mode flags such as DM_USER_DEFAULT or DM_NOPERMISSION; a null `in` leaves DM_IN_BUFFER
  // out, so the driver starts from its own settings.
  LONG Preferences(std::vector<BYTE>& out, PDEVMODEW in, DWORD extra = 0, HWND owner = nullptr) {
    HANDLE printer = Open();
    std::u16string name(kPrinter);
    // The size that DefaultDevmode checks against the driver's answer. Zeroing the buffer keeps
    // settings of an earlier call from being taken for this one's.
    out.assign(1532, 0);
    return DocumentPropertiesW(owner, printer, name.data(), Dm(out), in,
                               DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0) | extra);
  }

  // Null until a step has run, so a value here after the call proves that the sheet came up.
  HWND sheet_ = nullptr;
};

// Switching to page n of the sheet as a person would: its tab.
void ShowPage(HWND sheet, int n) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  // A failed ASSERT leaves only the function or lambda it stands in; the calling step goes on
  // after ShowPage returns.
  ASSERT_TRUE(tabs);
  RECT item{};
  ASSERT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item)));
  // The middle of the tab, in the tab control's client coordinates: a tab from 10 to 70 is clicked
  // at 40.
  ASSERT_TRUE(kemaro::platform::click_at(tabs, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
  // The page change has to be finished before the caller asks for the current page's window.
  kemaro::platform::pump_until_idle();
}

// Walks through the tabs, presses OK and follows the result from the DEVMODE to the file: setting
// 374 must name a file that exists, lies in the temporary directory and is recorded under the
// TempFile key.
TEST_F(SheetTest, PrintingPreferencesShowsItsPagesAndOkStoresThroughADirectFaxTemporaryFile) {
  std::vector<std::u16string> pagesSeen;
  OnSheet(kPreferencesTitle, [&](HWND sheet) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    // The loop bound, the screenshot names and the list of captions below all rely on this count
    // and on the tab order.
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 5);
    for (int n = 0; n < 5; ++n) {
      ShowPage(sheet, n);
      HWND page = PropSheet_GetCurrentPageHwnd(sheet);
      ASSERT_TRUE(page);
      WCHAR caption[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = caption;
      tab.cchTextMax = 64;
      SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
      pagesSeen.push_back(caption);
      // Every page of the sheet holds the main sheet session.
      EXPECT_NE(GetWindowLongPtrW(page, DWLP_USER), 0) << "page " << n;
      static const char* const kShots[] = {"preferences-paper.png", "preferences-source.png", "preferences-colour.png",
                                           "preferences-stamp.png", "preferences-settings.png"};
      MaybeScreenshot(sheet, kShots[n]);
    }
    ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK)));
  });
  std::vector<BYTE> out;
  ASSERT_EQ(Preferences(out, nullptr), IDOK);
  EXPECT_TRUE(sheet_);
  EXPECT_EQ(pagesSeen, (std::vector<std::u16string>{u"Paper", u"Paper Source", u"Color", u"Stamp", u"Settings"}));
  // dmSize covers the public structure alone; the driver's private data, where its own settings
  // travel, is counted separately in dmDriverExtra.
  EXPECT_EQ(Dm(out)->dmSize, sizeof(DEVMODEW));
  // A sheet of one document: the extension travels in a temporary file the
  // library made in the user's temporary directory and registered.
  EXPECT_EQ(Setting(out, kStoredPerUser, SETTING_TYPE_BYTE), 1u);
  const std::u16string file = TextSetting(out, kFaxTempFile);
  ASSERT_FALSE(file.empty());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(file.rfind(TempDirectory(), 0), 0u) << std::string(file.begin(), file.end());
  EXPECT_NE(file.find(u"QVF"), std::u16string::npos);
  EXPECT_TRUE(FileExists(file));
  const auto registered = RegisteredTempFiles();
  EXPECT_NE(std::find(registered.begin(), registered.end(), file), registered.end());
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

// Each row gives the button path and what must come of it. Cancel after Apply has to return IDOK:
// the caller would otherwise discard settings the person has already applied.
TEST_F(SheetTest, CancelStoresNothingAndApplyThenCancelKeepsWhatWasApplied) {
  struct Case {
    const char* name;
    bool apply;
    LONG result;
    bool stored;
  };
  const Case cases[] = {
      {"Cancel alone", false, IDCANCEL, false},
      {"Apply, then Cancel: the applied settings stay the sheet's result", true, IDOK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, since files registered earlier stay in the list and only growth
    // during this sheet matters.
    const size_t before = RegisteredTempFiles().size();
    OnSheet(kPreferencesTitle, [&](HWND sheet) {
      if (c.apply) {
        // Applies without closing the sheet; pumping lets the work finish before Cancel is
        // pressed.
        PropSheet_Apply(sheet);
        kemaro::platform::pump_until_idle();
      }
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDCANCEL)));
    });
    std::vector<BYTE> out;
    EXPECT_EQ(Preferences(out, nullptr), c.result);
    EXPECT_EQ(RegisteredTempFiles().size() > before, c.stored);
    if (c.stored) EXPECT_FALSE(TextSetting(out, kFaxTempFile).empty());
  }
}

// The input DEVMODE names files the library has no record of. The sheet must leave them alone and
// put the name of a new file into the output, even where the foreign name looks like one of its
// own.
TEST_F(SheetTest, AForeignFileInTheDevmodeIsNeverWrittenAndANewTemporaryFileIsMade) {
  // A file the library did not make, named where setting 374 travels.
  const std::u16string foreign = TempDirectory() + u"QVF1234.tmp";
  const std::string content = "not the driver's";
  // CREATE_ALWAYS replaces a file left by an earlier run. The share mode of 0 shuts out other
  // openers, so the handle must be closed before the sheet opens; otherwise the lock, not the
  // driver's check, would protect the file.
  HANDLE file = CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  HANDLE printer = Open();
  std::vector<BYTE> in = DefaultDevmode(printer);
  ASSERT_EQ(SetSettingAs(Dm(in), nullptr, kFaxTempFile, SETTING_TYPE_TEXT, foreign.c_str()), 0);
  // The first name has the right directory and the QVF prefix, so neither can be enough to make a
  // file the library's own; the second lies outside the temporary directory.
  for (const char16_t* named : {foreign.c_str(), u"c:\\qvfdp.tmp"}) {
    ASSERT_EQ(SetSettingAs(Dm(in), nullptr, kFaxTempFile, SETTING_TYPE_TEXT, named), 0);
    OnSheet(kPreferencesTitle, [](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK))); });
    std::vector<BYTE> out;
    ASSERT_EQ(Preferences(out, Dm(in)), IDOK);
    const std::u16string file = TextSetting(out, kFaxTempFile);
    EXPECT_NE(file, named);
    EXPECT_EQ(file.rfind(TempDirectory(), 0), 0u);
    EXPECT_TRUE(FileExists(file));
  }
  // OPEN_EXISTING makes this fail if the sheet deleted the file, which a call that creates it
  // would hide.
  file = CreateFileW(foreign.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Larger than the 16 bytes written, so bytes appended to the file would show up in the
  // comparison as well.
  char back[64] = {};
  DWORD read = 0;
  ReadFile(file, back, sizeof(back) - 1, &read, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(back, read), content) << "the foreign file is untouched";
}

// The counterpart of the foreign file test: a name the library did register, passed back in as the
// next sheet's input, must come out unchanged.
TEST_F(SheetTest, TheFileTheLibraryMadeIsReusedByTheNextSheetOfTheDocument) {
  OnSheet(kPreferencesTitle, [](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK))); });
  std::vector<BYTE> first;
  ASSERT_EQ(Preferences(first, nullptr), IDOK);
  const std::u16string file = TextSetting(first, kFaxTempFile);
  ASSERT_FALSE(file.empty());
  OnSheet(kPreferencesTitle, [](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK))); });
  std::vector<BYTE> second;
  // Passing the first output as input is what ties the two sheets to one document; with a null
  // input the driver would not see the earlier file name.
  ASSERT_EQ(Preferences(second, Dm(first)), IDOK);
  EXPECT_EQ(TextSetting(second, kFaxTempFile), file);
}

// A defaults sheet has no document to carry a file along, so setting 374 stays empty and the
// number of registered files must not move.
TEST_F(SheetTest, APrintingPreferencesWindowOfDefaultsStoresPerUserWithoutATemporaryFile) {
  // The defaults sheet of a window titled like Windows' Printing
  // Preferences: its owner is an application window.
  HWND owner = CreateWindowExW(0, u"#32770", u"Printers", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner);
  const size_t before = RegisteredTempFiles().size();
  OnSheet(kPreferencesTitle, [](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK))); });
  std::vector<BYTE> out;
  EXPECT_EQ(Preferences(out, nullptr, DM_USER_DEFAULT, owner), IDOK);
  EXPECT_EQ(Setting(out, kStoredPerUser, SETTING_TYPE_BYTE), 1u);
  EXPECT_TRUE(TextSetting(out, kFaxTempFile).empty());
  EXPECT_EQ(RegisteredTempFiles().size(), before);
  // Destroying a window also destroys the windows it owns, so the owner has to outlive the sheet.
  DestroyWindow(owner);
}

// No owner window is passed here, unlike in the test before. The sheet then stores into the
// printer, which SetUp's administrator role permits, and setting 439 comes out as 0.
TEST_F(SheetTest, AnUnrecognisedDefaultsWindowStoresIntoThePrinterOnlyForAnAdministrator) {
  HANDLE printer = Open(PRINTER_ALL_ACCESS);
  // The value must exist for this to succeed. Once it is deleted, finding it again after the sheet
  // proves that the sheet wrote it.
  ASSERT_EQ(DeletePrinterDataW(printer, const_cast<LPWSTR>(u"N_DevSize")), ERROR_SUCCESS);
  OnSheet(kPreferencesTitle, [](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK))); });
  std::vector<BYTE> out;
  EXPECT_EQ(Preferences(out, nullptr, DM_USER_DEFAULT), IDOK);
  EXPECT_EQ(Setting(out, kStoredPerUser, SETTING_TYPE_BYTE), 0u);
  DWORD type = 0, size = 0, needed = 0;
  // Success also means that the data fits in a DWORD; a larger value would give ERROR_MORE_DATA.
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"N_DevSize"), &type, reinterpret_cast<LPBYTE>(&size),
                            sizeof(size), &needed),
            ERROR_SUCCESS);
}

// Runs the same sheet with full access and with use access only. Both must show the sheet and
// return TRUE; only the deleted PrinterDataSize value tells whether something was stored.
TEST_F(SheetTest, TheDeviceSheetStoresThePrinterDataOnlyWithPermission) {
  struct Case {
    const char* name;
    bool administrator;
    bool stored;
  };
  const Case cases[] = {{"administrator", true, true}, {"user: DPS_NOPERMISSION", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened while the test is still administrator, so that the value can be deleted and read back
    // whatever role the case then takes.
    HANDLE full = Open(PRINTER_ALL_ACCESS);
    ASSERT_EQ(DeletePrinterDataW(full, const_cast<LPWSTR>(u"PrinterDataSize")), ERROR_SUCCESS);
    // The role has to change before the second handle is opened and stay in force while the sheet
    // runs.
    kemaro::platform::set_administrator(c.administrator);
    HANDLE printer = Open(c.administrator ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE);
    std::u16string title;
    OnSheet(u"Kemaro Sample Printer Properties", [&](HWND sheet) {
      WCHAR caption[128] = {};
      GetWindowTextW(sheet, caption, 128);
      title = caption;
      MaybeScreenshot(sheet, c.administrator ? "device.png" : "device-user.png");
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK)));
    });
    EXPECT_TRUE(PrinterPropertiesW(nullptr, printer));
    EXPECT_EQ(title, u"Kemaro Sample Printer Properties");
    // Restored before the next case, whose first step again asks for full access.
    kemaro::platform::set_administrator(true);
    DWORD type = 0, size = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(full, const_cast<LPWSTR>(u"PrinterDataSize"), &type, reinterpret_cast<LPBYTE>(&size),
                              sizeof(size), &needed) == ERROR_SUCCESS,
              c.stored);
  }
}

// The paper page's paper size changed as the combo box reports a person's
// choice (CBN_SELENDOK, the notification of a pick): the next paper of the
// list that the model's constraints allow with the other settings (a paper they refuse raises a message, answered
// OK, and the combo box shows the old paper again).
void ChooseAnotherPaper(HWND sheet) {
  // With a null page handle the index decides, and 0 is the paper page.
  PropSheet_SetCurSel(sheet, nullptr, 0);
  kemaro::platform::pump_until_idle();
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  HWND paper = GetDlgItem(page, 1006);
  ASSERT_TRUE(paper);
  ASSERT_TRUE(IsWindowEnabled(paper));
  const LRESULT before = SendMessageW(paper, CB_GETCURSEL, 0, 0);
  const LRESULT count = SendMessageW(paper, CB_GETCOUNT, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected, and the search needs a real starting entry.
  ASSERT_GE(before, 0);
  // Only entries after the current one are tried: with entry 2 selected out of 5, these are 3 and
  // 4.
  for (LRESULT candidate = before + 1; candidate < count; ++candidate) {
    SendMessageW(paper, CB_SETCURSEL, candidate, 0);
    // CB_SETCURSEL sends no notification to the parent, so the page would not learn of the choice
    // without this message.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1006, CBN_SELENDOK), reinterpret_cast<LPARAM>(paper));
    kemaro::platform::pump_until_idle();
    // A refused paper has put the old selection back by now, so the index still equals the
    // candidate only if the page accepted it.
    if (SendMessageW(paper, CB_GETCURSEL, 0, 0) == candidate) return;
  }
  FAIL() << "no other paper is allowed";
}

// Changes a real setting and compares the paper size returned with the printer's default, for each
// way of closing the sheet.
TEST_F(SheetTest, APaperChosenOnThePageIsWhatOkAndApplyStoreAndCancelDrops) {
  HANDLE printer = Open();
  std::vector<BYTE> defaults = DefaultDevmode(printer);
  const short paper = Dm(defaults)->dmPaperSize;
  struct Case {
    const char* name;
    bool apply;
    int button;
    LONG result;
    bool changed;
  };
  const Case cases[] = {
      {"OK", false, IDOK, IDOK, true},
      {"Cancel", false, IDCANCEL, IDCANCEL, false},
      {"Apply, then Cancel", true, IDCANCEL, IDOK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnSheet(kPreferencesTitle, [&](HWND sheet) {
      ChooseAnotherPaper(sheet);
      if (c.apply) {
        PropSheet_Apply(sheet);
        kemaro::platform::pump_until_idle();
      }
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, c.button)));
    });
    std::vector<BYTE> out;
    EXPECT_EQ(Preferences(out, nullptr), c.result);
    // A cancelled sheet has no result to inspect, so for that row the return code alone is
    // checked.
    if (c.result == IDOK) EXPECT_EQ(Dm(out)->dmPaperSize != paper, c.changed) << Dm(out)->dmPaperSize;
  }
}

TEST_F(SheetTest, WithoutPermissionTheSettingsAreShownButCannotBeChanged) {
  // Both start as the opposite of what is expected, so the test fails if the step never runs.
  bool paperEnabled = true, okEnabled = false;
  OnSheet(kPreferencesTitle, [&](HWND sheet) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    HWND paper = GetDlgItem(page, 1006);
    ASSERT_TRUE(paper);
    paperEnabled = IsWindowEnabled(paper);
    okEnabled = IsWindowEnabled(GetDlgItem(sheet, IDOK));
    MaybeScreenshot(sheet, "preferences-read-only.png");
    // OK stays usable on a read-only sheet, and the call still returns IDOK.
    ASSERT_TRUE(kemaro::platform::click(GetDlgItem(sheet, IDOK)));
  });
  std::vector<BYTE> out;
  EXPECT_EQ(Preferences(out, nullptr, DM_NOPERMISSION), IDOK);
  EXPECT_FALSE(paperEnabled);
  EXPECT_TRUE(okEnabled);
}

}  // namespace
