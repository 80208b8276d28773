// The table of open sockets: SOCKET values are the layer's own (multiples of
// four, never reused), each standing for one host descriptor.
#include <unordered_map>

#include "net/winsock-state.h"
#include "windows.h"

namespace kemaro::platform::net {
namespace {

std::mutex table_lock;
std::unordered_map<UINT_PTR, std::shared_ptr<SocketState>> table;
UINT_PTR next_value = 0x1000;

}  // namespace

UINT_PTR insert_socket(int fd, Kind kind) {
  auto state = std::make_shared<SocketState>(fd, kind);
  std::lock_guard lock(table_lock);
  UINT_PTR value = next_value;
  next_value += 4;
  table.emplace(value, std::move(state));
  return value;
}

std::shared_ptr<SocketState> find_socket(UINT_PTR s) {
  std::lock_guard lock(table_lock);
  auto found = table.find(s);
  return found == table.end() ? nullptr : found->second;
}

std::shared_ptr<SocketState> remove_socket(UINT_PTR s) {
  std::lock_guard lock(table_lock);
  auto found = table.find(s);
  if (found == table.end()) return nullptr;
  auto state = std::move(found->second);
  table.erase(found);
  return state;
}

std::vector<std::shared_ptr<SocketState>> remove_all_sockets() {
  std::lock_guard lock(table_lock);
  std::vector<std::shared_ptr<SocketState>> all;
  for (auto& entry : table) all.push_back(std::move(entry.second));
  table.clear();
  return all;
}

void close_socket_state(const std::shared_ptr<SocketState>& state) {
  state->closed = true;
  // Wakes a thread blocked in recv, recvfrom or accept on this socket; the
  // descriptor itself closes when that thread lets go of the state.
  int ignored = 0;
  bsd_shutdown(state->fd, SD_BOTH, ignored);
}

}  // namespace kemaro::platform::net
