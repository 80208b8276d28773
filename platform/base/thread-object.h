// Thread objects: the threads CreateThread starts, and every other thread
// of the process (the main thread, threads started without the layer) as
// soon as it asks for its own handle or id. A thread object is signalled
// when its thread has ended.
#pragma once

#include <pthread.h>
#include <setjmp.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/waitable.h"

namespace kemaro::platform {

class Thread : public Waitable {
 public:
  Thread() : Waitable(Reset::manual, false) {}

  // Set before any handle of the thread is handed out.
  DWORD id = 0;
  pthread_t native{};
  bool created_by_layer = false;

  std::atomic<DWORD> exit_code{259};  // STILL_ACTIVE
  std::atomic<int> priority{0};
  // The suspend count: CREATE_SUSPENDED starts it at 1; the thread runs
  // only while it is 0.
  std::atomic<int> suspend_count{0};

  // Guards `started` and `alive` against SuspendThread/ResumeThread, which
  // signal the native thread only while it is alive.
  std::mutex control_lock;
  std::condition_variable control_changed;
  bool started = false;  // past the start gate of a CREATE_SUSPENDED thread
  bool alive = true;

  // Touched only by the thread itself.
  std::optional<DWORD> requested_exit_code;  // set by ExitThread
  jmp_buf* exit_jump = nullptr;               // where ExitThread returns to
  bool in_suspend_handler = false;

  // The end of the thread: its abandoned mutexes are released, the exit
  // code is set and waiters are released. Runs on the ending thread.
  void finish(DWORD code);
};

// The calling thread's object (made on first use for a thread the layer did
// not start).
std::shared_ptr<Thread> current_thread();

// Makes `thread` the calling thread's object (the first thing a thread
// started by CreateThread does).
void bind_current_thread(const std::shared_ptr<Thread>& thread);

// The calling thread's object if it has one, without making one; safe in a
// signal handler.
Thread* current_thread_if_bound();

// The object behind a thread handle, GetCurrentThread() included; null with
// ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<Thread> lookup_thread(HANDLE handle);

// The object of the current process: never signalled while it runs.
std::shared_ptr<Waitable> process_object();

// Releases every mutex `thread_id` still owns, marking it abandoned.
void abandon_mutexes_owned_by(DWORD thread_id);

// How many threads started by CreateThread are still running.
KEMARO_EXPORT int threads_running();

// Suspension of running threads (thread-suspend.cpp). The suspend signal is
// blocked while a thread holds its control lock.
int suspend_signal();
DWORD suspend_thread(Thread& thread);
DWORD resume_thread(Thread& thread);
void block_suspend_signal();
void unblock_suspend_signal();

}  // namespace kemaro::platform
