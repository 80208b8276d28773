// The module entry point of kemaroiu. The module loader runs it on the first
// load and on the last unload; there is no other start-up code before it.
#include <windows.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/trace-log.h>

KEMARO_API BOOL WINAPI DllInitialize(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetTraceDriver(TRACE_DRIVER_USER_INTERFACE);
    InitModulePaths(instance, nullptr);
    if (GetTraceUserKind() == 1) OpenSystemTraceFile();
    TraceEnter(u"DllInitialize_ATTACH");
    LoadDeviceDataModule(instance);
    TraceMessage(u"DllInitialize_ATTACH");
  } else if (reason == DLL_PROCESS_DETACH) {
    TraceEnter(u"DllInitialize_DETACH");
    ForceUnloadResourceModule();
    ReleaseDeviceDataModule();
    TraceMessage(u"DllInitialize_DETACH");
    if (GetTraceUserKind() == 1) CloseTraceFile();
  }
  return TRUE;
}
