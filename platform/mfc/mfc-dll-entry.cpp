// The entry point of a regular library: runs the application object's
// InitInstance when the library is loaded and its ExitInstance when it is
// unloaded. Linked into each regular library through `mfc_dll`.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

KEMARO_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  auto& state = kemaro::mfc::module_state();
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        state.instance = instance;
        if (CWinApp* app = state.app) {
          app->m_hInstance = instance;
          AfxGetAppName();
          if (!app->InitInstance()) {
            // The loader calls again to detach; what InitInstance began ends now.
            app->ExitInstance();
            kemaro::mfc::terminate_sockets(state);
            return FALSE;
          }
          state.app_initialised = true;
        }
        return TRUE;
      case DLL_PROCESS_DETACH:
        if (state.app && state.app_initialised) {
          state.app_initialised = false;
          state.app->ExitInstance();
        }
        kemaro::mfc::terminate_sockets(state);
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return FALSE;
  }
}
