// Messages and queues: the order in which posted messages, WM_PAINT and
// WM_TIMER come out of a queue, timers under the skipped clock, WM_QUIT,
// and SendMessage from a worker thread to a window of the test's thread.
#include <atomic>
#include <thread>

#include "ui-test-support.h"

using namespace ui_test;
using kemaro::platform::advance_clock;
using kemaro::platform::pump_for;
using kemaro::platform::pump_until_idle;

namespace {

std::vector<UINT> retrieved(int limit = 50) {
  std::vector<UINT> out;
  MSG m;
  while (limit-- > 0 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    out.push_back(m.message);
    if (m.message == WM_QUIT) break;
    DispatchMessageW(&m);
  }
  return out;
}

TEST_F(WindowTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  HWND w = top(u"order", WS_POPUP | WS_VISIBLE);
  pump_until_idle();
  ASSERT_TRUE(SetTimer(w, 1, 50, nullptr));
  advance_clock(60);
  InvalidateRect(w, nullptr, TRUE);
  PostMessageW(w, WM_USER + 1, 0, 0);
  PostMessageW(w, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  // Posted messages in order, then WM_QUIT once the posted ones are gone.
  MSG m;
  std::vector<UINT> order;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
      break;
    }
    DispatchMessageW(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT}));
  // Then WM_PAINT (validated by DefWindowProc), then the due timer, once.
  EXPECT_EQ(retrieved(), (std::vector<UINT>{WM_PAINT, WM_TIMER}));
  EXPECT_TRUE(retrieved().empty());
}

TEST_F(WindowTest, TimersFollowTheClockOneTickPerTimerAndKillDropsAPendingOne) {
  HWND w = top(u"timers", WS_POPUP);
  ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  ASSERT_EQ(SetTimer(w, 8, 250, nullptr), 8u);
  // However long the clock jumps, a timer gives one WM_TIMER at a time.
  advance_clock(1000);
  std::vector<std::pair<UINT, WPARAM>> ticks;
  MSG m;
  while (PeekMessageW(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE)) ticks.emplace_back(m.message, m.wParam);
  EXPECT_EQ(ticks, (std::vector<std::pair<UINT, WPARAM>>{{WM_TIMER, 7}, {WM_TIMER, 8}}));

  // pump_for steps through the due times: 100 ms ticks and 250 ms ticks.
  clear_seen();
  pump_for(1000);
  int sevens = 0, eights = 0;
  for (auto& s : seen_copy()) {
    if (s.message == WM_TIMER) (s.wparam == 7 ? sevens : eights)++;
  }
  EXPECT_EQ(sevens, 10);
  EXPECT_EQ(eights, 4);

  // KillTimer drops a due tick; SetTimer with a used id restarts it.
  advance_clock(300);
  ASSERT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  ASSERT_TRUE(SetTimer(w, 8, 500, nullptr));
  EXPECT_FALSE(PeekMessageW(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));
  advance_clock(500);
  EXPECT_TRUE(PeekMessageW(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 8u);
  // The tick count moved with the skips.
  const DWORD before = GetTickCount();
  advance_clock(5000);
  EXPECT_GE(GetTickCount() - before, 5000u);
}

std::vector<UINT_PTR> proc_ticks;
void CALLBACK tick_proc(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) proc_ticks.push_back(id);
}

TEST_F(WindowTest, ThreadTimersCallTheirProcedureAndForgedOnesAreIgnored) {
  proc_ticks.clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 20, tick_proc);
  ASSERT_NE(id, 0u);
  pump_for(50);
  EXPECT_EQ(proc_ticks, (std::vector<UINT_PTR>{id, id}));
  // A posted WM_TIMER naming a procedure no timer has is not called.
  HWND w = top(u"forged", WS_POPUP);
  PostMessageW(w, WM_TIMER, 99, reinterpret_cast<LPARAM>(tick_proc));
  proc_ticks.clear();
  KillTimer(nullptr, id);
  pump_until_idle();
  EXPECT_TRUE(proc_ticks.empty());
}

