// The X11 display under a real X server (Xvfb, started by the test): each
// shown top-level window is an X window with its title, owner and client
// area; the screen shows the pixels the headless capture gives; input made
// through the server (XTest) reaches the windows as the same queued
// messages the headless driver's actions make; the close button posts
// WM_CLOSE; a modal loop waits for a person instead of stalling.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "win/ui.h"
#include "ui/ui-modal.h"
#include "win/gdi.h"
#include "win/window.h"
#include "xvfb-server.h"

using namespace kemaro::platform;
using x11_testing::XvfbServer;

namespace {

XvfbServer* server = nullptr;

// The server starts before any window exists, since the window system picks
// its display when the first top-level window is made.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server = new XvfbServer();
    if (server->display().empty()) return;
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("KEMARO_DISPLAY", "x11", 1);
  }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Pumps the calling thread's queue until `done` holds, for at most 10 s.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pump_until_idle();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Seen>* seen = nullptr;
COLORREF fill_colour = RGB(0x20, 0x80, 0xC0);

bool interesting(UINT m) {
  return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
         m == WM_CLOSE || m == WM_MOVE || m == WM_MOUSELEAVE;
}

LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (seen && interesting(msg)) seen->push_back({hwnd, msg, wparam, lparam});
  if (msg == WM_LBUTTONDOWN) SetFocus(hwnd);
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(fill_colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // A pattern that shows any offset: a white square near the corner.
    RECT mark{5, 7, 25, 19};
    FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void register_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = u"X11TestWindow";
  wc.style = CS_DBLCLKS;
  ASSERT_TRUE(RegisterClassW(&wc));
}

class X11Display : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server || server->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    register_classes();
    seen = &messages;
  }
  void TearDown() override {
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    pump_until_idle();
    seen = nullptr;
  }
  HWND top(const char16_t* title, int x, int y, int w, int h, HWND owner = nullptr,
           DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU) {
    HWND hwnd = CreateWindowExW(0, u"X11TestWindow", title, style, x, y, w, h, owner, nullptr, nullptr, nullptr);
    made.push_back(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return hwnd;
  }
  HWND child(HWND parent, int x, int y, int w, int h) {
    HWND hwnd = CreateWindowExW(0, u"X11TestWindow", u"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr,
                                nullptr, nullptr);
    return hwnd;
  }
  // The X window standing for a window, once it is mapped.
  xcb_window_t shown(const std::string& title) {
    xcb_window_t xid = 0;
    pump_until([&] { return (xid = server->find_window(title)) != 0; });
    return xid;
  }
  POINT screen_centre(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT p{r.right / 2, r.bottom / 2};
    ClientToScreen(hwnd, &p);
    return p;
  }
  std::vector<Seen> of(HWND hwnd, std::initializer_list<UINT> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : messages)
      if (s.hwnd == hwnd && std::find(kinds.begin(), kinds.end(), s.message) != kinds.end()) out.push_back(s);
    return out;
  }

  std::vector<Seen> messages;
  std::vector<HWND> made;
};

}  // namespace

namespace x11_testing {
XvfbServer* shared_server() { return server; }
}  // namespace x11_testing

