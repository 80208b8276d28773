/*
 * Runs the thread functions against real threads: exit codes, suspension counts, waits on one or
 * several handles, priorities, and the object of a thread that CreateThread did not start. Where a
 * test has to steer its thread, it passes a Gate as the start parameter; the thread reports
 * through the atomics, and the test lets it end through the event or the stop flag. The Gate sits
 * on the test's stack, so the thread has to be released and waited for before the test returns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win/base.h"

namespace {

// The event is manual-reset and stays set, so it may be set before the thread reaches its wait.
// The other fields are atomic because test and thread use them at the same time.
struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> id{0};
  std::atomic<long> spins{0};
  std::atomic<bool> stop{false};
  ~Gate() { CloseHandle(go); }
};

DWORD WINAPI wait_then_return_42(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->id = GetCurrentThreadId();
  WaitForSingleObject(gate->go, INFINITE);
  return 42;
}

// Puts a frame between the start routine and ExitThread, so the exit has to jump over a caller
// back into thread_main.
void leave_from_deep_inside(DWORD code) { ExitThread(code); }

DWORD WINAPI exit_early(LPVOID) {
  leave_from_deep_inside(7);
  return 1;  // never reached
}

// Never blocks, so a counter that stands still means the thread is suspended. It can see `stop`
// only while it runs.
DWORD WINAPI spin(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  while (!gate->stop) ++gate->spins;
  return 0;
}

// Whether the thread's counter moves within two seconds.
bool spins_again(Gate& gate) {
  long before = gate.spins;
  // Polls at most 1000 times, 2 ms apart, and returns at the first change, so a slow machine gets
  // time without delaying a fast one.
  for (int i = 0; i < 1000 && gate.spins == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return gate.spins != before;
}

// Sleeps the full time, since standing still can only be shown by waiting; 0 means the thread did
// not run.
long spins_during(Gate& gate, int milliseconds) {
  long before = gate.spins;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return gate.spins - before;
}

}  // namespace

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadEnds) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, wait_then_return_42, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // exit_code starts as STILL_ACTIVE and changes only when finish() stores the real code.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(gate.id.load(), id) << "the id the thread sees is the one CreateThread gave";
  EXPECT_EQ(GetThreadId(thread), id);
  // A thread object is manual-reset, so the earlier successful wait did not use up its signal.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, ExitThreadEndsWithItsCode) {
  HANDLE thread = CreateThread(nullptr, 0, exit_early, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, spin, &gate, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(spins_during(gate, 50), 0);
  // Both calls return the count before the change: this one goes 1 to 2 and returns 1, the next
  // goes 2 to 1 and returns 2.
  EXPECT_EQ(SuspendThread(thread), 1u) << "the previous count";
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(spins_during(gate, 50), 0) << "still suspended once";
  // Takes the count from 1 to 0, which opens the start gate in thread_main.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_TRUE(spins_again(gate));
  // The count does not drop below 0, or the SuspendThread that follows would not return 0.
  EXPECT_EQ(ResumeThread(thread), 0u) << "a running thread";

  // A running thread stops where it is and goes on when resumed.
  EXPECT_EQ(SuspendThread(thread), 0u);
  EXPECT_EQ(SuspendThread(thread), 1u);
  // Gives the thread time to come to a stop before the counter is sampled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(spins_during(gate, 60), 0);
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(spins_during(gate, 30), 0);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_TRUE(spins_again(gate));

  gate.stop = true;
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST(Threads, WaitForAnyAndAllThreads) {
  Gate slow, fast;
  SetEvent(fast.go);
  HANDLE threads[] = {CreateThread(nullptr, 0, wait_then_return_42, &slow, 0, nullptr),
                      CreateThread(nullptr, 0, wait_then_return_42, &fast, 0, nullptr)};
  // The result carries the index of the signalled handle: `fast` is at 1, while `slow` still waits
  // for its event.
  EXPECT_EQ(WaitForMultipleObjects(2, threads, FALSE, 5000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 50), WAIT_TIMEOUT);
  SetEvent(slow.go);
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, 5000), WAIT_OBJECT_0);
  for (HANDLE thread : threads) CloseHandle(thread);
}

TEST(Threads, PriorityIsKeptAndChecked) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, wait_then_return_42, &gate, 0, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
  // Cleared first, so that an error left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(SetThreadPriority(thread, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  // The object belongs to the thread running the tests and outlives this one, so the priority is
  // put back.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  SetEvent(gate.go);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
}

TEST(Threads, AnyThreadHasAWaitableObject) {
  // A thread the layer did not start gets its object from its pseudo
  // handle; the object is signalled when the thread ends.
  HANDLE handle = nullptr;
  DWORD code = 0;
  HANDLE duplicated = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread outside([&] {
    // GetCurrentThread() is the constant -2 and means whichever thread uses it. Only a duplicate
    // made here still names this thread when the test uses it.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetEvent(duplicated);
    WaitForSingleObject(finish, INFINITE);
  });
  // `handle` is a plain variable; waiting for the event ensures it has been written before it is
  // read.
  WaitForSingleObject(duplicated, INFINITE);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(handle, GetCurrentThread());
  EXPECT_EQ(WaitForSingleObject(handle, 20), WAIT_TIMEOUT);
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(finish);
  outside.join();
  // This thread finishes in the destructor of its thread-local record, with code 0 because
  // ExitThread was not called.
  EXPECT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(handle, &code);
  EXPECT_EQ(code, 0u);
  for (HANDLE h : {handle, duplicated, finish}) CloseHandle(h);

  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT) << "the process is running";
}

TEST(Threads, SleepWaitsAtLeastItsTime) {
  auto start = std::chrono::steady_clock::now();
  Sleep(30);
  // Leaves 1 ms of tolerance below the requested 30.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
  Sleep(0);
}
