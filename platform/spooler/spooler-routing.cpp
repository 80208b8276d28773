// Calls that reach the printer interface DLL of a printer's driver (its
// configuration file), as the spooler routes them on Windows:
//
//   DocumentPropertiesW      -> DrvDocumentPropertySheets(NULL, header), or
//                               with DM_PROMPT the property sheet host
//                               (compstui's CommonPropertySheetUIW) with the
//                               spooler's own outer step as its callback,
//                               which adds DrvDocumentPropertySheets and
//                               titles the sheet "<printer> Printing
//                               Preferences" (printui's string 15380);
//                               DrvDocumentProperties when the DLL has no
//                               DrvDocumentPropertySheets
//   AdvancedDocumentProperties -> the same with DM_ADVANCED
//   PrinterPropertiesW       -> the host with DrvDevicePropertySheets and a
//                               DEVICEPROPERTYHEADER (DPS_NOPERMISSION when
//                               the handle may not administer the printer)
//   DeviceCapabilitiesW      -> DrvDeviceCapabilities
//   AddPrinter, DeletePrinter -> DrvPrinterEvent (INITIALIZE, DELETE)
//
// The configuration file is loaded with LoadLibraryW from the driver
// directory for each call and freed afterwards.
#include <cstring>
#include <optional>

#include "core/utf.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-text.h"
#include "win/compstui.h"
#include "win/modules.h"
#include "win/resources.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

constexpr LONG kIdOk = 1;
constexpr LONG kIdCancel = 2;
constexpr DWORD kGdiError = 0xFFFFFFFFu;

// The host's entry point: CommonPropertySheetUIW(owner, callback, lParam,
// result).
using HostEntry = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

// A loaded library, freed when it goes.
class Library {
 public:
  explicit Library(HMODULE module) : module_(module) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  Library(Library&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Function>
  Function proc(const char* name) const {
    // Through void*: an export has the type its caller declares.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// The configuration file of the printer's driver, loaded.
std::optional<Library> load_driver_ui(std::u16string_view printer_name, DWORD& error) {
  auto printer = load_printer(printer_name);
  if (!printer) {
    error = ERROR_INVALID_PRINTER_NAME;
    return std::nullopt;
  }
  auto driver = load_driver(printer->driver);
  if (!driver || driver->config_file.empty()) {
    error = ERROR_UNKNOWN_PRINTER_DRIVER;
    return std::nullopt;
  }
  std::u16string path = driver_file_path(driver->config_file);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    error = GetLastError();
    if (error == ERROR_SUCCESS) error = ERROR_MOD_NOT_FOUND;
    return std::nullopt;
  }
  return Library(module);
}

// A printer handle of the spooler's own for a call into the driver, closed
// when it goes.
class OwnHandle {
 public:
  explicit OwnHandle(std::u16string_view printer, DWORD access) {
    auto object = std::make_shared<SpoolerHandle>();
    object->printer = printer;
    object->access = access;
    handle_ = make_handle(std::move(object));
  }
  ~OwnHandle() { close_handle(handle_); }
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

LONG failed(DWORD error) {
  SetLastError(error);
  return -1;
}

// The name the driver is told: the caller's device name, else the printer's.
std::u16string device_name_for(const SpoolerHandle& handle, const WCHAR* device) {
  std::u16string name(wide_view(device));
  return name.empty() ? handle.printer : name;
}

// Runs compstui's CommonPropertySheetUIW.
LONG run_host(HWND window, PFNPROPSHEETUI callback, LPARAM lparam, DWORD* result) {
  HMODULE host_module = LoadLibraryW(u"compstui.dll");
  if (!host_module) return failed(ERROR_MOD_NOT_FOUND);
  Library host(host_module);
  auto host_entry = host.proc<HostEntry>("CommonPropertySheetUIW");
  if (!host_entry) return failed(ERROR_PROC_NOT_FOUND);
  return host_entry(window, callback, lparam, result);
}

// printui's "Printing Preferences", the caption text of a document
// defaults sheet.
std::u16string printing_preferences_text() {
  constexpr UINT kPrintingPreferences = 15380;
  std::u16string text = u"Printing Preferences";
  if (HMODULE printui = LoadLibraryW(u"printui.dll")) {
    WCHAR buffer[128] = {};
    if (int n = LoadStringW(printui, kPrintingPreferences, buffer, 128); n > 0)
      text.assign(buffer, static_cast<size_t>(n));
    FreeLibrary(printui);
  }
  return text;
}

// The spooler's outer step of a document sheet, as on Windows: it adds the
// driver's DrvDocumentPropertySheets under itself, titles the sheet, and
// takes the driver's result as its own.
struct OuterStep {
  PFN_DrvDocumentPropertySheets driver = nullptr;
  DOCUMENTPROPERTYHEADER* header = nullptr;
  std::u16string title;
};

LONG CALLBACK outer_step(PROPSHEETUI_INFO* info, LPARAM lparam) {
  if (!info) return -1;
  auto* outer = reinterpret_cast<OuterStep*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      info->Result = CPSUI_CANCEL;
      const LONG_PTR added =
          info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW,
                                reinterpret_cast<LPARAM>(reinterpret_cast<PFNPROPSHEETUI>(outer->driver)),
                                reinterpret_cast<LPARAM>(outer->header));
      return added ? 1 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      header->pTitle = outer->title.data();
      header->Flags = PSUIHDRF_EXACT_PTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<SETRESULT_INFO*>(lparam)->Result);
      return 1;
    default:
      return 1;
  }
}

