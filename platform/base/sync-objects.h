// Events, mutexes and semaphores, and the process's namespace of named
// kernel objects that CreateEvent, CreateMutex and CreateSemaphore share.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/waitable.h"

namespace kemaro::platform {

class Event : public Waitable {
 public:
  using Waitable::Waitable;
};

// Owned by one thread at a time, recursively; abandoned when its owner ends
// without releasing it.
class Mutex : public Waitable {
 public:
  explicit Mutex(DWORD initial_owner);
  ~Mutex() override;
  bool ready_locked(DWORD thread_id) const override;
  bool acquire_locked(DWORD thread_id) override;
  // False when `thread_id` does not own the mutex.
  bool release(DWORD thread_id);
  // Under the state lock: the owner ended.
  void abandon_locked();
  DWORD owner_locked() const { return owner_; }

 private:
  DWORD owner_ = 0;
  DWORD recursion_ = 0;
  bool abandoned_ = false;
};

class Semaphore : public Waitable {
 public:
  Semaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
  bool ready_locked(DWORD thread_id) const override;
  bool acquire_locked(DWORD thread_id) override;
  // Adds `count`; false (and nothing changes) when that passes the maximum.
  bool release(LONG count, LONG* previous);

 private:
  LONG count_;
  const LONG maximum_;
};

// A handle to the object named `name` of type T, made by `make` when no
// object has the name. Sets ERROR_ALREADY_EXISTS when it existed, else
// ERROR_SUCCESS; an object of another type under the name fails with
// ERROR_INVALID_HANDLE. A null or empty name makes an unnamed object.
using MakeWaitable = std::function<std::shared_ptr<Waitable>()>;
HANDLE create_named_handle(const WCHAR* name, const MakeWaitable& make,
                           bool (*is_type)(const std::shared_ptr<Waitable>&));

// A handle to the existing object `name` of type T; null with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_INVALID_HANDLE when it is of
// another type, ERROR_INVALID_PARAMETER for a null name.
HANDLE open_named_handle(const WCHAR* name, bool (*is_type)(const std::shared_ptr<Waitable>&));

template <typename T>
bool is_object_of(const std::shared_ptr<Waitable>& object) {
  return std::dynamic_pointer_cast<T>(object) != nullptr;
}

// An ANSI name as the wide name the namespace keeps (empty for null).
std::u16string wide_name(const char* name);

}  // namespace kemaro::platform
