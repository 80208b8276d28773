// The trace log's process-wide state and inner operations, shared by the
// trace sources of the core library.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "kemaro/drvcore/trace-log.h"

// Line limits: a line handed to the writer holds fewer than this many
// characters (so an entry line has at most 513 before its line end, an exit
// line at most 511 before its first one).
inline constexpr size_t kTraceLineLimit = 514;
// wsprintf writes at most 1,024 characters and a terminator.
inline constexpr size_t kTraceFormatChars = 1025;

struct TraceState {
  // The switch and whether the switch file has been read; tested without the
  // lock so that an idle log costs one flag test.
  std::atomic<LONG> traceSwitch{0};
  std::atomic<bool> switchRead{false};
  std::mutex configLock;  // one reader of the switch file at a time

  // The log file; `fileLock` is held around every open, write and close so
  // that lines of concurrent threads come out whole and no thread writes
  // through a handle another is closing.
  std::mutex fileLock;
  HANDLE file = nullptr;
  DWORD useCount = 0;
  std::u16string path;  // built on the first open, kept for the process
  TraceDriver driver = TRACE_DRIVER_RENDERING;
};

TraceState& GetTraceState();

// Reads the switch file; 1 when the switch is not 0. Leaves switchRead
// unset when the driver directory is not known yet.
int ReadTraceConfig();
// Bit 0 of the switch, reading the switch file first when it was not read.
BOOL IsTraceOn();
// The switch value read last (0 when off).
LONG TraceSwitchValue();

// File side (fileLock held by the caller).
BOOL BuildTracePath(LPCWSTR fileName);
BOOL EnsureDirectory(LPCWSTR path);
HANDLE OpenFileForAppend(LPCWSTR path);
BOOL OpenTraceFile();
int CloseTraceFileLocked();
// The log file name of this library for ordinary accounts / the account
// "system".
LPCWSTR TraceFileName(bool systemAccount);

// Writes one line (without its line end) to the debugger or the file.
int WriteLogLine(const std::u16string& line);
void AppendTraceTime(std::u16string& line);
void AppendTraceIds(std::u16string& line);
