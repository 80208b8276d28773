// The run-time binding of devattr: nothing of it is linked, so a driver
// installed without it (or with another version) still works and simply
// cannot ask the device.
#include "devattr-binding.h"

#include <win/modules.h>

#include <cstring>
#include <mutex>

namespace {

using LoadLibraryExAProc = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
using FreeLibraryProc = BOOL(WINAPI*)(HMODULE);
using GetProcAddressProc = FARPROC(WINAPI*)(HMODULE, LPCSTR);

// One instance serves the whole process. The mutex guards all the other fields, because both
// SetDevAttrDllName and ResolveLoader touch them from whatever thread calls.
struct Binding {
  std::mutex lock;
  bool resolved = false;
  LoadLibraryExAProc load = nullptr;
  FreeLibraryProc free = nullptr;
  GetProcAddressProc proc = nullptr;
  // Goes from false to true once and is not reset, so the path stays fixed from then on. Until
  // then ResolveLoader refuses and each wrapper answers its failure value.
  bool pathKept = false;
  char path[DEVATTR_PATH_MAX + 1] = {};
};

Binding& TheBinding() {
  static Binding binding;
  return binding;
}

// The loader's entry points, resolved once from the already loaded KERNEL32;
// when any is missing all three are forgotten (and looked for again next
// time).
bool ResolveLoader(LoadLibraryExAProc* load, FreeLibraryProc* free, GetProcAddressProc* proc, char* path) {
  // The caller's path buffer must hold DEVATTR_PATH_MAX + 1 bytes, since the whole array is copied
  // out whatever the length of the text. The four outputs are written only when the answer is
  // true.
  Binding& b = TheBinding();
  std::lock_guard<std::mutex> guard(b.lock);
  if (!b.pathKept) return false;
  if (!b.resolved) {
    HMODULE kernel = GetModuleHandleA("KERNEL32");
    if (!kernel) return false;
    b.load = reinterpret_cast<LoadLibraryExAProc>(GetProcAddress(kernel, "LoadLibraryExA"));
    b.free = reinterpret_cast<FreeLibraryProc>(GetProcAddress(kernel, "FreeLibrary"));
    b.proc = reinterpret_cast<GetProcAddressProc>(GetProcAddress(kernel, "GetProcAddress"));
    if (!b.load || !b.free || !b.proc) {
      b.load = nullptr;
      b.free = nullptr;
      b.proc = nullptr;
      return false;
    }
    b.resolved = true;
  }
  *load = b.load;
  *free = b.free;
  *proc = b.proc;
  // Copying the path out lets the caller load the library after the lock is gone, so a slow load
  // or a long device call does not block other threads here.
  std::memcpy(path, b.path, sizeof b.path);
  return true;
}

// Loads the library, calls `call` with the export `name` (when found) and
// frees the library again; `failure` when the library or export is missing.
template <typename Fn, typename Call, typename Result>
Result WithExport(const char* name, Result failure, Call call) {
  // The lock is not held from here on, so several threads can be inside the library at once. The
  // loader's reference count keeps one thread's free from unloading it under another.
  LoadLibraryExAProc load = nullptr;
  FreeLibraryProc free = nullptr;
  GetProcAddressProc proc = nullptr;
  char path[DEVATTR_PATH_MAX + 1];
  if (!ResolveLoader(&load, &free, &proc, path)) return failure;
  // LOAD_WITH_ALTERED_SEARCH_PATH: devattr finds its companion libraries in
  // its own directory.
  HMODULE module = load(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return failure;
  Result result = failure;
  // The call must finish before the free below, as the code behind fn may be unmapped by it. A
  // missing export leaves result at failure and still reaches the free.
  if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc(module, name)))) result = call(fn);
  free(module);
  return result;
}

}  // namespace

