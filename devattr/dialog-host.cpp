// Modal dialogs from templates in memory, through the window system's
// dialog manager.
#include "dialog-host.h"

namespace devattr {

INT_PTR RunDialogFromTemplate(HINSTANCE module, const void* bytes, DWORD size, HWND parent, DLGPROC procedure,
                              LPARAM param) {
  if (!bytes || size < sizeof(DLGTEMPLATE)) return -1;
  return DialogBoxIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(bytes), parent, procedure, param);
}

void EndDialogWindow(HWND dialog, INT_PTR result) { EndDialog(dialog, result); }

}  // namespace devattr
