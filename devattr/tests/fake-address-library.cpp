// A stand-in for the port address resolver: every port has the address
// $DEVATTR_FAKE_ADDRESS of the kind $DEVATTR_FAKE_KIND (as the resolver
// numbers kinds). Calls are appended to $DEVATTR_FAKE_QTN_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/export.h"

namespace {

void Note(const char* text) {
  const char* path = std::getenv("DEVATTR_FAKE_QTN_LOG");
  if (!path) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", text);
    std::fclose(log);
  }
}

int Answer(const char* port, char* address) {
  const char* text = std::getenv("DEVATTR_FAKE_ADDRESS");
  const char* kind = std::getenv("DEVATTR_FAKE_KIND");
  std::snprintf(address, 260, "%s", text ? text : "");
  return kind ? std::atoi(kind) : 4;
}

}  // namespace

KEMARO_API int GetAddressFromPort(const char* port, char* address) {
  Note("address");
  return Answer(port, address);
}

KEMARO_API int GetIPAddressFromPort(const char* port, char* address) {
  Note("ip address");
  return Answer(port, address);
}

KEMARO_API int WaitForRunningThreads() {
  Note("wait");
  return 0;
}
