// The test driver of the window system, outside the Windows API: for tests
// and tools, never for the system's code. It acts as a person would (all
// input travels through the message queues as real input does), looks at
// windows (tree dumps, captures, PNG screenshots), pumps messages, moves
// the clock, and scripts modal loops at their idle points. A modal loop
// that is idle with nothing that could wake it (no script step, no timer,
// no live worker thread) stalls: the stall is recorded with the window's
// name and the loop ends through the window's cancel path, so a test never
// hangs. See docs/ui.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "win/window.h"

namespace kemaro::platform {

// ---- pumping and the clock ---------------------------------------------------------
// Retrieves and dispatches (with TranslateMessage) the calling thread's
// messages until none is ready now; answers how many were dispatched. At
// most `limit` messages, so a window that never validates cannot hang it.
KEMARO_EXPORT int pump_until_idle(int limit = 100000);
// Moves the clock forward by `milliseconds`, stopping at each timer's due
// time on the way to pump the calling thread, so the timers fire in their
// order and as often as that time allows.
KEMARO_EXPORT void pump_for(ULONGLONG milliseconds);

// ---- finding windows ------------------------------------------------------------------
// The top-level window (of this process) with that title and, when given,
// class and owner; the newest matching one first. NULL when none.
KEMARO_EXPORT HWND find_top_level(std::u16string_view title, std::u16string_view class_name = {},
                                  HWND owner = nullptr);
// A control by its path of control ids below `root`: "1006" or "520/1006".
KEMARO_EXPORT HWND find_control(HWND root, std::string_view id_path);
// The newest dialog of this process made from the template `template_id`
// (an ordinal, as MAKEINTRESOURCE names it); NULL when none is alive.
KEMARO_EXPORT HWND find_dialog(WORD template_id);
// The window and its descendants, one line each, indented by depth:
// class, id, "text", styles (visible, disabled, ...), rect in the parent's
// client coordinates.
KEMARO_EXPORT std::string window_tree(HWND root);

// ---- acting as a person ---------------------------------------------------------------
// A left click at a point of the window's client area (the centre when no
// point is given): WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP queued to
// the window's thread with the screen position. False for a bad window.
KEMARO_EXPORT bool click(HWND hwnd);
KEMARO_EXPORT bool click_at(HWND hwnd, POINT client_point);
KEMARO_EXPORT bool double_click_at(HWND hwnd, POINT client_point);
KEMARO_EXPORT bool right_click_at(HWND hwnd, POINT client_point);
// The pointer moved to a point of the window's client area, no button
// pressed: one WM_MOUSEMOVE queued with the screen position (hovering).
KEMARO_EXPORT bool move_mouse_to(HWND hwnd, POINT client_point);
// A drag with the left button: a move to `from`, the press there, four
// moves with the button held along the way to `to`, the release at `to`
// (points in the window's client coordinates).
KEMARO_EXPORT bool drag(HWND hwnd, POINT from, POINT to);
// Keys to the focus window of the calling thread: WM_KEYDOWN and WM_KEYUP
// (TranslateMessage makes the WM_CHAR). Text is typed one character at a
// time as VK_PACKET keys carrying the character.
KEMARO_EXPORT bool press_key(UINT virtual_key);
// The same with modifier keys held around it (kShift, kControl, kAlt, or'ed):
// each modifier's WM_KEYDOWN first and its WM_KEYUP last, so GetKeyState
// sees it down while the key's messages are handled. With kAlt the keys are
// WM_SYSKEYDOWN/WM_SYSKEYUP (and TranslateMessage makes WM_SYSCHAR), as
// Alt+key is on Windows.
inline constexpr UINT kShift = 1, kControl = 2, kAlt = 4;
KEMARO_EXPORT bool press_key(UINT virtual_key, UINT modifiers);
KEMARO_EXPORT bool type_text(std::u16string_view text);

// ---- looking -------------------------------------------------------------------------------
// The pixels of a window (its whole rectangle) as 0x00RRGGBB, rows top
// down, taken from its top-level window's surface; covered and hidden
// windows are captured too.
struct WindowCapture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Pending painting is done first. Empty for a bad window. The desktop
// window (GetDesktopWindow) gives the whole screen: the shown top-level
// windows in z-order over the desktop colour.
KEMARO_EXPORT WindowCapture capture_window(HWND hwnd);
// The same picture written as a PNG file; false when it could not be.
KEMARO_EXPORT bool screenshot(HWND hwnd, const std::filesystem::path& png);

// ---- modal loops -----------------------------------------------------------------------
// A step run when a modal loop of a window whose title or class is `match`
// (or, for a dialog, its template: "#3550" for template 3550) becomes idle; steps for one match run one per idle point, in order.
using ModalStep = std::function<void(HWND window)>;
KEMARO_EXPORT void on_modal_idle(std::u16string match, ModalStep step);
KEMARO_EXPORT size_t pending_modal_steps();

struct StallRecord {
  HWND window = nullptr;
  std::u16string title;
  std::u16string class_name;
};
// Every stall since the last reset.
KEMARO_EXPORT std::vector<StallRecord> stall_history();
// Real milliseconds an idle modal loop waits for a live worker thread to
// send or post something before it stalls (default 2000).
KEMARO_EXPORT void set_stall_grace(DWORD milliseconds);
// Real milliseconds an idle modal loop waits for a running worker thread
// that neither posts nor ends before it presumes the worker waits on
// something outside and lets the clock skip to the next timer (default
// 2000; a worker wins over a time limit if it answers within this).
KEMARO_EXPORT void set_worker_grace(DWORD milliseconds);

// MessageBeep calls since the last reset (their types).
KEMARO_EXPORT std::vector<UINT> beep_history();

// Forgets scripts, stalls and beeps, and sets both graces back.
KEMARO_EXPORT void reset_ui_driver();

}  // namespace kemaro::platform
