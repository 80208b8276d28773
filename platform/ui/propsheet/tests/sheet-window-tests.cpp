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

}  // namespace
