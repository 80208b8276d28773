// A library whose entry point (DllInitialize) refuses the attach; it logs
// each call to $KEMARO_ROOT/kmrefuse.log.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

KEMARO_API BOOL WINAPI DllInitialize(HINSTANCE, DWORD fdwReason, LPVOID) {
  if (const char* root = std::getenv("KEMARO_ROOT")) {
    std::string path = std::string(root) + "/kmrefuse.log";
    if (FILE* log = std::fopen(path.c_str(), "a")) {
      std::fprintf(log, "%s\n", fdwReason == DLL_PROCESS_ATTACH ? "attach" : "detach");
      std::fclose(log);
    }
  }
  return fdwReason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

KEMARO_API int KmRefuseAnswer() { return 7; }
