// The loader's table of modules. Every operation runs under the loader lock,
// which is recursive as Windows' loader lock is: a library's DllMain may load
// and free other libraries and read its own resources while it holds it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "modules/module-elf.h"
#include "win/modules.h"
#include "win/types.h"

namespace kemaro::platform {

class MappedFile;
struct ModuleFileContents;
class ResourceDirectory;
struct SystemModuleInfo;

enum class ModuleKind {
  Library,        // an ELF library or the program, mapped by the dynamic linker
  ResourceImage,  // a resource module file loaded as a module (nothing to run)
  DataFile,       // any module file opened with LOAD_LIBRARY_AS_DATAFILE
  System,         // a module built into the layer
};

struct Module {
  ModuleKind kind = ModuleKind::Library;
  HMODULE handle = nullptr;
  std::filesystem::path path;  // the file it came from
  std::u16string name;         // its Windows file name ("kemarodm.dll")
  long count = 0;              // LoadLibrary calls not yet matched by FreeLibrary
  // Loaded by the dynamic linker rather than by LoadLibrary (the program and
  // what it links): never unloaded, and its entry point is not ours to run.
  bool pinned = false;

  // Library
  void* dl = nullptr;
  ElfObject elf;
  PDLL_INIT_ROUTINE entry = nullptr;
  bool attached = false;
  unsigned long attach_order = 0;
  bool thread_calls = true;

  // ResourceImage and DataFile
  std::shared_ptr<MappedFile> file;
  // What the load read of the file, when it read it (module-file-cache.h).
  std::shared_ptr<const ModuleFileContents> contents;

  // System
  SystemModuleInfo* system = nullptr;

  // The resource directory, read on first use.
  bool resources_read = false;
  std::shared_ptr<ResourceDirectory> resources;
};

std::recursive_mutex& loader_lock();

// The module behind a handle: a module of the table, a system module, or an
// ELF object the dynamic linker mapped (taken into the table as pinned).
// NULL stands for the program. Null and ERROR_MOD_NOT_FOUND otherwise.
std::shared_ptr<Module> find_module(HMODULE handle);

// A loaded module (not a data file) by its Windows file name, or by its file.
std::shared_ptr<Module> find_module_named(std::u16string_view windows_name);
std::shared_ptr<Module> find_module_file(const std::filesystem::path& file);

// A module of the table only (no system modules, nothing taken in).
std::shared_ptr<Module> table_module(HMODULE handle);

void add_module(std::shared_ptr<Module> module);
// Takes a module out of the table; an unloaded library is not taken in
// again as mapped by the linker, even when dlclose left it mapped.
void remove_module(HMODULE handle);

// The attached libraries whose entry point wants thread notifications.
std::vector<std::shared_ptr<Module>> attached_libraries();

// The most recently attached library that is still attached.
std::shared_ptr<Module> last_attached_library();
unsigned long next_attach_order();

// The resources of a module (NULL: the program). Sets
// ERROR_RESOURCE_DATA_NOT_FOUND when the module has none or they are damaged,
// ERROR_MOD_NOT_FOUND for an unknown handle.
std::shared_ptr<const ResourceDirectory> module_resources(HMODULE handle);

}  // namespace kemaro::platform
