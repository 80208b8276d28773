// WaitForSingleObject and WaitForMultipleObjects on handles.
#include <array>

#include "base/waitable.h"
#include "win/base.h"

using namespace kemaro::platform;

// Turns handles into shared_ptrs and passes them to wait_for_objects, which does the waiting and
// forms the result. The pointers stay on this stack until the wait returns, so the objects outlive
// it.
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto object = lookup_waitable(hHandle);
  if (!object) return WAIT_FAILED;
  return wait_for_objects(std::span(&object, 1), false, dwMilliseconds);
}

// No asynchronous procedure calls are ever queued to a thread, so an
// alertable wait never ends with WAIT_IO_COMPLETION.
DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL) {
  return WaitForSingleObject(hHandle, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  // The upper bound must be checked before the loop, as the array below has exactly
  // MAXIMUM_WAIT_OBJECTS slots.
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    objects[i] = lookup_waitable(lpHandles[i]);
    // One bad handle fails the call before any object is taken; lookup_waitable has already set
    // the last error.
    if (!objects[i]) return WAIT_FAILED;
  }
  return wait_for_objects(std::span(objects.data(), nCount), bWaitAll != FALSE, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds,
                                      BOOL) {
  return WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}
