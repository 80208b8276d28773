// The transports of the firmware update tool.
#include "transports.h"

#include <atomic>
#include <cstring>
#include <string>

namespace romflash {

namespace {

// Sends firmware bytes over LPT1, a bound USB library or a raw TCP socket, each reduced to four
// function pointers in one table row. InitTransports fills the rows of the methods that can be
// used, and TransportOpen refuses an index whose row is empty. A successful open yields a handle
// that starts with its row index, which write, cancel and close read back to find the row. For
// LPT1 and TCP, a cancel sets a flag and the running write itself stops and reports it. Close
// frees those handles, so it must come after the last write or cancel.
typedef int (*OpenFn)(int, const SendTargetPair*, TransportHandlePtr*);
typedef int (*WriteFn)(TransportHandlePtr, const BYTE*, DWORD, DWORD*);
typedef int (*HandleFn)(TransportHandlePtr);

// A row left null means the transport is not available; the entry points test the pointer they
// need before calling it.
struct TransportRow {
  OpenFn open;
  WriteFn write;
  HandleFn cancel;
  HandleFn close;
};

TransportRow gTransportTable[3] = {};

// ---- parallel port -------------------------------------------------------

struct LptHandle {
  // Must stay the first member, because HandleIndex reads the start of the handle as an int32_t
  // without knowing its type.
  int32_t transportIndex;
  std::atomic<int32_t> cancelFlag;
  HANDLE port;
  OVERLAPPED overlapped;  // hEvent: the handle's own unnamed auto-reset event
};

int LptOpen(int index, const SendTargetPair*, TransportHandlePtr* handle) {
  *handle = nullptr;
  LptHandle* block = new (std::nothrow) LptHandle{};
  if (!block) return kTransferNoMemory;
  block->transportIndex = index;
  // Opened for overlapped writing so that LptWrite can wait on an event, which a cancel can also
  // signal. Share mode 0 makes a second open of the port fail while this one lasts.
  block->port = CreateFileA("LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  block->overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Either call may have failed alone, and they report it differently: CreateFileA with
  // INVALID_HANDLE_VALUE, CreateEventA with null. Whichever succeeded is closed here.
  if (block->port == INVALID_HANDLE_VALUE || !block->overlapped.hEvent) {
    if (block->port != INVALID_HANDLE_VALUE) CloseHandle(block->port);
    if (block->overlapped.hEvent) CloseHandle(block->overlapped.hEvent);
    delete block;
    return kTransferFailed;
  }
  *handle = block;
  return kTransferOk;
}

// Starts one overlapped write and waits on an event that both its completion and LptCancel signal;
// the flag then tells the two apart. Nothing clears the flag, so a cancelled handle refuses
// further writes until it is closed.
int LptWrite(TransportHandlePtr handle, const BYTE* data, DWORD length, DWORD* written) {
  LptHandle* block = static_cast<LptHandle*>(handle);
  if (!data || !written) return kTransferInvalidArgument;
  *written = 0;
  if (block->cancelFlag.load()) return kTransferCancelled;
  OVERLAPPED& ov = block->overlapped;
  ov.Internal = ov.InternalHigh = 0;
  ov.Offset = ov.OffsetHigh = 0;
  DWORD done = 0;
  // FALSE with ERROR_IO_PENDING is the normal start of an overlapped write; any other error means
  // it did not start.
  if (!WriteFile(block->port, data, length, &done, &ov) && GetLastError() != ERROR_IO_PENDING) return kTransferFailed;
  if (WaitForSingleObject(ov.hEvent, INFINITE) != WAIT_OBJECT_0) {
    CancelIoEx(block->port, &ov);
    // Waits for the stopped write to end, since the system may use data and ov until then.
    GetOverlappedResult(block->port, &ov, &done, TRUE);
    return kTransferFailed;
  }
  if (block->cancelFlag.load()) {
    // The cancel signalled the event: end the write before its buffer goes.
    CancelIoEx(block->port, &ov);
    GetOverlappedResult(block->port, &ov, &done, TRUE);
    return kTransferCancelled;
  }
  // The write's own result: a failed or short write is a communication error.
  if (!GetOverlappedResult(block->port, &ov, &done, TRUE) || done != length) return kTransferFailed;
  *written = done;
  return kTransferOk;
}

int LptCancel(TransportHandlePtr handle) {
  LptHandle* block = static_cast<LptHandle*>(handle);
  // The flag goes up before the event: a writer woken first would take the signal for a finished
  // write.
  block->cancelFlag.store(1);
  SetEvent(block->overlapped.hEvent);
  return kTransferOk;
}

int LptClose(TransportHandlePtr handle) {
  LptHandle* block = static_cast<LptHandle*>(handle);
  CloseHandle(block->overlapped.hEvent);
  CloseHandle(block->port);
  delete block;
  Sleep(kClosePauseMs);
  return kTransferOk;
}

// ---- network -------------------------------------------------------------

struct TcpHandle {
  int32_t transportIndex;
  std::string printerName;
  std::string address;
  const char* unused = nullptr;
  std::atomic<int32_t> cancelFlag{0};
  SOCKET socket = INVALID_SOCKET;
  sockaddr_in peer{};
};

// Polls a non-blocking connect by calling it up to five times on the same socket, with at most 100
// + 200 + 400 + 800 = 1500 ms of pauses. The socket reaches the block only on success; on failure
// it is closed here.
int TcpConnect(TcpHandle& block) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kTransferFailed;
  auto fail = [&]() {
    closesocket(s);
    return kTransferFailed;
  };
  unsigned long address = inet_addr(block.address.c_str());
  if (address == INADDR_NONE) return fail();
  block.peer.sin_family = AF_INET;
  block.peer.sin_port = htons(kRawPrintPort);
  // inet_addr already answers in network byte order, so only the port needs htons.
  block.peer.sin_addr.s_addr = static_cast<uint32_t>(address);
  ULONG nonBlocking = 1;
  // The socket stays non-blocking after the connect, which is why TcpWrite must handle
  // WSAEWOULDBLOCK.
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return fail();
  static const DWORD kPauses[4] = {100, 200, 400, 800};
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(kPauses[attempt - 1]);
    if (connect(s, reinterpret_cast<const sockaddr*>(&block.peer), sizeof block.peer) == 0) {
      block.socket = s;
      return kTransferOk;
    }
    int error = WSAGetLastError();
    // A repeated connect answers this once an earlier attempt has gone through, so it counts as
    // success.
    if (error == WSAEISCONN) {
      block.socket = s;
      return kTransferOk;
    }
    // These three mean the connect is still under way; Winsock 1.1 style stacks answer WSAEINVAL
    // where others say WSAEALREADY. Any other error, such as a refusal, ends the polling at once.
    if (error != WSAEWOULDBLOCK && error != WSAEINVAL && error != WSAEALREADY) return fail();
  }
  return fail();
}

int TcpOpen(int index, const SendTargetPair* target, TransportHandlePtr* handle) {
  *handle = nullptr;
  if (!target || !target->second) return kTransferInvalidArgument;
  TcpHandle* block = new (std::nothrow) TcpHandle{};
  if (!block) return kTransferNoMemory;
  block->transportIndex = index;
  // A std::string must not be built from a null pointer, so a missing name becomes empty.
  block->printerName = target->printerName ? target->printerName : "";
  block->address = target->second;
  int result = TcpConnect(*block);
  if (result != kTransferOk) {
    delete block;
    return result;
  }
  *handle = block;
  return kTransferOk;
}

void TcpCloseSocket(TcpHandle& block) {
  if (block.socket != INVALID_SOCKET) closesocket(block.socket);
  // Lets TcpClose follow a cancelled write without closing the same socket twice.
  block.socket = INVALID_SOCKET;
}

// Repeats send until all bytes are taken, and reports the bytes sent even when it fails or is
// cancelled, unlike LptWrite. The flag is looked at on entry and whenever send takes nothing, not
// between successful sends.
int TcpWrite(TransportHandlePtr handle, const BYTE* data, DWORD length, DWORD* written) {
  TcpHandle* block = static_cast<TcpHandle*>(handle);
  if (!data || !written) return kTransferInvalidArgument;
  *written = 0;
  if (block->cancelFlag.load()) return kTransferCancelled;
  if (block->socket == INVALID_SOCKET) return kTransferFailed;
  DWORD sent = 0;
  int result = kTransferOk;
  while (sent < length) {
    int n = send(block->socket, reinterpret_cast<const char*>(data) + sent, static_cast<int>(length - sent), 0);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    int error = n == 0 ? WSAEWOULDBLOCK : WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) {
      result = kTransferFailed;
      break;
    }
    if (block->cancelFlag.load()) {
      result = kTransferCancelled;
      break;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(block->socket, &writable);
    timeval wait{0, 200 * 1000};
    // Waits at most 200 ms for room, which bounds how long a cancel goes unnoticed here. The
    // result is not needed: the next send shows whether the socket is ready or broken.
    select(0, nullptr, &writable, nullptr, &wait);
    if (block->cancelFlag.load()) {
      result = kTransferCancelled;
      break;
    }
  }
  if (result == kTransferCancelled) TcpCloseSocket(*block);
  *written = sent;
  return result;
}

int TcpCancel(TransportHandlePtr handle) {
  // Leaves the socket to the writer, so it is not closed under a running send.
  static_cast<TcpHandle*>(handle)->cancelFlag.store(1);
  return kTransferOk;
}

int TcpClose(TransportHandlePtr handle) {
  TcpHandle* block = static_cast<TcpHandle*>(handle);
  TcpCloseSocket(*block);
  delete block;
  Sleep(kClosePauseMs);
  return kTransferOk;
}

// ---- USB -----------------------------------------------------------------

struct UsbBinding {
  HMODULE module = nullptr;
  decltype(&nUsbEnumDeviceName) enumDevices = nullptr;
  decltype(&nUsbFreeDeviceName) freeDevices = nullptr;
  decltype(&nUsbOpenDevice) open = nullptr;
  decltype(&nUsbWriteUpdateDevice) write = nullptr;
  decltype(&nUsbCancelUpdateDevice) cancel = nullptr;
  decltype(&nUsbCloseDevice) close = nullptr;
};
// Either wholly null or wholly bound, because LoadUsbHelper copies a finished binding into it in
// one step.
UsbBinding gUsb;

// The library for this Windows version: Windows 98 and Me use the 9x one,
// 2000 up to 7 the other; none on Windows 95 or an unknown version.
const char* UsbLibraryName() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return nullptr;
  // Minor 0 is Windows 95 or NT 4.0; Windows 98 reports 4.10 and Me 4.90.
  if (info.dwMajorVersion == 4 && info.dwMinorVersion != 0) return "ROMFLASH98.dll";
  if (info.dwMajorVersion == 5 || info.dwMajorVersion == 6) return "ROMFLASH2K.dll";
  return nullptr;
}

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(GetProcAddress(module, name));
  return *slot != nullptr;
}

