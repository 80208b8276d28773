// The common controls driven as a person would: clicks on up-down arrows
// and trackbar channels, dragged thumbs, keys; the parent records what it
// is told (WM_NOTIFY contents as they arrive, then the scroll messages),
// and the orders are compared as tables.
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "../../controls/tests/controls-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::press_key;

namespace {

// One thing the parent heard: WM_NOTIFY (code, iPos, iDelta) or a scroll
// message (request, high word as 16 bits, 0).
struct Heard {
  UINT message;
  int code;
  int a;
  int b;
  // Vectors of Heard compare element by element through this, so a missing, extra or reordered
  // message fails a test as surely as a wrong value.
  bool operator==(const Heard& o) const {
    return message == o.message && code == o.code && a == o.a && b == o.b;
  }
};
std::ostream& operator<<(std::ostream& out, const Heard& h) {
  return out << "(" << h.message << ", " << h.code << ", " << h.a << ", " << h.b << ")";
}
Heard delta(int pos, int d) { return Heard{WM_NOTIFY, static_cast<int>(UDN_DELTAPOS), pos, d}; }
// The position is left at 0 for the trackbar's line, page, top, bottom and end codes, whose high
// word the tests expect to be zero; thumb codes and the up-down's messages carry one.
Heard vscroll(int code, int pos = 0) { return Heard{WM_VSCROLL, code, pos, 0}; }
Heard hscroll(int code, int pos = 0) { return Heard{WM_HSCROLL, code, pos, 0}; }

// SetUp puts a handler on the parent that fills heard_, a test provokes the control, and take()
// hands over what arrived since the previous take(). The other members carry side details of the
// last messages or steer the parent's answer.
class CommonControlTest : public controls_test::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // The handler captures this and is stored outside the fixture, so TearDown has to remove it
    // before the fixture goes away.
    ui_test::handler() = [this](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
      if (h != parent_) return false;
      if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        // Any other notification code falls through to the final return, so it is neither recorded
        // nor answered here.
        if (hdr->code == UDN_DELTAPOS) {
          const auto* nm = reinterpret_cast<const NMUPDOWN*>(lp);
          heard_.push_back(delta(nm->iPos, nm->iDelta));
          // The sender's id travels twice, in wParam and in the header, and both have to agree
          // with the id of the window that hwndFrom names.
          EXPECT_EQ(hdr->idFrom, wp);
          EXPECT_EQ(static_cast<int>(hdr->idFrom), GetDlgCtrlID(hdr->hwndFrom));
          *result = veto_ ? 1 : 0;
          // Returning true makes *result the answer to the control; a 1 there refuses the step.
          return true;
        }
      }
      if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        // The high word is read as signed: -19 travels as 0xFFED and without the SHORT cast would
        // be recorded as 65517.
        heard_.push_back(Heard{msg, LOWORD(wp), static_cast<SHORT>(HIWORD(wp)), 0});
        scroll_from_ = reinterpret_cast<HWND>(lp);
        // The sender is asked while it is still waiting for the parent, which shows whether it
        // moved before it told. TBM_GETPOS is a trackbar message, so the entry has a meaning only
        // when a trackbar is the sender.
        pos_at_notice_.push_back(static_cast<int>(SendMessageW(scroll_from_, TBM_GETPOS, 0, 0)));
      }
      return false;
    };
  }
  void TearDown() override {
    // The handler goes first, so that messages arriving during the base class's own tear-down no
    // longer reach this object.
    ui_test::handler() = nullptr;
    ControlTest::TearDown();
  }
  // Pumping comes first because clicks and keys may still be queued. A call whose result is
  // dropped serves to discard the messages of the set-up. pos_at_notice_ is not cleared here; a
  // test that compares it clears it itself.
  std::vector<Heard> take() {
    pump();
    auto out = heard_;
    heard_.clear();
    return out;
  }

  // The string must hold exactly one character, since the text is expected to grow by one, and the
  // edit must already have the focus because type_text is given no window.
  void type_text_into(HWND edit, const char16_t* extra) {
    const std::u16string before = text_of(edit);
    kemaro::platform::type_text(extra);
    pump();
    EXPECT_EQ(text_of(edit).size(), before.size() + 1);
  }

  std::vector<Heard> heard_;
  // One entry per scroll message, in the order of arrival.
  std::vector<int> pos_at_notice_;
  HWND scroll_from_ = nullptr;
  bool veto_ = false;
};

