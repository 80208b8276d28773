/*
 * Holds the process-wide module state that AttachModule fills and DetachModule tears down;
 * HeapObject allocations return NULL while there is no private heap.
 */
#include "devattr-module.h"

#include <cstring>

namespace devattr {
namespace {

HINSTANCE g_instance = nullptr;
char g_path[MAX_PATH] = "";
char g_directory[MAX_PATH] = "";
HANDLE g_heap = nullptr;

constexpr SIZE_T kInitialHeapBytes = 64 * 1024;

}  // namespace

bool AttachModule(HINSTANCE instance) {
  g_instance = instance;
  g_path[0] = g_directory[0] = '\0';
  DWORD length = GetModuleFileNameA(instance, g_path, MAX_PATH);
  // A result equal to the buffer size means the path was cut off, so it counts as unknown.
  if (length == 0 || length >= MAX_PATH) {
    g_path[0] = '\0';
  } else if (const char* slash = std::strrchr(g_path, '\\')) {
    // Counts the backslash in: in C:\a\b.dll it is at offset 4, so 5 bytes give C:\a\.
    size_t bytes = static_cast<size_t>(slash - g_path) + 1;
    std::memcpy(g_directory, g_path, bytes);
    g_directory[bytes] = '\0';
  }
  if (!g_heap) g_heap = HeapCreate(0, kInitialHeapBytes, 0);
  return true;
}

void DetachModule() {
  if (g_heap) HeapDestroy(g_heap);
  g_heap = nullptr;
}

HINSTANCE ModuleInstance() { return g_instance; }
const char* ModulePath() { return g_path; }
const char* ModuleDirectory() { return g_directory; }
HANDLE PrivateHeap() { return g_heap; }

void* HeapObject::operator new(size_t size) noexcept {
  return g_heap ? HeapAlloc(g_heap, HEAP_ZERO_MEMORY, size) : nullptr;
}

void HeapObject::operator delete(void* block) noexcept {
  if (block && g_heap) HeapFree(g_heap, 0, block);
}

// The buffer behind out must hold limit + 1 characters, as the terminator comes on top of the
// limit.
void CopyText(char* out, const char* text, size_t limit) {
  size_t length = 0;
  if (text) {
    while (length < limit && text[length]) ++length;
    std::memcpy(out, text, length);
  }
  out[length] = '\0';
}

}  // namespace devattr
