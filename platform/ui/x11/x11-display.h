// The X11 display: one X window per shown top-level window of the process,
// showing its client area (the desktop's window manager draws the frame and
// the title), and a display thread that pushes the windows' pixels after
// they change and turns X input into the queued messages real input makes.
#pragma once

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "win/window.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kemaro::platform::ui::x11 {

// A top-level window as the display shows it.
struct ShownWindow {
  HWND hwnd = nullptr;
  xcb_window_t xid = 0;
  RECT client{};  // the client area on the screen
  std::u16string title;
  HWND owner = nullptr;
  bool fixed_size = false;
  size_t pixels_hash = 0;  // of the surface when last pushed
  bool exposed = false;    // the server asked for its pixels again
  // After the window manager moved it, the display leaves the X window
  // where it is until the window system has followed (or a while passed).
  std::chrono::steady_clock::time_point hold_place_until{};
  cairo_surface_t* target = nullptr;
};

class Display {
 public:
  // Connects to the server `DISPLAY` names; null (and a log line) when none
  // answers or it lacks what the display needs.
  static std::unique_ptr<Display> open();
  ~Display();

  void start();
  void stop();

 private:
  Display() = default;
  bool connect();
  void run();

  // Windows (x11-display.cpp).
  void sync_windows();
  void create(ShownWindow& shown);
  void update_properties(ShownWindow& shown);
  void destroy(ShownWindow& shown);
  xcb_atom_t atom(const char* name);

  // Input (x11-input.cpp).
  void handle_event(xcb_generic_event_t* event);
  void mouse_event(xcb_window_t xid, int x, int y, UINT kind, int button, uint16_t state, xcb_timestamp_t time);
  void key_event(xcb_window_t xid, xcb_keycode_t code, bool press);
  void configure_event(xcb_window_t xid, int x, int y, int width, int height);
  bool setup_keyboard();
  ShownWindow* shown_by_xid(xcb_window_t xid);

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_visualtype_t* visual_ = nullptr;
  std::map<std::string, xcb_atom_t> atoms_;
  std::map<HWND, ShownWindow> shown_;

  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* key_state_ = nullptr;
  // What each held key was sent as (its virtual key, or the character of a
  // VK_PACKET), so its release matches its press.
  std::map<xcb_keycode_t, std::pair<UINT, char16_t>> held_keys_;

  // The last button press, for double clicks.
  HWND last_click_window_ = nullptr;
  int last_click_button_ = 0;
  xcb_timestamp_t last_click_time_ = 0;
  POINT last_click_at_{};

  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace kemaro::platform::ui::x11
