// The window system's objects: classes, windows and the message queue of
// each thread. One lock guards them all (ui_mutex); it is never held while a
// window procedure runs, so a procedure may call any window function.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/gdi.h"
#include "win/window.h"

namespace kemaro::platform::gdi {
class Bitmap;
}

namespace kemaro::platform::ui {

std::recursive_mutex& ui_mutex();
using UiLock = std::unique_lock<std::recursive_mutex>;

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = true;  // the width of `proc`
  int wnd_extra = 0;
  std::vector<BYTE> class_extra;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr, icon_small = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menu_name;
  bool system = false;  // predefined: found from any instance
  int windows = 0;      // windows of the class still alive
};

struct Queue;

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<Queue> queue;  // of the thread that made it
  DWORD thread_id = 0;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order, top first
  DWORD style = 0, ex_style = 0;
  RECT rect{};  // window rectangle: in the parent's client coordinates, on the screen for top-level windows
  std::u16string text;
  WNDPROC proc = nullptr;
  bool unicode = true;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;  // GWLP_ID (the menu handle of a top-level window)
  LONG_PTR user_data = 0;
  std::vector<BYTE> extra;
  // Painting: the update area as its bounding rectangle in client
  // coordinates.
  bool update_pending = false;
  bool erase_pending = false;
  bool frame_pending = false;
  // The window's class draws its own scroll bar in its client area (the
  // list box): WS_VSCROLL and WS_HSCROLL take no room of the frame.
  bool own_scroll_bars = false;
  bool internal_paint = false;
  RECT update{};
  bool redraw = true;  // WM_SETREDRAW
  bool in_paint = false;
  unsigned begin_paints = 0;  // BeginPaint calls, to see whether WM_PAINT validated
  // Life.
  bool created = false;  // past WM_NCCREATE
  bool destroying = false;
  bool destroyed = false;
  HWND last_active_popup = nullptr;
  // WM_SETICON: the window's own icons (not owned: the caller destroys them).
  HICON icon_big = nullptr, icon_small = nullptr;
  // Top-level windows: the retained surface of the window rectangle.
  std::shared_ptr<gdi::Bitmap> surface;
  // A window of another process found through the registry: calls on it
  // that Windows allows across processes are forwarded to its owner.
  DWORD foreign_pid = 0;
  uintptr_t foreign_handle = 0;
  // The creating call's dialog template id, when a dialog made it (for the
  // test driver).
  std::u16string template_name;
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool unicode;
  bool notify_only = false;  // SendNotifyMessage: nobody waits
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;
  ULONGLONG order;  // SetTimer order, for timers due at once
};

struct Queue {
  DWORD thread_id = 0;
  bool alive = true;
  std::condition_variable_any wake;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  // The window TrackMouseEvent(TME_LEAVE) watches for the pointer leaving.
  HWND leave_tracked = nullptr;
  DWORD last_pos = 0;
  LONG last_time = 0;
  // The keyboard as the retrieved input left it (GetKeyState): bit 0x80 down,
  // bit 0x01 toggled by each press.
  BYTE key_state[256] = {};
  int in_send = 0;  // nesting of sent messages being handled
  int modal_depth = 0;
  // Messages waiting while the thread is in a loop of its own (pumps count).
  ULONGLONG generation = 0;
  // Work other threads of the layer hand to this thread (the display's
  // moves, activations): run when the thread next looks at its queue.
  std::deque<std::function<void()>> tasks;
};

// The calling thread's queue (made on first use).
std::shared_ptr<Queue> current_queue();
std::shared_ptr<Queue> queue_of_thread(DWORD thread_id);

// The live window behind a handle, or null (ERROR_INVALID_WINDOW_HANDLE set).
std::shared_ptr<Window> find_window(HWND hwnd);
std::shared_ptr<Window> find_window_quiet(HWND hwnd);
// Every live top-level window, oldest first.
std::vector<std::shared_ptr<Window>> top_level_windows();

// Calls a window's procedure in the caller's width (translating text
// messages for a procedure of the other width), catching what it throws.
LRESULT call_window(const std::shared_ptr<Window>& window, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode);
LRESULT call_proc(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode);
// The width (true: wide) in which the message being handled reached its
// procedure: the caller's, unless the layer translated its text.
bool message_unicode();
// Sends in the caller's width, across threads as Windows does.
LRESULT send_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode);
// Handles the sent messages from other threads waiting for the calling
// thread; true when it handled any.
bool handle_sent_messages(const std::shared_ptr<Queue>& queue);

