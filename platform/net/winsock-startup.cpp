// WSAStartup and WSACleanup: the per-process start-up count and the version
// negotiation of Windows Sockets 1.1 and 2.2, and the thread's last error.
#include <cstring>
#include <mutex>

#include "net/winsock-state.h"
#include "windows.h"

namespace kemaro::platform::net {
namespace {

constexpr WORD highest_version = MAKEWORD(2, 2);

std::mutex startup_lock;
int startup_count = 0;
WORD first_version = 0;

// The version the caller is to use, or 0 when the request is below 1.1.
WORD negotiate(WORD requested) {
  BYTE major = LOBYTE(requested), minor = HIBYTE(requested);
  if (major > 2 || (major == 2 && minor >= 2)) return highest_version;
  if (major == 2) return requested;
  if (major == 1 && minor >= 1) return MAKEWORD(1, 1);
  return 0;
}

void copy_text(char* target, size_t size, const char* text) {
  std::strncpy(target, text, size - 1);
  target[size - 1] = '\0';
}

}  // namespace

bool winsock_started() {
  std::lock_guard lock(startup_lock);
  if (startup_count > 0) return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}

WORD winsock_version() {
  std::lock_guard lock(startup_lock);
  return first_version ? first_version : highest_version;
}

int socket_error(int code) {
  SetLastError(static_cast<DWORD>(code));
  return SOCKET_ERROR;
}

}  // namespace kemaro::platform::net

using namespace kemaro::platform::net;

int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEFAULT;
  WORD version = negotiate(wVersionRequested);
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wVersion = version ? version : highest_version;
  lpWSAData->wHighVersion = highest_version;
  copy_text(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "WinSock 2.0");
  copy_text(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
  if (!version) return WSAVERNOTSUPPORTED;
  if (LOBYTE(version) < 2) {
    // Windows Sockets 1.1 callers read these limits; 2.x callers ignore them.
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 65467;
  }
  std::lock_guard lock(startup_lock);
  if (!first_version) first_version = version;
  ++startup_count;
  return 0;
}

int WSAAPI WSACleanup(void) {
  std::vector<std::shared_ptr<SocketState>> left;
  {
    std::lock_guard lock(startup_lock);
    if (startup_count == 0) return socket_error(WSANOTINITIALISED);
    if (--startup_count > 0) return 0;
    first_version = 0;
  }
  // The last cleanup closes the sockets the process left open.
  left = remove_all_sockets();
  for (const auto& state : left) close_socket_state(state);
  return 0;
}

int WSAAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }

void WSAAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }
