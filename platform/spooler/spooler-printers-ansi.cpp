// The ANSI forms of the printer calls: texts and DEVMODEs converted through
// the ANSI code page around the wide calls.
#include <cstring>

#include "core/utf.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-printer-info.h"
#include "spooler/spooler-text.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

// Wide copies of an ANSI PRINTER_INFO_2's texts, kept alive for the call.
struct WideInfo2 {
  // An optional per text keeps a null source apart from an empty one: null stays null in the wide
  // struct, while "" becomes a pointer to an empty text.
  std::optional<std::u16string> texts[11];
  std::vector<BYTE> devmode;
  // Its pointers lead into texts and devmode of this same object, so a copied or moved WideInfo2
  // would still point into the old one. Build it in place and keep it until the wide call returns.
  PRINTER_INFO_2W info{};

  explicit WideInfo2(const PRINTER_INFO_2A& ansi) {
    // Source and target members are paired by index, so both lists must keep the same order and
    // the same length as texts.
    LPSTR PRINTER_INFO_2A::*sources[] = {
        &PRINTER_INFO_2A::pServerName, &PRINTER_INFO_2A::pPrinterName,    &PRINTER_INFO_2A::pShareName,
        &PRINTER_INFO_2A::pPortName,   &PRINTER_INFO_2A::pDriverName,     &PRINTER_INFO_2A::pComment,
        &PRINTER_INFO_2A::pLocation,   &PRINTER_INFO_2A::pSepFile,        &PRINTER_INFO_2A::pPrintProcessor,
        &PRINTER_INFO_2A::pDatatype,   &PRINTER_INFO_2A::pParameters,
    };
    LPWSTR PRINTER_INFO_2W::*targets[] = {
        &PRINTER_INFO_2W::pServerName, &PRINTER_INFO_2W::pPrinterName,    &PRINTER_INFO_2W::pShareName,
        &PRINTER_INFO_2W::pPortName,   &PRINTER_INFO_2W::pDriverName,     &PRINTER_INFO_2W::pComment,
        &PRINTER_INFO_2W::pLocation,   &PRINTER_INFO_2W::pSepFile,        &PRINTER_INFO_2W::pPrintProcessor,
        &PRINTER_INFO_2W::pDatatype,   &PRINTER_INFO_2W::pParameters,
    };
    for (size_t i = 0; i < std::size(sources); ++i) {
      texts[i] = from_ansi(ansi.*sources[i]);
      info.*targets[i] = texts[i] ? texts[i]->data() : nullptr;
    }
    if (ansi.pDevMode) devmode = devmode_to_wide(ansi.pDevMode);
    info.pDevMode = devmode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(devmode.data());
    // A security descriptor holds no ANSI text, so the caller's pointer goes through as it is.
    info.pSecurityDescriptor = ansi.pSecurityDescriptor;
    info.Attributes = ansi.Attributes;
    info.Priority = ansi.Priority;
    info.DefaultPriority = ansi.DefaultPriority;
    info.StartTime = ansi.StartTime;
    info.UntilTime = ansi.UntilTime;
    info.Status = ansi.Status;
    info.cJobs = ansi.cJobs;
    info.AveragePPM = ansi.AveragePPM;
  }
};

}  // namespace

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault) {
  auto name = from_ansi(pPrinterName);
  if (!pDefault) return OpenPrinterW(name ? name->data() : nullptr, phPrinter, nullptr);
  auto datatype = from_ansi(pDefault->pDatatype);
  // The widened DEVMODE, like name and datatype, is a local because the wide call gets bare
  // pointers into it.
  std::vector<BYTE> devmode = pDefault->pDevMode ? devmode_to_wide(pDefault->pDevMode) : std::vector<BYTE>();
  PRINTER_DEFAULTSW wide{datatype ? datatype->data() : nullptr,
                         devmode.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(devmode.data()),
                         pDefault->DesiredAccess};
  return OpenPrinterW(name ? name->data() : nullptr, phPrinter, &wide);
}

BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  // The record is packed here and not taken from GetPrinterW, so the size reported in pcbNeeded is
  // that of the ANSI form.
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  size_t fixed = printer_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  PrinterView view = view_of(std::move(*printer));
  return pack_into(pPrinter, cbBuf, pcbNeeded, fixed,
                   [&](Packer& packer) { fill_printer_info_ansi(packer, 0, Level, view); });
}

BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  if ((Level == 8 || Level == 9) && pPrinter) {
    // Both levels hold one DEVMODE pointer; the wide call takes it widened.
    const DEVMODEA* ansi = reinterpret_cast<const PRINTER_INFO_9A*>(pPrinter)->pDevMode;
    std::vector<BYTE> wide = ansi ? devmode_to_wide(ansi) : std::vector<BYTE>();
    // A DEVMODE that cannot be widened is refused here. Passed on as null, it would make level 9
    // drop the user's own DEVMODE instead of reporting the bad input.
    if (ansi && wide.empty()) return fail(ERROR_INVALID_PARAMETER);
    PRINTER_INFO_9W info{wide.empty() ? nullptr : reinterpret_cast<LPDEVMODEW>(wide.data())};
    return SetPrinterW(hPrinter, Level, reinterpret_cast<LPBYTE>(&info), Command);
  }
  // Of the levels SetPrinterW accepts, just level 2 carries texts. Level 0 with its command, a
  // null buffer and unknown levels go through unchanged for the wide call to judge.
  if (Level != 2 || !pPrinter) return SetPrinterW(hPrinter, Level, pPrinter, Command);
  WideInfo2 wide(*reinterpret_cast<const PRINTER_INFO_2A*>(pPrinter));
  return SetPrinterW(hPrinter, Level, reinterpret_cast<LPBYTE>(&wide.info), Command);
}

BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
  size_t fixed = printer_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned || !pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Name && *Name) return fail(ERROR_INVALID_NAME);
  // The wide call decides which printers; their records are packed again
  // in ANSI form.
  DWORD needed = 0;
  // Level 4 is asked for whatever the caller's Level, since just the names are needed to load the
  // records.
  DWORD count = 0;
  // The first call has no buffer, so ERROR_INSUFFICIENT_BUFFER is the expected answer and brings
  // the size in needed. Success means no printers: needed and count stay 0, and the second call is
  // skipped.
  if (!EnumPrintersW(Flags, nullptr, 4, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return FALSE;
  }
  std::vector<BYTE> names(needed);
  if (needed && !EnumPrintersW(Flags, nullptr, 4, names.data(), needed, &needed, &count)) return FALSE;
  std::vector<PrinterView> printers;
  auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(names.data());
  for (DWORD i = 0; i < count; ++i) {
    // A printer deleted since the names were listed no longer loads and is left out, so from here
    // on printers.size() is the number that counts, not count.
    if (auto printer = load_printer(wide_view(info[i].pPrinterName))) printers.push_back(view_of(std::move(*printer)));
  }
  BOOL ok = pack_into(pPrinterEnum, cbBuf, pcbNeeded, fixed * printers.size(), [&](Packer& packer) {
    // Record i takes fixed slot i: with three printers and a fixed size of 24, the slots start at
    // 0, 24 and 48 of the 72 bytes set aside.
    for (size_t i = 0; i < printers.size(); ++i) fill_printer_info_ansi(packer, i, Level, printers[i]);
  });
  if (ok) *pcReturned = static_cast<DWORD>(printers.size());
  // With no printers, a missing buffer is no error, the same answer EnumPrintersW gives.
  if (!ok && printers.empty() && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return TRUE;
  return ok;
}
