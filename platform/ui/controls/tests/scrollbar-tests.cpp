// Scroll bar controls: what a click on each part and a dragged thumb tell
// the parent (the thumb staying where the parent put it), keys, and the
// values SetScrollInfo keeps.
#include "controls-test-support.h"

using namespace controls_test;
using kemaro::platform::click_at;
using kemaro::platform::press_key;

namespace {

class ScrollBarTest : public ControlTest {
 protected:
  HWND bar(DWORD style, int min, int max, UINT page, int pos, int id = 1501, RECT r = RECT{10, 10, 27, 210}) {
    HWND b = make(u"ScrollBar", u"", style, id, r);
    SCROLLINFO si{sizeof si, SIF_ALL, min, max, page, pos, 0};
    SetScrollInfo(b, SB_CTL, &si, TRUE);
    pump();
    notes();
    return b;
  }
  static Note scroll(UINT msg, int code, int high = 0) { return Note{msg, code, high}; }
};

TEST_F(ScrollBarTest, EachPartClickedAsksTheParentAndTheThumbStays) {
  HWND b = bar(SBS_VERT, 0, 100, 10, 50);
  const struct {
    const char* name;
    POINT at;
    int code;
  } cases[] = {
      {"up arrow", {8, 5}, SB_LINEUP},
      {"down arrow", {8, 195}, SB_LINEDOWN},
      {"track above the thumb", {8, 30}, SB_PAGEUP},
      {"track below the thumb", {8, 170}, SB_PAGEDOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click_at(b, c.at);
    pump();
    EXPECT_EQ(notes(), (std::vector<Note>{scroll(WM_VSCROLL, c.code), scroll(WM_VSCROLL, SB_ENDSCROLL)}));
    EXPECT_EQ(GetScrollPos(b, SB_CTL), 50) << "the owner moves the thumb, not the bar";
  }
  // The lParam names the bar.
  bool named = false;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_VSCROLL) named = reinterpret_cast<HWND>(lp) == b;
    return false;
  };
  click_at(b, POINT{8, 5});
  pump();
  EXPECT_TRUE(named);
  ui_test::handler() = nullptr;
}

TEST_F(ScrollBarTest, ADraggedThumbTracksAndEndsWithItsPositionAsSixteenBits) {
  // A horizontal bar whose range starts below zero: the high word carries
  // the position as a 16-bit value, so negative positions come out as such.
  HWND b = bar(SBS_HORZ, -100, 100, 0, -50, 1502, RECT{10, 10, 230, 27});
  RECT client;
  GetClientRect(b, &client);
  // Find the thumb: the first pixel column after the left arrow whose top
  // row differs from the track.
  const int y = client.bottom / 2;
  POINT screen{0, 0};
  int thumb_x = -1;
  for (int x = 20; x < client.right - 20 && thumb_x < 0; ++x) {
    PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump();
    auto got = notes();
    if (!got.empty() && got[0].code == SB_THUMBPOSITION) thumb_x = x;
  }
  ASSERT_GT(thumb_x, 0);
  (void)screen;
  PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(thumb_x, y));
  PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(thumb_x + 30, y));
  PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-500, y));
  PostMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(-500, y));
  pump();
  auto got = notes();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].code, SB_THUMBTRACK);
  EXPECT_GT(got[0].id, -50) << "dragged to the right";
  EXPECT_EQ(got[1], scroll(WM_HSCROLL, SB_THUMBTRACK, -100)) << "dragged past the left end";
  EXPECT_EQ(got[2], scroll(WM_HSCROLL, SB_THUMBPOSITION, -100));
  EXPECT_EQ(got[3], scroll(WM_HSCROLL, SB_ENDSCROLL, 0));
  EXPECT_EQ(GetScrollPos(b, SB_CTL), -50);
}

TEST_F(ScrollBarTest, KeysOnAFocusedBarAskForTheirRequestThenEnd) {
  HWND b = bar(SBS_VERT | WS_TABSTOP, 0, 10, 0, 5);
  SetFocus(b);
  const struct {
    UINT vk;
    int code;
  } cases[] = {{VK_DOWN, SB_LINEDOWN}, {VK_UP, SB_LINEUP},   {VK_NEXT, SB_PAGEDOWN},
               {VK_PRIOR, SB_PAGEUP},  {VK_HOME, SB_TOP},    {VK_END, SB_BOTTOM}};
  for (const auto& c : cases) {
    press_key(c.vk);
    pump();
    EXPECT_EQ(notes(), (std::vector<Note>{scroll(WM_VSCROLL, c.code), scroll(WM_VSCROLL, SB_ENDSCROLL)})) << c.vk;
  }
  EXPECT_EQ(GetScrollPos(b, SB_CTL), 5);
}

struct InfoCase {
  int min, max;
  UINT page;
  int pos;
  UINT want_page;
  int want_pos;
};

TEST_F(ScrollBarTest, TheValuesAreKeptInsideTheRange) {
  HWND b = bar(SBS_VERT, 0, 0, 0, 0);
  const InfoCase cases[] = {
      {0, 100, 10, 50, 10, 50},  {0, 100, 10, 95, 10, 91}, {0, 100, 0, 150, 0, 100}, {0, 9, 30, 5, 10, 0},
      {-20, 20, 0, -30, 0, -20}, {5, 1, 0, 3, 0, 5},
  };
  for (const InfoCase& c : cases) {
    SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
    const int answered = SetScrollInfo(b, SB_CTL, &si, TRUE);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(b, SB_CTL, &got));
    EXPECT_EQ(got.nPage, c.want_page) << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos;
    EXPECT_EQ(got.nPos, c.want_pos) << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos;
    EXPECT_EQ(answered, c.want_pos);
  }
  EXPECT_EQ(SetScrollPos(b, SB_CTL, 3, TRUE), 5) << "the previous position; 3 is below the range";
  int lo = 0, hi = 0;
  SetScrollRange(b, SB_CTL, 10, 20, TRUE);
  EXPECT_TRUE(GetScrollRange(b, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  EXPECT_EQ(GetScrollPos(b, SB_CTL), 10);
  // A window's own bars keep their values too.
  SCROLLINFO own{sizeof own, SIF_RANGE | SIF_POS, 0, 50, 0, 20, 0};
  SetScrollInfo(parent_, SB_VERT, &own, FALSE);
  EXPECT_EQ(GetScrollPos(parent_, SB_VERT), 20);
  EXPECT_EQ(GetScrollPos(parent_, SB_HORZ), 0);
  SCROLLINFO bad{0, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(b, SB_CTL, &bad));
  EXPECT_TRUE(notes().empty());
}

}  // namespace
