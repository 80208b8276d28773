// A private X server for a test: Xvfb on a free display number, started
// before the first window is made and stopped at the end, with a connection
// of the test's own for looking at the screen and injecting input (XTest),
// as a person at that display would.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace x11_testing {

class XvfbServer {
 public:
  // Starts Xvfb with one 1920x1080 screen of 24 bits; display() is empty
  // when it could not be started within ten seconds.
  XvfbServer();
  ~XvfbServer();
  const std::string& display() const { return display_; }
  xcb_connection_t* connection() const { return conn_; }
  xcb_window_t root() const;

  // The mapped top-level X window with that title (_NET_WM_NAME), or 0.
  xcb_window_t find_window(const std::string& title);
  std::string title_of(xcb_window_t window);
  xcb_window_t transient_for(xcb_window_t window);
  // The window's place on the root and its size.
  bool geometry(xcb_window_t window, int* x, int* y, int* width, int* height);
  // The screen's pixels of a rectangle of the root, as 0x00RRGGBB.
  std::vector<uint32_t> pixels(int x, int y, int width, int height);

  // Input through XTest, at root coordinates.
  void move_pointer(int x, int y);
  void button(int button, bool press);
  // A key by keysym (with Shift held first when `shifted`).
  void key(uint32_t keysym, bool press);
  void tap(uint32_t keysym, bool shifted = false);
  void close_window(xcb_window_t window);  // the window manager's close button
  void sync();

 private:
  bool start(int number);
  int keycode_of(uint32_t keysym);
  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace x11_testing
