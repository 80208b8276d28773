// AfxBeginThread and CWinThread over the base area's threads.
#include <win/mfc.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The event is a manual-reset one, so once set it stays set. A Work lives on the test's stack
// while the thread uses it through a pointer, so a test has to wait for the thread's end before it
// returns.
struct Work {
  std::atomic<int> runs{0};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Work() { CloseHandle(go); }
};

UINT count_run(LPVOID parameter) {
  auto* work = static_cast<Work*>(parameter);
  WaitForSingleObject(work->go, INFINITE);
  ++work->runs;
  return 42;
}

// An auto-deleting thread object takes its own handle with it when the thread ends. The duplicate
// stays valid for waiting and for the exit code, and the caller closes it.
HANDLE duplicate(HANDLE thread) {
  HANDLE own = nullptr;
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &own, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  return own;
}

TEST(AfxBeginThread, RunsTheProcedureAndDeletesItself) {
  Work work;
  CWinThread* thread = AfxBeginThread(&count_run, &work);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->m_bAutoDelete);
  EXPECT_NE(thread->m_nThreadID, 0u);
  // The thread is still held at the event here. After SetEvent the object may delete itself at any
  // moment, so its members are read before that.
  HANDLE own = duplicate(thread->m_hThread);
  SetEvent(work.go);
  ASSERT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(own, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(work.runs, 1);
  CloseHandle(own);
}

TEST(AfxBeginThread, SuspendedUntilResumedWithItsPriority) {
  Work work;
  // Set in advance, so that the suspension is the one thing that can keep the run count at 0.
  SetEvent(work.go);
  CWinThread* thread = AfxBeginThread(&count_run, &work, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  HANDLE own = duplicate(thread->m_hThread);
  EXPECT_EQ(GetThreadPriority(own), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(WaitForSingleObject(own, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(work.runs, 0);
  // ResumeThread answers the suspend count from before the call, so 1 means that the thread now
  // runs.
  EXPECT_EQ(ResumeThread(own), 1u) << "suspended once";
  ASSERT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(work.runs, 1);
  CloseHandle(own);
}

TEST(CWinThread, KeptObjectOutlivesItsThread) {
  Work work;
  SetEvent(work.go);
  CWinThread thread(&count_run, &work);
  // The object is on the stack, so it must not delete itself when the thread ends.
  thread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(thread.CreateThread());
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(work.runs, 1);
  EXPECT_FALSE(thread.CreateThread()) << "one thread per object";
}

TEST(AfxBeginThread, RefusesNoProcedure) { EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr); }

}  // namespace
