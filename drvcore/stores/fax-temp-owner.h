// Who owns a direct-fax temporary file: the window that recorded it and its
// instance.
#pragma once

#include <windows.h>

// The top-level ancestor of `window` (following parents).
HWND FaxTempOwnerWindow(HWND window);
// The instance handle that owns `window`.
HINSTANCE FaxTempOwnerInstance(HWND window);
// Whether `window` still exists and belongs to `instance`.
BOOL FaxTempOwnerAlive(HWND window, HINSTANCE instance);
