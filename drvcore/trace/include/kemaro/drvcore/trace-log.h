// The switchable trace log of the driver libraries.
//
// The switch is "kemaro.cfg" in the driver directory: [DEFAULT] Log = "0x"
// and up to eight hexadecimal digits, anything else is 0. Bit 0 switches the
// log on (alone: only the fault lines of the kemarodm guard), bit 1 adds the
// entry ("IN <<") and exit ("OUT>>") lines, bit 31 sends the lines to the
// debugger instead of the file. Files are in "c:\DEBUG_LOG\WIN2000", one per
// driver library. Each library keeps its own state; every service is
// thread-safe and returns 1 when the work is done or there was nothing to
// do, 0 when a line was refused or lost. Callers do not act on the result.
#pragma once

#include <windows.h>

// Switch bits.
#define TRACE_SWITCH_ON 0x00000001u
#define TRACE_SWITCH_ENTRY_EXIT 0x00000002u
#define TRACE_SWITCH_DEBUGGER 0x80000000u

// Which driver library the log belongs to; it names the log file.
enum TraceDriver {
  TRACE_DRIVER_RENDERING = 0,       // kemaroim: "\DDI_UM_TRACE_LOG.txt" (the default)
  TRACE_DRIVER_USER_INTERFACE = 1,  // kemaroiu: "\DDI_PRNUI_TRACE_LOG.txt", account "system":
                                    // "\DDI_PRNUI_SYSTEM_TRACE_LOG.txt"
};

// Chooses the library's file names; call it before the first line (the first
// open fixes the file for the life of the process).
void SetTraceDriver(TraceDriver driver);

// Writes the entry line "<time> P[pid] T[tid] IN <<name".
int TraceEnter(LPCWSTR name);
// Formats (wsprintf formats) and writes the exit line "<time> P[pid] T[tid]
// OUT>>message", followed by an empty line.
int TraceMessage(LPCWSTR format, ...);
// Formats and writes one bare line while the log is on.
int TracePrintf(LPCWSTR format, ...);

// Reads the switch file again; 1.
int ResetTraceConfig();

// 1 when the calling thread's account is "system" (any case), 2 for another
// account, -1 when the name cannot be read. (User-interface library.)
int GetTraceUserKind();
// Opens the system account's log file and holds it open until
// CloseTraceFile. (User-interface library, at process attach.)
int OpenSystemTraceFile();
// Closes a held log file (or drops one extra open of it).
int CloseTraceFile();
