// What the common controls share. They keep their state the way the
// standard controls do (an object per window, held while a handler runs)
// and paint with the same classic helpers.
#pragma once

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

// WM_NOTIFY to the parent with `hdr` filled in from the control; answers
// what the parent answered.
LRESULT send_notify(HWND hwnd, NMHDR* hdr, UINT code);

}  // namespace kemaro::platform::ui::commctl

namespace kemaro::platform::ui {
// Registers the common control classes as global classes; safe to call
// again (a class already registered is left as it is). The comctl32
// module's loader and InitCommonControls(Ex) call it.
void register_common_control_classes();
}  // namespace kemaro::platform::ui
