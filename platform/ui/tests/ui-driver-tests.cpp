// The test driver: a click travels through the queue so GetMessagePos
// finds it, typed text arrives as characters, the window tree dump, script
// steps and the stall rule of the modal loop, and a modal loop whose timer
// is far away skips the clock to it.
#include <functional>
#include <thread>

#include "ui-test-support.h"
#include "base/thread-object.h"
#include "ui/ui-modal.h"

using namespace ui_test;
using kemaro::platform::pump_until_idle;
using kemaro::platform::ui::run_modal_loop;

namespace {

// The main window starts at 200,100 and the list at 10,20 inside it, so the point 30,45 of the
// list is 240,165 on the screen. That screen position travels with the message, and the handler
// turns it back into 30,45.
TEST_F(WindowTest, AClickTravelsThroughTheQueueWithItsScreenPosition) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE, {200, 100, 400, 300});
  HWND list = child(main, 3401, {10, 20, 110, 120});
  // Starts at -1,-1, a point the click can't give, so the check before the pump can tell "not yet
  // handled" from a real position.
  POINT hit{-1, -1};
  handler() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_LBUTTONUP && h == list) {
      // What an NM_CLICK handler does: the message position, made local.
      DWORD pos = GetMessagePos();
      // The GET_X/Y_LPARAM macros read signed halves, which LOWORD and HIWORD don't: a monitor
      // left of or above the primary one has negative coordinates.
      hit = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
      ScreenToClient(list, &hit);
    }
    return false;
  };
  ASSERT_TRUE(kemaro::platform::click_at(list, POINT{30, 45}));
  EXPECT_EQ(hit.x, -1);  // nothing happens before the queue is pumped
  pump_until_idle();
  EXPECT_EQ(hit.x, 30);
  EXPECT_EQ(hit.y, 45);
  EXPECT_EQ(messages_of(list, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(WindowTest, AHoverIsALoneMoveAndADragHoldsTheButtonOnTheWay) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE, {200, 100, 400, 300});
  HWND area = child(main, 3402, {10, 20, 110, 120});
  // The message value also carries the button state, in a bit added by the handler below.
  std::vector<std::pair<UINT, POINT>> got;  // message, position made local
  handler() = [&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    if (h != area || (msg != WM_MOUSEMOVE && msg != WM_LBUTTONDOWN && msg != WM_LBUTTONUP)) return false;
    DWORD pos = GetMessagePos();
    POINT p{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ScreenToClient(area, &p);
    // Message numbers fit in 16 bits, so bit 0x10000 is free to say that the left button was down.
    // One comparison then covers both the message and the button.
    got.push_back({msg | (wp & MK_LBUTTON ? 0x10000u : 0u), p});
    return false;
  };
  ASSERT_TRUE(kemaro::platform::move_mouse_to(area, POINT{5, 6}));
  pump_until_idle();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[0].second.x, 5);
  // Drops the hover's move, so that the drag's list starts at index 0.
  got.clear();
  ASSERT_TRUE(kemaro::platform::drag(area, POINT{10, 10}, POINT{50, 30}));
  pump_until_idle();
  const UINT held = 0x10000u;
  // From x 10 to 50 the drag makes four moves, 10 apart, after a first move to the start without
  // the button and the press itself. The release comes without the held bit, since MK_LBUTTON
  // tells the state after the button went up.
  const std::vector<std::pair<UINT, int>> want = {
      {WM_MOUSEMOVE, 10}, {WM_LBUTTONDOWN | held, 10}, {WM_MOUSEMOVE | held, 20}, {WM_MOUSEMOVE | held, 30},
      {WM_MOUSEMOVE | held, 40}, {WM_MOUSEMOVE | held, 50}, {WM_LBUTTONUP, 50}};
  // An ASSERT, because the loop below indexes got by the length of want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_EQ(got[i].second.x, want[i].second) << i;
  }
  // The table holds x only; y is checked once, at the end point of the drag.
  EXPECT_EQ(got.back().second.y, 30);
  EXPECT_FALSE(kemaro::platform::drag(nullptr, POINT{}, POINT{}));
}