TEST_F(CommonControlTest, InitCommonControlsExChecksItsSize) {
  // The structure is two DWORDs, 8 bytes, so a stated size of 4 has to be refused.
  INITCOMMONCONTROLSEX bad{4, ICC_WIN95_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&bad));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  InitCommonControls();  // again: the classes stay registered
  for (const char16_t* cls : {PROGRESS_CLASSW, UPDOWN_CLASSW, TRACKBAR_CLASSW, WC_TABCONTROLW, WC_IPADDRESSW,
                              WC_LISTVIEWW, WC_HEADERW, WC_TREEVIEWW, TOOLTIPS_CLASSW}) {
    WNDCLASSEXW wc{};
    // GetClassInfoExW needs the structure's size filled in before the call.
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(cls), &wc));
  }
}

TEST_F(CommonControlTest, TheModuleHandsOutItsInitialisers) {
  HMODULE module = LoadLibraryW(u"COMCTL32.DLL");
  ASSERT_NE(module, nullptr);
  using Init = void(WINAPI*)();
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<Init>(GetProcAddress(module, "InitCommonControls"));
  auto init_ex = reinterpret_cast<InitEx>(GetProcAddress(module, "InitCommonControlsEx"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(init_ex, nullptr);
  // MAKEINTRESOURCEA makes this a lookup by ordinal: number 17 has to lead to the same function as
  // the name does.
  EXPECT_EQ(reinterpret_cast<Init>(GetProcAddress(module, MAKEINTRESOURCEA(17))), init);
  for (const char* name : {"ImageList_Create", "ImageList_AddMasked", "ImageList_Remove", "ImageList_SetBkColor",
                           "ImageList_GetImageCount", "ImageList_Draw", "ImageList_Destroy"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  // The functions are called through the looked-up pointers, and before FreeLibrary, after which
  // those pointers may no longer be used.
  init();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
  EXPECT_TRUE(init_ex(&icc));
  EXPECT_TRUE(FreeLibrary(module));
}

// ---- progress bar ------------------------------------------------------------------------

TEST_F(CommonControlTest, ProgressKeepsItsPositionInsideTheRangeAndStepsRoundPastTheEnd) {
  HWND bar = make(PROGRESS_CLASSW, u"", 0, 300, RECT{10, 10, 210, 30});
  // The rows run in order on one bar, so each starts from the position, range and step the earlier
  // ones left. A row added in the middle changes the answers expected further down.
  struct Op {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    // What the message itself returns, which is the value before the change: the old range packed
    // into two words, the old step, or the old position.
    LRESULT answer;
    int pos_after;
  };
  const Op ops[] = {
      {PBM_SETRANGE, 0, MAKELPARAM(0, 1000), MAKELONG(0, 100), 0},
      {PBM_SETPOS, 400, 0, 0, 400},
      {PBM_SETPOS, 5000, 0, 400, 1000},            // clamped to the maximum
      {PBM_SETPOS, static_cast<WPARAM>(-3), 0, 1000, 0},  // and to the minimum
      {PBM_SETSTEP, 300, 0, 10, 0},
      {PBM_STEPIT, 0, 0, 0, 300},
      {PBM_STEPIT, 0, 0, 300, 600},
      {PBM_STEPIT, 0, 0, 600, 900},
      {PBM_STEPIT, 0, 0, 900, 200},  // past 1000: starts over from the minimum
      {PBM_SETRANGE32, 1, 262144, MAKELONG(0, 1000), 200},
      {PBM_SETPOS, 300000, 0, 200, 262144},
      {PBM_DELTAPOS, static_cast<WPARAM>(-144), 0, 262144, 262000},
      // An inverted range (a small file's 1..0) is accepted; the position
      // stays between its ends and stepping does not fail.
      {PBM_SETRANGE32, 1, 0, MAKELONG(1, static_cast<WORD>(262144)), 1},
      {PBM_SETPOS, 7, 0, 1, 1},
      {PBM_STEPIT, 0, 0, 1, 1},
      {PBM_SETPOS, 0, 0, 1, 0},
  };
  // Three rows need working out. Stepping from 900 by 300 gives 1200, which is 200 past the
  // maximum of 1000 and so lands on 200. The old maximum 262144 is 0x40000, whose low word is 0,
  // so the packed answer for the range 1..262144 is MAKELONG(1, 0). Setting the range 1..0 pulls
  // the position from 262000 to 1.
  for (const Op& op : ops) {
    SCOPED_TRACE(testing::Message() << "message " << op.msg << " wParam " << static_cast<INT_PTR>(op.wp));
    EXPECT_EQ(SendMessageW(bar, op.msg, op.wp, op.lp), op.answer);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), op.pos_after);
    pump();  // and it paints whatever the range
  }
  PBRANGE r{};
  // With TRUE the return value is the low limit, here 1, while the structure receives both ends as
  // they were set, not swapped.
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.iLow, 1);
  EXPECT_EQ(r.iHigh, 0);
  EXPECT_TRUE(take().empty()) << "a progress bar tells its parent nothing";
}

// ---- up-down ---------------------------------------------------------------------------------

struct UpDownCase {
  const char* name;
  DWORD style;
  // min may be larger than max, which makes a reversed range.
  int min, max, pos;
  bool click_up;
  // The complete list of messages for one click, in order; nothing else may arrive.
  std::vector<Heard> want;
  int pos_after;
};

TEST_F(CommonControlTest, AClickOnAnArrowAsksThenMovesThenTellsThePosition) {
  // The arrows of a vertical up-down at (0..15, 0..11) and (0..15, 12..23).
  const POINT up{7, 4}, down{7, 19};
  // The question carries the position before the step and the raw delta, not the outcome. At 10 in
  // 0..10 the parent hears (10, 1) with or without UDS_WRAP; only the scroll messages that follow
  // differ, with 0 when wrapping and 10 when not.
  const UpDownCase cases[] = {
      {"up", 0, 0, 10, 5, true, {delta(5, 1), vscroll(SB_THUMBPOSITION, 6), vscroll(SB_ENDSCROLL, 6)}, 6},
      {"down", 0, 0, 10, 5, false, {delta(5, -1), vscroll(SB_THUMBPOSITION, 4), vscroll(SB_ENDSCROLL, 4)}, 4},
      // At the limit the parent still hears the unchanged position.
      {"up at the maximum", 0, 0, 10, 10, true,
       {delta(10, 1), vscroll(SB_THUMBPOSITION, 10), vscroll(SB_ENDSCROLL, 10)}, 10},
      {"down at the minimum", 0, 0, 10, 0, false,
       {delta(0, -1), vscroll(SB_THUMBPOSITION, 0), vscroll(SB_ENDSCROLL, 0)}, 0},
      {"wrapping past the maximum", UDS_WRAP, 0, 10, 10, true,
       {delta(10, 1), vscroll(SB_THUMBPOSITION, 0), vscroll(SB_ENDSCROLL, 0)}, 0},
      {"wrapping past the minimum", UDS_WRAP, 0, 59, 0, false,
       {delta(0, -1), vscroll(SB_THUMBPOSITION, 59), vscroll(SB_ENDSCROLL, 59)}, 59},
      // A reversed range counts downwards: up moves towards the maximum.
      {"up in a reversed range", 0, 10, 0, 5, true,
       {delta(5, -1), vscroll(SB_THUMBPOSITION, 4), vscroll(SB_ENDSCROLL, 4)}, 4},
      {"negative positions", 0, -20, 20, -20, true,
       {delta(-20, 1), vscroll(SB_THUMBPOSITION, -19), vscroll(SB_ENDSCROLL, -19)}, -19},
  };
  int id = 400;
  for (const UpDownCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh control with its own id, 401 onwards, so no position or range carries
    // over.
    HWND ud = make(UPDOWN_CLASSW, u"", c.style, ++id, RECT{100, 10, 116, 34});
    // The range goes in before the position, because a position is held to the range in force: -20
    // would not survive the default one.
    SendMessageW(ud, UDM_SETRANGE32, static_cast<WPARAM>(c.min), c.max);
    SendMessageW(ud, UDM_SETPOS32, 0, c.pos);
    take();
    click_at(ud, c.click_up ? up : down);
    EXPECT_EQ(take(), c.want);
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS32, 0, 0), c.pos_after);
    EXPECT_EQ(scroll_from_, ud) << "lParam names the up-down";
    // The next case puts its control in the same rectangle, so this one has to be gone before the
    // next click.
    DestroyWindow(ud);
  }
}

