// Wait tasks: the work of one probe or one device search runs on a worker
// thread while the calling thread shows a small wait dialog with a Cancel
// button and the wizard's time limit.
//
// Cancel (the button or the time limit) and the worker's outcome are
// decided in one step under the task's lock: a worker that finds the task
// cancelled releases what it made and changes nothing; a worker that
// finishes first leaves its outcome in the task, and the calling thread
// takes it into the context only when the dialog ended with the worker's
// success. A device is never selected after Cancel.
#pragma once

#include <cstdint>

#include <windows.h>

#include "devattr-module.h"

class CQTNHandle;

namespace devattr {

class CDeviceContext;

// What the workers end their wait dialog with.
enum WaitResult : int {
  kWaitSuccess = 0,
  kWaitError = -1,
  kWaitCancelled = -2,
  kWaitTimeLimit = -3,   // the dialog's own: the time limit passed
  kWaitNoMemory = -4,
  kWaitNothingFound = -5,
  kWaitNotUsable = -6,   // not answering, another model, options not readable, community refused
};

// The message that carries the worker's result to the wait dialog.
constexpr UINT kWorkerDoneMessage = WM_USER + 1;

// Wait dialog templates of the library's resources.
constexpr WORD kDiscoveryDialogId = 3102;
constexpr WORD kProbeDialogId = 3103;

class CWaitTask : public HeapObject {
 public:
  CWaitTask(CDeviceContext* context, WORD dialog_id);
  virtual ~CWaitTask();
  CWaitTask(const CWaitTask&) = delete;
  CWaitTask& operator=(const CWaitTask&) = delete;

  // Starts the worker once (false on a second call or when it cannot start).
  bool StartThread();
  // Sets the cancel flag; true when it was set now, before the worker
  // finished.
  bool Cancel();
  bool IsCancelled();
  // The worker's exit code is still STILL_ACTIVE.
  bool IsRunning() const;
  // Links `next` behind this task (once); the chain is deleted from its head.
  bool Chain(CWaitTask* next);
  CWaitTask* Next() const { return m_pNext; }

  // Runs the wait dialog over `parent` and turns its end code into the
  // context's status and the messages; true on the worker's success.
  bool RunModal(HWND parent);

  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  // The worker's body; runs on the worker thread.
  virtual int Run() = 0;
  // On the calling thread after a successful wait: take the outcome.
  virtual bool Commit() = 0;
  // On the calling thread after a wait that did not succeed: release what a
  // finished worker left.
  virtual void Discard() = 0;

  // Waits without limit for the worker to end (bounded by the option
  // query library's own time-outs). Every destructor calls it first, so no
  // worker touches a task whose parts are going.
  void WaitForWorker();
  bool IsCancelledLocked() const { return m_bCancel; }

  CRITICAL_SECTION m_lock;  // the cancel flag, the outcome and the chain link
  CDeviceContext* m_pContext;
  int m_nMessageId = 0;  // negative: no message; 0: warning 4103 with the model name

 private:
  static DWORD WINAPI ThreadProc(LPVOID parameter);
  INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void EndWait(HWND dialog, int code);

  WORD m_wDialogId;
  HWND m_hDialog = nullptr;  // under m_lock: the worker posts its result here
  CWaitTask* m_pNext = nullptr;
  bool m_bChained = false;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  bool m_bStarted = false;
  bool m_bCancel = false;
  bool m_bFinished = false;  // the worker has decided its outcome
  bool m_bEnded = false;     // the dialog has its end code (calling thread only)
  UINT_PTR m_uTimer = 0;
};

// A probe: proves the device at an address and, when it is the supported
// printer, selects it.
class CProbeTask : public CWaitTask {
 public:
  CProbeTask(CDeviceContext* context, const char* address, int protocol);
  ~CProbeTask() override;
  // RunModal with `message_id` as the message of an unusable device.
  bool RunWithMessage(HWND parent, int message_id);

  // Called by the probe body on the worker: keeps the proved handle as the
  // outcome unless the task was cancelled; false (and the handle released)
  // when it was.
  bool Offer(CQTNHandle* handle);

 protected:
  int Run() override;
  bool Commit() override;
  void Discard() override;

 private:
  char m_szAddress[MAX_PATH];
  int m_nProtocol;
  CQTNHandle* m_pOutcome = nullptr;  // under m_lock
};

// A device search: finds the printers of the model and lists each by its
// address and name.
class CDiscoveryTask : public CWaitTask {
 public:
  static constexpr int kMaxLines = 256;
  static constexpr size_t kLineBytes = 300;

  CDiscoveryTask(CDeviceContext* context, const char* address, int protocol);
  ~CDiscoveryTask() override;

  // Runs the search and fills list box 3401 of `page` with its lines
  // ("address<TAB>name", item data the protocol); true on success.
  bool RunInList(HWND page);

  // Called by the search body on the worker: one found device. False when
  // the task is cancelled.
  bool AddLine(const char* address, const char* name, int protocol);

  // The lines of a finished search (calling thread).
  int LineCount() const { return m_nCommitted; }
  const char* Line(int index) const { return m_aLines[index].text; }
  int LineProtocol(int index) const { return m_aLines[index].protocol; }

 protected:
  int Run() override;
  bool Commit() override;
  void Discard() override;

 private:
  struct FoundLine {
    char text[kLineBytes];
    int protocol;
  };
  char m_szAddress[32];
  int m_nProtocol;
  int m_nLines = 0;      // under m_lock
  int m_nCommitted = 0;  // lines a successful search handed over
  FoundLine m_aLines[kMaxLines];
};

}  // namespace devattr
