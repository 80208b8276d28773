// InitCommonControls(Ex) and the registration of the common control
// classes. The classes are global, so windows of any module (and dialog
// templates naming them) find them.
#include <algorithm>

#include "modules/system-modules.h"
#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui {

// Walks a table of class names and window procedures, and registers those that a lookup by name
// does not find yet. A new control needs its row here, or creating a window of its class fails.
void register_common_control_classes() {
  struct Entry {
    const char16_t* name;
    WNDPROC proc;
    // With a null class cursor the system sets no pointer shape for the class, which leaves that
    // to the control's own code.
    HCURSOR cursor;
  };
  const Entry entries[] = {
      {PROGRESS_CLASSW, commctl::progress_proc, nullptr},
      {UPDOWN_CLASSW, commctl::updown_proc, nullptr},
      {TRACKBAR_CLASSW, commctl::trackbar_proc, nullptr},
      {WC_TABCONTROLW, commctl::tab_proc, nullptr},
      {WC_IPADDRESSW, commctl::ipaddress_proc, nullptr},
      {WC_HEADERW, commctl::header_proc, nullptr},
      {WC_LISTVIEWW, commctl::listview_proc, nullptr},
      {WC_TREEVIEWW, commctl::treeview_proc, nullptr},
      {TOOLTIPS_CLASSW, commctl::tooltip_proc, nullptr},
  };
  for (const Entry& e : entries) {
    WNDCLASSEXW existing{};
    // Both records need their size filled in before the call, as the system checks it.
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(e.name), &existing)) continue;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK; without it the header's
    // double-click notifications would not be sent.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = e.proc;
    wc.hCursor = e.cursor;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(e.name);
    RegisterClassExW(&wc);
  }
}

namespace commctl {

// hdr is the first member of a larger record for many notifications, so the parent can cast the
// pointer back to the full type. The send is synchronous, which lets callers build that record on
// the stack. Without a parent the answer is 0, which the header control reads as no objection.
LRESULT send_notify(HWND hwnd, NMHDR* hdr, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
  hdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

std::optional<int> scrolled_top(UINT msg, WPARAM wparam, int top, int page, int count) {
  // At least one line, so that a page request still moves the list when the window is too short
  // for a full line.
  page = std::max(1, page);
  // The cast keeps the sign of the wheel's turn. With top at 10, a delta of 120 gives 7 and a
  // delta of -240 gives 16.
  if (msg == WM_MOUSEWHEEL) return top - static_cast<SHORT>(HIWORD(wparam)) / 120 * 3;
  if (msg != WM_VSCROLL) return std::nullopt;
  switch (LOWORD(wparam)) {
    case SB_LINEUP: return top - 1;
    case SB_LINEDOWN: return top + 1;
    case SB_PAGEUP: return top - page;
    case SB_PAGEDOWN: return top + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<SHORT>(HIWORD(wparam));
    case SB_TOP: return 0;
    // This lies past the last possible top line: with 40 lines and a page of 10 it answers 40, and
    // the caller's clamping brings it back.
    case SB_BOTTOM: return count;
    default: return std::nullopt;
  }
}

}  // namespace commctl
}  // namespace kemaro::platform::ui

using kemaro::platform::ui::register_common_control_classes;

void WINAPI InitCommonControls(void) { register_common_control_classes(); }

// Rejects a null pointer or a wrong size before anything is registered. The class bits in the
// record are not consulted: any valid request registers the whole table.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  register_common_control_classes();
  return TRUE;
}

// comctl32.dll as a system module, so that LoadLibrary + GetProcAddress
// of InitCommonControls(Ex), the property sheet and the image-list functions work as on Windows (InitCommonControls is
// also known by its ordinal, 17).
namespace {
// The names are what GetProcAddress looks for, so they must match the exported spelling exactly,
// including the A or W ending.
const kemaro::platform::SystemExport kCommonControlExports[] = {
    {"InitCommonControls", kemaro::platform::system_proc(&InitCommonControls), 17},
    {"InitCommonControlsEx", kemaro::platform::system_proc(&InitCommonControlsEx), 0},
    {"CreatePropertySheetPageA", kemaro::platform::system_proc(&CreatePropertySheetPageA), 0},
    {"CreatePropertySheetPageW", kemaro::platform::system_proc(&CreatePropertySheetPageW), 0},
    {"DestroyPropertySheetPage", kemaro::platform::system_proc(&DestroyPropertySheetPage), 0},
    {"PropertySheetA", kemaro::platform::system_proc(&PropertySheetA), 0},
    {"PropertySheetW", kemaro::platform::system_proc(&PropertySheetW), 0},
    {"ImageList_Create", kemaro::platform::system_proc(&ImageList_Create), 0},
    {"ImageList_Destroy", kemaro::platform::system_proc(&ImageList_Destroy), 0},
    {"ImageList_GetImageCount", kemaro::platform::system_proc(&ImageList_GetImageCount), 0},
    {"ImageList_SetImageCount", kemaro::platform::system_proc(&ImageList_SetImageCount), 0},
    {"ImageList_Add", kemaro::platform::system_proc(&ImageList_Add), 0},
    {"ImageList_AddMasked", kemaro::platform::system_proc(&ImageList_AddMasked), 0},
    {"ImageList_ReplaceIcon", kemaro::platform::system_proc(&ImageList_ReplaceIcon), 0},
    {"ImageList_Replace", kemaro::platform::system_proc(&ImageList_Replace), 0},
    {"ImageList_Remove", kemaro::platform::system_proc(&ImageList_Remove), 0},
    {"ImageList_SetBkColor", kemaro::platform::system_proc(&ImageList_SetBkColor), 0},
    {"ImageList_GetBkColor", kemaro::platform::system_proc(&ImageList_GetBkColor), 0},
    {"ImageList_Draw", kemaro::platform::system_proc(&ImageList_Draw), 0},
    {"ImageList_DrawEx", kemaro::platform::system_proc(&ImageList_DrawEx), 0},
    {"ImageList_GetIconSize", kemaro::platform::system_proc(&ImageList_GetIconSize), 0},
    {"ImageList_SetIconSize", kemaro::platform::system_proc(&ImageList_SetIconSize), 0},
    {"ImageList_GetImageInfo", kemaro::platform::system_proc(&ImageList_GetImageInfo), 0},
};
// Keep this below the export table: objects in one source file are initialised in the order they
// are defined, and this one takes the table as an argument.
const kemaro::platform::SystemModuleRegistration kCommonControls({"comctl32.dll"}, kCommonControlExports);
}  // namespace
