// Which display the window system shows its windows on: KEMARO_DISPLAY=x11
// asks for the X server DISPLAY names; with KEMARO_DISPLAY unset, a program
// run from a terminal (standard input a terminal) with DISPLAY set gets it
// too; KEMARO_DISPLAY=headless (or any other value) keeps the windows
// headless. The choice is made once, when the first top-level window is
// created, and holds for the life of the process.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "ui/ui-window.h"
#include "ui/x11/x11-display.h"

namespace kemaro::platform::ui {
namespace {

std::atomic<bool> attached{false};
x11::Display* the_display = nullptr;

bool wants_x11() {
  const char* choice = std::getenv("KEMARO_DISPLAY");
  const char* display = std::getenv("DISPLAY");
  if (choice && *choice) return std::string_view(choice) == "x11";
  return display && *display && isatty(STDIN_FILENO);
}

}  // namespace

bool display_attached() { return attached.load(std::memory_order_acquire); }

void attach_display_if_wanted() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!wants_x11()) return;
    auto display = x11::Display::open();
    if (!display) return;
    the_display = display.release();  // for the life of the process
    the_display->start();
    attached.store(true, std::memory_order_release);
    // The display thread ends before the window system's tables go.
    std::atexit([] { the_display->stop(); });
  });
}

}  // namespace kemaro::platform::ui
