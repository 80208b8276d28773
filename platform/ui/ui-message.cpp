// Message queues: sent messages (across threads as Windows sends them),
// posted and input messages, WM_QUIT, WM_PAINT and WM_TIMER in the order
// Windows retrieves them, and the timers.
#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>

#include "base/thread-object.h"
#include "kemaro/clock.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"

namespace kemaro::platform::ui {
void forget_thread_windows(const std::shared_ptr<Queue>& queue);
namespace {

struct QueueTable {
  std::unordered_map<DWORD, std::weak_ptr<Queue>> queues;
  ULONGLONG timer_order = 0;
  UINT_PTR next_thread_timer = 1;
  POINT cursor{0, 0};
};

QueueTable& queues() {
  static QueueTable* t = new QueueTable;
  return *t;
}

void wake_all_queues() {
  UiLock lock(ui_mutex());
  for (auto& [id, weak] : queues().queues) {
    if (auto q = weak.lock()) q->wake.notify_all();
  }
}

// Ends a thread's part in the window system: its windows go (without
// messages: nobody is left to answer them) and senders waiting for it are
// released with 0.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (!queue) return;
    {
      UiLock lock(ui_mutex());
      queue->alive = false;
      for (auto& sm : queue->sent) {
        sm->done = true;
        if (sm->sender) sm->sender->wake.notify_all();
      }
      queue->sent.clear();
      queues().queues.erase(queue->thread_id);
    }
    forget_thread_windows(queue);
  }
};

}  // namespace

std::shared_ptr<Queue> current_queue() {
  thread_local QueueHolder holder;
  if (!holder.queue) {
    static std::once_flag once;
    std::call_once(once, [] { add_clock_listener(wake_all_queues); });
    auto q = std::make_shared<Queue>();
    q->thread_id = GetCurrentThreadId();
    UiLock lock(ui_mutex());
    queues().queues[q->thread_id] = q;
    holder.queue = q;
  }
  return holder.queue;
}

std::shared_ptr<Queue> queue_of_thread(DWORD thread_id) {
  if (thread_id == GetCurrentThreadId()) return current_queue();
  UiLock lock(ui_mutex());
  auto it = queues().queues.find(thread_id);
  return it == queues().queues.end() ? nullptr : it->second.lock();
}

void wake_queue(const std::shared_ptr<Queue>& queue) {
  if (queue) queue->wake.notify_all();
}

POINT& cursor_position() { return queues().cursor; }

bool handle_sent_messages(const std::shared_ptr<Queue>& queue) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    std::shared_ptr<Window> target;
    {
      UiLock lock(ui_mutex());
      if (queue->sent.empty()) return any;
      sm = queue->sent.front();
      queue->sent.pop_front();
      target = find_window_quiet(sm->hwnd);
      ++queue->in_send;
    }
    any = true;
    LRESULT result = target ? call_window(target, sm->message, sm->wparam, sm->lparam, sm->unicode) : 0;
    UiLock lock(ui_mutex());
    --queue->in_send;
    sm->result = result;
    sm->done = true;
    if (sm->sender) sm->sender->wake.notify_all();
  }
}

LRESULT send_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  auto w = find_window(hwnd);
  if (!w) return 0;
  auto self = current_queue();
  if (!w->queue || w->queue == self) return call_window(w, msg, wparam, lparam, unicode);
  // Another thread's window: the message waits in that thread's queue until
  // it retrieves messages; meanwhile this thread answers what is sent to it.
  auto sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wparam, lparam, unicode});
  sm->sender = self;
  auto target = w->queue;
  UiLock lock(ui_mutex());
  if (!target->alive) return 0;
  target->sent.push_back(sm);
  target->wake.notify_all();
  while (!sm->done) {
    if (!self->sent.empty()) {
      lock.unlock();
      handle_sent_messages(self);
      lock.lock();
      continue;
    }
    if (!target->alive) break;
    self->wake.wait_for(lock, std::chrono::milliseconds(50));
  }
  return sm->result;
}

// ---- timers ------------------------------------------------------------------------

