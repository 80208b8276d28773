// The driver library's own paths and its resource module.
#include "kemaro/drvcore/module-paths.h"

#include <mutex>
#include <string>

namespace {

// Process-wide state of this driver library (each library linking the core
// has its own copy).
struct ModulePaths {
  std::mutex lock;
  DWORD users = 0;
  HINSTANCE instance = nullptr;
  std::u16string modulePath;      // full path of the driver library
  std::u16string directory;       // modulePath up to and including its last backslash
  std::u16string resourcePath;    // directory + string 32767, or empty
  HMODULE resourceModule = nullptr;
};

ModulePaths& Paths() {
  static ModulePaths paths;
  return paths;
}

// String resource `id` of the driver library, at most DRIVER_PATH_CHARS
// characters; empty when it is missing.
std::u16string LoadDriverString(HINSTANCE instance, UINT id) {
  WCHAR text[DRIVER_PATH_CHARS + 1] = {};
  int length = LoadStringW(instance, id, text, DRIVER_PATH_CHARS + 1);
  return length > 0 ? std::u16string(text, static_cast<size_t>(length)) : std::u16string();
}

// directory + the resource module's name, when the name and the module path
// together stay within the path limit.
std::u16string BuildResourcePath(const ModulePaths& paths) {
  std::u16string name = LoadDriverString(paths.instance, IDS_RESOURCE_MODULE);
  if (name.empty() || name.size() + paths.modulePath.size() > DRIVER_PATH_CHARS) return {};
  return paths.directory + name;
}

void TakeModulePath(ModulePaths& paths, std::u16string path) {
  paths.modulePath = std::move(path);
  size_t slash = paths.modulePath.rfind(u'\\');
  paths.directory = slash == std::u16string::npos ? std::u16string() : paths.modulePath.substr(0, slash + 1);
  paths.resourcePath = BuildResourcePath(paths);
}

// The library's file name, or empty when GetModuleFileNameW fails or the
// path does not fit (a cut path would name another file).
std::u16string ModuleFileName(HINSTANCE instance) {
  WCHAR path[DRIVER_PATH_CHARS] = {};
  DWORD length = GetModuleFileNameW(instance, path, DRIVER_PATH_CHARS);
  if (length == 0 || length >= DRIVER_PATH_CHARS) return {};
  return std::u16string(path, length);
}

void LoadResourceModuleLocked(ModulePaths& paths) {
  if (paths.users == 0 || paths.resourceModule) return;
  std::u16string path = paths.resourcePath.empty() ? BuildResourcePath(paths) : paths.resourcePath;
  if (path.empty()) return;
  // As data: only its resources are read, nothing of the file runs.
  paths.resourceModule =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_DATAFILE);
}

void FreeResourceModuleLocked(ModulePaths& paths) {
  if (paths.users == 0) return;
  if (--paths.users > 0) return;
  if (paths.resourceModule) FreeLibrary(paths.resourceModule);
  paths.resourceModule = nullptr;
  paths.instance = nullptr;
}

}  // namespace

void InitModulePaths(HINSTANCE hInstance, LPCWSTR fallbackPath) {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  if (paths.users == 0) {
    paths.instance = hInstance;
    paths.resourcePath.clear();
    std::u16string path;
    if (paths.directory.empty()) path = ModuleFileName(hInstance);
    if (path.empty() && fallbackPath) {
      std::u16string fallback(fallbackPath);
      if (fallback.size() < DRIVER_PATH_CHARS) path = std::move(fallback);
    }
    if (!path.empty()) TakeModulePath(paths, std::move(path));
  }
  ++paths.users;
}

HINSTANCE GetModuleInstance() {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  return paths.instance;
}

BOOL GetDriverDirectory(LPWSTR buffer, DWORD cbBuffer) {
  if (!buffer || cbBuffer < DRIVER_DIRECTORY_BYTES) return FALSE;
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  const size_t room = cbBuffer / sizeof(WCHAR);
  const size_t count = paths.directory.size() < room ? paths.directory.size() : room - 1;
  paths.directory.copy(buffer, count);
  buffer[count] = 0;
  return TRUE;
}

void LoadResourceModule() {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  LoadResourceModuleLocked(paths);
}

HMODULE GetResourceModule() {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  if (!paths.resourceModule) LoadResourceModuleLocked(paths);
  return paths.resourceModule;
}

void FreeResourceModule() {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  FreeResourceModuleLocked(paths);
}

void ForceUnloadResourceModule() {
  ModulePaths& paths = Paths();
  std::lock_guard guard(paths.lock);
  if (paths.users == 0) return;
  paths.users = 1;
  FreeResourceModuleLocked(paths);
}
