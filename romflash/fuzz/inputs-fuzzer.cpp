// libFuzzer target: what the firmware update tool reads from others. The
// first byte chooses the reader: 0 a stored ROMFLASH.INI (every key, into
// buffers of several sizes), 1 a firmware file's header, 2 an SNMP reply
// and the description it carries. Every value must fit its buffer with its
// terminator, and a reply's text must lie inside the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "config.h"
#include "kemaro/fuzzing.h"
#include "snmp-discovery.h"

namespace {

std::string ini_path;

void check_terminated(const char* field, size_t size, const char* what) {
  if (!std::memchr(field, 0, size)) {
    std::fprintf(stderr, "romflash fuzzer: %s not terminated\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Inside the scratch root, which goes with the run.
  ini_path = (kemaro::fuzzing::use_scratch_root() / "romflash-fuzz.ini").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t kind = data[0] % 3;
  std::unique_ptr<BYTE[]> copy(new BYTE[size - 1 ? size - 1 : 1]);
  if (size > 1) std::memcpy(copy.get(), data + 1, size - 1);
  const size_t n = size - 1;
  if (kind == 0) {
    kemaro::fuzzing::write_file(ini_path, std::span<const uint8_t>(copy.get(), n));
    static const char* const keys[] = {"PORT", "MDL", "FILE1", "FILE10", "ID", "TIMEOUT", "P", ""};
    for (const char* key : keys) {
      for (DWORD bufferSize : {1u, 2u, 16u, 256u}) {
        std::unique_ptr<char[]> buffer(new char[bufferSize]);
        DWORD length = romflash::GetIniValue("UPDATE", key, "NO_DEFAULT", buffer.get(), bufferSize, ini_path.c_str());
        if (length >= bufferSize || buffer[length] != '\0' || std::strlen(buffer.get()) != length) {
          std::fprintf(stderr, "romflash fuzzer: value of %s does not fit %u bytes\n", key, bufferSize);
          std::abort();
        }
      }
    }
  } else if (kind == 1) {
    romflash::FirmwareFileRecord record{};
    if (romflash::ParseVersionComment(copy.get(), n, &record)) romflash::ParseDownloadId(copy.get(), n, &record);
    check_terminated(record.versionText, sizeof record.versionText, "version text");
    check_terminated(record.modelToken, sizeof record.modelToken, "model token");
  } else {
    int32_t id = 0;
    char* text = nullptr;
    romflash::ParseSnmpResponse(copy.get(), static_cast<int>(n), &id, &text);
    if (text) {
      if (std::strlen(text) > n) {
        std::fprintf(stderr, "romflash fuzzer: reply text longer than the datagram\n");
        std::abort();
      }
      for (int row = 0; row < 10; ++row) {
        std::string name, version;
        romflash::ParsePrinterInfo(text, row, &name, &version);
      }
      HeapFree(GetProcessHeap(), 0, text);
    }
  }
  return 0;
}
