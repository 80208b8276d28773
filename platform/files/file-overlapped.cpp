/*
 * Runs blocking file work on one thread per operation and reports the outcome through the caller's
 * OVERLAPPED. The queue keeps an entry for each operation, holding an eventfd for cancellation and
 * a done flag that is guarded by the queue's lock. A worker runs its work unlocked, then takes the
 * lock to publish the result, set the flag and wake waiters. Finished entries stay listed until a
 * later start or the final join collects their threads and descriptors.
 */
#include "files/file-overlapped.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "files/file-object.h"
#include "win/base.h"
#include "win/errors.h"

namespace kemaro::platform {
namespace {

struct StatusRow {
  DWORD error;
  ULONG_PTR status;
};

constexpr ULONG_PTR kFromWin32 = 0xC0070000u;

constexpr StatusRow kStatusTable[] = {
    {ERROR_SUCCESS, 0x00000000u},           {ERROR_IO_PENDING, STATUS_PENDING},
    {ERROR_OPERATION_ABORTED, 0xC0000120u}, {ERROR_HANDLE_EOF, 0xC0000011u},
    {ERROR_DISK_FULL, 0xC000007Fu},         {ERROR_ACCESS_DENIED, 0xC0000022u},
    {ERROR_BROKEN_PIPE, 0xC000014Bu},       {ERROR_INVALID_HANDLE, 0xC0000008u},
};

// Gives atomic access to a plain field of the Windows structure, which a worker may write while
// another thread polls it.
std::atomic_ref<ULONG_PTR> internal_of(OVERLAPPED* overlapped) { return std::atomic_ref<ULONG_PTR>(overlapped->Internal); }

}  // namespace

ULONG_PTR status_from_error(DWORD error) {
  for (const auto& row : kStatusTable) {
    if (row.error == error) return row.status;
  }
  // Errors outside the table keep their low 16 bits, so ERROR_SHARING_VIOLATION (32) becomes
  // 0xC0070020 and error_from_status turns it back into 32.
  return kFromWin32 | (error & 0xFFFFu);
}

DWORD error_from_status(ULONG_PTR status) {
  for (const auto& row : kStatusTable) {
    if (row.status == status) return row.error;
  }
  if ((status & 0xFFFF0000u) == kFromWin32) return static_cast<DWORD>(status & 0xFFFFu);
  return ERROR_GEN_FAILURE;
}

void begin_overlapped(OVERLAPPED* overlapped) {
  overlapped->InternalHigh = 0;
  internal_of(overlapped).store(STATUS_PENDING, std::memory_order_release);
  if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
}

void complete_overlapped(OVERLAPPED* overlapped, HANDLE event, const IoResult& result) {
  // The byte count goes in before the release store, so a thread that reads the final status with
  // acquire also sees the count.
  overlapped->InternalHigh = result.done;
  internal_of(overlapped).store(status_from_error(result.error), std::memory_order_release);
  // Uses the handle passed in, not `overlapped->hEvent`, because the structure may already be gone
  // here.
  if (event) SetEvent(event);
}

ULONG_PTR overlapped_status(const OVERLAPPED* overlapped) {
  return internal_of(const_cast<OVERLAPPED*>(overlapped)).load(std::memory_order_acquire);
}

OverlappedQueue::~OverlappedQueue() { cancel_and_join(); }

void OverlappedQueue::reap_locked(std::list<Operation>& finished) {
  for (auto it = operations_.begin(); it != operations_.end();) {
    // The successor is taken before the splice, which moves the node into `finished`; stepping
    // from it afterwards would walk the wrong list.
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), operations_, it);
    it = next;
  }
}

DWORD OverlappedQueue::start(OVERLAPPED* overlapped, std::function<IoResult(int cancel_fd)> work) {
  std::list<Operation> finished;
  DWORD error = ERROR_SUCCESS;
  {
    std::lock_guard guard(lock_);
    reap_locked(finished);
    int cancel_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancel_fd < 0) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
      auto& operation = operations_.emplace_back();
      operation.overlapped = overlapped;
      operation.cancel_fd = cancel_fd;
      HANDLE event = overlapped->hEvent;
      // List nodes keep their address when spliced, so the worker's pointer stays valid even after
      // cancel_and_join moves the entry to its own list.
      auto* entry = &operation;
      try {
        operation.worker = std::thread([this, entry, overlapped, event, work = std::move(work)] {
          IoResult result = work(entry->cancel_fd);
          // The caller may free `overlapped` once it sees the status: mark
          // the operation done under the lock so that waiters do not miss it.
          std::lock_guard done_guard(lock_);
          complete_overlapped(overlapped, event, result);
          entry->done = true;
          changed_.notify_all();
        });
      } catch (const std::system_error&) {
        close(cancel_fd);
        operations_.pop_back();
        error = ERROR_NOT_ENOUGH_MEMORY;
      }
    }
  }
  // Joined outside the lock, so that a thread still winding down does not hold up other users of
  // the queue.
  for (auto& old : finished) {
    if (old.worker.joinable()) old.worker.join();
    if (old.cancel_fd >= 0) close(old.cancel_fd);
  }
  return error;
}

void OverlappedQueue::wait(const OVERLAPPED* overlapped) {
  std::unique_lock guard(lock_);
  // An operation that was already reaped counts as finished, just like one that is marked done.
  changed_.wait(guard, [&] {
    for (const auto& operation : operations_) {
      if (operation.overlapped == overlapped && !operation.done) return false;
    }
    return true;
  });
}

bool OverlappedQueue::cancel(const OVERLAPPED* overlapped) {
  std::lock_guard guard(lock_);
  bool found = false;
  for (const auto& operation : operations_) {
    if (operation.done || (overlapped && operation.overlapped != overlapped)) continue;
    uint64_t one = 1;
    // Adding to the eventfd's counter makes it readable. This only asks for the stop: the
    // operation ends when its work returns.
    if (operation.cancel_fd >= 0) (void)!write(operation.cancel_fd, &one, sizeof one);
    found = true;
  }
  return found;
}

void OverlappedQueue::cancel_and_join() {
  cancel(nullptr);
  std::list<Operation> all;
  {
    std::lock_guard guard(lock_);
    all.splice(all.end(), operations_);
  }
  // Joining under the lock would deadlock, since each worker needs that lock to complete.
  for (auto& operation : all) {
    if (operation.worker.joinable()) operation.worker.join();
    if (operation.cancel_fd >= 0) close(operation.cancel_fd);
  }
}

}  // namespace kemaro::platform
