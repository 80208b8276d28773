// The tab control driven as a person would: clicks on tabs, arrow keys,
// Ctrl+Tab. The parent hears TCN_SELCHANGING while the old tab is still
// current (its answer may keep it), then TCN_SELCHANGE with the new one
// current; the orders compare as tables.
#include <cstdlib>

#include "notify-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::kControl;
using kemaro::platform::kShift;
using kemaro::platform::press_key;

namespace {

// Fixture for the tab control: each line carries the tab that is current at the moment of the
// notification, so the tables show both the order of the codes and when the change takes hold.
class TabTest : public commctl_test::NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    describe_ = [this](const NMHDR* hdr) -> std::string {
      // The control is asked while it is still notifying. That gives the old tab during
      // TCN_SELCHANGING and the new one during TCN_SELCHANGE, which could not be told apart
      // afterwards.
      const std::string cur = " cur=" + std::to_string(SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
      switch (hdr->code) {
        case TCN_SELCHANGING: return "TCN_SELCHANGING" + cur;
        case TCN_SELCHANGE: return "TCN_SELCHANGE" + cur;
        case NM_CLICK: return "NM_CLICK";
        case TCN_KEYDOWN: {
          const auto* kd = reinterpret_cast<const NMTCKEYDOWN*>(hdr);
          // Ctrl+Shift+Tab presses the modifiers as keys of their own before Tab. Leaving them out
          // keeps the expected lines to the key that matters.
          if (kd->wVKey == VK_SHIFT || kd->wVKey == VK_CONTROL) return "";  // the modifiers' own keys
          return "TCN_KEYDOWN " + std::to_string(kd->wVKey);
        }
        // Codes not named above are written down with their number and not dropped, so an
        // unexpected notification makes the comparison fail.
        default: return "code " + std::to_string(static_cast<int>(hdr->code));
      }
    };
  }
  HWND make_tabs(std::initializer_list<const char16_t*> names, DWORD style = 0) {
    HWND tab = make(WC_TABCONTROLW, u"", style | WS_TABSTOP, 700, RECT{10, 10, 390, 210});
    int i = 0;
    for (const char16_t* n : names) {
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(n));
      item.lParam = 100 + i;
      // Inserting at the current count appends, and the message answers with the index the tab
      // got. An empty list of names leaves a control without tabs.
      EXPECT_EQ(SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item)), i);
      ++i;
    }
    take();
    return tab;
  }
  static POINT tab_point(HWND tab, int i) {
    RECT r{};
    // The rectangle is in the control's client coordinates, the same ones click_at is given for
    // the tab.
    EXPECT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return commctl_test::centre(r);
  }
};

using Lines = std::vector<std::string>;

TEST_F(TabTest, AClickOnATabAsksThenChangesThenTells) {
  struct Case {
    const char* name;
    int click;
    bool veto;
    Lines want;
    int cur_after;
  };
  // With tab 0 current at the start, a click on tab 2 asks at cur=0 and tells at cur=2. A refusal
  // drops only TCN_SELCHANGE: NM_CLICK still comes. A click on the current tab has nothing to ask.
  const Case cases[] = {
      {"another tab", 2, false, {"TCN_SELCHANGING cur=0", "TCN_SELCHANGE cur=2", "NM_CLICK"}, 2},
      {"refused by the parent", 1, true, {"TCN_SELCHANGING cur=0", "NM_CLICK"}, 0},
      {"the current tab", 0, false, {"NM_CLICK"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND tab = make_tabs({u"General", u"Paper", u"Graphics"});
    // The answers outlive the window, so this is set in each case; otherwise the refusal of the
    // second case would still stand in the third.
    answers_[TCN_SELCHANGING] = c.veto ? TRUE : FALSE;
    click_at(tab, tab_point(tab, c.click));
    EXPECT_EQ(take(), c.want);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), c.cur_after);
    EXPECT_EQ(GetFocus(), tab) << "a click on a tab takes the focus";
    DestroyWindow(tab);
  }
  // A click beside the tabs, over the display area, chooses nothing.
  HWND tab = make_tabs({u"General", u"Paper"});
  // The window is 380 x 200 and the tabs lie along its top, so this point is well below them. The
  // click is still told, but no change is asked for.
  click_at(tab, POINT{200, 150});
  EXPECT_EQ(take(), (Lines{"NM_CLICK"}));
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
}

