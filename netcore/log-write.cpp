// pmc_log_write: one line per call, "YYYY-MM-DD HH:MM:SS [source] level
// message", appended to the file $PMC_LOG names. Without $PMC_LOG the line
// is dropped; lines above $PMC_LOG_LEVEL (default 4, everything) too.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pmc.h"

namespace {

// Read from the environment on each call, so a change takes effect at the next line. Text with
// anything after the number, such as "2x", counts as unset and gives eDebug. "0" does parse and
// drops every level, because the lowest one accepted, eError, is 1.
int log_threshold() {
  const char* text = std::getenv("PMC_LOG_LEVEL");
  if (!text || !*text) return NPmcLogging::eDebug;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end ? NPmcLogging::eDebug : static_cast<int>(value);
}

}  // namespace

NPmcResult::ECode pmc_log_write(const char* source, NPmcLogging::ELogLevel level, const char* format, ...) {
  if (!source || !format) return NPmcResult::eInvalidArgument;
  if (level < NPmcLogging::eError || level > NPmcLogging::eDebug) return NPmcResult::eInvalidArgument;
  const char* path = std::getenv("PMC_LOG");
  // Arguments are checked before this, so a bad call fails even with logging off. A dropped line
  // still reports success.
  if (!path || !*path || level > log_threshold()) return NPmcResult::eSuccess;

  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring pass uses up its argument list, so the formatting pass needs a copy taken
  // beforehand.
  va_copy(again, arguments);
  int needed = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string message;
  if (needed > 0) {
    // One more than the measured length, for the terminator that vsnprintf writes and assign
    // leaves out.
    std::vector<char> text(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    message.assign(text.data(), static_cast<size_t>(needed));
  }
  va_end(again);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::FILE* file = std::fopen(path, "a");
  if (!file) return NPmcResult::eFailure;
  std::fprintf(file, "%s [%s] %d %s\n", stamp, source, static_cast<int>(level), message.c_str());
  std::fclose(file);
  return NPmcResult::eSuccess;
}
