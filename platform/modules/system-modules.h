// System modules: libraries the system loads by name (kernel32, Ws2_32,
// compstui, NETAPI32, winspool.drv, ...) that are built into the layer.
// LoadLibraryW(u"Ws2_32.dll") answers the module's handle and GetProcAddress
// answers the layer's own function.
//
// An area registers its module once, from a namespace-scope object in one of
// its sources:
//
//   const kemaro::platform::SystemExport kWinsockExports[] = {
//       {"WSAStartup", kemaro::platform::system_proc(&WSAStartup), 115},
//       {"closesocket", kemaro::platform::system_proc(&closesocket), 3},
//   };
//   const kemaro::platform::SystemModuleRegistration kWinsock(
//       {"ws2_32.dll", "wsock32.dll"}, kWinsockExports);
//
// Names are Windows file names, matched without regard to case; a name
// without an extension gets ".dll" as Windows appends it. Registering the
// same name again adds the exports to the module already known, so several
// areas can fill one module (kernel32 gets functions from base, files, ...).
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

struct SystemExport {
  const char* name;    // export name; null for an export known by ordinal only
  FARPROC proc;        // the layer's function
  WORD ordinal = 0;    // 0: no ordinal
};

// A function pointer of any signature as GetProcAddress hands it out.
template <typename Function>
FARPROC system_proc(Function* function) {
  // Through void (*)(), the one function type every other converts to.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// Registers `names` (the first is the module's own file name, the others
// aliases, e.g. "wsock32.dll" for the same functions) with `exports`.
// `always_loaded`: the module counts as loaded from the start of the process
// (GetModuleHandle finds it without a LoadLibrary), as kernel32 and ntdll are
// on Windows; other system modules are found by GetModuleHandle only while a
// LoadLibrary holds them.
KEMARO_EXPORT void register_system_module(std::initializer_list<std::string_view> names,
                                          std::span<const SystemExport> exports,
                                          bool always_loaded = false);

// Gives a system module registered under `name` resources of its own (a
// container as build_container makes it), which FindResource and
// LoadString then read, as Windows' own modules carry string tables.
KEMARO_EXPORT void register_system_module_resources(std::string_view name, std::vector<BYTE> container);

struct SystemModuleRegistration {
  SystemModuleRegistration(std::initializer_list<std::string_view> names,
                           std::span<const SystemExport> exports, bool always_loaded = false) {
    register_system_module(names, exports, always_loaded);
  }
};

}  // namespace kemaro::platform
