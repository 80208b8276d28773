// While firmware goes out over USB or the parallel port no printer driver of
// this computer may talk back to the printer: the bidirectional support of
// the local printers (and connections) on those ports is switched off before
// the first send and on again when the wizard ends.
#pragma once

#include <string>
#include <vector>

#include "win/mfc.h"

namespace romflash {

constexpr int kBidiUsbPorts = 1;
constexpr int kBidiParallelPort = 2;
constexpr UINT kDriverSetupDialogId = 156;

enum class BidiResult { kOk, kSomeFailed, kOutOfMemory };

// Switches off every affected printer whose support is on and remembers it;
// a printer that cannot be changed is listed in `failed` (and remembered, so
// the restore tries it too) and the others are still switched.
BidiResult DisablePortBidi(int portKind, std::vector<std::string>* failed);
// Switches the remembered printers on again and forgets them.
BidiResult RestorePortBidi(std::vector<std::string>* failed);
// The printers switched off and not yet restored.
std::vector<std::string> RememberedBidiPrinters();

// "Modifying print driver setup...": runs the switch from its first timer
// tick, then tells the user which printers could not be switched (when
// switching off, asking whether to go on) and closes.
class CDriverSetupDlg : public CDialog {
 public:
  explicit CDriverSetupDlg(CWnd* parent = nullptr) : CDialog(kDriverSetupDialogId, parent) {}
  int portKind = kBidiUsbPorts;
  int switchOff = 1;
  int outOfMemory = 0;  // out: the switch ran out of memory
  int stopUpdate = 0;   // out: the user chose not to go on

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};

}  // namespace romflash
