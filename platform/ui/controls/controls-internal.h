// What the standard controls share: their state kept per window, the
// notifications to the parent, the colours asked of the parent, and the
// plain classic painting (edges, text in the control's font).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/gdi.h"
#include "win/window.h"

namespace kemaro::platform::ui::controls {

// ---- per-window state ---------------------------------------------------------------
// Each control keeps its state in an object made at WM_NCCREATE and
// dropped at WM_NCDESTROY. A handler holds the object while it runs, so a
// parent that destroys the control inside a notification leaves it valid
// until the handler returns.
void put_state(HWND hwnd, std::shared_ptr<void> state);
std::shared_ptr<void> get_state_any(HWND hwnd);
void drop_state(HWND hwnd);
template <class T>
std::shared_ptr<T> state_of(HWND hwnd) {
  return std::static_pointer_cast<T>(get_state_any(hwnd));
}

// ---- the window procedures ---------------------------------------------------------
LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK listbox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK combobox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK combolbox_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK scrollbar_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// ---- talking to the parent ---------------------------------------------------------
HWND parent_of(HWND hwnd);
int control_id(HWND hwnd);
DWORD style_of(HWND hwnd);
// WM_COMMAND(MAKEWPARAM(id, code), hwnd) to the parent.
void notify_parent(HWND hwnd, int code);
// Asks the parent for the colours of a control (WM_CTLCOLOR*), setting
// them on the DC; the parent's brush, or the default of that message.
HBRUSH control_colours(HWND hwnd, HDC hdc, UINT ctlcolor_message);

// ---- strings of the caller's width ------------------------------------------------------
// The string a message carries (lParam) in the width the caller used.
std::u16string message_string(LPARAM lparam);
// Copies `text` to the caller's buffer of the caller's width, with its
// terminating zero; answers the characters copied. `capacity` counts
// characters with the zero; SIZE_MAX when the caller gave no size (the
// list messages, whose buffer the caller sized from the length message).
LRESULT copy_out(std::u16string_view text, LPARAM buffer, size_t capacity);
// The length of `text` in the caller's characters.
LRESULT length_out(std::u16string_view text);

// ---- painting -----------------------------------------------------------------------------
HFONT font_of(HWND hwnd);  // WM_GETFONT, or the default font
// Text drawing flags (a subset of DrawText's).
enum TextFlags : unsigned {
  kLeft = 0,
  kCentre = 1,
  kRight = 2,
  kVCentre = 4,
  kPrefix = 8,     // "&" marks the mnemonic ("&&" is "&")
  kWordWrap = 16,  // break lines at spaces within the box
  kTabs = 32,      // expand tabs at `tab_stops` pixels
};
struct TextStyle {
  unsigned flags = 0;
  const std::vector<int>* tab_stops = nullptr;  // pixels from the box's left
  int default_tab = 0;                          // pixels between default stops
};
void draw_text(HDC hdc, HFONT font, const RECT& box, std::u16string_view text, COLORREF colour,
               const TextStyle& style = {});
int text_width(HFONT font, std::u16string_view text);
// The lines draw_text makes of a text in a box `width` wide (broken at
// spaces when `wrap`), so that a control can count and scroll them.
std::vector<std::u16string> text_lines(HFONT font, std::u16string_view text, int width, bool wrap);
int text_height(HFONT font);
// The dialog base units of a font (average width of "A-Za-z", height).
SIZE base_units(HFONT font);
void fill(HDC hdc, const RECT& r, HBRUSH brush);
void fill_colour(HDC hdc, const RECT& r, int sys_colour);
// Classic edges: raised (a button), sunken (a field), etched (a group box).
void raised_edge(HDC hdc, const RECT& r, bool pushed);
void sunken_edge(HDC hdc, const RECT& r);
void etched_frame(HDC hdc, const RECT& r);
void frame_rect(HDC hdc, const RECT& r, COLORREF colour);
// A small filled arrow (up/down/left/right) centred in the box.
enum class Arrow { up, down, left, right };
void draw_arrow(HDC hdc, const RECT& box, Arrow arrow, COLORREF colour);

// The messages a control that paints its whole client area answers alike:
// WM_ERASEBKGND (nothing to erase), WM_PAINT (into the DC in wParam when one
// is given, else through BeginPaint) and, for a control that shows its
// focus (`focused` given), WM_ENABLE (painted again) and WM_SETFOCUS /
// WM_KILLFOCUS (the flag kept, painted again). Answers the message's result,
// or nothing for any other message.
template <class Paint>
std::optional<LRESULT> painting_message(HWND hwnd, UINT msg, WPARAM wparam, Paint&& paint, bool* focused = nullptr) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (!focused) return std::nullopt;
      if (msg != WM_ENABLE) *focused = msg == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return std::nullopt;
  }
}

// The owner-draw helpers.
void send_draw_item(HWND owner, HWND control, UINT type, int id, UINT item, UINT action, UINT state, HDC hdc,
                    const RECT& rc, ULONG_PTR data);
// WM_MEASUREITEM to the owner; answers the height it gave (or `height`).
UINT send_measure_item(HWND owner, UINT type, int id, UINT item, UINT width, UINT height, ULONG_PTR data);

// Registers the controls' procedures on the predefined classes.
void register_control_classes();

}  // namespace kemaro::platform::ui::controls

namespace kemaro::platform::ui::controls {
// A combo box's edit field hands the combo the keys that work its list
// (F4, the arrows, page keys, Enter and Escape).
void attach_edit_to_combo(HWND edit, HWND combo);
}  // namespace kemaro::platform::ui::controls
