// Semaphore objects: CreateSemaphore, OpenSemaphore, ReleaseSemaphore.
#include "base/sync-objects.h"
#include "win/base.h"

namespace kemaro::platform {

// A counter guarded by the state lock that every waitable shares. Waits test it and take one unit
// each, while a release adds units and lets pending waits complete before the lock is dropped.
bool Semaphore::ready_locked(DWORD) const { return count_ > 0; }

bool Semaphore::acquire_locked(DWORD) {
  // Relies on ready_locked having been true under the same hold of the lock, which keeps the count
  // from going below zero.
  --count_;
  return false;
}

bool Semaphore::release(LONG count, LONG* previous) {
  std::lock_guard guard(state_lock());
  // Comparing with the room left avoids overflow in count_ + count. With a maximum of 5 and a
  // count of 3, releasing 3 fails because 3 > 2, and previous is left unwritten.
  if (count > maximum_ - count_) return false;
  if (previous) *previous = count_;
  count_ += count;
  notify_locked();
  return true;
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return create_named_handle(
      lpName, [&] { return std::make_shared<Semaphore>(lInitialCount, lMaximumCount); },
      is_object_of<Semaphore>);
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                               LONG lMaximumCount, LPCSTR lpName) {
  std::u16string name = wide_name(lpName);
  return CreateSemaphoreW(lpSemaphoreAttributes, lInitialCount, lMaximumCount, lpName ? name.c_str() : nullptr);
}

HANDLE WINAPI OpenSemaphoreW(DWORD, BOOL, LPCWSTR lpName) {
  return open_named_handle(lpName, is_object_of<Semaphore>);
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  auto semaphore = lookup_handle_as<Semaphore>(hSemaphore);
  if (!semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A negative count would pass the maximum test in release and lower the semaphore.
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!semaphore->release(lReleaseCount, lpPreviousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}