TEST_F(TabTest, KeysTurnTheTabsAndCtrlTabGoesRound) {
  struct Case {
    const char* name;
    UINT key, mods;
    int from;
    Lines want;
    int cur_after;
  };
  // The describer writes key codes in decimal, so the expected lines are built from the same
  // constants: VK_RIGHT gives "TCN_KEYDOWN 39".
  const std::string right = std::to_string(VK_RIGHT), left = std::to_string(VK_LEFT), tab_key = std::to_string(VK_TAB);
  // The key is told first, then the change is asked for and told. Arrows stop at either end with
  // the key line alone, while Ctrl+Tab from tab 2 goes on to 0 and Ctrl+Shift+Tab from 0 to 2.
  const Case cases[] = {
      {"right", VK_RIGHT, 0, 0, {"TCN_KEYDOWN " + right, "TCN_SELCHANGING cur=0", "TCN_SELCHANGE cur=1"}, 1},
      {"left", VK_LEFT, 0, 2, {"TCN_KEYDOWN " + left, "TCN_SELCHANGING cur=2", "TCN_SELCHANGE cur=1"}, 1},
      {"right at the last stops", VK_RIGHT, 0, 2, {"TCN_KEYDOWN " + right}, 2},
      {"left at the first stops", VK_LEFT, 0, 0, {"TCN_KEYDOWN " + left}, 0},
      {"Ctrl+Tab past the last", VK_TAB, kControl, 2,
       {"TCN_KEYDOWN " + tab_key, "TCN_SELCHANGING cur=2",
        "TCN_SELCHANGE cur=0"},
       0},
      {"Ctrl+Shift+Tab before the first", VK_TAB, kControl | kShift, 0,
       {"TCN_KEYDOWN " + tab_key, "TCN_SELCHANGING cur=0", "TCN_SELCHANGE cur=2"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND tab = make_tabs({u"General", u"Paper", u"Graphics"});
    SendMessageW(tab, TCM_SETCURSEL, c.from, 0);
    SetFocus(tab);
    // Setting the start tab and taking the focus are preparation; whatever they caused is dropped
    // so that the table holds only the key's lines.
    take();
    press_key(c.key, c.mods);
    EXPECT_EQ(take(), c.want);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), c.cur_after);
    DestroyWindow(tab);
  }
}