TEST_F(CommonControlTest, AVetoedStepChangesNothingAndOnlyTheReleaseIsTold) {
  HWND ud = make(UPDOWN_CLASSW, u"", 0, 410, RECT{100, 10, 116, 34});
  SendMessageW(ud, UDM_SETRANGE, 0, MAKELPARAM(10, 0));  // LOWORD maximum, HIWORD minimum
  EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELONG(10, 0));
  SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(3, 0));
  veto_ = true;
  click_at(ud, POINT{7, 4});
  // There is no SB_THUMBPOSITION, as nothing moved, but the button's release still sends
  // SB_ENDSCROLL with the old 3.
  EXPECT_EQ(take(), (std::vector<Heard>{delta(3, 1), vscroll(SB_ENDSCROLL, 3)}));
  // Only the low word is the position; the high word of UDM_GETPOS is an error flag.
  EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 3);
}

TEST_F(CommonControlTest, ABuddyShowsTheNumberOnlyWithSetBuddyInt) {
  // The edit has to exist before the up-down: UDS_AUTOBUDDY picks the window that precedes it in
  // the z-order when the up-down is created.
  HWND with_int = make(u"Edit", u"", WS_BORDER, 420, RECT{10, 50, 90, 72});
  HWND ud = make(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_HORZ, 421,
                 RECT{0, 0, 16, 22});
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), with_int);
  RECT e, u;
  GetWindowRect(with_int, &e);
  GetWindowRect(ud, &u);
  EXPECT_EQ(u.left, e.right) << "the up-down sits against the buddy's right side";
  EXPECT_EQ(u.right - u.left, 16);
  SendMessageW(ud, UDM_SETRANGE32, 0, 5000);
  SendMessageW(ud, UDM_SETPOS32, 0, 1234);
  // The comma is there because the style leaves out UDS_NOTHOUSANDS. The step below then has to
  // read 1,234 back as a number.
  EXPECT_EQ(text_of(with_int), u"1,234");
  // Aligning to the buddy may change the up-down's height, so the click points come from its real
  // client area instead of the rectangle passed to make.
  RECT uc;
  GetClientRect(ud, &uc);
  click_at(ud, POINT{uc.right - 3, uc.bottom / 2});  // right half: up
  EXPECT_EQ(take(), (std::vector<Heard>{delta(1234, 1), hscroll(SB_THUMBPOSITION, 1235), hscroll(SB_ENDSCROLL, 1235)}));
  EXPECT_EQ(text_of(with_int), u"1,235");
  // A person types a number; the next step starts from it.
  SetWindowTextW(with_int, reinterpret_cast<LPCWSTR>(u"42"));
  // The left half steps down. The question carries 42 and not 1235, so the text was read again
  // before the step.
  click_at(ud, POINT{2, uc.bottom / 2});
  EXPECT_EQ(take(), (std::vector<Heard>{delta(42, -1), hscroll(SB_THUMBPOSITION, 41), hscroll(SB_ENDSCROLL, 41)}));
  EXPECT_EQ(text_of(with_int), u"41");
  // Text that is no number: UDM_GETPOS reports the error in its high word.
  SetWindowTextW(with_int, reinterpret_cast<LPCWSTR>(u"abc"));
  const LRESULT got = SendMessageW(ud, UDM_GETPOS, 0, 0);
  EXPECT_NE(HIWORD(got), 0);
  // The last good position, 41, is still reported beside the error.
  EXPECT_EQ(LOWORD(got), 41);

  // Without UDS_SETBUDDYINT the owner writes the text; the up-down leaves it.
  HWND plain = make(u"Edit", u"keep", WS_BORDER, 422, RECT{10, 90, 90, 112});
  HWND ud2 = make(UPDOWN_CLASSW, u"", 0, 423, RECT{90, 90, 106, 112});
  SendMessageW(ud2, UDM_SETBUDDY, reinterpret_cast<WPARAM>(plain), 0);
  SendMessageW(ud2, UDM_SETRANGE32, 0, 9);
  SendMessageW(ud2, UDM_SETPOS32, 0, 2);
  click_at(ud2, POINT{7, 4});
  // The messages are not compared here, but the call is needed: it pumps, so the click is
  // processed before the text and the position are read.
  take();
  EXPECT_EQ(text_of(plain), u"keep");
  EXPECT_EQ(SendMessageW(ud2, UDM_GETPOS32, 0, 0), 3);
}

