// What the classes keep per module. The library is linked statically into
// each module and its symbols stay hidden there, so every library and
// program that links it has a state of its own, as MFC's module state is.
#pragma once

#include "win/mfc.h"

namespace kemaro::mfc {

struct ModuleState {
  CWinApp* app = nullptr;
  HINSTANCE instance = nullptr;  // set when the library's entry point runs
  bool app_initialised = false;  // InitInstance succeeded, ExitInstance not yet run
  bool sockets_started = false;  // AfxSocketInit's start-up, to clean up on unload
};

ModuleState& module_state();

// The cleanup AfxSocketInit is owed, when its start-up counted.
void terminate_sockets(ModuleState& state);

// The module this copy of the classes is linked into.
HMODULE this_module();

}  // namespace kemaro::mfc
