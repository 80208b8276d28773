/*
 * Starts a private Xvfb process on a free display number and keeps one xcb connection to it,
 * through which tests look at windows and pixels and make input as a person would. The constructor
 * tries display numbers until a server starts and accepts the connection; the other calls use that
 * connection, so they need a non-empty display name first. Input goes through the XTest extension,
 * and each input call ends in a round trip, so the server has handled it on return. The program
 * under test may still have to pump its own events before it sees the result. The destructor
 * closes the connection before it stops the process.
 */
#include "xvfb-server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace x11_testing {
namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// The 0 asks the server to create the atom if it is new, so NONE comes back only when the request
// fails.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  free(r);
  return a;
}

}  // namespace

XvfbServer::XvfbServer() {
  // A display number nobody uses: no socket and no lock file. Two tests
  // starting at once may pick the same one; the server that loses exits,
  // and its test tries the next number.
  int tries = 0;
  // The process id spreads the starting points of parallel tests: id 1234 gives 1234 % 400 = 34,
  // so the search begins at 74. Numbers in use are skipped without counting as one of the 8 tries.
  for (int n = 40 + static_cast<int>(getpid() % 400); n < 1000 && tries < 8; ++n) {
    if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    ++tries;
    if (start(n)) return;
  }
}

bool XvfbServer::start(int number) {
  const std::string name = ":" + std::to_string(number);
  std::vector<std::string> args = {"Xvfb", name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  // These pointers reach into the strings of args, so args must stay unchanged until the spawn
  // call is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its id once it has exited, which also reaps it.
    // Clearing pid_ then keeps the destructor from signalling a process id that may have been
    // reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // it lost the number to another server
      return false;
    }
    if (exists("/tmp/.X11-unix/X" + std::to_string(number))) {
      conn_ = xcb_connect(name.c_str(), nullptr);
      // A failed xcb_connect still returns an object carrying the error, so it has to be released
      // before the next attempt, 50 ms later.
      if (conn_ && !xcb_connection_has_error(conn_)) {
        display_ = name;
        return true;
      }
      if (conn_) xcb_disconnect(conn_);
      conn_ = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

// Allows about 2 s (200 waits of 10 ms) for a normal exit after SIGTERM, then kills.
XvfbServer::~XvfbServer() {
  if (conn_) xcb_disconnect(conn_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop has already reaped the child, waitpid returns -1 here rather than 0, so SIGKILL
    // goes only to a child that is still running.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
}

xcb_window_t XvfbServer::root() const { return xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root; }

// Reads at most 1024 four-byte units, 4096 bytes, of the title. A window without the property
// gives an empty string.
std::string XvfbServer::title_of(xcb_window_t window) {
  const xcb_atom_t name = intern(conn_, "_NET_WM_NAME");
  auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
  std::string title;
  if (r) {
    title.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
  }
  return title;
}

// Looks only at direct children of the root, and only at viewable ones, so a hidden window counts
// as absent. Returns 0 for no match, or the first match if titles repeat.
xcb_window_t XvfbServer::find_window(const std::string& title) {
  auto* tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root()), nullptr);
  if (!tree) return 0;
  xcb_window_t found = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    auto* attr = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
    const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attr);
    if (viewable && title_of(children[i]) == title) found = children[i];
  }
  free(tree);
  return found;
}

xcb_window_t XvfbServer::transient_for(xcb_window_t window) {
  auto* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t owner = 0;
  // One window id is 4 bytes; a window with no owner has no such property, giving length 0 and the
  // answer 0.
  if (r && xcb_get_property_value_length(r) == 4) owner = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
  free(r);
  return owner;
}

bool XvfbServer::geometry(xcb_window_t window, int* x, int* y, int* width, int* height) {
  auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
  if (!g) return false;
  *width = g->width;
  *height = g->height;
  free(g);
  // The geometry reply places a window relative to its parent, so its own corner (0, 0) is
  // translated to root coordinates instead. If this step fails, width and height have already been
  // written.
  auto* t = xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, window, root(), 0, 0), nullptr);
  if (!t) return false;
  *x = t->dst_x;
  *y = t->dst_y;
  free(t);
  return true;
}

// Reads from the root window, so the result is what the screen shows, overlapping windows
// included. An area reaching off the screen makes the request fail and gives an empty vector.
std::vector<uint32_t> XvfbServer::pixels(int x, int y, int width, int height) {
  std::vector<uint32_t> out;
  auto* img = xcb_get_image_reply(
      conn_,
      xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<int16_t>(x), static_cast<int16_t>(y),
                    static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      nullptr);
  if (!img) return out;
  // 24-bit depth in 32-bit pixels, low byte first: blue, green, red.
  const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
  if (xcb_get_image_data_length(img) >= width * height * 4) {
    out.resize(static_cast<size_t>(width) * height);
    // The mask drops the unused top byte: bytes C0 80 20 in memory become 0x2080C0, red highest.
    for (size_t i = 0; i < out.size(); ++i) out[i] = data[i] & 0xFFFFFF;
  }
  free(img);
  return out;
}

void XvfbServer::move_pointer(int x, int y) {
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 0);
  sync();
}

// Acts wherever the pointer is now, so call move_pointer first.
void XvfbServer::button(int button, bool press) {
  xcb_test_fake_input(conn_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
}

// The mapping is a flat table with a row of `per` keysyms for each keycode. With first 8 and per
// 7, index 15 is row 2, column 1, so keycode 10. Only columns 0 and 1, plain and shifted, are
// searched; 0 means not found, as X keycodes start at 8.
int XvfbServer::keycode_of(uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(conn_);
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  auto* map = xcb_get_keyboard_mapping_reply(
      conn_, xcb_get_keyboard_mapping(conn_, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
  int found = 0;
  if (map) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    for (int i = 0; i < count && !found; ++i) {
      for (int j = 0; j < per && j < 2; ++j)
        if (syms[i * per + j] == keysym) found = first + i;
    }
    free(map);
  }
  return found;
}

void XvfbServer::key(uint32_t keysym, bool press) {
  const int code = keycode_of(keysym);
  // A keysym missing from the layout sends nothing, and the caller is not told.
  if (!code) return;
  xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(code), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
}

// Shift is held around the whole tap. The keysym only picks the key, so XKB_KEY_B without
// `shifted` would press the same key and type a small b.
void XvfbServer::tap(uint32_t keysym, bool shifted) {
  if (shifted) key(XKB_KEY_Shift_L, true);
  key(keysym, true);
  key(keysym, false);
  if (shifted) key(XKB_KEY_Shift_L, false);
}

// Sends the request a window manager sends for its close button, leaving the program to decide
// what to do. With an empty event mask the event goes to the client that created the window.
void XvfbServer::close_window(xcb_window_t window) {
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = intern(conn_, "WM_PROTOCOLS");
  e.data.data32[0] = intern(conn_, "WM_DELETE_WINDOW");
  e.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  sync();
}

// The server answers requests in order, so this reply means that everything sent earlier on the
// connection has been processed. Waiting for it also flushes xcb's output buffer.
void XvfbServer::sync() { free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

}  // namespace x11_testing
