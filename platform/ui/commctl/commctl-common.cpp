// InitCommonControls(Ex) and the registration of the common control
// classes. The classes are global, so windows of any module (and dialog
// templates naming them) find them.
#include "modules/system-modules.h"
#include "ui/commctl/commctl-internal.h"

namespace kemaro::platform::ui {

void register_common_control_classes() {
  struct Entry {
    const char16_t* name;
    WNDPROC proc;
    HCURSOR cursor;
  };
  const Entry entries[] = {
      {PROGRESS_CLASSW, commctl::progress_proc, nullptr},
      {UPDOWN_CLASSW, commctl::updown_proc, nullptr},
      {TRACKBAR_CLASSW, commctl::trackbar_proc, nullptr},
  };
  for (const Entry& e : entries) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(e.name), &existing)) continue;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = e.proc;
    wc.hCursor = e.cursor;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(e.name);
    RegisterClassExW(&wc);
  }
}

namespace commctl {

LRESULT send_notify(HWND hwnd, NMHDR* hdr, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  hdr->hwndFrom = hwnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrW(hwnd, GWLP_ID));
  hdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

}  // namespace commctl
}  // namespace kemaro::platform::ui

using kemaro::platform::ui::register_common_control_classes;

void WINAPI InitCommonControls(void) { register_common_control_classes(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  register_common_control_classes();
  return TRUE;
}

// comctl32.dll as a system module, so that LoadLibrary + GetProcAddress
// of InitCommonControls(Ex) and the property sheet functions work as on Windows (InitCommonControls is
// also known by its ordinal, 17).
namespace {
const kemaro::platform::SystemExport kCommonControlExports[] = {
    {"InitCommonControls", kemaro::platform::system_proc(&InitCommonControls), 17},
    {"InitCommonControlsEx", kemaro::platform::system_proc(&InitCommonControlsEx), 0},
    {"CreatePropertySheetPageA", kemaro::platform::system_proc(&CreatePropertySheetPageA), 0},
    {"CreatePropertySheetPageW", kemaro::platform::system_proc(&CreatePropertySheetPageW), 0},
    {"DestroyPropertySheetPage", kemaro::platform::system_proc(&DestroyPropertySheetPage), 0},
    {"PropertySheetA", kemaro::platform::system_proc(&PropertySheetA), 0},
    {"PropertySheetW", kemaro::platform::system_proc(&PropertySheetW), 0},
};
const kemaro::platform::SystemModuleRegistration kCommonControls({"comctl32.dll"}, kCommonControlExports);
}  // namespace