bool LoadUsbHelper() {
  if (gUsb.module) return true;
  const char* name = UsbLibraryName();
  if (!name) return false;
  // Loaded by its full path in the program's own directory, never through
  // the search order, so no other directory can supply the library.
  char program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
  // A result that fills the buffer means the path was cut, and a cut path could name another
  // directory.
  if (n == 0 || n >= sizeof program) return false;
  std::string path(program, n);
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  // Keeps the separator: for C:\tool\fw.exe the last slash is at 7, so the first 8 characters,
  // C:\tool\, stay in front of the library name.
  path = path.substr(0, slash + 1) + name;
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return false;
  UsbBinding b;
  b.module = module;
  if (!Bind(module, "nUsbEnumDeviceName", &b.enumDevices) || !Bind(module, "nUsbFreeDeviceName", &b.freeDevices) ||
      !Bind(module, "nUsbOpenDevice", &b.open) || !Bind(module, "nUsbWriteUpdateDevice", &b.write) ||
      !Bind(module, "nUsbCancelUpdateDevice", &b.cancel) || !Bind(module, "nUsbCloseDevice", &b.close)) {
    FreeLibrary(module);
    return false;
  }
  gUsb = b;
  return true;
}

int UsbOpen(int index, const SendTargetPair* target, TransportHandlePtr* handle) {
  *handle = nullptr;
  if (!target) return kTransferInvalidArgument;
  UsbOpenTarget pair{target->printerName, target->second};
  TransportHandle* usb = nullptr;
  int result = gUsb.open(index, &pair, &usb);
  if (result != kTransferOk) return result;
  // An open that reports success without a handle is a device not found.
  if (!usb) return kTransferFailed;
  // Stamps the library's handle, since later calls pick the table row by this number.
  usb->transportIndex = index;
  *handle = usb;
  return kTransferOk;
}

