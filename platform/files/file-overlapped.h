// Overlapped I/O: the operations of one file in flight on worker threads,
// and the OVERLAPPED bookkeeping Windows does (status in Internal, bytes in
// InternalHigh, hEvent reset at the start and signalled at the end).
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "win/files.h"

namespace kemaro::platform {

struct IoResult;

// NTSTATUS-style status kept in OVERLAPPED.Internal, and back.
ULONG_PTR status_from_error(DWORD error);
DWORD error_from_status(ULONG_PTR status);

// Marks `overlapped` as running: Internal = STATUS_PENDING, its event reset.
void begin_overlapped(OVERLAPPED* overlapped);
// Stores the result and signals the event. `overlapped` is not touched
// afterwards: the caller may free it as soon as it sees the status.
void complete_overlapped(OVERLAPPED* overlapped, HANDLE event, const IoResult& result);
// Internal as another thread may be writing it.
ULONG_PTR overlapped_status(const OVERLAPPED* overlapped);

class OverlappedQueue {
 public:
  OverlappedQueue() = default;
  ~OverlappedQueue();
  OverlappedQueue(const OverlappedQueue&) = delete;
  OverlappedQueue& operator=(const OverlappedQueue&) = delete;

  // Runs `work` on a worker thread; it is given a descriptor that becomes
  // readable when the operation is cancelled. Its result completes
  // `overlapped`. ERROR_NOT_ENOUGH_MEMORY (and nothing started) when the
  // system has no thread or descriptor left.
  DWORD start(OVERLAPPED* overlapped, std::function<IoResult(int cancel_fd)> work);

  // Blocks until no operation on `overlapped` is in flight.
  void wait(const OVERLAPPED* overlapped);

  // Cancels the operations on `overlapped` (all when null); false when none
  // was in flight.
  bool cancel(const OVERLAPPED* overlapped);

  // Cancels everything and waits until every worker has finished.
  void cancel_and_join();

 private:
  struct Operation {
    OVERLAPPED* overlapped = nullptr;
    int cancel_fd = -1;
    bool done = false;
    std::thread worker;
  };
  void reap_locked(std::list<Operation>& finished);

  std::mutex lock_;
  std::condition_variable changed_;
  std::list<Operation> operations_;
};

}  // namespace kemaro::platform