// With `user_default`, a call without an input DEVMODE starts from the
// current user's own default DEVMODE of the printer when there is one, as
// the user's Printing Preferences left it; the driver sees it as the input.
LONG document_properties(HWND window, HANDLE printer, LPWSTR device, PDEVMODEW out, PDEVMODEW in, DWORD mode,
                         bool user_default) {
  auto object = find_printer_handle(printer);
  if (!object) return -1;
  auto record = load_printer(object->printer);
  if (!record) return failed(ERROR_PRINTER_DELETED);
  if ((mode & DM_OUT_BUFFER) && !out) return failed(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> user_devmode;
  if (user_default && mode != 0 && !((mode & DM_IN_BUFFER) && in)) {
    user_devmode = load_user_devmode(record->name);
    if (!user_devmode.empty()) {
      user_devmode = devmode_for_printer(user_devmode, record->name);
      in = reinterpret_cast<PDEVMODEW>(user_devmode.data());
      mode |= DM_IN_BUFFER;
    }
  }
  DWORD error = ERROR_SUCCESS;
  auto library = load_driver_ui(object->printer, error);
  if (!library) return failed(error);
  std::u16string name = device_name_for(*object, device);

  auto sheets = library->proc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
  if (!sheets) {
    auto properties = library->proc<PFN_DrvDocumentProperties>("DrvDocumentProperties");
    if (!properties) return failed(ERROR_PROC_NOT_FOUND);
    return properties(window, printer, name.data(), out, (mode & DM_IN_BUFFER) ? in : nullptr, mode);
  }

  // The size of the driver's DEVMODE first: the answer to fMode 0, and the
  // size of the caller's output buffer for the other calls.
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = name.data();
  LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  if (header.cbOut > 0) size = static_cast<LONG>(header.cbOut);
  if (mode == 0 || size <= 0) return size;

  header = DOCUMENTPROPERTYHEADER{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = name.data();
  header.pdmIn = (mode & DM_IN_BUFFER) ? in : nullptr;
  header.pdmOut = (mode & DM_OUT_BUFFER) ? out : nullptr;
  header.cbOut = static_cast<DWORD>(size);
  header.fMode = mode;
  if (mode & DM_PROMPT) {
    OuterStep outer;
    outer.driver = sheets;
    outer.header = &header;
    outer.title = name + u" " + printing_preferences_text();
    DWORD result = 0;
    if (run_host(window, outer_step, reinterpret_cast<LPARAM>(&outer), &result) < 0) return -1;
    return result == CPSUI_OK ? kIdOk : kIdCancel;
  }
  LONG result = sheets(nullptr, reinterpret_cast<LPARAM>(&header));
  return result > 0 ? kIdOk : -1;
}

// DeviceCapabilities answers that are arrays of fixed-width names, and the
// width of each in characters.
struct NameCapability {
  WORD capability;
  size_t width;
};
constexpr NameCapability kNameCapabilities[] = {
    {DC_PAPERNAMES, 64},     {DC_BINNAMES, 24},     {DC_FILEDEPENDENCIES, 64},
    {DC_PERSONALITY, 32},    {DC_MEDIAREADY, 64},   {DC_MEDIATYPENAMES, 64},
};

INT device_capabilities(std::u16string_view device, WORD capability, void* output, const DEVMODEW* devmode) {
  auto printer = load_printer(device);
  if (!printer) return failed(ERROR_INVALID_PRINTER_NAME);
  DWORD error = ERROR_SUCCESS;
  auto library = load_driver_ui(printer->name, error);
  if (!library) return failed(error);
  auto capabilities = library->proc<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities");
  if (!capabilities) return failed(ERROR_NOT_SUPPORTED);
  OwnHandle handle(printer->name, PRINTER_ACCESS_USE);
  std::u16string name(device);
  DWORD result = capabilities(handle.get(), name.data(), capability, output, const_cast<DEVMODEW*>(devmode));
  return result == kGdiError ? -1 : static_cast<INT>(result);
}

}  // namespace

namespace kemaro::platform::spooler {

bool send_printer_event(std::u16string_view printer, INT event, DWORD flags, DWORD& error) {
  auto library = load_driver_ui(printer, error);
  if (!library) return false;
  auto handler = library->proc<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  if (!handler) return true;
  std::u16string name(printer);
  SetLastError(ERROR_SUCCESS);
  if (handler(name.data(), event, flags, 0)) return true;
  error = GetLastError();
  if (error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
  return false;
}

std::vector<BYTE> driver_default_devmode(std::u16string_view printer) {
  OwnHandle handle(printer, PRINTER_ACCESS_USE);
  std::u16string name(printer);
  LONG size = document_properties(nullptr, handle.get(), name.data(), nullptr, nullptr, 0, false);
  if (size < static_cast<LONG>(offsetof(DEVMODEW, dmFormName))) return {};
  std::vector<BYTE> devmode(static_cast<size_t>(size));
  auto* out = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (document_properties(nullptr, handle.get(), name.data(), out, nullptr, DM_OUT_BUFFER, false) != kIdOk) return {};
  size_t used = devmode_size(out);
  if (used < offsetof(DEVMODEW, dmFormName) || used > devmode.size()) return {};
  devmode.resize(used);
  return devmode;
}

}  // namespace kemaro::platform::spooler

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  if (hPrinter) return document_properties(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode, true);
  // Without a handle the device name says which printer.
  HANDLE opened = nullptr;
  if (!OpenPrinterW(pDeviceName, &opened, nullptr)) return -1;
  LONG result = document_properties(hWnd, opened, pDeviceName, pDevModeOutput, pDevModeInput, fMode, true);
  DWORD error = GetLastError();
  ClosePrinter(opened);
  SetLastError(error);
  return result;
}

LONG WINAPI DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                PDEVMODEA pDevModeInput, DWORD fMode) {
  auto device = from_ansi(pDeviceName);
  LPWSTR wide_device = device ? device->data() : nullptr;
  LONG size = DocumentPropertiesW(hWnd, hPrinter, wide_device, nullptr, nullptr, 0);
  if (size <= 0) return size;
  // The ANSI DEVMODE is the wide one with narrow names.
  LONG narrowing = 2 * CCHDEVICENAME;
  if (fMode == 0) return size - narrowing;
  std::vector<BYTE> wide_in;
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) wide_in = devmode_to_wide(pDevModeInput);
  std::vector<BYTE> wide_out(static_cast<size_t>(size));
  auto* in = wide_in.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(wide_in.data());
  auto* out = (fMode & DM_OUT_BUFFER) && pDevModeOutput ? reinterpret_cast<PDEVMODEW>(wide_out.data()) : nullptr;
  DWORD mode = in ? fMode : fMode & ~DM_IN_BUFFER;
  LONG result = DocumentPropertiesW(hWnd, hPrinter, wide_device, out, in, mode);
  if (result == kIdOk && out) {
    auto ansi = devmode_to_ansi(wide_out);
    std::memcpy(pDevModeOutput, ansi.data(), std::min<size_t>(ansi.size(), static_cast<size_t>(size - narrowing)));
  }
  return result;
}

