// libFuzzer target: any file opened as a resource module (a container or an
// ELF library with a resource section), as a driver opens the module a model
// database names, then every resource of it looked up, loaded and read:
// strings through LoadString, dialogs through the template parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "core/utf.h"
#include "kemaro/fuzzing.h"
#include "resources/dialog-template.h"
#include "resources/resource-format.h"

namespace {

std::u16string module_path;

// Reads every byte, so that a resource reaching outside its module is caught.
unsigned touch(const void* data, size_t size) {
  const auto* bytes = static_cast<const volatile unsigned char*>(data);
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

struct Names {
  std::vector<std::u16string> texts;
  std::vector<WORD> numbers;
};

BOOL CALLBACK collect(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* names = reinterpret_cast<Names*>(param);
  if (IS_INTRESOURCE(name)) names->numbers.push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  else names->texts.emplace_back(name);
  return names->numbers.size() + names->texts.size() < 256;
}

void read_resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return;
  HGLOBAL loaded = LoadResource(module, info);
  const void* data = LockResource(loaded);
  DWORD size = SizeofResource(module, info);
  if (data) touch(data, size);
  if (data && type == RT_DIALOG) {
    auto dialog = kemaro::platform::parse_dialog_template({static_cast<const BYTE*>(data), size});
    if (dialog)
      for (const auto& item : dialog->items) touch(item.creation_data.data(), item.creation_data.size());
  }
  FreeResource(loaded);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto root = kemaro::fuzzing::use_scratch_root();
  module_path = kemaro::platform::to_utf16((root / "fuzzed.xrs").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The container reader on the bytes themselves, then the whole path of a
  // module file.
  if (auto resources = kemaro::platform::read_containers({data, size}))
    for (const auto& resource : *resources) touch(resource.data.data(), resource.data.size());

  kemaro::fuzzing::write_file(kemaro::platform::to_utf8(module_path), std::span(data, size));
  HMODULE module = LoadLibraryExW(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  const LPCWSTR types[] = {RT_STRING, RT_DIALOG, RT_RCDATA, RT_BITMAP, RT_ICON, RT_GROUP_ICON, MAKEINTRESOURCEW(6)};
  for (LPCWSTR type : types) {
    Names names;
    EnumResourceNamesW(module, type, collect, reinterpret_cast<LONG_PTR>(&names));
    for (WORD number : names.numbers) read_resource(module, type, MAKEINTRESOURCEW(number));
    for (const auto& text : names.texts) read_resource(module, type, text.c_str());
    if (type != RT_STRING) continue;
    // Each string block holds 16 ids.
    for (WORD block : names.numbers) {
      for (UINT id = (block - 1u) * 16u; id < block * 16u; ++id) {
        WCHAR wide[64];
        char narrow[64];
        LoadStringW(module, id, wide, 64);
        LoadStringA(module, id, narrow, 64);
        LPCWSTR direct = nullptr;
        int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&direct), 0);
        if (direct && length > 0) touch(direct, size_t(length) * 2);
      }
    }
  }
  FreeLibrary(module);
  return 0;
}
