// libFuzzer target: any file opened as a resource module, then every bitmap
// and icon group of it loaded as the callers load them (LoadBitmap,
// LoadImage at its own size, as a DIB section and scaled, LoadIcon) and the
// results drawn into a memory DC. A picture that claims more than its
// resource holds must be refused, never read past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "core/utf.h"
#include "kemaro/fuzzing.h"

namespace {

std::u16string module_path;

struct Names {
  std::vector<std::u16string> texts;
  std::vector<WORD> numbers;
};

BOOL CALLBACK collect(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* names = reinterpret_cast<Names*>(param);
  if (IS_INTRESOURCE(name)) names->numbers.push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  else names->texts.emplace_back(name);
  return names->numbers.size() + names->texts.size() < 64;
}

void draw(HANDLE image, UINT type) {
  if (!image) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  if (type == IMAGE_ICON) {
    DrawIconEx(dc, 0, 0, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    ICONINFO info{};
    if (!GetIconInfo(static_cast<HICON>(image), &info)) std::abort();
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(static_cast<HICON>(image));
  } else {
    BITMAP bm{};
    if (!GetObjectW(image, sizeof bm, &bm)) std::abort();
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, image);
    BitBlt(dc, 0, 0, 32, 32, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(image);
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
}

void load_all(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (type == RT_BITMAP) {
    draw(LoadBitmapW(module, name), IMAGE_BITMAP);
    draw(LoadImageW(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), IMAGE_BITMAP);
    draw(LoadImageW(module, name, IMAGE_BITMAP, 7, 5, LR_DEFAULTCOLOR), IMAGE_BITMAP);
  } else {
    draw(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR), IMAGE_ICON);
    draw(LoadImageW(module, name, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR), IMAGE_ICON);
    draw(LoadIconW(module, name), IMAGE_ICON);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto root = kemaro::fuzzing::use_scratch_root();
  module_path = kemaro::platform::to_utf16((root / "pictures.xrs").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kemaro::fuzzing::write_file(kemaro::platform::to_utf8(module_path), std::span(data, size));
  HMODULE module = LoadLibraryExW(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  for (LPCWSTR type : {RT_BITMAP, RT_GROUP_ICON}) {
    Names names;
    EnumResourceNamesW(module, type, collect, reinterpret_cast<LONG_PTR>(&names));
    for (WORD number : names.numbers) load_all(module, MAKEINTRESOURCEW(number), type);
    for (const auto& text : names.texts) load_all(module, text.c_str(), type);
  }
  FreeLibrary(module);
  return 0;
}