BOOL WINAPI PrinterPropertiesW(HWND hWnd, HANDLE hPrinter) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (!load_printer(object->printer)) {
    SetLastError(ERROR_PRINTER_DELETED);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  auto library = load_driver_ui(object->printer, error);
  if (!library) {
    SetLastError(error);
    return FALSE;
  }
  auto sheets = library->proc<PFN_DrvDevicePropertySheets>("DrvDevicePropertySheets");
  if (!sheets) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  std::u16string name = object->printer;
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  // A user who may not change the printer sees its settings read-only.
  header.Flags = (object->access & PRINTER_ACCESS_ADMINISTER) ? 0 : DPS_NOPERMISSION;
  header.hPrinter = hPrinter;
  header.pszPrinterName = name.data();
  DWORD result = 0;
  if (run_host(hWnd, reinterpret_cast<PFNPROPSHEETUI>(sheets), reinterpret_cast<LPARAM>(&header), &result) < 0)
    return FALSE;
  return TRUE;
}

LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                        PDEVMODEW pDevModeInput) {
  if (!pDevModeOutput) return DocumentPropertiesW(hWnd, hPrinter, pDeviceName, nullptr, nullptr, 0);
  DWORD mode = DM_OUT_BUFFER | DM_PROMPT | DM_ADVANCED | (pDevModeInput ? DM_IN_BUFFER : 0u);
  LONG result = DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, mode);
  if (result == kIdOk) return 1;
  if (result == kIdCancel) return 0;
  return result;
}

