// The data file of the colour engine: "key = value" lines naming the
// profiles it converts through.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace colour_engine_data {

struct EngineData {
  std::string source;       // empty: sRGB
  std::string destination;  // required
  std::string trace;        // empty: no trace
  // "answer.<entry point> = <number>": the answer a test build of the
  // engine gives instead of its own (the release engine ignores them).
  std::map<std::string, int> answers;
};

// False for a file without a destination, with an unknown key, a line
// without "=", a value longer than 259 bytes or a zero byte.
bool ParseEngineData(const char* text, size_t size, EngineData* data);
// A name with a drive, "\" or "/".
bool HasDirectory(const std::string& name);

}  // namespace colour_engine_data
