// Scroll bar controls: what a click on each part and a dragged thumb tell
// the parent (the thumb staying where the parent put it), keys, and the
// values SetScrollInfo keeps.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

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

// Where a bar's thumb is drawn: the pixels between the two arrows that
// differ from the empty track, as [first, last] along the bar (-1 when none).
struct Span {
  int first = -1, last = -1;
};

Span thumb_in(const kemaro::platform::WindowCapture& shot, RECT box, bool vert) {
  const int thickness = vert ? box.right - box.left : box.bottom - box.top;
  const int length = vert ? box.bottom - box.top : box.right - box.left;
  const int arrow = std::min(thickness, length / 2);
  auto at = [&](int along, int across) {
    return vert ? shot.at(box.left + across, box.top + along) : shot.at(box.left + along, box.top + across);
  };
  // The empty track is the scroll bar colour (the parent names no brush).
  const COLORREF c = GetSysColor(COLOR_SCROLLBAR);
  const uint32_t track = static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
  Span span;
  for (int along = arrow; along < length - arrow; ++along) {
    bool differs = false;
    for (int across = 0; across < thickness && !differs; ++across) {
      const uint32_t p = at(along, across);
      differs = (p & 0xFFFFFF) != track;
    }
    if (!differs) continue;
    if (span.first < 0) span.first = along;
    span.last = along;
  }
  return span;
}

// The pictures go to the test's data root, or to $KEMARO_CONTROLS_SHOTS
// (a folder) for a person to look at.
std::filesystem::path shot_path(const std::string& name) {
  const char* root = std::getenv("KEMARO_CONTROLS_SHOTS");
  if (!root) root = std::getenv("KEMARO_ROOT");
  return std::filesystem::path(root ? root : ".") / name;
}

// The thumb stands at the start of the track for the minimum, in its
// middle for the middle value and at its end for the maximum, on both
// kinds of bar: the control (SB_CTL) and a window's own bars.
TEST_F(ScrollBarTest, TheThumbIsDrawnWhereThePositionIsAlongTheTrack) {
  const struct {
    const char* name;
    int min, max;
    UINT page;
  } ranges[] = {{"0..100", 0, 100, 0}, {"-100..100", -100, 100, 0}, {"0..200 page 50", 0, 200, 50}};
  for (const auto& range : ranges) {
    const int top = range.max - std::max<int>(static_cast<int>(range.page) - 1, 0);
    const struct {
      const char* name;
      int pos;
    } places[] = {{"minimum", range.min}, {"middle", range.min + (top - range.min) / 2}, {"maximum", top}};
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(range.name) + " at the " + place.name);
      // Two controls and a window with both of its own bars, all at this value.
      HWND horz = bar(SBS_HORZ, range.min, range.max, range.page, place.pos, 1601, RECT{10, 10, 250, 27});
      HWND vert = bar(SBS_VERT, range.min, range.max, range.page, place.pos, 1602, RECT{270, 10, 287, 250});
      HWND own = make(u"Static", u"", WS_BORDER | WS_HSCROLL | WS_VSCROLL, 1603, RECT{10, 40, 250, 250});
      SCROLLINFO si{sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, range.min, range.max, range.page, place.pos, 0};
      SetScrollInfo(own, SB_HORZ, &si, TRUE);
      SetScrollInfo(own, SB_VERT, &si, TRUE);
      pump();
      const auto shot = kemaro::platform::capture_window(parent_);
      ASSERT_GT(shot.width, 0);
      std::string file = std::string("scroll-") + range.name + "-" + place.name + ".png";
      std::replace(file.begin(), file.end(), ' ', '-');
      kemaro::platform::screenshot(parent_, shot_path(file));
      // Each bar's box in the capture of the parent (whose picture starts at
      // its window rectangle).
      RECT frame;
      GetWindowRect(parent_, &frame);
      auto in_shot = [&](HWND h) {
        RECT r;
        GetWindowRect(h, &r);
        OffsetRect(&r, -frame.left, -frame.top);
        return r;
      };
      RECT own_box = in_shot(own), own_client;
      GetClientRect(own, &own_client);
      POINT origin{0, 0};
      ClientToScreen(own, &origin);
      origin.x -= frame.left;
      origin.y -= frame.top;
      const struct {
        const char* name;
        RECT box;
        bool vertical;
      } bars[] = {
          {"horizontal control", in_shot(horz), false},
          {"vertical control", in_shot(vert), true},
          {"window's horizontal bar",
           RECT{origin.x, origin.y + own_client.bottom, origin.x + own_client.right, own_box.bottom - 1}, false},
          {"window's vertical bar",
           RECT{origin.x + own_client.right, origin.y, own_box.right - 1, origin.y + own_client.bottom}, true},
      };
      for (const auto& b : bars) {
        SCOPED_TRACE(b.name);
        const int thickness = b.vertical ? b.box.right - b.box.left : b.box.bottom - b.box.top;
        const int length = b.vertical ? b.box.bottom - b.box.top : b.box.right - b.box.left;
        ASSERT_GE(thickness, 16);
        const int arrow = std::min(thickness, length / 2);
        const Span thumb = thumb_in(shot, b.box, b.vertical);
        ASSERT_GE(thumb.first, 0) << "a thumb is drawn";
        const int track_start = arrow, track_end = length - arrow - 1;
        if (place.pos == range.min) {
          EXPECT_EQ(thumb.first, track_start) << "against the back arrow";
          EXPECT_LT(thumb.last, (track_start + track_end) / 2);
        } else if (place.pos == top) {
          EXPECT_EQ(thumb.last, track_end) << "against the forward arrow";
          EXPECT_GT(thumb.first, (track_start + track_end) / 2);
        } else {
          EXPECT_NEAR((thumb.first + thumb.last) / 2.0, (track_start + track_end) / 2.0, 2.0) << "in the middle";
        }
      }
      DestroyWindow(horz);
      DestroyWindow(vert);
      DestroyWindow(own);
      pump();
    }
  }
}

