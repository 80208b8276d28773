// Focus, activation, enabled and shown states, and geometry.
#include "ui-test-support.h"

using namespace ui_test;
using kemaro::platform::pump_until_idle;

namespace {

// SetFocus has to switch the focus before it sends WM_KILLFOCUS, so a window that calls GetFocus
// while losing the focus gets the new holder, not itself.
TEST_F(WindowTest, TheLoserOfTheFocusAlreadySeesTheWinner) {
  HWND dialog = top(u"dialog", WS_POPUP | WS_VISIBLE);
  HWND edit = child(dialog, 1010, {0, 0, 50, 20});
  HWND next = child(dialog, 1184, {0, 30, 50, 50});
  HWND focus_in_kill = nullptr;
  // The handler only observes: it returns false for each message, so nothing is answered here.
  handler() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_KILLFOCUS && h == edit) focus_in_kill = GetFocus();
    return false;
  };
  SetFocus(edit);
  // The first SetFocus sends focus messages too. They are dropped here so that the order below
  // holds only those of the second call.
  clear_seen();
  EXPECT_EQ(SetFocus(next), edit);
  EXPECT_EQ(focus_in_kill, next);
  auto all = seen_copy();
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : all) {
    if (s.message == WM_KILLFOCUS || s.message == WM_SETFOCUS) order.emplace_back(s.hwnd, s.message);
  }
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{edit, WM_KILLFOCUS}, {next, WM_SETFOCUS}}));
  EXPECT_EQ(GetFocus(), next);
}

// EnableWindow answers whether the window was disabled before the call, not whether the call
// succeeded.
TEST_F(WindowTest, DisablingTakesTheFocusAndAnswersThePreviousState) {
  HWND dialog = top(u"dialog", WS_POPUP | WS_VISIBLE);
  HWND edit = child(dialog, 1, {0, 0, 50, 20});
  SetFocus(edit);
  clear_seen();
  struct Step {
    HWND window;
    BOOL enable;
    BOOL answer;  // nonzero when it was disabled before
  };
  // The dialog starts enabled, so the answers run FALSE, TRUE, TRUE, FALSE. Only the first and
  // third steps change its state, which is why just two WM_ENABLE are expected for four calls.
  const Step steps[] = {{dialog, FALSE, FALSE}, {dialog, FALSE, TRUE}, {dialog, TRUE, TRUE}, {dialog, TRUE, FALSE}};
  for (const Step& s : steps) EXPECT_EQ(EnableWindow(s.window, s.enable) != 0, s.answer != 0);
  // Disabling the parent of the focus window took the focus away.
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(messages_of(dialog, {WM_ENABLE}), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
  EXPECT_EQ(messages_of(edit, {WM_KILLFOCUS}), (std::vector<UINT>{WM_KILLFOCUS}));
  // A disabled window takes no focus.
  EnableWindow(edit, FALSE);
  // Null alone proves little, since nothing had the focus before this call either. The GetFocus
  // check that follows shows the refusal.
  EXPECT_EQ(SetFocus(edit), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(edit));
}

TEST_F(WindowTest, ShowingActivatesAndHidingGivesActivationBack) {
  HWND main = top(u"main", WS_OVERLAPPEDWINDOW);
  // ShowWindow answers whether the window was visible before. This one was created without
  // WS_VISIBLE, so FALSE is the right answer and no failure.
  EXPECT_FALSE(ShowWindow(main, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), main);  // activation gives the focus to the window
  HWND popup = top(u"popup", WS_POPUP, {0, 0, 40, 40}, main);
  ShowWindow(popup, SW_SHOWNORMAL);
  EXPECT_EQ(GetActiveWindow(), popup);
  EXPECT_EQ(GetLastActivePopup(main), popup);
  EXPECT_TRUE(ShowWindow(popup, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetLastActivePopup(main), main);  // a hidden pop-up does not count
  // WM_ACTIVATE tells each side about the other.
  auto all = seen_copy();
  bool deactivated_for_popup = false;
  for (auto& s : all) {
    // For WM_ACTIVATE the low word of wparam gives the new state and lparam the other window, here
    // the one that takes over the activation.
    if (s.hwnd == main && s.message == WM_ACTIVATE && LOWORD(s.wparam) == WA_INACTIVE &&
        reinterpret_cast<HWND>(s.lparam) == popup)
      deactivated_for_popup = true;
  }
  EXPECT_TRUE(deactivated_for_popup);
  // A visible child of a hidden parent is not visible.
  HWND kid = child(popup, 3, {0, 0, 5, 5});
  EXPECT_FALSE(IsWindowVisible(kid));
  // The style bit is the child's own and stays set, while IsWindowVisible also asks the parents.
  // Code that needs the window's own state must read the style.
  EXPECT_TRUE(GetWindowLongPtrW(kid, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowTest, CoordinatesMapBetweenScreenWindowsAndClients) {
  HWND main = top(u"main", WS_POPUP | WS_BORDER | WS_VISIBLE, {100, 50, 300, 250});  // 1-pixel border
  // Rectangles are left, top, right, bottom, and a child's are relative to the parent's client
  // area. On screen the child starts at 100 + 1 + 20 = 121 and 50 + 1 + 30 = 81. The parent is 200
  // wide, less two borders: 198.
  HWND kid = child(main, 9, {20, 30, 80, 90});
  RECT r;
  GetWindowRect(kid, &r);
  EXPECT_EQ(r.left, 121);
  EXPECT_EQ(r.top, 81);
  GetClientRect(main, &r);
  EXPECT_EQ(r.right, 198);
  struct Case {
    POINT in;
    HWND from, to;
    POINT out;
  };
  // A null window stands for the screen. Between child and parent only the child's offset counts:
  // 5 + 20 = 25 and 5 + 30 = 35.
  const Case cases[] = {
      {{0, 0}, kid, nullptr, {121, 81}},
      {{121, 81}, nullptr, kid, {0, 0}},
      {{5, 5}, kid, main, {25, 35}},
      {{25, 35}, main, kid, {5, 5}},
  };
  for (const Case& c : cases) {
    POINT p = c.in;
    MapWindowPoints(c.from, c.to, &p, 1);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
  }
  // The point is in the parent's client coordinates and falls in the child, which spans 20 to 80
  // by 30 to 90.
  POINT p{30, 40};
  EXPECT_EQ(ChildWindowFromPoint(main, p), kid);
  EXPECT_EQ(ChildWindowFromPoint(main, POINT{5, 5}), main);
  EXPECT_EQ(ChildWindowFromPoint(main, POINT{500, 5}), nullptr);
  // This call takes screen coordinates: 125, 85 is 4, 4 inside the child.
  EXPECT_EQ(WindowFromPoint(POINT{125, 85}), kid);
  EnableWindow(kid, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{125, 85}), main);  // a disabled child is not hit
  EXPECT_EQ(ChildWindowFromPointEx(main, p, CWP_SKIPDISABLED), main);

  // Moving and sizing report WM_SIZE and WM_MOVE.
  clear_seen();
  // MoveWindow takes a width and height, not a right and bottom edge. Position and size both
  // change here, from 60 by 60 to 30 by 40, so both WM_SIZE and WM_MOVE are due.
  ASSERT_TRUE(MoveWindow(kid, 10, 10, 30, 40, TRUE));
  EXPECT_EQ(messages_of(kid, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  GetClientRect(kid, &r);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
}

}  // namespace