TEST_F(CommonControlTest, ArrowKeysInTheBuddyStepWithArrowKeys) {
  HWND edit = make(u"Edit", u"", WS_BORDER | WS_TABSTOP, 430, RECT{10, 50, 90, 72});
  HWND ud = make(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS, 431,
                 RECT{0, 0, 16, 22});
  SendMessageW(ud, UDM_SETRANGE32, 0, 10);
  SendMessageW(ud, UDM_SETPOS32, 0, 9);
  SetFocus(edit);
  take();
  // The rows build on each other from position 9. The second VK_UP meets the maximum of 10: the
  // parent hears the full sequence again and the text stays.
  const struct {
    UINT vk;
    std::vector<Heard> want;
    const char16_t* text;
  } cases[] = {
      {VK_UP, {delta(9, 1), vscroll(SB_THUMBPOSITION, 10), vscroll(SB_ENDSCROLL, 10)}, u"10"},
      {VK_UP, {delta(10, 1), vscroll(SB_THUMBPOSITION, 10), vscroll(SB_ENDSCROLL, 10)}, u"10"},
      {VK_DOWN, {delta(10, -1), vscroll(SB_THUMBPOSITION, 9), vscroll(SB_ENDSCROLL, 9)}, u"9"},
  };
  for (const auto& c : cases) {
    press_key(c.vk);
    EXPECT_EQ(take(), c.want) << c.vk;
    EXPECT_EQ(text_of(edit), c.text);
  }
  // Other keys still reach the edit.
  type_text_into(edit, u"5");
}

