// The PDEV's life: creation from GDI's DEVMODE, completion, the device
// surface, the hand-over at DrvResetPDEV and the end at DrvDisablePDEV.
#include "text/device-fonts.h"
#include "pdev-impl.h"
#include "drawing-state.h"
#include "text/download-cache.h"

#include "paper-geometry.h"
#include "transform-tracker.h"
#include "colour/colour-correction.h"
#include "escapes/escapes.h"
#include "fax/fax-job.h"

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devmode-merge.h>
#include <kemaro/drvcore/font-substitution.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/spooler-info.h>

#include <cstring>
#include <memory>

namespace {

constexpr WORD kScale = 11;
constexpr WORD kCopies = 12;
constexpr WORD kResolution = 20;
constexpr WORD kMarginTailSwitch = 387;
constexpr WORD kMachineKeyTable = 30;

// Device surface hooks: bit blt, stretch blt, text out, stroke path, fill
// path, stroke and fill path, copy bits, stretch blt with ROP.
constexpr FLONG kSurfaceHooks = 0x24EB;

DWORD DeclaredBytes(const DEVMODEW* devmode) {
  return static_cast<DWORD>(devmode->dmSize) + static_cast<DWORD>(devmode->dmDriverExtra);
}

// The margin tail behind a DEVMODE of the user-interface library: taken only
// when the DEVMODE declares room for it (dmDriverExtra 1,322 after a public
// part of its own size) and its switch is on. The caller's dmDriverExtra is
// put back to the plain driver DEVMODE's 1,312 bytes then.
bool TakeMarginTail(DEVMODEW* devmode, MarginTail* tail) {
  if (!devmode || devmode->dmDriverExtra != MARGIN_TAIL_DRIVER_EXTRA || devmode->dmSize != sizeof(DEVMODEW))
    return false;
  if (DeclaredBytes(devmode) < DRIVER_DEVMODE_BYTES + sizeof(MarginTail)) return false;
  // The switch is read from a copy of the driver DEVMODE, so that nothing is
  // read beyond what the DEVMODE declares.
  auto copy = std::make_unique<BYTE[]>(FULL_SETTINGS_BUFFER_BYTES);
  auto printerData = std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES);
  std::memset(copy.get(), 0, FULL_SETTINGS_BUFFER_BYTES);
  std::memset(printerData.get(), 0, PRINTER_DATA_BLOCK_BYTES);
  std::memcpy(copy.get(), devmode, DRIVER_DEVMODE_BYTES);
  if (GetEffectiveSetting(reinterpret_cast<PDEVMODEW>(copy.get()), printerData.get(), kMarginTailSwitch) != 1)
    return false;
  std::memcpy(tail, reinterpret_cast<const BYTE*>(devmode) + DRIVER_DEVMODE_BYTES, sizeof(MarginTail));
  devmode->dmDriverExtra = PLAIN_DRIVER_EXTRA;
  return true;
}

// The printer's name as the spooler knows it (a GlobalAlloc copy), or null.
LPWSTR PrinterNameOf(HANDLE printer) {
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  if (!info) return nullptr;
  LPWSTR name = nullptr;
  if (info->pPrinterName) {
    size_t bytes = (lstrlenW(info->pPrinterName) + 1) * sizeof(WCHAR);
    name = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
    if (name) std::memcpy(name, info->pPrinterName, bytes);
  }
  GlobalFree(info);
  return name;
}

