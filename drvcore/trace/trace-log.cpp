// The trace lines: entry and exit lines of the driver's entry points, bare
// lines, and the writer that sends them to the debugger or the log file.
#include <cstdarg>

#include "trace-state.h"

namespace {

constexpr char16_t kEntryMarker[] = u"IN <<";
constexpr char16_t kExitMarker[] = u"OUT>>";
constexpr size_t kMarkerChars = 5;
constexpr char16_t kLineEnd[] = u"\r\n";

// Formats with the wsprintf formats into a buffer that the formatting cannot
// overrun; the length of the text.
size_t FormatTraceText(WCHAR (&text)[kTraceFormatChars], LPCWSTR format, va_list args) {
  if (!format) return 0;
  int length = wvsprintfW(text, format, args);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Steps shared by every kind of line: the length limit, the switch, the
// writer.
int HandLineToWriter(const std::u16string& line) {
  if (line.size() >= kTraceLineLimit) return 0;
  if (!IsTraceOn()) return 1;
  return WriteLogLine(line);
}

bool WantsEntryExitLines() {
  return IsTraceOn() && (TraceSwitchValue() & TRACE_SWITCH_ENTRY_EXIT) != 0;
}

std::u16string LinePrefix() {
  std::u16string line;
  AppendTraceTime(line);
  AppendTraceIds(line);
  return line;
}

// The bytes of a line in the ANSI code page, with CR LF.
std::string AnsiLine(const std::u16string& line) {
  std::string bytes;
  if (!line.empty()) {
    const int units = static_cast<int>(line.size());
    int needed = WideCharToMultiByte(CP_ACP, 0, line.data(), units, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      bytes.resize(static_cast<size_t>(needed));
      int written = WideCharToMultiByte(CP_ACP, 0, line.data(), units, bytes.data(), needed, nullptr, nullptr);
      bytes.resize(written > 0 ? static_cast<size_t>(written) : 0);
    }
  }
  bytes += "\r\n";
  return bytes;
}

bool WriteBytes(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

void AppendTraceTime(std::u16string& line) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR text[32];
  int length = wsprintfW(text, u"%02d-%02d-%04d %02d:%02d:%02d ", now.wMonth, now.wDay, now.wYear, now.wHour,
                         now.wMinute, now.wSecond);
  line.append(text, length > 0 ? static_cast<size_t>(length) : 0);
}

void AppendTraceIds(std::u16string& line) {
  WCHAR text[32];
  int length = wsprintfW(text, u"P[%08x] T[%08x] ", GetCurrentProcessId(), GetCurrentThreadId());
  line.append(text, length > 0 ? static_cast<size_t>(length) : 0);
}

int WriteLogLine(const std::u16string& line) {
  if (line.size() >= kTraceLineLimit) return 0;
  if (TraceSwitchValue() < 0) {
    std::u16string text = line + kLineEnd;
    OutputDebugStringW(text.c_str());
    return 1;
  }
  const std::string bytes = AnsiLine(line);

  TraceState& state = GetTraceState();
  std::lock_guard guard(state.fileLock);
  if (state.file) return WriteBytes(state.file, bytes) ? 1 : 0;
  if (!OpenTraceFile()) return 0;
  if (!state.file) return 0;  // switched off meanwhile: nothing to write to
  const bool written = WriteBytes(state.file, bytes);
  const bool closed = CloseTraceFileLocked() != 0;
  return written && closed ? 1 : 0;
}

int TraceEnter(LPCWSTR name) {
  if (!WantsEntryExitLines()) return 1;
  std::u16string line = LinePrefix();
  if (!name) return 0;
  const size_t room = kTraceLineLimit - 1 - kMarkerChars - line.size();
  const size_t length = wcsnlen(name, room + 1);
  if (length > room) return 0;  // the line is dropped, not cut
  line += kEntryMarker;
  line.append(name, length);
  return HandLineToWriter(line);
}

int TraceMessage(LPCWSTR format, ...) {
  WCHAR message[kTraceFormatChars] = {};
  va_list args;
  va_start(args, format);
  const size_t length = FormatTraceText(message, format, args);
  va_end(args);
  if (length >= kTraceLineLimit) return 0;

  std::u16string line = LinePrefix();
  if (length > kTraceLineLimit - 1 - kMarkerChars - line.size()) return 0;
  if (!WantsEntryExitLines()) return 1;
  line += kExitMarker;
  line.append(message, length);
  line += kLineEnd;
  return HandLineToWriter(line);
}

int TracePrintf(LPCWSTR format, ...) {
  WCHAR text[kTraceFormatChars] = {};
  va_list args;
  va_start(args, format);
  const size_t length = FormatTraceText(text, format, args);
  va_end(args);
  if (length >= kTraceLineLimit) return 0;
  if (!IsTraceOn()) return 1;
  return WriteLogLine(std::u16string(text, length));
}
