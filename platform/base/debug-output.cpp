// OutputDebugString: the text goes to the debug sink unchanged (no line
// end added). The sink is a test's or tool's callback when one is set, else
// the file named by $KEMARO_DEBUG_LOG (appended; one write per call, so
// lines of several threads or processes do not mix), else standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/debug-output.h"
#include "core/utf.h"
#include "kemaro/base-config.h"
#include "text/codepage.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

std::mutex sink_lock;
DebugSink custom_sink;

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void emit(std::string_view text) {
  DebugSink sink;
  {
    std::lock_guard guard(sink_lock);
    sink = custom_sink;
  }
  if (sink) {
    sink(text);
    return;
  }
  if (const char* path = std::getenv("KEMARO_DEBUG_LOG"); path && *path) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_all(fd, text);
      ::close(fd);
      return;
    }
  }
  write_all(STDERR_FILENO, text);
}

}  // namespace

bool debug_output_is_standard_error() {
  {
    std::lock_guard guard(sink_lock);
    if (custom_sink) return false;
  }
  const char* path = std::getenv("KEMARO_DEBUG_LOG");
  return !path || !*path;
}

void set_debug_sink(DebugSink sink) {
  std::lock_guard guard(sink_lock);
  custom_sink = std::move(sink);
}

void reset_debug_sink() {
  std::lock_guard guard(sink_lock);
  custom_sink = nullptr;
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

VOID WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString) emit(to_utf8(wide_view(lpOutputString)));
}

VOID WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString) emit(to_utf8(multibyte_to_wide(lpOutputString, CP_ACP)));
}
