// libFuzzer target: any RT_DIALOG resource of a resource module made into a
// dialog, through the name (CreateDialogParamW) and through the template's
// memory (CreateDialogIndirectParamW on what LockResource gave), then
// driven a little (Tab, Enter and Escape through IsDialogMessage, a paint)
// and destroyed. The controls are the layer's own classes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "core/utf.h"
#include "kemaro/fuzzing.h"
#include "kemaro/ui-driver.h"
#include "resources/resource-format.h"

namespace {

std::u16string module_path;

INT_PTR CALLBACK dialog_proc(HWND h, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(h, LOWORD(w));
  return msg == WM_INITDIALOG;
}

void drive(HWND dialog) {
  if (!dialog) return;
  for (UINT key : {UINT{VK_TAB}, UINT{VK_DOWN}, UINT{VK_RETURN}, UINT{VK_ESCAPE}}) {
    kemaro::platform::press_key(key);
    MSG m;
    for (int i = 0; i < 200 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
  }
  RECT r{0, 0, 4, 8};
  MapDialogRect(dialog, &r);
  if (IsWindow(dialog)) DestroyWindow(dialog);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto root = kemaro::fuzzing::use_scratch_root();
  module_path = kemaro::platform::to_utf16((root / "fuzzed-dialog.xrs").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kemaro::platform::ResourceItem item;
  item.type = WORD{5};  // RT_DIALOG
  item.name = WORD{1};
  item.data.assign(data, data + size);
  const std::vector<BYTE> container = kemaro::platform::build_container(std::span(&item, 1));
  kemaro::fuzzing::write_file(kemaro::platform::to_utf8(module_path), std::span(container.data(), container.size()));
  HMODULE module = LoadLibraryExW(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  drive(CreateDialogParamW(module, MAKEINTRESOURCEW(1), nullptr, dialog_proc, 0));
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_DIALOG)) {
    const void* bytes = LockResource(LoadResource(module, resource));
    drive(CreateDialogIndirectParamW(module, static_cast<LPCDLGTEMPLATEW>(bytes), nullptr, dialog_proc, 0));
  }
  FreeLibrary(module);
  kemaro::platform::pump_until_idle(1000);
  return 0;
}
