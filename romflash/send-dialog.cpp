// The "Sending" dialog and its worker.
#include "send-dialog.h"

#include <cstring>

#include "config.h"

namespace romflash {

namespace {
// Reads the whole firmware file into memory, then walks the target list with one worker at a time.
// Tick alone moves the list on: it collects an ended worker, asks any question and starts the next
// transfer. Both threads share job, and the lock guards its handle while a worker runs, so a
// cancel cannot hit a closed transport. The worker answers through job's result fields and posted
// messages, and reads the file buffer, which must therefore outlive it.
constexpr UINT_PTR kSendTimer = 1;
constexpr UINT kBoxFlags = MB_ICONWARNING | MB_TASKMODAL;
}  // namespace

BEGIN_MESSAGE_MAP(CSendDlg, CDialog)
  ON_WM_TIMER()
  ON_MESSAGE(kSendWorkerNews, OnWorkerNews)
END_MESSAGE_MAP()

CSendDlg::CSendDlg(CWnd* parent) : CDialog(kSendDialogId, parent) { InitializeCriticalSection(&lock_); }

CSendDlg::~CSendDlg() {
  // The dialog never ends with a worker alive; should it be torn down
  // otherwise, the worker is cancelled and waited for before its job goes.
  if (worker_) {
    // The lock keeps the worker from closing the handle between the test and the cancel call. The
    // flag covers a worker that has not opened its transport yet, which reads it right after the
    // open.
    EnterCriticalSection(&lock_);
    job.cancelRequested = 1;
    if (job.handle) TransportCancel(job.handle);
    LeaveCriticalSection(&lock_);
    WaitForSingleObject(worker_, 60000);
    CloseHandle(worker_);
  }
  if (fileData_) HeapFree(GetProcessHeap(), 0, fileData_);
  DeleteCriticalSection(&lock_);
}

BOOL CSendDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  job.workerRunning = 0;
  cancelPending_ = 0;
  job.dialog = m_hWnd;

  HANDLE file = CreateFileA(filePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD high = 0;
  DWORD size = file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, &high);
  // The length must be above zero and fit one DWORD, so an empty file and one of 4 GiB or more get
  // the same message as one that cannot be opened.
  if (file == INVALID_HANDLE_VALUE || size == 0 || size == INVALID_FILE_SIZE || high != 0) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    ShowBadUpdateFile(m_hWnd);
    sendResult = 0;
    CloseSendDialog();
    return TRUE;
  }
  fileData_ = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!fileData_) {
    CloseHandle(file);
    ShowOutOfMemory(m_hWnd);
    sendResult = 0;
    CloseSendDialog();
    return TRUE;
  }
  DWORD done = 0;
  // ReadFile may return less than asked, so the loop goes on from done. A read of zero bytes means
  // an early end, which the length check below refuses.
  while (done < size) {
    DWORD got = 0;
    if (!ReadFile(file, fileData_ + done, size - done, &got, nullptr) || got == 0) break;
    done += got;
  }
  CloseHandle(file);
  if (done != size) {
    ShowBadUpdateFile(m_hWnd);
    sendResult = 0;
    CloseSendDialog();
    return TRUE;
  }
  job.data = fileData_;
  job.dataLength = size;

  for (SendTarget* t = targetList; t; t = t->next) t->sent = 0;
  job.handle = nullptr;
  job.bytesSent = 0;
  job.writeStarted = 0;
  job.currentTarget = targetList;
  if (!job.currentTarget) {
    CloseSendDialog();
    return TRUE;
  }

  // The bar runs from 0 to the file's length (never an inverted range, also
  // for a file shorter than one piece).
  ::SendMessageW(::GetDlgItem(m_hWnd, kSendProgressId), PBM_SETRANGE32, 0, static_cast<LPARAM>(size));
  ::SendMessageW(::GetDlgItem(m_hWnd, kSendProgressId), PBM_SETSTEP, 1, 0);
  if (statusText.empty())
    ShowStatus();
  else
    ::SetDlgItemTextA(m_hWnd, kSendStatusId, statusText.c_str());
  StartTimer();
  return TRUE;
}

void CSendDlg::StartTimer() { timerId_ = SetTimer(kSendTimer, 100, nullptr); }

void CSendDlg::StopTimer() {
  if (timerId_) KillTimer(kSendTimer);
  timerId_ = 0;
}

void CSendDlg::ShowStatus() {
  if (job.currentTarget)
    statusText = LoadText(143) + job.currentTarget->address;
  else
    statusText = LoadText(144);
  ::SetDlgItemTextA(m_hWnd, kSendStatusId, statusText.c_str());
}

