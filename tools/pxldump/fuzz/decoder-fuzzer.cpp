// libFuzzer target: the job decoder over any bytes. It must decode or refuse
// without reading past the input, and a refusal must name an offset inside
// the input and say what was wrong.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pxl-decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob({copy.get(), size});
  if (!result.ok && (result.error.empty() || result.error_offset > size)) {
    std::fprintf(stderr, "pxldump fuzzer: refusal at offset %zu of %zu: '%s'\n", result.error_offset, size,
                 result.error.c_str());
    std::abort();
  }
  return 0;
}
