// AfxSocketInit: Windows Sockets 1.1 for the module, cleaned up when the
// module is unloaded.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

BOOL AfxSocketInit(WSADATA* data) {
  auto& state = kemaro::mfc::module_state();
  WSADATA started{};
  if (WSAStartup(MAKEWORD(1, 1), &started) != 0) return FALSE;
  if (started.wVersion != MAKEWORD(1, 1)) {
    WSACleanup();
    return FALSE;
  }
  // One cleanup is owed per module; a repeated call gives its start-up back.
  if (state.sockets_started)
    WSACleanup();
  else
    state.sockets_started = true;
  if (data) *data = started;
  return TRUE;
}

namespace kemaro::mfc {

void terminate_sockets(ModuleState& state) {
  if (!state.sockets_started) return;
  state.sockets_started = false;
  WSACleanup();
}

}  // namespace kemaro::mfc
