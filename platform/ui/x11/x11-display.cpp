// The display's connection and thread, and the X windows that stand for
// the process's shown top-level windows: made, moved, titled and removed as
// the window system's state says, their pixels pushed when they change or
// when the server asks for them (Expose).
#include "ui/x11/x11-display.h"

#include <cairo-xcb.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "core/utf.h"
#include "gdi/gdi-bitmap.h"
#include "gdi/gdi-objects.h"
#include "ui/ui-window.h"

namespace kemaro::platform::ui::x11 {
namespace {

// WM_NORMAL_HINTS flags.
constexpr uint32_t kUserPosition = 1, kProgramPosition = 4, kMinSize = 16, kMaxSize = 32;

// Walks every depth the screen allows and every visual under it until the id equals the root's.
// create() makes its windows with the root visual, and cairo needs the full visual record, not
// just the id, to know how the colour channels lie in a pixel.
xcb_visualtype_t* find_visual(xcb_screen_t* screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen->root_visual) return v.data;
    }
  }
  // connect() takes null as a reason to refuse the display.
  return nullptr;
}

// What the display needs of a top-level window, read under the window
// system's lock.
struct Wanted {
  // wanted_windows() fills this by position, so the order of the fields is part of the contract
  // between them.
  HWND hwnd;
  RECT client;            // on the screen
  RECT client_in_window;  // in the surface
  std::u16string title;
  HWND owner;
  bool fixed_size;
  // Shared ownership keeps the bitmap alive after the window system's lock is released, even if
  // the window is destroyed before its pixels are read.
  std::shared_ptr<gdi::Bitmap> surface;
};

// Takes a snapshot under the lock, so that sync_windows() can talk to the X server without holding
// it.
std::vector<Wanted> wanted_windows() {
  std::vector<Wanted> out;
  UiLock lock(ui_mutex());
  for (auto& w : top_level_windows()) {
    // Windows of other processes, half-made or dying ones and hidden ones are left out;
    // sync_windows() then removes the X window of one that was shown before.
    if (w->foreign_pid || w->destroyed || !w->created || !really_visible(*w)) continue;
    const RECT c = client_rect_in_window(*w);
    // X refuses a window of zero width or height, so an empty client area counts as not shown.
    if (c.right <= c.left || c.bottom <= c.top) continue;
    const POINT o = client_origin_on_screen(*w);
    // The client rectangle is shifted from the surface to the screen. With c = {8, 30, 408, 330}
    // and its origin at (108, 130), client becomes {108, 130, 508, 430}, the same 400x300 size.
    Wanted want{w->handle,
                RECT{o.x, o.y, o.x + (c.right - c.left), o.y + (c.bottom - c.top)},
                c,
                w->text,
                w->owner,
                !(w->style & WS_THICKFRAME),
                w->surface};
    out.push_back(std::move(want));
  }
  return out;
}

}  // namespace

std::unique_ptr<Display> Display::open() {
  // The constructor is private, so std::make_unique cannot be used. When connect() fails half way,
  // the destructor releases whatever it had made.
  std::unique_ptr<Display> display(new Display);
  if (!display->connect()) return nullptr;
  return display;
}

// The thread is joined first because it uses everything released below. The cairo surfaces draw
// through the connection, so they go before the disconnect, and the server removes the X windows
// when the connection closes.
Display::~Display() {
  stop();
  for (auto& [hwnd, shown] : shown_) {
    if (shown.target) cairo_surface_destroy(shown.target);
  }
  if (key_state_) xkb_state_unref(key_state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
  if (conn_) xcb_disconnect(conn_);
}

// Steps run in order of need: connection, screen, visual, keyboard. A false return may leave some
// members set, for the destructor to release.
bool Display::connect() {
  int screen_number = 0;
  // A null name makes xcb read DISPLAY, and the screen number comes from its suffix: ":0.1" gives
  // 1.
  conn_ = xcb_connect(nullptr, &screen_number);
  if (!conn_ || xcb_connection_has_error(conn_)) {
    ui_log("display: no X server answers at DISPLAY; the windows stay headless");
    if (conn_) xcb_disconnect(conn_);
    // Cleared so that the destructor does not disconnect a second time.
    conn_ = nullptr;
    return false;
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screen_number && roots.rem; ++i) xcb_screen_next(&roots);
  screen_ = roots.data;
  visual_ = screen_ ? find_visual(screen_) : nullptr;
  // Pixels are pushed as direct red, green and blue values, which a palette visual could not show.
  if (!visual_ || visual_->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
    ui_log("display: the X screen has no true-colour visual; the windows stay headless");
    return false;
  }
  if (!setup_keyboard()) {
    ui_log("display: the X server's keyboard cannot be read (XKB); the windows stay headless");
    return false;
  }
  return true;
}

// The first use of a name costs a round trip to the server; later ones come from the map. A failed
// reply is remembered as XCB_ATOM_NONE and not asked again.
xcb_atom_t Display::atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_atom_t value = XCB_ATOM_NONE;
  if (auto* reply = xcb_intern_atom_reply(conn_, cookie, nullptr)) {
    value = reply->atom;
    free(reply);
  }
  atoms_.emplace(name, value);
  return value;
}

