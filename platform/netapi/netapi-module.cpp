// The system modules NETAPI32 and SVRAPI.
#include "modules/system-modules.h"
#include "netapi/netapi-svrapi.h"
#include "win/netapi.h"

namespace {

using kemaro::platform::system_proc;

const kemaro::platform::SystemExport netapi32_exports[] = {
    {"NetShareEnum", system_proc(&NetShareEnum)},
    {"NetApiBufferFree", system_proc(&NetApiBufferFree)},
};
const kemaro::platform::SystemModuleRegistration netapi32_module({"netapi32.dll"}, netapi32_exports);

// Has the same export name as NETAPI32 but is bound to a function with another signature, so the
// module a caller loads decides which of the two it gets.
const kemaro::platform::SystemExport svrapi_exports[] = {
    {"NetShareEnum", system_proc(&kemaro::platform::netapi::svrapi_NetShareEnum)},
};
const kemaro::platform::SystemModuleRegistration svrapi_module({"svrapi.dll"}, svrapi_exports);

}  // namespace