// SetScrollInfo takes any range (only SetScrollRange refuses one wider
// than 0x7FFFFFFF): the widest ones are drawn and dragged like any other,
// the thumb at the start, the middle and the end.
TEST_F(ScrollBarTest, TheWidestRangesAreDrawnAndDragged) {
  constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  const struct {
    const char* name;
    int min, max, pos;
    int where;  // -1 the start, 0 the middle, 1 the end
  } cases[] = {
      {"0..max at 0", 0, hi, 0, -1},       {"0..max in the middle", 0, hi, hi / 2, 0},
      {"0..max at max", 0, hi, hi, 1},     {"min..max at min", lo, hi, lo, -1},
      {"min..max at 0", lo, hi, 0, 0},     {"min..max at max", lo, hi, hi, 1},
      {"min..0 in the middle", lo, 0, lo / 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = bar(SBS_HORZ, c.min, c.max, 0, c.pos, 1604, RECT{10, 10, 250, 27});
    EXPECT_EQ(GetScrollPos(b, SB_CTL), c.pos);
    RECT frame, box;
    GetWindowRect(parent_, &frame);
    GetWindowRect(b, &box);
    OffsetRect(&box, -frame.left, -frame.top);
    const Span thumb = thumb_in(kemaro::platform::capture_window(parent_), box, false);
    ASSERT_GE(thumb.first, 0);
    const int arrow = box.bottom - box.top, length = box.right - box.left;
    if (c.where < 0) EXPECT_EQ(thumb.first, arrow);
    if (c.where > 0) EXPECT_EQ(thumb.last, length - arrow - 1);
    if (c.where == 0) EXPECT_NEAR((thumb.first + thumb.last) / 2.0, (length - 1) / 2.0, 2.0);
    // Dragged past the left end: the minimum.
    const int y = (box.bottom - box.top) / 2;
    PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.first + thumb.last) / 2, y));
    PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, y));
    PostMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(0, y));
    pump();
    const auto got = notes();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), scroll(WM_HSCROLL, SB_ENDSCROLL, 0));
    if (c.where >= 0) EXPECT_EQ(got.front().code, SB_THUMBTRACK) << "the thumb moved";
    DestroyWindow(b);
    pump();
  }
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