TEST_F(WindowTest, TypedTextArrivesAsKeysAndCharacters) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE);
  HWND edit = child(main, 1, {0, 0, 50, 20});
  std::u16string typed;
  handler() = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
    if (msg == WM_CHAR && h == edit) typed += static_cast<char16_t>(w);
    return false;
  };
  // Keys go to the window with the focus, so without this the edit would hear none of them.
  SetFocus(edit);
  ASSERT_TRUE(kemaro::platform::type_text(u"Ab7é"));
  ASSERT_TRUE(kemaro::platform::press_key(VK_RETURN));
  pump_until_idle();
  // Return adds the carriage return: its key press is translated to a WM_CHAR of 13 like that of
  // any character key.
  EXPECT_EQ(typed, u"Ab7é\r");
  auto keys = messages_of(edit, {WM_KEYDOWN, WM_CHAR, WM_KEYUP});
  // Guards begin() + 3 on the next line, which needs three elements.
  ASSERT_GE(keys.size(), 3u);
  // The first character is a capital A, yet its key down is followed at once by the character: a
  // Shift key press of its own would show here as a second WM_KEYDOWN.
  EXPECT_EQ((std::vector<UINT>(keys.begin(), keys.begin() + 3)), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(WindowTest, TheTreeDumpShowsClassIdTextAndState) {
  HWND main = top(u"Main window", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  // CreateWindowExW takes a position and a size, while the dump prints two corners: 10,10 with 50
  // by 20 becomes (10,10)-(60,30). For a child window the menu argument is its id, the #1 of the
  // dump.
  HWND button = CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 50, 20, main,
                                reinterpret_cast<HMENU>(1), nullptr, nullptr);
  ASSERT_TRUE(button);
  EXPECT_EQ(kemaro::platform::window_tree(main),
            "Recorder \"Main window\" visible focus active (0,0)-(100,100)\n"
            "  Button #1 \"OK\" visible disabled (10,10)-(60,30)\n");
  EXPECT_EQ(kemaro::platform::find_top_level(u"Main window"), main);
  // The second argument narrows the search by class. The title matches, but the window's class is
  // Recorder, as the dump shows.
  EXPECT_EQ(kemaro::platform::find_top_level(u"Main window", u"Static"), nullptr);
}

// Both requests start at the control and reach the dialog because the control leaves them
// unanswered: default handling passes WM_HELP and WM_CONTEXTMENU on to the parent.
TEST_F(WindowTest, F1AndTheRightButtonAskTheParentForHelpAndAContextMenu) {
  HWND dialog = top(u"dialog", WS_POPUP | WS_VISIBLE, {100, 100, 300, 300});
  HWND control = child(dialog, 1006, {10, 10, 60, 40});
  HELPINFO help{};
  HWND menu_window = nullptr;
  POINT menu_at{};
  handler() = [&](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
    if (h != dialog) return false;
    // Copied whole, since the structure behind lParam is only good while the message is being
    // handled.
    if (msg == WM_HELP) help = *reinterpret_cast<HELPINFO*>(l);
    if (msg == WM_CONTEXTMENU) {
      menu_window = reinterpret_cast<HWND>(w);
      menu_at = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    }
    *r = TRUE;
    return msg == WM_HELP || msg == WM_CONTEXTMENU;
  };
  SetFocus(control);
  ASSERT_TRUE(kemaro::platform::press_key(VK_F1));
  ASSERT_TRUE(kemaro::platform::right_click_at(control, POINT{5, 6}));
  pump_until_idle();
  EXPECT_EQ(help.cbSize, sizeof(HELPINFO));
  EXPECT_EQ(help.iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(help.iCtrlId, 1006);
  EXPECT_EQ(help.hItemHandle, control);
  EXPECT_EQ(menu_window, control);
  // WM_CONTEXTMENU carries screen coordinates, so the expected point is converted: 5,6 in the
  // control is 115,116 on the screen.
  POINT expected{5, 6};
  ClientToScreen(control, &expected);
  EXPECT_EQ(menu_at.x, expected.x);
  EXPECT_EQ(menu_at.y, expected.y);
  MessageBeep(0x30);
  EXPECT_EQ(kemaro::platform::beep_history(), (std::vector<UINT>{0x30}));
}

// One way for an idle modal loop to come to its end. The rows set at most one of script, timer and
// worker; the row with none of them is the one that stalls.
struct ModalCase {
  const char* name;
  bool script;     // a script step presses OK
  bool timer;      // a far timer presses OK when it fires
  bool worker;     // a worker posts OK after a moment
  bool stalls;
  // The command id the dialog ends with. In the stalling row nobody presses anything, so its
  // IDCANCEL has to come from the loop itself, as a WM_COMMAND to the dialog.
  int result;
};

TEST_F(WindowTest, AnIdleModalLoopRunsScriptsSkipsToTimersWaitsForWorkersOrStalls) {
  const ModalCase cases[] = {
      {"script", true, false, false, false, IDOK},
      {"timer", false, true, false, false, IDOK},
      {"worker", false, false, true, false, IDOK},
      {"nothing", false, false, false, true, IDCANCEL},
  };
  for (const ModalCase& c : cases) {
    // Stall history and scripted steps are checked for each row, so nothing may be left from the
    // row before.
    kemaro::platform::reset_ui_driver();
    HWND dialog = top(u"Wait", WS_POPUP | WS_VISIBLE);
    int result = 0;
    handler() = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
      if (h != dialog) return false;
      if (msg == WM_COMMAND) result = LOWORD(w);
      if (msg == WM_TIMER) result = IDOK;
      return false;
    };
    if (c.script) kemaro::platform::on_modal_idle(u"Wait", [](HWND h) { PostMessageW(h, WM_COMMAND, IDOK, 0); });
    // Due after a minute, while the row must finish within five real seconds: it passes only if
    // the clock is skipped.
    if (c.timer) SetTimer(dialog, 1, 60000, nullptr);
    if (c.worker) {
      HANDLE t = CreateThread(
          nullptr, 0,
          [](LPVOID p) -> DWORD {
            Sleep(50);
            PostMessageW(static_cast<HWND>(p), WM_COMMAND, IDOK, 0);
            return 0;
          },
          dialog, 0, nullptr);
      ASSERT_TRUE(t);
      // Closes the handle only; the thread runs on, and the end of the row waits for it by count.
      CloseHandle(t);
    }
    // Taken before the loop, so that only the time skipped in this row is measured.
    const ULONGLONG skipped = kemaro::platform::clock_skipped();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(run_modal_loop(dialog, [&] { return result != 0; })) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    auto stalls = kemaro::platform::stall_history();
    EXPECT_EQ(stalls.size(), c.stalls ? 1u : 0u) << c.name;
    // EXPECT_EQ doesn't stop the test, so the emptiness check keeps stalls[0] from being read when
    // no stall was recorded.
    if (c.stalls && !stalls.empty()) {
      EXPECT_EQ(stalls[0].window, dialog);
      EXPECT_EQ(stalls[0].title, u"Wait");
    }
    // 59,000 of the timer's 60,000 ms are required, which leaves a second that may pass without
    // being skipped.
    if (c.timer) EXPECT_GE(kemaro::platform::clock_skipped() - skipped, 59000u) << c.name;
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u) << c.name;
    // The handler refers to dialog and result, which are locals of this row, so it is removed
    // before they go.
    handler() = nullptr;
    DestroyWindow(dialog);
    // Gives the worker up to 200 waits of 5 ms, a second in all, to end before the next row
    // starts.
    for (int i = 0; i < 200 && kemaro::platform::threads_running() > 0; ++i) Sleep(5);
  }
}

