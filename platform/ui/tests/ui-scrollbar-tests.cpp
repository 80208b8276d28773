// A window's standard scroll bars: SetScrollInfo shows one while its range
// is more than a page, it stands in the frame beside the client area, looks
// like the scroll bar control, and a person working it with the mouse makes
// the window hear WM_VSCROLL / WM_HSCROLL as Windows sends them.
#include "ui-test-support.h"

using namespace ui_test;
using kemaro::platform::pump_until_idle;

namespace {

std::vector<std::string> scrolls_of(HWND hwnd) {
  std::vector<std::string> out;
  for (const auto& s : seen_copy()) {
    if (s.hwnd != hwnd || (s.message != WM_VSCROLL && s.message != WM_HSCROLL)) continue;
    std::string line = s.message == WM_VSCROLL ? "V " : "H ";
    line += std::to_string(LOWORD(s.wparam));
    if (LOWORD(s.wparam) == SB_THUMBTRACK || LOWORD(s.wparam) == SB_THUMBPOSITION)
      line += " at " + std::to_string(HIWORD(s.wparam));
    if (s.lparam) line += " from a control";
    out.push_back(line);
  }
  return out;
}

uint32_t rgb(int colour) {
  const COLORREF c = GetSysColor(colour);
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST_F(WindowTest, SetScrollInfoShowsTheBarInTheFrameWhileTheRangeIsMoreThanAPage) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  HWND area = child(main, 3401, {10, 10, 210, 160});
  RECT client{};
  GetClientRect(area, &client);
  EXPECT_EQ(client.right, 200);
  struct Step {
    int max;
    UINT page;
    UINT mask;
    bool shown;
  } steps[] = {
      {99, 10, SIF_RANGE | SIF_PAGE, true},
      {9, 10, SIF_RANGE | SIF_PAGE, false},                    // all of it fits: hidden
      {9, 10, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, true},  // kept, disabled
      {0, 0, SIF_RANGE | SIF_PAGE, false},
  };
  for (const Step& s : steps) {
    clear_seen();
    SCROLLINFO si{sizeof si, s.mask, 0, s.max, s.page, 0, 0};
    SetScrollInfo(area, SB_VERT, &si, TRUE);
    EXPECT_EQ((GetWindowLongPtrW(area, GWL_STYLE) & WS_VSCROLL) != 0, s.shown) << s.max;
    GetClientRect(area, &client);
    EXPECT_EQ(client.right, s.shown ? 200 - GetSystemMetrics(SM_CXVSCROLL) : 200) << s.max;
    // The window hears its new client size when the bar comes or goes.
    auto sizes = messages_of(area, {WM_SIZE});
    EXPECT_EQ(sizes.size(), 1u) << s.max;
  }
}

TEST_F(WindowTest, ThePersonWorksAStandardBarWithTheMouse) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  HWND area = child(main, 3402, {10, 10, 210, 177}, WS_CHILD | WS_VISIBLE | WS_BORDER);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(area, SB_VERT, &si, TRUE);
  RECT client{};
  GetClientRect(area, &client);
  ASSERT_EQ(client.right, 200 - 2 - 17);
  ASSERT_EQ(client.bottom, 167 - 2);
  pump_until_idle();
  // The bar looks like the scroll bar control: raised arrow boxes at its
  // ends in the button face, the track in the scroll bar colour.
  const auto shot = kemaro::platform::capture_window(area);
  ASSERT_EQ(shot.width, 200);
  const int bar_x = 1 + client.right + 8;  // the border, the client area, into the bar
  EXPECT_EQ(shot.at(1 + client.right + 2, 4) & 0xFFFFFF, rgb(COLOR_BTNFACE));
  EXPECT_EQ(shot.at(bar_x, 1 + 100) & 0xFFFFFF, rgb(COLOR_SCROLLBAR));
  EXPECT_EQ(shot.at(1 + client.right, 1 + 1) & 0xFFFFFF, rgb(COLOR_BTNHIGHLIGHT));

  const int x = client.right + 8;  // in the bar, in client coordinates
  struct Case {
    const char* name;
    POINT from, to;  // `to` differs for a drag
    std::vector<std::string> want;
  } cases[] = {
      {"the down arrow", {x, client.bottom - 5}, {x, client.bottom - 5}, {"V 1", "V 8"}},
      {"the up arrow", {x, 5}, {x, 5}, {"V 0", "V 8"}},
      {"the track below the thumb", {x, 120}, {x, 120}, {"V 3", "V 8"}},
      // The thumb (13 pixels at 17 while at 0) grabbed 3 pixels into it and
      // dragged to the end in four moves: its 118 pixels of travel stand
      // for the 90 positions a page of 10 leaves of 0..99.
      {"the thumb dragged", {x, 20}, {x, 151}, {"V 5 at 24", "V 5 at 50", "V 5 at 75", "V 5 at 90", "V 4 at 90", "V 8"}},
  };
  for (const Case& c : cases) {
    clear_seen();
    const bool drag = c.from.x != c.to.x || c.from.y != c.to.y;
    ASSERT_TRUE(drag ? kemaro::platform::drag(area, c.from, c.to) : kemaro::platform::click_at(area, c.from)) << c.name;
    pump_until_idle();
    EXPECT_EQ(scrolls_of(area), c.want) << c.name;
    // The client area heard no button of it.
    EXPECT_TRUE(messages_of(area, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty()) << c.name;
    EXPECT_EQ(GetCapture(), nullptr) << c.name;
  }
  // A click in the client area stays the client's.
  clear_seen();
  kemaro::platform::click_at(area, POINT{20, 20});
  pump_until_idle();
  EXPECT_TRUE(scrolls_of(area).empty());
  EXPECT_EQ(messages_of(area, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

}  // namespace
