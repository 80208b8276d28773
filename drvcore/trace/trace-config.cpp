// The trace switch: [DEFAULT] Log in "kemaro.cfg" of the driver directory.
#include <string_view>

#include "kemaro/drvcore/module-paths.h"
#include "trace-state.h"

namespace {

// Turns the text in the switch file into an atomic value that the trace functions test without a
// lock. IsTraceOn calls ReadTraceConfig until a read has succeeded, and ResetTraceConfig reads
// again at any time.
constexpr char16_t kSwitchFile[] = u"kemaro.cfg";
constexpr DWORD kSwitchTextChars = 256;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" (lower-case x) and at most eight hexadecimal digits; anything else
// switches the log off.
LONG ParseTraceSwitch(std::string_view text) {
  if (text.substr(0, 2) != "0x") return 0;
  std::string_view digits = text.substr(2);
  if (digits.size() > 8) return 0;
  DWORD value = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0) return 0;
    value = value << 4 | static_cast<DWORD>(digit);
  }
  // Eight digits fill all 32 bits, so "0x80000003" becomes a negative LONG. Callers test for the
  // debugger bit with a value below 0.
  return static_cast<LONG>(value);
}

}  // namespace

TraceState& GetTraceState() {
  static TraceState state;
  return state;
}

int ReadTraceConfig() {
  TraceState& state = GetTraceState();
  std::lock_guard guard(state.configLock);
  WCHAR directory[DRIVER_PATH_CHARS] = {};
  // Returning before switchRead is set makes the next IsTraceOn try again.
  if (!GetDriverDirectory(directory, sizeof directory) || directory[0] == 0) return 0;
  std::u16string path = std::u16string(directory) + kSwitchFile;

  WCHAR text[kSwitchTextChars] = {};
  GetPrivateProfileStringW(u"DEFAULT", u"Log", u"0", text, kSwitchTextChars, path.c_str());
  // The digits are tested on the ANSI form of the text.
  char ansi[kSwitchTextChars * 2 + 1] = {};
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
  LONG value = bytes > 0 ? ParseTraceSwitch(std::string_view(ansi)) : 0;

  state.traceSwitch.store(value, std::memory_order_relaxed);
  // Stored after the value with release order, so a thread that sees the flag through the acquire
  // load also sees the switch value.
  state.switchRead.store(true, std::memory_order_release);
  return value != 0 ? 1 : 0;
}

BOOL IsTraceOn() {
  TraceState& state = GetTraceState();
  if (!state.switchRead.load(std::memory_order_acquire)) ReadTraceConfig();
  return (state.traceSwitch.load(std::memory_order_relaxed) & TRACE_SWITCH_ON) != 0;
}

LONG TraceSwitchValue() { return GetTraceState().traceSwitch.load(std::memory_order_relaxed); }

int ResetTraceConfig() {
  ReadTraceConfig();
  return 1;
}

void SetTraceDriver(TraceDriver driver) {
  TraceState& state = GetTraceState();
  std::lock_guard guard(state.fileLock);
  state.driver = driver;
}
