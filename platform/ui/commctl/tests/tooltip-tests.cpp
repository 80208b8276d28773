// Tooltips as a person meets them: the pointer rests on a tool and after
// the initial delay (on the layer's clock) the tip shows, a press sends it
// away, the auto-pop delay ends it. TOOLINFO of every size is taken, and
// read and written only as far as its cbSize goes.
#include <cstdlib>
#include <cstring>

#include "notify-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::move_mouse_to;
using kemaro::platform::pump_for;

namespace {

using Lines = std::vector<std::string>;

class TooltipTest : public commctl_test::NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    describe_ = [](const NMHDR* hdr) -> std::string {
      switch (hdr->code) {
        case TTN_SHOW: return "TTN_SHOW " + std::to_string(hdr->idFrom);
        case TTN_POP: return "TTN_POP " + std::to_string(hdr->idFrom);
        case TTN_GETDISPINFOW: {
          auto* di = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(hdr));
          std::memcpy(di->szText, u"asked", 12);
          return "TTN_GETDISPINFO " + std::to_string(hdr->idFrom);
        }
        default: return "";
      }
    };
    tip_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(TOOLTIPS_CLASSW), nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip_, nullptr);
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 256);
    button_ = make(u"Button", u"Print", BS_PUSHBUTTON, 1353, RECT{20, 20, 120, 50});
    take();
  }
  // A tool of the parent's client area (a rectangle) or a whole window.
  bool add(UINT size, UINT flags, UINT_PTR id, RECT r, const char16_t* text, LPARAM param = 0) {
    TOOLINFOW ti{};
    ti.cbSize = size;
    ti.uFlags = flags;
    ti.hwnd = parent_;
    ti.uId = id;
    ti.rect = r;
    ti.lpszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(text));
    ti.lParam = param;
    return SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
  }
  std::u16string text_of_tool(UINT_PTR id) {
    char16_t buffer[80] = {};
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = parent_;
    ti.uId = id;
    ti.lpszText = reinterpret_cast<LPWSTR>(buffer);
    SendMessageW(tip_, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    return buffer;
  }
  bool shown() { return IsWindowVisible(tip_); }
  HWND tip_ = nullptr;
  HWND button_ = nullptr;
};

TEST_F(TooltipTest, EverySizeOfToolInfoIsTakenAndLParamOnlyWhenItIsCovered) {
  struct Case {
    const char* name;
    UINT size;
    bool added;
    LPARAM param_back;
  };
  const Case cases[] = {
      {"first version, without lParam", TTTOOLINFOW_V1_SIZE, true, 0},
      {"second version, with lParam", TTTOOLINFOW_V2_SIZE, true, 0x5150},
      {"whole structure", sizeof(TOOLINFOW), true, 0x5150},
      {"too small", 40, false, 0},
  };
  UINT_PTR id = 7000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    EXPECT_EQ(add(c.size, TTF_SUBCLASS, id, RECT{0, 0, 10, 10}, u"tip", 0x5150), c.added);
    if (!c.added) continue;
    // Read back into a whole structure: lParam is what was taken.
    TOOLINFOW back{};
    back.cbSize = sizeof back;
    back.hwnd = parent_;
    back.uId = id;
    back.lParam = -1;
    ASSERT_TRUE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&back)));
    EXPECT_EQ(back.lParam, c.param_back);
    EXPECT_EQ(back.uFlags, static_cast<UINT>(TTF_SUBCLASS));
    // Into a structure of the caller's size, followed by guard bytes that
    // must stay as they were.
    unsigned char raw[sizeof(TOOLINFOW) + 16];
    std::memset(raw, 0xAB, sizeof raw);
    TOOLINFOW head{};
    head.cbSize = c.size;
    head.hwnd = parent_;
    head.uId = id;
    std::memcpy(raw, &head, c.size);
    ASSERT_TRUE(SendMessageW(tip_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(raw)));
    for (size_t k = c.size; k < sizeof raw; ++k) ASSERT_EQ(raw[k], 0xAB) << "written past cbSize at " << k;
  }
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 3);
  // Enumerated in order; deleted by hwnd and id.
  TOOLINFOW e{};
  e.cbSize = sizeof e;
  ASSERT_TRUE(SendMessageW(tip_, TTM_ENUMTOOLSW, 1, reinterpret_cast<LPARAM>(&e)));
  EXPECT_EQ(e.uId, 7002u);
  EXPECT_FALSE(SendMessageW(tip_, TTM_ENUMTOOLSW, 3, reinterpret_cast<LPARAM>(&e)));
  SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
}

