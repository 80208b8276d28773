// The test driver library: a shared library linked like the driver
// libraries (the driver core inside, strings 32766 and 32767 in its own
// resources). It hands the tests its copy of the core's functions, so each
// test drives one library's process-wide state, as a driver library would.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/trace-log.h"

struct TestDriverApi {
  HINSTANCE instance;  // the library's own, from its DllMain
  decltype(&InitModulePaths) initModulePaths;
  decltype(&GetModuleInstance) getModuleInstance;
  decltype(&GetDriverDirectory) getDriverDirectory;
  decltype(&LoadResourceModule) loadResourceModule;
  decltype(&GetResourceModule) getResourceModule;
  decltype(&FreeResourceModule) freeResourceModule;
  decltype(&ForceUnloadResourceModule) forceUnloadResourceModule;
  decltype(&LoadDeviceDataModule) loadDeviceDataModule;
  decltype(&ReleaseDeviceDataModule) releaseDeviceDataModule;
  decltype(&DeviceDataGetValue) deviceDataGetValue;
  decltype(&DeviceDataSetValue) deviceDataSetValue;
  decltype(&SetTraceDriver) setTraceDriver;
  decltype(&TraceEnter) traceEnter;
  decltype(&TraceMessage) traceMessage;
  decltype(&TracePrintf) tracePrintf;
  decltype(&ResetTraceConfig) resetTraceConfig;
  decltype(&GetTraceUserKind) getTraceUserKind;
  decltype(&OpenSystemTraceFile) openSystemTraceFile;
  decltype(&CloseTraceFile) closeTraceFile;
};

typedef const TestDriverApi* (*PFN_GetTestDriverApi)();