// The settings buffer from GDI's DEVMODE. A complete DEVMODE of this driver
// is copied as it is (its first 1,532 bytes); a short or foreign one, or
// none, gives the printer's defaults with the DEVMODE's public fields merged
// in (the merge reads only within the DEVMODE's declared size).
bool TakeDevmode(Pdev* pdev, ModelHandle* model, const DEVMODEW* devmode, LPCWSTR deviceName) {
  PDEVMODEW settings = PdevDevmode(pdev);
  if (devmode && DeclaredBytes(devmode) >= DRIVER_DEVMODE_BYTES && devmode->dmSize == sizeof(DEVMODEW) &&
      IsDriverDevmode(model, const_cast<PDEVMODEW>(devmode), pdev->printerData)) {
    std::memcpy(settings, devmode, DRIVER_DEVMODE_BYTES);
    return true;
  }
  LPWSTR name = PrinterNameOf(pdev->printer);
  DWORD size = DRIVER_DEVMODE_BYTES;
  LONG result = ConvertDevmode(name ? name : deviceName, nullptr, settings, &size, CDM_DRIVER_DEFAULT);
  if (name) GlobalFree(name);
  if (result < CONVERT_DEVMODE_CONVERTED && !InitDefaultSettings(model, settings, nullptr, deviceName)) return false;
  if (devmode && !MergePublicDevmode(model, settings, devmode, pdev->printerData, pdev->printer, MERGE_MODE_MODEL))
    return false;
  return true;
}

// The document started in the old PDEV continues in the new one.
bool CarryOverJobState(Pdev* oldPdev, Pdev* newPdev) {
  if (!(oldPdev->ddiFlags & DDI_DOCUMENT_STARTED)) return true;
  if (!oldPdev->transformTracker) return false;
  newPdev->downloadFontCount = oldPdev->downloadFontCount;
  newPdev->downloadFontList = oldPdev->downloadFontList;
  // The fonts now belong to the new PDEV.
  oldPdev->downloadFontCount = 0;
  oldPdev->downloadFontList = nullptr;
  std::memcpy(newPdev->graphicsStateCache, oldPdev->graphicsStateCache, sizeof newPdev->graphicsStateCache);
  newPdev->transformTracker = oldPdev->transformTracker;
  oldPdev->transformTracker = nullptr;
  // The tracker writes through its PDEV: the old one goes away.
  static_cast<TransformTracker*>(newPdev->transformTracker)->pdev = newPdev;
  return true;
}

// Asks for the page setup to be worked out again before the next page.
bool JobRequestPageSetup(Pdev* oldPdev, Pdev* newPdev) {
  const DWORD refused = JOB_ABORTED;
  if ((oldPdev->jobState.jobFlags & refused) || (newPdev->jobState.jobFlags & refused)) return false;
  if (newPdev->jobState.jobFlags & JOB_PAGE_BEGUN) return false;
  newPdev->jobState.jobFlags |= JOB_PAGE_SETUP_PENDING;
  return true;
}

// Settings that follow the new DEVMODE once the job header is written.
bool TakeNewPageSettings(Pdev* oldPdev, Pdev* newPdev) {
  auto saved = std::make_unique<BYTE[]>(FULL_SETTINGS_BUFFER_BYTES);
  std::memcpy(saved.get(), newPdev->settings, FULL_SETTINGS_BUFFER_BYTES);
  PDEVMODEW fresh = reinterpret_cast<PDEVMODEW>(saved.get());
  std::memcpy(newPdev->settings, oldPdev->settings, FULL_SETTINGS_BUFFER_BYTES);
  PDEVMODEW target = PdevDevmode(newPdev);
  for (WORD id : {WORD(7), WORD(8), WORD(9), WORD(10), WORD(13)}) {
    SHORT value = static_cast<SHORT>(GetSettingAs(fresh, newPdev->printerData, id, SETTING_TYPE_SHORT));
    if (SetSettingAs(target, newPdev->printerData, id, SETTING_TYPE_SHORT, static_cast<int>(value)) != 0)
      return false;
  }
  auto* form = reinterpret_cast<const WCHAR*>(GetSettingAs(fresh, newPdev->printerData, 19, SETTING_TYPE_TEXT));
  if (SetSettingAs(target, newPdev->printerData, 19, SETTING_TYPE_TEXT, form ? form : u"") != 0) return false;
  if (!oldPdev->jobOptions.outputFollowsDocument) {
    ReleasePaperGeometry(&newPdev->outputPaper);
    newPdev->outputPaper = oldPdev->outputPaper;
    oldPdev->outputPaper.record = nullptr;
  }
  return true;
}

}  // namespace