BOOL SetDevAttrDllName(LPCSTR path) {
  if (!path) return FALSE;
  const size_t length = std::strlen(path);
  Binding& b = TheBinding();
  std::lock_guard<std::mutex> guard(b.lock);
  // Compared byte for byte, so another letter case of the same path is refused. This test comes
  // before the length check without harm: the kept text has 1 to 259 bytes, so an empty or
  // overlong path simply differs.
  if (b.pathKept) return std::strcmp(b.path, path) == 0;
  // 259 bytes plus the terminator fill the 260 byte array exactly; a text of 260 bytes is refused
  // rather than cut.
  if (length == 0 || length > DEVATTR_PATH_MAX) return FALSE;
  std::memcpy(b.path, path, length + 1);
  b.pathKept = true;
  return TRUE;
}

LPVOID DevAttrOpenDevice(LPCSTR addressLibrary, LPCSTR optionLibrary) {
  using Fn = void* (*)(const char*, const char*);
  // The cast makes the deduced Result a plain void*, the type the export returns; a bare nullptr
  // would deduce a type that cannot hold a context. The other wrappers pass 1L for the same
  // reason, to get LONG.
  return WithExport<Fn>("QVZADC_OpenDevice", static_cast<void*>(nullptr),
                        [&](Fn fn) { return fn(addressLibrary, optionLibrary); });
}

LONG DevAttrCloseDevice(LPVOID context) {
  using Fn = int (*)(void*);
  return WithExport<Fn>("QVZADC_CloseDevice", 1L, [&](Fn fn) { return static_cast<LONG>(fn(context)); });
}

LONG DevAttrSelectDevice(LPVOID context, HWND window, LPCSTR portName, LPCSTR modelName, LPCSTR oidFilter) {
  using Fn = int (*)(void*, HWND, const char*, const char*, const char*);
  return WithExport<Fn>("QVZADC_SelectDevice", 1L, [&](Fn fn) {
    return static_cast<LONG>(fn(context, window, portName, modelName, oidFilter));
  });
}

LONG DevAttrSetAttribute(LPVOID context, LPCSTR name, LPCVOID value) {
  using Fn = int (*)(void*, const char*, const void*);
  return WithExport<Fn>("QVZADC_SetAttribute", 1L, [&](Fn fn) { return static_cast<LONG>(fn(context, name, value)); });
}

LONG DevAttrGetValueBoolean(LPVOID context, LPCSTR name, WORD index, DWORD* value) {
  using Fn = int (*)(void*, const char*, unsigned, bool*);
  return WithExport<Fn>("QVZADC_GetValueBoolean", 1L, [&](Fn fn) {
    // The export writes a one byte bool while the caller has a DWORD, so the flag goes through a
    // local and is widened to 0 or 1. On a nonzero status the caller's value stays as it was, and
    // a null value just yields the status.
    bool flag = false;
    const int status = fn(context, name, index, &flag);
    if (status == 0 && value) *value = flag ? 1 : 0;
    return static_cast<LONG>(status);
  });
}

LONG DevAttrGetValueInteger(LPVOID context, LPCSTR name, WORD index, LONG* value) {
  using Fn = int (*)(void*, const char*, unsigned, LONG*);
  // Here the caller's pointer goes to the export unchanged, so unlike the boolean and unsigned
  // wrappers nothing in between handles a null value or holds back a write on failure.
  return WithExport<Fn>("QVZADC_GetValueInteger", 1L,
                        [&](Fn fn) { return static_cast<LONG>(fn(context, name, index, value)); });
}

LONG DevAttrGetValueUInteger(LPVOID context, LPCSTR name, WORD index, DWORD* value) {
  using Fn = int (*)(void*, const char*, unsigned, ULONG*);
  return WithExport<Fn>("QVZADC_GetValueUInteger", 1L, [&](Fn fn) {
    ULONG number = 0;
    const int status = fn(context, name, index, &number);
    if (status == 0 && value) *value = static_cast<DWORD>(number);
    return static_cast<LONG>(status);
  });
}

LONG DevAttrGetValueString(LPVOID context, LPCSTR name, WORD index, LPSTR value) {
  using Fn = int (*)(void*, const char*, unsigned, char*);
  return WithExport<Fn>("QVZADC_GetValueString", 1L,
                        [&](Fn fn) { return static_cast<LONG>(fn(context, name, index, value)); });
}
