// Configuration of the host-name look-up, outside the Windows API. The
// system's code never calls these; tools and tests do.
//
// gethostbyname answers a name from the data root's own hosts file
// ($KEMARO_ROOT/hosts, the format of /etc/hosts) before it asks the system
// resolver, so that a test or a set-up can name printers without touching
// the machine's /etc/hosts. Names under the reserved top-level domain
// "invalid" are never found, at once.
#pragma once

#include <functional>
#include <string_view>

#include "win/export.h"

namespace kemaro::platform {

// Runs at the start of every look-up of a host name (not of a dotted
// address text), on the thread that looks it up, before the hosts file and
// the system resolver are asked. A test uses it to see which names were
// looked up, to hold a look-up as a slow name server would, or to keep the
// system resolver out of its way: a hook that answers false makes the name
// unknown at once (WSAHOST_NOT_FOUND).
using HostLookupHook = std::function<bool(std::string_view name)>;
KEMARO_EXPORT void set_host_lookup_hook(HostLookupHook hook);
KEMARO_EXPORT void reset_host_lookup_hook();

}  // namespace kemaro::platform
