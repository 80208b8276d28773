// What the tests of the notifying common controls share: a shown parent
// whose procedure writes down every WM_NOTIFY as a readable line (the
// code's name, then what the control's structure carried), with the
// answer each code gets chosen by the test, so that notification orders
// compare as tables of lines.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../controls/tests/controls-test-support.h"

namespace commctl_test {

// A line per notification: "TCN_SELCHANGING cur=0", "NM_CLICK".
using Describe = std::function<std::string(const NMHDR*)>;

class NotifyTest : public controls_test::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    ui_test::handler() = [this](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
      if (h != parent_) return false;
      if (msg == WM_COMMAND && lp && command_lines_) {
        heard_.push_back("WM_COMMAND " + std::to_string(HIWORD(wp)) + " " + std::to_string(LOWORD(wp)));
        return false;
      }
      if (msg != WM_NOTIFY) return false;
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      EXPECT_EQ(hdr->idFrom, wp) << "wParam is the control's id";
      EXPECT_EQ(static_cast<int>(hdr->idFrom), GetDlgCtrlID(hdr->hwndFrom));
      std::string line = describe_ ? describe_(hdr) : std::to_string(static_cast<int>(hdr->code));
      if (line.empty()) return false;  // not one the test follows
      heard_.push_back(line);
      auto it = answers_.find(hdr->code);
      *result = it == answers_.end() ? 0 : it->second;
      if (after_) after_(hdr);
      return true;
    };
  }
  void TearDown() override {
    ui_test::handler() = nullptr;
    ControlTest::TearDown();
  }
  std::vector<std::string> take() {
    pump();
    auto out = heard_;
    heard_.clear();
    return out;
  }

  std::vector<std::string> heard_;
  Describe describe_;
  std::function<void(const NMHDR*)> after_;
  std::map<UINT, LRESULT> answers_;
  bool command_lines_ = false;
};

// The client rectangle's centre of a rectangle.
inline POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace commctl_test
