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
#include "win/compstui.h"
#include "win/spooler.h"

namespace {

// Must stay at least as large as kMarker, which fill_devmode copies into these bytes without a
// check of its own: 8 bytes with the closing zero, so 16 leave room.
constexpr WORD kDriverExtra = 16;
constexpr DWORD kDevModeSize = sizeof(DEVMODEW) + kDriverExtra;
constexpr char kMarker[] = "TESTDRV";

// Opens the log for appending and closes it on return, so lines from separate loads of the DLL add
// up and each is in the file before the driver answers its caller.
void record(const std::string& line) {
  std::ofstream log(kemaro::platform::data_root() / "test-driver.log", std::ios::app);
  log << line << '\n';
}

// A null name becomes readable text, since the callers pass the result on to %s.
std::string narrow(const WCHAR* text) {
  return text ? kemaro::platform::to_utf8(kemaro::platform::wide_view(text)) : std::string("(null)");
}

// Writes kDevModeSize bytes at out, so a caller has to check the room first; both callers compare
// cbOut with kDevModeSize.
void fill_devmode(DEVMODEW* out, const WCHAR* printer, const DEVMODEW* in) {
  std::memset(out, 0, kDevModeSize);
  std::u16string_view name = kemaro::platform::wide_view(printer);
  // Copies at most CCHDEVICENAME - 1 characters; the memset above has already put the closing zero
  // behind them, also for a name that is cut.
  std::memcpy(out->dmDeviceName, name.data(), std::min<size_t>(name.size(), CCHDEVICENAME - 1) * sizeof(WCHAR));
  out->dmSpecVersion = DM_SPECVERSION;
  out->dmDriverVersion = 0x0100;
  out->dmSize = sizeof(DEVMODEW);
  out->dmDriverExtra = kDriverExtra;
  out->dmFields = DM_COPIES | DM_ORIENTATION;
  out->dmOrientation = 1;
  // The input's copies count only when its dmFields flags them: 5 with DM_COPIES gives 5, while 5
  // without the flag, or no input, gives 1.
  out->dmCopies = in && (in->dmFields & DM_COPIES) ? in->dmCopies : 1;
  auto* extra = reinterpret_cast<BYTE*>(out) + sizeof(DEVMODEW);
  std::memcpy(extra, kMarker, sizeof kMarker);
}

// The driver's property sheet: one page (a template in memory), whose
// PSN_APPLY hands CPSUI_OK to the host, which answers with the driver's
// REASON_SET_RESULT. What the host asks is recorded with the sheet's kind
// ("document" or "device").
struct SheetState {
  PROPSHEETUI_INFO* info = nullptr;
  LONG_PTR page = 0;
  DOCUMENTPROPERTYHEADER* document = nullptr;
};
// The page procedure reads its sheet from here and not from its own parameters, so this describes
// one open sheet at a time. INIT fills it and DESTROY clears it.
SheetState sheet_state;

// An empty page of 200 x 100 dialog units: DLGTEMPLATE, no menu, the
// standard class, no title.
alignas(4) const WORD kPageTemplate[] = {
    0x0004, 0x4000,           // style DS_3DLOOK | WS_CHILD (low word, high word)
    0, 0,                     // extended style
    0,                        // no controls
    0, 0, 200, 100,           // x, y, cx, cy
    0, 0, 0,                  // menu, class, title
};

INT_PTR CALLBACK driver_page_proc(HWND, UINT msg, WPARAM, LPARAM lparam) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<const PSHNOTIFY*>(lparam);
  // info stays null until INIT has added the page, and without it there is no host to call.
  if (n->hdr.code == PSN_APPLY && sheet_state.info) {
    record("page PSN_APPLY");
    // The host answers this call by entering driver_sheet again with REASON_SET_RESULT, so that
    // reason's log line comes between the two lines written here.
    LONG_PTR answer = sheet_state.info->pfnComPropSheet(sheet_state.info->hComPropSheet, CPSFUNC_SET_RESULT,
                                                        sheet_state.page, CPSUI_OK);
    record("page SET_RESULT answered " + std::to_string(answer));
  } else if (n->hdr.code == PSN_RESET) {
    record("page PSN_RESET");
  }
  return FALSE;
}

