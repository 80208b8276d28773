// The process-wide table of kernel handles. Every object CloseHandle can close
// (files, events, threads, mappings, ...) derives from KernelObject and is
// reached through the handle the table gave it, so a stale or forged handle
// is refused with ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once

#include <memory>

#include "win/types.h"

namespace kemaro::platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Called when the last handle to the object is closed; the object may live
  // on while other owners (a running thread, a waiter) still hold it.
  virtual void on_last_handle_closed() {}
};

// Enters `object` into the table and returns its new handle (never NULL and
// never INVALID_HANDLE_VALUE).
KEMARO_EXPORT HANDLE insert_handle(std::shared_ptr<KernelObject> object);

// The object behind `handle`, or null when the handle is not open.
KEMARO_EXPORT std::shared_ptr<KernelObject> lookup_handle(HANDLE handle);

template <typename T>
std::shared_ptr<T> lookup_handle_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookup_handle(handle));
}

// A second handle to the same object (DuplicateHandle).
KEMARO_EXPORT HANDLE duplicate_handle(HANDLE handle);

// Removes `handle` from the table; false when it was not open.
KEMARO_EXPORT bool close_handle(HANDLE handle);

}  // namespace kemaro::platform