int UsbWrite(TransportHandlePtr handle, const BYTE* data, DWORD length, DWORD* written) {
  return gUsb.write(static_cast<TransportHandle*>(handle), data, length, written);
}

int UsbCancel(TransportHandlePtr handle) { return gUsb.cancel(static_cast<TransportHandle*>(handle)); }

int UsbClose(TransportHandlePtr handle) {
  // Here the pause comes before the close, and the library's own result is passed on; the other
  // two close first and answer kTransferOk.
  Sleep(kClosePauseMs);
  return gUsb.close(static_cast<TransportHandle*>(handle));
}

bool gWinsockStarted = false;

bool StartWinsock() {
  if (!gWinsockStarted) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
    gWinsockStarted = true;
  }
  // Creating a socket shows that TCP/IP can really be used, which a successful WSAStartup alone
  // does not. The probe runs on each call, the startup only until it has succeeded once.
  SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (probe == INVALID_SOCKET) return false;
  closesocket(probe);
  return true;
}

int32_t HandleIndex(TransportHandlePtr handle) { return *static_cast<const int32_t*>(handle); }

}  // namespace

// Answers the requested methods that can be used: parallel and USB requested without the USB
// library gives parallel alone. LPT1 is not tried here, so a missing port shows at open.
uint32_t InitTransports(uint32_t requested) {
  uint32_t available = requested & (kMethodParallel | kMethodUsb | kMethodNetwork);
  if (available & kMethodParallel) gTransportTable[kTransportParallel] = {LptOpen, LptWrite, LptCancel, LptClose};
  if (available & kMethodUsb) {
    if (LoadUsbHelper())
      gTransportTable[kTransportUsb] = {UsbOpen, UsbWrite, UsbCancel, UsbClose};
    else
      available &= ~kMethodUsb;
  }
  if (available & kMethodNetwork) {
    if (StartWinsock())
      gTransportTable[kTransportNetwork] = {TcpOpen, TcpWrite, TcpCancel, TcpClose};
    else
      available &= ~kMethodNetwork;
  }
  return available;
}

