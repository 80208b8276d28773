// The test driver (kemaro/ui-driver.h) and the modal loop with its idle
// steps and the stall rule.
#include <cairo.h>

#include <chrono>
#include <deque>
#include <map>
#include <sstream>

#include "base/clock-waits.h"
#include "base/thread-object.h"
#include "core/utf.h"
#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-objects.h"
#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "ui/ui-modal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/ui.h"

namespace kemaro::platform::gdi {
void compose_screen();
}

namespace kemaro::platform::ui {
bool peek(const std::shared_ptr<Queue>& q, MSG* out, HWND filter, UINT min, UINT max, UINT flags);
void wait_for_queue(const std::shared_ptr<Queue>& q, DWORD limit_ms);
BOOL post_input(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, POINT screen);

namespace {

struct DriverState {
  std::mutex lock;
  std::deque<std::pair<std::u16string, ModalStep>> steps;
  std::vector<StallRecord> stalls;
  std::vector<UINT> beeps;
  DWORD stall_grace_ms = 2000;
  DWORD worker_grace_ms = 2000;
};

DriverState& driver() {
  static DriverState* d = new DriverState;
  return *d;
}

std::u16string title_of(const std::shared_ptr<Window>& w) {
  UiLock lock(ui_mutex());
  return w->text;
}

// Runs the first script step meant for this window; false when there is none.
bool run_step(HWND hwnd) {
  auto w = find_window_quiet(hwnd);
  if (!w) return false;
  const std::u16string title = title_of(w), cls = w->cls->name;
  std::u16string from_template;
  {
    UiLock lock(ui_mutex());
    from_template = w->template_name;
  }
  ModalStep step;
  {
    auto& d = driver();
    std::lock_guard guard(d.lock);
    for (auto it = d.steps.begin(); it != d.steps.end(); ++it) {
      if (it->first == title || it->first == cls || (!from_template.empty() && it->first == from_template)) {
        step = std::move(it->second);
        d.steps.erase(it);
        break;
      }
    }
  }
  if (!step) return false;
  step(hwnd);
  return true;
}

bool dispatch_one(const std::shared_ptr<Queue>& q, MSG* m) {
  if (!peek(q, m, nullptr, 0, 0, PM_REMOVE)) return false;
  if (m->message == WM_QUIT) return true;
  TranslateMessage(m);
  DispatchMessageW(m);
  return true;
}

// The longest stretch of clock an idle modal loop skips for its timers
// without anything else happening, so that a timer repeating for ever
// cannot keep a test running for ever either.
constexpr ULONGLONG kMaxSkipWithoutEvents = 6ull * 60 * 60 * 1000;

}  // namespace

void note_beep(UINT type) {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  d.beeps.push_back(type);
}

bool run_modal_loop(HWND window, const std::function<bool()>& ended, const std::function<void()>& cancel,
                    const std::function<bool(MSG&)>& filter, const std::function<void()>& idle) {
  auto q = current_queue();
  ++q->modal_depth;
  // The loop's own thread is never a worker it waits for.
  const Thread* self = current_thread_if_bound();
  const int self_count = self && self->created_by_layer ? 1 : 0;
  int stalls = 0;
  ULONGLONG skipped = 0;
  // The quiet spell: since when nothing but timers and painting happened.
  auto quiet_since = std::chrono::steady_clock::time_point{};
  bool quiet = false;
  int last_busy = -1;
  auto quiet_for = [&](DWORD DriverState::*grace_of) {
    const auto now = std::chrono::steady_clock::now();
    if (!quiet) {
      quiet = true;
      quiet_since = now;
    }
    DWORD grace;
    {
      auto& d = driver();
      std::lock_guard guard(d.lock);
      grace = d.*grace_of;
    }
    return now - quiet_since >= std::chrono::milliseconds(grace);
  };
  bool result = true;
  while (!ended()) {
    MSG m;
    if (peek(q, &m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The outer loop gets it too.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (m.message != WM_TIMER && m.message != WM_PAINT) {
        skipped = 0;
        quiet = false;
      }
      if (filter && filter(m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
      continue;
    }
    if (idle) {
      idle();
      if (ended()) break;
      if (!queue_idle(q)) continue;
    }
    // Idle: a script step for this window first.
    if (run_step(window)) {
      skipped = 0;
      quiet = false;
      continue;
    }
    // On a real display a person may still answer: the loop waits in real
    // time for input and timers, and never stalls.
    if (display_attached()) {
      wait_for_queue(q, 50);
      continue;
    }
    // A worker that is running (not parked on the clock) may still post or
    // finish: the loop waits for it in real time, its timers coming when
    // they are really due, until it has been quiet for the worker grace
    // (then it is presumed to wait on something outside, such as a device
    // that never answers). Skipping the clock now would end a time limit
    // before the work it limits.
    const int busy = threads_running() - self_count - threads_parked();
    if (busy != last_busy) {
      // A worker started, ended, parked or woke: that is news.
      last_busy = busy;
      quiet = false;
    }
    if (busy > 0 && !quiet_for(&DriverState::worker_grace_ms)) {
      wait_for_queue(q, 10);
      continue;
    }
    // Nothing else can happen before the clock moves: it skips to the next
    // timer, or to the wake-up of a worker sleeping on the clock if that
    // comes first, so both happen in the order of their times.
    // A worker that woke, posted and ended since the queue was looked at
    // is no longer counted as busy: its message must be seen before the
    // clock moves past the time it was posted at.
    if (!queue_idle(q)) continue;
    ULONGLONG due = next_timer_due(q);
    if (ULONGLONG wake = next_park_deadline(); wake && (!due || wake < due)) due = wake;
    if (due && skipped < kMaxSkipWithoutEvents) {
      const ULONGLONG now = clock_now();
      if (due > now) {
        skipped += due - now;
        advance_clock(due - now);
      }
      continue;
    }
    // A live worker may still send or post: wait for it, for a while.
    if (threads_running() > 0 && !quiet_for(&DriverState::stall_grace_ms)) {
      wait_for_queue(q, 10);
      continue;
    }
    // Nothing can wake the loop: it stalls, and ends through its cancel path.
    StallRecord record;
    record.window = window;
    if (auto w = find_window_quiet(window)) {
      record.title = title_of(w);
      record.class_name = w->cls->name;
    }
    ui_log("stalled: the modal loop of \"" + to_utf8(record.title) + "\" (" + to_utf8(record.class_name) +
           ") had nothing to do; it ends through its cancel path");
    {
      auto& d = driver();
      std::lock_guard guard(d.lock);
      d.stalls.push_back(record);
    }
    quiet = false;
    skipped = 0;
    if (++stalls > 1) {
      result = false;
      break;
    }
    if (cancel) {
      cancel();
    } else if (IsWindow(window)) {
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    }
  }
  --q->modal_depth;
  return result;
}

}  // namespace kemaro::platform::ui

namespace kemaro::platform {

using namespace ui;

int pump_until_idle(int limit) {
  auto q = current_queue();
  int handled = 0;
  MSG m;
  while (handled < limit && peek(q, &m, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    if (m.message == WM_QUIT) {
      // Left for the program's own loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return handled;
}

void pump_for(ULONGLONG milliseconds) {
  auto q = current_queue();
  const ULONGLONG end = clock_now() + milliseconds;
  pump_until_idle();
  for (;;) {
    const ULONGLONG now = clock_now();
    if (now >= end) break;
    ULONGLONG due = next_timer_due(q);
    ULONGLONG step = (due && due > now && due < end) ? due - now : (due && due <= now ? 0 : end - now);
    if (step) advance_clock(step);
    pump_until_idle();
    if (!step && next_timer_due(q) <= clock_now() && next_timer_due(q)) {
      // A timer that is due and was not taken (filtered elsewhere): move on.
      advance_clock(1);
    }
  }
  pump_until_idle();
}

HWND find_top_level(std::u16string_view title, std::u16string_view class_name, HWND owner) {
  auto list = top_level_windows();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto& w = *it;
    if (title_of(w) != title) continue;
    if (!class_name.empty() && w->cls->name != class_name) continue;
    if (owner && w->owner != owner) continue;
    return w->handle;
  }
  return nullptr;
}

HWND find_control(HWND root, std::string_view id_path) {
  HWND at = root;
  while (at && !id_path.empty()) {
    const size_t slash = id_path.find('/');
    const std::string part(id_path.substr(0, slash));
    id_path = slash == std::string_view::npos ? std::string_view() : id_path.substr(slash + 1);
    char* end = nullptr;
    const long id = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end) return nullptr;
    HWND next = nullptr;
    // Ids are looked for among all descendants, nearest first.
    std::deque<HWND> todo{at};
    while (!todo.empty() && !next) {
      auto w = find_window_quiet(todo.front());
      todo.pop_front();
      if (!w) continue;
      std::vector<HWND> children;
      {
        UiLock lock(ui_mutex());
        children = w->children;
      }
      for (HWND c : children) {
        auto child = find_window_quiet(c);
        if (child && child->id == id) {
          next = c;
          break;
        }
        todo.push_back(c);
      }
    }
    at = next;
  }
  return at;
}

namespace {

void tree_lines(HWND hwnd, int depth, std::ostringstream& out) {
  auto w = find_window_quiet(hwnd);
  if (!w) return;
  std::vector<HWND> children;
  {
    UiLock lock(ui_mutex());
    out << std::string(static_cast<size_t>(depth) * 2, ' ') << to_utf8(w->cls->name);
    if (w->style & WS_CHILD) out << " #" << w->id;
    out << " \"" << to_utf8(w->text) << "\"";
    if (w->style & WS_VISIBLE) out << " visible";
    if (w->style & WS_DISABLED) out << " disabled";
    if (w->queue && w->queue->focus == hwnd) out << " focus";
    if (w->queue && w->queue->active == hwnd) out << " active";
    out << " (" << w->rect.left << "," << w->rect.top << ")-(" << w->rect.right << "," << w->rect.bottom << ")\n";
    children = w->children;
  }
  for (HWND c : children) tree_lines(c, depth + 1, out);
}

POINT screen_point(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

bool mouse(HWND hwnd, POINT p, std::initializer_list<std::pair<UINT, WPARAM>> messages) {
  if (!IsWindow(hwnd)) return false;
  const POINT s = screen_point(hwnd, p);
  const LPARAM at = MAKELPARAM(p.x, p.y);
  for (auto [msg, keys] : messages) {
    if (!post_input(hwnd, msg, keys, at, s)) return false;
  }
  return true;
}

POINT centre(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return POINT{r.right / 2, r.bottom / 2};
}

}  // namespace

HWND find_dialog(WORD template_id) {
  const std::u16string name = u"#" + to_utf16(std::to_string(template_id));
  auto all = top_level_windows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    UiLock lock(ui_mutex());
    if ((*it)->template_name == name && !(*it)->destroyed) return (*it)->handle;
  }
  return nullptr;
}

std::string window_tree(HWND root) {
  std::ostringstream out;
  tree_lines(root, 0, out);
  return out.str();
}

bool click(HWND hwnd) { return click_at(hwnd, centre(hwnd)); }

bool click_at(HWND hwnd, POINT p) {
  return mouse(hwnd, p, {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}});
}

bool double_click_at(HWND hwnd, POINT p) {
  return mouse(hwnd, p,
               {{WM_MOUSEMOVE, 0}, {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}, {WM_LBUTTONDBLCLK, MK_LBUTTON},
                {WM_LBUTTONUP, 0}});
}

bool right_click_at(HWND hwnd, POINT p) {
  return mouse(hwnd, p, {{WM_MOUSEMOVE, 0}, {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0}});
}

bool move_mouse_to(HWND hwnd, POINT p) { return mouse(hwnd, p, {{WM_MOUSEMOVE, 0}}); }

bool drag(HWND hwnd, POINT from, POINT to) {
  if (!IsWindow(hwnd)) return false;
  auto at = [&](POINT p, UINT msg, WPARAM keys) {
    return post_input(hwnd, msg, keys, MAKELPARAM(p.x, p.y), screen_point(hwnd, p));
  };
  if (!at(from, WM_MOUSEMOVE, 0) || !at(from, WM_LBUTTONDOWN, MK_LBUTTON)) return false;
  for (int k = 1; k <= 4; ++k) {
    const POINT p{from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4};
    if (!at(p, WM_MOUSEMOVE, MK_LBUTTON)) return false;
  }
  return at(to, WM_LBUTTONUP, 0);
}

bool press_key(UINT vk) {
  HWND focus = GetFocus();
  if (!focus) focus = GetActiveWindow();
  if (!focus) return false;
  DWORD pos = GetMessagePos();
  POINT s{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  return post_input(focus, WM_KEYDOWN, vk, 1, s) && post_input(focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u), s);
}

bool press_key(UINT vk, UINT modifiers) {
  HWND focus = GetFocus();
  if (!focus) focus = GetActiveWindow();
  if (!focus) return false;
  DWORD pos = GetMessagePos();
  POINT s{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  const bool alt = modifiers & kAlt;
  // Alt held: the context bit (29) is set and the keys are system keys.
  const LPARAM context = alt ? 0x20000000 : 0;
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  std::vector<UINT> held;
  if (modifiers & kShift) held.push_back(VK_SHIFT);
  if (modifiers & kControl) held.push_back(VK_CONTROL);
  if (alt) held.push_back(VK_MENU);
  for (UINT m : held) {
    if (!post_input(focus, m == VK_MENU ? WM_SYSKEYDOWN : down, m, 1 | (m == VK_MENU ? context : 0), s)) return false;
  }
  if (!post_input(focus, down, vk, 1 | context, s)) return false;
  if (!post_input(focus, up, vk, static_cast<LPARAM>(0xC0000001u) | context, s)) return false;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    // The Alt key's own release is a plain key-up, as on Windows.
    const UINT release = *it == VK_MENU ? WM_KEYUP : up;
    if (!post_input(focus, release, *it, static_cast<LPARAM>(0xC0000001u) | (*it == VK_MENU ? 0 : context), s))
      return false;
  }
  return true;
}

bool type_text(std::u16string_view text) {
  HWND focus = GetFocus();
  if (!focus) return false;
  DWORD pos = GetMessagePos();
  POINT s{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  constexpr WPARAM kPacket = 0xE7;  // VK_PACKET
  for (char16_t c : text) {
    const LPARAM down = static_cast<LPARAM>(static_cast<DWORD>(c) << 16 | 1);
    if (!post_input(focus, WM_KEYDOWN, kPacket, down, s)) return false;
    if (!post_input(focus, WM_KEYUP, kPacket, static_cast<LPARAM>(static_cast<DWORD>(c) << 16 | 0xC0000001u), s))
      return false;
  }
  return true;
}

WindowCapture capture_window(HWND hwnd) {
  WindowCapture out;
  if (hwnd == GetDesktopWindow()) {
    // The whole screen, as the windows shown make it up.
    pump_until_idle();
    gdi::compose_screen();
    gdi::GdiLock lock(gdi::gdi_mutex());
    auto screen = gdi::screen_bitmap();
    if (!screen) return out;
    out.width = screen->width();
    out.height = screen->height();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = screen->colour(x, y);
    }
    return out;
  }
  auto w = find_window(hwnd);
  if (!w) return out;
  if (w->queue == current_queue()) pump_until_idle();
  w = find_window_quiet(hwnd);
  if (!w) return out;
  std::shared_ptr<gdi::Bitmap> surface;
  POINT origin{0, 0};
  LONG width, height;
  {
    UiLock lock(ui_mutex());
    auto top = top_level_of(w);
    ensure_surface(*top);
    surface = top->surface;
    POINT o = window_origin_on_screen(*w);
    origin = POINT{o.x - top->rect.left, o.y - top->rect.top};
    width = w->rect.right - w->rect.left;
    height = w->rect.bottom - w->rect.top;
  }
  if (!surface || width <= 0 || height <= 0) return out;
  gdi::GdiLock lock(gdi::gdi_mutex());
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const LONG sx = origin.x + x, sy = origin.y + y;
      if (surface->contains(sx, sy)) out.pixels[static_cast<size_t>(y) * width + x] = surface->colour(sx, sy);
    }
  }
  return out;
}

bool screenshot(HWND hwnd, const std::filesystem::path& png) {
  WindowCapture shot = capture_window(hwnd);
  if (shot.width <= 0) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < shot.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
    for (int x = 0; x < shot.width; ++x) row[x] = 0xFF000000u | shot.at(x, y);
  }
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, png.string().c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

void on_modal_idle(std::u16string match, ModalStep step) {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  d.steps.emplace_back(std::move(match), std::move(step));
}

size_t pending_modal_steps() {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  return d.steps.size();
}

std::vector<StallRecord> stall_history() {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  return d.stalls;
}

void set_stall_grace(DWORD milliseconds) {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  d.stall_grace_ms = milliseconds;
}

void set_worker_grace(DWORD milliseconds) {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  d.worker_grace_ms = milliseconds;
}

std::vector<UINT> beep_history() {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  return d.beeps;
}

void reset_ui_driver() {
  auto& d = driver();
  std::lock_guard guard(d.lock);
  d.steps.clear();
  d.stalls.clear();
  d.beeps.clear();
  d.stall_grace_ms = 2000;
  d.worker_grace_ms = 2000;
}

}  // namespace kemaro::platform
