/*
 * Drives printer dialogs and property sheets the way a user would, and reads back what they show,
 * store and print. Control helpers act through clicks, keys or messages, then pump until idle so
 * that the caller sees the result of its action. Modal windows block their caller, so the Run
 * functions register a callback by window title first, open the window next, and check afterwards
 * that the callback ran. Printer helpers install a driver and printer, read the stored data block
 * or capture the bytes of a one-page job. Failures are reported as test failures, and many void
 * helpers simply return early, so the calling test goes on unless it checks.
 */
#include "page-test-support.h"

#include <win/commctrl.h>
#include <win/controls.h>
#include <win/gdi-draw.h>
#include <win/gdi-print.h>
#include <win/ui.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/ui/ui-utilities.h"

namespace kp = kemaro::platform;
namespace fs = std::filesystem;

namespace page_testing {

// ---- texts and files ---------------------------------------------------------------

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Converts unit by unit with no decoding, so only ASCII text survives this and its counterpart
// Narrow.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string WidePath(const fs::path& path) { return Widen(path.string()); }

// Template 120 gives "#120", the title under which RunModalDialog waits for its dialog.
std::u16string DialogTitle(int templateId) { return u"#" + Widen(std::to_string(templateId)); }

// A file that is missing or can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScreenshotIfAsked(HWND window, const std::string& file) {
  const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS");
  if (!directory) return;
  // Invalidating only marks the window and its children for painting; the pump that follows lets
  // them paint before the picture is taken.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  kp::pump_until_idle();
  kp::screenshot(window, fs::path(directory) / file);
}

// ---- finding and reading controls -----------------------------------------------

namespace {

// The text of entry `index` of a list or combo box by its length and text
// messages; "" for an entry that is not there.
std::u16string EntryText(HWND box, UINT lengthMessage, UINT textMessage, LRESULT index) {
  const LRESULT length = SendMessageW(box, lengthMessage, static_cast<WPARAM>(index), 0);
  // A bad index makes the length message return -1, which would otherwise size the buffer at 0 and
  // let the text message write past it.
  if (length < 0) return {};
  // The reported length leaves out the terminating null, so a five-character entry needs six
  // units.
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  SendMessageW(box, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

// Captions longer than 63 characters are cut by the buffer, so ShowPage can't match such a caption
// by its full text.
std::u16string TabCaption(HWND tabs, int n) {
  WCHAR caption[64] = {};
  TCITEMW tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = caption;
  tab.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
  return caption;
}

// Scrolls the row into view before asking for its rectangle, because the rectangle depends on the
// scroll position and a click must land inside the visible list. The point is in the list's client
// coordinates: a row from (0, 16) to (100, 32) gives (50, 24).
POINT RowCentre(HWND list, LRESULT row) {
  SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
}

}  // namespace

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::vector<WCHAR> text(static_cast<size_t>(length) + 1, 0);
  GetWindowTextW(window, text.data(), length + 1);
  return text.data();
}

// A control that doesn't exist and a control without text both give "".
std::u16string ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::vector<std::u16string> TabCaptions(HWND sheet) {
  std::vector<std::u16string> captions;
  HWND tabs = PropSheet_GetTabControl(sheet);
  const int count = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
  for (int n = 0; n < count; ++n) captions.push_back(TabCaption(tabs, n));
  return captions;
}

// Clicks the centre of the first tab whose caption matches exactly, so the sheet switches pages as
// it does for a user. The result is whichever page is current after the click, or null when there
// is no tab control or no matching caption.
HWND ShowPage(HWND sheet, const std::u16string& caption) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  if (!tabs) return nullptr;
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int n = 0; n < count; ++n) {
    if (TabCaption(tabs, n) != caption) continue;
    RECT item{};
    SendMessageW(tabs, TCM_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item));
    kp::click_at(tabs, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }
  return nullptr;
}

std::vector<std::u16string> ComboEntries(HWND combo) {
  std::vector<std::u16string> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // On a failed count of -1 the loop doesn't run, and the result is empty.
  for (LRESULT i = 0; i < count; ++i) entries.push_back(EntryText(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, i));
  return entries;
}

std::u16string ComboSelection(HWND combo) {
  // CB_GETCURSEL returns -1 when nothing is selected, which becomes "" here.
  const LRESULT n = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return n >= 0 ? EntryText(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, n) : std::u16string();
}

