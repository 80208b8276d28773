// The library's own module: its instance, its file and directory (the base
// of the paths of the libraries it binds), and its private heap, from which
// device contexts and wait tasks are allocated.
#pragma once

#include <new>

#include <windows.h>

namespace devattr {

// Called from the entry point on process attach and detach. Attach keeps the
// instance, the full file path and the directory (up to and including the
// last backslash) and creates the private heap; detach destroys the heap.
bool AttachModule(HINSTANCE instance);
void DetachModule();

HINSTANCE ModuleInstance();
const char* ModulePath();       // "" when unknown
const char* ModuleDirectory();  // "" when unknown
HANDLE PrivateHeap();           // NULL when it could not be created

// Base of the objects that live in the private heap. A failed allocation
// gives NULL (operator new is nothrow), which callers report as no memory.
struct HeapObject {
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
  static void operator delete(void* block) noexcept;
};

// Copies at most `limit` characters of `text` (NULL is empty) and a
// terminator into `out`.
void CopyText(char* out, const char* text, size_t limit);

}  // namespace devattr
