// CreateProcess: the program a Windows path names, started with posix_spawn.
// The process handle is waitable (signalled when the program ends) and gives
// its exit code; the thread handle stands for the program's first thread and
// is signalled with it. The reaper thread of program-spawn.h waits for its
// end.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "shell/process-command-line.h"
#include "shell/program-spawn.h"
#include "shell/shell-history.h"
#include "base/waitable.h"
#include "core/utf.h"
#include "files/ansi-text.h"
#include "files/path-map.h"
#include "modules/system-modules.h"
#include "win/base.h"
#include "win/files.h"
#include "win/process.h"
#include "win/text.h"

namespace kemaro::platform {

namespace {

// The reaper thread's callback and the calls on the handle share this object, so the fields both
// sides touch are atomic. Being manual-reset, it stays signalled once the program has ended.
class ChildProcess : public Waitable {
 public:
  ChildProcess() : Waitable(Reset::manual, false) {}
  pid_t pid = 0;
  // STILL_ACTIVE (259) doubles as the mark for a program that has not ended; a normal exit status
  // is at most 255 and cannot be mistaken for it.
  std::atomic<DWORD> exit_code{STILL_ACTIVE};
  std::atomic<bool> terminated{false};
  std::atomic<DWORD> terminate_code{0};
  std::shared_ptr<Waitable> first_thread = std::make_shared<Waitable>(Reset::manual, false);

