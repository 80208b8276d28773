// DrvEnableDriver, DrvDisableDriver and DrvQueryDriverInfo, the function
// table and the process-wide locks of the rendering library.
#include "driver-enable.h"

#include "kemaroim-exports.h"
#include "text/device-fonts.h"

#include <kemaro/drvcore/module-paths.h>

#include <atomic>
#include <mutex>

namespace {

// The model database lock guards the opening of the model database at
// DrvEnablePDEV; the spare lock is created and deleted with it and never
// entered. Both live from DrvEnableDriver to DrvDisableDriver.
CRITICAL_SECTION g_modelDatabaseLock;
CRITICAL_SECTION g_spareLock;
CRITICAL_SECTION g_glyphSetLock;
// Guards the creation and deletion of the locks above, so that a second
// DrvEnableDriver (or a DrvDisableDriver without one) never initialises or
// deletes a lock twice.
std::mutex g_lockState;
std::atomic<bool> g_locksCreated = false;
std::atomic<HINSTANCE> g_instance{nullptr};
bool g_glyphLockCreated = false;

// Entry points travel as PFN, as GDI's table holds them.
#define DRV_ENTRY(index, function) {index, reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&function))}

const DRVFN kFunctions[KEMAROIM_FUNCTION_COUNT] = {
    DRV_ENTRY(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    DRV_ENTRY(INDEX_DrvResetPDEV, DrvResetPDEV),
    DRV_ENTRY(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    DRV_ENTRY(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    DRV_ENTRY(INDEX_DrvEnableSurface, DrvEnableSurface),
    DRV_ENTRY(INDEX_DrvDisableSurface, DrvDisableSurface),
    DRV_ENTRY(INDEX_DrvBitBlt, DrvBitBlt),
    DRV_ENTRY(INDEX_DrvStretchBlt, DrvStretchBlt),
    DRV_ENTRY(INDEX_DrvCopyBits, DrvCopyBits),
    DRV_ENTRY(INDEX_DrvTextOut, DrvTextOut),
    DRV_ENTRY(INDEX_DrvQueryFont, DrvQueryFont),
    DRV_ENTRY(INDEX_DrvQueryFontTree, DrvQueryFontTree),
    DRV_ENTRY(INDEX_DrvQueryFontData, DrvQueryFontData),
    DRV_ENTRY(INDEX_DrvQueryAdvanceWidths, DrvQueryAdvanceWidths),
    DRV_ENTRY(INDEX_DrvSendPage, DrvSendPage),
    DRV_ENTRY(INDEX_DrvStrokePath, DrvStrokePath),
    DRV_ENTRY(INDEX_DrvFillPath, DrvFillPath),
    DRV_ENTRY(INDEX_DrvStrokeAndFillPath, DrvStrokeAndFillPath),
    DRV_ENTRY(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    DRV_ENTRY(INDEX_DrvStartPage, DrvStartPage),
    DRV_ENTRY(INDEX_DrvStartDoc, DrvStartDoc),
    DRV_ENTRY(INDEX_DrvEscape, DrvEscape),
    DRV_ENTRY(INDEX_DrvEndDoc, DrvEndDoc),
    DRV_ENTRY(INDEX_DrvGetGlyphMode, DrvGetGlyphMode),
    DRV_ENTRY(INDEX_DrvStretchBltROP, DrvStretchBltROP),
};

}  // namespace

const DRVFN* DriverFunctionTable() { return kFunctions; }

void RememberModuleInstance(HINSTANCE instance) { g_instance.store(instance); }

BOOL EnableDriverImpl(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  if (engineVersion < KEMAROIM_DRIVER_VERSION || size < 16 || !data) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  data->iDriverVersion = KEMAROIM_DRIVER_VERSION;
  data->c = KEMAROIM_FUNCTION_COUNT;
  data->pdrvfn = const_cast<DRVFN*>(kFunctions);
  // DrvDisableDriver let the module paths go; a driver enabled again in the
  // same load takes them anew, or no PDEV could bind kemarodm.
  if (!GetModuleInstance() && g_instance.load()) InitModulePaths(g_instance.load(), nullptr);
  {
    std::lock_guard guard(g_lockState);
    if (!g_locksCreated) {
      InitializeCriticalSection(&g_modelDatabaseLock);
      InitializeCriticalSection(&g_spareLock);
      g_locksCreated = true;
    }
  }
  return InitDeviceFontSupport();
}

void DisableDriverImpl() {
  {
    std::lock_guard guard(g_lockState);
    if (g_locksCreated) {
      DeleteCriticalSection(&g_modelDatabaseLock);
      DeleteCriticalSection(&g_spareLock);
      g_locksCreated = false;
    }
  }
  TermDeviceFontSupport();
  ForceUnloadResourceModule();
}

BOOL QueryDriverInfoImpl(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) {
  if (mode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed) *needed = sizeof(DWORD);
  if (buffer && size >= sizeof(DWORD)) {
    *static_cast<DWORD*>(buffer) = 1;
    return TRUE;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return FALSE;
}

void EnterModelDatabaseLock() {
  if (g_locksCreated) EnterCriticalSection(&g_modelDatabaseLock);
}

void LeaveModelDatabaseLock() {
  if (g_locksCreated) LeaveCriticalSection(&g_modelDatabaseLock);
}

BOOL InitDeviceFontSupport() {
  std::lock_guard guard(g_lockState);
  if (!g_glyphLockCreated) {
    InitializeCriticalSection(&g_glyphSetLock);
    g_glyphLockCreated = true;
  }
  // The shared glyph set: the 256 codes of the ANSI code page.
  return BuildSharedGlyphSet();
}

void TermDeviceFontSupport() {
  std::lock_guard guard(g_lockState);
  FreeGlyphSets();
  if (g_glyphLockCreated) {
    DeleteCriticalSection(&g_glyphSetLock);
    g_glyphLockCreated = false;
  }
}
