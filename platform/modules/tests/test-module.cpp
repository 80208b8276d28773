// A library the loader tests load by its Windows name. Its entry point logs
// each call to $KEMARO_ROOT/kmtestmod.log, where the tests read them: a
// static variable would not survive the library being unloaded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

HINSTANCE instance = nullptr;

void log_call(const char* what, LPVOID reserved) {
  const char* root = std::getenv("KEMARO_ROOT");
  if (!root) return;
  std::string path = std::string(root) + "/kmtestmod.log";
  if (FILE* log = std::fopen(path.c_str(), "a")) {
    std::fprintf(log, "%s %s\n", what, reserved ? "exit" : "free");
    std::fclose(log);
  }
}

}  // namespace

KEMARO_API BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      instance = hinstDLL;
      log_call("attach", lpvReserved);
      break;
    case DLL_PROCESS_DETACH:
      log_call("detach", lpvReserved);
      break;
    case DLL_THREAD_ATTACH:
      log_call("thread-attach", lpvReserved);
      break;
    case DLL_THREAD_DETACH:
      log_call("thread-detach", lpvReserved);
      break;
  }
  return TRUE;
}

KEMARO_API int KmTestAnswer() { return 42; }

// The instance DllMain was given.
KEMARO_API HINSTANCE KmTestInstance() { return instance; }

// String 1 of the library's own resources, read through its own instance.
KEMARO_API int KmTestOwnString(WCHAR* buffer, int size) { return LoadStringW(instance, 1, buffer, size); }