INT WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode) {
  if (!pDevice || !*pDevice) return failed(ERROR_INVALID_PRINTER_NAME);
  return device_capabilities(wide_view(pDevice), fwCapability, pOutput, pDevMode);
}

INT WINAPI DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                               const DEVMODEA* pDevMode) {
  auto device = from_ansi(pDevice);
  if (!device || device->empty()) return failed(ERROR_INVALID_PRINTER_NAME);
  std::vector<BYTE> wide_devmode = pDevMode ? devmode_to_wide(pDevMode) : std::vector<BYTE>();
  auto* devmode = wide_devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(wide_devmode.data());
  for (const auto& names : kNameCapabilities) {
    if (names.capability != fwCapability) continue;
    INT count = device_capabilities(*device, fwCapability, nullptr, devmode);
    if (count <= 0 || !pOutput) return count;
    // A driver's list of names is short; a count beyond any list is garbage.
    if (count > 0xFFFF) return failed(ERROR_INVALID_DATA);
    std::vector<WCHAR> wide(static_cast<size_t>(count) * names.width, u'\0');
    count = device_capabilities(*device, fwCapability, wide.data(), devmode);
    if (count <= 0) return count;
    for (INT i = 0; i < count; ++i) {
      std::u16string_view entry(wide.data() + i * names.width, names.width);
      entry = entry.substr(0, std::min(entry.find(u'\0'), names.width));
      std::string narrow = to_ansi(entry);
      char* slot = pOutput + i * names.width;
      std::memset(slot, 0, names.width);
      std::memcpy(slot, narrow.data(), std::min(narrow.size(), names.width));
    }
    return count;
  }
  INT result = device_capabilities(*device, fwCapability, pOutput, devmode);
  if (fwCapability == DC_SIZE && result > 2 * CCHDEVICENAME) result -= 2 * CCHDEVICENAME;
  return result;
}