void remove_window_timers(HWND hwnd) {
  UiLock lock(ui_mutex());
  for (auto& [id, weak] : queues().queues) {
    if (auto q = weak.lock()) {
      auto& t = q->timers;
      t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
    }
  }
}

ULONGLONG next_timer_due(const std::shared_ptr<Queue>& queue) {
  UiLock lock(ui_mutex());
  ULONGLONG due = 0;
  for (auto& t : queue->timers) {
    if (!due || t.due < due) due = t.due;
  }
  return due;
}

namespace {

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool in_range(UINT message, UINT min, UINT max) { return (min == 0 && max == 0) || (message >= min && message <= max); }

DWORD pos_of(POINT p) { return static_cast<DWORD>(MAKELONG(static_cast<SHORT>(p.x), static_cast<SHORT>(p.y))); }

void note_retrieved(const std::shared_ptr<Queue>& q, const MSG& m) {
  q->last_pos = pos_of(m.pt);
  q->last_time = static_cast<LONG>(m.time);
}

// Keys change the thread's key state as they are retrieved; the mouse
// activates the top-level window it presses on.
void on_input_retrieved(const std::shared_ptr<Queue>& q, const MSG& m) {
  if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP && m.message != WM_CHAR && m.message != WM_DEADCHAR) {
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    auto note = [&](WPARAM vk) {
      BYTE& state = q->key_state[vk & 0xFF];
      if (down && !(state & 0x80)) state ^= 0x01;
      state = static_cast<BYTE>(down ? (state | 0x80) : (state & ~0x80));
    };
    UiLock lock(ui_mutex());
    note(m.wParam);
    // The left and right keys stand for the generic modifier as well.
    if (m.wParam == 0xA0 || m.wParam == 0xA1) note(VK_SHIFT);
    if (m.wParam == 0xA2 || m.wParam == 0xA3) note(VK_CONTROL);
    if (m.wParam == 0xA4 || m.wParam == 0xA5) note(VK_MENU);
    return;
  }
  if (m.message != WM_LBUTTONDOWN && m.message != WM_RBUTTONDOWN && m.message != WM_MBUTTONDOWN &&
      m.message != WM_NCLBUTTONDOWN)
    return;
  auto w = find_window_quiet(m.hwnd);
  if (!w) return;
  auto top = top_level_of(w);
  if (!top) return;
  if (top->queue->active != top->handle) {
    LRESULT r = SendMessageW(m.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                             MAKELPARAM(HTCLIENT, m.message));
    if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) activate(top, true);
  }
}

}  // namespace