Pdev* EnablePdevImpl(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                     ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName,
                     HANDLE printer) {
  if (!gdiInfo || !devInfo || !hdev || !printer) return nullptr;

  HANDLE heap = HeapCreate(0, PDEV_HEAP_INITIAL, 0);
  if (!heap) return nullptr;
  auto* pdev = static_cast<Pdev*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(Pdev)));
  if (!pdev) {
    HeapDestroy(heap);
    return nullptr;
  }
  std::memset(pdev, 0, sizeof(Pdev));
  pdev->heap = heap;
  pdev->printer = printer;
  pdev->hdev = hdev;

  if (!LoadDeviceDataModule(GetModuleInstance())) {
    HeapDestroy(heap);
    return nullptr;
  }

  MarginTail tail{};
  const bool haveTail = TakeMarginTail(devmode, &tail);

  EnterModelDatabaseLock();
  bool opened = false;
  pdev->modelStream = static_cast<DddStream*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, MODEL_STREAM_BYTES));
  pdev->partnerStream = static_cast<DddStream*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, MODEL_STREAM_BYTES));
  if (pdev->modelStream && pdev->partnerStream) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed) {
      auto* info = static_cast<DRIVER_INFO_2W*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, needed));
      if (info) {
        if (GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
            info->pDataFile)
          opened = DddOpenFiles(info->pDataFile, pdev->modelStream, pdev->partnerStream) == DDD_OK;
        HeapFree(heap, 0, info);
      }
    }
  }
  if (!opened) {
    FreePdevResources(pdev);
    LeaveModelDatabaseLock();
    ReleaseDeviceDataModule();
    return nullptr;
  }
  LeaveModelDatabaseLock();

  // The printer's own fonts; a model without them (or with a damaged font
  // record) leaves the PDEV without device fonts and goes on.
  LoadDeviceFontCatalog(pdev);

  if (!PdevInit(pdev, devmode, deviceName) || !FillGdiInfo(pdev, haveTail ? &tail : nullptr, gdiInfoSize, gdiInfo) ||
      !FillDevInfo(pdev, devInfoSize, devInfo)) {
    if (pdev->palette) EngDeletePalette(pdev->palette);
    FreePdevResources(pdev);
    ReleaseDeviceDataModule();
    return nullptr;
  }

  if (patterns && patternCount) std::memset(patterns, 0, patternCount * sizeof(HSURF));

  LPWSTR key = nullptr;
  WORD length = 0;
  if (DddReadTableString(pdev->modelStream, kMachineKeyTable, 0, &key, &length) == DDD_OK && key) {
    SetDriverRegistryKey(key);
  }
  DddFreeBuffer(key);
  return pdev;
}

BOOL PdevInit(Pdev* pdev, const DEVMODEW* devmode, LPCWSTR deviceName) {
  pdev->ddiFlags = 0;
  pdev->signature = PDEV_SIGNATURE;
  pdev->signature2 = PDEV_SIGNATURE;

  pdev->printerData = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, PRINTER_DATA_BLOCK_BYTES));
  if (!pdev->printerData) return FALSE;
  ModelHandle* model = ModelHandleFromStreams(pdev->modelStream, pdev->partnerStream);
  if (!model) return FALSE;
  struct HandleFree {
    ModelHandle* handle;
    ~HandleFree() { ModelHandleFree(handle); }
  } release{model};
  if (!LoadPrinterDataBlock(pdev->printer, pdev->printerData, model)) return FALSE;

  if (!TakeDevmode(pdev, model, devmode, deviceName)) return FALSE;
  // The settings extension stays empty until the user-interface library
  // hands over its settings buffer by private escape.
  std::memset(pdev->settings + DRIVER_DEVMODE_BYTES, 0, SETTINGS_EXTENSION_BYTES);

  if (!ComputePaperGeometry(pdev)) return FALSE;

  pdev->copies = static_cast<DWORD>(GetPdevSettingShort(pdev, kCopies));
  // The stored table, else the defaults of the model this PDEV already
  // has open (ReadFontSubTable would open the printer's model once more).
  pdev->fontSubstitution = ReadStoredFontSubTable(pdev->printer);
  if (!pdev->fontSubstitution) pdev->fontSubstitution = ReadFontSubDefaults(model);
  if (!pdev->fontSubstitution) return FALSE;

  const LONG dpi = GetPdevSettingShort(pdev, kResolution);
  const LONG scale = GetPdevScale(pdev);
  pdev->logicalResolution = static_cast<DWORD>(dpi * scale / 100);
  pdev->jobValues.jobControl = ModelJobControlKind(pdev->modelStream) == 2 ? 1 : 0;
  return TRUE;
}