// A wait dialog: a worker does the work and posts when done, a one-minute
// timer limits the wait, a ten-second timer ticks. The clock skips only
// when nothing else can happen: a worker working in real time is waited
// for (until it has been silent for the worker grace), a worker sleeping on
// the clock wakes at its time, and every tick and the limit come in the
// order of their due times.
struct RaceCase {
  // One race between a worker, the ticks and the limit. The strings in want give the event and the
  // clock milliseconds since the start of the row, in order of arrival.
  const char* name;
  enum Worker { none, real_time, on_clock } worker;
  DWORD work_ms;  // real milliseconds, or clock milliseconds on the clock
  std::vector<std::string> want;
  // Real milliseconds. The last row lowers it to 100, so that a worker busy for 1,500 ms counts as
  // silent too long, while the one needing 150 ms stays well inside the default.
  DWORD worker_grace = 2000;
};

// The parameter points at a pair on the test's stack, so the test has to wait for this thread
// before the pair goes out of scope.
DWORD WINAPI race_worker(LPVOID p) {
  auto* c = static_cast<std::pair<HWND, const RaceCase*>*>(p);
  // Has to come before Sleep: the mode belongs to the calling thread and decides which clock its
  // Sleep is measured on.
  if (c->second->worker == RaceCase::on_clock) kemaro::platform::set_thread_clock_mode(kemaro::platform::ClockMode::follow);
  Sleep(c->second->work_ms);
  // For a worker that lost on the clock the dialog is already destroyed, so this post finds no
  // window and its result is ignored.
  PostMessageW(c->first, WM_COMMAND, IDOK, 0);
  return 0;
}