void CSendDlg::ShowProgress() {
  DWORD sent = job.bytesSent;
  DWORD position = sent;
  // The first bytes count as one full piece, capped at the file's length: 5,000 bytes sent of
  // 1,000,000 show as 131,072, while a finished 5,000-byte file shows 5,000.
  if (sent > 0 && sent < kSendPieceBytes) position = job.dataLength < kSendPieceBytes ? job.dataLength : kSendPieceBytes;
  ::SendMessageW(::GetDlgItem(m_hWnd, kSendProgressId), PBM_SETPOS, position, 0);
}

void CSendDlg::CloseSendDialog() {
  // A second call has no effect. The callers get here only with no worker alive, so the buffer it
  // reads through job.data can be freed.
  if (closed_) return;
  closed_ = true;
  StopTimer();
  if (fileData_) {
    HeapFree(GetProcessHeap(), 0, fileData_);
    fileData_ = nullptr;
    job.data = nullptr;
  }
  EndDialog(IDOK);
}

void CSendDlg::OnTimer(UINT_PTR id) {
  if (id == kSendTimer) Tick();
}

LRESULT CSendDlg::OnWorkerNews(WPARAM, LPARAM) {
  Tick();
  return 0;
}

void CSendDlg::Tick() {
  // A question is up (its loop still delivers ticks): nothing until it is
  // answered.
  if (inTick_ || closed_) return;
  inTick_ = true;
  // Clears inTick_ on every way out, early returns included; left set, it would make Tick ignore
  // all later messages.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inTick_};

  // A worker that has ended is looked at first, so a printer that took the
  // whole file is marked sent even when Cancel came after its last piece.
  if (worker_ && WaitForSingleObject(worker_, 0) == WAIT_OBJECT_0) {
    CloseHandle(worker_);
    worker_ = nullptr;
    SendTarget* current = job.currentTarget;
    int result = job.transferResult;
    if (result != kTransferOk) {
      bool more = current->next != nullptr;
      // The message box runs its own message loop, so the timer rests until the answer is in.
      StopTimer();
      BOOL goOn = FALSE;
      sendResult = ReportSendError(m_hWnd, result, job.writeStarted != 0, current->address, more, &goOn);
      if (sendResult == 0 || !goOn) {
        if (job.transportIndex == kTransportParallel) sendResult = 0;
        CloseSendDialog();
        return;
      }
      job.bytesSent = 0;
      job.currentTarget = current->next;
      ShowStatus();
      StartTimer();
    } else {
      current->sent = 1;
      job.currentTarget = current->next;
      if (!job.currentTarget) {
        CloseSendDialog();
        return;
      }
      job.bytesSent = 0;
      ShowStatus();
    }
  }

  // Cancel pressed while no worker ran: the current printer is skipped.
  if (!worker_ && cancelPending_.exchange(0)) {
    // The exchange cleared the flag, so one press asks one question. A press just after a worker
    // finished applies to the next printer, since the block above has already moved currentTarget.
    SendTarget* current = job.currentTarget;
    if (!current) {
      CloseSendDialog();
      return;
    }
    bool more = current->next != nullptr;
    current->sent = 0;
    StopTimer();
    if (AskContinueAfterCancel(m_hWnd, current->address, more)) {
      job.currentTarget = current->next;
    } else {
      job.currentTarget = nullptr;
      if (job.transportIndex == kTransportParallel) sendResult = 0;
    }
    if (!job.currentTarget) {
      CloseSendDialog();
      return;
    }
    job.bytesSent = 0;
    ShowStatus();
    StartTimer();
  }

  if (!worker_ && job.currentTarget) StartWorker();
  ShowProgress();
}

void CSendDlg::StartWorker() {
  // No worker exists here, so the job is reset without the lock. workerRunning is set before the
  // thread starts, so that a Cancel arriving before the open goes to cancelRequested and not to
  // the skip path in Tick.
  job.transferResult = 0;
  job.writeStarted = 0;
  job.cancelRequested = 0;
  job.handle = nullptr;
  job.workerRunning = 1;
  worker_ = CreateThread(nullptr, 0, &CSendDlg::SendThreadProc, this, 0, nullptr);
  if (!worker_) {
    // No thread: as if the printer could not be reached.
    job.workerRunning = 0;
    job.transferResult = kTransferFailed;
    worker_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // already "ended"
  }
}

