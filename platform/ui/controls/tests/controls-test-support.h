// What the control tests share: a shown parent window whose procedure
// records what it gets (the window tests' recorder), the notifications it
// heard as (message, code, id) rows, and control creation.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "../../tests/ui-test-support.h"

namespace controls_test {

// One notification the parent heard: WM_COMMAND (code, id), WM_VSCROLL /
// WM_HSCROLL (request, high word), or another message with its wParam.
struct Note {
  UINT message;
  int code;
  int id;
  bool operator==(const Note& o) const { return message == o.message && code == o.code && id == o.id; }
};

inline std::ostream& operator<<(std::ostream& out, const Note& n) {
  return out << "(" << n.message << ", " << n.code << ", " << n.id << ")";
}

inline Note command(int code, int id) { return Note{WM_COMMAND, code, id}; }

class ControlTest : public ui_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    parent_ = top(u"Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{20, 20, 420, 320});
    ASSERT_NE(parent_, nullptr);
    kemaro::platform::pump_until_idle();
    ui_test::clear_seen();
  }

  HWND make(const char16_t* cls, const char16_t* text, DWORD style, int id, RECT r, DWORD ex = 0) {
    HWND h = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                             nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }

  // The notifications the parent heard since the last call.
  std::vector<Note> notes(std::vector<UINT> kinds = {WM_COMMAND, WM_VSCROLL, WM_HSCROLL}) {
    std::vector<Note> out;
    for (const auto& s : ui_test::seen_copy()) {
      if (s.hwnd != parent_) continue;
      for (UINT k : kinds) {
        if (s.message != k) continue;
        if (k == WM_COMMAND || k == WM_VSCROLL || k == WM_HSCROLL) {
          const int id = k == WM_COMMAND ? LOWORD(s.wparam) : GetDlgCtrlID(reinterpret_cast<HWND>(s.lparam));
          out.push_back(Note{k, k == WM_COMMAND ? HIWORD(s.wparam) : LOWORD(s.wparam),
                             k == WM_COMMAND ? id : static_cast<int>(static_cast<SHORT>(HIWORD(s.wparam)))});
        } else {
          out.push_back(Note{k, static_cast<int>(s.wparam), 0});
        }
      }
    }
    ui_test::clear_seen();
    return out;
  }

  static std::u16string text_of(HWND h) {
    std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
    return t;
  }

  static void pump() { kemaro::platform::pump_until_idle(); }

  HWND parent_ = nullptr;
};

}  // namespace controls_test