// At 60,000 ms the limit and a sixth tick fall due together. The expected lists have the limit
// first, and the handler then drops whatever follows. "done 0" means that the worker's 150 real
// milliseconds did not move the clock.
TEST_F(WindowTest, AnIdleModalLoopSkipsTheClockOnlyWhenNothingElseCanHappen) {
  const RaceCase cases[] = {
      {"no worker: the ticks, then the limit", RaceCase::none, 0,
       {"tick 10000", "tick 20000", "tick 30000", "tick 40000", "tick 50000", "limit 60000"}},
      {"a worker done after 150 real ms wins", RaceCase::real_time, 150, {"done 0"}},
      {"a worker sleeping 25 s on the clock wins after two ticks", RaceCase::on_clock, 25000,
       {"tick 10000", "tick 20000", "done 25000"}},
      {"a worker sleeping 90 s on the clock loses", RaceCase::on_clock, 90000,
       {"tick 10000", "tick 20000", "tick 30000", "tick 40000", "tick 50000", "limit 60000"}},
      {"a worker silent past the worker grace loses", RaceCase::real_time, 1500,
       {"tick 10000", "tick 20000", "tick 30000", "tick 40000", "tick 50000", "limit 60000"}, 100},
  };
  for (const RaceCase& c : cases) {
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_worker_grace(c.worker_grace);
    HWND dialog = top(u"Wait", WS_POPUP | WS_VISIBLE);
    // The events are timed from here, so the clock's value on entering a row doesn't matter.
    const ULONGLONG start = kemaro::platform::clock_now();
    std::vector<std::string> got;
    bool ended = false;
    handler() = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
      // Once ended is set, later messages are not logged, so a tick or a late answer can't
      // lengthen the list.
      if (h != dialog || ended) return false;
      const std::string at = std::to_string(kemaro::platform::clock_now() - start);
      if (msg == WM_TIMER && w == 2) got.push_back("tick " + at);
      if (msg == WM_TIMER && w == 1) got.push_back("limit " + at);
      if (msg == WM_COMMAND && LOWORD(w) == IDOK) got.push_back("done " + at);
      // Any WM_COMMAND ends the wait, but only IDOK is logged as done. A cancel from a stall would
      // therefore end the loop and still show up as a list that differs from want.
      ended = (msg == WM_TIMER && w == 1) || msg == WM_COMMAND;
      return false;
    };
    SetTimer(dialog, 1, 60000, nullptr);
    SetTimer(dialog, 2, 10000, nullptr);
    std::pair<HWND, const RaceCase*> param{dialog, &c};
    HANDLE worker = nullptr;
    if (c.worker != RaceCase::none) {
      worker = CreateThread(nullptr, 0, race_worker, &param, 0, nullptr);
      ASSERT_TRUE(worker) << c.name;
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(run_modal_loop(dialog, [&] { return ended; })) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(kemaro::platform::stall_history().empty()) << c.name;
    handler() = nullptr;
    DestroyWindow(dialog);
    // The worker sleeping 90 s is still 30,000 clock ms short when the limit ends the loop, which
    // is 30 steps of 1,000. For the one working in real time the 400 waits of 5 ms add up to two
    // seconds, more than its 1,500 ms.
    if (worker) {
      // The losing worker sleeps on the clock: move it on so it ends.
      for (int i = 0; i < 400 && WaitForSingleObject(worker, 5) == WAIT_TIMEOUT; ++i) kemaro::platform::advance_clock(1000);
      // A timeout of 0 only asks whether the thread has ended, in case the loop above ran out of
      // tries.
      EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << c.name;
      CloseHandle(worker);
    }
  }
}