int TransportOpen(int index, const SendTargetPair* target, TransportHandlePtr* handle) {
  if (!handle) return kTransferInvalidArgument;
  *handle = nullptr;
  if (index < 0 || index >= 3 || !gTransportTable[index].open) return kTransferInvalidArgument;
  return gTransportTable[index].open(index, target, handle);
}

int TransportWrite(TransportHandlePtr handle, const BYTE* data, DWORD length, DWORD* written) {
  if (!handle) return kTransferInvalidArgument;
  // Reads the handle's memory before anything can be checked, so the handle must come from a
  // successful open and not be closed yet.
  int32_t index = HandleIndex(handle);
  if (index < 0 || index >= 3 || !gTransportTable[index].write) return kTransferInvalidArgument;
  return gTransportTable[index].write(handle, data, length, written);
}

int TransportCancel(TransportHandlePtr handle) {
  if (!handle) return kTransferInvalidArgument;
  int32_t index = HandleIndex(handle);
  if (index < 0 || index >= 3 || !gTransportTable[index].cancel) return kTransferInvalidArgument;
  return gTransportTable[index].cancel(handle);
}

int TransportClose(TransportHandlePtr handle) {
  if (!handle) return kTransferInvalidArgument;
  int32_t index = HandleIndex(handle);
  if (index < 0 || index >= 3 || !gTransportTable[index].close) return kTransferInvalidArgument;
  return gTransportTable[index].close(handle);
}

int UsbEnumPrinters(int kind, int printersOnly, const ModelNameNode* models, PrinterInfoRecord** records, int* count) {
  // Cleared first so that a caller can test the list even after a failure, as RefreshDevices does.
  if (records) *records = nullptr;
  if (count) *count = 0;
  if (!gUsb.enumDevices) return kTransferFailed;
  return gUsb.enumDevices(kind, printersOnly, models, records, count);
}

int UsbFreePrinters(PrinterInfoRecord* records, int count) {
  if (!gUsb.freeDevices) return kTransferInvalidArgument;
  return gUsb.freeDevices(records, count);
}

void ResetTransportsForTesting() {
  for (TransportRow& row : gTransportTable) row = {};
  // Unloading makes the bound pointers invalid, so the rows and gUsb are both cleared. Winsock
  // stays started.
  if (gUsb.module) FreeLibrary(gUsb.module);
  gUsb = {};
}

}  // namespace romflash
