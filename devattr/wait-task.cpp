/*
 * Runs slow device work on a worker thread while a modal dialog waits for it, and lets the result
 * count only if the wait ended in success. RunModal opens the dialog, whose WM_INITDIALOG starts
 * the worker; the worker calls the virtual Run and posts its code back, which closes the dialog.
 * Cancel, the time limit and the worker compete to end the wait, and the first one decides.
 * Results gathered by the worker stay in the task under m_lock until RunModal calls Commit or
 * Discard on the calling thread. One task probes a single device and hands over an open handle,
 * the other collects a list of found devices.
 */
#include "wait-task.h"

#include <cstdio>
#include <cstring>

#include "device-context.h"
#include "dialog-host.h"

#ifndef LB_ADDSTRING
#define LB_ADDSTRING 0x0180
#endif
#ifndef LB_SETITEMDATA
#define LB_SETITEMDATA 0x019A
#endif
#ifndef LB_RESETCONTENT
#define LB_RESETCONTENT 0x0184
#endif

namespace devattr {
namespace {

constexpr UINT_PTR kTimeLimitTimer = 1;
constexpr int kDeviceListId = 3401;

// Holds the section until the end of the scope, so early returns release it too. Copying is
// deleted because a second destructor would leave the section twice.
struct TaskLock {
  explicit TaskLock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~TaskLock() { LeaveCriticalSection(section_); }
  TaskLock(const TaskLock&) = delete;
  TaskLock& operator=(const TaskLock&) = delete;
  CRITICAL_SECTION* section_;
};

}  // namespace

// ---- CWaitTask ------------------------------------------------------------------

CWaitTask::CWaitTask(CDeviceContext* context, WORD dialog_id) : m_pContext(context), m_wDialogId(dialog_id) {
  InitializeCriticalSection(&m_lock);
}

// The task owns its chained successor. The section goes last because the worker still locks it
// after Run returns.
CWaitTask::~CWaitTask() {
  delete m_pNext;
  WaitForWorker();
  DeleteCriticalSection(&m_lock);
}

// Clearing the handle makes a repeated call harmless: derived destructors wait first, and the base
// destructor then finds nothing to wait for.
void CWaitTask::WaitForWorker() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

// A task starts at most once; after a failed CreateThread, m_bStarted stays set and later calls
// also return false.
bool CWaitTask::StartThread() {
  if (m_bStarted) return false;
  m_bStarted = true;
  m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &m_dwThreadId);
  if (!m_hThread) return false;
  SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  return true;
}

// Returns true only for the first cancel that comes before the worker has finished. The flag is
// set in either case.
bool CWaitTask::Cancel() {
  TaskLock lock(&m_lock);
  const bool now = !m_bCancel && !m_bFinished;
  m_bCancel = true;
  return now;
}

bool CWaitTask::IsCancelled() {
  TaskLock lock(&m_lock);
  return m_bCancel;
}

// ThreadProc returns 0 whatever Run gave, so a finished thread's exit code is never mistaken for
// STILL_ACTIVE (259).
bool CWaitTask::IsRunning() const {
  if (!m_hThread) return false;
  DWORD code = 0;
  return GetExitCodeThread(m_hThread, &code) && code == STILL_ACTIVE;
}

// Accepts one successor only. On false, next is not stored and remains the caller's to delete.
bool CWaitTask::Chain(CWaitTask* next) {
  TaskLock lock(&m_lock);
  if (m_bChained) return false;
  m_bChained = true;
  m_pNext = next;
  return true;
}

DWORD WINAPI CWaitTask::ThreadProc(LPVOID parameter) {
  auto* task = static_cast<CWaitTask*>(parameter);
  const int result = task->Run();
  HWND dialog;
  {
    TaskLock lock(&task->m_lock);
    task->m_bFinished = true;
    dialog = task->m_hDialog;
  }
  // Posted, not sent: the worker never waits for the calling thread, so
  // deleting the task (which waits for the worker) cannot wait for ever. A
  // dialog that is gone by now drops it.
  if (dialog) PostMessageA(dialog, kWorkerDoneMessage, 0, static_cast<LPARAM>(result));
  return 0;
}

