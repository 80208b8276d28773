// Prints what jobstamp32 answers for this host's address, one line per
// call: "<call> <result> <error> <string>". The host tests run it in a
// namespace of its own whose host name and hosts file they choose.
#include <windows.h>

#include <cstdio>
#include <string>

#include "kemaro/jobstamp.h"

namespace {

template <typename Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void Print(const char* call, BOOL result, WORD error, const char* buffer) {
  std::printf("%s %d %u %s\n", call, result, static_cast<unsigned>(error), result ? buffer : "");
}

}  // namespace

int main() {
  HMODULE module = LoadLibraryW(u"jobstamp32.dll");
  if (!module) {
    std::fprintf(stderr, "jobstamp32 not loaded, error %u\n", static_cast<unsigned>(GetLastError()));
    return 2;
  }
  auto address = Bind<PFN_DHGetTJCLStringOfHostAddress>(module, "DHGetTJCLStringOfHostAddress");
  auto owner = Bind<PFN_DHGetTJCLStringOfJobOwnerFromInputA>(module, "DHGetTJCLStringOfJobOwnerFromInputA");
  if (!address || !owner) return 2;

  char buffer[64];
  WORD length = 28;  // what the job header gives
  WORD error = 0;
  BOOL result = address(buffer, &length, &error);
  Print("address", result, error, buffer);
  for (DWORD owner_type : {4u, 255u}) {
    length = 47;
    error = 0;
    result = owner(owner_type, "bob", 9, 3, buffer, &length, &error);
    Print(owner_type == 4 ? "owner4" : "owner255", result, error, buffer);
  }
  FreeLibrary(module);
  return 0;
}
