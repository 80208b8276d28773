/*
 * Keeps the process-wide data directory and the callbacks to run when it is replaced. The first
 * data_root call takes a default from the environment unless set_data_root came before it.
 */
#include <cstdlib>
#include <mutex>
#include <vector>

#include "kemaro/platform.h"

namespace kemaro::platform {
namespace {

struct RootState {
  std::mutex lock;
  std::filesystem::path root;
  std::vector<RootChangedCallback> callbacks;
};

RootState& state() {
  // Never deleted, so it can still be used while static objects are destroyed.
  static RootState* s = new RootState;
  return *s;
}

std::filesystem::path default_root() {
  if (const char* env = std::getenv("KEMARO_ROOT"); env && *env) return env;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/kemaro";
}

}  // namespace

std::filesystem::path data_root() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  if (s.root.empty()) s.root = default_root();
  std::error_code ec;
  // A failure is dropped; the path is returned even if the directory could not be made.
  std::filesystem::create_directories(s.root, ec);
  return s.root;
}

void set_data_root(const std::filesystem::path& root) {
  std::vector<RootChangedCallback> callbacks;
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.root = root;
    callbacks = s.callbacks;
  }
  // Run on a copy outside the lock, so a callback may call data_root without deadlocking.
  for (auto callback : callbacks) callback();
}

void on_data_root_changed(RootChangedCallback callback) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  s.callbacks.push_back(callback);
}

}  // namespace kemaro::platform