TEST_F(WindowTest, AWorkerSendsToTheUiThreadAndWaitsForItsAnswer) {
  HWND w = top(u"target", WS_POPUP);
  const DWORD ui_thread = GetCurrentThreadId();
  handler() = [](HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* r) {
    if (msg != WM_USER + 1) return false;
    *r = static_cast<LRESULT>(wparam + lparam);
    return true;
  };
  std::atomic<LRESULT> answer{-1};
  std::atomic<bool> sent{false};
  std::atomic<BOOL> alive_seen{FALSE};
  std::thread worker([&] {
    alive_seen = IsWindow(w);
    answer = SendMessageW(w, WM_USER + 1, 40, 2);
    sent = true;
  });
  // Nothing happens until the UI thread retrieves messages.
  Sleep(50);
  EXPECT_FALSE(sent.load());
  for (int i = 0; i < 200 && !sent; ++i) {
    pump_until_idle();
    Sleep(5);
  }
  worker.join();
  EXPECT_TRUE(alive_seen.load());
  EXPECT_EQ(answer.load(), 42);
  // The procedure ran on the window's own thread.
  for (auto& s : seen_copy()) {
    if (s.message == WM_USER + 1) EXPECT_EQ(s.thread, ui_thread);
  }

  // Sent messages are handled before posted ones, in the order they came.
  clear_seen();
  PostMessageW(w, WM_USER + 5, 0, 0);
  std::thread second([&] { SendMessageW(w, WM_USER + 6, 0, 0); });
  while (true) {
    // Wait until the send is queued (GetQueueStatus sees it).
    if (HIWORD(GetQueueStatus(QS_SENDMESSAGE))) break;
    Sleep(1);
  }
  pump_until_idle();
  second.join();
  EXPECT_EQ(messages_of(w, {WM_USER + 5, WM_USER + 6}), (std::vector<UINT>{WM_USER + 6, WM_USER + 5}));

  // A send to a window destroyed meanwhile answers 0 at once.
  DestroyWindow(w);
  std::thread late([&] { answer = SendMessageW(w, WM_USER + 1, 1, 1); });
  late.join();
  EXPECT_EQ(answer.load(), 0);
}

TEST_F(WindowTest, AThreadsWindowsEndWithItAndItsWaitingSendersAreReleased) {
  std::atomic<HWND> made{nullptr};
  std::atomic<bool> may_end{false};
  std::thread owner([&] {
    made = CreateWindowExW(0, kRecorder, u"worker's", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Never retrieves messages: a send to it waits until the thread ends.
    while (!may_end) Sleep(1);
  });
  while (!made) Sleep(1);
  EXPECT_TRUE(IsWindow(made));
  EXPECT_EQ(kemaro::platform::find_top_level(u"worker's"), made.load());
  std::atomic<LRESULT> answer{-1};
  std::thread sender([&] { answer = SendMessageW(made, WM_USER, 0, 0); });
  Sleep(20);
  EXPECT_EQ(answer.load(), -1);  // still waiting
  may_end = true;
  owner.join();
  sender.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_FALSE(IsWindow(made));
  EXPECT_EQ(kemaro::platform::find_top_level(u"worker's"), nullptr);
}

TEST_F(WindowTest, PointerMessagesCannotBePostedAndThreadMessagesNeedAQueue) {
  HWND w = top(u"post", WS_POPUP);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 9, 1, 2));
  MSG m;
  // hWnd -1 takes thread messages only.
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 9));
}

TEST(ClockTest, SleepAndWaitsOfFollowingThreadsEndOnSkips) {
  using kemaro::platform::ClockMode;
  using kemaro::platform::set_thread_clock_mode;
  // Skip mode: Sleep takes no real time and moves the clock.
  set_thread_clock_mode(ClockMode::skip);
  const ULONGLONG before = GetTickCount64();
  const auto real_before = std::chrono::steady_clock::now();
  Sleep(60000);
  EXPECT_GE(GetTickCount64() - before, 60000u);
  EXPECT_LT(std::chrono::steady_clock::now() - real_before, std::chrono::seconds(5));

  // Follow mode: an hour's wait and an hour's sleep of another thread end
  // when the test skips the clock.
  std::atomic<DWORD> result{0};
  std::atomic<bool> finished{false};
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  set_thread_clock_mode(ClockMode::real);
  std::thread waiter([&] {
    set_thread_clock_mode(ClockMode::follow);
    result = WaitForSingleObject(never, 3600 * 1000);
    Sleep(3600 * 1000);
    finished = true;
  });
  for (int i = 0; i < 2000 && !finished; ++i) {
    advance_clock(3600 * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(finished.load());
  if (finished) {
    waiter.join();
  } else {
    waiter.detach();
  }
  EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(never);
}

}  // namespace
