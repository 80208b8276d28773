// The spooler's way to write under HKEY_LOCAL_MACHINE on a user's behalf.
// On Windows the spooler is a service with system rights and checks the
// caller's rights to a printer itself; here it runs in the caller's process,
// so it marks the stretch of code where it acts as the system.
#pragma once

#include "win/export.h"

namespace kemaro::platform {

// While an instance lives, registry keys opened or created by the current
// thread get the rights an administrator would get under
// HKEY_LOCAL_MACHINE (and under other users' trees), whatever
// is_administrator() answers. Scopes nest; they are not shared with other
// threads. Handles opened inside a scope keep their rights after it ends,
// as a handle keeps the rights it was granted.
class KEMARO_EXPORT RegistrySystemScope {
 public:
  RegistrySystemScope();
  ~RegistrySystemScope();
  RegistrySystemScope(const RegistrySystemScope&) = delete;
  RegistrySystemScope& operator=(const RegistrySystemScope&) = delete;
};

// Whether the current thread is inside a RegistrySystemScope.
KEMARO_EXPORT bool registry_system_scope_active();

}  // namespace kemaro::platform
