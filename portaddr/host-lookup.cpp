/*
 * Turns a host name into dotted decimal text by running gethostbyname on a worker thread that the
 * caller can stop waiting for. ResolveHostName filters names and passes them to
 * ResolveHostWithTimeout, which counts the worker in, starts it and reads the shared record once
 * the thread has ended. HostLookupThreadProc runs the lookup and counts itself out, and
 * WaitUntilNoRunningThreads polls that count. InitRunningThreadLock has to come first: without it
 * there is no counter and lookups return kNotResolved.
 */
#include "host-lookup.h"

#include "port-resolver.h"
#include "port-text.h"
#include "registry-values.h"

namespace portaddr {
namespace {

constexpr DWORD kMonitorTimeoutMs = 5000;
constexpr DWORD kPollMs = 1000;
constexpr int kResolved = 0, kTimedOut = -1, kNotResolved = -2;

struct RunningThreads {
  CCriticalSection lock;
  std::unique_ptr<CRunningThreadCounter> counter;
};

// Made at load and freed at unload (not a static object: a library that
// stays mapped after it was freed is set up again when it is loaded again).
std::unique_ptr<RunningThreads> running_threads;

}  // namespace

void InitRunningThreadLock() { running_threads = std::make_unique<RunningThreads>(); }

void DeleteRunningThreadLock() { running_threads.reset(); }

// The pointer stays owned by running_threads and dangles after DeleteRunningThreadLock; null means
// the lock does not exist.
CRunningThreadCounter* GetRunningThreadCounter() {
  if (!running_threads) return nullptr;
  CSingleLock hold(&running_threads->lock, TRUE);
  if (!running_threads->counter) running_threads->counter = std::make_unique<CRunningThreadCounter>();
  return running_threads->counter.get();
}

void CRunningThreadCounter::Increment() {
  CSingleLock hold(&running_threads->lock, TRUE);
  ++count_;
}

void CRunningThreadCounter::Decrement() {
  CSingleLock hold(&running_threads->lock, TRUE);
  --count_;
}

LONG CRunningThreadCounter::Count() {
  CSingleLock hold(&running_threads->lock, TRUE);
  return count_;
}

int WaitUntilNoRunningThreads() {
  for (;;) {
    CRunningThreadCounter* counter = GetRunningThreadCounter();
    if (!counter || counter->Count() <= 0) return 0;
    Sleep(kPollMs);
  }
}

int CHostLookupThread::Lookup() {
  HostLookupRecord& record = *record_;
  hostent* host = gethostbyname(record.hostName);
  // gethostbyname cannot be interrupted, so the stop signal is checked only after it returns,
  // before the record is written.
  if (record.abandoned.load()) return kTimedOut;
  if (host && host->h_addr_list && host->h_addr_list[0]) {
    in_addr address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    // inet_ntoa returns a buffer that Windows Sockets reuses, so the text is copied into the
    // record at once.
    record.resultText = inet_ntoa(address);
    record.success = true;
    return kResolved;
  }
  record.resultText.Empty();
  record.success = false;
  return kNotResolved;
}

UINT HostLookupThreadProc(LPVOID parameter) {
  int result;
  {
    // The inner block drops the worker's reference before the count falls, so a waiter that sees
    // zero knows the record has been released.
    std::unique_ptr<std::shared_ptr<HostLookupRecord>> record(static_cast<std::shared_ptr<HostLookupRecord>*>(parameter));
    result = CHostLookupThread(*record).Lookup();
  }
  // The caller counted this thread in before it started it.
  if (CRunningThreadCounter* counter = GetRunningThreadCounter()) counter->Decrement();
  return static_cast<UINT>(result);
}

bool CPortResolver::ResolveHostName(const char* host, CStringA& address) {
  // After one time-out this resolver refuses further names, so a chain with three dead hosts waits
  // about 5000 ms by default, not 15000.
  if (!IsResolvablePortName(host) || HasChar(host, '\\') || timed_out_) return false;
  int result = ResolveHostWithTimeout(host, address, kMonitorTimeoutMs);
  if (result == kResolved) return true;
  if (result != kNotResolved) timed_out_ = true;
  return false;
}

int CPortResolver::ResolveHostWithTimeout(const char* host, CStringA& address, DWORD default_ms) {
  if (!host || !*host || HasChar(host, '\\')) return kNotResolved;
  auto record = std::make_shared<HostLookupRecord>();
  record->hostName = host;
  lookup_ = record;
  CRunningThreadCounter* counter = GetRunningThreadCounter();
  if (!counter) return kNotResolved;

  // Counted before it starts, so that WaitForRunningThreads never misses a
  // thread that has been started but has not run yet.
  counter->Increment();
  auto parameter = std::make_unique<std::shared_ptr<HostLookupRecord>>(record);
  // Started suspended because MFC deletes the CWinThread and closes its handle when the thread
  // ends; the handle must be duplicated before that can happen.
  CWinThread* thread =
      AfxBeginThread(&HostLookupThreadProc, parameter.get(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) {
    counter->Decrement();
    return kNotResolved;
  }
  parameter.release();  // the thread's now
  HANDLE own = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    // Without a handle of our own we cannot wait: the thread runs abandoned.
    record->abandoned = true;
    thread->ResumeThread();
    return kNotResolved;
  }
  // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
  if (::ResumeThread(own) != 1) {
    record->abandoned = true;
    CloseHandle(own);
    return kNotResolved;
  }

  DWORD timeout = ReadAddrResSeconds("GetIPAddress Timeout", default_ms);
  DWORD waited = WaitForSingleObject(own, timeout);
  int result;
  if (waited == WAIT_OBJECT_0) {
    // The thread has ended, so the record can be read without a lock.
    address = record->resultText;
    result = record->success ? kResolved : kNotResolved;
  } else {
    if (waited == WAIT_TIMEOUT) timed_out_ = true;
    DWORD code = 0;
    if (GetExitCodeThread(own, &code) && code == STILL_ACTIVE) record->abandoned = true;
    result = waited == WAIT_TIMEOUT ? kTimedOut : kNotResolved;
  }
  CloseHandle(own);
  return result;
}

}  // namespace portaddr
