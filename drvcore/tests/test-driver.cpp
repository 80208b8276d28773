// The test driver library (see test-driver.h).
#include "test-driver.h"

namespace {

// The entries are matched to the members of TestDriverApi by position, so both must keep the same
// order. The instance is null until DllMain fills it in.
TestDriverApi api = {
    nullptr,
    &InitModulePaths,
    &GetModuleInstance,
    &GetDriverDirectory,
    &LoadResourceModule,
    &GetResourceModule,
    &FreeResourceModule,
    &ForceUnloadResourceModule,
    &LoadDeviceDataModule,
    &ReleaseDeviceDataModule,
    &DeviceDataGetValue,
    &DeviceDataSetValue,
    &SetTraceDriver,
    &TraceEnter,
    &TraceMessage,
    &TracePrintf,
    &ResetTraceConfig,
    &GetTraceUserKind,
    &OpenSystemTraceFile,
    &CloseTraceFile,
};

}  // namespace

KEMARO_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  // Runs while the library loads, so the instance is set before a caller can ask for the table.
  if (dwReason == DLL_PROCESS_ATTACH) api.instance = hInstance;
  return TRUE;
}

KEMARO_API const TestDriverApi* GetTestDriverApi() { return &api; }
