#include "gdi/gdi-objects.h"

#include <unordered_map>

namespace kemaro::platform::gdi {
namespace {

struct ObjectTable {
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  std::unordered_map<const GdiObject*, uintptr_t> handles;
  // GDI handle values live far from the kernel handle values (which start at
  // 0x1000) and are never reused, so a stale handle reaches nothing.
  uintptr_t next = 0x40000000;
};

ObjectTable& table() {
  static ObjectTable* t = new ObjectTable;  // outlives static destructors
  return *t;
}

}  // namespace

std::recursive_mutex& gdi_mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

HANDLE insert_object(std::shared_ptr<GdiObject> object) {
  GdiLock lock(gdi_mutex());
  auto& t = table();
  const uintptr_t value = t.next;
  t.next += 4;
  t.handles[object.get()] = value;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<GdiObject> lookup_object(HANDLE handle) {
  GdiLock lock(gdi_mutex());
  auto& t = table();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

HANDLE handle_of(const GdiObject* object) {
  GdiLock lock(gdi_mutex());
  auto& t = table();
  auto it = t.handles.find(object);
  return it == t.handles.end() ? nullptr : reinterpret_cast<HANDLE>(it->second);
}

bool remove_object(HANDLE handle) {
  std::shared_ptr<GdiObject> object;  // released after the lock
  GdiLock lock(gdi_mutex());
  auto& t = table();
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  object = std::move(it->second);
  t.objects.erase(it);
  t.handles.erase(object.get());
  return true;
}

}  // namespace kemaro::platform::gdi
