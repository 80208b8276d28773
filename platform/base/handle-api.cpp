// CloseHandle and DuplicateHandle: the two functions that work on every
// kind of kernel object (files, events, threads, mappings, tokens, ...).
#include "base/thread-object.h"
#include "win/base.h"

using namespace kemaro::platform;

namespace {

bool is_pseudo_handle(HANDLE handle) { return handle == GetCurrentProcess() || handle == GetCurrentThread(); }

// Only the current process exists for the layer: its pseudo handle, or a
// real handle to the process object.
bool is_current_process(HANDLE handle) {
  return handle == GetCurrentProcess() || (handle && lookup_handle(handle) == process_object());
}

}  // namespace

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // Closing a pseudo handle has no effect, as on Windows.
  if (is_pseudo_handle(hObject)) return TRUE;
  if (!hObject || !close_handle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  if (!is_current_process(hSourceProcessHandle) || !is_current_process(hTargetProcessHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A pseudo handle duplicates into a real handle to the object it stands
  // for, which then stays valid on other threads.
  std::shared_ptr<KernelObject> object;
  if (hSourceHandle == GetCurrentThread()) {
    object = current_thread();
  } else if (hSourceHandle == GetCurrentProcess()) {
    object = process_object();
  } else {
    object = lookup_handle(hSourceHandle);
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The source is closed even when no target is asked for.
  if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && !is_pseudo_handle(hSourceHandle)) close_handle(hSourceHandle);
  if (!lpTargetHandle) return TRUE;
  *lpTargetHandle = insert_handle(std::move(object));
  return TRUE;
}
