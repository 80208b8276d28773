// SVRAPI's NetShareEnum, reached only through the SVRAPI system module
// (its Windows name is NETAPI32's too).
#pragma once

#include "win/netapi.h"

namespace kemaro::platform::netapi {

NET_API_STATUS APIENTRY svrapi_NetShareEnum(const char* pszServer, short sLevel, char* pbBuffer,
                                            unsigned short cbBuffer, unsigned short* pcEntriesRead,
                                            unsigned short* pcTotalAvail);

}  // namespace kemaro::platform::netapi
