// What the settings pages' tests share: the sample printers of the test's
// data root, their sheets opened through the spooler (Printing Preferences,
// the printer's properties), the controls of a page or dialog found, read
// and driven as a person drives them, the stored printer data read back,
// and UI sessions with modal dialogs opened on them as a page's button
// opens its sub-dialog. Builds on ui_testing (ui-test-support.h).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "ui-test-support.h"

namespace page_testing {

using ui_testing::kPrinter;

// ---- texts and files ---------------------------------------------------------------

// The text as 8-bit characters (for messages; each unit cut to a byte).
std::string Narrow(const std::u16string& text);
// An ASCII text, or a path, as a wide text.
std::u16string Widen(const std::string& text);
std::u16string WidePath(const std::filesystem::path& path);
// "#<id>": the title the test driver's on_modal_idle knows a dialog of
// template `id` without a caption by.
std::u16string DialogTitle(int templateId);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// A PNG of the window in $KEMARO_UI_SCREENSHOTS, when that is set; redrawn first.
void ScreenshotIfAsked(HWND window, const std::string& file);

// ---- finding and reading controls -----------------------------------------------

// A window's whole text.
std::u16string WindowText(HWND window);
// The whole text of control `id` of `dialog`.
std::u16string ControlText(HWND dialog, int id);
// The captions of a property sheet's tabs, in order.
std::vector<std::u16string> TabCaptions(HWND sheet);
// The page whose tab reads `caption`, shown by clicking its tab; null when
// the sheet has no such tab.
HWND ShowPage(HWND sheet, const std::u16string& caption);
// A combo box's entries, and the entry selected ("" when none).
std::vector<std::u16string> ComboEntries(HWND combo);
std::u16string ComboSelection(HWND combo);
// A list box's rows, one row, and the row selected ("" when none).
std::vector<std::u16string> ListEntries(HWND list);
std::u16string ListEntry(HWND list, LRESULT row);
std::u16string ListSelection(HWND list);

// ---- driving controls --------------------------------------------------------------

// A click on the control; it must exist and take the click.
void Click(HWND control);
// A click on control `id` of `window` (a button of a sheet, page or dialog).
void Press(HWND window, int id);
// A choice in a combo box of `owner` as a person makes it: the entry
// selected in the list, then the box reports the pick (CBN_SELENDOK) and
// the change (CBN_SELCHANGE). Fails when the box has no such entry.
void ChooseComboEntry(HWND owner, HWND combo, const std::u16string& entry);
// Row `row` of a list box of `owner` selected, and the box reports the change.
void SelectListRow(HWND owner, HWND list, LRESULT row);
// A click, or a double click, on the middle of a list box's row (scrolled
// to the top first).
void ClickListRow(HWND list, LRESULT row);
void DoubleClickListRow(HWND list, LRESULT row);
// Text typed over an edit's text: a click into it, all selected, the
// characters as keys. The focus stays in the edit.
void TypeOver(HWND edit, const std::u16string& text);
// Text typed into edit `id` of `dialog` in place of its text, then Tab to
// the next field (as the dialog manager takes it); empty `text` clears it.
void TypeAndTab(HWND dialog, int id, const std::u16string& text);

// ---- printers and what they store -----------------------------------------------

// A printer `printer` on `port` with driver `driver` of model database
// `model` (its .DDD; its .DPF and .cfg where they exist) and the package's
// libraries from the program directory, added by an administrator.
void InstallModelPrinter(const std::u16string& printer, const std::u16string& driver, const std::string& model,
                         const std::u16string& port);
// A printer of the monochrome sample model (VK4200DN).
void InstallMonochromePrinter(const std::u16string& printer, const std::u16string& port);

// A printer's stored printer data block as the driver reads it, with an
// empty settings buffer beside it for the setting reads.
struct StoredPrinterData {
  std::vector<BYTE> settings = std::vector<BYTE>(UI_SETTINGS_BUFFER_BYTES);
  std::vector<BYTE> block = std::vector<BYTE>(UI_PRINTER_DATA_BYTES);
  // A number setting of the block read as `type` (0 when it has another width).
  LONG Number(WORD id, WORD type) const;
  // A text setting ("" when it is none).
  std::u16string Text(WORD id) const;
};
// The block `printer` has stored now, read through its model.
StoredPrinterData ReadStoredPrinterData(HANDLE printer);

// One page (a rectangle) printed through a printer DC of `printer` with
// `devmode`, document name `document`; the port file's bytes afterwards
// (the port file is removed first). `startDoc` gets StartDoc's answer; the
// page is printed only when it started.
std::vector<uint8_t> PrintOnePage(const std::u16string& printer, std::vector<BYTE>& devmode,
                                  const char16_t* document, int* startDoc = nullptr);

// ---- UI sessions and their dialogs ------------------------------------------------

// A UI session of `printer` as a sheet makes it, with its model open,
// changes allowed and `sheetMode` (UI_MODE_...); the model's capabilities
// loaded when `capabilities`. Null (and a failure) when any step fails.
SheetSession* OpenUiSession(HANDLE printer, WORD sheetMode, bool capabilities = true);
// The session's page tables made of `entries` only (the dialogs under test);
// the entries must outlive the session.
bool UsePageTables(UiSession* ui, std::initializer_list<const PageEntry*> entries);
// A visible dialog-class window holding `session` (DWLP_USER), as a page
// that opens sub-dialogs holds its sheet session.
HWND CreateSessionWindow(SheetSession* session, const char16_t* title);
// Dialog `templateId` of the resource module run with DialogBoxParamW over
// `owner` with `param` (a sheet session); `steps` run once it is idle, then
// `ifStillOpen` (when given) on a dialog the steps have not destroyed. The
// dialog's answer; a failure when it never opened.
INT_PTR RunModalDialog(WORD templateId, DLGPROC procedure, HWND owner, LPARAM param,
                       const std::function<void(HWND dialog)>& steps,
                       const std::function<void(HWND dialog)>& ifStillOpen);
// Ends a dialog as its Cancel button would (WM_COMMAND IDCANCEL posted),
// or at once with EndDialog(IDCANCEL): for RunModalDialog's `ifStillOpen`.
void PostCancel(HWND dialog);
void EndAsCancel(HWND dialog);

// ---- fixtures ------------------------------------------------------------------------

// The sample printer installed (ui_testing::SamplePrinterTest), and the
// sheets of any printer of the data root opened through the spooler.
class PageTest : public ui_testing::SamplePrinterTest {
 protected:
  // `printer` opened with `access`; closed at the end of the test.
  HANDLE OpenNamed(const std::u16string& printer, DWORD access = PRINTER_ACCESS_USE);
  // Printing Preferences of `printer` (DocumentPropertiesW with a prompt)
  // with `steps` run once the sheet is up; the DEVMODE the sheet hands back
  // in `out`, and its answer.
  LONG RunPreferences(std::vector<BYTE>& out, const std::u16string& printer,
                      const std::function<void(HWND sheet)>& steps);
  // The same, with the page of tab `caption` shown before `steps`.
  LONG RunPreferencesPage(std::vector<BYTE>& out, const std::u16string& caption,
                          const std::function<void(HWND sheet, HWND page)>& steps,
                          const std::u16string& printer = kPrinter);
  // The printer's properties (PrinterPropertiesW) with `steps` run once the
  // sheet is up; its answer. A failure when the sheet never opened.
  BOOL RunProperties(const std::u16string& printer, const std::function<void(HWND sheet)>& steps,
                     DWORD access = PRINTER_ALL_ACCESS);
};

// Both sample models: the colour one is the sample printer, the
// monochrome one is installed beside it on the same port.
struct SampleModel {
  const char* stem;
  const char16_t* printer;
};
inline constexpr SampleModel kSampleModels[] = {
    {"VK4800QX", ui_testing::kPrinter},
    {"VK4200DN", u"Vosk 4200dn"},
};
// The model's stem as the name of a parameterised test.
std::string SampleModelName(const ::testing::TestParamInfo<SampleModel>& info);

// A test on each sample model's printer (INSTANTIATE_TEST_SUITE_P with
// ::testing::ValuesIn(kSampleModels), SampleModelName).
class SampleModelTest : public PageTest, public ::testing::WithParamInterface<SampleModel> {
 protected:
  void SetUp() override;
  // The model's printer opened with `access`.
  HANDLE OpenModel(DWORD access = PRINTER_ACCESS_USE) { return OpenNamed(GetParam().printer, access); }
  // A screenshot file name of this model: "<stem>-<what>".
  std::string Shot(const std::string& what) const { return std::string(GetParam().stem) + "-" + what; }
};

}  // namespace page_testing
