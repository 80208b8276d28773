// The eight exports and the library's entry point. A context is live from
// QVZADC_OpenDevice until QVZADC_CloseDevice; every export checks that the
// context it is given is live, so a closed or forged one answers 2 instead of
// reaching freed memory. No exception leaves an export.
#include <cstring>
#include <mutex>
#include <set>

#include "device-context.h"
#include "devattr-module.h"
#include "kemaro/devattr.h"

namespace {

using devattr::CDeviceContext;

// Both live as long as the library: every context holds a load of it.
std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}

std::set<const void*>& LiveContexts() {
  static std::set<const void*> contexts;
  return contexts;
}

CDeviceContext* Live(void* context) {
  if (!context) return nullptr;
  std::lock_guard guard(LiveLock());
  return LiveContexts().count(context) ? static_cast<CDeviceContext*>(context) : nullptr;
}

// Deletes the context, then gives back the load of the library that the
// context held, ending the thread in the same step.
DWORD WINAPI CloseDeviceThreadProc(LPVOID parameter) {
  auto* context = static_cast<CDeviceContext*>(parameter);
  const bool holds_module = context->m_bHoldsModule;
  delete context;
  if (holds_module) FreeLibraryAndExitThread(devattr::ModuleInstance(), 0);
  return 0;
}

template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return kQVZADCFailure;
  }
}

}  // namespace

KEMARO_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) return devattr::AttachModule(instance) ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) devattr::DetachModule();
  return TRUE;
}

KEMARO_API void* QVZADC_OpenDevice(const char* addressLibraryName, const char* optionLibraryName) {
  if (!addressLibraryName || !optionLibraryName) return nullptr;
  try {
    auto* context = new CDeviceContext(devattr::ModuleInstance(), addressLibraryName, optionLibraryName);
    if (!context) return nullptr;
    // One more load of this library, so that the close thread can unload it.
    if (devattr::ModulePath()[0] && LoadLibraryA(devattr::ModulePath())) context->m_bHoldsModule = true;
    std::lock_guard guard(LiveLock());
    LiveContexts().insert(context);
    return context;
  } catch (...) {
    return nullptr;
  }
}

KEMARO_API int QVZADC_SetAttribute(void* context, const char* name, const void* value) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !name || !value) return kQVZADCInvalidArgument;
    return static_cast<QVZADCStatus>(device->SetAttribute(name, value));
  });
}

KEMARO_API int QVZADC_SelectDevice(void* context, HWND parent, const char* portName, const char* modelName,
                                   const char* oidFilter) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !modelName || !oidFilter) return static_cast<int>(kQVZADCInvalidArgument);
    return device->SelectDevice(parent, portName ? portName : "", modelName, oidFilter);
  });
}

KEMARO_API int QVZADC_GetValueBoolean(void* context, const char* name, unsigned index, bool* out) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !name || !out) return static_cast<int>(kQVZADCInvalidArgument);
    return device->GetValueBoolean(name, index, out);
  });
}

KEMARO_API int QVZADC_GetValueInteger(void* context, const char* name, unsigned index, LONG* out) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !name || !out) return static_cast<int>(kQVZADCInvalidArgument);
    return device->GetValueInteger(name, index, out);
  });
}

KEMARO_API int QVZADC_GetValueUInteger(void* context, const char* name, unsigned index, ULONG* out) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !name || !out) return static_cast<int>(kQVZADCInvalidArgument);
    return device->GetValueUInteger(name, index, out);
  });
}

KEMARO_API int QVZADC_GetValueString(void* context, const char* name, unsigned index, char* out) {
  return Guarded([&]() -> int {
    CDeviceContext* device = Live(context);
    if (!device || !name || !out) return static_cast<int>(kQVZADCInvalidArgument);
    return device->GetValueString(name, index, out);
  });
}

KEMARO_API int QVZADC_CloseDevice(void* context) {
  return Guarded([&]() -> int {
    {
      std::lock_guard guard(LiveLock());
      if (!context || LiveContexts().erase(context) == 0) return kQVZADCInvalidArgument;
    }
    auto* device = static_cast<CDeviceContext*>(context);
    // The deletion may wait for workers and for the resolver's lookups: it
    // runs on a thread of its own, and the call returns at once.
    if (HANDLE thread = CreateThread(nullptr, 0, CloseDeviceThreadProc, device, 0, nullptr)) {
      CloseHandle(thread);
      return kQVZADCSuccess;
    }
    const bool holds_module = device->m_bHoldsModule;
    delete device;
    if (holds_module) FreeLibrary(devattr::ModuleInstance());
    return kQVZADCSuccess;
  });
}
