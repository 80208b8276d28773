// The life of a printer DC: the rendering library loaded and enabled once
// per driver file, the PDEV enabled with the DC's DEVMODE, completed and
// surfaced (CreateDCW / CreateICW), handed on to a new PDEV (ResetDCW), and
// disabled in reverse order (DeleteDC), with the document events of the
// printer interface DLL around each step.
#include <cstddef>
#include <cstring>
#include <map>

#include "gdi/ddi-objects.h"
#include "gdi/gdi-draw-objects.h"
#include "gdi/printer-dc.h"
#include "win/errors.h"
#include "win/spooler.h"

namespace kemaro::platform::gdi {
namespace {

// The engine version GDI announces to DrvEnableDriver: that of Windows XP
// and later.
constexpr ULONG kEngineVersion = 0x00030100;
// The oldest driver version GDI accepts.
constexpr ULONG kOldestDriverVersion = 0x00020000;
// The most DRVFN entries read from a driver's table.
constexpr ULONG kMostFunctions = 1024;
// The smallest DEVMODE taken: up to and with dmFields.
constexpr size_t kSmallestDevmode = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

std::mutex& libraries_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The loaded rendering libraries by driver file.
std::map<std::u16string, std::shared_ptr<RenderingLibrary>>& libraries() {
  static std::map<std::u16string, std::shared_ptr<RenderingLibrary>> table;
  return table;
}

template <typename F>
F export_of(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads and enables the rendering library `path`, or takes one more use of
// it when it is loaded already.
std::shared_ptr<RenderingLibrary> acquire_library(const std::u16string& path) {
  std::lock_guard lock(libraries_mutex());
  auto& table = libraries();
  if (auto it = table.find(path); it != table.end()) {
    ++it->second->users;
    return it->second;
  }
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto enable = export_of<BOOL (*)(ULONG, ULONG, DRVENABLEDATA*)>(module, "DrvEnableDriver");
  DRVENABLEDATA data{};
  if (!enable || !enable(kEngineVersion, sizeof data, &data) || data.iDriverVersion < kOldestDriverVersion ||
      (data.c && !data.pdrvfn)) {
    FreeLibrary(module);
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return nullptr;
  }
  auto library = std::make_shared<RenderingLibrary>();
  library->path = path;
  library->module = module;
  for (ULONG i = 0; i < data.c && i < kMostFunctions; ++i) {
    const DRVFN& entry = data.pdrvfn[i];
    if (entry.iFunc < kDdiIndexes) library->functions[entry.iFunc] = entry.pfn;
    library->table.push_back(entry);
  }
  // DrvDisableDriver may be an export only, outside the table.
  if (!library->functions[INDEX_DrvDisableDriver])
    library->functions[INDEX_DrvDisableDriver] = export_of<PFN>(module, "DrvDisableDriver");
  const ULONG required[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                            INDEX_DrvEnableSurface, INDEX_DrvDisableSurface};
  for (ULONG index : required) {
    if (!library->functions[index]) {
      if (auto disable = library->get<void (*)()>(INDEX_DrvDisableDriver)) disable();
      FreeLibrary(module);
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  library->users = 1;
  table[path] = library;
  return library;
}

// Gives a use of a rendering library back; the last one disables and frees it.
void release_library(std::shared_ptr<RenderingLibrary>& library) {
  if (!library) return;
  std::lock_guard lock(libraries_mutex());
  if (--library->users == 0) {
    if (auto disable = library->get<void (*)()>(INDEX_DrvDisableDriver)) disable();
    FreeLibrary(library->module);
    libraries().erase(library->path);
  }
  library.reset();
}

// A copy of a DEVMODE within its own sizes; empty when it is too small to be
// one.
std::vector<BYTE> copy_devmode(const DEVMODEW* devmode) {
  if (!devmode || devmode->dmSize < kSmallestDevmode) return {};
  const size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
  const auto* bytes = reinterpret_cast<const BYTE*>(devmode);
  std::vector<BYTE> copy(bytes, bytes + size);
  // The driver may read the whole public part: pad a short one with zeros.
  if (devmode->dmSize < sizeof(DEVMODEW)) {
    std::vector<BYTE> padded(sizeof(DEVMODEW) + devmode->dmDriverExtra, 0);
    std::memcpy(padded.data(), bytes, devmode->dmSize);
    std::memcpy(padded.data() + sizeof(DEVMODEW), bytes + devmode->dmSize, devmode->dmDriverExtra);
    reinterpret_cast<DEVMODEW*>(padded.data())->dmSize = sizeof(DEVMODEW);
    return padded;
  }
  return copy;
}

// The printer's default DEVMODE, through its interface DLL.
std::vector<BYTE> default_devmode(HANDLE printer, std::u16string& name) {
  LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
  if (size < static_cast<LONG>(kSmallestDevmode)) return {};
  std::vector<BYTE> buffer(static_cast<size_t>(size));
  auto* out = reinterpret_cast<DEVMODEW*>(buffer.data());
  if (DocumentPropertiesW(nullptr, printer, name.data(), out, nullptr, DM_OUT_BUFFER) < 0) return {};
  if (size_t{out->dmSize} + out->dmDriverExtra > buffer.size()) return {};
  return copy_devmode(out);
}

// The driver and interface files of the printer.
bool driver_files(HANDLE printer, std::u16string& driver_path, std::u16string& config_path) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  if (!info->pDriverPath || !info->pDriverPath[0]) return false;
  driver_path = info->pDriverPath;
  config_path = info->pConfigFile ? info->pConfigFile : u"";
  return true;
}

// Enables a PDEV for `dc` with `devmode` and completes it; false when the
// driver refuses.
bool enable_pdev(PrinterDc& dc, std::vector<BYTE>& devmode, DHPDEV& pdev, HDEV& device, GDIINFO& gdi_info,
                 DEVINFO& dev_info) {
  auto enable = dc.ddi<DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                                  HANDLE)>(INDEX_DrvEnablePDEV);
  auto complete = dc.ddi<void (*)(DHPDEV, HDEV)>(INDEX_DrvCompletePDEV);
  device = ddi::create_device(dc.driver->table.data(), static_cast<ULONG>(dc.driver->table.size()));
  HSURF patterns[HS_DDI_MAX] = {};
  gdi_info = GDIINFO{};
  dev_info = DEVINFO{};
  std::u16string name = dc.printer_name;
  std::u16string address = dc.printer_name;
  SetLastError(ERROR_SUCCESS);
  pdev = enable(devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()), address.data(), HS_DDI_MAX,
                patterns, sizeof gdi_info, reinterpret_cast<ULONG*>(&gdi_info), sizeof dev_info, &dev_info, device,
                name.data(), dc.printer);
  if (!pdev) {
    ddi::delete_device(device);
    device = nullptr;
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ddi::set_device_pdev(device, pdev);
  complete(pdev, device);
  return true;
}

// Surfaces the DC's PDEV; false when the driver gives no surface.
bool enable_surface(PrinterDc& dc) {
  auto enable = dc.ddi<HSURF (*)(DHPDEV)>(INDEX_DrvEnableSurface);
  dc.surface = enable(dc.pdev);
  if (!dc.surface) return false;
  dc.surface_object = EngLockSurface(dc.surface);
  return dc.surface_object != nullptr;
}

void disable_surface(PrinterDc& dc) {
  if (dc.surface_object) EngUnlockSurface(dc.surface_object);
  dc.surface_object = nullptr;
  if (dc.surface) dc.ddi<void (*)(DHPDEV)>(INDEX_DrvDisableSurface)(dc.pdev);
  dc.surface = nullptr;
}

void disable_pdev(PrinterDc& dc) {
  if (dc.pdev) dc.ddi<void (*)(DHPDEV)>(INDEX_DrvDisablePDEV)(dc.pdev);
  dc.pdev = nullptr;
  if (dc.device) ddi::delete_device(dc.device);
  dc.device = nullptr;
}

// Everything a DC holds of its libraries and its printer, given back.
void release_all(PrinterDc& dc) {
  disable_surface(dc);
  disable_pdev(dc);
  release_library(dc.driver);
  if (dc.ui_module) FreeLibrary(dc.ui_module);
  dc.ui_module = nullptr;
  dc.document_event = nullptr;
  if (dc.printer) ClosePrinter(dc.printer);
  dc.printer = nullptr;
}

// The DEVMODE a PRE event handed back (through its output pointer), copied.
std::vector<BYTE> devmode_from_event(PDEVMODEW given) { return given ? copy_devmode(given) : std::vector<BYTE>(); }

}  // namespace

int PrinterDc::event(HDC hdc, int code, ULONG cb_in, PVOID in, ULONG cb_out, PVOID out) {
  if (!document_event) return DOCUMENTEVENT_UNSUPPORTED;
  return document_event(printer, hdc, code, cb_in, in, cb_out, out);
}

std::shared_ptr<PrinterDc> find_printer_dc(HDC hdc) {
  GdiLock lock(gdi_mutex());
  return std::dynamic_pointer_cast<PrinterDc>(lookup_object(hdc));
}

HDC create_printer_dc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* devmode, bool information_only) {
  // The printer is named by the device; CreateDCW(NULL, printer) and
  // CreateDCW(u"WINSPOOL", printer) are the usual forms.
  LPCWSTR name = device && device[0] ? device : driver;
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_shared<PrinterDc>();
  dc->information_only = information_only;
  dc->printer_name = name;
  {
    std::u16string open_name = dc->printer_name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(open_name.data(), &dc->printer, &defaults)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
  }
  std::u16string driver_path, config_path;
  if (!driver_files(dc->printer, driver_path, config_path)) {
    release_all(*dc);
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  std::lock_guard dc_lock(dc->lock);

  // The interface DLL stays loaded as long as the DC, for its events.
  if (!config_path.empty()) {
    dc->ui_module = LoadLibraryW(config_path.c_str());
    if (dc->ui_module) dc->document_event = export_of<PFN_DrvDocumentEvent>(dc->ui_module, "DrvDocumentEvent");
  }

  // CREATEDCPRE: the DLL may hand back the DEVMODE the PDEV is to get.
  PDEVMODEW from_event = nullptr;
  bool pre_raised = false;
  if (dc->document_event) {
    std::u16string event_device = dc->printer_name;
    DOCEVENT_CREATEDCPRE in{nullptr, event_device.data(), const_cast<PDEVMODEW>(devmode), information_only};
    SetLastError(ERROR_SUCCESS);
    if (dc->event(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof from_event, &from_event) ==
        DOCUMENTEVENT_FAILURE) {
      DWORD error = GetLastError();
      release_all(*dc);
      SetLastError(error == ERROR_SUCCESS ? ERROR_CANCELLED : error);
      return nullptr;
    }
    pre_raised = true;
  }
  dc->devmode = devmode_from_event(from_event);
  if (dc->devmode.empty()) dc->devmode = copy_devmode(devmode);
  if (dc->devmode.empty() && devmode && devmode->dmSize < kSmallestDevmode) {
    if (pre_raised) dc->event(nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof from_event, &from_event, 0, nullptr);
    release_all(*dc);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dc->devmode.empty()) dc->devmode = default_devmode(dc->printer, dc->printer_name);

  // Everything the DDI needs, in GDI's order.
  auto fail = [&](DWORD error) -> HDC {
    if (pre_raised) dc->event(nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof from_event, &from_event, 0, nullptr);
    release_all(*dc);
    SetLastError(error);
    return nullptr;
  };
  dc->driver = acquire_library(driver_path);
  if (!dc->driver) return fail(GetLastError());
  if (!enable_pdev(*dc, dc->devmode, dc->pdev, dc->device, dc->gdi_info, dc->dev_info)) return fail(GetLastError());
  if (!enable_surface(*dc)) return fail(ERROR_INVALID_PARAMETER);

  HDC hdc;
  {
    GdiLock lock(gdi_mutex());
    reselect(dc->brush, stock_brush(WHITE_BRUSH));
    reselect(dc->palette, default_palette());
    reselect(dc->pen, stock_drawing_object(BLACK_PEN));
    reselect(dc->font, stock_drawing_object(SYSTEM_FONT));
    hdc = static_cast<HDC>(insert_object(dc));
  }
  // CREATEDCPOST gets the pointer CREATEDCPRE handed back, to free it.
  if (pre_raised) dc->event(hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof from_event, &from_event, 0, nullptr);
  return hdc;
}

BOOL delete_printer_dc(HDC hdc, const std::shared_ptr<PrinterDc>& dc) {
  {
    std::lock_guard dc_lock(dc->lock);
    if (dc->closed) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // A document still open is aborted, as when the application ends it.
    if (dc->state != PrinterDc::State::idle) abort_document(hdc, *dc);
    dc->event(hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    release_all(*dc);
    dc->closed = true;
  }
  GdiLock lock(gdi_mutex());
  reselect(dc->brush, std::shared_ptr<Brush>());
  reselect(dc->palette, std::shared_ptr<Palette>());
  reselect(dc->pen, std::shared_ptr<GdiObject>());
  reselect(dc->font, std::shared_ptr<GdiObject>());
  dc->saved.clear();
  remove_object(hdc);
  return TRUE;
}

HDC reset_printer_dc(HDC hdc, PrinterDc& dc, const DEVMODEW* devmode) {
  if (dc.state == PrinterDc::State::page) {
    // A page in progress keeps its DEVMODE.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PDEVMODEW app = const_cast<PDEVMODEW>(devmode);
  PDEVMODEW from_event = nullptr;
  bool pre_raised = false;
  if (dc.document_event) {
    if (dc.event(hdc, DOCUMENTEVENT_RESETDCPRE, sizeof app, &app, sizeof from_event, &from_event) ==
        DOCUMENTEVENT_FAILURE) {
      SetLastError(ERROR_CANCELLED);
      return nullptr;
    }
    pre_raised = true;
  }
  std::vector<BYTE> new_devmode = devmode_from_event(from_event);
  if (new_devmode.empty()) new_devmode = copy_devmode(devmode);
  if (new_devmode.empty()) new_devmode = dc.devmode;
  auto post = [&] {
    if (pre_raised) dc.event(hdc, DOCUMENTEVENT_RESETDCPOST, sizeof from_event, &from_event, 0, nullptr);
  };

  // A new PDEV, handed the old one's state by DrvResetPDEV; the old one is
  // then disabled and the new one surfaced.
  DHPDEV pdev = nullptr;
  HDEV device = nullptr;
  GDIINFO gdi_info{};
  DEVINFO dev_info{};
  if (!enable_pdev(dc, new_devmode, pdev, device, gdi_info, dev_info)) {
    post();
    return nullptr;
  }
  auto reset = dc.ddi<BOOL (*)(DHPDEV, DHPDEV)>(INDEX_DrvResetPDEV);
  SetLastError(ERROR_SUCCESS);
  if (reset && !reset(dc.pdev, pdev)) {
    dc.ddi<void (*)(DHPDEV)>(INDEX_DrvDisablePDEV)(pdev);
    ddi::delete_device(device);
    post();
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  disable_surface(dc);
  disable_pdev(dc);
  dc.pdev = pdev;
  dc.device = device;
  dc.gdi_info = gdi_info;
  dc.dev_info = dev_info;
  dc.device_faces.clear();
  dc.device_faces_loaded = false;
  dc.devmode = std::move(new_devmode);
  bool surfaced = enable_surface(dc);
  post();
  if (!surfaced) {
    // Without a surface the DC can no longer print.
    dc.job_failed = true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return hdc;
}

}  // namespace kemaro::platform::gdi
