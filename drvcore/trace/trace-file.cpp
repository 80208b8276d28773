// The trace log's file: its path in "c:\DEBUG_LOG\WIN2000", opening for
// appending, holding it open under the account "system", closing.
#include "trace-state.h"

namespace {

// Finds, opens and closes the log file for the line writer. The path is built once in the shared
// TraceState and kept, so whichever open comes first decides the file name. Normally a line opens
// the file, is written and closes it again, but OpenSystemTraceFile can leave a handle in the
// state that later lines reuse.
constexpr char16_t kLogDirectory[] = u"c:\\DEBUG_LOG";
constexpr char16_t kLogSubdirectory[] = u"\\WIN2000";
constexpr char16_t kSystemAccount[] = u"system";
constexpr DWORD kUserNameChars = 256;

// Log file names by driver library: {ordinary accounts, account "system"}.
struct TraceFileNames {
  TraceDriver driver;
  const char16_t* ordinary;
  const char16_t* system;
};
constexpr TraceFileNames kTraceFiles[] = {
    {TRACE_DRIVER_USER_INTERFACE, u"\\DDI_PRNUI_TRACE_LOG.txt", u"\\DDI_PRNUI_SYSTEM_TRACE_LOG.txt"},
    {TRACE_DRIVER_RENDERING, u"\\DDI_UM_TRACE_LOG.txt", u"\\DDI_UM_TRACE_LOG.txt"},
};

}  // namespace

LPCWSTR TraceFileName(bool systemAccount) {
  const TraceDriver driver = GetTraceState().driver;
  for (const TraceFileNames& names : kTraceFiles)
    if (names.driver == driver) return systemAccount ? names.system : names.ordinary;
  return kTraceFiles[1].ordinary;
}

BOOL EnsureDirectory(LPCWSTR path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return TRUE;
  }
  return CreateDirectoryW(path, nullptr);
}

BOOL BuildTracePath(LPCWSTR fileName) {
  TraceState& state = GetTraceState();
  if (!state.path.empty()) return TRUE;
  std::u16string path = kLogDirectory;
  if (!EnsureDirectory(path.c_str())) return FALSE;
  path += kLogSubdirectory;
  if (!EnsureDirectory(path.c_str())) return FALSE;
  // Set only after both directories exist, so a failure leaves the path empty and the next open
  // tries again.
  state.path = path + fileName;
  return TRUE;
}

HANDLE OpenFileForAppend(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

BOOL OpenTraceFile() {
  TraceState& state = GetTraceState();
  // Returns TRUE without opening anything when the log is off or bit 31 sends lines to the
  // debugger, so the caller must still check state.file.
  if (!IsTraceOn() || TraceSwitchValue() < 0) return TRUE;
  BuildTracePath(TraceFileName(false));  // a failure shows as a failed open
  if (state.file) {
    // Counts opens beyond the first; each needs its own close before the handle is really closed.
    ++state.useCount;
    return TRUE;
  }
  HANDLE file = OpenFileForAppend(state.path.c_str());
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  state.file = file;
  return TRUE;
}

int CloseTraceFileLocked() {
  TraceState& state = GetTraceState();
  if (!state.file) return 1;
  if (state.useCount > 0) {
    --state.useCount;
    return 1;
  }
  HANDLE file = state.file;
  // Cleared before the close so that the state keeps no stale handle even if CloseHandle fails.
  state.file = nullptr;
  return CloseHandle(file) ? 1 : 0;
}

// Takes fileLock itself. Code that already holds it, such as WriteLogLine, must call
// CloseTraceFileLocked, as the mutex is not recursive.
int CloseTraceFile() {
  TraceState& state = GetTraceState();
  std::lock_guard guard(state.fileLock);
  return CloseTraceFileLocked();
}

int GetTraceUserKind() {
  WCHAR name[kUserNameChars + 1] = {};
  // The size passed in counts the terminator.
  DWORD size = kUserNameChars + 1;
  if (!GetUserNameW(name, &size)) return -1;
  return lstrcmpiW(name, kSystemAccount) == 0 ? 1 : 2;
}

int OpenSystemTraceFile() {
  TraceState& state = GetTraceState();
  if (!IsTraceOn() || TraceSwitchValue() < 0) return 1;
  std::lock_guard guard(state.fileLock);
  if (!BuildTracePath(TraceFileName(true))) return 0;
  // Already held open: opening again would lose the first handle.
  if (state.file) return 1;
  HANDLE file = OpenFileForAppend(state.path.c_str());
  if (file == INVALID_HANDLE_VALUE) return 0;
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    CloseHandle(file);
    return 0;
  }
  state.file = file;
  return 1;
}