namespace {

TEST_F(X11Display, EachShownTopLevelWindowIsAnXWindowOfItsClientArea) {
  HWND owner = top(u"Owner window", 100, 120, 400, 300);
  HWND owned = top(u"Owned pop-up", 200, 220, 300, 200, owner, WS_POPUP | WS_CAPTION | WS_SYSMENU);
  const xcb_window_t xowner = shown("Owner window"), xowned = shown("Owned pop-up");
  ASSERT_NE(xowner, 0u);
  ASSERT_NE(xowned, 0u);
  EXPECT_EQ(server->transient_for(xowned), xowner);
  EXPECT_EQ(server->transient_for(xowner), 0u);

  // Its place and size are the client area's on the screen.
  RECT client;
  GetClientRect(owner, &client);
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  int x, y, w, h;
  ASSERT_TRUE(server->geometry(xowner, &x, &y, &w, &h));
  EXPECT_EQ(x, origin.x);
  EXPECT_EQ(y, origin.y);
  EXPECT_EQ(w, client.right);
  EXPECT_EQ(h, client.bottom);

  // A new title, a move, hiding and destroying follow.
  SetWindowTextW(owner, u"Renamed owner");
  EXPECT_NE(shown("Renamed owner"), 0u);
  SetWindowPos(owner, nullptr, 300, 330, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  origin = POINT{0, 0};
  ClientToScreen(owner, &origin);
  EXPECT_TRUE(pump_until([&] { return server->geometry(xowner, &x, &y, &w, &h) && x == origin.x && y == origin.y; }));
  ShowWindow(owned, SW_HIDE);
  EXPECT_TRUE(pump_until([&] { return server->find_window("Owned pop-up") == 0; }));
  DestroyWindow(owner);
  EXPECT_TRUE(pump_until([&] { return server->find_window("Renamed owner") == 0; }));
}

TEST_F(X11Display, TheScreenShowsThePixelsOfTheHeadlessCapture) {
  HWND hwnd = top(u"Pixels", 150, 150, 320, 240);
  child(hwnd, 40, 60, 100, 50);
  const xcb_window_t xid = shown("Pixels");
  ASSERT_NE(xid, 0u);
  auto same = [&] {
    pump_until_idle();
    const WindowCapture capture = capture_window(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT window;
    GetWindowRect(hwnd, &window);
    const int ox = origin.x - window.left, oy = origin.y - window.top;
    const std::vector<uint32_t> screen = server->pixels(origin.x, origin.y, client.right, client.bottom);
    if (screen.empty()) return false;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        if (screen[static_cast<size_t>(y) * client.right + x] != capture.at(ox + x, oy + y)) return false;
    return true;
  };
  EXPECT_TRUE(pump_until(same));
  EXPECT_EQ(server->pixels(0, 0, 1, 1).size(), 1u);
  // A repaint reaches the screen.
  fill_colour = RGB(0xC0, 0x30, 0x30);
  InvalidateRect(hwnd, nullptr, TRUE);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  EXPECT_TRUE(pump_until(same));
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  EXPECT_EQ(server->pixels(origin.x + 200, origin.y + 150, 1, 1).at(0), 0xC03030u);
  fill_colour = RGB(0x20, 0x80, 0xC0);
}

TEST_F(X11Display, PointerInputArrivesAsTheDriversClicksDo) {
  HWND hwnd = top(u"Clicks", 100, 100, 400, 300);
  HWND target = child(hwnd, 50, 40, 120, 80);
  ASSERT_NE(shown("Clicks"), 0u);
  const POINT at = screen_centre(target);
  server->move_pointer(at.x, at.y);
  server->button(1, true);
  server->button(1, false);
  ASSERT_TRUE(pump_until([&] { return of(target, {WM_LBUTTONUP}).size() == 1; }));
  const auto by_x = of(target, {WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(by_x.size(), 2u);
  EXPECT_EQ(by_x[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(by_x[0].wparam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(by_x[0].lparam, MAKELPARAM(60, 40));
  EXPECT_EQ(by_x[1].wparam, 0u);
  EXPECT_EQ(by_x[1].lparam, MAKELPARAM(60, 40));
  EXPECT_FALSE(of(target, {WM_MOUSEMOVE}).empty());
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(at.x, at.y)));

  // The headless driver's click makes the same button messages.
  messages.clear();
  click(target);
  pump_until_idle();
  const auto by_driver = of(target, {WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(by_driver.size(), by_x.size());
  for (size_t i = 0; i < by_x.size(); ++i) {
    EXPECT_EQ(by_driver[i].message, by_x[i].message);
    EXPECT_EQ(by_driver[i].wparam, by_x[i].wparam);
    EXPECT_EQ(by_driver[i].lparam, by_x[i].lparam);
  }

  // A quick second click on a class with CS_DBLCLKS is a double click.
  messages.clear();
  for (int i = 0; i < 2; ++i) {
    server->button(1, true);
    server->button(1, false);
  }
  ASSERT_TRUE(pump_until([&] { return of(target, {WM_LBUTTONUP}).size() == 2; }));
  EXPECT_EQ(of(target, {WM_LBUTTONDBLCLK}).size(), 1u);
}

// A window tracking the pointer's leaving (TrackMouseEvent) hears
// WM_MOUSELEAVE when the pointer goes to its parent, and when it leaves the
// X window for the desktop.
TEST_F(X11Display, ThePointerLeavingATrackingWindowIsWmMouseLeave) {
  HWND hwnd = top(u"Leaving", 100, 100, 400, 300);
  HWND target = child(hwnd, 50, 40, 120, 80);
  ASSERT_NE(shown("Leaving"), 0u);
  auto track = [&] {
    const POINT at = screen_centre(target);
    server->move_pointer(at.x, at.y);
    server->sync();
    EXPECT_TRUE(pump_until([&] { return !of(target, {WM_MOUSEMOVE}).empty(); }));
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, target, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&t));
  };
  for (POINT away : {POINT{screen_centre(target).x, screen_centre(target).y + 100}, POINT{5, 5}}) {
    messages.clear();
    track();
    server->move_pointer(away.x, away.y);
    server->sync();
    EXPECT_TRUE(pump_until([&] { return of(target, {WM_MOUSELEAVE}).size() == 1; })) << away.x << "," << away.y;
  }
}

TEST_F(X11Display, KeysAndTextArriveAtTheFocusAsTheDriversTypingDoes) {
  HWND hwnd = top(u"Typing", 100, 100, 400, 300);
  HWND edit = child(hwnd, 50, 40, 200, 30);
  ASSERT_NE(shown("Typing"), 0u);
  SetFocus(edit);
  const POINT at = screen_centre(edit);
  server->move_pointer(at.x, at.y);  // the server sends keys to the window under the pointer
  server->tap(XKB_KEY_a);
  server->tap(XKB_KEY_B, true);
  server->tap(XKB_KEY_1);
  server->tap(XKB_KEY_Return);
  ASSERT_TRUE(pump_until([&] { return of(edit, {WM_CHAR}).size() >= 4; }));
  std::u16string typed;
  for (const Seen& s : of(edit, {WM_CHAR})) typed += static_cast<char16_t>(s.wparam);
  EXPECT_EQ(typed, u"aB1\r");
  // Enter came as its key, the text as typed text.
  bool enter_down = false;
  for (const Seen& s : of(edit, {WM_KEYDOWN})) enter_down = enter_down || s.wparam == VK_RETURN;
  EXPECT_TRUE(enter_down);

  // The driver's typing gives the same characters.
  messages.clear();
  type_text(u"aB1");
  press_key(VK_RETURN);
  pump_until_idle();
  std::u16string driven;
  for (const Seen& s : of(edit, {WM_CHAR})) driven += static_cast<char16_t>(s.wparam);
  EXPECT_EQ(driven, typed);
}

TEST_F(X11Display, TheCloseButtonPostsWmClose) {
  HWND hwnd = top(u"Closing", 100, 100, 300, 200);
  const xcb_window_t xid = shown("Closing");
  ASSERT_NE(xid, 0u);
  server->close_window(xid);
  ASSERT_TRUE(pump_until([&] { return !of(hwnd, {WM_CLOSE}).empty(); }));
  // DefWindowProc destroys it, and its X window goes.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(pump_until([&] { return server->find_window("Closing") == 0; }));
}

TEST_F(X11Display, AModalLoopWaitsForAPersonInsteadOfStalling) {
  HWND hwnd = top(u"Waiting", 100, 100, 300, 200);
  ASSERT_NE(shown("Waiting"), 0u);
  reset_ui_driver();
  // Nothing will wake the loop but the person: headless, it would stall at
  // once. A click made through the server after a while ends it.
  bool clicked = false;
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const POINT at{150, 150};
    server->move_pointer(at.x + 20, at.y + 40);
    server->button(1, true);
    server->button(1, false);
  });
  const auto started = std::chrono::steady_clock::now();
  const bool ended = ui::run_modal_loop(
      hwnd,
      [&] {
        if (!of(hwnd, {WM_LBUTTONUP}).empty()) clicked = true;
        return clicked || std::chrono::steady_clock::now() - started > std::chrono::seconds(20);
      },
      nullptr);
  person.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(stall_history().empty());
}

}  // namespace

namespace {

// A person at the display answers the box by clicking one of its buttons (or
// pressing Escape); nothing scripted answers for them.
TEST_F(X11Display, AMessageBoxWaitsForThePersonsButton) {
  reset_ui_driver();
  kemaro::platform::reset_message_boxes();
  struct Case {
    UINT flags;
    int press;  // the button clicked, 0 for Escape
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {MB_YESNOCANCEL, IDYES, IDYES},
      {MB_OKCANCEL, 0, IDCANCEL},
      {MB_OK, 0, IDOK},
  };
  for (const auto& c : cases) {
    std::thread person([&] {
      HWND box = nullptr;
      for (int i = 0; i < 1000 && !box; ++i) {
        if (server->find_window("Question")) box = find_top_level(u"Question");
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!box) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.press) {
        RECT r{};
        GetWindowRect(GetDlgItem(box, c.press), &r);
        server->move_pointer((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        server->button(1, true);
        server->button(1, false);
      } else {
        server->tap(XKB_KEY_Escape);
      }
      server->sync();
    });
    const int answer = MessageBoxW(nullptr, u"Replace the file?", u"Question", c.flags);
    person.join();
    EXPECT_EQ(answer, c.answer) << c.flags;
    EXPECT_EQ(kemaro::platform::message_box_history().back().answer, c.answer);
    EXPECT_TRUE(stall_history().empty());
    pump_until([&] { return server->find_window("Question") == 0; });
  }
}

}  // namespace
