// LoadLibrary, FreeLibrary, GetProcAddress, GetModuleHandle,
// GetModuleFileName and DisableThreadLibraryCalls over dlopen and the
// loader's table. The rules for names are in module-search.h, the handle
// values in win/modules.h.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "core/utf.h"
#include "files/path-map.h"
#include "modules/mapped-file.h"
#include "modules/module-file-cache.h"
#include "modules/module-search.h"
#include "modules/module-table.h"
#include "modules/system-module-table.h"
#include "modules/thread-notify.h"
#include "resources/resource-format.h"
#include "resources/resource-text.h"
#include "win/errors.h"
#include "win/modules.h"

#include "win/base.h"

namespace fs = std::filesystem;
using namespace kemaro::platform;

namespace {

constexpr DWORD kDataFileFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr DWORD kKnownFlags = DONT_RESOLVE_DLL_REFERENCES | kDataFileFlags | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_IGNORE_CODE_AUTHZ_LEVEL;

HMODULE fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The library's own entry point: DllMain, else DllInitialize. A name that
// dlsym finds in one of the library's dependencies is not the library's.
PDLL_INIT_ROUTINE find_entry(const Module& module) {
  for (const char* name : {"DllMain", "DllInitialize"}) {
    void* symbol = dlsym(module.dl, name);
    if (!symbol) continue;
    Dl_info info{};
    if (dladdr(symbol, &info) && reinterpret_cast<HMODULE>(info.dli_fbase) == module.handle)
      return reinterpret_cast<PDLL_INIT_ROUTINE>(symbol);
  }
  return nullptr;
}

// At process exit each attached library hears DLL_PROCESS_DETACH (with a
// non-null reserved argument, as Windows passes it), the latest attached
// first. One handler is registered right after each attach, so it runs
// before the static destructors of the library that had just attached.
void detach_one_at_exit() {
  std::lock_guard guard(loader_lock());
  auto module = last_attached_library();
  if (!module) return;
  module->attached = false;
  module->entry(module->handle, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
}

bool attach(const std::shared_ptr<Module>& module) {
  module->attached = true;
  module->attach_order = next_attach_order();
  if (!module->entry(module->handle, DLL_PROCESS_ATTACH, nullptr)) {
    // Windows calls the entry point again to detach before unloading it.
    module->entry(module->handle, DLL_PROCESS_DETACH, nullptr);
    module->attached = false;
    return false;
  }
  std::atexit(detach_one_at_exit);
  return true;
}

// One more use of a module that is already loaded.
HMODULE acquire(const std::shared_ptr<Module>& module, DWORD flags) {
  ++module->count;
  if (module->kind == ModuleKind::Library && module->entry && !module->attached && !module->pinned &&
      !(flags & (DONT_RESOLVE_DLL_REFERENCES | kDataFileFlags))) {
    if (!attach(module)) {
      --module->count;
      return fail(ERROR_DLL_INIT_FAILED);
    }
  }
  return module->handle;
}

void unload(const std::shared_ptr<Module>& module) {
  if (module->attached) {
    module->attached = false;
    module->entry(module->handle, DLL_PROCESS_DETACH, nullptr);
  }
  remove_module(module->handle);
  module->resources.reset();
  module->file.reset();
  module->contents.reset();
  if (module->dl) dlclose(module->dl);
  module->dl = nullptr;
}

DWORD dlopen_error(const char* message) {
  std::string_view text = message ? message : "";
  if (text.find("undefined symbol") != std::string_view::npos) return ERROR_PROC_NOT_FOUND;
  if (text.find("cannot open shared object") != std::string_view::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

#if defined(KEMARO_FUZZ_BUILD)
// libFuzzer keeps the coverage counters of every instrumented library it saw
// mapped: in a fuzz build a library stays mapped after its last FreeLibrary.
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

HMODULE load_elf(const fs::path& path, DWORD flags) {
  dlerror();
  void* dl = dlopen(path.c_str(),
                    ((flags & DONT_RESOLVE_DLL_REFERENCES) ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL | kKeepMapped);
  if (!dl) return fail(dlopen_error(dlerror()));
  auto object = elf_object_of(dl);
  if (!object) {
    dlclose(dl);
    return fail(ERROR_BAD_EXE_FORMAT);
  }
  // The same object reached through another path, or mapped before by the
  // dynamic linker.
  if (auto known = table_module(reinterpret_cast<HMODULE>(object->base));
      known && known->kind == ModuleKind::Library) {
    dlclose(dl);
    return acquire(known, flags);
  }
  auto module = std::make_shared<Module>();
  module->kind = ModuleKind::Library;
  module->handle = reinterpret_cast<HMODULE>(object->base);
  module->path = path;
  module->name = module_windows_name(path);
  module->count = 1;
  module->dl = dl;
  module->elf = *object;
  module->entry = find_entry(*module);
  // In the table before DllMain runs: it may ask for its own file name and
  // resources, or load itself once more.
  add_module(module);
  if (module->entry && !(flags & DONT_RESOLVE_DLL_REFERENCES) && !attach(module)) {
    remove_module(module->handle);
    dlclose(dl);
    return fail(ERROR_DLL_INIT_FAILED);
  }
  return module->handle;
}

// A resource module file, or any module file opened as data: mapped whole,
// nothing of it runs. As data the handle is the mapping's address plus one,
// as Windows marks data-file handles.
HMODULE load_mapped(const fs::path& path, std::shared_ptr<MappedFile> file, bool as_data) {
  auto module = std::make_shared<Module>();
  module->kind = as_data ? ModuleKind::DataFile : ModuleKind::ResourceImage;
  auto address = reinterpret_cast<uintptr_t>(file->bytes().data());
  module->handle = reinterpret_cast<HMODULE>(address + (as_data ? 1 : 0));
  module->path = path;
  module->name = module_windows_name(path);
  module->count = 1;
  module->file = std::move(file);
  add_module(module);
  return module->handle;
}

HMODULE load_library(std::u16string_view name, HANDLE file_handle, DWORD flags) {
  if (file_handle || (flags & ~kKnownFlags)) return fail(ERROR_INVALID_PARAMETER);
  if (name.empty()) return fail(ERROR_MOD_NOT_FOUND);
  std::lock_guard guard(loader_lock());
  bool as_data = (flags & kDataFileFlags) != 0;
  bool exclusive = (flags & LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE) != 0;
  std::u16string windows_name = windows_file_name(name);

  // A bare name finds a module already loaded under that name first, then
  // a module built into the layer.
  if (!has_directory(name) && !exclusive) {
    if (auto loaded = find_module_named(windows_name)) return acquire(loaded, flags);
    if (SystemModuleInfo* system = find_system_module(windows_name)) {
      ++system->record->count;
      return system->record->handle;
    }
  }
  auto path = find_library_file(name);
  if (!path) return nullptr;
  if (!exclusive)
    if (auto loaded = find_module_file(*path)) return acquire(loaded, flags);

  auto mapped = MappedFile::open(*path);
  if (!mapped) return nullptr;
  if (looks_like_container(mapped->bytes())) {
    // Its checksum and directory are checked once for each version of the
    // file (module-file-cache.h).
    auto contents = module_file_contents(*mapped);
    if (!contents->loadable) return fail(ERROR_BAD_EXE_FORMAT);
    HMODULE handle = load_mapped(*path, std::move(mapped), as_data);
    table_module(handle)->contents = std::move(contents);  // for its resources, read on first use
    return handle;
  }
  if (!looks_like_elf(mapped->bytes())) return fail(ERROR_BAD_EXE_FORMAT);
  if (as_data) return load_mapped(*path, std::move(mapped), true);
  mapped.reset();
  return load_elf(path->lexically_normal(), flags);
}

// Copies `text` as GetModuleFileName does: the whole name and its NUL when
// it fits; else as much as fits with a NUL, the size as the result and
// ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
DWORD copy_file_name(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() < size) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
    buffer[text.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(buffer, text.data(), (size - 1) * sizeof(Char));
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

std::optional<std::u16string> module_file_name(HMODULE handle) {
  std::lock_guard guard(loader_lock());
  auto module = find_module(handle);
  if (!module) return std::nullopt;
  switch (module->kind) {
    case ModuleKind::DataFile:
      SetLastError(ERROR_MOD_NOT_FOUND);
      return std::nullopt;
    case ModuleKind::System: {
      // Where Windows keeps its own libraries.
      return u"C:\\WINDOWS\\system32\\" + module->name;
    }
    default:
      return to_windows_path(module->path);
  }
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) return fail(ERROR_INVALID_PARAMETER);
  return load_library(wide_view(lpLibFileName), hFile, dwFlags);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName) return fail(ERROR_INVALID_PARAMETER);
  return load_library(ansi_to_wide(lpLibFileName), hFile, dwFlags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard guard(loader_lock());
  auto module = hLibModule ? find_module(hLibModule) : nullptr;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (module->kind == ModuleKind::System) {
    if (!module->system->always_loaded && module->count > 0) --module->count;
    return TRUE;
  }
  if (module->pinned) return TRUE;
  if (--module->count > 0) return TRUE;
  unload(module);
  return TRUE;
}

VOID WINAPI FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode) {
  FreeLibrary(hLibModule);
  ExitThread(dwExitCode);
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard guard(loader_lock());
  auto module = find_module(hModule);
  if (!module) return nullptr;
  if (module->kind == ModuleKind::DataFile) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc = nullptr;
  if (module->kind == ModuleKind::System) {
    if (IS_INTRESOURCE(lpProcName)) {
      auto it = module->system->by_ordinal.find(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName)));
      if (it != module->system->by_ordinal.end()) proc = it->second;
    } else {
      auto it = module->system->by_name.find(lpProcName);
      if (it != module->system->by_name.end()) proc = it->second;
    }
  } else if (module->kind == ModuleKind::Library && !IS_INTRESOURCE(lpProcName)) {
    // ELF libraries export by name only. dlsym also searches the library's
    // dependencies; only the library's own definitions count.
    void* symbol = dlsym(module->dl, lpProcName);
    Dl_info info{};
    if (symbol && dladdr(symbol, &info) && reinterpret_cast<HMODULE>(info.dli_fbase) == module->handle)
      proc = reinterpret_cast<FARPROC>(symbol);
  }
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  std::lock_guard guard(loader_lock());
  if (!lpModuleName) {
    auto program = find_module(nullptr);
    return program ? program->handle : nullptr;
  }
  std::u16string_view name = wide_view(lpModuleName);
  std::u16string windows_name = windows_file_name(name);
  if (!has_directory(name)) {
    if (auto module = find_module_named(windows_name)) return module->handle;
    if (SystemModuleInfo* system = find_system_module(windows_name); system && system_module_loaded(*system))
      return system->record->handle;
  } else if (auto path = find_library_file(name)) {
    if (auto module = find_module_file(*path)) return module->handle;
  }
  return fail(ERROR_MOD_NOT_FOUND);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (!lpModuleName) return GetModuleHandleW(nullptr);
  std::u16string name = ansi_to_wide(lpModuleName);
  return GetModuleHandleW(name.c_str());
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule) *phModule = nullptr;
  if (!phModule || (dwFlags & ~known) ||
      ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(loader_lock());
  std::shared_ptr<Module> module;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    auto object = elf_object_containing(lpModuleName);
    if (object) module = find_module(reinterpret_cast<HMODULE>(object->base));
  } else if (HMODULE handle = GetModuleHandleW(lpModuleName)) {
    module = find_module(handle);
  }
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN)
    module->pinned = true;
  else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))
    ++module->count;
  *phModule = module->handle;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto name = module_file_name(hModule);
  if (!name) return 0;
  return copy_file_name<char16_t>(*name, lpFilename, nSize);
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto name = module_file_name(hModule);
  if (!name) return 0;
  std::string ansi = wide_to_ansi(*name);
  if (nSize && ansi.size() >= nSize) {
    // A short buffer takes whole characters only.
    std::string part = wide_to_ansi_prefix(*name, nSize - 1);
    std::memcpy(lpFilename, part.data(), part.size());
    lpFilename[part.size()] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  return copy_file_name<char>(ansi, lpFilename, nSize);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  std::lock_guard guard(loader_lock());
  auto module = hLibModule ? find_module(hLibModule) : nullptr;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (module->kind != ModuleKind::Library) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  module->thread_calls = false;
  return TRUE;
}

namespace kemaro::platform {

void notify_thread(DWORD reason) {
  std::lock_guard guard(loader_lock());
  for (const auto& module : attached_libraries())
    if (module->thread_calls && module->attached) module->entry(module->handle, reason, nullptr);
}

}  // namespace kemaro::platform
