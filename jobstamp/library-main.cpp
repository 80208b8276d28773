// The library's entry point: it remembers its module instance and does
// nothing else; no export keeps state between calls.
#include "windows.h"

namespace {
HINSTANCE module_instance = nullptr;
}

KEMARO_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) module_instance = instance;
  return TRUE;
}