std::vector<std::u16string> ListEntries(HWND list) {
  std::vector<std::u16string> rows;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) rows.push_back(ListEntry(list, i));
  return rows;
}

std::u16string ListEntry(HWND list, LRESULT row) { return EntryText(list, LB_GETTEXTLEN, LB_GETTEXT, row); }

std::u16string ListSelection(HWND list) {
  const LRESULT n = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return n >= 0 ? ListEntry(list, n) : std::u16string();
}

// ---- driving controls --------------------------------------------------------------

void Click(HWND control) {
  // A fatal assertion only leaves this helper, not the test that called it.
  ASSERT_TRUE(control);
  ASSERT_TRUE(kp::click(control));
  kp::pump_until_idle();
}

void Press(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  ASSERT_TRUE(control) << "no control " << id;
  ASSERT_TRUE(kp::click(control)) << id;
  kp::pump_until_idle();
}

// Selects by text and then tells the owner by hand, because CB_SETCURSEL sends no notification and
// the dialog would otherwise not react. The starting index of -1 searches from the top, and the
// match covers the whole entry but ignores case.
void ChooseComboEntry(HWND owner, HWND combo, const std::u16string& entry) {
  ASSERT_TRUE(combo);
  const LRESULT n =
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry.c_str()));
  ASSERT_GE(n, 0) << "no entry " << Narrow(entry);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
  const int id = GetDlgCtrlID(combo);
  SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  kp::pump_until_idle();
}

// LB_SETCURSEL is as silent as its combo box counterpart, so the owner gets LBN_SELCHANGE
// explicitly. The row isn't checked: -1 clears the selection, and the owner is still notified.
void SelectListRow(HWND owner, HWND list, LRESULT row) {
  ASSERT_TRUE(list);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  kp::pump_until_idle();
}

void ClickListRow(HWND list, LRESULT row) {
  // Guards against a -1 from a failed search or an empty selection; a row past the end isn't
  // caught here.
  ASSERT_GE(row, 0);
  kp::click_at(list, RowCentre(list, row));
  kp::pump_until_idle();
}

void DoubleClickListRow(HWND list, LRESULT row) {
  ASSERT_GE(row, 0);
  kp::double_click_at(list, RowCentre(list, row));
  kp::pump_until_idle();
}

void TypeOver(HWND edit, const std::u16string& text) {
  ASSERT_TRUE(edit);
  ASSERT_TRUE(kp::click(edit));
  kp::pump_until_idle();
  // Selects everything after the click, since the click itself places the caret and drops any
  // selection. The typed text then replaces the old, but an empty text leaves the field as it was.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  kp::type_text(text);
  kp::pump_until_idle();
}

void TypeAndTab(HWND dialog, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(dialog, id);
  ASSERT_TRUE(edit) << id;
  kp::click(edit);
  kp::pump_until_idle();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // Deleting first lets an empty text clear the field, which TypeOver can't do.
  kp::press_key(VK_DELETE);
  if (!text.empty()) kp::type_text(text);
  kp::pump_until_idle();
  // Moves the focus to the next tab stop, so the edit loses it and the dialog can act on the
  // finished entry. The pump before this lets pending keystrokes reach the edit first.
  SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
  kp::pump_until_idle();
}

// ---- printers and what they store -----------------------------------------------

void InstallModelPrinter(const std::u16string& printer, const std::u16string& driver, const std::string& model,
                         const std::u16string& port) {
  // The driver files are taken from the program directory, and the model name picks the data file
  // and two of the optional dependents.
  const fs::path bin = kemaro::sample::ProgramDirectory();
  std::u16string dependents;
  for (const std::string& file :
       {std::string("kemarodm.so"), std::string("kemaroir.xrs"), std::string("jobstamp32.so"), model + ".DPF",
        model + ".cfg"})
    if (fs::is_regular_file(bin / file)) dependents += WidePath(bin / file) + u'\0';
  // The dependent files form a list in which each path ends in a null and one more null ends the
  // list, as in "a\0b\0\0". Files that aren't present are left out.
  dependents += u'\0';
  std::u16string name(driver), driverPath = WidePath(bin / "kemaroim.so"), config = WidePath(bin / "kemaroiu.so"),
                 data = WidePath(bin / (model + ".DDD"));
  // The structure only points into the local strings, so they must stay alive and unchanged until
  // AddPrinterDriverW returns.
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driverPath.data();
  info.pConfigFile = config.data();
  info.pDataFile = data.data();
  info.pDependentFiles = dependents.data();
  // Must come before the driver and printer are added; nothing here switches it off again.
  kp::set_administrator(true);
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  std::u16string printerName(printer), portName(port), processor(u"winprint");
  PRINTER_INFO_2W added{};
  added.pPrinterName = printerName.data();
  added.pPortName = portName.data();
  added.pDriverName = name.data();
  added.pPrintProcessor = processor.data();
  HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&added));
  ASSERT_TRUE(handle) << GetLastError();
  // Closes only the handle; the printer stays installed.
  ClosePrinter(handle);
}

