// X input into the queued messages real input makes: pointer buttons and
// motion into WM_*BUTTON* and WM_MOUSEMOVE at the window under the pointer
// (or the capture), keys into WM_KEYDOWN/WM_KEYUP at the focus (text as
// VK_PACKET keys carrying their character, as typed text arrives on
// Windows, so TranslateMessage makes the WM_CHAR), focus into activation,
// the window manager's moves into SetWindowPos, and the close button into
// WM_CLOSE.
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

#include "ui/ui-window.h"
#include "ui/x11/x11-display.h"
#include "ui/x11/x11-keys.h"
#include "win/base.h"

namespace kemaro::platform::ui {
BOOL post_input(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, POINT screen);
}

namespace kemaro::platform::ui::x11 {
namespace {

enum : UINT { kMove = 0, kPress = 1, kRelease = 2 };
// Typed as WPARAM to go straight into post_input(); key_event() narrows it to UINT when it
// remembers the key.
constexpr WPARAM kPacket = 0xE7;  // VK_PACKET
// In milliseconds, the unit of X event times.
constexpr xcb_timestamp_t kDoubleClickMs = 500;
// In pixels on each axis, inclusive: after a press at (100, 100), one at (104, 96) is near enough
// and one at (105, 100) is not.
constexpr int kDoubleClickSlop = 4;

// Null when the window is gone, which can happen between the X event and its handling.
std::shared_ptr<Queue> queue_of(HWND hwnd) {
  auto w = find_window_quiet(hwnd);
  return w ? w->queue : nullptr;
}

// X numbers the middle button 2 and the right one 3. The state is the one from just before the
// event, so mouse_event() corrects it for the button that changed.
WPARAM mouse_keys(uint16_t state) {
  WPARAM keys = 0;
  if (state & XCB_KEY_BUT_MASK_BUTTON_1) keys |= MK_LBUTTON;
  if (state & XCB_KEY_BUT_MASK_BUTTON_2) keys |= MK_MBUTTON;
  if (state & XCB_KEY_BUT_MASK_BUTTON_3) keys |= MK_RBUTTON;
  if (state & XCB_KEY_BUT_MASK_SHIFT) keys |= MK_SHIFT;
  if (state & XCB_KEY_BUT_MASK_CONTROL) keys |= MK_CONTROL;
  return keys;
}

// Zero for other numbers, so adding or clearing it changes nothing.
WPARAM button_key(int button) {
  return button == 1 ? MK_LBUTTON : button == 2 ? MK_MBUTTON : button == 3 ? MK_RBUTTON : 0;
}

}  // namespace

// Called by connect() and again when the keyboard changes. Success needs all of context, keymap
// and state; after an early return key_state_ stays null, which makes key_event() ignore keys.
bool Display::setup_keyboard() {
  if (!xkb_x11_setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                   XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
    return false;
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!xkb_) return false;
  const int32_t device = xkb_x11_get_core_keyboard_device_id(conn_);
  if (device < 0) return false;
  keymap_ = xkb_x11_keymap_new_from_device(xkb_, conn_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap_) return false;
  // Created from the device rather than empty, so modifiers and locks already on, such as Caps
  // Lock, count from the first key.
  key_state_ = xkb_x11_state_new_from_device(keymap_, conn_, device);
  return key_state_ != nullptr;
}

// Runs on the display thread. It looks up the X window's entry and either handles the event at
// once or hands the work to the window's own thread.
void Display::handle_event(xcb_generic_event_t* event) {
  // The top bit marks events sent by another client. The close button's message arrives that way
  // and would match no case if the bit stayed.
  switch (event->response_type & 0x7F) {
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
      // Only marks the window; the sync_windows() that follows in run() pushes the pixels, so
      // several Expose events cost one push.
      if (ShownWindow* shown = shown_by_xid(e->window)) shown->exposed = true;
      break;
    }
    case XCB_BUTTON_PRESS: {
      auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
      mouse_event(e->event, e->event_x, e->event_y, kPress, e->detail, e->state, e->time);
      break;
    }
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
      mouse_event(e->event, e->event_x, e->event_y, kRelease, e->detail, e->state, e->time);
      break;
    }
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
      mouse_event(e->event, e->event_x, e->event_y, kMove, 0, e->state, e->time);
      break;
    }
    case XCB_LEAVE_NOTIFY: {
      // The pointer left the window for the desktop (not a grab's leaving):
      // a window inside it that tracks the leaving hears WM_MOUSELEAVE.
      auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
      ShownWindow* shown = shown_by_xid(e->event);
      if (shown && e->mode == XCB_NOTIFY_MODE_NORMAL && e->detail != XCB_NOTIFY_DETAIL_INFERIOR)
        pointer_left(shown->hwnd);
      break;
    }
    case XCB_KEY_PRESS: {
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
      key_event(e->event, e->detail, true);
      break;
    }
    case XCB_KEY_RELEASE: {
      auto* e = reinterpret_cast<xcb_key_release_event_t*>(event);
      key_event(e->event, e->detail, false);
      break;
    }
    case XCB_FOCUS_IN: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(event);
      ShownWindow* shown = shown_by_xid(e->event);
      // A keyboard grab, such as a window manager's shortcut, moves the focus only for a moment
      // and must not count as activation.
      if (!shown || e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) break;
      // The handle is copied because the entry may be erased before the other thread runs the
      // work.
      const HWND hwnd = shown->hwnd;
      // SetActiveWindow acts on the calling thread's windows, so it has to run on the owner's
      // thread. The checks are made there, since by then the window may be gone, disabled or
      // already active.
      run_on_thread(queue_of(hwnd), [hwnd] {
        if (IsWindow(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
      });
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
      configure_event(e->window, e->x, e->y, e->width, e->height);
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
      ShownWindow* shown = shown_by_xid(e->window);
      // WM_PROTOCOLS carries several kinds of message; the first data word says which one this is.
      if (shown && e->type == atom("WM_PROTOCOLS") && e->data.data32[0] == atom("WM_DELETE_WINDOW")) {
        // The close button: what the system menu's Close posts. A dialog's
        // default processing turns it into IDCANCEL.
        PostMessageW(shown->hwnd, WM_CLOSE, 0, 0);
      }
      break;
    }
    case XCB_MAPPING_NOTIFY:
      // The keyboard changed: read its map again.
      if (key_state_) xkb_state_unref(key_state_);
      if (keymap_) xkb_keymap_unref(keymap_);
      // Both are cleared before reading again, so a failure leaves no released pointer for
      // key_event() or the destructor to use.
      key_state_ = nullptr;
      keymap_ = nullptr;
      if (!setup_keyboard()) ui_log("display: the new keyboard map cannot be read");
      break;
    default:
      break;
  }
}

