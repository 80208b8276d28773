// What the window tests share: a class whose procedure records the
// messages it gets (and lets a test add handling), and a fixture that
// resets the driver and destroys the windows a test left.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "windows.h"

namespace ui_test {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD thread;
};

// The messages the recorder class saw, across threads.
inline std::mutex& seen_lock() {
  static std::mutex m;
  return m;
}
inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}
// Extra handling per message: return true with a result to answer it.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline Handler& handler() {
  static Handler h;
  return h;
}

inline LRESULT CALLBACK recorder_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  {
    std::lock_guard guard(seen_lock());
    seen().push_back(Seen{hwnd, msg, wparam, lparam, GetCurrentThreadId()});
  }
  LRESULT result = 0;
  if (handler() && handler()(hwnd, msg, wparam, lparam, &result)) return result;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

inline constexpr const char16_t* kRecorder = u"Recorder";

inline void register_recorder(HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = recorder_proc;
  c.cbWndExtra = 16;
  c.hbrBackground = background;
  c.lpszClassName = kRecorder;
  RegisterClassExW(&c);
}

// The messages of `hwnd` (any window when null) among `wanted`, in order.
inline std::vector<UINT> messages_of(HWND hwnd, std::vector<UINT> wanted) {
  std::lock_guard guard(seen_lock());
  std::vector<UINT> out;
  for (auto& s : seen()) {
    if (hwnd && s.hwnd != hwnd) continue;
    for (UINT w : wanted) {
      if (s.message == w) out.push_back(s.message);
    }
  }
  return out;
}

inline std::vector<Seen> seen_copy() {
  std::lock_guard guard(seen_lock());
  return seen();
}

inline void clear_seen() {
  std::lock_guard guard(seen_lock());
  seen().clear();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_seen();
    handler() = nullptr;
    kemaro::platform::reset_ui_driver();
    // Due times are exact: only the test moves the clock.
    kemaro::platform::freeze_clock(true);
    register_recorder();
  }
  void TearDown() override {
    handler() = nullptr;
    std::vector<HWND> left;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM l) {
          reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&left));
    for (HWND h : left) DestroyWindow(h);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }

  HWND top(const char16_t* title, DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {10, 10, 210, 160},
           HWND owner = nullptr) {
    return CreateWindowExW(0, kRecorder, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                           nullptr, nullptr, nullptr);
  }
  HWND child(HWND parent, int id, RECT r, DWORD style = WS_CHILD | WS_VISIBLE, const char16_t* cls = kRecorder) {
    return CreateWindowExW(0, cls, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
};

}  // namespace ui_test
