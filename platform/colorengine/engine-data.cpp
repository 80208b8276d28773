// The data file reader of the colour engine.
#include "engine-data.h"

namespace colour_engine_data {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so a CR LF line reads like an LF one;
// blank text gives an empty string.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool HasDirectory(const std::string& name) {
  return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

bool ParseEngineData(const char* text, size_t size, EngineData* data) {
  if (!text || !data) return false;
  *data = EngineData{};
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != '\n') {
      // A zero byte refuses the file even inside a comment, because this scan runs before the line
      // is looked at.
      if (text[end] == '\0') return false;
      ++end;
    }
    std::string line = Trim(std::string(text + start, end - start));
    // Steps over the newline; after a last line without one, start becomes size + 1 and the loop
    // ends.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // Only the first "=" splits the line, so a value may hold further ones.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (value.empty() || value.size() > 259) return false;
    if (key == "source")
      data->source = value;
    else if (key == "destination")
      data->destination = value;
    else if (key == "trace")
      data->trace = value;
    else if (key.rfind("answer.", 0) == 0 && key.size() > 7 && value.size() <= 6 &&
             value.find_first_not_of("0123456789") == std::string::npos)
      data->answers[key.substr(7)] = std::stoi(value);
    else
      return false;
  }
  // An empty file passes the loop untouched and is refused here.
  return !data->destination.empty();
}

}  // namespace colour_engine_data