void CompletePdevImpl(Pdev* pdev, HDEV hdev) {
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  pdev->hdev = hdev;
}

HSURF EnableSurfaceImpl(Pdev* pdev) {
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD dpi = static_cast<WORD>(GetPdevSettingShort(pdev, kResolution));
  const PaperGeometry& paper = pdev->documentPaper;
  SIZEL size{};
  size.cx = static_cast<LONG>(InternalUnitsToDots(paper.right > paper.left ? paper.right - paper.left : 0, dpi));
  size.cy = static_cast<LONG>(InternalUnitsToDots(paper.bottom > paper.top ? paper.bottom - paper.top : 0, dpi));
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (!surface) return nullptr;
  EngAssociateSurface(surface, pdev->hdev, kSurfaceHooks);
  pdev->surface = surface;
  return surface;
}

void DisableSurfaceImpl(Pdev* pdev) {
  if (!IsValidPdev(pdev)) return;
  if (pdev->surface) EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL ResetPdevImpl(Pdev* oldPdev, Pdev* newPdev) {
  if (!IsValidPdev(oldPdev) || !IsValidPdev(newPdev) || !CarryOverJobState(oldPdev, newPdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(oldPdev->ddiFlags & DDI_DOCUMENT_STARTED) && oldPdev->jobStartMarker == 0) {
    std::memcpy(newPdev->settingsSnapshot, oldPdev->settingsSnapshot, sizeof newPdev->settingsSnapshot);
    return TRUE;
  }

  // The running job moves into the new PDEV.
  newPdev->jobOptions = oldPdev->jobOptions;
  std::memcpy(newPdev->jobOptionsRest, oldPdev->jobOptionsRest, sizeof newPdev->jobOptionsRest);
  newPdev->layout = oldPdev->layout;
  newPdev->jobState = oldPdev->jobState;
  newPdev->outputChannel = oldPdev->outputChannel;
  newPdev->jobValues = oldPdev->jobValues;
  newPdev->escapeState = oldPdev->escapeState;
  newPdev->colorCorrection = oldPdev->colorCorrection;
  newPdev->imageWork = oldPdev->imageWork;
  newPdev->rotationBuffer = oldPdev->rotationBuffer;
  newPdev->moduleSlots[0] = oldPdev->moduleSlots[0];
  newPdev->moduleSlots[1] = oldPdev->moduleSlots[1];
  // The escapes' blocks and the fax list now belong to the new PDEV.
  FreeEscapeStore(newPdev);
  newPdev->jobHeaderTable = oldPdev->jobHeaderTable;
  newPdev->escapeData = oldPdev->escapeData;
  oldPdev->colorCorrection = nullptr;
  oldPdev->escapeData = nullptr;
  oldPdev->jobHeaderTable = nullptr;
  std::memset(oldPdev->jobValues.fax, 0, sizeof oldPdev->jobValues.fax);
  oldPdev->imageWork = nullptr;
  oldPdev->rotationBuffer = nullptr;
  oldPdev->moduleSlots[0] = oldPdev->moduleSlots[1] = nullptr;

  bool ok = true;
  if (oldPdev->jobState.jobFlags & JOB_HEADER_WRITTEN) {
    ok = TakeNewPageSettings(oldPdev, newPdev);
  } else {
    std::memcpy(newPdev->settings + DRIVER_DEVMODE_BYTES, oldPdev->settings + DRIVER_DEVMODE_BYTES,
                SETTINGS_EXTENSION_BYTES);
    // A running fax job keeps its fax settings.
    if (oldPdev->jobValues.jobControl &&
        FaxCopySettings(PdevDevmode(newPdev), newPdev->printerData, PdevDevmode(oldPdev), oldPdev->printerData) != 0)
      ok = false;
  }
  newPdev->ddiFlags |= DDI_DOCUMENT_CARRIED_OVER | (oldPdev->ddiFlags & DDI_FLAGS_CARRIED_OVER);
  if (!ok || !JobRequestPageSetup(oldPdev, newPdev)) return FALSE;
  std::memcpy(newPdev->settingsSnapshot, oldPdev->settingsSnapshot, sizeof newPdev->settingsSnapshot);
  return TRUE;
}

void DisablePdevImpl(Pdev* pdev) {
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  if (pdev->palette) EngDeletePalette(pdev->palette);
  pdev->palette = nullptr;
  ReleaseDrawingState(pdev);
  // A document that never ended leaves its colour correction behind.
  if (pdev->colorCorrection) {
    ColorCorrection* correction = PdevColorCorrection(pdev);
    DestroyColorCorrection(&correction);
    pdev->colorCorrection = nullptr;
  }
  ResetDownloadFontCache(pdev);
  FreePdevResources(pdev);
  ReleaseDeviceDataModule();
}

void FreePdevResources(Pdev* pdev) {
  if (!pdev) return;
  HANDLE heap = pdev->heap;
  FreeEscapeStore(pdev);
  FaxFreeDestinations(pdev);
  if (pdev->fontSubstitution) GlobalFree(pdev->fontSubstitution);
  pdev->fontSubstitution = nullptr;
  if (pdev->printerData) HeapFree(heap, 0, pdev->printerData);
  pdev->printerData = nullptr;
  if (pdev->modelStream && pdev->partnerStream) DddCloseFiles(pdev->modelStream, pdev->partnerStream);
  ReleasePaperGeometry(&pdev->outputPaper);
  ReleasePaperGeometry(&pdev->documentPaper);
  // The signature goes with the PDEV: a stale pointer no longer passes.
  pdev->signature = pdev->signature2 = 0;
  HeapDestroy(heap);
}

// ---- Settings of the PDEV -----------------------------------------------------------------

bool IsValidPdev(const Pdev* pdev) {
  return pdev && pdev->signature == PDEV_SIGNATURE && pdev->signature2 == PDEV_SIGNATURE;
}

LONG GetPdevSettingLong(Pdev* pdev, WORD settingId) {
  SETTING_VALUE value = 0;
  WORD type = 0;
  DWORD length = 0;
  DeviceDataGetValue(settingId, PdevDevmode(pdev), pdev->printerData, &type, &length, &value);
  LONG result = 0;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

SHORT GetPdevSettingShort(Pdev* pdev, WORD settingId) {
  SETTING_VALUE value = 0;
  WORD type = 0;
  DWORD length = 0;
  DeviceDataGetValue(settingId, PdevDevmode(pdev), pdev->printerData, &type, &length, &value);
  SHORT result = 0;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

LPCWSTR GetPdevSettingString(Pdev* pdev, WORD settingId) {
  SETTING_VALUE value = 0;
  WORD type = 0;
  DWORD length = 0;
  if (DeviceDataGetValue(settingId, PdevDevmode(pdev), pdev->printerData, &type, &length, &value) != DEVICE_DATA_OK ||
      type != SETTING_TYPE_TEXT)
    return nullptr;
  LPCWSTR text = nullptr;
  std::memcpy(&text, &value, sizeof text);
  return text;
}

LONG GetPdevScale(Pdev* pdev) {
  const LONG scale = GetPdevSettingShort(pdev, kScale);
  return scale > 0 ? scale : 100;
}

LONGLONG GetPdevEffective(Pdev* pdev, WORD settingId) {
  return GetEffectiveSetting(PdevDevmode(pdev), pdev->printerData, settingId);
}
