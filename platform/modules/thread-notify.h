// Thread notifications for libraries: the threads area calls this when a
// thread starts (DLL_THREAD_ATTACH, on the new thread before its start
// routine) and when it ends (DLL_THREAD_DETACH, on the ending thread). Every
// attached library that has not called DisableThreadLibraryCalls hears it.
#pragma once

#include "win/types.h"

namespace kemaro::platform {

KEMARO_EXPORT void notify_thread(DWORD reason);

}  // namespace kemaro::platform