  // Runs on the reaper thread with the status from waitpid. A requested termination wins over the
  // real status: after TerminateProcess(h, 5) the code is 5. Otherwise exit(3) gives 3, and death
  // by SIGSEGV (11) gives 0xC000000B.
  void ended(int status) {
    DWORD code;
    if (terminated) {
      code = terminate_code;
    } else if (WIFEXITED(status)) {
      code = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
      // Killed by a signal: the code Windows gives a program ended by
      // Ctrl+C-like events, with the signal in the low byte.
      code = 0xC0000000u | static_cast<DWORD>(WTERMSIG(status));
    }
    // Stored before either signal, so a waiter that wakes up and asks for the exit code gets the
    // final value, not STILL_ACTIVE.
    exit_code = code;
    first_thread->signal();
    signal();
  }
};

// Thread ids are counted up here, not taken from Linux: the first program gets 0x40000000, the
// next 0x40000001.
std::atomic<DWORD> next_thread_id{0x40000000u};

// The Linux file a program name of a command line means: a Windows or POSIX
// path, relative names from `directory`.
std::optional<std::filesystem::path> program_file(std::u16string_view name, const std::filesystem::path& directory) {
  if (name.empty()) return std::nullopt;
  std::u16string text(name);
  bool has_separator = text.find_first_of(u"\\/:") != std::u16string::npos;
  if (!has_separator) {
    auto local = directory / to_utf8(text);
    if (std::filesystem::is_regular_file(local)) return local;
    // A bare name is looked for in the search path, as a Linux shell would.
    if (const char* path = getenv("PATH")) {
      std::string_view rest(path);
      while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Cuts one entry off the front: "/usr/bin::/bin" gives "/usr/bin", an empty entry that is
        // skipped, and "/bin". Without a further colon the rest becomes empty and the loop ends.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty()) continue;
        auto candidate = std::filesystem::path(std::string(dir)) / to_utf8(text);
        if (std::filesystem::is_regular_file(candidate)) return candidate;
      }
    }
    // Nothing was found, but the path is still returned so that the caller's stat fails and
    // reports ERROR_FILE_NOT_FOUND.
    return local;
  }
  auto mapped = map_windows_path(text);
  if (!mapped) return std::nullopt;
  if (mapped->is_relative()) return directory / *mapped;
  return mapped;
}

// Takes the value posix_spawn returned, not errno. ENOEXEC means an executable file in no format
// the kernel runs; errors without a case, such as E2BIG, become ERROR_INVALID_PARAMETER.
DWORD error_of_spawn(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The environment block of CreateProcess: "NAME=value\0...\0\0", wide with
// CREATE_UNICODE_ENVIRONMENT, else in the ANSI code page.
std::vector<std::string> environment_block(const void* block, bool wide) {
  // In "A=1\0B=2\0\0" each entry has three characters, so the pointer moves on by four; the second
  // zero in a row ends the loop. A block that starts with a zero gives an empty list, and the
  // program then starts with no variables at all.
  std::vector<std::string> out;
  if (wide) {
    const auto* p = static_cast<const char16_t*>(block);
    while (*p) {
      std::u16string_view entry(p);
      out.push_back(to_utf8(entry));
      p += entry.size() + 1;
    }
  } else {
    const auto* p = static_cast<const char*>(block);
    while (*p) {
      std::string_view entry(p);
      int length = MultiByteToWideChar(CP_ACP, 0, entry.data(), static_cast<int>(entry.size()), nullptr, 0);
      std::u16string converted(static_cast<size_t>(length), u'\0');
      MultiByteToWideChar(CP_ACP, 0, entry.data(), static_cast<int>(entry.size()),
                          reinterpret_cast<LPWSTR>(converted.data()), length);
      out.push_back(to_utf8(converted));
      p += entry.size() + 1;
    }
  }
  return out;
}

}  // namespace

// Checks the request step by step, starts the program and fills `info` only on success. Success
// and failure both leave a process record; a failed one holds only what was filled in by then, so
// `argv` and `program` are not yet set when the path checks fail.
BOOL create_process(std::u16string_view application, std::u16string_view command_line, BOOL inherit_handles,
                    DWORD flags, const void* environment, const char16_t* current_directory,
                    PROCESS_INFORMATION* info) {
  ProcessRecord record;
  record.command_line = std::u16string(command_line);
  // Moves the record away, so each use must be followed by a return. The last error is set at the
  // end, so that the recording cannot overwrite it.
  auto fail = [&](DWORD error) {
    record.error = error;
    add_process_record(std::move(record));
    SetLastError(error);
    return FALSE;
  };
  if (!info || (application.empty() && command_line.empty())) return fail(ERROR_INVALID_PARAMETER);
  // A program that would start stopped and wait for ResumeThread: not
  // offered, since nothing of this system asks for it.
  if (flags & CREATE_SUSPENDED) return fail(ERROR_NOT_SUPPORTED);

  std::vector<std::u16string> args = split_command_line(command_line);
  std::u16string program_name = application.empty() ? args.front() : std::u16string(application);

  std::filesystem::path directory;
  if (current_directory && *current_directory) {
    auto mapped = map_windows_path(std::u16string_view(current_directory));
    if (!mapped || !std::filesystem::is_directory(*mapped)) return fail(ERROR_DIRECTORY);
    directory = *mapped;
  } else {
    std::error_code ec;
    directory = std::filesystem::current_path(ec);
  }

  auto program = program_file(program_name, directory);
  if (!program) return fail(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
  struct stat st{};
  if (stat(program->c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND);
  if (!S_ISREG(st.st_mode) || access(program->c_str(), X_OK) != 0) return fail(ERROR_ACCESS_DENIED);

  // The program gets its Linux path as argv[0] and the rest as Windows'
  // rules split them.
  std::vector<std::string> argv{program->string()};
  // The first argument is skipped even when `application` names the program: application
  // "C:\t\a.exe" with the line "b x" runs a.exe with the single argument x.
  for (size_t k = 1; k < args.size(); ++k) argv.push_back(to_utf8(args[k]));
  record.argv = argv;
  record.program = program->string();

  std::vector<std::string> env_strings;
  if (environment) env_strings = environment_block(environment, (flags & CREATE_UNICODE_ENVIRONMENT) != 0);
  SpawnOptions options;
  options.directory = directory;
  options.environment = environment ? &env_strings : nullptr;
  // Without inherited handles the program gets only the standard streams.
  options.keep_descriptors = inherit_handles != FALSE;

  // Made before the start because the program may end at once. The callback's copy of the pointer
  // keeps the object alive until the end is reported, even if the caller closes both handles
  // first.
  auto child = std::make_shared<ChildProcess>();
  pid_t pid = 0;
  if (int err = spawn_program(program->string(), argv, options, [child](int status) { child->ended(status); }, &pid))
    return fail(error_of_spawn(err));
  // Set before the handle exists, so TerminateProcess and GetProcessId cannot meet a pid of 0
  // through it.
  child->pid = pid;

  info->hProcess = insert_handle(child);
  info->hThread = insert_handle(child->first_thread);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = next_thread_id++;
  add_process_record(std::move(record));
  return TRUE;
}

namespace {
// A handle of another kind, such as the thread handle, fails the cast and is refused like an
// unknown one.
std::shared_ptr<ChildProcess> lookup_child(HANDLE handle) {
  auto child = std::dynamic_pointer_cast<ChildProcess>(lookup_handle(handle));
  if (!child) SetLastError(ERROR_INVALID_HANDLE);
  return child;
}

}  // namespace

}  // namespace kemaro::platform

using namespace kemaro::platform;

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
  return create_process(wide_view(lpApplicationName), wide_view(lpCommandLine), bInheritHandles, dwCreationFlags,
                        lpEnvironment, reinterpret_cast<const char16_t*>(lpCurrentDirectory), lpProcessInformation);
}

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                           LPCSTR lpCurrentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
  // Kept in a local because create_process gets a bare pointer into it; a null pointer there
  // selects the caller's current directory.
  auto directory = ansi_in(lpCurrentDirectory);
  return create_process(ansi_in(lpApplicationName).value_or(u""), ansi_in(lpCommandLine).value_or(u""),
                        bInheritHandles, dwCreationFlags & ~CREATE_UNICODE_ENVIRONMENT, lpEnvironment,
                        directory ? directory->c_str() : nullptr, lpProcessInformation);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hProcess == GetCurrentProcess()) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto child = lookup_child(hProcess);
  if (!child) return FALSE;
  *lpExitCode = child->exit_code;
  return TRUE;
}

// Only requests the end: the exit code stays STILL_ACTIVE until the reaper thread has collected
// the program. One already recorded as ended gets no signal, and the answer is still TRUE.
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto child = lookup_child(hProcess);
  if (!child) return FALSE;
  if (child->exit_code == STILL_ACTIVE) {
    // The code comes before the flag, because ended() may run on the reaper thread at any moment
    // and reads the code once it sees the flag.
    child->terminate_code = uExitCode;
    child->terminated = true;
    kill(child->pid, SIGKILL);
  }
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE Process) {
  if (Process == GetCurrentProcess()) return GetCurrentProcessId();
  auto child = lookup_child(Process);
  return child ? static_cast<DWORD>(child->pid) : 0;
}

namespace {
const SystemExport kProcessExports[] = {
    {"CreateProcessW", system_proc(&CreateProcessW)},
    {"CreateProcessA", system_proc(&CreateProcessA)},
    {"GetExitCodeProcess", system_proc(&GetExitCodeProcess)},
    {"TerminateProcess", system_proc(&TerminateProcess)},
    {"GetProcessId", system_proc(&GetProcessId)},
};
const SystemModuleRegistration kProcesses({"kernel32.dll"}, kProcessExports, true);
}  // namespace