void Display::start() { thread_ = std::thread([this] { run(); }); }

// May be called more than once, as from an exit handler and then the destructor: after the first
// join the thread is no longer joinable. The wait is short, since run() looks at the flag after
// each poll of at most 15 ms.
void Display::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

// The display thread's loop. Once it has started, shown_ and the key and click state are used on
// this thread alone until stop() has joined it, which is why they have no lock.
void Display::run() {
  const int fd = xcb_get_file_descriptor(conn_);
  while (!stopping_) {
    pollfd p{fd, POLLIN, 0};
    // The timeout is what makes window changes appear, since nothing here wakes the thread for
    // them. It also limits the wait for events xcb queued while reading a reply, for which the
    // descriptor no longer signals.
    poll(&p, 1, 15);
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      handle_event(event);
      free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection, so the
    // two are told apart here.
    if (xcb_connection_has_error(conn_)) {
      ui_log("display: the X connection was lost; the windows stay where they are");
      break;
    }
    // Runs after the events, so an Expose or a move just received already counts in this pass.
    sync_windows();
    // xcb buffers requests; without the flush the drawing could sit there unsent.
    xcb_flush(conn_);
  }
}

// Compares the snapshot with shown_ and sends the server just the differences: removals, then new
// or moved windows, properties and pixels.
void Display::sync_windows() {
  std::vector<Wanted> wanted = wanted_windows();
  // Windows no longer shown go first.
  for (auto it = shown_.begin(); it != shown_.end();) {
    bool still = false;
    for (const Wanted& w : wanted) still = still || w.hwnd == it->first;
    if (still) {
      ++it;
    } else {
      destroy(it->second);
      it = shown_.erase(it);
    }
  }
  for (const Wanted& w : wanted) {
    auto [it, fresh] = shown_.try_emplace(w.hwnd);
    ShownWindow& shown = it->second;
    // RECT is four LONGs without padding, so comparing bytes is exact. A fresh entry has no
    // earlier place to compare with.
    const bool moved = !fresh && std::memcmp(&shown.client, &w.client, sizeof(RECT)) != 0;
    // Owner and fixed size count too, because update_properties() writes them together with the
    // title.
    const bool retitled = fresh || shown.title != w.title || shown.owner != w.owner || shown.fixed_size != w.fixed_size;
    shown.hwnd = w.hwnd;
    shown.client = w.client;
    shown.title = w.title;
    shown.owner = w.owner;
    shown.fixed_size = w.fixed_size;
    if (fresh) {
      create(shown);
    } else if (moved && std::chrono::steady_clock::now() >= shown.hold_place_until) {
      // Reached only once the hold set by configure_event() has run out. Before that, the window
      // system may still report the old place, and sending it would pull the window back from
      // where the user dragged it.
      const uint32_t values[] = {static_cast<uint32_t>(w.client.left), static_cast<uint32_t>(w.client.top),
                                 static_cast<uint32_t>(w.client.right - w.client.left),
                                 static_cast<uint32_t>(w.client.bottom - w.client.top)};
      xcb_configure_window(conn_, shown.xid,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           values);
      // Cairo cannot see that the X window changed size and would go on clipping to the old one.
      cairo_xcb_surface_set_size(shown.target, static_cast<int>(values[2]), static_cast<int>(values[3]));
      // Forces a push even when the hash is equal: a white 200x100 area and a white 100x200 one
      // have the same bytes.
      shown.exposed = true;
    }
    if (retitled) update_properties(shown);
    if (!w.surface) continue;
    // The client area's pixels, pushed when they differ from the last push.
    const LONG width = w.client.right - w.client.left, height = w.client.bottom - w.client.top;
    // White stands wherever the surface does not cover the client area. The cast comes before the
    // multiplication, so the product is computed in size_t.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    {
      // Held only while copying, so drawing by the program's threads waits neither for the hash
      // nor for the X server.
      gdi::GdiLock lock(gdi::gdi_mutex());
      const auto& s = *w.surface;
      for (LONG y = 0; y < height; ++y) {
        const LONG sy = w.client_in_window.top + y;
        if (sy < 0 || sy >= s.height()) continue;
        uint32_t* out = pixels.data() + static_cast<size_t>(y) * width;
        for (LONG x = 0; x < width; ++x) {
          const LONG sx = w.client_in_window.left + x;
          if (sx >= 0 && sx < s.width()) out[x] = s.colour(sx, sy);
        }
      }
    }
    const size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof(uint32_t)));
    // An exposed window is pushed although nothing changed, because the server no longer has its
    // pixels.
    if (hash == shown.pixels_hash && !shown.exposed) continue;
    // The image borrows the vector's memory without copying, so it has to be destroyed before
    // pixels goes out of scope.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(width * 4));
    cairo_t* cr = cairo_create(shown.target);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(shown.target);
    cairo_surface_destroy(image);
    shown.pixels_hash = hash;
    shown.exposed = false;
  }
}