// TrackMouseEvent(TME_LEAVE): the tracking window hears WM_MOUSELEAVE once
// the pointer is on another window (or on its own scroll bar, its frame),
// before that window hears the pointer; a move inside it leaves nothing;
// TME_CANCEL stops the tracking; tracking from outside the window leaves
// at once.
TEST_F(WindowTest, TrackMouseEventTellsTheWindowThePointerLeft) {
  HWND main = top(u"main", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300});
  HWND a = child(main, 1, {10, 10, 110, 110});
  HWND b = child(main, 2, {150, 10, 250, 110});
  // A page of 10 in a range of 0 to 99 leaves something to scroll, so the bar shows and takes a
  // strip at the right of a, outside its client area.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
  SetScrollInfo(a, SB_VERT, &si, TRUE);
  std::vector<std::string> log;
  // While true, the handler asks for tracking again at each move over a, since one WM_MOUSELEAVE
  // uses up the request.
  bool track = true;
  handler() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // Empty for the main window, whose own messages are left out of the log.
    const std::string who = h == a ? "a " : h == b ? "b " : "";
    if (who.empty()) return false;
    if (msg == WM_MOUSEMOVE) {
      log.push_back(who + "move");
      if (h == a && track) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, HOVER_DEFAULT};
        EXPECT_TRUE(TrackMouseEvent(&t));
      }
    }
    if (msg == WM_MOUSELEAVE) log.push_back(who + "leave");
    return false;
  };
  using kemaro::platform::move_mouse_to;
  // The steps depend on their order: each starts with the pointer and the tracking the one before
  // left. Going back onto a logs no "b leave", for instance, because b never asked for tracking.
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> want;
  } steps[] = {
      {"onto a", [&] { move_mouse_to(a, POINT{5, 5}); }, {"a move"}},
      {"within a", [&] { move_mouse_to(a, POINT{20, 20}); }, {"a move"}},
      {"onto b", [&] { move_mouse_to(b, POINT{5, 5}); }, {"a leave", "b move"}},
      {"back onto a", [&] { move_mouse_to(a, POINT{5, 5}); }, {"a move"}},
      {"onto a's scroll bar", [&] { move_mouse_to(a, POINT{90, 50}); }, {"a leave"}},
      {"onto a, then cancelled",
       [&] {
         move_mouse_to(a, POINT{5, 5});
         // The handler asks for tracking only when the move is delivered. Without this pump the
         // cancel would come before the request and stop nothing.
         pump_until_idle();
         TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_CANCEL, a, 0};
         EXPECT_TRUE(TrackMouseEvent(&t));
         move_mouse_to(b, POINT{5, 5});
       },
       {"a move", "b move"}},
      {"tracked from outside",
       [&] {
         // The pointer still rests on b from the step before, so the request is answered with a
         // leave and no move.
         TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, 0};
         EXPECT_TRUE(TrackMouseEvent(&t));
       },
       {"a leave"}},
  };
  for (const Step& step : steps) {
    log.clear();
    step.act();
    pump_until_idle();
    EXPECT_EQ(log, step.want) << step.name;
  }
  // From here the test makes the request itself, so that the query below reports this one and not
  // the handler's.
  track = false;
  // The pointer has to be inside a first, as a request from outside is used up at once and the
  // query would find nothing.
  move_mouse_to(a, POINT{5, 5});
  pump_until_idle();
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&t));
  // The window starts as null and the flags as TME_QUERY, so a and TME_LEAVE can only have been
  // filled in by the call.
  TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&q));
  EXPECT_EQ(q.hwndTrack, a);
  EXPECT_EQ(q.dwFlags, TME_LEAVE);
  // One byte short of the structure's size, which is enough for the call to be refused.
  TRACKMOUSEEVENT bad{sizeof bad - 1, TME_LEAVE, a, 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The condition never becomes true, so the cancel that follows the first stall changes nothing.
// The second stall ends the loop, which reports false as its condition was not met.
TEST_F(WindowTest, ALoopThatIgnoresItsCancelPathEndsAtTheSecondStall) {
  HWND dialog = top(u"Stubborn", WS_POPUP | WS_VISIBLE);
  EXPECT_FALSE(run_modal_loop(dialog, [] { return false; }));
  EXPECT_EQ(kemaro::platform::stall_history().size(), 2u);
}

}  // namespace
