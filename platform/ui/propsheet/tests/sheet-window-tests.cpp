// A property sheet as a window among others: the focus coming back after a
// message box or dialog a page opened, the wizard's buttons painted after a
// change of page, and the sheet's icons.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kemaro/ui-responder.h"
#include "propsheet-support.h"

using namespace sheet_test;
using kemaro::platform::pump_until_idle;

namespace {

using Step = std::function<void(HWND)>;

std::u16string text_of(HWND w) {
  wchar_t text[128] = {};
  GetWindowTextW(w, reinterpret_cast<LPWSTR>(text), 128);
  return std::u16string(reinterpret_cast<char16_t*>(text));
}

INT_PTR CALLBACK plain_dialog_proc(HWND h, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) return EndDialog(h, LOWORD(w));
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// What a page opens while a person types into it.
enum class Opens { message_box, dialog_box };

class SheetFocusTest : public SheetTest, public ::testing::WithParamInterface<Opens> {};

// A person types into the Name edit of the first page, the page opens a box
// (a message box, or a dialog of its own), the box is answered, and the
// person goes on typing: the keys land in the same edit.
TEST_P(SheetFocusTest, KeysAfterABoxOwnedByAPageReachTheEditThatHadTheFocus) {
  const Opens opens = GetParam();
  kemaro::platform::reset_message_boxes();
  kemaro::platform::script_message_box_answers({IDOK});
  HWND edit = nullptr;
  HWND focus_after = nullptr;
  // The dialog the page opens is answered by a person pressing its OK.
  if (opens == Opens::dialog_box) {
    kemaro::platform::on_modal_idle(u"Check the name", [](HWND dialog) {
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(dialog, IDOK)));
    });
  }
  script({[&](HWND sheet) {
            edit = GetDlgItem(current_page(sheet), 1001);
            ASSERT_TRUE(edit);
            ASSERT_TRUE(kemaro::platform::click(edit));
            ASSERT_TRUE(kemaro::platform::type_text(u"Ka"));
          },
          [&](HWND sheet) {
            ASSERT_EQ(GetFocus(), edit);
            HWND page = current_page(sheet);
            if (opens == Opens::message_box) {
              EXPECT_EQ(MessageBoxW(page, u"The name is long.", u"Printer", MB_OK | MB_ICONEXCLAMATION), IDOK);
            } else {
              EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(400), page, plain_dialog_proc, 0), IDOK);
            }
            focus_after = GetFocus();
            ASSERT_TRUE(kemaro::platform::type_text(u"mero"));
          },
          [&](HWND sheet) {
            EXPECT_EQ(focus_after, edit);
            EXPECT_EQ(text_of(edit), u"Kamero");
            EXPECT_EQ(GetActiveWindow(), sheet);
            press(sheet, IDCANCEL);
          }},
         u"Printer Properties");
  regular({page_record(module_, 200), page_record(module_, 201)});
  EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
  kemaro::platform::reset_message_boxes();
}

INSTANTIATE_TEST_SUITE_P(Boxes, SheetFocusTest, ::testing::Values(Opens::message_box, Opens::dialog_box),
                         [](const auto& info) {
                           return std::string(info.param == Opens::message_box ? "MessageBox" : "DialogBox");
                         });

// ---- the wizard's buttons after a change of page -------------------------------------

INT_PTR run_wizard(HINSTANCE module, HWND owner) {
  std::vector<PROPSHEETPAGEW> pages;
  for (int id : {3001, 3002, 3003, 3004}) pages.push_back(page_record(module, id));
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
  h.hwndParent = owner;
  h.hInstance = module;
  h.pszCaption = u"FW UpdateTool";
  h.nPages = static_cast<UINT>(pages.size());
  h.ppsp = pages.data();
  return PropertySheetW(&h);
}

// Whether two shown children of `parent` cover the point (in the parent's
// window coordinates): there the one painted last shows, whichever it is.
bool under_two_children(HWND parent, int x, int y) {
  RECT frame{};
  GetWindowRect(parent, &frame);
  const POINT at{frame.left + x, frame.top + y};
  int covering = 0;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    if (IsWindowVisible(c) && PtInRect(&r, at)) ++covering;
  }
  return covering >= 2;
}

