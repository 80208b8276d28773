/*
 * Counts the RegistrySystemScope instances alive on each thread; the scope is active while the
 * count is above zero.
 */
#include "registry/registry-system.h"

namespace kemaro::platform {
namespace {
thread_local int system_scope_depth = 0;
}

RegistrySystemScope::RegistrySystemScope() { ++system_scope_depth; }

RegistrySystemScope::~RegistrySystemScope() { --system_scope_depth; }

bool registry_system_scope_active() { return system_scope_depth > 0; }

}  // namespace kemaro::platform
