// The layer's record of the system modules that areas register through
// system-modules.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modules/system-modules.h"

namespace kemaro::platform {

struct Module;

struct SystemModuleInfo {
  std::vector<std::u16string> names;  // Windows file names; the first is its own
  std::unordered_map<std::string, FARPROC> by_name;
  std::unordered_map<WORD, FARPROC> by_ordinal;
  bool always_loaded = false;
  std::shared_ptr<Module> record;  // kind System; handle = this record's address
  std::vector<BYTE> resources;     // a resource container, empty for none
};

// The system module of a Windows file name ("ws2_32.dll"), or null.
SystemModuleInfo* find_system_module(std::u16string_view windows_name);

// The system module whose handle this is, or null.
SystemModuleInfo* system_module_at(HMODULE handle);

// Whether GetModuleHandle finds it now.
bool system_module_loaded(const SystemModuleInfo& info);

}  // namespace kemaro::platform