TEST_F(TabTest, ItemsAreKeptInOrderAndTheCurrentTabFollowsInsertionsAndDeletions) {
  HWND tab = make_tabs({});
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1) << "no tab, none current";
  // One step on a control shared by all rows: the message, what it must answer, and the count and
  // current tab afterwards. The meaning of the answer depends on the message: the new index for an
  // insertion, the previously current tab for TCM_SETCURSEL, success or failure for a deletion.
  struct Op {
    const char* name;
    UINT msg;
    WPARAM wp;
    const char16_t* text;  // for insertions
    LRESULT answer;
    int count, cur;
  };
  // The rows build on each other and cannot be reordered. The tabs go B, then B D, A B D, A B C D;
  // the current one stays B, at index 1, until it is set to D at 3. Deleting A moves D to 2, and
  // deleting D leaves B C with none current. Refused steps leave count and current tab alone.
  const Op ops[] = {
      {"first insert becomes current", TCM_INSERTITEMW, 0, u"B", 0, 1, 0},
      {"insert past the end lands at the end", TCM_INSERTITEMW, 9, u"D", 1, 2, 0},
      {"insert before the current moves it", TCM_INSERTITEMW, 0, u"A", 0, 3, 1},
      {"insert in the middle", TCM_INSERTITEMW, 2, u"C", 2, 4, 1},
      {"negative index is refused", TCM_INSERTITEMW, static_cast<WPARAM>(-1), u"X", -1, 4, 1},
      {"set the current silently", TCM_SETCURSEL, 3, nullptr, 1, 4, 3},
      {"set outside the range", TCM_SETCURSEL, 4, nullptr, -1, 4, 3},
      {"delete before the current", TCM_DELETEITEM, 0, nullptr, TRUE, 3, 2},
      {"delete outside the range", TCM_DELETEITEM, 7, nullptr, FALSE, 3, 2},
      {"delete the current: none current", TCM_DELETEITEM, 2, nullptr, TRUE, 2, -1},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    LRESULT answer;
    // Only an insertion passes a structure. The other messages get 0 as lParam, and their rows
    // have no text.
    if (op.msg == TCM_INSERTITEMW) {
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(op.text));
      answer = SendMessageW(tab, op.msg, op.wp, reinterpret_cast<LPARAM>(&item));
    } else {
      answer = SendMessageW(tab, op.msg, op.wp, 0);
    }
    EXPECT_EQ(answer, op.answer);
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), op.count);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), op.cur);
  }
  EXPECT_TRUE(take().empty()) << "messages notify nothing";
  // What is left reads back in both widths: B and C.
  wchar_t wide[8] = {};
  TCITEMW w{};
  w.mask = TCIF_TEXT;
  w.pszText = reinterpret_cast<LPWSTR>(wide);
  w.cchTextMax = 8;
  // Index 1 is C only because of the steps above, which left B at 0 and C at 1.
  ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&w)));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"C");
  char narrow[2] = {};
  TCITEMA a{};
  a.mask = TCIF_TEXT;
  a.pszText = narrow;
  a.cchTextMax = 2;
  TCITEMA set{};
  set.mask = TCIF_TEXT;
  set.pszText = const_cast<LPSTR>("Paper");
  // This renames tab 0 from B to "Paper", a text longer than the two-byte buffer. Reading it back
  // has room for one character and the terminator, hence "P".
  ASSERT_TRUE(SendMessageA(tab, TCM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)));
  ASSERT_TRUE(SendMessageA(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&a)));
  EXPECT_STREQ(narrow, "P") << "cut to the caller's buffer";
  EXPECT_TRUE(SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(TabTest, TheDisplayAreaLiesBelowTheTabsAndAdjustsBothWays) {
  HWND tab = make_tabs({u"General", u"Paper", u"Graphics"});
  RECT client;
  GetClientRect(tab, &client);
  RECT tabs[3];
  for (int i = 0; i < 3; ++i) SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tabs[i]));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(tabs[i].left, tabs[i - 1].right) << "tabs stand side by side";
    EXPECT_EQ(tabs[i].top, tabs[0].top);
  }
  // A width greater than the distance to its own centre only asks that the tab is not empty.
  EXPECT_GT(tabs[0].right - tabs[0].left, commctl_test::centre(tabs[0]).x - tabs[0].left);
  RECT display = client;
  // FALSE turns the control's outer rectangle into the display area and TRUE does the reverse.
  // Both work in place, so copies are passed and client stays as the reference for the later
  // comparisons.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  EXPECT_GE(display.top, tabs[0].bottom) << "the pages go below the tabs";
  EXPECT_GT(display.left, client.left);
  EXPECT_LT(display.right, client.right);
  EXPECT_LT(display.bottom, client.bottom);
  RECT back = display;
  SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  // Going there and back must restore every edge exactly; an owner sizing the control around a
  // page relies on the two directions cancelling out.
  EXPECT_EQ(back.left, client.left);
  EXPECT_EQ(back.top, client.top);
  EXPECT_EQ(back.right, client.right);
  EXPECT_EQ(back.bottom, client.bottom);
  // A hit test finds the tab under a point, and nothing below the tabs.
  TCHITTESTINFO hit{commctl_test::centre(tabs[1]), 0};
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
  // The same structure is used again, so the flags must change from the label hit to nowhere,
  // along with the index of -1.
  hit.pt = commctl_test::centre(display);
  EXPECT_EQ(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_NOWHERE));
  // A larger font makes taller tabs, and the display area moves down.
  HFONT big = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, reinterpret_cast<LPCWSTR>(u"MS Shell Dlg"));
  SendMessageW(tab, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  RECT taller{};
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&taller));
  EXPECT_GT(taller.bottom - taller.top, tabs[0].bottom - tabs[0].top);
  RECT lower = client;
  // It starts from the same client rectangle as before, so a greater top can come only from the
  // taller tabs.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&lower));
  EXPECT_GT(lower.top, display.top);
  // The window goes first, since it uses the font until then and does not delete it itself.
  DestroyWindow(tab);
  DeleteObject(big);
}

