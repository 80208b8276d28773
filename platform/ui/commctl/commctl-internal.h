// What the common controls share. They keep their state the way the
// standard controls do (an object per window, held while a handler runs)
// and paint with the same classic helpers.
#pragma once

#include <optional>

#include "ui/controls/controls-internal.h"
#include "text/codepage.h"
#include "win/commctrl.h"

namespace kemaro::platform::ui::commctl {

using controls::drop_state;
using controls::put_state;
using controls::state_of;
using controls::style_of;

LRESULT CALLBACK progress_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK updown_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK tab_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ipaddress_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK header_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK listview_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK treeview_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK tooltip_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// The height a header gives itself for a font.
int header_height(HFONT font);

// WM_NOTIFY to the parent with `hdr` filled in from the control; answers
// what the parent answered.
LRESULT send_notify(HWND hwnd, NMHDR* hdr, UINT code);

// The first line a list of lines starts at after WM_VSCROLL (the request in
// the low word, a thumb's position in the high word) or WM_MOUSEWHEEL
// (three lines a notch): `top` is the first line shown now, `page` the lines
// a page holds, `count` the lines in all. Nothing for other messages and for
// requests that move nothing (SB_ENDSCROLL); the caller keeps it in range.
std::optional<int> scrolled_top(UINT msg, WPARAM wparam, int top, int page, int count);

}  // namespace kemaro::platform::ui::commctl

namespace kemaro::platform::ui {
// Registers the common control classes as global classes; safe to call
// again (a class already registered is left as it is). The comctl32
// module's loader and InitCommonControls(Ex) call it.
void register_common_control_classes();
}  // namespace kemaro::platform::ui
