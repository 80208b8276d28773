// The about dialog over a UI session of the sample printer, opened with
// DialogBoxParamW on a sheet session of its own as a page's sub-dialog
// button opens it: its texts from the model database and the resource
// module, its fonts, the model picture's pixels and the document button.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/controls.h>
#include <win/gdi-draw.h>
#include <win/ui.h>

#include <functional>
#include <string>
#include <vector>

#include "about-dialog.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/shell-driver.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "page-test-support.h"

namespace kp = kemaro::platform;
using namespace ui_testing;
using namespace page_testing;

namespace {

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  EXPECT_TRUE(handle);
  EXPECT_GT(GetObjectW(handle, sizeof font, &font), 0) << "the font is alive";
  return font;
}

int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi;
}

class AboutDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    kp::reset_shell_history();
    main_ = OpenUiSession(Open(), UI_MODE_DOCUMENT, false);
    ASSERT_TRUE(main_);
    static const PageEntry kEntry{ABOUT_DIALOG_INDEX, &g_DialogItems8, nullptr};
    ASSERT_TRUE(UsePageTables(main_->ui, {&kEntry}));
    opener_ = CreateSessionWindow(main_, u"Settings");
    ASSERT_TRUE(opener_);
  }
  void TearDown() override {
    if (opener_) DestroyWindow(opener_);
    if (main_) FreeUiSession(main_);
    kp::reset_shell_history();
    PageTest::TearDown();
  }

  // Opens the about dialog over `owner`, runs `steps` once it is idle and
  // closes it with its OK button.
  void RunAbout(HWND owner, const std::function<void(HWND dialog)>& steps) {
    SheetSession* session = CreateSheetSession(owner, main_->ui, main_->working, nullptr);
    ASSERT_TRUE(session);
    RunModalDialog(ABOUT_TEMPLATE, AboutDlgProc, owner, reinterpret_cast<LPARAM>(session), steps, [](HWND dialog) {
      kp::click(GetDlgItem(dialog, 1092));
      kp::pump_until_idle();
    });
    FreeSheetSession(&session);
  }

  static void Paint(HWND dialog) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kp::pump_until_idle();
  }

  SheetSession* main_ = nullptr;
  HWND opener_ = nullptr;
};

