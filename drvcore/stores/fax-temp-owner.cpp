// The owner test of the direct-fax temporary files, through the window
// system: a file's owner is the top-level window of the sheet that made it
// and that window's instance; the owner counts as alive while a window of
// that handle exists and still belongs to the same instance (a handle that
// names a window of another instance is someone else's window).
#include "fax-temp-owner.h"

HWND FaxTempOwnerWindow(HWND window) {
  if (!window || !IsWindow(window)) return window;
  HWND root = GetAncestor(window, GA_ROOT);
  return root ? root : window;
}

HINSTANCE FaxTempOwnerInstance(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

BOOL FaxTempOwnerAlive(HWND window, HINSTANCE instance) {
  if (!window || !IsWindow(window)) return FALSE;
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) == instance;
}
