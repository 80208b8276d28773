// The look-ups gethostbyname makes before the system resolver: the test hook
// of kemaro/net-config.h, reserved names and the data root's hosts file.
#pragma once

#include <string>

#include "net/net-bsd.h"

namespace kemaro::platform::net {

enum class LocalLookup {
  found,      // `entry` holds the answer
  refused,    // the name cannot exist; `error` holds the WSA code
  not_local,  // ask the system resolver
};

LocalLookup lookup_local_name(const std::string& name, HostEntry& entry, int& error);

}  // namespace kemaro::platform::net
