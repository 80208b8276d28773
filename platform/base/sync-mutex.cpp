// Mutex objects: CreateMutex, OpenMutex, ReleaseMutex, and their
// abandonment when the owning thread ends.
#include <algorithm>
#include <vector>

#include "base/sync-objects.h"
#include "base/thread-object.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

// Every live mutex, so that a thread's end can find the ones it owns.
// Guarded by the state lock.
std::vector<Mutex*>& live_mutexes() {
  static std::vector<Mutex*> mutexes;
  return mutexes;
}

}  // namespace

Mutex::Mutex(DWORD initial_owner) {
  std::lock_guard guard(state_lock());
  if (initial_owner) {
    owner_ = initial_owner;
    recursion_ = 1;
  }
  live_mutexes().push_back(this);
}

Mutex::~Mutex() {
  std::lock_guard guard(state_lock());
  auto& mutexes = live_mutexes();
  mutexes.erase(std::remove(mutexes.begin(), mutexes.end(), this), mutexes.end());
}

bool Mutex::ready_locked(DWORD thread_id) const { return owner_ == 0 || owner_ == thread_id; }

bool Mutex::acquire_locked(DWORD thread_id) {
  bool was_abandoned = abandoned_;
  abandoned_ = false;
  owner_ = thread_id;
  ++recursion_;
  return was_abandoned;
}

bool Mutex::release(DWORD thread_id) {
  std::lock_guard guard(state_lock());
  if (owner_ != thread_id || recursion_ == 0) return false;
  if (--recursion_ == 0) {
    owner_ = 0;
    notify_locked();
  }
  return true;
}

void Mutex::abandon_locked() {
  owner_ = 0;
  recursion_ = 0;
  abandoned_ = true;
  notify_locked();
}

void abandon_mutexes_owned_by(DWORD thread_id) {
  std::lock_guard guard(Waitable::state_lock());
  // Abandoning wakes waiters, which may take other mutexes of this list;
  // that does not change the list itself.
  for (Mutex* mutex : live_mutexes()) {
    if (mutex->owner_locked() == thread_id) mutex->abandon_locked();
  }
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  // The calling thread's record must exist for the mutex to be abandoned
  // should the thread end while owning it.
  DWORD owner = bInitialOwner ? current_thread_id() : 0;
  return create_named_handle(
      lpName, [&] { return std::make_shared<Mutex>(owner); }, is_object_of<Mutex>);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
  std::u16string name = wide_name(lpName);
  return CreateMutexW(lpMutexAttributes, bInitialOwner, lpName ? name.c_str() : nullptr);
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return open_named_handle(lpName, is_object_of<Mutex>); }

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto mutex = lookup_handle_as<Mutex>(hMutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!mutex->release(current_thread_id())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
