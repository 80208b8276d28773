// The owner test of the direct-fax temporary files.
//
// The platform layer has no window system yet: no window handle names a
// live window, a window has no parent and no instance. So a recorded owner
// always counts as gone, and the age of its file alone decides whether a
// clean-up keeps it. The window system's IsWindow, GetAncestor (GA_ROOT) and
// GetWindowLongPtrW (GWLP_HINSTANCE) take these three places when it lands.
#include "fax-temp-owner.h"

HWND FaxTempOwnerWindow(HWND window) { return window; }

HINSTANCE FaxTempOwnerInstance(HWND) { return nullptr; }

BOOL FaxTempOwnerAlive(HWND, HINSTANCE) { return FALSE; }