// ---- trackbar --------------------------------------------------------------------------------

TEST_F(CommonControlTest, TrackbarKeysMoveTheThumbFirstThenNotifyAndEndTracking) {
  HWND tb = make(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS | WS_TABSTOP, 500, RECT{10, 10, 226, 40});
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
  SendMessageW(tb, TBM_SETPAGESIZE, 0, 10);
  SendMessageW(tb, TBM_SETTICFREQ, 5, 0);
  SendMessageW(tb, TBM_SETPOS, TRUE, 20);
  EXPECT_TRUE(take().empty()) << "TBM_SETPOS notifies nothing";
  SetFocus(tb);
  // Positions chain from 20, each row starting where the last one ended. The codes follow the
  // value, not the screen: VK_RIGHT raises it and is TB_LINEDOWN. VK_NEXT at 50 and VK_UP at 0
  // cannot move the thumb but still notify.
  const struct {
    UINT vk;
    int code;
    int pos;
  } cases[] = {
      {VK_RIGHT, TB_LINEDOWN, 21}, {VK_LEFT, TB_LINEUP, 20},    {VK_NEXT, TB_PAGEDOWN, 30}, {VK_PRIOR, TB_PAGEUP, 20},
      {VK_END, TB_BOTTOM, 50},     {VK_NEXT, TB_PAGEDOWN, 50},  {VK_HOME, TB_TOP, 0},       {VK_UP, TB_LINEUP, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.vk);
    pos_at_notice_.clear();
    press_key(c.vk);
    EXPECT_EQ(take(), (std::vector<Heard>{hscroll(c.code), hscroll(TB_ENDTRACK)}));
    // Two entries, because the key's own message and TB_ENDTRACK each recorded the position, and
    // both must already see the new one.
    EXPECT_EQ(pos_at_notice_, (std::vector<int>{c.pos, c.pos})) << "the thumb moved before the parent heard";
  }
}

