// select over Windows fd_set values (arrays of SOCKET values), waiting on
// the host descriptors behind them.
#include <algorithm>

#include "net/winsock-state.h"
#include "windows.h"

namespace kemaro::platform::net {
namespace {

// One distinct socket across all three sets, with a flag for each set that names it. The
// shared_ptr keeps the SocketState, and with it the descriptor, alive until select returns, even
// if another thread closes the socket meanwhile.
struct Watched {
  SOCKET socket;
  std::shared_ptr<SocketState> state;
  bool in_read = false, in_write = false, in_except = false;
};

// Adds the sockets of one set; false (WSAENOTSOCK) for one that is not open.
bool gather(fd_set* set, bool Watched::*flag, std::vector<Watched>& watched) {
  if (!set) return true;
  // fd_count comes from the caller, so it is capped at the size of fd_array before it is used as a
  // loop bound.
  u_int count = std::min<u_int>(set->fd_count, FD_SETSIZE);
  for (u_int i = 0; i < count; ++i) {
    SOCKET s = set->fd_array[i];
    // A socket already gathered from an earlier set only gets another flag: one listed in readfds
    // and writefds ends as a single entry with in_read and in_write both true.
    auto found = std::find_if(watched.begin(), watched.end(), [s](const Watched& w) { return w.socket == s; });
    if (found == watched.end()) {
      auto state = find_socket(s);
      if (!state) return false;
      watched.push_back(Watched{s, std::move(state)});
      // push_back may move the vector's storage, so the iterator has to be taken again.
      found = watched.end() - 1;
    }
    (*found).*flag = true;
  }
  return true;
}

// Reduces a set in place to its ready sockets; entries[i] must describe watched[i]. The result is
// built apart because the loop still reads the old set. It cannot overflow: watched sockets are
// distinct, so each slot of the old set matches at most one of them.
void keep_ready(fd_set* set, const std::vector<Watched>& watched, bool (*ready)(const Watched&, const PollEntry&),
                const std::vector<PollEntry>& entries) {
  if (!set) return;
  fd_set result;
  result.fd_count = 0;
  for (size_t i = 0; i < watched.size(); ++i) {
    if (ready(watched[i], entries[i])) {
      u_int count = std::min<u_int>(set->fd_count, FD_SETSIZE);
      for (u_int j = 0; j < count; ++j)
        if (set->fd_array[j] == watched[i].socket) result.fd_array[result.fd_count++] = watched[i].socket;
    }
  }
  *set = result;
}

}  // namespace
}  // namespace kemaro::platform::net

using namespace kemaro::platform::net;

int WSAAPI select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout) {
  (void)nfds;  // Windows ignores it
  if (!winsock_started()) return SOCKET_ERROR;
  int timeout_ms = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return socket_error(WSAEINVAL);
    // Microseconds round up, so a short wait does not become no wait at all: 1 microsecond gives 1
    // ms and 2500 give 3 ms. The sum is formed in long long and then capped to fit an int.
    long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    timeout_ms = static_cast<int>(std::min<long long>(ms, 0x7fffffff));
  }
  std::vector<Watched> watched;
  // The caller's sets are only read up to here and through the poll, so every error return leaves
  // them as they were.
  if (!gather(readfds, &Watched::in_read, watched) || !gather(writefds, &Watched::in_write, watched) ||
      !gather(exceptfds, &Watched::in_except, watched))
    return socket_error(WSAENOTSOCK);
  if (watched.empty()) return socket_error(WSAEINVAL);  // nothing to wait for

  std::vector<PollEntry> entries(watched.size());
  for (size_t i = 0; i < watched.size(); ++i) {
    entries[i].fd = watched[i].state->fd;
    entries[i].want_read = watched[i].in_read;
    // The end of a connect shows as writability, so a connecting socket that is only in exceptfds
    // must be polled for writing too.
    entries[i].want_write = watched[i].in_write || (watched[i].in_except && watched[i].state->connecting);
  }
  int error = 0;
  if (bsd_poll(entries, timeout_ms, error) < 0) return socket_error(error);

  // A non-blocking connect that ended shows in writefds when it succeeded
  // and in exceptfds when it failed, as on Windows.
  for (size_t i = 0; i < watched.size(); ++i) {
    auto& state = *watched[i].state;
    if (state.connecting && (entries[i].writable || entries[i].failed)) {
      // Reading the host's pending error clears it; the socket keeps it for
      // getsockopt(SO_ERROR) and the next connect.
      int failure = state.pending_error ? state.pending_error.load() : bsd_pending_error(state.fd);
      state.pending_error = failure;
      entries[i].failed = failure != 0;
      // After a failure connecting stays true: the exceptfds filter below tests it, and it lasts
      // until connect or getsockopt(SO_ERROR) collects the error.
      if (!entries[i].failed) {
        state.connecting = false;
        state.connected = true;
      }
    }
  }
  keep_ready(readfds, watched, [](const Watched& w, const PollEntry& e) { return w.in_read && e.readable; }, entries);
  keep_ready(writefds, watched, [](const Watched& w, const PollEntry& e) {
    return w.in_write && e.writable && !(w.state->connecting && e.failed);
  }, entries);
  keep_ready(exceptfds, watched, [](const Watched& w, const PollEntry& e) {
    return w.in_except && w.state->connecting && e.failed;
  }, entries);
  // The total counts set entries, not sockets: one that is both readable and writable, and was
  // asked for in both sets, adds 2.
  return static_cast<int>((readfds ? readfds->fd_count : 0) + (writefds ? writefds->fd_count : 0) +
                          (exceptfds ? exceptfds->fd_count : 0));
}

int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set* set) {
  if (!set) return 0;
  u_int count = std::min<u_int>(set->fd_count, FD_SETSIZE);
  for (u_int i = 0; i < count; ++i)
    if (set->fd_array[i] == fd) return 1;
  return 0;
}
