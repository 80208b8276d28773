// The wait machinery shared by every waitable object (see waitable.h).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

#include "base/clock-waits.h"
#include "base/thread-object.h"
#include "kemaro/clock.h"
#include "base/waitable.h"
#include "win/base.h"

namespace kemaro::platform {

// One thread's wait in progress. Lives on the waiting thread's stack; the
// objects it waits on hold a pointer to it while it is registered.
struct PendingWait {
  std::span<const std::shared_ptr<Waitable>> objects;
  bool wait_all = false;
  DWORD thread_id = 0;
  std::condition_variable completed;
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
  ClockPark* park = nullptr;  // while the wait follows the clock
};

namespace {

// Completes `wait` if its objects allow it now, taking them for the waiter.
// Runs under the state lock, on the waiting thread or on a signalling one.
bool try_complete(PendingWait& wait) {
  if (wait.done) return false;
  auto objects = wait.objects;
  if (wait.wait_all) {
    for (const auto& object : objects) {
      if (!object->ready_locked(wait.thread_id)) return false;
    }
    std::optional<size_t> abandoned;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->acquire_locked(wait.thread_id) && !abandoned) abandoned = i;
    }
    wait.result = abandoned ? WAIT_ABANDONED_0 + static_cast<DWORD>(*abandoned) : WAIT_OBJECT_0;
  } else {
    size_t i = 0;
    while (i < objects.size() && !objects[i]->ready_locked(wait.thread_id)) ++i;
    if (i == objects.size()) return false;
    bool abandoned = objects[i]->acquire_locked(wait.thread_id);
    wait.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
  }
  wait.done = true;
  if (wait.park) wait.park->wake();
  wait.completed.notify_one();
  return true;
}

bool valid_wait_list(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all) {
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS) return false;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]) return false;
    // Waiting for all of a list that names one object twice could never be
    // satisfied by one take; Windows refuses it, whatever handles are used.
    if (wait_all) {
      for (size_t k = 0; k < i; ++k) {
        if (objects[k] == objects[i]) return false;
      }
    }
  }
  return true;
}

}  // namespace

Waitable::Waitable(Reset reset, bool signaled) : reset_(reset), signaled_(signaled) {}

Waitable::~Waitable() = default;

std::mutex& Waitable::state_lock() {
  static std::mutex lock;
  return lock;
}

void Waitable::signal() {
  std::lock_guard guard(state_lock());
  signaled_ = true;
  notify_locked();
}

void Waitable::reset() {
  std::lock_guard guard(state_lock());
  signaled_ = false;
}

void Waitable::pulse() {
  std::lock_guard guard(state_lock());
  signaled_ = true;
  notify_locked();
  signaled_ = false;
}

bool Waitable::is_signaled() const {
  std::lock_guard guard(state_lock());
  return signaled_;
}

size_t Waitable::waiting() const {
  std::lock_guard guard(state_lock());
  return waits_.size();
}

bool Waitable::ready_locked(DWORD) const { return signaled_; }

bool Waitable::acquire_locked(DWORD) {
  if (reset_ == Reset::automatic) signaled_ = false;
  return false;
}

void Waitable::notify_locked() {
  // Completing a wait never changes this list (the waiter unregisters
  // itself), so an index walk is safe.
  for (size_t i = 0; i < waits_.size(); ++i) {
    if (!waits_[i]->done) try_complete(*waits_[i]);
  }
}

DWORD wait_for_objects(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all, DWORD timeout_ms) {
  if (!valid_wait_list(objects, wait_all)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  PendingWait wait;
  wait.objects = objects;
  wait.wait_all = wait_all;
  wait.thread_id = current_thread_id();

  std::unique_lock lock(Waitable::state_lock());
  if (try_complete(wait)) return wait.result;
  if (timeout_ms == 0) return WAIT_TIMEOUT;

  for (const auto& object : objects) object->waits_.push_back(&wait);
  if (timeout_ms == INFINITE) {
    wait.completed.wait(lock, [&] { return wait.done; });
  } else if (thread_follows_clock()) {
    // The wait ends by the clock, which a skip moves forward.
    const ULONGLONG deadline = clock_now() + timeout_ms;
    ClockPark park(deadline);
    wait.park = &park;
    for (;;) {
      const auto slice = clock_wait_slice(deadline);
      if (wait.done || slice.count() == 0) break;
      wait.completed.wait_for(lock, slice, [&] { return wait.done; });
    }
    wait.park = nullptr;
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    wait.completed.wait_until(lock, deadline, [&] { return wait.done; });
  }
  for (const auto& object : objects) {
    auto& list = object->waits_;
    list.erase(std::remove(list.begin(), list.end(), &wait), list.end());
  }
  return wait.done ? wait.result : WAIT_TIMEOUT;
}

std::shared_ptr<Waitable> lookup_waitable(HANDLE handle) {
  std::shared_ptr<Waitable> object;
  if (handle == GetCurrentThread()) {
    object = current_thread();
  } else if (handle == GetCurrentProcess()) {
    object = process_object();
  } else {
    object = lookup_handle_as<Waitable>(handle);
  }
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace kemaro::platform