TEST_F(CommonControlTest, TrackbarClicksPageTowardsThePressAndADraggedThumbTracks) {
  HWND tb = make(TRACKBAR_CLASSW, u"", 0, 501, RECT{10, 50, 226, 80});
  SendMessageW(tb, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  SendMessageW(tb, TBM_SETPOS, FALSE, 50);
  // No page size was set, so 20 is the default for 0..100; the clicks below therefore go from 50
  // to 70 and back.
  EXPECT_EQ(SendMessageW(tb, TBM_GETPAGESIZE, 0, 0), 20);
  RECT thumb{}, channel{};
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const int y = (thumb.top + thumb.bottom) / 2;
  // Two pixels inside the channel's end is well clear of the thumb in the middle, so the press
  // pages instead of starting a drag.
  click_at(tb, POINT{channel.right - 2, y});
  EXPECT_EQ(take(), (std::vector<Heard>{hscroll(TB_PAGEDOWN), hscroll(TB_ENDTRACK)}));
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 70);
  click_at(tb, POINT{channel.left + 2, y});
  EXPECT_EQ(take(), (std::vector<Heard>{hscroll(TB_PAGEUP), hscroll(TB_ENDTRACK)}));
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 50);

  // Drag the thumb to the channel's right end and beyond.
  SendMessageW(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const int x = (thumb.left + thumb.right) / 2;
  // The mouse messages are posted, so they wait in the queue and are handled in this order once
  // take() pumps.
  PostMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(tb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(channel.right, y));
  PostMessageW(tb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(channel.right + 40, y));
  PostMessageW(tb, WM_LBUTTONUP, 0, MAKELPARAM(channel.right + 40, y));
  // Two moves give a single TB_THUMBTRACK: the first already reaches 100, and the one 40 pixels
  // further changes nothing.
  EXPECT_EQ(take(), (std::vector<Heard>{hscroll(TB_THUMBTRACK, 100), hscroll(TB_THUMBPOSITION, 100),
                                        hscroll(TB_ENDTRACK)}));
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 100);
}

// A trackbar's 32-bit range may be as wide as a LONG goes: its thumb is
// placed within the channel, and ticks every step of such a range are drawn
// at most once per pixel (the painting ends).
TEST_F(CommonControlTest, TheWidestTrackbarRangePaintsItsThumbAndTicks) {
  HWND t = make(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS, 1801, RECT{10, 10, 210, 40});
  // TBM_SETRANGE packs both limits into 16-bit words, so limits this wide need the two separate
  // messages. Their distance, 4294967295, does not fit in an int.
  SendMessageW(t, TBM_SETRANGEMIN, FALSE, std::numeric_limits<int>::min());
  SendMessageW(t, TBM_SETRANGEMAX, FALSE, std::numeric_limits<int>::max());
  SendMessageW(t, TBM_SETTICFREQ, 1, 0);
  const struct {
    int pos;
    double where;  // along the channel
  } cases[] = {{std::numeric_limits<int>::min(), 0.0}, {0, 0.5}, {std::numeric_limits<int>::max(), 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    SendMessageW(t, TBM_SETPOS, TRUE, c.pos);
    pump();
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), c.pos);
    RECT thumb{}, channel{};
    SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // The right edge is exclusive, hence the -1: a thumb from 10 to 20 covers pixels 10 to 19 and
    // has its centre at 14.5.
    const double centre = (thumb.left + thumb.right - 1) / 2.0;
    const double start = channel.left, end = channel.right;
    EXPECT_NEAR(centre, start + c.where * (end - start), 2.0);
    EXPECT_GT(kemaro::platform::capture_window(t).width, 0);
  }
}

