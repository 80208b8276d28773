// The printer drivers' bidirectional-support switch.
#include "bidi-switch.h"

#include <cstring>
#include <memory>

#include "config.h"

namespace romflash {

namespace {

// Switches bidirectional support off for the printers on USB ports or on LPT1:, and later back on
// for those same printers. Switching off adds the printer names to this list, and restoring takes
// them from it, so both steps must happen in the same process and in that order. The dialog runs
// one of the two from a timer, reports the printers that failed and closes itself.
std::vector<std::string> gRemembered;

// The local printers and connections at level 2. EnumPrinters' "buffer too
// small" is the answer to a size question (and, when a printer was added
// between the calls, a reason to ask again), never a lack of memory.
bool EnumeratePrinters(std::unique_ptr<BYTE[]>* buffer, DWORD* count, bool* outOfMemory) {
  *outOfMemory = false;
  *count = 0;
  DWORD needed = 0;
  // The first pass has size 0 and just learns the size needed; if it succeeds, there are no
  // printers. Say it asks for 4,000 bytes: the second pass brings that much, and a third follows
  // if the need has grown to 5,000 meanwhile.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = needed;
    if (size) {
      buffer->reset(new (std::nothrow) BYTE[size]);
      if (!*buffer) {
        *outOfMemory = true;
        return false;
      }
    }
    DWORD returned = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, size ? buffer->get() : nullptr, size,
                      &needed, &returned)) {
      *count = size ? returned : 0;
      return true;
    }
    // Asking again makes sense only if more room is wanted than was offered.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) return false;
  }
  return false;
}

bool SetBidi(const PRINTER_INFO_2A& printer, bool on) {
  // A shallow copy: its strings still point into the enumeration buffer, which must outlive this
  // call.
  PRINTER_INFO_2A copy = printer;
  if (on)
    copy.Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  else
    copy.Attributes &= ~PRINTER_ATTRIBUTE_ENABLE_BIDI;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterA(copy.pPrinterName, &handle, &defaults)) return false;
  BOOL ok = SetPrinterA(handle, 2, reinterpret_cast<LPBYTE>(&copy), 0);
  ClosePrinter(handle);
  return ok != FALSE;
}

// Printers whose support is already off are left out, so a later restore does not switch on what
// was off before.
bool Affected(const PRINTER_INFO_2A& printer, int portKind) {
  const char* port = printer.pPortName ? printer.pPortName : "";
  bool onPort = portKind == kBidiUsbPorts ? std::strstr(port, "USB") != nullptr : std::strcmp(port, "LPT1:") == 0;
  return onPort && (printer.Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
}

}  // namespace

BidiResult DisablePortBidi(int portKind, std::vector<std::string>* failed) {
  failed->clear();
  std::unique_ptr<BYTE[]> buffer;
  DWORD count = 0;
  bool outOfMemory = false;
  if (!EnumeratePrinters(&buffer, &count, &outOfMemory))
    return outOfMemory ? BidiResult::kOutOfMemory : BidiResult::kSomeFailed;
  auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.get());
  for (DWORD i = 0; i < count; ++i) {
    if (!printers[i].pPrinterName || !Affected(printers[i], portKind)) continue;
    // Noted before the attempt, so a printer that fails here is still covered by the restore.
    gRemembered.push_back(printers[i].pPrinterName);
    if (!SetBidi(printers[i], false)) failed->push_back(printers[i].pPrinterName);
  }
  return failed->empty() ? BidiResult::kOk : BidiResult::kSomeFailed;
}

BidiResult RestorePortBidi(std::vector<std::string>* failed) {
  failed->clear();
  std::vector<std::string> names;
  // Empties the list at once: a name that fails below is reported, but a second restore will not
  // try it again.
  names.swap(gRemembered);
  if (names.empty()) return BidiResult::kOk;
  std::unique_ptr<BYTE[]> buffer;
  DWORD count = 0;
  bool outOfMemory = false;
  if (!EnumeratePrinters(&buffer, &count, &outOfMemory)) {
    *failed = names;
    return outOfMemory ? BidiResult::kOutOfMemory : BidiResult::kSomeFailed;
  }
  auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.get());
  for (const std::string& name : names) {
    bool done = false;
    // SetBidi stands before "|| done" so that it runs for every match; the other way round, the
    // first success would skip the rest. A printer removed since then matches nothing and counts
    // as failed.
    for (DWORD i = 0; i < count; ++i)
      if (printers[i].pPrinterName && name == printers[i].pPrinterName) done = SetBidi(printers[i], true) || done;
    if (!done) failed->push_back(name);
  }
  return failed->empty() ? BidiResult::kOk : BidiResult::kSomeFailed;
}

std::vector<std::string> RememberedBidiPrinters() { return gRemembered; }

BEGIN_MESSAGE_MAP(CDriverSetupDlg, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CDriverSetupDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The work waits for the timer because the dialog is not yet on screen during OnInitDialog.
  SetTimer(1, 100, nullptr);
  return TRUE;
}

void CDriverSetupDlg::OnTimer(UINT_PTR id) {
  if (id != 1) return;
  // Stopped first, since the message boxes below dispatch messages and another tick would enter
  // this handler again.
  KillTimer(1);
  std::vector<std::string> failed;
  BidiResult result = switchOff ? DisablePortBidi(portKind, &failed) : RestorePortBidi(&failed);
  if (result == BidiResult::kOutOfMemory) {
    outOfMemory = 1;
  } else if (!failed.empty()) {
    std::string list;
    for (const std::string& name : failed) list += "\r\n" + name;
    if (switchOff) {
      std::string text = LoadText(182) + list + LoadText(183);
      // Yes carries on with the update despite the failures; any other answer sets stopUpdate.
      stopUpdate = ShowMessage(m_hWnd, 185, text, MB_YESNO | MB_TASKMODAL) == IDYES ? 0 : 1;
    } else {
      ShowMessage(m_hWnd, 185, LoadText(184) + list, MB_OK | MB_TASKMODAL);
    }
  }
  EndDialog(IDOK);
}

}  // namespace romflash
