// The colour engine's data file reader over any bytes.
#include <cstddef>
#include <cstdint>

#include "engine-data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  colour_engine_data::EngineData parsed;
  if (colour_engine_data::ParseEngineData(reinterpret_cast<const char*>(data), size, &parsed)) {
    // A file that is read names a destination, and no value is longer than
    // the reader allows.
    if (parsed.destination.empty() || parsed.destination.size() > 259 || parsed.source.size() > 259 ||
        parsed.trace.size() > 259)
      __builtin_trap();
  }
  return 0;
}
