// Message boxes as windows: an owned pop-up with the text and its buttons,
// up (and painted) while the responder answers, its owner disabled
// meanwhile; a box for a window that does not exist is refused.
#include "kemaro/ui-responder.h"
#include "ui-test-support.h"

using namespace ui_test;

namespace {

// Filled inside the responder and checked once MessageBoxW has returned, because the box's window
// is gone by then. If the responder never ran, box stays null and the case stops at its ASSERT.
struct SeenBox {
  HWND box = nullptr;
  HWND owner_of_box = nullptr;
  bool owner_enabled = true;
  bool other_enabled = true;
  std::u16string caption;
  std::vector<int> buttons;
  uint32_t caption_pixel = 0;
};

TEST_F(WindowTest, AMessageBoxIsAnOwnedWindowWhileItsResponderAnswers) {
  kemaro::platform::reset_message_boxes();
  HWND main = top(u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND other = top(u"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND kid = child(main, 3, {0, 0, 10, 10});
  struct Case {
    const char* name;
    HWND owner;
    UINT flags;
    bool owner_disabled, other_disabled;
  };
  // The first owner is a child, yet main is the window expected to be disabled. Without an owner,
  // MB_TASKMODAL disables both top-level windows, while a plain MB_OK box disables neither.
  const Case cases[] = {
      {"owned by a child's window", kid, MB_YESNOCANCEL | MB_ICONQUESTION, true, false},
      {"task modal without owner", nullptr, MB_OKCANCEL | MB_TASKMODAL, true, true},
      {"application modal without owner", nullptr, MB_OK, false, false},
  };
  for (const Case& c : cases) {
    SeenBox seen_box;
    // The lambda holds this round's seen_box by reference, so a new responder is installed in
    // every round before MessageBoxW is called.
    kemaro::platform::set_message_box_responder([&](const kemaro::platform::MessageBoxRecord& r) {
      seen_box.box = kemaro::platform::find_top_level(r.caption, u"#32770");
      seen_box.owner_of_box = GetWindow(seen_box.box, GW_OWNER);
      seen_box.owner_enabled = IsWindowEnabled(main);
      seen_box.other_enabled = IsWindowEnabled(other);
      WCHAR text[64];
      GetWindowTextW(seen_box.box, text, 64);
      seen_box.caption = text;
      // The buttons in the order the box shows them, after its text.
      for (HWND c = GetWindow(seen_box.box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        WCHAR cls[16];
        GetClassNameW(c, cls, 16);
        // The box's text is a child window too, so the class name picks out the buttons. Pushing
        // ids in sibling order makes the later comparison check their order as well.
        if (std::u16string(cls) == u"Button") seen_box.buttons.push_back(GetDlgCtrlID(c));
      }
      auto shot = kemaro::platform::capture_window(seen_box.box);
      if (shot.width > 10) seen_box.caption_pixel = shot.at(10, 8);
      return IDCANCEL;
    });
    const int answer = MessageBoxW(c.owner, u"Replace the file?", u"Question box", c.flags);
    // MB_OKCANCEL is 1 and MB_YESNOCANCEL is 3, so bit 0 is set in both and the responder's
    // IDCANCEL comes back. MB_OK is 0 and has no cancel button, so IDOK is expected although the
    // responder said IDCANCEL.
    EXPECT_EQ(answer, c.flags & MB_OKCANCEL || (c.flags & MB_TYPEMASK) == MB_YESNOCANCEL ? IDCANCEL : IDOK) << c.name;
    ASSERT_TRUE(seen_box.box) << c.name;
    EXPECT_EQ(seen_box.caption, u"Question box") << c.name;
    EXPECT_EQ(seen_box.owner_of_box, c.owner ? main : nullptr) << c.name;
    EXPECT_EQ(!seen_box.owner_enabled, c.owner_disabled) << c.name;
    EXPECT_EQ(!seen_box.other_enabled, c.other_disabled) << c.name;
    EXPECT_EQ(seen_box.buttons, kemaro::platform::message_box_buttons(c.flags)) << c.name;
    // It was painted: its active caption is there.
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    // A COLORREF keeps red in its low byte, whereas the captured pixel has red in bits 16 to 23,
    // so the channels are rearranged before comparing.
    EXPECT_EQ(seen_box.caption_pixel, (GetRValue(caption) << 16u) | (GetGValue(caption) << 8u) | GetBValue(caption))
        << c.name;
    // Gone afterwards, and everything enabled again.
    EXPECT_FALSE(IsWindow(seen_box.box)) << c.name;
    EXPECT_TRUE(IsWindowEnabled(main)) << c.name;
    EXPECT_TRUE(IsWindowEnabled(other)) << c.name;
  }
  kemaro::platform::reset_message_boxes();
}

TEST_F(WindowTest, AMessageBoxForAWindowThatDoesNotExistIsRefused) {
  kemaro::platform::reset_message_boxes();
  HWND gone = top(u"gone");
  DestroyWindow(gone);
  for (HWND owner : {gone, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234))}) {
    // Cleared so that the error read below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(owner, u"text", u"caption", MB_OK), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  // A refused box must leave no record. This relies on the reset at the start of the test.
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());
}

}  // namespace
