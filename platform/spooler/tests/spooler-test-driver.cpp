// A printer interface DLL for the spooler's tests. It records every call it
// gets, one line each, in test-driver.log of the data root (the spooler
// loads and frees the DLL for each call, so memory would not last), and
// answers like a small driver with a DEVMODE of 220 + 16 bytes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "win/spooler.h"

namespace {

constexpr WORD kDriverExtra = 16;
constexpr DWORD kDevModeSize = sizeof(DEVMODEW) + kDriverExtra;
constexpr char kMarker[] = "TESTDRV";

void record(const std::string& line) {
  std::ofstream log(kemaro::platform::data_root() / "test-driver.log", std::ios::app);
  log << line << '\n';
}

std::string narrow(const WCHAR* text) {
  return text ? kemaro::platform::to_utf8(kemaro::platform::wide_view(text)) : std::string("(null)");
}

void fill_devmode(DEVMODEW* out, const WCHAR* printer, const DEVMODEW* in) {
  std::memset(out, 0, kDevModeSize);
  std::u16string_view name = kemaro::platform::wide_view(printer);
  std::memcpy(out->dmDeviceName, name.data(), std::min<size_t>(name.size(), CCHDEVICENAME - 1) * sizeof(WCHAR));
  out->dmSpecVersion = DM_SPECVERSION;
  out->dmDriverVersion = 0x0100;
  out->dmSize = sizeof(DEVMODEW);
  out->dmDriverExtra = kDriverExtra;
  out->dmFields = DM_COPIES | DM_ORIENTATION;
  out->dmOrientation = 1;
  out->dmCopies = in && (in->dmFields & DM_COPIES) ? in->dmCopies : 1;
  auto* extra = reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW);
  std::memcpy(extra, kMarker, sizeof kMarker);
}

}  // namespace

KEMARO_API LONG DrvDocumentPropertySheets(struct _PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (info) {
    record("DrvDocumentPropertySheets sheet");
    return -1;
  }
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (!header) return -1;
  char line[256];
  std::snprintf(line, sizeof line, "DrvDocumentPropertySheets %s fMode=%u cbOut=%u in=%d out=%d size=%u",
                narrow(header->pszPrinterName).c_str(), header->fMode, header->cbOut, header->pdmIn ? 1 : 0,
                header->pdmOut ? 1 : 0, static_cast<unsigned>(header->cbSize));
  record(line);
  if (header->fMode == 0 || !header->pdmOut) {
    header->cbOut = kDevModeSize;
    return static_cast<LONG>(kDevModeSize);
  }
  if (!(header->fMode & (DM_COPY | DM_UPDATE))) return -1;
  if (header->cbOut < kDevModeSize) return -1;
  fill_devmode(header->pdmOut, header->pszPrinterName, header->pdmIn);
  return 1;
}

KEMARO_API DWORD DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, VOID* pvOutput,
                                       PDEVMODEW pDevMode) {
  char line[256];
  std::snprintf(line, sizeof line, "DrvDeviceCapabilities %s %u output=%d devmode=%d handle=%d",
                narrow(pDeviceName).c_str(), static_cast<unsigned>(iDevCap), pvOutput ? 1 : 0, pDevMode ? 1 : 0,
                hPrinter ? 1 : 0);
  record(line);
  switch (iDevCap) {
    case DC_PAPERNAMES: {
      if (pvOutput) {
        auto* names = static_cast<WCHAR*>(pvOutput);
        std::memset(names, 0, 2 * 64 * sizeof(WCHAR));
        std::memcpy(names, u"Alpha", 5 * sizeof(WCHAR));
        std::memcpy(names + 64, u"B\u00e9ta", 4 * sizeof(WCHAR));
      }
      return 2;
    }
    case DC_COPIES:
      return pDevMode && (pDevMode->dmFields & DM_COPIES) ? static_cast<DWORD>(pDevMode->dmCopies) * 10 : 99;
    case DC_SIZE:
      return sizeof(DEVMODEW);
    case DC_EXTRA:
      return kDriverExtra;
    default:
      return 0xFFFFFFFFu;
  }
}

KEMARO_API BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  std::string name = narrow(pPrinterName);
  char line[256];
  std::snprintf(line, sizeof line, "DrvPrinterEvent %s %d %u", name.c_str(), DriverEvent, Flags);
  record(line);
  if (DriverEvent != PRINTER_EVENT_INITIALIZE) return TRUE;
  if (name.find("Refused") != std::string::npos) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // As a real driver does: open the new printer with full access and leave
  // data for it.
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(pPrinterName, &printer, &defaults)) return FALSE;
  DWORD initialized = 1;
  DWORD status = SetPrinterDataW(printer, const_cast<LPWSTR>(u"Initialized"), REG_DWORD,
                                 reinterpret_cast<LPBYTE>(&initialized), sizeof initialized);
  ClosePrinter(printer);
  return status == ERROR_SUCCESS;
}