TEST_F(AboutDialogTest, ShowsTheModelsTextsInTheirFontsAndTheModelPicture) {
  const int dpi = ScreenDpi();
  RunAbout(opener_, [&](HWND dialog) {
    Paint(dialog);
    ScreenshotIfAsked(dialog, "about.png");
    EXPECT_EQ(ControlText(dialog, 1215), u"Vosk Laser Printer 4800qx");
    EXPECT_EQ(ControlText(dialog, 1213),
              u"Vosk Laser Printer 4800qx Version 1.0.16.0 (model data 1600)\n"
              u"Copyright (C) Kemaro. All rights reserved.\n\nPCL XL colour laser printer driver");
    EXPECT_EQ(ControlText(dialog, 1761), u"This driver prints PCL XL to the printers of its family.");
    // The title: bold, of the points of string 5183; the body 9 points.
    const LOGFONTW title = FontOf(GetDlgItem(dialog, 1215));
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    EXPECT_EQ(title.lfHeight, -MulDiv(16, dpi, 72));
    EXPECT_EQ(std::u16string(title.lfFaceName), u"Arial");
    const LOGFONTW body = FontOf(GetDlgItem(dialog, 1213));
    EXPECT_EQ(body.lfWeight, FW_NORMAL);
    EXPECT_EQ(body.lfHeight, -MulDiv(9, dpi, 72));
    // The model picture at the control's top left corner: its colour
    // marks (cyan, magenta, yellow) at row 8, columns 20 to 22, on the
    // picture's white, and the button face around it.
    const kp::WindowCapture picture = kp::capture_window(GetDlgItem(dialog, 1217));
    ASSERT_GT(picture.width, 32);
    ASSERT_GT(picture.height, 18);
    EXPECT_EQ(picture.at(20, 8), 0x00A0E0u);
    EXPECT_EQ(picture.at(21, 8), 0xE0007Au);
    EXPECT_EQ(picture.at(22, 8), 0xF0D000u);
    EXPECT_EQ(picture.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(picture.at(5, 1), 0x000000u);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    EXPECT_EQ(picture.at(picture.width - 1, picture.height - 1), faceRgb);
  });
}

TEST_F(AboutDialogTest, FromAnApplicationsOwnPrintDialogTheVersionEndsWithAFullStop) {
  // A defaults sheet under a window the library does not know.
  main_->ui->sheetMode = UI_MODE_DOCUMENT_DEFAULTS;
  HWND print = CreateWindowExW(0, u"#32770", u"Print", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HWND sheet = CreateWindowExW(0, u"#32770", u"Properties", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, print, nullptr,
                               nullptr, nullptr);
  SetWindowLongPtrW(sheet, DWLP_USER, reinterpret_cast<LONG_PTR>(main_));
  RunAbout(sheet, [&](HWND dialog) {
    Paint(dialog);
    const std::u16string text = ControlText(dialog, 1213);
    EXPECT_NE(text.find(u"(model data 1600).\n"), std::u16string::npos) << Narrow(text);
  });
  DestroyWindow(print);
}

TEST_F(AboutDialogTest, TheDocumentButtonOpensTheModelsDocumentWhenItExists) {
  // Table 29 names "VK4800QX.pdf", found from the current directory.
  WCHAR previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  const std::u16string folder = u"C:\\AboutDocs";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  RunAbout(opener_, [&](HWND dialog) {
    kp::click(GetDlgItem(dialog, 1353));
    kp::pump_until_idle();
  });
  EXPECT_TRUE(kp::shell_execute_history().empty()) << "no such document: nothing is opened";

  HANDLE file = CreateFileW(u"C:\\AboutDocs\\VK4800QX.pdf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "%PDF-1.4\n", 9, &written, nullptr);
  CloseHandle(file);
  RunAbout(opener_, [&](HWND dialog) {
    kp::click(GetDlgItem(dialog, 1353));
    kp::pump_until_idle();
  });
  const auto opened = kp::shell_execute_history();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].operation, u"open");
  EXPECT_EQ(opened[0].file, u"VK4800QX.pdf");
  SetCurrentDirectoryW(previous);
}

TEST_F(AboutDialogTest, EachAboutDialogKeepsItsOwnFonts) {
  // A second about dialog opened and closed while the first is open (two
  // sheets of one application) leaves the first one's fonts alive.
  RunAbout(opener_, [&](HWND first) {
    Paint(first);
    HWND title = GetDlgItem(first, 1215);
    auto before = reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0));
    ASSERT_TRUE(before);
    RunAbout(opener_, [&](HWND second) {
      Paint(second);
      EXPECT_NE(reinterpret_cast<HFONT>(SendDlgItemMessageW(second, 1215, WM_GETFONT, 0, 0)), before);
    });
    LOGFONTW font{};
    EXPECT_GT(GetObjectW(before, sizeof font, &font), 0) << "the first dialog's title font still exists";
    Paint(first);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0)), before);
  });
}

TEST(AboutFonts, FaceAndSizeStringsAndTheDialogsCharacterSet) {
  // Without the strings (the test program's own module has none of them)
  // the title is 18 points of Arial; the resource module's strings give 16.
  LOGFONTW font{};
  InitAboutFont(&font, TRUE, 96);
  ApplyFontStrings(GetModuleHandleW(nullptr), &font, TRUE, 96);
  EXPECT_EQ(font.lfHeight, -24);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Arial");
  InitAboutFont(&font, FALSE, 120);
  EXPECT_EQ(font.lfHeight, -15);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);

  // The dialog font's character set is taken over, except for the
  // double-byte sets.
  HWND label = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(label);
  for (const auto& [own, expected] : {std::pair<BYTE, BYTE>{204, 204}, {128, 0}, {129, 0}, {134, 0}, {136, 0}, {0, 0},
                                     {161, 161}}) {
    LOGFONTW dialogFont{};
    dialogFont.lfHeight = -11;
    dialogFont.lfCharSet = own;
    HFONT handle = CreateFontIndirectW(&dialogFont);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(handle), FALSE);
    LOGFONTW about{};
    InitAboutFont(&about, TRUE, 96);
    UseDialogFontCharset(label, &about);
    EXPECT_EQ(about.lfCharSet, expected) << int(own);
    SendMessageW(label, WM_SETFONT, 0, FALSE);
    DeleteObject(handle);
  }
  DestroyWindow(label);
}

}  // namespace
