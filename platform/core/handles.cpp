#include "core/handles.h"

#include <mutex>
#include <unordered_map>

namespace kemaro::platform {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handle values are multiples of 4 as on Windows; they are never reused
  // within a process so that a stale handle cannot reach a newer object.
  uintptr_t next = 0x1000;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // outlives static destructors
  return *t;
}

}  // namespace

HANDLE insert_handle(std::shared_ptr<KernelObject> object) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookup_handle(HANDLE handle) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

HANDLE duplicate_handle(HANDLE handle) {
  auto object = lookup_handle(handle);
  return object ? insert_handle(std::move(object)) : nullptr;
}

bool close_handle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  bool last = false;
  {
    auto& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
    last = true;
    for (auto& [value, other] : t.objects) {
      if (other == object) {
        last = false;
        break;
      }
    }
  }
  if (last) object->on_last_handle_closed();
  return true;
}

}  // namespace kemaro::platform