TEST_F(TooltipTest, RestingOnAToolShowsItsTipAfterTheInitialDelay) {
  ASSERT_TRUE(add(sizeof(TOOLINFOW), TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(button_), RECT{},
                  u"Print the page"));
  const auto id = std::to_string(reinterpret_cast<UINT_PTR>(button_));
  move_mouse_to(button_, POINT{30, 10});
  pump();
  pump_for(450);
  EXPECT_FALSE(shown()) << "not before the delay";
  pump_for(100);
  EXPECT_TRUE(shown());
  EXPECT_EQ(take(), (Lines{"TTN_SHOW " + id}));
  // The tip sits below the pointer, sized to its text, above the window.
  RECT tip, button;
  GetWindowRect(tip_, &tip);
  GetWindowRect(button_, &button);
  EXPECT_GT(tip.top, button.top + 10);
  EXPECT_GT(tip.right - tip.left, 40);
  if (const char* extra = std::getenv("KEMARO_TIP_SHOT")) kemaro::platform::screenshot(GetDesktopWindow(), extra);
  // The auto-pop delay ends it, and it does not come back while the
  // pointer stays on the same tool.
  pump_for(5100);
  EXPECT_FALSE(shown());
  EXPECT_EQ(take(), (Lines{"TTN_POP " + id}));
  move_mouse_to(button_, POINT{31, 11});
  pump_for(1000);
  EXPECT_FALSE(shown());
}

TEST_F(TooltipTest, APressSendsTheTipAwayAndAnEmptyRectangleNeverShows) {
  ASSERT_TRUE(add(sizeof(TOOLINFOW), TTF_SUBCLASS, 1, RECT{200, 100, 300, 150}, u"Paper"));
  ASSERT_TRUE(add(sizeof(TOOLINFOW), TTF_SUBCLASS, 2, RECT{200, 200, 200, 260}, u"hidden entry"));
  move_mouse_to(parent_, POINT{250, 120});
  pump_for(600);
  EXPECT_TRUE(shown());
  click_at(parent_, POINT{250, 121});
  pump();
  EXPECT_FALSE(shown()) << "a press sends it away";
  pump_for(1000);
  EXPECT_FALSE(shown()) << "and it stays away on the same tool";
  take();
  // Over the empty rectangle nothing shows, however long.
  move_mouse_to(parent_, POINT{200, 230});
  pump_for(3000);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(take().empty());
  TTHITTESTINFOW hit{};
  hit.hwnd = parent_;
  hit.pt = POINT{200, 230};
  hit.ti.cbSize = sizeof hit.ti;
  EXPECT_FALSE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  hit.pt = POINT{210, 110};
  ASSERT_TRUE(SendMessageW(tip_, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)));
  EXPECT_EQ(hit.ti.uId, 1u);
  // A new rectangle gives the hidden entry a place, and it shows.
  TOOLINFOW moved{};
  moved.cbSize = sizeof moved;
  moved.hwnd = parent_;
  moved.uId = 2;
  moved.rect = RECT{200, 200, 260, 260};
  SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&moved));
  move_mouse_to(parent_, POINT{230, 231});
  pump_for(600);
  EXPECT_TRUE(shown());
}

TEST_F(TooltipTest, TextsComeFromTheToolTheOwnerOrAnUpdate) {
  ASSERT_TRUE(add(TTTOOLINFOW_V1_SIZE, TTF_SUBCLASS, 5, RECT{0, 0, 50, 50}, u"first"));
  EXPECT_EQ(text_of_tool(5), u"first");
  TOOLINFOW upd{};
  upd.cbSize = TTTOOLINFOW_V1_SIZE;
  upd.hwnd = parent_;
  upd.uId = 5;
  upd.lpszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"second"));
  SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&upd));
  EXPECT_EQ(text_of_tool(5), u"second");
  // A callback text is asked of the tool's window when needed.
  ASSERT_TRUE(add(sizeof(TOOLINFOW), TTF_SUBCLASS, 6, RECT{60, 60, 120, 120}, reinterpret_cast<const char16_t*>(
                                                                                  LPSTR_TEXTCALLBACKW)));
  take();
  EXPECT_EQ(text_of_tool(6), u"asked");
  EXPECT_EQ(take(), (Lines{"TTN_GETDISPINFO 6"}));
  // A deactivated tooltip shows nothing.
  SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
  move_mouse_to(parent_, POINT{10, 10});
  pump_for(1000);
  EXPECT_FALSE(shown());
}

}  // namespace
