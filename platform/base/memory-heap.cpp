// Heaps: the process heap and private heaps (HeapCreate). A private heap
// owns its blocks; HeapDestroy frees every block still in it. Heap handles
// are values of their own, never reused, so a destroyed heap's handle is
// refused instead of reaching a newer heap.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/memory-blocks.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

class Heap {
 public:
  explicit Heap(SIZE_T maximum) : maximum_(maximum) {}

  void* allocate(DWORD flags, SIZE_T size) {
    std::lock_guard guard(lock_);
    if (!fits(0, size)) return nullptr;
    return blocks_.allocate(size, flags & HEAP_ZERO_MEMORY);
  }

  void* reallocate(DWORD flags, void* block, SIZE_T size) {
    std::lock_guard guard(lock_);
    auto old_size = blocks_.size_of(block);
    if (!old_size || !fits(*old_size, size)) return nullptr;
    return blocks_.reallocate(block, size, flags & HEAP_ZERO_MEMORY, !(flags & HEAP_REALLOC_IN_PLACE_ONLY));
  }

  bool release(void* block) {
    std::lock_guard guard(lock_);
    return blocks_.release(block);
  }

  std::optional<size_t> size_of(const void* block) {
    std::lock_guard guard(lock_);
    return blocks_.size_of(block);
  }

 private:
  // A heap made with a maximum size cannot grow past it.
  bool fits(size_t old_size, size_t new_size) const {
    return maximum_ == 0 || blocks_.total() - old_size + new_size <= maximum_;
  }

  std::mutex lock_;
  BlockStore blocks_;
  const SIZE_T maximum_;
};

struct HeapTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Heap>> heaps;
  // Heap handles live in a range of their own, apart from kernel handles.
  uintptr_t next = 0x7A0000000010;
};

constexpr uintptr_t kProcessHeap = 0x7A0000000000;

HeapTable& table() {
  static HeapTable heaps;
  return heaps;
}

std::shared_ptr<Heap> find_heap(HANDLE handle) {
  auto& heaps = table();
  std::lock_guard guard(heaps.lock);
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == kProcessHeap && !heaps.heaps.count(value)) heaps.heaps.emplace(value, std::make_shared<Heap>(0));
  auto found = heaps.heaps.find(value);
  if (found == heaps.heaps.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

}  // namespace
}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(kProcessHeap); }

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  auto& heaps = table();
  std::lock_guard guard(heaps.lock);
  uintptr_t value = heaps.next;
  heaps.next += 0x10;
  heaps.heaps.emplace(value, std::make_shared<Heap>(dwMaximumSize));
  return reinterpret_cast<HANDLE>(value);
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  std::shared_ptr<Heap> heap;
  {
    auto& heaps = table();
    std::lock_guard guard(heaps.lock);
    auto value = reinterpret_cast<uintptr_t>(hHeap);
    auto found = heaps.heaps.find(value);
    if (value == kProcessHeap || found == heaps.heaps.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    heap = std::move(found->second);
    heaps.heaps.erase(found);
  }
  // The blocks go with the last user of the heap (normally right here).
  return TRUE;
}

// HeapAlloc and HeapReAlloc report no error on Windows when memory runs out;
// this layer sets ERROR_NOT_ENOUGH_MEMORY as well, which changes nothing for
// callers that only test the result.
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) return nullptr;
  void* block = heap->allocate(dwFlags, dwBytes);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  auto heap = find_heap(hHeap);
  if (!heap) return nullptr;
  if (!heap->size_of(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* block = heap->reallocate(dwFlags, lpMem, dwBytes);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return FALSE;
  if (!lpMem) return TRUE;
  // A pointer the heap did not hand out (or already took back) is refused,
  // never passed to the allocator.
  if (!heap->release(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = find_heap(hHeap);
  auto size = heap ? heap->size_of(lpMem) : std::nullopt;
  if (!size) {
    if (heap) SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return *size;
}

BOOL WINAPI HeapValidate(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = find_heap(hHeap);
  if (!heap) return FALSE;
  return !lpMem || heap->size_of(lpMem) ? TRUE : FALSE;
}
