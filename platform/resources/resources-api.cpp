// FindResource, LoadResource, LockResource, SizeofResource, FreeResource and
// EnumResourceNames over the resource directory of a module.
#include <algorithm>

#include "modules/module-table.h"
#include "resources/resource-directory.h"
#include "resources/resource-text.h"
#include "win/errors.h"
#include "win/resources.h"

using namespace kemaro::platform;

namespace {

template <typename Text>
HRSRC find_resource(HMODULE module, Text type, Text name, WORD language) {
  auto type_id = resource_id(type);
  auto name_id = resource_id(name);
  if (!type_id) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!name_id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto directory = module_resources(module);
  if (!directory) return nullptr;
  const ContainerResource* entry = directory->find(*type_id, *name_id, language);
  return reinterpret_cast<HRSRC>(const_cast<ContainerResource*>(entry));
}

// The entry behind an HRSRC that belongs to `module` (NULL: any module, as
// Windows then takes the program's); null and ERROR_RESOURCE_DATA_NOT_FOUND
// otherwise.
const ContainerResource* checked_entry(HMODULE module, HRSRC resource) {
  const ContainerResource* entry = nullptr;
  auto directory = resource ? directory_of(resource, &entry) : nullptr;
  if (!directory || (module && directory->owner() != module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return entry;
}

// Names of `type` in the module's order, each once whatever its languages.
template <typename Char, typename Proc, typename Text>
BOOL enum_names(HMODULE module, Text type, Proc proc, LONG_PTR param) {
  auto type_id = resource_id(type);
  if (!type_id || !proc) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  auto directory = module_resources(module);
  if (!directory) return FALSE;
  std::vector<ResourceId> names;
  for (const auto& entry : directory->entries()) {
    if (!same_id(entry.type, *type_id)) continue;
    bool seen = std::any_of(names.begin(), names.end(), [&](const ResourceId& name) { return same_id(name, entry.name); });
    if (!seen) names.push_back(entry.name);
  }
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (const auto& name : names) {
    std::basic_string<Char> text;
    Char* argument;
    if (const WORD* number = std::get_if<WORD>(&name)) {
      argument = reinterpret_cast<Char*>(static_cast<ULONG_PTR>(*number));
    } else {
      const auto& wide = std::get<std::u16string>(name);
      if constexpr (sizeof(Char) == 1)
        text = wide_to_ansi(wide);
      else
        text = wide;
      argument = text.data();
    }
    if (!proc(module, type, argument, param)) break;
  }
  return TRUE;
}

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return find_resource(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return find_resource(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return find_resource(hModule, lpType, lpName, wLanguage);
}

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  return find_resource(hModule, lpType, lpName, wLanguage);
}

// The resource's bytes stay where the module holds them, so the "loaded"
// resource is their address, and LockResource gives it back.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  const ContainerResource* entry = checked_entry(hModule, hResInfo);
  if (!entry) return nullptr;
  return const_cast<BYTE*>(entry->data.data());
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  const ContainerResource* entry = checked_entry(hModule, hResInfo);
  return entry ? static_cast<DWORD>(entry->data.size()) : 0;
}

// A resource lives as long as its module; there is nothing to free, and
// Windows answers FALSE as well.
BOOL WINAPI FreeResource(HGLOBAL hResData) {
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

BOOL WINAPI EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  return enum_names<WCHAR>(hModule, lpType, lpEnumFunc, lParam);
}

BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) {
  return enum_names<char>(hModule, lpType, lpEnumFunc, lParam);
}
