// Processes and activation contexts. CreateProcess starts a Linux program
// (the file a Windows path names) with the argument vector Windows' rules
// make of the command line; the handles it answers are waitable and give the
// exit code. Activation contexts only keep their per-thread stack: this
// system has no side-by-side assemblies, and class lookup ignores them.
#pragma once

#include "win/types.h"
#include "win/base.h"

// ---- processes -------------------------------------------------------------------------------
#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
// lpEnvironment is an untyped pointer in both CreateProcess forms, so this bit is what marks the
// block as WCHAR text; the W suffix of the function does not imply it.
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define DETACHED_PROCESS 0x00000008
#define NORMAL_PRIORITY_CLASS 0x00000020
// This bit belongs in STARTUPINFO's dwFlags, not in dwCreationFlags. By the Windows contract it is
// what makes wShowWindow count; without it the field is ignored.
#define STARTF_USESHOWWINDOW 0x00000001

struct STARTUPINFOW {
  // By the Windows convention the caller stores the structure's size, 104, here before the call
  // and zeroes the fields it does not use.
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;
struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;
// The 104 bytes are cb with padding (8), three pointers (24), eight DWORDs (32), two WORDs with
// padding (8), then lpReserved2 and three handles (32). The W and A forms differ only in what
// their text pointers point at, so one size holds for both.
static_assert(sizeof(STARTUPINFOW) == 104 && sizeof(STARTUPINFOA) == 104);

// Filled in by CreateProcess on success. The caller then owns both handles and closes each one,
// even if it needs only the process; the two ids are plain numbers and need no release.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;
static_assert(sizeof(PROCESS_INFORMATION) == 24);

// lpCommandLine is not const: Windows reserves the right to write into the W form's buffer, so
// callers pass a writable array rather than a string literal.
WINBASEAPI BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                      DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                                      LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
WINBASEAPI BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                      DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                      LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
WINBASEAPI BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
WINBASEAPI BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
WINBASEAPI DWORD WINAPI GetProcessId(HANDLE Process);

// The argument vector of a command line by Windows' rules (shell32).
WINBASEAPI LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

// ---- activation contexts ---------------------------------------------------------------------
#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x001
#define ACTCTX_FLAG_LANGID_VALID 0x002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x004
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x020
#define ACTCTX_FLAG_HMODULE_VALID 0x080
// A flag for DeactivateActCtx, not for ACTCTX's dwFlags. Its value equals
// ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID, so mixing up the two sets compiles without a warning.
#define DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION 0x1

// The ACTCTX_FLAG_..._VALID bits in dwFlags tell which optional fields the caller has filled in;
// lpSource has no such bit.
struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};
typedef ACTCTXW* PACTCTXW;
typedef const ACTCTXW* PCACTCTXW;
struct ACTCTXA {
  ULONG cbSize;
  DWORD dwFlags;
  LPCSTR lpSource;
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCSTR lpAssemblyDirectory;
  LPCSTR lpResourceName;
  LPCSTR lpApplicationName;
  HMODULE hModule;
};
typedef const ACTCTXA* PCACTCTXA;
static_assert(sizeof(ACTCTXW) == 56 && sizeof(ACTCTXA) == 56);

WINBASEAPI HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx);
WINBASEAPI HANDLE WINAPI CreateActCtxA(PCACTCTXA pActCtx);
// The cookie names this activation on the calling thread's stack. It goes back to DeactivateActCtx
// on the same thread, in reverse order of activation when calls nest.
WINBASEAPI BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie);
WINBASEAPI BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie);
WINBASEAPI void WINAPI ReleaseActCtx(HANDLE hActCtx);
WINBASEAPI void WINAPI AddRefActCtx(HANDLE hActCtx);
// By the Windows contract the handle answered here carries its own reference, which the caller
// gives back with ReleaseActCtx.
WINBASEAPI BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx);
