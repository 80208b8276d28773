// CreateThread and the functions on thread handles, over POSIX threads.
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/clock-waits.h"
#include "base/thread-object.h"
#include "modules/thread-notify.h"
#include "win/base.h"
#include "win/modules.h"

namespace kemaro::platform {
namespace {

// Threads CreateThread started that have not ended yet.
std::atomic<int> running_threads{0};

struct StartBlock {
  std::shared_ptr<Thread> thread;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
};

void* thread_main(void* argument) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
  std::shared_ptr<Thread> thread = start->thread;
  bind_current_thread(thread);
  {
    std::unique_lock lock(thread->control_lock);
    thread->id = current_thread_id();
    thread->native = pthread_self();
    thread->control_changed.notify_all();
    // CREATE_SUSPENDED: wait here until ResumeThread brings the count to 0.
    thread->control_changed.wait(lock, [&] { return thread->suspend_count.load() == 0; });
    thread->started = true;
  }
  // Created with the suspend signal blocked (see CreateThread); from now on
  // SuspendThread may stop it anywhere.
  unblock_suspend_signal();
  // ExitThread comes back here, leaving the frames in between as Windows
  // does: without unwinding them, so that it also works from code that is
  // no longer mapped (FreeLibraryAndExitThread of the thread's own module).
  jmp_buf exit_jump;
  DWORD code;
  // Loaded libraries hear of the new thread before its start routine runs.
  notify_thread(DLL_THREAD_ATTACH);
  if (setjmp(exit_jump) == 0) {
    thread->exit_jump = &exit_jump;
    code = start->routine(start->parameter);
  } else {
    code = thread->requested_exit_code.value_or(0);
  }
  thread->exit_jump = nullptr;
  notify_thread(DLL_THREAD_DETACH);
  thread->finish(code);
  --running_threads;
  return nullptr;
}

constexpr bool valid_priority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

int threads_running() { return running_threads.load(); }

}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress || (dwCreationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>();
  thread->created_by_layer = true;
  if (dwCreationFlags & CREATE_SUSPENDED) thread->suspend_count = 1;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // A requested stack smaller than the system's default is not honoured:
  // Windows rounds small requests up to its own minimum too.
  size_t default_stack = 0;
  pthread_attr_getstacksize(&attributes, &default_stack);
  if (dwStackSize > default_stack) pthread_attr_setstacksize(&attributes, dwStackSize);

  auto start = std::make_unique<StartBlock>(StartBlock{thread, lpStartAddress, lpParameter});
  // The new thread inherits this mask: it cannot take the suspend signal
  // before it has bound itself and passed its start gate.
  sigset_t suspend_set, previous_mask;
  sigemptyset(&suspend_set);
  sigaddset(&suspend_set, suspend_signal());
  pthread_sigmask(SIG_BLOCK, &suspend_set, &previous_mask);
  pthread_t native;
  ++running_threads;
  int result = pthread_create(&native, &attributes, thread_main, start.get());
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    --running_threads;
    SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  start.release();  // owned by the new thread now

  DWORD id;
  {
    // The id is the thread's own; wait until it has reported it.
    std::unique_lock lock(thread->control_lock);
    thread->control_changed.wait(lock, [&] { return thread->id != 0; });
    id = thread->id;
  }
  if (lpThreadId) *lpThreadId = id;
  SetLastError(ERROR_SUCCESS);
  return insert_handle(thread);
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto thread = lookup_thread(hThread);
  return thread ? resume_thread(*thread) : static_cast<DWORD>(-1);
}

DWORD WINAPI SuspendThread(HANDLE hThread) {
  auto thread = lookup_thread(hThread);
  return thread ? suspend_thread(*thread) : static_cast<DWORD>(-1);
}

// The priority is kept and answered; scheduling stays the system's, since
// raising a thread's priority on Linux needs privileges the driver's users
// do not have.
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  auto thread = lookup_thread(hThread);
  if (!thread) return FALSE;
  if (!valid_priority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  thread->priority = nPriority;
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread) {
  auto thread = lookup_thread(hThread);
  return thread ? thread->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = lookup_thread(hThread);
  if (!thread) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->exit_code.load();
  return TRUE;
}

VOID WINAPI ExitThread(DWORD dwExitCode) {
  Thread* self = current_thread_if_bound();
  if (self && self->exit_jump) {
    self->requested_exit_code = dwExitCode;
    longjmp(*self->exit_jump, 1);
  }
  // A thread the layer did not start: its stack is unwound (destructors
  // run) and the thread ends with this code.
  current_thread()->requested_exit_code = dwExitCode;
  pthread_exit(nullptr);
}

VOID WINAPI Sleep(DWORD dwMilliseconds) { SleepEx(dwMilliseconds, FALSE); }

// No asynchronous procedure calls are ever queued, so an alertable sleep
// ends only by its time.
DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
  if (dwMilliseconds == 0) {
    sched_yield();
  } else if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } else if (thread_follows_clock()) {
    clock_sleep(dwMilliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  }
  return 0;
}

BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}