TEST_F(TabTest, MultiLineTabsWrapIntoRows) {
  // Made directly and not through make_tabs, because the window has to be narrow: six equal tabs
  // cannot share one row in 160 pixels.
  HWND tab = make(WC_TABCONTROLW, u"", TCS_MULTILINE, 701, RECT{10, 10, 170, 150});
  for (int i = 0; i < 6; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"Settings"));
    SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_GT(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), 1);
  RECT first{}, last{};
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessageW(tab, TCM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&last));
  // The last tab must stand in a lower row than the first, and its right edge must stay within the
  // client width, so wrapping is by whole tabs and not by cutting them off.
  EXPECT_GT(last.top, first.top);
  RECT client;
  GetClientRect(tab, &client);
  EXPECT_LE(last.right, client.right);
}

TEST_F(TabTest, TheCurrentTabIsDrawnRaisedAboveTheOthers) {
  HWND tab = make_tabs({u"General", u"Paper"});
  SendMessageW(tab, TCM_SETCURSEL, 1, 0);
  // The new current tab has to be painted before the capture, or the picture would still show the
  // old one raised.
  pump();
  RECT r0{}, r1{};
  SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageW(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  auto shot = kemaro::platform::capture_window(tab);
  ASSERT_GT(shot.width, 0);
  // Setting the variable to a file name saves a picture of the parent for looking at; the checks
  // below do not depend on it.
  if (const char* extra = std::getenv("KEMARO_TAB_SHOT")) kemaro::platform::screenshot(parent_, extra);
  const COLORREF hl = GetSysColor(COLOR_BTNHIGHLIGHT);
  // COLORREF keeps red in the lowest byte, while the captured pixels have it in the highest of
  // three, so the bytes are swapped: RGB(1, 2, 3) is 0x030201 and becomes 0x010203. The mask in
  // the checks drops the fourth byte. Despite its name, the value is the system's highlight
  // colour.
  const uint32_t white = (GetRValue(hl) << 16) | (GetGValue(hl) << 8) | GetBValue(hl);
  // The current tab's top edge is two pixels above the others'.
  const int mid1 = commctl_test::centre(r1).x, mid0 = commctl_test::centre(r0).x;
  // The samples are taken at the middle of each tab, away from its side edges and corners. The
  // third check is the counterpart: two pixels above the other tab there must be no highlight.
  EXPECT_EQ(shot.at(mid1, r1.top - 2) & 0xFFFFFF, white);
  EXPECT_EQ(shot.at(mid0, r0.top) & 0xFFFFFF, white);
  EXPECT_NE(shot.at(mid0, r0.top - 2) & 0xFFFFFF, white);
  // Under the current tab the frame's top line is open; under the other it is drawn.
  const int frame = r0.bottom;
  // The bottom of a rectangle is excluded, so this is the first pixel row below the tabs, where
  // the frame's top line runs. The highlight there under tab 0 and its absence under tab 1 make
  // the current tab look joined to its page.
  EXPECT_EQ(shot.at(mid0, frame) & 0xFFFFFF, white);
  EXPECT_NE(shot.at(mid1, frame) & 0xFFFFFF, white);
}

}  // namespace
