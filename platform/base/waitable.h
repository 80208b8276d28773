// Kernel objects a thread can wait on: events, mutexes, semaphores, threads,
// the process, and whatever other areas make waitable (the completion of an
// overlapped file operation, a socket's network event, a thread's message
// queue).
//
// How waits work: the signal state of every waitable is guarded by one
// process-wide lock, state_lock(). A thread that must block registers its
// wait with each object it waits on. Whoever makes an object signalled
// calls notify_locked() under the lock, which completes, in arrival order,
// the registered waits that can now be satisfied, and takes the objects for
// those waiters on the spot: an auto-reset event is reset, a mutex gets its
// owner, a semaphore gives up one count. So exactly one waiter gets an
// auto-reset event, a wait-all takes all of its objects at one instant, and
// PulseEvent releases only the threads that wait at that moment.
//
// Use from another area:
//   - An object with an on/off state derives from Waitable and calls
//     signal() / reset() (manual or automatic reset, as constructed).
//   - An object whose state is computed (a queue that holds messages)
//     overrides ready_locked() (and acquire_locked() if a successful wait
//     consumes something), changes its state under state_lock(), then calls
//     notify_locked().
//   - To wait: wait_for_objects(objects, wait_all, milliseconds); to resolve
//     the caller's handles first, lookup_waitable(handle).
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/handles.h"
#include "win/types.h"

namespace kemaro::platform {

struct PendingWait;

class KEMARO_EXPORT Waitable : public KernelObject {
 public:
  enum class Reset { manual, automatic };

  explicit Waitable(Reset reset = Reset::manual, bool signaled = false);
  ~Waitable() override;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // The on/off state. signal() on an auto-reset object releases at most one
  // waiter (the object stays signalled when nobody waits); pulse() releases
  // the current waiters (one for auto-reset) and leaves the object reset.
  void signal();
  void reset();
  void pulse();
  bool is_signaled() const;

  // How many waits are registered on the object now (a snapshot).
  size_t waiting() const;

  // The lock guarding the state of every waitable object.
  static std::mutex& state_lock();

  // Whether a wait by `thread_id` would be satisfied now (under the lock).
  // The default answers the on/off state.
  virtual bool ready_locked(DWORD thread_id) const;

  // Takes the object for `thread_id` whose wait it satisfies (under the
  // lock). The default resets an auto-reset object. Returns true when the
  // object was abandoned (a mutex whose owner ended without releasing it).
  virtual bool acquire_locked(DWORD thread_id);

 protected:
  // Completes the waits this object can now satisfy. Call under the lock
  // after any change that may make the object signalled.
  void notify_locked();

  bool flag_locked() const { return signaled_; }
  void set_flag_locked(bool signaled) { signaled_ = signaled; }
  Reset reset_mode() const { return reset_; }

 private:
  friend DWORD wait_for_objects(std::span<const std::shared_ptr<Waitable>>, bool, DWORD);
  const Reset reset_;
  bool signaled_;
  std::vector<PendingWait*> waits_;  // registered waits, oldest first
};

// Waits until one of `objects` (wait_all false) or all of them (true) are
// signalled, and takes them; or until `timeout_ms` milliseconds pass
// (INFINITE: no limit; 0: only a test). Returns WAIT_OBJECT_0 + index (for
// wait-all: WAIT_OBJECT_0), WAIT_ABANDONED_0 + index when an abandoned mutex
// was taken, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_PARAMETER for
// an empty list, more than MAXIMUM_WAIT_OBJECTS, a null object, or one
// object twice in a wait-all.
KEMARO_EXPORT DWORD wait_for_objects(std::span<const std::shared_ptr<Waitable>> objects, bool wait_all,
                                     DWORD timeout_ms);

// The waitable object behind a handle, the pseudo handles of the current
// process and thread included; null with ERROR_INVALID_HANDLE when the
// handle is not open or names an object that cannot be waited on.
KEMARO_EXPORT std::shared_ptr<Waitable> lookup_waitable(HANDLE handle);

// The id of the calling thread (the one GetCurrentThreadId answers).
KEMARO_EXPORT DWORD current_thread_id();

}  // namespace kemaro::platform
