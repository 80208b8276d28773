/*
 * Keeps a record for each module the loader knows, keyed by handle and guarded by the recursive
 * loader lock. For a handle that is not null, find_module tries this table, then the system
 * registry, then the dynamic linker's object list, from which adopt makes a pinned record. The
 * loading code adds and removes records and draws attach numbers here, which give the order for
 * notifications and for detaching at exit. Resources are parsed on first request and kept in the
 * record.
 */
#include "modules/module-table.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "files/name-case.h"
#include "modules/mapped-file.h"
#include "modules/module-file-cache.h"
#include "modules/module-search.h"
#include "modules/system-module-table.h"
#include "resources/resource-directory.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

struct Table {
  // For an ELF object the handle is its load base, so iteration follows addresses, not load order.
  std::map<HMODULE, std::shared_ptr<Module>> modules;
  // Libraries this loader unloaded. dlclose may leave a library mapped (a
  // C++ library with unique symbols cannot be unloaded), but for Windows
  // it is gone: it is not taken in again as a module the linker mapped.
  std::set<HMODULE> released;
  std::shared_ptr<Module> program;  // found once, kept for GetModuleHandle(NULL)
  unsigned long attach_counter = 0;
};

Table& table() {
  static auto* t = new Table;  // outlives static destructors: exit handlers use it
  return *t;
}

// Device and inode decide, so a link to a loaded library counts as that library. A path that stat
// cannot read matches nothing, not even itself.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An object the dynamic linker mapped without LoadLibrary (the program, the
// libraries it links) becomes a pinned module on first use.
std::shared_ptr<Module> adopt(const ElfObject& object) {
  if (table().released.count(reinterpret_cast<HMODULE>(object.base))) return nullptr;
  // The object is already mapped, so this only takes a reference; RTLD_NOLOAD makes dlopen fail
  // rather than load the file afresh. The program is asked for with a null name.
  void* dl = object.program ? dlopen(nullptr, RTLD_LAZY) : dlopen(object.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return nullptr;
  auto module = std::make_shared<Module>();
  module->kind = ModuleKind::Library;
  module->handle = reinterpret_cast<HMODULE>(object.base);
  module->path = object.path;
  module->name = module_windows_name(object.path);
  // FreeLibrary returns early for a pinned module, so the reference in dl is kept. entry stays
  // null and attached false, which leaves it out of thread and exit notifications.
  module->pinned = true;
  module->dl = dl;
  module->elf = object;
  table().modules[module->handle] = module;
  return module;
}

std::shared_ptr<Module> adopt_named(std::u16string_view windows_name) {
  for (const auto& object : elf_objects()) {
    if (object.program || object.path.empty()) continue;
    if (equal_nocase(module_windows_name(object.path), windows_name)) return adopt(object);
  }
  return nullptr;
}

}  // namespace

// Never destroyed, because detach_one_at_exit still locks it during process exit. It is taken
// before the system registry's lock, as in find_module; keep that order.
std::recursive_mutex& loader_lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

std::shared_ptr<Module> find_module(HMODULE handle) {
  std::lock_guard guard(loader_lock());
  auto& modules = table().modules;
  if (!handle) {
    if (table().program) return table().program;
    for (const auto& object : elf_objects()) {
      if (!object.program) continue;
      auto it = modules.find(reinterpret_cast<HMODULE>(object.base));
      // The program may already have been adopted through its own handle; reusing that record
      // keeps its state in one place.
      table().program = it != modules.end() ? it->second : adopt(object);
      if (table().program) return table().program;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (auto it = modules.find(handle); it != modules.end()) return it->second;
  if (SystemModuleInfo* system = system_module_at(handle)) return system->record;
  for (const auto& object : elf_objects())
    if (reinterpret_cast<HMODULE>(object.base) == handle)
      if (auto module = adopt(object)) return module;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// A data file is passed over, so opening a library as data does not stop a later load from running
// it. On null the callers go on to the system modules.
std::shared_ptr<Module> find_module_named(std::u16string_view windows_name) {
  std::lock_guard guard(loader_lock());
  for (const auto& [handle, module] : table().modules)
    if (module->kind != ModuleKind::DataFile && equal_nocase(module->name, windows_name)) return module;
  return adopt_named(windows_name);
}

std::shared_ptr<Module> find_module_file(const fs::path& file) {
  std::lock_guard guard(loader_lock());
  for (const auto& [handle, module] : table().modules)
    if (module->kind != ModuleKind::DataFile && same_file(module->path, file)) return module;
  return nullptr;
}

std::shared_ptr<Module> table_module(HMODULE handle) {
  std::lock_guard guard(loader_lock());
  auto it = table().modules.find(handle);
  return it == table().modules.end() ? nullptr : it->second;
}

void add_module(std::shared_ptr<Module> module) {
  std::lock_guard guard(loader_lock());
  // The base may be that of a library unloaded earlier; it is in use again.
  table().released.erase(module->handle);
  // The key is read before the assignment empties the pointer, since std::move by itself moves
  // nothing.
  table().modules[module->handle] = std::move(module);
}

void remove_module(HMODULE handle) {
  std::lock_guard guard(loader_lock());
  auto it = table().modules.find(handle);
  if (it == table().modules.end()) return;
  // Resource images and data files are left out because MappedFile maps them, not the linker.
  if (it->second->kind == ModuleKind::Library) table().released.insert(handle);
  table().modules.erase(it);
}

// Returns a snapshot, so an entry point called from notify_thread may load or free libraries while
// the list is walked. thread_calls is not looked at here; notify_thread tests it.
std::vector<std::shared_ptr<Module>> attached_libraries() {
  std::lock_guard guard(loader_lock());
  std::vector<std::shared_ptr<Module>> attached;
  for (const auto& [handle, module] : table().modules)
    if (module->attached) attached.push_back(module);
  std::sort(attached.begin(), attached.end(),
            [](const auto& a, const auto& b) { return a->attach_order < b->attach_order; });
  return attached;
}

// Each exit handler clears attached on the module it gets, so with attach numbers 1, 2 and 3
// successive handlers receive 3, 2, 1 and then null.
std::shared_ptr<Module> last_attached_library() {
  auto attached = attached_libraries();
  return attached.empty() ? nullptr : attached.back();
}

unsigned long next_attach_order() {
  std::lock_guard guard(loader_lock());
  return ++table().attach_counter;
}

std::shared_ptr<const ResourceDirectory> module_resources(HMODULE handle) {
  std::lock_guard guard(loader_lock());
  auto module = find_module(handle);
  if (!module) return nullptr;
  if (!module->resources_read) {
    // Set before reading, so a failed read is not tried again and later calls report the same
    // error.
    module->resources_read = true;
    std::optional<std::span<const BYTE>> bytes;
    std::shared_ptr<const void> keep_alive;
    switch (module->kind) {
      case ModuleKind::Library:
        bytes = resource_section_in_memory(module->elf);
        break;
      case ModuleKind::ResourceImage:
      case ModuleKind::DataFile: {
        // Read once for each version of the file (module-file-cache.h).
        auto contents = module->contents ? module->contents : module_file_contents(*module->file);
        module->contents.reset();
        if (contents->resources)
          module->resources =
              ResourceDirectory::adopt(resources_in(*contents, *module->file), module->handle, module->file);
        break;
      }
      case ModuleKind::System:
        if (module->system && !module->system->resources.empty())
          bytes = std::span<const BYTE>(module->system->resources);
        break;
    }
    if (bytes) module->resources = ResourceDirectory::open(*bytes, module->handle, keep_alive);
  }
  if (!module->resources) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return module->resources;
}

}  // namespace kemaro::platform
