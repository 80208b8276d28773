// The "Sending" dialog: sends one firmware file to a list of printers, one
// after the other, each by a worker thread that opens the transport, writes
// the file in pieces of 128 KiB and closes it; a 100 ms timer on the
// interface thread shows progress, moves to the next printer and asks the
// questions after a failure or a cancel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "transports.h"
#include "win/mfc.h"

namespace romflash {

constexpr UINT kSendDialogId = 148;
constexpr UINT kSendStatusId = 1023;
constexpr UINT kSendProgressId = 1022;
constexpr DWORD kSendPieceBytes = 131072;
// Posted by the worker after each piece and when it ends, so the dialog
// looks at once instead of at the next tick.
constexpr UINT kSendWorkerNews = WM_APP + 1;

struct SendTarget {
  char address[256];      // network: IPv4 text; USB: serial number; parallel: empty
  char printerName[132];  // network and USB
  int32_t sent;           // 1 when the whole file went through
  SendTarget* next;
};

// What the worker shares with the dialog.
struct SendJob {
  TransportHandlePtr handle = nullptr;  // guarded by the dialog's lock
  SendTarget* currentTarget = nullptr;
  int transportIndex = kTransportNetwork;
  const BYTE* data = nullptr;
  DWORD dataLength = 0;
  std::atomic<DWORD> bytesSent{0};
  std::atomic<int> transferResult{0};
  std::atomic<int> writeStarted{0};
  std::atomic<int> workerRunning{0};
  std::atomic<int> cancelRequested{0};  // Cancel came before the transport was open
  HWND dialog = nullptr;
};

class CSendDlg : public CDialog {
 public:
  explicit CSendDlg(CWnd* parent = nullptr);
  ~CSendDlg() override;

  int sendResult = 1;          // 0: the whole update must stop
  SendJob job;                 // transportIndex set by the page
  SendTarget* targetList = nullptr;
  char filePath[256] = {};
  std::string statusText;      // first printer's, set by the page

  BOOL OnInitDialog() override;
  void OnCancel() override;
  // Enter does not end the dialog: only its own logic does.
  void OnOK() override {}

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnWorkerNews(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  static DWORD WINAPI SendThreadProc(LPVOID job);
  void Tick();
  void StartWorker();
  void ShowStatus();
  void ShowProgress();
  void CloseSendDialog();
  void StartTimer();
  void StopTimer();

  CRITICAL_SECTION lock_;
  HANDLE worker_ = nullptr;
  std::atomic<int> cancelPending_{0};
  UINT_PTR timerId_ = 0;
  bool inTick_ = false;
  bool closed_ = false;
  BYTE* fileData_ = nullptr;
};

// The questions and messages of the send dialog. The answers: TRUE to go on
// with the next printer.
BOOL AskContinueAfterCancel(HWND owner, const char* name, bool morePrinters);
BOOL AskContinueAfterError(HWND owner, bool writeStarted, const char* name, bool morePrinters);
void ShowBadUpdateFile(HWND owner);
// Answers 0 when the update must stop, else 1; `goOn` is the user's answer.
int ReportSendError(HWND owner, int transferResult, bool writeStarted, const char* name, bool morePrinters, BOOL* goOn);

}  // namespace romflash
