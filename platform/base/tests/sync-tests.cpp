/*
 * Exercises events, mutexes, semaphores, critical sections, interlocked operations, handles and
 * thread-local slots, using real threads where blocking or ownership matters. The release tests
 * follow one order: start the waiters, poll with await_waiters until the object counts them all as
 * blocked, signal, then join and compare how many were released. Signalling earlier would make the
 * outcome depend on scheduling. Error checks often clear the last error first, so a stale code
 * cannot pass for the expected one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/waitable.h"
#include "win/base.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot distort the
// result.
long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Polls `condition` for up to two seconds.
template <typename Condition>
bool eventually(Condition condition) {
  // The condition is tested before the deadline on each pass, so one that already holds succeeds
  // at once, and false is returned only after a failed test past the deadline.
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Waits until `count` threads wait on the object behind `handle`.
void await_waiters(HANDLE handle, size_t count) {
  // Reads the waiter count from the object itself, which handle calls do not report. ASSERT_TRUE
  // leaves just this helper when it fails; the calling test carries on with its next line.
  auto object = kemaro::platform::lookup_waitable(handle);
  ASSERT_TRUE(eventually([&] { return object->waiting() == count; }));
}

// Runs `body` on `count` threads at once and waits for them.
template <typename Body>
void on_threads(int count, Body body) {
  // Each thread gets its own copy of the body, but what the body captures by reference is shared
  // by all of them. The vector is complete before the first join, so the threads overlap instead
  // of running one after another.
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body);
  for (auto& thread : threads) thread.join();
}

}  // namespace

TEST(Events, ResetModesAndInitialState) {
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD first_wait;   // with 0 ms
    DWORD second_wait;  // right after
  } cases[] = {
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto-reset: one wait takes it
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays set
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  // The two waits show whether the first one consumed the signal. The reset and the pulse then
  // both have to leave the event unsignalled, whatever state and mode the case began with.
  for (const auto& c : cases) {
    HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first_wait) << c.manual << c.initial;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second_wait) << c.manual << c.initial;
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(PulseEvent(event)) << "nobody waits: the pulse is lost";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Events, SetReleasesOneAutoResetWaiterAndEveryManualOne) {
  // The event starts unsignalled, so all three waiters block. One SetEvent then lets one through
  // in the auto-reset round and three in the manual round.
  for (BOOL manual : {FALSE, TRUE}) {
    HANDLE event = CreateEventW(nullptr, manual, FALSE, nullptr);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0) ++released;
      });
    }
    await_waiters(event, 3);
    SetEvent(event);
    int expected = manual ? 3 : 1;
    EXPECT_TRUE(eventually([&] { return released == expected; })) << "manual " << manual;
    // Reaching the expected count is not enough: the pause gives a waiter released by mistake time
    // to show up before the count is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(released.load(), expected) << "manual " << manual;
    if (!manual) {
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the waiter took the signal";
      // Two waiters are still blocked, and each of these sets has to release one of them. If the
      // second set merged into the first, one waiter would time out after 5000 ms and the final
      // count would be 2 instead of 3.
      SetEvent(event);
      SetEvent(event);
    }
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 3);
    CloseHandle(event);
  }
}

TEST(Events, PulseReleasesTheCurrentWaitersAndLeavesTheEventReset) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0) ++released;
    });
  }
  // A pulse is not stored, so a thread that started waiting after it would run into its timeout.
  // Both have to be blocked before the event is pulsed.
  await_waiters(event, 2);
  PulseEvent(event);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Events, NamedEventsAreSharedInsideTheProcess) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"KemaroJobReady");
  // A successful create also sets the last error, because that code is how a caller tells a new
  // object from an existing one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Asks for an auto-reset, signalled event under a name already used for a manual, unsignalled
  // one. The call succeeds with a new handle to the old object, and both arguments are ignored.
  // The narrow and wide spellings name the same object.
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "KemaroJobReady");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT) << "the existing event's state, not the new arguments";
  HANDLE local = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Local\\KemaroJobReady");
  ASSERT_NE(local, nullptr);
  SetEvent(local);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "manual reset, as created first";

  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"KemaroJobReady"), nullptr) << "the name belongs to an event";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Three handles refer to one event, so the name stays taken until all three are closed.
  for (HANDLE handle : {first, second, local}) CloseHandle(handle);
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"KemaroJobReady"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Waits, TimeOutAfterTheirTime) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 80), WAIT_TIMEOUT);
  // The lower bound allows 5 ms of slack below the 80 ms asked for. The upper bound is wide so
  // that a busy machine does not fail the test.
  EXPECT_GE(elapsed_ms(start), 75);
  EXPECT_LT(elapsed_ms(start), 2000);

  // Sets the event while the main thread is expected to be blocked, so the infinite wait has to be
  // woken by the signal. Should the set come first, the event keeps it and the wait still returns.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(event);
  });
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_LT(elapsed_ms(start), 2000);
  setter.join();
  CloseHandle(event);
}

TEST(Waits, AnyGivesTheLowestSignalledIndexAndAllTakesEverythingAtOnce) {
  HANDLE events[3];
  for (auto& event : events) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set in reverse order, so the result of 1 below has to come from the position in the array and
  // not from which event was signalled first.
  SetEvent(events[2]);
  SetEvent(events[1]);
  // Takes the signal of events[1] alone. events[2] keeps its own, which is why the same call then
  // gives index 2 and the one after that times out.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 30), WAIT_TIMEOUT);

  // A wait for all takes nothing until it can take everything.
  SetEvent(events[0]);
  SetEvent(events[1]);
  // events[2] was consumed by the waits above and is the one missing here.
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 30), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "still set after the failed wait-all";
  // The check just before took the signal of this auto-reset event, so it is set again. Events 0
  // and 1 are then ready, and the wait below depends on the setter alone.
  SetEvent(events[0]);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(events[2]);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  for (HANDLE event : events) EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "all three taken";
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Waits, RefuseBadLists) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE same = nullptr;
  // Gives a second handle value for the same event. A check for duplicates that compared handle
  // values would miss it; the objects behind them have to be compared.
  DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &same, 0, FALSE, DUPLICATE_SAME_ACCESS);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // No handle is opened between this close and the last wait on the closed value, so the value
  // cannot have been given to a new object in the meantime.
  CloseHandle(closed);
  HANDLE twice[] = {event, same};
  HANDLE with_closed[] = {event, closed};
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (auto& handle : many) handle = event;
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  } cases[] = {
      {2, twice, TRUE, ERROR_INVALID_PARAMETER},  // one object twice in a wait-all
      {0, twice, FALSE, ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
      {2, with_closed, FALSE, ERROR_INVALID_HANDLE},
      {1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    // The event is signalled and listed first in most of the cases, so a call that looked for a
    // ready object before checking its whole list would succeed instead of failing.
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "wait-any may name it twice";
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  EXPECT_EQ(WaitForSingleObject(token, 0), WAIT_FAILED) << "a token cannot be waited on";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE handle : {event, same, token}) CloseHandle(handle);
}

TEST(Mutexes, AreRecursiveOwnedAndAbandoned) {
  // Created as owned by this thread. The wait below raises the hold to two, so two releases are
  // needed before it is free, and a third fails with ERROR_NOT_OWNER.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";
  DWORD other_wait = 0;
  BOOL other_release = TRUE;
  // Joined at once, so both results are complete before they are read. The 20 ms wait has to time
  // out although the mutex belongs to the same process: ownership goes by thread.
  std::thread([&] {
    other_wait = WaitForSingleObject(mutex, 20);
    other_release = ReleaseMutex(mutex);
  }).join();
  EXPECT_EQ(other_wait, WAIT_TIMEOUT);
  EXPECT_FALSE(other_release);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // An owner that ends without releasing abandons it to the next waiter.
  std::thread([&] { WaitForSingleObject(mutex, 0); }).join();
  // WAIT_ABANDONED still hands over ownership, which is why the release that follows succeeds.
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(Semaphores, CountAndRefuseOverflow) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // The wait above brought the count down to 0. Adding 2 reaches the maximum exactly, so one more
  // post would make 3 and is refused without changing the count.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, 0) << "unchanged on failure";
  // The same handle twice is accepted in a wait for any, which takes one unit and reports the
  // first index.
  HANDLE both[] = {semaphore, semaphore};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  // The initial count of 3 lies above the maximum of 2, so nothing is created.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(semaphore);
}

TEST(CriticalSections, ExcludeOtherThreadsAndRecurse) {
  CRITICAL_SECTION section;
  InitializeCriticalSectionAndSpinCount(&section, 4000);
  EnterCriticalSection(&section);
  // The second entry is counted. One leave would keep the section held, so both leaves below are
  // needed before another thread can get in.
  EXPECT_TRUE(TryEnterCriticalSection(&section)) << "recursive";
  BOOL other = TRUE;
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    LeaveCriticalSection(&section);  // not the owner: ignored
  }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // This thread has to leave the section again before it ends, or the four threads below would
  // block on it for good.
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other) << "free after the last leave";

  long counter = 0;  // not atomic: only the section protects it
  // 4 threads times 20000 steps make 80000. If two threads were ever inside together, increments
  // could be lost and the total would come out lower.
  on_threads(4, [&] {
    for (int i = 0; i < 20000; ++i) {
      EnterCriticalSection(&section);
      ++counter;
      LeaveCriticalSection(&section);
    }
  });
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&section);

  // With no initialize call, a section that is all zero bytes still has to work from its first
  // entry.
  CRITICAL_SECTION zeroed = {};
  EnterCriticalSection(&zeroed);
  LeaveCriticalSection(&zeroed);
}

TEST(Interlocked, OperationsAreAtomicAndAnswerLikeWindows) {
  // The exchange calls answer with the old value, increment and decrement with the new one. The
  // value goes 5, 9 after the match, 12 after adding 3, 1 after the exchange, 2, then 1 again.
  LONG value = 5;
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5) << "no match: the old value, unchanged";
  EXPECT_EQ(value, 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(InterlockedExchange(&value, 1), 12);
  EXPECT_EQ(InterlockedIncrement(&value), 2);
  EXPECT_EQ(InterlockedDecrement(&value), 1);
  int target = 0;
  PVOID pointer = nullptr;
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &target, nullptr), nullptr);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &target);

  LONG shared = 0;
  LONGLONG shared64 = 0;
  on_threads(4, [&] {
    for (int i = 0; i < 20000; ++i) {
      InterlockedIncrement(&shared);
      // Adds 2 per step, so 4 * 20000 * 2 = 160000. A 64-bit update done as two separate halves
      // could lose a carry.
      InterlockedExchangeAdd64(&shared64, 2);
    }
  });
  EXPECT_EQ(shared, 80000);
  EXPECT_EQ(shared64, 160000);
}

TEST(Handles, CloseAndDuplicate) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(GetCurrentThread())) << "closing a pseudo handle does nothing";
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));

  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  // DUPLICATE_CLOSE_SOURCE closes the source handle as part of the call, so the copy is the one
  // left to close. The event lives on through it.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(event)) << "closed by the duplication";
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_TRUE(CloseHandle(copy));
  EXPECT_FALSE(SetEvent(copy));
}

TEST(ThreadLocalStorage, SlotsArePerThreadAndStartEmpty) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1;
  EXPECT_TRUE(TlsSetValue(slot, &mine));
  // Starts as a non-null pointer, so the null expected below has to come from the other thread's
  // own empty slot.
  void* seen_elsewhere = &mine;
  std::thread([&] { seen_elsewhere = TlsGetValue(slot); }).join();
  EXPECT_EQ(seen_elsewhere, nullptr);
  // A slot may hold null as its value, so callers tell that from a failure by the last error. A
  // successful read therefore has to clear the code left here.
  SetLastError(ERROR_MORE_DATA);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The slot number comes back while this thread's earlier pointer was set under it. Allocation or
  // freeing has to clear that value, or the new owner would see &mine.
  DWORD again = TlsAlloc();
  EXPECT_EQ(again, slot) << "the lowest free slot";
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a reused slot starts empty";
  TlsFree(again);
}
