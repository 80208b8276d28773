// A stand-in for the option query library that proves every device and
// knows one integer option. Built twice: without QTNIsSupportedOID (the
// device attribute library must not take a device as supported without that
// check) and, with FAKE_QTN_SUPPORT_CHECK, with it.
// Each call is appended to the file $DEVATTR_FAKE_QTN_LOG, one line a call;
// QTNInitDevice takes $DEVATTR_FAKE_QTN_DELAY_MS real milliseconds, as a
// slow device does, and, with $DEVATTR_FAKE_QTN_GATE, waits until that file
// exists (at most 30 seconds), so a test decides when the device answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

#include "win/export.h"

class CQTNHandle {
 public:
  int device = 0;
};

namespace {

void NoteLine(const char* line) {
  const char* path = std::getenv("DEVATTR_FAKE_QTN_LOG");
  if (!path) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", line);
    std::fclose(log);
  }
}

void Note(const char* format, const char* text, long number) {
  char line[400];
  std::snprintf(line, sizeof line, format, text ? text : "(null)", number);
  NoteLine(line);
}

}  // namespace

KEMARO_API int32_t QTNInit(CQTNHandle** handle) {
  if (!handle) return -2;
  *handle = new CQTNHandle;
  NoteLine("init");
  return 0;
}

KEMARO_API void QTNUnInit(CQTNHandle* handle) {
  NoteLine("uninit");
  delete handle;
}

KEMARO_API int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value) {
  Note("command %s%.0ld", command, 0);
  Note("value %s%.0ld", value, 0);
  return handle && command && value ? 0 : -2;
}

KEMARO_API int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                                 uint32_t retries) {
  char line[128];
  std::snprintf(line, sizeof line, "device %s %d %u %u", address ? address : "(null)", protocol, timeout_ms, retries);
  NoteLine(line);
  if (const char* delay = std::getenv("DEVATTR_FAKE_QTN_DELAY_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
  if (const char* gate = std::getenv("DEVATTR_FAKE_QTN_GATE")) {
    for (int i = 0; i < 3000; ++i) {
      if (FILE* file = std::fopen(gate, "r")) {
        std::fclose(file);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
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

// The transports of $DEVATTR_FAKE_TRANSPORTS ("1" IP, "2" IPX, "12" both;
// IP alone when unset).
KEMARO_API int16_t QTNTransportAvailable(int32_t protocol) {
  const char* transports = std::getenv("DEVATTR_FAKE_TRANSPORTS");
  if (!transports) transports = "1";
  if (protocol == 1) return std::strchr(transports, '1') ? 1 : 0;
  if (protocol == 2) return std::strchr(transports, '2') ? 1 : 0;
  return 0;
}

#ifdef FAKE_QTN_SUPPORT_CHECK
KEMARO_API int16_t QTNIsSupportedOID(CQTNHandle* handle, const char* oid) {
  if (!handle) return -2;
  Note("supported %s%.0ld", oid, 0);
  return handle->device ? 1 : 0;
}
#endif
