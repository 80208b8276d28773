// What the classes keep per module. The library is linked statically into
// each module and its symbols stay hidden there, so every library and
// program that links it has a state of its own, as MFC's module state is.
#pragma once

#include <map>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "win/mfc.h"

namespace kemaro::mfc {

struct ModuleState {
  CWinApp* app = nullptr;
  HINSTANCE instance = nullptr;  // set when the library's entry point runs
  bool app_initialised = false;  // InitInstance succeeded, ExitInstance not yet run
  bool sockets_started = false;  // AfxSocketInit's start-up, to clean up on unload
};

ModuleState& module_state();

// The cleanup AfxSocketInit is owed, when its start-up counted.
void terminate_sockets(ModuleState& state);

// The module this copy of the classes is linked into.
HMODULE this_module();

// What the window classes keep per thread, as windows belong to threads:
// the permanent objects of the thread's windows, the temporary ones
// FromHandle made (one per window and class), the procedures that
// SubclassWindow replaced (kept until the window goes, so a window whose
// object was detached still reaches its own procedure), the message being
// handled and how deep the thread's modal loops are nested.
struct ThreadState {
  std::unordered_map<HWND, CWnd*> permanent;
  std::map<std::pair<HWND, std::type_index>, CWnd*> temporary;
  std::unordered_map<HIMAGELIST, CImageList*> temporary_image_lists;
  std::unordered_map<HWND, WNDPROC> supers;
  MSG current{};
  int modal_depth = 0;
  CPropertySheet* sheet_being_made = nullptr;
  ~ThreadState();
};
ThreadState& thread_state();

// The temporary object of class T for `hwnd` (made once per window and
// class until the temporary objects are deleted).
CWnd* temporary_window(HWND hwnd, const std::type_info& type, CWnd* (*make)());
// The object of `hwnd` as a T: the permanent one when it is a T, else a
// temporary T.
template <class T>
T* window_as(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (T* permanent = dynamic_cast<T*>(CWnd::FromHandlePermanent(hwnd))) return permanent;
  return static_cast<T*>(temporary_window(hwnd, typeid(T), [] { return static_cast<CWnd*>(new T); }));
}

// The window system's modal loop for the classes' modal windows, with the
// classes' idle processing (WM_KICKIDLE, temporary objects deleted when the
// outermost loop idles).
struct ModalDepth {
  ModalDepth() { ++thread_state().modal_depth; }
  ~ModalDepth() { --thread_state().modal_depth; }
  ModalDepth(const ModalDepth&) = delete;
  ModalDepth& operator=(const ModalDepth&) = delete;
};

// Gives the message to PreTranslateMessage of the objects of its window and
// that window's parents up to `top` (included); TRUE when one took it.
bool pre_translate_tree(HWND top, MSG& msg);

}  // namespace kemaro::mfc