// The first code wins. If the user cancels just before the worker's success message is handled,
// the later call does nothing and the result stays kWaitCancelled.
void CWaitTask::EndWait(HWND dialog, int code) {
  if (m_bEnded) return;
  m_bEnded = true;
  EndDialogWindow(dialog, code);
}

INT_PTR CALLBACK CWaitTask::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  CWaitTask* task;
  if (message == WM_INITDIALOG) {
    task = reinterpret_cast<CWaitTask*>(lparam);
    SetWindowLongPtrA(dialog, DWLP_USER, lparam);
  } else {
    // Messages that arrive before WM_INITDIALOG find no task stored yet and get FALSE.
    task = reinterpret_cast<CWaitTask*>(GetWindowLongPtrA(dialog, DWLP_USER));
  }
  return task ? task->OnMessage(dialog, message, wparam, lparam) : FALSE;
}

INT_PTR CWaitTask::OnMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      {
        // The window must be stored before the thread starts; a quick worker would otherwise see
        // null, post nothing and leave the dialog open.
        TaskLock lock(&m_lock);
        m_hDialog = dialog;
      }
      // A limit of 0 sets no timer, so the wait has no time limit.
      if (const uint32_t limit = m_pContext->WizardTimeLimit())
        m_uTimer = SetTimer(dialog, kTimeLimitTimer, limit, nullptr);
      if (!StartThread()) EndWait(dialog, kWaitError);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDCANCEL) {
        if (!m_bEnded) Cancel();
        EndWait(dialog, kWaitCancelled);
        return TRUE;
      }
      return FALSE;
    case WM_TIMER:
      if (wparam != kTimeLimitTimer) return FALSE;
      if (!m_bEnded) Cancel();
      EndWait(dialog, kWaitTimeLimit);
      return TRUE;
    case kWorkerDoneMessage:
      EndWait(dialog, static_cast<int>(lparam));
      return TRUE;
    case WM_DESTROY: {
      if (m_uTimer) KillTimer(dialog, m_uTimer);
      m_uTimer = 0;
      // Shares the lock with ThreadProc, so a worker that finishes after this point finds null and
      // posts nothing.
      TaskLock lock(&m_lock);
      m_hDialog = nullptr;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool CWaitTask::RunModal(HWND parent) {
  INT_PTR code = m_pContext->Resources().RunDialog(m_wDialogId, parent, DialogProc, reinterpret_cast<LPARAM>(this));
  // The worker's success counts only when it also left its outcome: a
  // dialog that never ran its worker is an error, not a success.
  if (code == kWaitSuccess && !Commit()) code = kWaitError;
  if (code != kWaitSuccess) {
    // However the dialog ended, a worker still running must not select.
    Cancel();
    // Releases an outcome left before the cancel; once Cancel has run, Offer and AddLine refuse
    // new ones.
    Discard();
  }

  switch (code) {
    case kWaitSuccess:
      m_pContext->SetStatus(0);
      return true;
    case kWaitCancelled:
      m_pContext->SetStatus(4);
      return false;
    case kWaitNoMemory:
      m_pContext->ShowError(parent, kErrorNoMemory);
      return false;
    case kWaitTimeLimit:
    case kWaitNothingFound:
    case kWaitNotUsable:
      // A positive id shows that message, 0 the general warning with the model name, and a
      // negative id shows nothing.
      if (m_nMessageId > 0) {
        m_pContext->ShowMessage(parent, static_cast<UINT>(m_nMessageId), kWarningStyle);
      } else if (m_nMessageId == 0) {
        m_pContext->ShowFormattedMessage(parent, kWarningNothingFound, m_pContext->ModelName());
      }
      return false;
    default:
      m_pContext->ShowError(parent, kErrorFailure);
      return false;
  }
}

// ---- CProbeTask -----------------------------------------------------------------

CProbeTask::CProbeTask(CDeviceContext* context, const char* address, int protocol)
    : CWaitTask(context, kProbeDialogId), m_nProtocol(protocol) {
  CopyText(m_szAddress, address, sizeof m_szAddress - 1);
}

CProbeTask::~CProbeTask() {
  // Must come before Discard and before the members go, since the running worker uses the address
  // and may still offer a handle.
  WaitForWorker();
  Discard();
}

bool CProbeTask::RunWithMessage(HWND parent, int message_id) {
  m_nMessageId = message_id;
  return RunModal(parent);
}

int CProbeTask::Run() { return m_pContext->OpenDevice(this, m_szAddress, m_nProtocol); }

// Takes ownership of the handle in both cases: it is kept for Commit or Discard, or closed here if
// the task was cancelled. The closing call is made outside the lock so that the dialog thread is
// not held up by it.
bool CProbeTask::Offer(CQTNHandle* handle) {
  {
    TaskLock lock(&m_lock);
    if (!IsCancelledLocked()) {
      m_pOutcome = handle;
      return true;
    }
  }
  m_pContext->OptionLibrary().QTNUnInit(handle);
  return false;
}

bool CProbeTask::Commit() {
  CQTNHandle* handle;
  {
    TaskLock lock(&m_lock);
    handle = m_pOutcome;
    // Emptying the slot passes ownership on, so the Discard in the destructor cannot close a
    // handle now held by the context.
    m_pOutcome = nullptr;
  }
  if (!handle) return false;
  m_pContext->TakeSelection(handle, m_nProtocol, m_szAddress);
  return true;
}

void CProbeTask::Discard() {
  CQTNHandle* handle;
  {
    TaskLock lock(&m_lock);
    handle = m_pOutcome;
    m_pOutcome = nullptr;
  }
  if (handle) m_pContext->OptionLibrary().QTNUnInit(handle);
}

// ---- CDiscoveryTask -------------------------------------------------------------

CDiscoveryTask::CDiscoveryTask(CDeviceContext* context, const char* address, int protocol)
    : CWaitTask(context, kDiscoveryDialogId), m_nProtocol(protocol) {
  CopyText(m_szAddress, address, sizeof m_szAddress - 1);
  m_nMessageId = 0;
}

CDiscoveryTask::~CDiscoveryTask() { WaitForWorker(); }

int CDiscoveryTask::Run() { return m_pContext->DiscoverDevices(this, m_szAddress, m_nProtocol); }

// False means cancelled; a full list still returns true. Address "A" and name "B" are stored as
// "A", a tab and "B", cut to fit the buffer.
bool CDiscoveryTask::AddLine(const char* address, const char* name, int protocol) {
  TaskLock lock(&m_lock);
  if (IsCancelledLocked()) return false;
  if (m_nLines == kMaxLines) return true;  // the list is full; later devices are not shown
  FoundLine& line = m_aLines[m_nLines++];
  std::snprintf(line.text, sizeof line.text, "%s\t%s", address, name);
  line.protocol = protocol;
  return true;
}

// Succeeds even with no lines, so an empty list is an error only if Run's code says so.
bool CDiscoveryTask::Commit() {
  TaskLock lock(&m_lock);
  m_nCommitted = m_nLines;
  return true;
}

void CDiscoveryTask::Discard() {
  TaskLock lock(&m_lock);
  m_nCommitted = 0;
}

// With a null page or no list control the search still runs and its result is returned, but no
// lines are shown.
bool CDiscoveryTask::RunInList(HWND page) {
  HWND list = page ? GetDlgItem(page, kDeviceListId) : nullptr;
  const bool found = RunModal(page);
  if (found && list) {
    for (int i = 0; i < m_nCommitted; ++i) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_aLines[i].text));
      SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(m_aLines[i].protocol));
    }
  }
  return found;
}

}  // namespace devattr
