// The registry of system modules, and kernel32's exports from this area.
#include <mutex>

#include "core/utf.h"
#include "files/name-case.h"
#include "modules/module-search.h"
#include "modules/module-table.h"
#include "modules/system-module-table.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/modules.h"
#include "win/resources.h"

namespace kemaro::platform {
namespace {

struct SystemModules {
  std::mutex lock;
  // The address of each SystemModuleInfo is its module's handle. Holding them by unique_ptr keeps
  // that address fixed when the vector grows, and entries are not removed.
  std::vector<std::unique_ptr<SystemModuleInfo>> all;
};

// Built on first use: areas register from their static initialisers, in no
// particular order.
SystemModules& system_modules() {
  static auto* modules = new SystemModules;  // outlives static destructors
  return *modules;
}

// The caller must hold modules.lock. It is not recursive, so the registering functions call this
// and not find_system_module, which would lock it a second time.
SystemModuleInfo* find_locked(SystemModules& modules, std::u16string_view windows_name) {
  for (auto& info : modules.all)
    for (const auto& name : info->names)
      if (equal_nocase(name, windows_name)) return info.get();
  return nullptr;
}

}  // namespace

// Several areas may register the same module: if one of the names is already known, the names and
// exports are added to that module, otherwise a new one is made.
void register_system_module(std::initializer_list<std::string_view> names, std::span<const SystemExport> exports,
                            bool always_loaded) {
  auto& modules = system_modules();
  std::lock_guard guard(modules.lock);
  SystemModuleInfo* info = nullptr;
  for (std::string_view name : names) {
    info = find_locked(modules, windows_file_name(to_utf16(name)));
    if (info) break;
  }
  if (!info) {
    auto created = std::make_unique<SystemModuleInfo>();
    auto record = std::make_shared<Module>();
    record->kind = ModuleKind::System;
    record->handle = reinterpret_cast<HMODULE>(created.get());
    // A plain pointer back: the info owns the record, and a shared pointer here would form a
    // cycle.
    record->system = created.get();
    created->record = std::move(record);
    // Taken before the move below, which leaves created null.
    info = created.get();
    modules.all.push_back(std::move(created));
  }
  for (std::string_view name : names) {
    std::u16string file_name = windows_file_name(to_utf16(name));
    bool known = false;
    // The names are compared after normalising, so "user32" and "USER32.DLL" in one list give a
    // single entry: the first becomes "user32.dll" and the second matches it.
    for (const auto& existing : info->names) known = known || equal_nocase(existing, file_name);
    if (!known) info->names.push_back(file_name);
  }
  // The first registration settles the name that GetModuleFileName reports; later ones only add
  // aliases.
  if (info->record->name.empty() && !info->names.empty()) info->record->name = info->names.front();
  // Once set, the flag stays set, whatever later registrations pass.
  info->always_loaded = info->always_loaded || always_loaded;
  for (const auto& entry : exports) {
    // An export may have a name, an ordinal or both; a null name or ordinal 0 means it has none.
    // Registering the same key again replaces the earlier function.
    if (entry.name) info->by_name[entry.name] = entry.proc;
    if (entry.ordinal) info->by_ordinal[entry.ordinal] = entry.proc;
  }
}

// The module must be registered already, as an unknown name is ignored. The container must also
// arrive before the first resource lookup, because module_resources keeps its first result.
void register_system_module_resources(std::string_view name, std::vector<BYTE> container) {
  auto& modules = system_modules();
  std::lock_guard guard(modules.lock);
  if (SystemModuleInfo* info = find_locked(modules, windows_file_name(to_utf16(name))))
    info->resources = std::move(container);
}

SystemModuleInfo* find_system_module(std::u16string_view windows_name) {
  auto& modules = system_modules();
  std::lock_guard guard(modules.lock);
  return find_locked(modules, windows_name);
}

// The handle is only compared, never followed, so a value that belongs to no system module just
// gives null.
SystemModuleInfo* system_module_at(HMODULE handle) {
  auto& modules = system_modules();
  std::lock_guard guard(modules.lock);
  for (auto& info : modules.all)
    if (reinterpret_cast<HMODULE>(info.get()) == handle) return info.get();
  return nullptr;
}

// A module that is not always loaded appears with its first LoadLibrary, when the count goes from
// 0 to 1, and disappears when FreeLibrary brings it back to 0. find_module still accepts its
// handle then.
bool system_module_loaded(const SystemModuleInfo& info) { return info.always_loaded || info.record->count > 0; }

namespace {

// kernel32 is always there. Other areas add their functions to it the same
// way; the loader's own are registered here.
const SystemExport kKernel32Exports[] = {
    {"LoadLibraryA", system_proc(&LoadLibraryA)},
    {"LoadLibraryW", system_proc(&LoadLibraryW)},
    {"LoadLibraryExA", system_proc(&LoadLibraryExA)},
    {"LoadLibraryExW", system_proc(&LoadLibraryExW)},
    {"FreeLibrary", system_proc(&FreeLibrary)},
    {"FreeLibraryAndExitThread", system_proc(&FreeLibraryAndExitThread)},
    {"GetProcAddress", system_proc(&GetProcAddress)},
    {"GetModuleHandleA", system_proc(&GetModuleHandleA)},
    {"GetModuleHandleW", system_proc(&GetModuleHandleW)},
    {"GetModuleHandleExW", system_proc(&GetModuleHandleExW)},
    {"GetModuleFileNameA", system_proc(&GetModuleFileNameA)},
    {"GetModuleFileNameW", system_proc(&GetModuleFileNameW)},
    {"DisableThreadLibraryCalls", system_proc(&DisableThreadLibraryCalls)},
    {"FindResourceA", system_proc(&FindResourceA)},
    {"FindResourceW", system_proc(&FindResourceW)},
    {"FindResourceExA", system_proc(&FindResourceExA)},
    {"FindResourceExW", system_proc(&FindResourceExW)},
    {"LoadResource", system_proc(&LoadResource)},
    {"LockResource", system_proc(&LockResource)},
    {"SizeofResource", system_proc(&SizeofResource)},
    {"FreeResource", system_proc(&FreeResource)},
    {"EnumResourceNamesA", system_proc(&EnumResourceNamesA)},
    {"EnumResourceNamesW", system_proc(&EnumResourceNamesW)},
    {"GetLastError", system_proc(&GetLastError)},
    {"SetLastError", system_proc(&SetLastError)},
    // A handful of the base area's, which that area may extend the same way.
    {"CloseHandle", system_proc(&CloseHandle)},
    {"GetCurrentProcessId", system_proc(&GetCurrentProcessId)},
    {"GetCurrentThreadId", system_proc(&GetCurrentThreadId)},
    {"GetTickCount", system_proc(&GetTickCount)},
    {"Sleep", system_proc(&Sleep)},
    {"GlobalAlloc", system_proc(&GlobalAlloc)},
    {"GlobalFree", system_proc(&GlobalFree)},
    {"OutputDebugStringW", system_proc(&OutputDebugStringW)},
};
// Defined after the array, so the exports are initialised before they are read. The flag lets
// GetModuleHandle find kernel32 with a count of 0, and FreeLibrary leaves its count alone.
const SystemModuleRegistration kKernel32({"kernel32.dll"}, kKernel32Exports, true);

// Another registration of user32.dll adds its functions to these two.
const SystemExport kUser32Exports[] = {
    {"LoadStringA", system_proc(&LoadStringA)},
    {"LoadStringW", system_proc(&LoadStringW)},
};
const SystemModuleRegistration kUser32({"user32.dll"}, kUser32Exports);

}  // namespace
}  // namespace kemaro::platform
