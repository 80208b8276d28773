// The binding to kemarodm: use counts, lazy entry points, and the guard
// around dma_GetValue that turns offsets into pointers.
#include "kemaro/drvcore/devdata-binding.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/trace-log.h"

namespace {

using kemaro::devdata::kDevmodeBytes;
using kemaro::devdata::kExtensionBytes;
using kemaro::devdata::kPrinterDataBytes;
using kemaro::devdata::kTypeLogFont;
using kemaro::devdata::kTypeText;

// Process-wide state of this driver library. Loads and releases take the
// lock exclusively; calls into kemarodm hold it shared, so the module cannot
// be unloaded under a call in flight.
struct DeviceDataModule {
  std::shared_mutex lock;
  WORD users = 0;
  HMODULE module = nullptr;
  std::atomic<PFN_dma_GetValue> getValue{nullptr};
  std::atomic<PFN_dma_SetValue> setValue{nullptr};
};

DeviceDataModule& Binding() {
  static DeviceDataModule binding;
  return binding;
}

// Resolves an entry point on first use (shared lock held). Two threads
// binding at once store the same value.
template <class Function>
Function Bind(const DeviceDataModule& binding, std::atomic<Function>& slot, const char* name) {
  Function bound = slot.load(std::memory_order_acquire);
  if (bound || !binding.module) return bound;
  bound = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(binding.module, name)));
  if (bound) slot.store(bound, std::memory_order_release);
  return bound;
}

// The start and size of the buffer a text or record of `place` lies in.
struct PlaceBuffer {
  BYTE* start;
  size_t size;
};

PlaceBuffer BufferOfPlace(SHORT place, PDEVMODEW pDevmode, LPVOID pPrinterData) {
  auto* devmode = reinterpret_cast<BYTE*>(pDevmode);
  switch (place) {
    case 0:
      return {devmode, kDevmodeBytes};
    case 1:
      return {devmode ? devmode + kDevmodeBytes : nullptr, kExtensionBytes};
    default:
      return {static_cast<BYTE*>(pPrinterData), kPrinterDataBytes};
  }
}

WORD ReportFault(PWORD pwType) {
  if (pwType) *pwType = 1;
  return DEVICE_DATA_FAILED;
}

}  // namespace

BOOL LoadDeviceDataModule(HINSTANCE hInstance) {
  DeviceDataModule& binding = Binding();
  std::unique_lock guard(binding.lock);
  if (binding.module) {
    if (binding.users == 0xFFFF) return FALSE;
    ++binding.users;
    return TRUE;
  }
  if (!hInstance) return FALSE;

  WCHAR directory[DRIVER_PATH_CHARS] = {};
  if (!GetDriverDirectory(directory, sizeof directory)) return FALSE;
  WCHAR name[DRIVER_PATH_CHARS + 1] = {};
  if (LoadStringW(hInstance, IDS_DEVICE_DATA_MODULE, name, DRIVER_PATH_CHARS + 1) <= 0) return FALSE;
  std::u16string path = std::u16string(directory) + name;

  // Only a module that really loaded counts a user.
  binding.module = LoadLibraryW(path.c_str());
  if (!binding.module) return FALSE;
  binding.users = 1;
  return TRUE;
}

void ReleaseDeviceDataModule() {
  DeviceDataModule& binding = Binding();
  std::unique_lock guard(binding.lock);
  if (binding.users == 0) return;
  if (--binding.users > 0) return;
  binding.getValue.store(nullptr);
  binding.setValue.store(nullptr);
  if (binding.module) FreeLibrary(binding.module);
  binding.module = nullptr;
}

WORD DeviceDataGetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType, PDWORD pdwLength,
                        LPVOID pValue) {
  DeviceDataModule& binding = Binding();
  std::shared_lock guard(binding.lock);
  PFN_dma_GetValue getValue = Bind(binding, binding.getValue, "dma_GetValue");
  if (!getValue) return DEVICE_DATA_FAILED;

  SHORT place = 0;
  WORD status;
  try {
    status = getValue(wFuncID, pDevmode, pPrinterData, pwType, pdwLength, pValue, &place);
  } catch (...) {
    TracePrintf(DMA_GETVALUE_FAULT_FORMAT, wFuncID);
    return ReportFault(pwType);
  }
  if (status != DEVICE_DATA_OK || !pwType || !pValue || !pdwLength) return status;
  if (*pwType != kTypeText && *pwType != kTypeLogFont) return status;

  // A text or record comes back as its offset within its place: the pointer
  // is taken only when the field lies inside the caller's buffer.
  ULONGLONG offset = 0;
  memcpy(&offset, pValue, sizeof offset);
  PlaceBuffer buffer = BufferOfPlace(place, pDevmode, pPrinterData);
  if (!buffer.start || offset > buffer.size || *pdwLength > buffer.size - offset)
    return ReportFault(pwType);
  BYTE* pointer = buffer.start + offset;
  memcpy(pValue, &pointer, sizeof pointer);
  return status;
}

WORD DeviceDataSetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD wType, DWORD dwLength,
                        LPCVOID pValue) {
  DeviceDataModule& binding = Binding();
  std::shared_lock guard(binding.lock);
  PFN_dma_SetValue setValue = Bind(binding, binding.setValue, "dma_SetValue");
  if (!setValue) return DEVICE_DATA_FAILED;
  return setValue(wFuncID, pDevmode, pPrinterData, wType, dwLength, pValue);
}