// What a window shows now, against what it shows once all of it is painted
// afresh: the pixels that differ.
int stale_pixels(HWND sheet, const char* shot_name) {
  pump_until_idle();
  const auto before = kemaro::platform::capture_window(sheet);
  if (const char* root = std::getenv("KEMARO_ROOT"))
    kemaro::platform::screenshot(sheet, std::filesystem::path(root) / shot_name);
  if (const char* extra = std::getenv("KEMARO_PROPSHEET_SHOTS"))
    kemaro::platform::screenshot(sheet, std::filesystem::path(extra) / shot_name);
  RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  pump_until_idle();
  const auto after = kemaro::platform::capture_window(sheet);
  if (before.width != after.width || before.height != after.height) return -1;
  int differ = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (before.at(x, y) != after.at(x, y) && !under_two_children(sheet, x, y)) ++differ;
  return differ;
}

TEST_F(SheetTest, WizardShowsAllItsButtonsAfterEveryChangeOfPage) {
  // Through Next, a jump by PSN_WIZNEXT to the last page (where Finish takes
  // Next's place) and Back: after each, the wizard on the screen is the
  // wizard painted afresh.
  answers()[{3002, PSN_WIZNEXT}] = 3004;
  page_action() = [](HWND page, UINT code) {
    if (code == PSN_SETACTIVE && page_id(page) == 3004)
      PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_FINISH);
  };
  auto check = [](const char* name) {
    return [name](HWND sheet) {
      SCOPED_TRACE(name);
      HWND cancel = GetDlgItem(sheet, IDCANCEL);
      ASSERT_TRUE(cancel);
      EXPECT_TRUE(IsWindowVisible(cancel));
      EXPECT_EQ(stale_pixels(sheet, name), 0);
    };
  };
  script({check("wizard-first.png"), [](HWND sheet) { press(sheet, PSH_IDC_NEXT); }, check("wizard-next.png"),
          [](HWND sheet) { press(sheet, PSH_IDC_NEXT); }, check("wizard-jump.png"),
          [](HWND sheet) { press(sheet, PSH_IDC_BACK); }, check("wizard-back.png"),
          [](HWND sheet) { press(sheet, IDCANCEL); }});
  EXPECT_EQ(run_wizard(module_, main_), 0);
  EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
}

// ---- the sheet's icon ----------------------------------------------------------------

TEST_F(SheetTest, TheSheetsIconIsTheWindowsIconForEachWayOfGivingIt) {
  const std::vector<BYTE> and_mask(16 * 16 / 8, 0), colour(16 * 16 * 4, 0x60);
  HICON own = CreateIcon(nullptr, 16, 16, 1, 32, and_mask.data(), colour.data());
  ASSERT_TRUE(own);
  // The module's icon is loaded by the sheet: any handle of it will do.
  HICON const from_module = reinterpret_cast<HICON>(static_cast<INT_PTR>(-1));
  struct Case {
    const char* name;
    DWORD flags;
    HICON handle;
    LPCWSTR id;
    HICON expected;
  } const cases[] = {
      {"no icon", 0, nullptr, nullptr, nullptr},
      {"PSH_USEHICON", PSH_USEHICON, own, nullptr, own},
      {"PSH_USEICONID", PSH_USEICONID, nullptr, MAKEINTRESOURCEW(150), from_module},
      {"PSH_USEICONID naming no icon", PSH_USEICONID, nullptr, MAKEINTRESOURCEW(151), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HICON big = nullptr, small = nullptr, small2 = nullptr;
    script({[&](HWND sheet) {
              big = reinterpret_cast<HICON>(SendMessageW(sheet, WM_GETICON, ICON_BIG, 0));
              small = reinterpret_cast<HICON>(SendMessageW(sheet, WM_GETICON, ICON_SMALL, 0));
              small2 = reinterpret_cast<HICON>(SendMessageW(sheet, WM_GETICON, ICON_SMALL2, 0));
              press(sheet, IDCANCEL);
            }},
           u"Printer Properties");
    std::vector<PROPSHEETPAGEW> pages{page_record(module_, 200)};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | c.flags;
    h.hwndParent = main_;
    h.hInstance = module_;
    if (c.flags & PSH_USEHICON) h.hIcon = c.handle;
    else h.pszIcon = c.id;
    h.pszCaption = u"Printer";
    h.nPages = 1;
    h.ppsp = pages.data();
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    EXPECT_EQ(small, big);
    EXPECT_EQ(small2, big);
    if (c.expected == from_module) {
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(big, &info));
      BITMAP bm{};
      ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bm, &bm));
      EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));  // LoadIcon's size
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    } else {
      EXPECT_EQ(big, c.expected);
    }
    kemaro::platform::reset_ui_driver();
  }
  DestroyIcon(own);
}

}  // namespace