void InstallMonochromePrinter(const std::u16string& printer, const std::u16string& port) {
  InstallModelPrinter(printer, u"Kemaro VK4200DN", "VK4200DN", port);
}

// The casts drop const only because GetSettingAs takes mutable pointers.
LONG StoredPrinterData::Number(WORD id, WORD type) const {
  return static_cast<LONG>(GetSettingAs(reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(settings.data())),
                                        const_cast<BYTE*>(block.data()), id, type));
}

// For the text type the returned value is a pointer to the string. It is copied at once, so the
// result doesn't depend on this object's buffers, and null becomes "".
std::u16string StoredPrinterData::Text(WORD id) const {
  auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(reinterpret_cast<PDEVMODEW>(const_cast<BYTE*>(settings.data())),
                                                     const_cast<BYTE*>(block.data()), id, SETTING_TYPE_TEXT));
  return text ? std::u16string(text) : std::u16string();
}

// Fills only the data block; settings keeps its initial content. The model handle is needed just
// for loading and is closed before returning.
StoredPrinterData ReadStoredPrinterData(HANDLE printer) {
  StoredPrinterData stored;
  ModelHandle* model = ModelOpen(printer);
  EXPECT_TRUE(model);
  EXPECT_TRUE(LoadPrinterDataBlock(printer, stored.block.data(), model));
  if (model) ModelClose(model);
  return stored;
}

std::vector<uint8_t> PrintOnePage(const std::u16string& printer, std::vector<BYTE>& devmode,
                                  const char16_t* document, int* startDoc) {
  std::error_code ignored;
  // Removes the output of an earlier job so that its bytes can't pass for this one's. The error is
  // ignored because the file may not exist yet.
  fs::remove(kemaro::sample::PortFile(), ignored);
  HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, ui_testing::Dm(devmode));
  EXPECT_TRUE(dc) << GetLastError();
  if (!dc) return {};
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = document;
  const int started = StartDocW(dc, &doc);
  // Hands the StartDocW result to callers that expect a refused job; it isn't written when the
  // device context couldn't be created.
  if (startDoc) *startDoc = started;
  if (started > 0) {
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Rectangle(dc, 100, 100, 400, 300));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
  }
  DeleteDC(dc);
  // Read only after the document has ended and the context is deleted, so the job is finished from
  // the application's side.
  return ReadFileBytes(kemaro::sample::PortFile());
}

// ---- UI sessions and their dialogs ------------------------------------------------

SheetSession* OpenUiSession(HANDLE printer, WORD sheetMode, bool capabilities) {
  SheetSession* main = CreateUiSession(printer, nullptr, 0);
  if (!main) {
    ADD_FAILURE() << "no UI session of the printer";
    return nullptr;
  }
  UiSession* ui = main->ui;
  if (!ui->model) ui->model = ModelOpen(ui->printer);
  ui->mayChange = 1;
  ui->sheetMode = sheetMode;
  if (!ui->model || (capabilities && !LoadModelCapabilities(ui))) {
    // The message is chosen from ui->model, so it has to be built before the session is freed.
    ADD_FAILURE() << (ui->model ? "the model's capabilities did not load" : "the model did not open");
    FreeUiSession(main);
    return nullptr;
  }
  return main;
}

bool UsePageTables(UiSession* ui, std::initializer_list<const PageEntry*> entries) {
  // Copies the list into a vector to pass it on as a plain array with a count.
  const std::vector<const PageEntry*> list(entries);
  // The old tables are released before the pointer to them is overwritten; the session then holds
  // the new ones, or null if building failed.
  FreePageItemTables(&ui->pageTables);
  ui->pageTables = BuildPageItemTables(list.data(), static_cast<DWORD>(list.size()));
  return ui->pageTables != nullptr;
}