TEST_F(CommonControlTest, AVerticalTrackbarTellsWithVScroll) {
  HWND tb = make(TRACKBAR_CLASSW, u"", TBS_VERT, 502, RECT{250, 10, 280, 200});
  SendMessageW(tb, TBM_SETRANGE, FALSE, MAKELPARAM(0, 10));
  SetFocus(tb);
  press_key(VK_DOWN);
  EXPECT_EQ(take(), (std::vector<Heard>{vscroll(TB_LINEDOWN), vscroll(TB_ENDTRACK)}));
  // No position was set, so the thumb starts at 0 and Down raises it to 1, as lower on the screen
  // means larger.
  EXPECT_EQ(SendMessageW(tb, TBM_GETPOS, 0, 0), 1);
}

// ---- the look --------------------------------------------------------------------------------

TEST_F(CommonControlTest, EveryControlPaintsOnOneWindow) {
  HWND bar = make(PROGRESS_CLASSW, u"", 0, 600, RECT{10, 10, 210, 28});
  SendMessageW(bar, PBM_SETPOS, 60, 0);
  HWND edit = make(u"Edit", u"", WS_BORDER, 601, RECT{10, 40, 80, 62});
  HWND ud = make(UPDOWN_CLASSW, u"", UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 602, RECT{0, 0, 16, 22});
  SendMessageW(ud, UDM_SETRANGE32, 1, 99);
  SendMessageW(ud, UDM_SETPOS32, 0, 7);
  HWND tb = make(TRACKBAR_CLASSW, u"", TBS_AUTOTICKS, 603, RECT{10, 80, 210, 110});
  SendMessageW(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendMessageW(tb, TBM_SETPOS, TRUE, 3);
  pump();
  // The capture comes after pumping, so that pending paint messages have been handled.
  auto shot = kemaro::platform::capture_window(parent_);
  ASSERT_GT(shot.width, 0);
  if (const char* root = std::getenv("KEMARO_ROOT"))
    EXPECT_TRUE(kemaro::platform::screenshot(parent_, std::filesystem::path(root) / "commctl.png"));
  if (const char* extra = std::getenv("KEMARO_COMMCTL_SHOT")) kemaro::platform::screenshot(parent_, extra);
  // The progress bar is filled with the highlight colour over its first 60%.
  // The capture holds the whole window, frame and caption included.
  RECT r, outer;
  GetWindowRect(bar, &r);
  GetWindowRect(parent_, &outer);
  // Both rectangles are in screen coordinates; their difference is the bar's place within the
  // captured image.
  const POINT p{r.left - outer.left, r.top - outer.top};
  const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF keeps red in its low byte, while the captured pixels keep it in the third, so the
  // channels are put in the other order before comparing.
  const uint32_t want = (GetRValue(hl) << 16) | (GetGValue(hl) << 8) | GetBValue(hl);
  // The bar is 200 pixels wide, so 60 of the default 0..100 fills about 120: x = 60 lies inside
  // the filled part and x = 180 beyond it.
  EXPECT_EQ(shot.at(p.x + 60, p.y + 9) & 0xFFFFFF, want);
  EXPECT_NE(shot.at(p.x + 180, p.y + 9) & 0xFFFFFF, want);
  EXPECT_EQ(text_of(edit), u"7");
  (void)tb;
}

}  // namespace
