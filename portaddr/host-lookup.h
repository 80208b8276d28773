// Host-name lookups on worker threads, with a time-out, and the count of
// lookup threads still running.
//
// A lookup's record is shared by the calling thread and its worker and
// lives until both are done with it. A caller that gives up at its time-out
// marks the record abandoned and lets go of it; the worker then finishes on
// its own, changes nothing the caller sees and frees the record.
#pragma once

#include <atomic>
#include <memory>

#include "win/mfc.h"

namespace portaddr {

struct HostLookupRecord {
  CStringA hostName;
  CStringA resultText;           // dotted decimal
  bool success = false;
  std::atomic<bool> abandoned{false};  // the caller gave up (its stop signal)
};

// The worker's side of one lookup.
class CHostLookupThread {
 public:
  explicit CHostLookupThread(std::shared_ptr<HostLookupRecord> record) : record_(std::move(record)) {}
  // 0 resolved, -1 abandoned by the caller, -2 not resolved.
  int Lookup();

 private:
  std::shared_ptr<HostLookupRecord> record_;
};

// The thread procedure: takes the heap-held std::shared_ptr<HostLookupRecord>
// it is given, runs the lookup, counts itself out; the exit code is the
// lookup's result.
UINT HostLookupThreadProc(LPVOID parameter);

// The count of lookup threads that are running, under one critical section.
class CRunningThreadCounter {
 public:
  void Increment();
  void Decrement();
  LONG Count();

 private:
  LONG count_ = 0;
};

// The critical section lives from the loading of the library to its
// unloading; the counter is made on first use under it.
void InitRunningThreadLock();
void DeleteRunningThreadLock();
CRunningThreadCounter* GetRunningThreadCounter();

// Returns once no lookup thread runs any more, reading the count every
// 1000 ms. 0.
int WaitUntilNoRunningThreads();

}  // namespace portaddr