void Display::create(ShownWindow& shown) {
  shown.xid = xcb_generate_id(conn_);
  const uint32_t width = static_cast<uint32_t>(shown.client.right - shown.client.left);
  const uint32_t height = static_cast<uint32_t>(shown.client.bottom - shown.client.top);
  // The values must follow the order of the mask bits, so the background pixel comes before the
  // event mask.
  const uint32_t values[] = {screen_->white_pixel,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
                                 XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, shown.xid, screen_->root, static_cast<int16_t>(shown.client.left),
                    static_cast<int16_t>(shown.client.top), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  // Announcing this protocol makes the close button send a message that handle_event() can answer;
  // otherwise a window manager may cut the whole connection.
  const xcb_atom_t protocols[] = {atom("WM_DELETE_WINDOW")};
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocols);
  // WM_CLASS is two strings, instance and class, each ended by a zero. sizeof counts the last zero
  // too: 6 + 1 + 6 + 1 = 14 bytes.
  static const char kClass[] = "kemaro\0Kemaro";
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                      kClass);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  shown.target = cairo_xcb_surface_create(conn_, shown.xid, visual_, static_cast<int>(width), static_cast<int>(height));
  // Done before mapping, because a window manager reads the hints and the owner when the window is
  // mapped.
  update_properties(shown);
  xcb_map_window(conn_, shown.xid);
}

void Display::update_properties(ShownWindow& shown) {
  const std::string title = to_utf8(shown.title);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                      static_cast<uint32_t>(title.size()), title.data());
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(title.size()), title.data());
  // The owner's X window, when it is shown: the window manager keeps the
  // owned window above it.
  auto owner = shown.owner ? shown_.find(shown.owner) : shown_.end();
  if (owner != shown_.end() && owner->second.xid) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &owner->second.xid);
  } else {
    // Removes what an earlier owner left; deleting a property that is not there does no harm.
    xcb_delete_property(conn_, shown.xid, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  // Where the program put it, and a fixed size unless it has a sizing frame.
  const uint32_t width = static_cast<uint32_t>(shown.client.right - shown.client.left);
  const uint32_t height = static_cast<uint32_t>(shown.client.bottom - shown.client.top);
  uint32_t hints[18] = {};
  // A fixed-size window gets 1 + 4 + 16 + 32 = 53, one with a sizing frame gets 5.
  hints[0] = kUserPosition | kProgramPosition | (shown.fixed_size ? kMinSize | kMaxSize : 0);
  hints[1] = static_cast<uint32_t>(shown.client.left);
  hints[2] = static_cast<uint32_t>(shown.client.top);
  hints[3] = width;
  hints[4] = height;
  // Minimum and maximum are made equal, 400x300 for both in a 400x300 window, which stops
  // resizing. Without the two size flags these words are ignored.
  hints[5] = hints[7] = width;
  hints[6] = hints[8] = height;
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, shown.xid, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
}

// The surface is released while its window still exists. The caller erases the entry afterwards.
void Display::destroy(ShownWindow& shown) {
  if (shown.target) cairo_surface_destroy(shown.target);
  shown.target = nullptr;
  if (shown.xid) xcb_destroy_window(conn_, shown.xid);
  shown.xid = 0;
  // A later window that gets the same handle value must not have its first click taken for the
  // second of a double click.
  if (last_click_window_ == shown.hwnd) last_click_window_ = nullptr;
}

// Null is normal for events still queued after their window was destroyed, and callers drop those.
// The pointer holds until sync_windows() erases the entry.
ShownWindow* Display::shown_by_xid(xcb_window_t xid) {
  for (auto& [hwnd, shown] : shown_)
    if (shown.xid == xid) return &shown;
  return nullptr;
}

}  // namespace kemaro::platform::ui::x11
