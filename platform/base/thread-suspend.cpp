// SuspendThread and ResumeThread on running threads. Linux cannot stop one
// thread of a process from outside, so the suspender sends the thread a
// real-time signal whose handler parks the thread in sigsuspend until its
// suspend count is back at 0; the resumer sends the signal again to wake it.
// A thread that has not passed its CREATE_SUSPENDED start gate needs no
// signal: the gate itself waits for the count.
#include <signal.h>

#include <cerrno>

#include "base/thread-object.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

void on_suspend_signal(int) {
  int saved_errno = errno;
  Thread* thread = current_thread_if_bound();
  // The wake-up signal arrives while the handler sits in sigsuspend below;
  // the nested call returns at once and lets the loop look at the count.
  if (thread && !thread->in_suspend_handler) {
    thread->in_suspend_handler = true;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, suspend_signal());
    while (thread->suspend_count.load() > 0) sigsuspend(&mask);
    thread->in_suspend_handler = false;
  }
  errno = saved_errno;
}

void install_handler_once() {
  static const bool installed = [] {
    struct sigaction action = {};
    action.sa_handler = on_suspend_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(suspend_signal(), &action, nullptr) == 0;
  }();
  (void)installed;
}

void set_suspend_signal_blocked(bool blocked) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, suspend_signal());
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

int suspend_signal() { return SIGRTMIN + 3; }

void block_suspend_signal() { set_suspend_signal_blocked(true); }

void unblock_suspend_signal() { set_suspend_signal_blocked(false); }

DWORD suspend_thread(Thread& thread) {
  install_handler_once();
  bool self = &thread == current_thread_if_bound();
  DWORD previous;
  {
    std::lock_guard guard(thread.control_lock);
    previous = static_cast<DWORD>(thread.suspend_count.fetch_add(1));
    // The signal handler does the parking; before the start gate the gate
    // does. A thread that has ended only counts.
    if (!self && thread.alive && thread.started && previous == 0) pthread_kill(thread.native, suspend_signal());
  }
  // Suspending oneself: the signal must arrive outside the control lock, or
  // the resumer could never take it.
  if (self && previous == 0) pthread_kill(thread.native, suspend_signal());
  return previous;
}

DWORD resume_thread(Thread& thread) {
  std::lock_guard guard(thread.control_lock);
  int previous = thread.suspend_count.load();
  if (previous == 0) return 0;
  thread.suspend_count.fetch_sub(1);
  if (previous == 1) {
    if (!thread.started) {
      thread.control_changed.notify_all();
    } else if (thread.alive) {
      pthread_kill(thread.native, suspend_signal());
    }
  }
  return static_cast<DWORD>(previous);
}

}  // namespace kemaro::platform