DWORD WINAPI CSendDlg::SendThreadProc(LPVOID parameter) {
  CSendDlg* self = static_cast<CSendDlg*>(parameter);
  SendJob& job = self->job;
  SendTarget* target = job.currentTarget;
  SendTargetPair pair{target->printerName, target->address};

  EnterCriticalSection(&self->lock_);
  TransportHandlePtr handle = nullptr;
  int result = TransportOpen(job.transportIndex, &pair, &handle);
  job.handle = handle;
  job.transferResult = result;
  // A Cancel that came while the transport was being opened takes effect now.
  if (handle && job.cancelRequested) TransportCancel(handle);
  if (result != kTransferOk) job.workerRunning = 0;
  LeaveCriticalSection(&self->lock_);
  if (result != kTransferOk) {
    // Posted, not sent: a sent message would make the worker wait for the interface thread, which
    // may be waiting for the worker in the destructor.
    PostMessageW(job.dialog, kSendWorkerNews, 0, 0);
    return 1;
  }

  job.writeStarted = 1;
  DWORD offset = 0;
  while (offset < job.dataLength) {
    // The last piece is what remains: 300,000 bytes go out as 131,072, 131,072 and 37,856. After a
    // short write the rest is offered again in the next round.
    DWORD piece = job.dataLength - offset < kSendPieceBytes ? job.dataLength - offset : kSendPieceBytes;
    DWORD written = 0;
    result = TransportWrite(handle, job.data + offset, piece, &written);
    job.transferResult = result;
    if (result != kTransferOk) break;
    if (written > piece) written = piece;
    offset += written;
    job.bytesSent += written;
    PostMessageW(job.dialog, kSendWorkerNews, 0, 0);
  }

  // Closing and clearing under the lock means OnCancel finds either a live handle or workerRunning
  // at 0, never a handle already closed.
  EnterCriticalSection(&self->lock_);
  job.workerRunning = 0;
  if (job.handle) {
    TransportClose(job.handle);
    job.handle = nullptr;
  }
  LeaveCriticalSection(&self->lock_);
  PostMessageW(job.dialog, kSendWorkerNews, 0, 0);
  return 1;
}

void CSendDlg::OnCancel() {
  // The base class is not called, so the dialog stays open until Tick has dealt with the cancel. A
  // cancelled transfer ends through the worker's own result.
  EnterCriticalSection(&lock_);
  if (!job.workerRunning)
    cancelPending_ = 1;
  else if (job.handle)
    TransportCancel(job.handle);
  else
    job.cancelRequested = 1;
  LeaveCriticalSection(&lock_);
}

BOOL AskContinueAfterCancel(HWND owner, const char* name, bool morePrinters) {
  std::string text;
  if (name && *name) {
    text = LoadText(150) + name;
    if (morePrinters) text += LoadText(151);
  } else {
    text = LoadText(159);
  }
  // With no printer left there is nothing to go on to: only OK is offered, and the answer is FALSE
  // however the box is closed.
  int answer = ShowMessage(owner, 152, text, (morePrinters ? MB_OKCANCEL : MB_OK) | MB_TASKMODAL);
  return morePrinters && answer == IDOK;
}

BOOL AskContinueAfterError(HWND owner, bool writeStarted, const char* name, bool morePrinters) {
  std::string text;
  std::string reason = LoadText(writeStarted ? 147 : 158);
  if (name && *name) {
    text = LoadText(166) + name + reason;
    if (morePrinters) text += LoadText(151);
  } else {
    text = LoadText(149) + reason;
  }
  int answer = ShowMessage(owner, 146, text, (morePrinters ? MB_OKCANCEL : MB_OK) | MB_TASKMODAL);
  return morePrinters && answer == IDOK;
}

void ShowBadUpdateFile(HWND owner) { ShowMessage(owner, 146, LoadText(168), MB_OK | MB_TASKMODAL); }

int ReportSendError(HWND owner, int transferResult, bool writeStarted, const char* name, bool morePrinters,
                    BOOL* goOn) {
  *goOn = FALSE;
  // The return value and goOn are separate answers: lack of memory returns 0 and stops the update,
  // while a cancel or transfer error returns 1 and leaves the next printer to goOn.
  switch (transferResult) {
    case kTransferOk:
      *goOn = TRUE;
      return 1;
    case kTransferCancelled:
      *goOn = AskContinueAfterCancel(owner, name, morePrinters);
      return 1;
    case kTransferNoMemory:
      ShowOutOfMemory(owner);
      return 0;
    default:
      // 4, and any code no transport should give (3 from a missing handle):
      // a communication error the user decides about.
      *goOn = AskContinueAfterError(owner, writeStarted, name, morePrinters);
      return 1;
  }
}

}  // namespace romflash