// One look at the queue in Windows' order: sent, posted, input, sent again,
// WM_QUIT, WM_PAINT, WM_TIMER.
bool peek(const std::shared_ptr<Queue>& q, MSG* out, HWND filter, UINT min, UINT max, UINT flags) {
  const bool remove = flags & PM_REMOVE;
  run_queue_tasks(q);
  serve_foreign_requests(q);
  handle_sent_messages(q);
  UiLock lock(ui_mutex());
  for (auto* list : {&q->posted, &q->input}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (!matches(*it, filter, min, max)) continue;
      *out = *it;
      const bool input = list == &q->input;
      if (input && out->message >= WM_KEYFIRST && out->message <= WM_KEYLAST) {
        // A key goes to the window that has the focus when it is retrieved
        // (the active window when none has), as the system queue hands keys
        // out: a Tab handled just before moves where the next key lands.
        HWND target = q->focus ? q->focus : q->active;
        if (target && find_window_quiet(target)) out->hwnd = target;
      }
      if (remove) list->erase(it);
      // While a window of the thread holds the mouse capture, the mouse's
      // messages go to it, with the point in its client coordinates.
      if (input && out->message >= WM_MOUSEFIRST && out->message <= WM_MOUSELAST && out->message != WM_MOUSEWHEEL &&
          q->capture && q->capture != out->hwnd && find_window_quiet(q->capture)) {
        POINT p = out->pt;
        ScreenToClient(q->capture, &p);
        out->hwnd = q->capture;
        out->lParam = MAKELPARAM(p.x, p.y);
      } else if (input && out->message >= WM_MOUSEMOVE && out->message <= WM_MBUTTONDBLCLK &&
                 !(q->capture && find_window_quiet(q->capture))) {
        // On a window's standard scroll bar the mouse is in its frame: the
        // non-client message, the hit in wParam, the point on the screen
        // (not while a window holds the capture, which takes it all).
        if (const int hit = scroll_bar_hit(out->hwnd, out->pt)) {
          out->message = out->message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
          out->wParam = static_cast<WPARAM>(hit);
          out->lParam = MAKELPARAM(out->pt.x, out->pt.y);
        }
      }
      note_retrieved(q, *out);
      if (input && remove) {
        lock.unlock();
        on_input_retrieved(q, *out);
      }
      return true;
    }
  }
  lock.unlock();
  if (handle_sent_messages(q)) return peek(q, out, filter, min, max, flags);
  lock.lock();
  const DWORD now_ticks = GetTickCount();
  if (q->quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, now_ticks, {}, 0};
    if (remove) q->quit = false;
    return true;
  }
  if (in_range(WM_PAINT, min, max)) {
    if (HWND h = next_paint_window(q, filter == reinterpret_cast<HWND>(-1) ? nullptr : filter)) {
      if (filter != reinterpret_cast<HWND>(-1)) {
        *out = MSG{h, WM_PAINT, 0, 0, now_ticks, cursor_position(), 0};
        note_retrieved(q, *out);
        return true;
      }
    }
  }
  if (in_range(WM_TIMER, min, max)) {
    const ULONGLONG now = clock_now();
    Timer* best = nullptr;
    for (auto& t : q->timers) {
      if (t.due > now) continue;
      if (filter == reinterpret_cast<HWND>(-1) ? t.hwnd != nullptr : (filter && t.hwnd != filter)) continue;
      if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
    }
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now_ticks, cursor_position(), 0};
      // The next tick counts from now: late timers do not pile up.
      if (remove) best->due = now + best->elapse;
      note_retrieved(q, *out);
      return true;
    }
  }
  return false;
}

bool queue_idle(const std::shared_ptr<Queue>& q) {
  UiLock lock(ui_mutex());
  if (!q->sent.empty() || !q->posted.empty() || !q->input.empty() || !q->tasks.empty() || q->quit) return false;
  if (next_paint_window(q, nullptr)) return false;
  const ULONGLONG now = clock_now();
  for (auto& t : q->timers) {
    if (t.due <= now) return false;
  }
  return true;
}

// Waits until something may have arrived: a message, a skip of the clock,
// the next timer, or `limit_ms` of real time.
void wait_for_queue(const std::shared_ptr<Queue>& q, DWORD limit_ms) {
  UiLock lock(ui_mutex());
  if (!q->sent.empty() || !q->posted.empty() || !q->input.empty() || !q->tasks.empty() || q->quit) return;
  ULONGLONG wait = limit_ms;
  if (ULONGLONG due = next_timer_due(q)) {
    const ULONGLONG now = clock_now();
    wait = due > now ? std::min<ULONGLONG>(wait, due - now) : 0;
  }
  if (wait) q->wake.wait_for(lock, std::chrono::milliseconds(wait));
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return send_message(hWnd, Msg, wParam, lParam, true);
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return send_message(hWnd, Msg, wParam, lParam, false);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT, PDWORD_PTR lpdwResult) {
  if (!find_window(hWnd)) return 0;
  LRESULT r = send_message(hWnd, Msg, wParam, lParam, true);
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (w->queue == current_queue()) {
    call_window(w, Msg, wParam, lParam, true);
    return TRUE;
  }
  auto sm = std::make_shared<SentMessage>(SentMessage{hWnd, Msg, wParam, lParam, true});
  sm->notify_only = true;
  UiLock lock(ui_mutex());
  w->queue->sent.push_back(sm);
  w->queue->wake.notify_all();
  return TRUE;
}