// Serves both property sheet entry points; kind goes into the log and decides how lParam is read
// at INIT. Handled reasons answer 1; a page that was not added, a DESTROY without an INIT that
// succeeded, and an unknown reason answer -1.
LONG driver_sheet(const char* kind, PROPSHEETUI_INFO* info, LPARAM lParam) {
  const std::string who = std::string(kind) + " reason=" + std::to_string(info->Reason);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      char line[160];
      if (std::strcmp(kind, "document") == 0) {
        auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
        // Kept because SET_RESULT brings a SETRESULT_INFO in lParam and no longer this header. The
        // device branch stores nothing, so a device sheet's OK writes no DEVMODE.
        sheet_state.document = header;
        std::snprintf(line, sizeof line, "%s init=%d fMode=%u", who.c_str(), info->lParamInit == lParam ? 1 : 0,
                      header ? header->fMode : 0u);
      } else {
        auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(lParam);
        std::snprintf(line, sizeof line, "%s init=%d flags=%u", who.c_str(), info->lParamInit == lParam ? 1 : 0,
                      header ? static_cast<unsigned>(header->Flags) : 0u);
      }
      record(line);
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      // PSP_DLGINDIRECT makes pResource a pointer to the template in memory, so the DLL needs no
      // dialog resource.
      page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
      page.pResource = reinterpret_cast<const DLGTEMPLATE*>(kPageTemplate);
      page.pszTitle = u"Layout";
      page.pfnDlgProc = driver_page_proc;
      HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
      const LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                   reinterpret_cast<LPARAM>(handle), 0);
      // Leaves before info, page and UserData are set, so a page the host did not take is never
      // used for a result.
      if (!added) return -1;
      sheet_state.info = info;
      sheet_state.page = added;
      // Marks an INIT that succeeded; DESTROY looks for it.
      info->UserData = 1;
      // The sheet counts as cancelled until SET_RESULT puts another result here, so closing it
      // without OK reports CPSUI_CANCEL.
      info->Result = CPSUI_CANCEL;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      record(who);
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      // The cast only fits the field's non-const type; the literal lives as long as the DLL is
      // loaded, so the pointer outlasts this call.
      header->pTitle = const_cast<LPWSTR>(u"Office");
      header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
      // own=1 means that the result came from the page added at INIT, told by the handle the host
      // gave for it.
      record(who + " result=" + std::to_string(result->Result) +
             " own=" + std::to_string(reinterpret_cast<LONG_PTR>(result->hSetResult) == sheet_state.page ? 1 : 0));
      info->Result = static_cast<ULONG_PTR>(result->Result);
      DOCUMENTPROPERTYHEADER* header = sheet_state.document;
      // The output DEVMODE is written only on OK and only when it has room for the driver's bytes
      // too. Otherwise it is left as it was, and the reason still answers 1.
      if (result->Result == CPSUI_OK && header && header->pdmOut && header->cbOut >= kDevModeSize)
        fill_devmode(header->pdmOut, header->pszPrinterName, header->pdmIn);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      record(who);
      if (!info->UserData) return -1;
      sheet_state = SheetState{};
      return 1;
    default:
      record(who);
      return -1;
  }
}

}  // namespace

KEMARO_API LONG DrvDevicePropertySheets(struct _PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (!info) return -1;
  return driver_sheet("device", info, lParam);
}

// With an info this is a call of the property sheet. With a null info there is no sheet, and
// lParam itself is the DOCUMENTPROPERTYHEADER to answer: a size query, a refusal or a filled
// DEVMODE.
KEMARO_API LONG DrvDocumentPropertySheets(struct _PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (info) return driver_sheet("document", info, lParam);
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (!header) return -1;
  char line[256];
  std::snprintf(line, sizeof line, "DrvDocumentPropertySheets %s fMode=%u cbOut=%u in=%d out=%d size=%u",
                narrow(header->pszPrinterName).c_str(), header->fMode, header->cbOut, header->pdmIn ? 1 : 0,
                header->pdmOut ? 1 : 0, static_cast<unsigned>(header->cbSize));
  record(line);
  // A size query: mode 0 or no output buffer gives the needed bytes, both in cbOut and as the
  // return value, and writes no DEVMODE.
  if (header->fMode == 0 || !header->pdmOut) {
    header->cbOut = kDevModeSize;
    return static_cast<LONG>(kDevModeSize);
  }
  // A mode that asks for no output, such as DM_IN_BUFFER alone, is refused even though a buffer
  // was given.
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
      // Without a buffer only the count of 2 is returned, so a caller can size its buffer first.
      if (pvOutput) {
        auto* names = static_cast<WCHAR*>(pvOutput);
        // Each name fills a fixed slot of 64 characters, padded with zeros: "Alpha" starts at 0
        // and the second name at 64. The caller's buffer has to hold 128 characters.
        std::memset(names, 0, 2 * 64 * sizeof(WCHAR));
        std::memcpy(names, u"Alpha", 5 * sizeof(WCHAR));
        std::memcpy(names + 64, u"B\u00e9ta", 4 * sizeof(WCHAR));
      }
      return 2;
    }
    case DC_COPIES:
      // Ten times the copies shows that the caller's DEVMODE arrived: 3 copies answer 30, while a
      // missing DEVMODE or one without DM_COPIES answers 99.
      return pDevMode && (pDevMode->dmFields & DM_COPIES) ? static_cast<DWORD>(pDevMode->dmCopies) * 10 : 99;
    case DC_SIZE:
      return sizeof(DEVMODEW);
    case DC_EXTRA:
      return kDriverExtra;
    default:
      // This is -1 as a DWORD, the value by which DeviceCapabilities reports a failure or an
      // unsupported query.
      return 0xFFFFFFFFu;
  }
}

KEMARO_API BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  std::string name = narrow(pPrinterName);
  char line[256];
  std::snprintf(line, sizeof line, "DrvPrinterEvent %s %d %u", name.c_str(), DriverEvent, Flags);
  record(line);
  if (DriverEvent != PRINTER_EVENT_INITIALIZE) return TRUE;
  // Lets a test choose failure by the printer's name: any name containing "Refused" fails its
  // initialize event with ERROR_INVALID_DATA.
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
  // SetPrinterDataW returns the error code itself, so the outcome is held in status and closing
  // the handle cannot change it.
  DWORD status = SetPrinterDataW(printer, const_cast<LPWSTR>(u"Initialized"), REG_DWORD,
                                 reinterpret_cast<LPBYTE>(&initialized), sizeof initialized);
  ClosePrinter(printer);
  return status == ERROR_SUCCESS;
}