// Uses the system dialog class because it reserves the DWLP_USER slot where the session pointer
// goes. The slot is set after creation, so messages sent during creation don't find the session
// there. The window doesn't own the session.
HWND CreateSessionWindow(SheetSession* session, const char16_t* title) {
  HWND window = CreateWindowExW(0, u"#32770", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  if (window) SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
  return window;
}

INT_PTR RunModalDialog(WORD templateId, DLGPROC procedure, HWND owner, LPARAM param,
                       const std::function<void(HWND dialog)>& steps,
                       const std::function<void(HWND dialog)>& ifStillOpen) {
  bool ran = false;
  // Registered before the dialog opens, because DialogBoxParamW returns only once the dialog has
  // ended. The captured references stay valid, as the callback runs inside that call.
  kp::on_modal_idle(DialogTitle(templateId), [&](HWND dialog) {
    ran = true;
    steps(dialog);
    // The steps may already have closed the dialog, so the fallback runs only if the window still
    // exists.
    if (ifStillOpen && IsWindow(dialog)) ifStillOpen(dialog);
  });
  const INT_PTR answer =
      DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(templateId), owner, procedure, param);
  EXPECT_TRUE(ran) << "the dialog of template " << templateId << " opened";
  return answer;
}

// Posting returns at once and lets the dialog procedure handle the cancel later, from the message
// loop.
void PostCancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

// Ends the dialog directly, without giving its procedure a cancel command to handle or refuse.
void EndAsCancel(HWND dialog) { EndDialog(dialog, IDCANCEL); }

// ---- fixtures ------------------------------------------------------------------------

HANDLE PageTest::OpenNamed(const std::u16string& printer, DWORD access) {
  std::u16string name(printer);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults)) << GetLastError();
  // Successful handles are also kept in opened_, so callers share them with the fixture; a failed
  // open returns null and isn't recorded.
  if (handle) opened_.push_back(handle);
  return handle;
}

LONG PageTest::RunPreferences(std::vector<BYTE>& out, const std::u16string& printer,
                              const std::function<void(HWND sheet)>& steps) {
  std::u16string name(printer);
  HANDLE handle = OpenNamed(name);
  // Replaces whatever the caller's buffer held with zeros, so any content found afterwards was
  // written by the call below.
  out.assign(1532, 0);
  bool ran = false;
  kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
    ran = true;
    steps(sheet);
  });
  // With no input DEVMODE the sheet starts from the printer's own settings. The answer tells
  // whether it was confirmed or cancelled.
  const LONG answer =
      DocumentPropertiesW(nullptr, handle, name.data(), ui_testing::Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(ran) << "the sheet opened";
  return answer;
}

LONG PageTest::RunPreferencesPage(std::vector<BYTE>& out, const std::u16string& caption,
                                  const std::function<void(HWND sheet, HWND page)>& steps,
                                  const std::u16string& printer) {
  return RunPreferences(out, printer, [&](HWND sheet) {
    HWND page = ShowPage(sheet, caption);
    // If the page is missing, this leaves only the callback: the steps are skipped and the
    // preferences call carries on.
    ASSERT_TRUE(page) << "the sheet has a page \"" << Narrow(caption) << "\"";
    steps(sheet, page);
  });
}

// Works like RunPreferences but waits for the "Properties" title; access decides the rights with
// which the printer is opened for the sheet.
BOOL PageTest::RunProperties(const std::u16string& printer, const std::function<void(HWND sheet)>& steps,
                             DWORD access) {
  HANDLE handle = OpenNamed(printer, access);
  bool ran = false;
  kp::on_modal_idle(printer + u" Properties", [&](HWND sheet) {
    ran = true;
    steps(sheet);
  });
  const BOOL result = PrinterPropertiesW(nullptr, handle);
  EXPECT_TRUE(ran) << "the sheet opened";
  return result;
}

// The stem becomes part of the test name, so it must be unique among the parameters and hold only
// letters, digits and underscores.
std::string SampleModelName(const ::testing::TestParamInfo<SampleModel>& info) { return info.param.stem; }

void SampleModelTest::SetUp() {
  PageTest::SetUp();
  // Wrapping one side in a string compares the text rather than two pointers. Any printer other
  // than kPrinter is installed here with the monochrome driver, after the base fixture is set up.
  if (std::u16string(GetParam().printer) != kPrinter)
    InstallMonochromePrinter(GetParam().printer, kemaro::sample::kPortName);
}

}  // namespace page_testing
