// Who is calling: the ids of the process and the thread, the pseudo handles,
// and the thread object of every thread, made on first use for threads the
// layer did not start and finished when such a thread ends.
#include <sys/syscall.h>
#include <unistd.h>

#include "base/thread-object.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

// Seen from the suspend signal handler, so kept in static TLS.
thread_local Thread* bound_thread __attribute__((tls_model("initial-exec"))) = nullptr;

// Per-thread bookkeeping; its destructor runs when the thread ends.
struct ThreadRecord {
  DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  std::shared_ptr<Thread> thread;

  ~ThreadRecord() {
    abandon_mutexes_owned_by(id);
    // A thread the layer started finishes in its start routine; any other
    // one ends here, with the code ExitThread gave or 0.
    if (thread && !thread->created_by_layer) thread->finish(thread->requested_exit_code.value_or(0));
    bound_thread = nullptr;
  }
};

ThreadRecord& record() {
  thread_local ThreadRecord current;
  return current;
}

}  // namespace

void Thread::finish(DWORD code) {
  block_suspend_signal();
  {
    std::lock_guard guard(control_lock);
    alive = false;
  }
  abandon_mutexes_owned_by(id);
  exit_code = code;
  signal();
}

DWORD current_thread_id() { return record().id; }

std::shared_ptr<Thread> current_thread() {
  auto& current = record();
  if (!current.thread) {
    auto thread = std::make_shared<Thread>();
    thread->id = current.id;
    thread->native = pthread_self();
    thread->started = true;
    current.thread = thread;
    bound_thread = thread.get();
  }
  return current.thread;
}

void bind_current_thread(const std::shared_ptr<Thread>& thread) {
  auto& current = record();
  current.thread = thread;
  bound_thread = thread.get();
}

Thread* current_thread_if_bound() { return bound_thread; }

std::shared_ptr<Thread> lookup_thread(HANDLE handle) {
  std::shared_ptr<Thread> thread =
      handle == GetCurrentThread() ? current_thread() : lookup_handle_as<Thread>(handle);
  if (!thread) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

std::shared_ptr<Waitable> process_object() {
  // Lives as long as the process; made once.
  static const std::shared_ptr<Waitable> process = std::make_shared<Waitable>();
  return process;
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD WINAPI GetCurrentThreadId(void) { return current_thread_id(); }

DWORD WINAPI GetThreadId(HANDLE Thread) {
  auto thread = lookup_thread(Thread);
  return thread ? thread->id : 0;
}
