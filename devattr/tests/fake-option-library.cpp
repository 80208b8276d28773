// A stand-in for the option query library that proves every device and
// knows one integer option, but lacks QTNIsSupportedOID: the device
// attribute library must not take a device as supported without that check.
// Each call is appended to the file $DEVATTR_FAKE_QTN_LOG, one line a call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win/export.h"

class CQTNHandle {
 public:
  int device = 0;
};

namespace {

void Note(const char* format, const char* text, long number) {
  const char* path = std::getenv("DEVATTR_FAKE_QTN_LOG");
  if (!path) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, format, text ? text : "(null)", number);
    std::fputc('\n', log);
    std::fclose(log);
  }
}

}  // namespace

KEMARO_API int32_t QTNInit(CQTNHandle** handle) {
  if (!handle) return -2;
  *handle = new CQTNHandle;
  Note("init%s%ld", "", 0);
  return 0;
}

KEMARO_API void QTNUnInit(CQTNHandle* handle) {
  Note("uninit%s%ld", "", 0);
  delete handle;
}

KEMARO_API int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value) {
  Note("command %s %ld", command, 0);
  Note("value %s%ld", value, 0);
  return handle && command && value ? 0 : -2;
}

KEMARO_API int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                                 uint32_t retries) {
  Note("device %s %ld", address, protocol);
  if (!handle) return -2;
  handle->device = 1;
  return 0;
}

KEMARO_API int32_t QTNRefreshOptions(CQTNHandle* handle) { return handle && handle->device ? 0 : -8; }

KEMARO_API int32_t QTNGetOptionValueInteger(CQTNHandle* handle, const char* name, uint16_t index, int32_t* value) {
  if (!handle || !name || !value) return -2;
  if (std::strcmp(name, "NumberOfInputTray") != 0) return -5;
  *value = 42;
  return 0;
}

KEMARO_API int16_t QTNTransportAvailable(int32_t protocol) { return protocol == 1 ? 1 : 0; }