// Geometry helpers (under the lock).
RECT client_rect_in_window(const Window& window);  // client area in window coordinates
POINT client_origin_on_screen(const Window& window);
POINT window_origin_on_screen(const Window& window);
std::shared_ptr<Window> top_level_of(const std::shared_ptr<Window>& window);
// The part of the client area (clip) that is visible through every
// ancestor, in the top-level surface's coordinates; empty when hidden.
RECT visible_client_on_surface(const Window& window, bool whole_window);
POINT client_origin_on_surface(const Window& window);
bool really_visible(const Window& window);

// Makes or resizes a top-level window's surface.
void ensure_surface(Window& window);

// Painting (ui-paint.cpp).
void invalidate(const std::shared_ptr<Window>& window, const RECT* rect, UINT flags);
// The next window of the queue's thread that needs WM_PAINT (parents first).
HWND next_paint_window(const std::shared_ptr<Queue>& queue, HWND filter);
void paint_frame(Window& window);
// Where a window's standard scroll bar (SB_VERT or SB_HORZ) lies, in
// window coordinates; empty when the window has none (no WS_VSCROLL or
// WS_HSCROLL, or a class that draws its own).
RECT scroll_bar_in_window(const Window& window, int bar);
// For a class that draws its own scroll bar (call at WM_NCCREATE).
void keep_scroll_bars_in_client(HWND hwnd);
// HTVSCROLL or HTHSCROLL when the screen point is on one of the window's
// standard scroll bars, else 0 (under the window system's lock or not).
int scroll_bar_hit(HWND hwnd, POINT screen);
// Paints the window's standard scroll bars into its window DC (the scroll
// bar control's look, with the values SetScrollInfo keeps).
void paint_window_scroll_bars(HDC window_dc, const Window& window);
// A press on a standard scroll bar (DefWindowProc's WM_NCLBUTTONDOWN): the
// window hears WM_VSCROLL or WM_HSCROLL as the bar is worked, until the
// button is released.
void track_scroll_bar(HWND hwnd, int bar, POINT screen);
// The pointer left the top-level window `top` for no window of the layer
// (the display saw it leave): a window inside it that tracks the leaving
// gets WM_MOUSELEAVE.
void pointer_left(HWND top);

// Focus and activation (ui-focus.cpp).
void activate(const std::shared_ptr<Window>& window, bool by_click);
void forget_focus_in(const std::shared_ptr<Window>& window);

// The class procedure of the predefined classes, by name (for the
// subclassing rule: the previous procedure of a fresh control).
void register_system_classes();

// Cross-process registry of top-level windows (ui-registry.cpp).
void publish_top_level(const Window& window);
void withdraw_top_level(HWND hwnd);
// Whether a window of another process is still there.
bool foreign_alive(const Window& window);
// Asks the owning process to run `verb` ("show", "top", "foreground") on
// its window; true when the request was handed over.
bool forward_to_owner(const Window& window, const char* verb, int argument);
// The foreign window's last active pop-up as its process last published it.
HWND foreign_last_active_popup(const Window& window);
// Runs the requests other processes made for the calling thread's windows.
void serve_foreign_requests(const std::shared_ptr<Queue>& queue);
// A handle of this process for a window of another (made on first use).
HWND foreign_proxy(DWORD pid, uintptr_t handle, const std::u16string& cls, const std::u16string& title);

// Hands `task` to the queue's thread; it runs there the next time that
// thread retrieves or peeks a message (or waits in a modal loop).
void run_on_thread(const std::shared_ptr<Queue>& queue, std::function<void()> task);
// Runs the tasks waiting for the calling thread.
void run_queue_tasks(const std::shared_ptr<Queue>& queue);

// The display (ui-display.h): whether windows are shown on a real display,
// where a person may answer, and its start on the first top-level window.
bool display_attached();
void attach_display_if_wanted();

// Logs a problem of the window system (OutputDebugString).
void ui_log(const std::string& text);

// True when nothing the thread could retrieve now waits (no sent, posted or
// input message, no quit, no paint and no due timer).
bool queue_idle(const std::shared_ptr<Queue>& queue);
// The clock time of the queue's next timer, or 0.
ULONGLONG next_timer_due(const std::shared_ptr<Queue>& queue);

}  // namespace kemaro::platform::ui