namespace {

// Messages whose parameters point into the sender's memory cannot wait in a
// queue: Windows refuses to post them.
bool sync_only(UINT msg) {
  switch (msg) {
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_HELP:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
      return true;
    default:
      return false;
  }
}

BOOL post(const std::shared_ptr<Queue>& q, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool input) {
  if (sync_only(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  UiLock lock(ui_mutex());
  if (!q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  MSG m{hwnd, msg, wparam, lparam, GetTickCount(), cursor_position(), 0};
  (input ? q->input : q->posted).push_back(m);
  q->wake.notify_all();
  return TRUE;
}

}  // namespace

namespace kemaro::platform::ui {
// Input as a person makes it: queued to the window's thread, with the
// screen position of the pointer.
void run_on_thread(const std::shared_ptr<Queue>& queue, std::function<void()> task) {
  if (!queue) return;
  UiLock lock(ui_mutex());
  if (!queue->alive) return;
  queue->tasks.push_back(std::move(task));
  queue->wake.notify_all();
}

void run_queue_tasks(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> task;
    {
      UiLock lock(ui_mutex());
      if (queue->tasks.empty()) return;
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    task();
  }
}

namespace {

bool mouse_message(UINT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK && msg != WM_MOUSEWHEEL; }

// WM_MOUSELEAVE to the window a queue tracks, once (under the lock).
void post_leave(const std::shared_ptr<Queue>& q) {
  const HWND tracked = q->leave_tracked;
  q->leave_tracked = nullptr;
  if (!tracked || !find_window_quiet(tracked)) return;
  q->posted.push_back(MSG{tracked, WM_MOUSELEAVE, 0, 0, GetTickCount(), cursor_position(), 0});
  q->wake.notify_all();
}

}  // namespace

BOOL post_input(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, POINT screen) {
  auto w = find_window(hwnd);
  if (!w) return FALSE;
  {
    UiLock lock(ui_mutex());
    cursor_position() = screen;
    if (mouse_message(msg)) {
      // The pointer is now on `hwnd`'s client area (or its scroll bars,
      // which are its frame): a window tracking the leaving that is not
      // where it is now hears WM_MOUSELEAVE before the new window hears the
      // pointer. A thread holding the capture keeps the pointer.
      const bool on_frame = scroll_bar_hit(hwnd, screen) != 0;
      for (auto& [id, weak] : queues().queues) {
        auto q = weak.lock();
        if (!q || !q->leave_tracked || (q->capture && find_window_quiet(q->capture))) continue;
        if (q->leave_tracked != hwnd || on_frame) post_leave(q);
      }
    }
  }
  return post(w->queue, hwnd, msg, wparam, lparam, true);
}

void pointer_left(HWND top) {
  UiLock lock(ui_mutex());
  for (auto& [id, weak] : queues().queues) {
    auto q = weak.lock();
    if (!q || !q->leave_tracked || (q->capture && find_window_quiet(q->capture))) continue;
    if (GetAncestor(q->leave_tracked, GA_ROOT) == top) post_leave(q);
  }
}
}  // namespace kemaro::platform::ui

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return post(current_queue(), nullptr, Msg, wParam, lParam, false);
  auto w = find_window(hWnd);
  if (!w) return FALSE;
  if (!w->queue) return TRUE;
  return post(w->queue, hWnd, Msg, wParam, lParam, false);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto q = queue_of_thread(idThread);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return post(q, nullptr, Msg, wParam, lParam, false);
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(idThread, Msg, wParam, lParam);
}

VOID WINAPI PostQuitMessage(int nExitCode) {
  auto q = current_queue();
  UiLock lock(ui_mutex());
  q->quit = true;
  q->quit_code = nExitCode;
  q->wake.notify_all();
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  return peek(current_queue(), lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg) ? TRUE : FALSE;
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  return PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !find_window(hWnd)) return -1;
  auto q = current_queue();
  for (;;) {
    if (peek(q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) return lpMsg->message != WM_QUIT;
    wait_for_queue(q, 100);
  }
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  return GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL WINAPI WaitMessage(void) {
  auto q = current_queue();
  handle_sent_messages(q);
  while (queue_idle(q)) {
    wait_for_queue(q, 100);
    handle_sent_messages(q);
  }
  return TRUE;
}

namespace {

// A posted WM_TIMER carries a timer procedure; only one that a live timer
// of this thread names is called, so a forged message cannot run an
// arbitrary address.
bool known_timer_proc(HWND hwnd, UINT_PTR id, LPARAM proc) {
  auto q = current_queue();
  UiLock lock(ui_mutex());
  for (auto& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id && reinterpret_cast<LPARAM>(t.proc) == proc) return true;
  }
  return false;
}

LRESULT dispatch(const MSG* m, bool unicode) {
  if (!m) {
    SetLastError(ERROR_NOACCESS);
    return 0;
  }
  if (m->message == WM_TIMER && m->lParam) {
    if (!known_timer_proc(m->hwnd, m->wParam, m->lParam)) return 0;
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
    return 0;
  }
  if (!m->hwnd) return 0;
  auto w = find_window(m->hwnd);
  if (!w) return 0;
  if (w->queue != current_queue()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  if (m->message != WM_PAINT) return call_window(w, m->message, m->wParam, m->lParam, unicode);
  unsigned before;
  {
    UiLock lock(ui_mutex());
    before = w->begin_paints;
  }
  LRESULT r = call_window(w, m->message, m->wParam, m->lParam, unicode);
  // A procedure that answered WM_PAINT without BeginPaint would get it
  // again for ever; its update area is taken as painted (and logged), so a
  // message loop can become idle.
  UiLock lock(ui_mutex());
  if (!w->destroyed && w->begin_paints == before && (w->update_pending || w->internal_paint || w->frame_pending)) {
    w->update_pending = w->erase_pending = w->frame_pending = w->internal_paint = false;
    w->update = RECT{0, 0, 0, 0};
    lock.unlock();
    ui_log("a window procedure answered WM_PAINT without BeginPaint; its update area is dropped");
  }
  return r;
}

}  // namespace

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) { return dispatch(lpMsg, true); }
LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) { return dispatch(lpMsg, false); }

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
  WCHAR c = 0;
  const WPARAM vk = lpMsg->wParam;
  if (vk == 0xE7) {
    // VK_PACKET: the character rides in the high word, as typed text does.
    c = static_cast<WCHAR>(HIWORD(lpMsg->lParam));
  } else if (vk == VK_RETURN) {
    c = u'\r';
  } else if (vk == VK_ESCAPE) {
    c = 0x1B;
  } else if (vk == VK_BACK) {
    c = 0x08;
  } else if (vk == VK_TAB) {
    c = u'\t';
  } else if (vk == VK_SPACE) {
    c = u' ';
  } else if (vk >= '0' && vk <= '9') {
    c = static_cast<WCHAR>(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    c = static_cast<WCHAR>(vk - 'A' + 'a');
  }
  if (!c) return FALSE;
  auto q = current_queue();
  UiLock lock(ui_mutex());
  MSG m{lpMsg->hwnd, lpMsg->message == WM_SYSKEYDOWN ? static_cast<UINT>(WM_SYSCHAR) : static_cast<UINT>(WM_CHAR),
        c, vk == 0xE7 ? 1 : lpMsg->lParam, lpMsg->time, lpMsg->pt, 0};
  // The character comes next, before anything else queued.
  q->posted.push_front(m);
  return TRUE;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
  auto q = current_queue();
  UiLock lock(ui_mutex());
  const BYTE state = q->key_state[nVirtKey & 0xFF];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

// Input is only what the thread's queue carried, so the keyboard "now" is
// the calling thread's key state.
SHORT WINAPI GetAsyncKeyState(int vKey) {
  return static_cast<SHORT>(GetKeyState(vKey) & 0x8000);
}

DWORD WINAPI GetMessagePos(void) { return current_queue()->last_pos; }
LONG WINAPI GetMessageTime(void) { return current_queue()->last_time; }

BOOL WINAPI InSendMessage(void) { return current_queue()->in_send > 0 ? TRUE : FALSE; }

DWORD WINAPI GetQueueStatus(UINT flags) {
  auto q = current_queue();
  UiLock lock(ui_mutex());
  DWORD now = 0;
  if (!q->posted.empty()) now |= QS_POSTMESSAGE;
  if (!q->input.empty()) now |= QS_MOUSEBUTTON | QS_KEY;
  if (!q->sent.empty()) now |= QS_SENDMESSAGE;
  if (next_paint_window(q, nullptr)) now |= QS_PAINT;
  const ULONGLONG t = clock_now();
  for (auto& timer : q->timers) {
    if (timer.due <= t) now |= QS_TIMER;
  }
  now &= flags;
  return MAKELONG(now, now);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
  auto q = current_queue();
  const ULONGLONG deadline = dwMilliseconds == INFINITE ? 0 : clock_now() + dwMilliseconds;
  for (;;) {
    if (nCount) {
      DWORD r = WaitForMultipleObjects(nCount, pHandles, fWaitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    if (HIWORD(GetQueueStatus(dwWakeMask))) return WAIT_OBJECT_0 + nCount;
    if (deadline && clock_now() >= deadline) return WAIT_TIMEOUT;
    wait_for_queue(q, 5);
  }
}

// ---- timers --------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  std::shared_ptr<Queue> q;
  if (hWnd) {
    auto w = find_window(hWnd);
    if (!w) return 0;
    if (w->queue != current_queue()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    q = w->queue;
  } else {
    q = current_queue();
  }
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  UiLock lock(ui_mutex());
  auto& table = queues();
  if (!hWnd) {
    // A thread timer gets an id of its own; the one asked for is ignored
    // unless it names an existing thread timer to restart.
    bool existing = false;
    for (auto& t : q->timers) existing = existing || (!t.hwnd && t.id == nIDEvent && nIDEvent);
    if (!existing) nIDEvent = table.next_thread_timer++ + 0x7FF0;
  }
  const ULONGLONG due = clock_now() + uElapse;
  for (auto& t : q->timers) {
    if (t.hwnd == hWnd && t.id == nIDEvent) {
      // The same id restarts the timer.
      t.elapse = uElapse;
      t.proc = lpTimerFunc;
      t.due = due;
      t.order = ++table.timer_order;
      q->wake.notify_all();
      return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
    }
  }
  q->timers.push_back(Timer{hWnd, nIDEvent, uElapse, lpTimerFunc, due, ++table.timer_order});
  q->wake.notify_all();
  return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  std::shared_ptr<Queue> q;
  if (hWnd) {
    auto w = find_window(hWnd);
    if (!w) return FALSE;
    q = w->queue;
  } else {
    q = current_queue();
  }
  UiLock lock(ui_mutex());
  auto& list = q->timers;
  auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (it == list.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  list.erase(it);
  return TRUE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = current_queue();
  TRACKMOUSEEVENT& t = *lpEventTrack;
  if (t.dwFlags & TME_QUERY) {
    UiLock lock(ui_mutex());
    t.dwFlags = q->leave_tracked ? TME_LEAVE : 0;
    t.hwndTrack = q->leave_tracked;
    t.dwHoverTime = 0;
    return TRUE;
  }
  auto w = find_window(t.hwndTrack);
  if (!w) return FALSE;
  if (w->queue != q) {
    // Only the window's own thread tracks it, as on Windows.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (t.dwFlags & (TME_HOVER | TME_NONCLIENT)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!(t.dwFlags & TME_LEAVE)) return TRUE;
  UiLock lock(ui_mutex());
  if (t.dwFlags & TME_CANCEL) {
    if (q->leave_tracked == t.hwndTrack) q->leave_tracked = nullptr;
    return TRUE;
  }
  // Tracking starts where the pointer is: on the window's client area, or
  // the window hears at once that it is not.
  const POINT at = cursor_position();
  POINT local = at;
  ScreenToClient(t.hwndTrack, &local);
  RECT client{};
  GetClientRect(t.hwndTrack, &client);
  q->leave_tracked = t.hwndTrack;
  if (WindowFromPoint(at) != t.hwndTrack || !PtInRect(&client, local)) post_leave(q);
  return TRUE;
}