// Picks the window that gets the input, turns the position into its client coordinates and posts
// the message. The X coordinates are relative to the client area, because the X window shows
// nothing else.
void Display::mouse_event(xcb_window_t xid, int x, int y, UINT kind, int button, uint16_t state,
                          xcb_timestamp_t time) {
  ShownWindow* shown = shown_by_xid(xid);
  if (!shown) return;
  auto queue = queue_of(shown->hwnd);
  if (!queue) return;
  // With the client area at (100, 50), an event at (10, 20) is at (110, 70) on the screen. While a
  // button is held, x and y may be negative or past the edge.
  const POINT screen{shown->client.left + x, shown->client.top + y};
  // The wheel: to the focus, with the screen position.
  if (kind == kPress && (button == 4 || button == 5)) {
    HWND focus;
    {
      UiLock lock(ui_mutex());
      // Copied under the lock, since the program's threads change the focus. Without one the
      // active window is used, and without that the window under the pointer.
      focus = queue->focus ? queue->focus : queue->active;
    }
    if (!focus) focus = shown->hwnd;
    // X reports each wheel notch as a press of button 4 (up) or 5 (down), and Windows counts a
    // notch as 120. Down goes into the high word as 0xFF88, the 16-bit form of -120.
    const short delta = button == 4 ? 120 : -120;
    post_input(focus, WM_MOUSEWHEEL, MAKEWPARAM(mouse_keys(state), static_cast<WORD>(delta)),
               MAKELPARAM(screen.x, screen.y), screen);
    return;
  }
  // This also drops the releases of the wheel buttons, which would otherwise be posted as right
  // button releases.
  if (button > 3) return;
  HWND target;
  {
    UiLock lock(ui_mutex());
    // A capture gets the input wherever the pointer is, so a drag that leaves the window goes on.
    // It skips the hit test and the disabled check below.
    target = queue->capture;
  }
  if (!target) {
    target = WindowFromPoint(screen);
    // A window disabled by a modal dialog takes no mouse input.
    if (!target || !IsWindowEnabled(GetAncestor(target, GA_ROOT))) {
      // Only a press beeps; motion and releases over a disabled window are dropped silently.
      if (kind == kPress && target) MessageBeep(0);
      return;
    }
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  WPARAM keys = mouse_keys(state);
  UINT message = WM_MOUSEMOVE;
  if (kind == kPress) {
    // The state does not yet hold the button being pressed: Shift and a left press arrive as Shift
    // alone and become MK_SHIFT | MK_LBUTTON.
    keys |= button_key(button);
    message = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_RBUTTONDOWN;
    // A second press soon, near, on the same window of a class that wants
    // double clicks.
    const bool again = last_click_window_ == target && last_click_button_ == button &&
                       time - last_click_time_ <= kDoubleClickMs &&
                       std::abs(screen.x - last_click_at_.x) <= kDoubleClickSlop &&
                       std::abs(screen.y - last_click_at_.y) <= kDoubleClickSlop;
    // The class style is asked only when time, place, button and window agree. Without CS_DBLCLKS
    // the press stays an ordinary one and starts a new pair.
    if (again && (GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS)) {
      message = button == 1 ? WM_LBUTTONDBLCLK : button == 2 ? WM_MBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      // Forgetting the click makes a third quick press a single one again, not a second double
      // click.
      last_click_window_ = nullptr;
    } else {
      last_click_window_ = target;
      last_click_button_ = button;
      last_click_time_ = time;
      last_click_at_ = screen;
    }
  } else if (kind == kRelease) {
    // On release the state still holds the button, so it is taken out.
    keys &= ~button_key(button);
    message = button == 1 ? WM_LBUTTONUP : button == 2 ? WM_MBUTTONUP : WM_RBUTTONUP;
  }
  post_input(target, message, keys, MAKELPARAM(client.x, client.y), screen);
}

// Sends a key to the focus as a virtual key or as text, and remembers which in held_keys_, because
// modifiers may have changed by the time it is released.
void Display::key_event(xcb_window_t xid, xcb_keycode_t code, bool press) {
  ShownWindow* shown = shown_by_xid(xid);
  if (!shown || !key_state_) return;
  auto queue = queue_of(shown->hwnd);
  if (!queue) return;
  HWND focus;
  {
    UiLock lock(ui_mutex());
    focus = queue->focus ? queue->focus : queue->active;
  }
  if (!focus) focus = shown->hwnd;
  const POINT screen{shown->client.left, shown->client.top};
  // X keycodes lie 8 above the scan codes: keycode 38 gives 30, or 0x1E, which goes into bits 16
  // to 23.
  const LPARAM scan = static_cast<LPARAM>((code >= 8 ? code - 8 : 0) & 0xFF) << 16;
  if (press) {
    // Symbol, text and modifiers are all read before the key itself is applied, so they show what
    // was held before this press.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(key_state_, code);
    const uint32_t text = xkb_state_key_get_utf32(key_state_, code);
    // Tested with > 0 because the call returns a negative value when the keymap lacks that
    // modifier.
    const bool ctrl = xkb_state_mod_name_is_active(key_state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    const bool alt = xkb_state_mod_name_is_active(key_state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    xkb_state_update_key(key_state_, code, XKB_KEY_DOWN);
    const UINT vk = virtual_key_of(sym);
    const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    // Bit 0 is a repeat count of one, and bit 29 says that Alt is down.
    const LPARAM flags = 1 | scan | (alt ? LPARAM{1} << 29 : 0);
    // Command keys, anything pressed with Ctrl or Alt, and keys without printable text go as
    // virtual keys, so shortcuts work whatever character the layout gives.
    if (vk && (is_command_key(vk) || ctrl || alt || text < 0x20)) {
      held_keys_[code] = {vk, 0};
      post_input(focus, down, vk, flags, screen);
    } else if (text >= 0x20 && text != 0x7F) {
      // Text: one VK_PACKET per UTF-16 unit, its character in the high word.
      std::u16string units;
      if (text > 0xFFFF) {
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD83D, and the lower
        // ten, 0x200, give 0xDE00.
        units += static_cast<char16_t>(0xD800 + ((text - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((text - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(text);
      }
      for (char16_t unit : units)
        post_input(focus, WM_KEYDOWN, kPacket, static_cast<LPARAM>(static_cast<DWORD>(unit) << 16 | 1), screen);
      // Only one unit is kept, so a surrogate pair sends two presses and one release, which
      // carries the second unit.
      held_keys_[code] = {static_cast<UINT>(kPacket), units.back()};
    } else if (vk) {
      // Keys with a virtual key whose text is not printable, such as 0x7F, end here; a key with
      // neither sends nothing and is not remembered.
      held_keys_[code] = {vk, 0};
      post_input(focus, down, vk, flags, screen);
    }
    return;
  }
  const bool alt = xkb_state_mod_name_is_active(key_state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
  xkb_state_update_key(key_state_, code, XKB_KEY_UP);
  auto held = held_keys_.find(code);
  // No press was sent for this key, for example because it went down while another program had the
  // focus, so no release is sent either.
  if (held == held_keys_.end()) return;
  const auto [vk, unit] = held->second;
  held_keys_.erase(held);
  // Bits 30 and 31 say that the key was down and is going up. Alt is still active in the state
  // read at its own release, so 0x12 is excluded and its release stays a plain WM_KEYUP.
  const LPARAM up = static_cast<LPARAM>(0xC0000001u) | scan | (alt && vk != 0x12 ? LPARAM{1} << 29 : 0);
  if (vk == kPacket) {
    post_input(focus, WM_KEYUP, kPacket, static_cast<LPARAM>(static_cast<DWORD>(unit) << 16 | 0xC0000001u), screen);
  } else {
    post_input(focus, alt && vk != 0x12 ? WM_SYSKEYUP : WM_KEYUP, vk, up, screen);
  }
}

// Follows a move or resize made on the X side. The event's own position is ignored for the reason
// below, but its size is used.
void Display::configure_event(xcb_window_t xid, int, int, int width, int height) {
  ShownWindow* shown = shown_by_xid(xid);
  if (!shown) return;
  // Where the window really is on the root (a window manager's frame
  // reports positions relative to itself).
  auto cookie = xcb_translate_coordinates(conn_, xid, screen_->root, 0, 0);
  auto* reply = xcb_translate_coordinates_reply(conn_, cookie, nullptr);
  if (!reply) return;
  const POINT at{reply->dst_x, reply->dst_y};
  free(reply);
  const bool moved = at.x != shown->client.left || at.y != shown->client.top;
  // Size changes of a fixed-size window are not passed on to the program.
  const bool resized = !shown->fixed_size && (width != shown->client.right - shown->client.left ||
                                              height != shown->client.bottom - shown->client.top);
  // Also ends the echo of the display's own configure requests, whose result already equals the
  // record.
  if (!moved && !resized) return;
  const HWND hwnd = shown->hwnd;
  // Copied now, because the lambda runs later on another thread and the record is overwritten
  // below.
  const RECT was = shown->client;
  // The window follows: its client area goes where the server put it, and
  // WM_MOVE/WM_SIZE follow from SetWindowPos on its own thread.
  run_on_thread(queue_of(hwnd), [hwnd, was, at, width, height, resized] {
    RECT window{};
    if (!GetWindowRect(hwnd, &window)) return;
    // The window moves by as much as its client area did, and the frame sizes turn a client size
    // into a window size. From a 400x300 client area in a 416x338 window, the frame adds 16 and
    // 38, so a 500x300 client area asks for 516x338.
    const LONG dx = at.x - was.left, dy = at.y - was.top;
    const LONG frame_w = (window.right - window.left) - (was.right - was.left);
    const LONG frame_h = (window.bottom - window.top) - (was.bottom - was.top);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // Makes SetWindowPos ignore the size arguments when only the place changed.
    if (!resized) flags |= SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, window.left + dx, window.top + dy, width + frame_w, height + frame_h, flags);
  });
  // Until the window system says otherwise, the display keeps the new place
  // (no configure goes back to the server).
  shown->client = RECT{at.x, at.y, at.x + (resized ? width : was.right - was.left),
                       at.y + (resized ? height : was.bottom - was.top)};
  // Gives the window's thread half a second to carry out the SetWindowPos before sync_windows()
  // may configure the X window again.
  shown->hold_place_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
}

}  // namespace kemaro::platform::ui::x11
