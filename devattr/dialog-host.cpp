// Modal dialogs from templates in memory, until the window system's dialog
// manager is merged: the dialog is a pop-up of a class of our own whose
// procedure hands every message to the dialog procedure first, titled as
// its template says, run by the window system's modal loop.
#include "dialog-host.h"

#include <span>

#include "resources/dialog-template.h"
#include "ui/ui-modal.h"

namespace devattr {
namespace {

constexpr char kClassName[] = "DevattrModalDialog";

struct ModalState {
  DLGPROC procedure = nullptr;
  LPARAM param = 0;
  bool ended = false;
  INT_PTR result = 0;
};

ModalState* StateOf(HWND window) { return reinterpret_cast<ModalState*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  ModalState* state = StateOf(window);
  if (state && state->procedure && message != WM_NCCREATE && message != WM_CREATE) {
    if (state->procedure(window, message, wparam, lparam)) return GetWindowLongPtrA(window, DWLP_MSGRESULT);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Registered once per load of the library; DetachDialogHost unregisters it.
bool RegisterHostClass(HINSTANCE module) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = HostProcedure;
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = module;
  window_class.lpszClassName = kClassName;
  return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

INT_PTR RunDialogFromTemplate(HINSTANCE module, const void* bytes, DWORD size, HWND parent, DLGPROC procedure,
                              LPARAM param) {
  auto parsed = kemaro::platform::parse_dialog_template(
      std::span<const BYTE>(static_cast<const BYTE*>(bytes), static_cast<size_t>(size)));
  if (!parsed || !RegisterHostClass(module)) return -1;
  std::string title;
  {
    int bytes_needed = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(parsed->title.c_str()), -1, nullptr,
                                           0, nullptr, nullptr);
    if (bytes_needed > 0) {
      title.resize(static_cast<size_t>(bytes_needed));
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(parsed->title.c_str()), -1, title.data(),
                          bytes_needed, nullptr, nullptr);
      title.resize(static_cast<size_t>(bytes_needed - 1));
    }
  }
  ModalState state;
  state.procedure = procedure;
  state.param = param;
  HWND window = CreateWindowExA(0, kClassName, title.c_str(), WS_POPUP | WS_CAPTION, 0, 0, parsed->cx * 2,
                                parsed->cy * 2, parent, nullptr, module, &state);
  if (!window) return -1;
  const bool owner_enabled = parent && IsWindowEnabled(parent);
  if (owner_enabled) EnableWindow(parent, FALSE);
  procedure(window, WM_INITDIALOG, 0, param);
  if (!state.ended) {
    ShowWindow(window, SW_SHOW);
    kemaro::platform::ui::run_modal_loop(window, [&] { return state.ended || !IsWindow(window); });
  }
  if (owner_enabled) EnableWindow(parent, TRUE);
  if (IsWindow(window)) DestroyWindow(window);
  return state.ended ? state.result : -1;
}

void DetachDialogHost(HINSTANCE module) { UnregisterClassA(kClassName, module); }

void EndDialogWindow(HWND dialog, INT_PTR result) {
  if (ModalState* state = StateOf(dialog); state && !state->ended) {
    state->ended = true;
    state->result = result;
  }
}

}  // namespace devattr
