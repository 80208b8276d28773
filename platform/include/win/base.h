// The base services of the layer: memory (global, local and heap blocks),
// threads and synchronisation (critical sections, events, mutexes,
// semaphores, waits, thread-local storage, interlocked operations), time,
// the answers about the system (version, locale, user and computer names,
// environment), the process token for the administrator test, and debug
// output. Names, constants and layouts are Windows' own.
#pragma once

#include <string.h>

#include "win/types.h"
#include "win/access-rights.h"
#include "win/errors.h"

// ---- error codes the base functions set ------------------------------------
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif
#ifndef ERROR_TOO_MANY_POSTS
// The last error on Windows when a semaphore release would push the count past its maximum.
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_NO_TOKEN
// On Windows OpenThreadToken ends with this on a thread that impersonates nobody, which is the
// usual case. Callers take it as the cue to open the process token instead, so it has to stay
// distinct from a real failure.
#define ERROR_NO_TOKEN 1008L
#endif
#ifndef ERROR_OLD_WIN_VERSION
// Tells "the version condition is not met" apart from a bad argument when VerifyVersionInfo
// answers FALSE.
#define ERROR_OLD_WIN_VERSION 1150L
#endif
#ifndef ERROR_NO_IMPERSONATION_TOKEN
// Belongs to CheckTokenMembership, which on Windows wants an impersonation token when it is given
// a token handle at all.
#define ERROR_NO_IMPERSONATION_TOKEN 1309L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif

// ---- access rights (the standard ones are in win/access-rights.h) ---------
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK* PACCESS_MASK;

// ============================================================================
// Memory
// ============================================================================

#define CopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
// Maps to memmove, so source and destination may overlap. CopyMemory maps to memcpy, where overlap
// is undefined behaviour.
#define MoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
// Length comes before the fill value, the reverse of memset: FillMemory(p, 16, 0xFF) becomes
// memset(p, 0xFF, 16). Swapped arguments still compile.
#define FillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#define ZeroMemory(Destination, Length) memset((Destination), 0, (Length))
// An alias without a parameter list: the preprocessor replaces the name first and then expands
// CopyMemory with the arguments that follow. The next three work the same way.
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory
#define SecureZeroMemory ZeroMemory

// Global and local blocks share one implementation, as on Win32.
#define GMEM_FIXED 0x0000u
// A block made with this flag is known by a handle, which GlobalLock turns into a pointer. For a
// GMEM_FIXED block the handle is itself the pointer.
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
// Meant for GlobalReAlloc, where it changes a block's attributes and leaves its size alone. It is
// absent from GMEM_VALID_FLAGS: 0x7F72 has bit 0x0080 clear.
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
// Shares its bit with GMEM_DISCARDED. This one is a request flag for allocation, the other is part
// of the answer of GlobalFlags, so which one 0x4000 means depends on the direction.
#define GMEM_NOTIFY 0x4000u
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_VALID_FLAGS 0x7F72u
#define GMEM_INVALID_HANDLE 0x8000u
// Works out as 0x0042, a zeroed block behind a handle. GPTR is 0x0040, a zeroed block that is used
// through its pointer at once.
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_DISCARDED 0x4000u
// Mask for the low byte of the GlobalFlags answer. An answer of 0x0103 holds the lock count 3 and
// the bit 0x0100, so compare the count only after masking.
#define GMEM_LOCKCOUNT 0x00FFu

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_NOCOMPACT 0x0010u
#define LMEM_NODISCARD 0x0020u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
// Wider than GMEM_DISCARDABLE, which is 0x0100, so the global and local flag sets are not
// interchangeable bit for bit.
#define LMEM_DISCARDABLE 0x0F00u
// 0x0F72 lacks the 0x1000, 0x2000 and 0x4000 bits of the global mask, since there are no local
// flags for them.
#define LMEM_VALID_FLAGS 0x0F72u
#define LMEM_INVALID_HANDLE 0x8000u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000u
#define LMEM_LOCKCOUNT 0x00FFu

// Discarding is a reallocation to zero bytes. The contents go but the handle stays allocated, so
// it still needs GlobalFree.
#define GlobalDiscard(h) GlobalReAlloc((h), 0, GMEM_MOVEABLE)
#define LocalDiscard(h) LocalReAlloc((h), 0, LMEM_MOVEABLE)

WINBASEAPI HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Size comes before flags here, while GlobalAlloc takes flags first; both are integers, so a
// mix-up compiles. Keep the old handle until the result is checked, because a NULL result leaves
// the old block allocated.
WINBASEAPI HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
WINBASEAPI LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// By the Windows contract FALSE is also the answer when the last lock is released. The last error
// tells that case from ERROR_NOT_LOCKED.
WINBASEAPI BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
// May be larger than the size asked for, so it does not serve as the length of the data in the
// block.
WINBASEAPI SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
// The result is reversed from what one expects: NULL means freed, and the handle itself comes back
// on failure.
WINBASEAPI HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
WINBASEAPI HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
WINBASEAPI UINT WINAPI GlobalFlags(HGLOBAL hMem);

WINBASEAPI HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
WINBASEAPI HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
WINBASEAPI LPVOID WINAPI LocalLock(HLOCAL hMem);
WINBASEAPI BOOL WINAPI LocalUnlock(HLOCAL hMem);
WINBASEAPI SIZE_T WINAPI LocalSize(HLOCAL hMem);
WINBASEAPI HLOCAL WINAPI LocalFree(HLOCAL hMem);
WINBASEAPI HLOCAL WINAPI LocalHandle(LPCVOID pMem);
WINBASEAPI UINT WINAPI LocalFlags(HLOCAL hMem);

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GROWABLE 0x00000002u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
// Makes HeapReAlloc fail rather than move the block, for callers that hold other pointers into it.
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u
#define HEAP_CREATE_ENABLE_EXECUTE 0x00040000u

WINBASEAPI HANDLE WINAPI GetProcessHeap(void);
// A maximum size of 0 asks for a heap that can grow; a non-zero one sets a fixed limit.
WINBASEAPI HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Releases the heap together with the blocks still allocated in it, so pointers into it become
// invalid. It is for heaps from HeapCreate, not for the process heap.
WINBASEAPI BOOL WINAPI HeapDestroy(HANDLE hHeap);
WINBASEAPI LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// As with GlobalReAlloc, NULL leaves the old block valid. Assigning the result straight to the
// only pointer would lose that block on failure.
WINBASEAPI LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
WINBASEAPI BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// Failure is (SIZE_T)-1, not 0, because a block of zero bytes is legal.
WINBASEAPI SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
WINBASEAPI BOOL WINAPI HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// ============================================================================
// Handles, processes and threads
// ============================================================================

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
// With this option dwDesiredAccess is ignored and the copy gets the rights of the source handle.
#define DUPLICATE_SAME_ACCESS 0x00000002u

WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject);
WINBASEAPI BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                       HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                       DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);

// The pseudo handles: (HANDLE)-1 is the current process, (HANDLE)-2 the
// calling thread. Neither needs closing.
WINBASEAPI HANDLE WINAPI GetCurrentProcess(void);
// The value means "whichever thread uses it". Handed to another thread it names that thread, so
// pass on a real handle made with DuplicateHandle.
WINBASEAPI HANDLE WINAPI GetCurrentThread(void);
WINBASEAPI DWORD WINAPI GetCurrentProcessId(void);
WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);
WINBASEAPI DWORD WINAPI GetThreadId(HANDLE Thread);

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
// The exit code of a thread that has not ended, equal to STATUS_PENDING (0x103 = 259). A thread
// that returns 259 itself looks alive for ever, so wait on the handle to learn whether it has
// ended.
#define STILL_ACTIVE 259u
#ifndef STATUS_PENDING
#define STATUS_PENDING 0x00000103u
#endif

#define THREAD_TERMINATE 0x0001u
#define THREAD_SUSPEND_RESUME 0x0002u
#define THREAD_GET_CONTEXT 0x0008u
#define THREAD_SET_CONTEXT 0x0010u
#define THREAD_QUERY_INFORMATION 0x0040u
#define THREAD_SET_INFORMATION 0x0020u
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)

#define THREAD_BASE_PRIORITY_LOWRT 15
#define THREAD_BASE_PRIORITY_MAX 2
#define THREAD_BASE_PRIORITY_MIN (-2)
#define THREAD_BASE_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST THREAD_BASE_PRIORITY_MIN
// Works out as -2 + 1 = -1. THREAD_PRIORITY_ABOVE_NORMAL is derived from the other end in the same
// way, 2 - 1 = 1.
#define THREAD_PRIORITY_BELOW_NORMAL (THREAD_PRIORITY_LOWEST + 1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST THREAD_BASE_PRIORITY_MAX
#define THREAD_PRIORITY_ABOVE_NORMAL (THREAD_PRIORITY_HIGHEST - 1)
// Lies far outside the range -15 to 15. A failure value of -1 would not do, as that is
// THREAD_PRIORITY_BELOW_NORMAL.
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
#define THREAD_PRIORITY_TIME_CRITICAL THREAD_BASE_PRIORITY_LOWRT
#define THREAD_PRIORITY_IDLE THREAD_BASE_PRIORITY_IDLE

// The caller owns the returned handle and closes it with CloseHandle; closing it does not stop the
// thread. With CREATE_SUSPENDED the start routine runs only after ResumeThread, which leaves time
// to store the handle or set a priority first.
WINBASEAPI HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                      LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                      DWORD dwCreationFlags, LPDWORD lpThreadId);
// Answers the suspend count from before the call, so 1 means that the thread now runs and 2 that
// one more resume is due. 0xFFFFFFFF is failure.
WINBASEAPI DWORD WINAPI ResumeThread(HANDLE hThread);
WINBASEAPI DWORD WINAPI SuspendThread(HANDLE hThread);
WINBASEAPI BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
WINBASEAPI int WINAPI GetThreadPriority(HANDLE hThread);
WINBASEAPI BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// The noreturn attribute lets the compiler drop code after the call, so an implementation must not
// come back to its caller.
WINBASEAPI VOID WINAPI ExitThread(DWORD dwExitCode) __attribute__((noreturn));
// What the time is measured by depends on the calling thread's ClockMode (kemaro/clock.h). In the
// default mode it is real time, and advance_clock does not shorten the sleep.
WINBASEAPI VOID WINAPI Sleep(DWORD dwMilliseconds);
WINBASEAPI DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
WINBASEAPI BOOL WINAPI SwitchToThread(void);

// ---- thread-local storage --------------------------------------------------
#define TLS_MINIMUM_AVAILABLE 64
// The failure value of TlsAlloc. Index 0 is a valid slot, so test against this constant and not
// against 0.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

WINBASEAPI DWORD WINAPI TlsAlloc(void);
// NULL can be a stored value, a slot not yet set, or a failure; the last error tells them apart.
WINBASEAPI LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
WINBASEAPI BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
// Gives back the index only. Memory that the slots point to stays allocated and has to be freed by
// its owner beforehand.
WINBASEAPI BOOL WINAPI TlsFree(DWORD dwTlsIndex);

// ============================================================================
// Synchronisation
// ============================================================================

// Laid out as on 64-bit Windows (40 bytes); the lock lives inside the
// structure itself, so a section needs no resources beyond its own bytes.
typedef struct _RTL_CRITICAL_SECTION {
  // The sizes add up as 8 + 4 + 4 + 8 + 8 + 8 = 40 bytes with 8-byte pointers, which the
  // static_assert at the end checks. As the lock is these bytes, a section in use must not be
  // copied or moved.
  PVOID DebugInfo;
  LONG LockCount;
  // The owning thread may enter again, and the section becomes free after as many leaves as
  // enters.
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

WINBASEAPI VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
WINBASEAPI BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                             DWORD dwSpinCount);
WINBASEAPI BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                   DWORD Flags);
WINBASEAPI DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
WINBASEAPI VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Answers at once. TRUE also covers the thread that already owns the section, and it too needs a
// matching LeaveCriticalSection.
WINBASEAPI BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
WINBASEAPI VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// No thread may still own the section or wait for it at this point; afterwards it has to be
// initialised again before use.
WINBASEAPI VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- waits -----------------------------------------------------------------
#define MAXIMUM_WAIT_OBJECTS 64
// A wait on several handles answers this plus the index of the handle that ended it.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
// The base for abandoned mutexes, to which the index is added as well. With at most 64 handles the
// answers run from 0x80 to 0xBF, just below WAIT_IO_COMPLETION (0xC0), so the ranges do not
// collide.
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_FAILED 0xFFFFFFFFu
// WAIT_TIMEOUT (258) is in win/errors.h.

WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
WINBASEAPI DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
// With bWaitAll FALSE the lowest index among the signalled handles is reported. A loop that
// handles one object per wait can therefore starve the later ones, so put the most important
// handle, such as a stop event, first.
WINBASEAPI DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds);
WINBASEAPI DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                 DWORD dwMilliseconds, BOOL bAlertable);

// ---- events, mutexes, semaphores -------------------------------------------
#define EVENT_MODIFY_STATE 0x0002u
// The low bits are the rights special to events. With Windows' standard rights it makes 0x1F0003,
// and MUTEX_ALL_ACCESS makes 0x1F0001.
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1u)
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)

WINBASEAPI HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                      BOOL bInitialState, LPCSTR lpName);
// If the name already exists, the existing event is opened: the call succeeds with
// ERROR_ALREADY_EXISTS as the last error, and bManualReset and bInitialState have no effect. A
// manual-reset event stays set until ResetEvent; an auto-reset one lets one waiter through.
WINBASEAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                      BOOL bInitialState, LPCWSTR lpName);
WINBASEAPI HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
WINBASEAPI HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE hEvent);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE hEvent);
WINBASEAPI BOOL WINAPI PulseEvent(HANDLE hEvent);

WINBASEAPI HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// For a name that already exists bInitialOwner is ignored, so the caller does not own the mutex
// then. Check the last error for ERROR_ALREADY_EXISTS before relying on ownership.
WINBASEAPI HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
WINBASEAPI HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Has to be called by the owning thread, once for each successful wait.
WINBASEAPI BOOL WINAPI ReleaseMutex(HANDLE hMutex);

WINBASEAPI HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                          LONG lMaximumCount, LPCSTR lpName);
// The counts must satisfy 0 <= initial <= maximum, with a maximum above 0.
WINBASEAPI HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                          LONG lMaximumCount, LPCWSTR lpName);
WINBASEAPI HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Adds the whole amount or nothing. With maximum 3 and count 2, a release of 2 fails with
// ERROR_TOO_MANY_POSTS and the count stays 2.
WINBASEAPI BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- interlocked operations (sequentially consistent) ----------------------
WINBASEAPI LONG WINAPI InterlockedIncrement(LONG volatile* Addend);
// Answers the new value, so a reference count that reaches 0 is seen by exactly one thread.
// InterlockedExchange and InterlockedExchangeAdd answer the old value instead.
WINBASEAPI LONG WINAPI InterlockedDecrement(LONG volatile* Addend);
WINBASEAPI LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
// With 5 stored and Value 3 it answers 5 and leaves 8.
WINBASEAPI LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
// The new value comes before the expected one. The result is the old value, and the exchange took
// place exactly when it equals Comparand.
WINBASEAPI LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand);
WINBASEAPI LONGLONG WINAPI InterlockedIncrement64(LONGLONG volatile* Addend);
WINBASEAPI LONGLONG WINAPI InterlockedDecrement64(LONGLONG volatile* Addend);
WINBASEAPI LONGLONG WINAPI InterlockedExchange64(LONGLONG volatile* Target, LONGLONG Value);
WINBASEAPI LONGLONG WINAPI InterlockedExchangeAdd64(LONGLONG volatile* Addend, LONGLONG Value);
WINBASEAPI LONGLONG WINAPI InterlockedCompareExchange64(LONGLONG volatile* Destination, LONGLONG Exchange,
                                                        LONGLONG Comparand);
WINBASEAPI PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
WINBASEAPI PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                                          PVOID Comparand);

// ============================================================================
// Time
// ============================================================================

WINBASEAPI DWORD WINAPI GetTickCount(void);
// Does not wrap in practice. The 32-bit count wraps after 2^32 ms, about 49.7 days, so its
// differences need unsigned DWORD arithmetic: 0x00000010 - 0xFFFFFFF0 gives 0x20, the right 32 ms.
WINBASEAPI ULONGLONG WINAPI GetTickCount64(void);
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
// Counts per second, the divisor for differences of QueryPerformanceCounter. Multiplying a large
// count by 1000 before dividing can overflow 64 bits.
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

WINBASEAPI VOID WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
WINBASEAPI VOID WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
// The value is in units of 100 ns, split into two 32-bit halves; join them into a 64-bit number
// before doing arithmetic.
WINBASEAPI VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
WINBASEAPI BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// wDayOfWeek of the input is not used; the date alone decides.
WINBASEAPI BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
WINBASEAPI BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
WINBASEAPI BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
WINBASEAPI LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// ============================================================================
// System answers
// ============================================================================

// ---- version ---------------------------------------------------------------
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
// The value OsIdentity::platform_id starts with, so by default programs take their NT paths.
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_BACKOFFICE 0x00000004
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_DATACENTER 0x00000080
// The bit in OsIdentity's default suite_mask. Suite bits combine, so test them with a bitwise and,
// not with equality.
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200

// Bits for dwTypeMask, which says which fields of the structure VerifyVersionInfo compares. They
// are separate from the VER_EQUAL to VER_OR conditions, which say how.
#define VER_MINORVERSION 0x0000001u
#define VER_MAJORVERSION 0x0000002u
#define VER_BUILDNUMBER 0x0000004u
#define VER_PLATFORMID 0x0000008u
#define VER_SERVICEPACKMINOR 0x0000010u
#define VER_SERVICEPACKMAJOR 0x0000020u
#define VER_SUITENAME 0x0000040u
#define VER_PRODUCT_TYPE 0x0000080u

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
// VER_AND and VER_OR are for VER_SUITENAME, whose field is a set of bits; the five comparisons
// above are for the numeric fields.
#define VER_AND 6
#define VER_OR 7

typedef ULONGLONG DWORDLONG;

typedef struct _OSVERSIONINFOA {
  // The caller sets this to the size of the structure before GetVersionExA. It is how the function
  // tells the plain form (148 bytes) from the extended one (156).
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  // 128 characters of two bytes, so the structure is 20 + 256 = 276 bytes; the ANSI form is 20 +
  // 128 = 148.
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  // The members up to here match OSVERSIONINFOA, so a pointer to this structure can be cast for
  // GetVersionExA. The tail adds 2 + 2 + 2 + 1 + 1 = 8 bytes.
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  // A BYTE in spite of its prefix. Making it a WORD would change the size to 286 and fail the
  // static_assert.
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

// The names without a suffix mean the wide forms here whether or not UNICODE is defined. Code that
// calls GetVersionExA has to name the A structure.
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef LPOSVERSIONINFOW LPOSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;
typedef LPOSVERSIONINFOEXW LPOSVERSIONINFOEX;

// The major version is in the low byte, the minor in the next one and the build in the high word.
// The default identity, 5.1 build 2600, packs on NT as 0x0A280105.
WINBASEAPI DWORD WINAPI GetVersion(void);
WINBASEAPI BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
WINBASEAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
WINBASEAPI BOOL WINAPI VerifyVersionInfoA(LPOSVERSIONINFOEXA lpVersionInformation, DWORD dwTypeMask,
                                          DWORDLONG dwlConditionMask);
// Fields not named in dwTypeMask are ignored. FALSE with ERROR_OLD_WIN_VERSION means the
// comparison failed; another last error means the call itself was wrong.
WINBASEAPI BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                          DWORDLONG dwlConditionMask);
WINBASEAPI ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);
// Assigns back to the mask, so the first argument must be a variable. Start it at 0 and use the
// macro once for each field, since conditions accumulate.
#define VER_SET_CONDITION(_m_, _t_, _c_) ((_m_) = VerSetConditionMask((_m_), (_t_), (_c_)))

// ---- processor and memory --------------------------------------------------
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF
#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  union {
    // Overlays the two WORDs below, so on a little-endian machine its low half reads as the
    // processor architecture. The union and its struct have no names, and their members are
    // reached directly.
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  // One bit for each processor, hence pointer-sized: 64 bits here.
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

WINBASEAPI VOID WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
WINBASEAPI VOID WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// Windows' MulDiv: a * b / c with a 64-bit intermediate, rounded half away
// from zero; -1 when c is 0 or the result does not fit in 32 bits.
WINBASEAPI int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---- locales ---------------------------------------------------------------
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
// The cast keeps the low 16 bits and drops the sort order: 0x00010411 gives 0x0411.
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
// Takes bits 16 to 19, so 0x00010411 gives sort order 1.
#define SORTIDFROMLCID(lcid) ((WORD)((((DWORD)(lcid)) >> 16) & 0xf))
#define SORT_DEFAULT 0x0

#ifndef LANG_NEUTRAL
// The guards here let another header that is included first define the same names without a
// redefinition.
#define LANG_NEUTRAL 0x00
#endif
#ifndef LANG_INVARIANT
#define LANG_INVARIANT 0x7f
#endif
#ifndef LANG_ARABIC
#define LANG_ARABIC 0x01
#endif
#ifndef LANG_CHINESE
#define LANG_CHINESE 0x04
#endif
#ifndef LANG_ENGLISH
#define LANG_ENGLISH 0x09
#endif
#ifndef LANG_FRENCH
#define LANG_FRENCH 0x0c
#endif
#ifndef LANG_GERMAN
#define LANG_GERMAN 0x07
#endif
#ifndef LANG_HEBREW
#define LANG_HEBREW 0x0d
#endif
#ifndef LANG_ITALIAN
#define LANG_ITALIAN 0x10
#endif
#ifndef LANG_JAPANESE
// A primary language fills the low 10 bits of a LANGID and the sublanguage sits above them: 0x11
// with SUBLANG_DEFAULT is (1 << 10) | 0x11 = 0x0411.
#define LANG_JAPANESE 0x11
#endif
#ifndef LANG_KOREAN
#define LANG_KOREAN 0x12
#endif
#ifndef LANG_SPANISH
#define LANG_SPANISH 0x0a
#endif
#ifndef SUBLANG_NEUTRAL
#define SUBLANG_NEUTRAL 0x00
#endif
#ifndef SUBLANG_DEFAULT
#define SUBLANG_DEFAULT 0x01
#endif
#ifndef SUBLANG_SYS_DEFAULT
#define SUBLANG_SYS_DEFAULT 0x02
#endif
#ifndef SUBLANG_ENGLISH_US
#define SUBLANG_ENGLISH_US 0x01
#endif
#ifndef SUBLANG_ENGLISH_UK
#define SUBLANG_ENGLISH_UK 0x02
#endif

// LANG_NEUTRAL with SUBLANG_SYS_DEFAULT, 2 << 10. LANG_USER_DEFAULT is 1 << 10. Both are
// placeholders that stand for the configured locale, not languages of their own.
#define LANG_SYSTEM_DEFAULT 0x0800
#define LANG_USER_DEFAULT 0x0400
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif
#ifndef LOCALE_NEUTRAL
#define LOCALE_NEUTRAL 0x0000
#endif

// This and the next two are modifiers, or'ed into an LCTYPE. They use the top bits, clear of the
// item numbers below.
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_USE_CP_ACP 0x40000000u
// The buffer then receives a binary DWORD instead of text. Its size is still counted in
// characters: 2 for the wide function, 4 for the ANSI one.
#define LOCALE_RETURN_NUMBER 0x20000000u

#define LOCALE_ILANGUAGE 0x00000001u
#define LOCALE_SLANGUAGE 0x00000002u
#define LOCALE_SENGLANGUAGE 0x00001001u
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001u
#define LOCALE_ICOUNTRY 0x00000005u
#define LOCALE_SCOUNTRY 0x00000006u
#define LOCALE_SENGCOUNTRY 0x00001002u
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002u
#define LOCALE_IDEFAULTLANGUAGE 0x00000009u
#define LOCALE_IDEFAULTCOUNTRY 0x0000000Au
#define LOCALE_IDEFAULTCODEPAGE 0x0000000Bu
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004u
#define LOCALE_SLIST 0x0000000Cu
#define LOCALE_IMEASURE 0x0000000Du
#define LOCALE_SDECIMAL 0x0000000Eu
#define LOCALE_STHOUSAND 0x0000000Fu
#define LOCALE_SGROUPING 0x00000010u
#define LOCALE_IDIGITS 0x00000011u
#define LOCALE_ILZERO 0x00000012u
#define LOCALE_SDATE 0x0000001Du
#define LOCALE_SSHORTDATE 0x0000001Fu
#define LOCALE_IDATE 0x00000021u
#define LOCALE_SISO639LANGNAME 0x00000059u
#define LOCALE_SISO3166CTRYNAME 0x0000005Au
#define LOCALE_SNAME 0x0000005Cu
#define LOCALE_IPAPERSIZE 0x0000100Au

WINBASEAPI int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
// With cchData 0 nothing is written and the answer is the number of characters needed, terminator
// included. 0 is failure.
WINBASEAPI int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
WINBASEAPI BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags);
#define LCID_INSTALLED 0x00000001u
#define LCID_SUPPORTED 0x00000002u
WINBASEAPI LANGID WINAPI GetUserDefaultLangID(void);
WINBASEAPI LANGID WINAPI GetSystemDefaultLangID(void);
WINBASEAPI LANGID WINAPI GetUserDefaultUILanguage(void);
WINBASEAPI LANGID WINAPI GetSystemDefaultUILanguage(void);
WINBASEAPI LCID WINAPI GetUserDefaultLCID(void);
WINBASEAPI LCID WINAPI GetSystemDefaultLCID(void);
WINBASEAPI LCID WINAPI GetThreadLocale(void);

// ---- user and computer names -----------------------------------------------
#define UNLEN 256
// Does not count the terminator, so a buffer needs 16 characters. UNLEN leaves it out as well.
#define MAX_COMPUTERNAME_LENGTH 15

WINBASEAPI BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// On success the count comes back with the terminator included, unlike GetComputerNameW, whose
// count leaves it out. Code that uses the count as a string length has to treat the two
// differently.
WINBASEAPI BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
WINBASEAPI BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
WINBASEAPI BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

// ---- environment -----------------------------------------------------------
WINBASEAPI DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// The answer has two meanings: on success the length without the terminator, with too small a
// buffer the size needed including it. An answer at or above nSize therefore means that the value
// did not fit.
WINBASEAPI DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
WINBASEAPI BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
// A NULL value removes the variable.
WINBASEAPI BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
WINBASEAPI DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
// The count includes the terminator on success too, unlike GetEnvironmentVariableW. A %name% that
// is not defined stays in the text as it is.
WINBASEAPI DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);

// ============================================================================
// Security: the process token and SIDs (the administrator test)
// ============================================================================

typedef PVOID PSID;

typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  // The first of SubAuthorityCount entries; the rest follow in memory. A SID takes 8 + 4 * count
  // bytes, so sizeof(SID) covers just one and copying by assignment cuts off longer ones. Use
  // GetLengthSid and CopySid.
  DWORD SubAuthority[1];
} SID, *PISID;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;

typedef struct _TOKEN_GROUPS {
  DWORD GroupCount;
  // Also a variable tail. It starts at offset 8, after 4 bytes of padding for the pointer inside,
  // so n entries need 8 + 16 * n bytes before the SIDs they point to.
  SID_AND_ATTRIBUTES Groups[1];
} TOKEN_GROUPS, *PTOKEN_GROUPS;

typedef struct _TOKEN_USER {
  // The SID pointer leads into the same buffer that GetTokenInformation filled, so it is valid as
  // long as that buffer is and is not freed by itself.
  SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

typedef enum _TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  // Numbered on from TokenUser = 1, so this is 2 and TokenStatistics is 10. An entry inserted in
  // the middle would shift the values after it.
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
} TOKEN_INFORMATION_CLASS, *PTOKEN_INFORMATION_CLASS;

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
// The largest SID: 8 bytes of header and 15 sub-authorities of 4 bytes, 8 + 60 = 68.
#define SECURITY_MAX_SID_SIZE 68

// These expand to a braced list, so they can initialise a SID_IDENTIFIER_AUTHORITY variable but
// cannot be passed as an argument. AllocateAndInitializeSid needs the address of such a variable.
#define SECURITY_NULL_SID_AUTHORITY {0, 0, 0, 0, 0, 0}
#define SECURITY_WORLD_SID_AUTHORITY {0, 0, 0, 0, 0, 1}
#define SECURITY_LOCAL_SID_AUTHORITY {0, 0, 0, 0, 0, 2}
#define SECURITY_CREATOR_SID_AUTHORITY {0, 0, 0, 0, 0, 3}
#define SECURITY_NT_AUTHORITY {0, 0, 0, 0, 0, 5}

#define SECURITY_WORLD_RID 0x00000000u
#define SECURITY_LOCAL_RID 0x00000000u
#define SECURITY_LOGON_IDS_RID 0x00000005u
#define SECURITY_INTERACTIVE_RID 0x00000004u
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000Bu
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
#define SECURITY_NT_NON_UNIQUE 0x00000015u
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_USER_RID_ADMIN 0x000001F4u
// 544 in decimal. Under SECURITY_NT_AUTHORITY and SECURITY_BUILTIN_DOMAIN_RID (32) it forms the
// Administrators group, S-1-5-32-544.
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u
#define DOMAIN_ALIAS_RID_USERS 0x00000221u
#define DOMAIN_ALIAS_RID_GUESTS 0x00000222u
#define DOMAIN_ALIAS_RID_POWER_USERS 0x00000223u

#define SE_GROUP_MANDATORY 0x00000001u
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002u
#define SE_GROUP_ENABLED 0x00000004u
#define SE_GROUP_OWNER 0x00000008u
// A group with this bit counts when access is denied but not when it is granted. Finding the
// Administrators SID in the token groups is therefore not enough; SE_GROUP_ENABLED has to be set
// as well.
#define SE_GROUP_USE_FOR_DENY_ONLY 0x00000010u
#define SE_GROUP_INTEGRITY 0x00000020u
#define SE_GROUP_INTEGRITY_ENABLED 0x00000040u
#define SE_GROUP_RESOURCE 0x20000000u
// Two bits together, so test with (attributes & mask) == mask.
#define SE_GROUP_LOGON_ID 0xC0000000u

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_QUERY_SOURCE 0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS 0x0040u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ADJUST_SESSIONID 0x0100u
#define TOKEN_READ (STANDARD_RIGHTS_READ | TOKEN_QUERY)
// 0x01FF covers the nine token rights above, 0x0001 to 0x0100. SYNCHRONIZE is left out, as a token
// is not an object to wait on.
#define TOKEN_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FFu)

// The token handle belongs to the caller, who closes it with CloseHandle. TOKEN_QUERY is the right
// that reading the groups needs.
WINBASEAPI BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
WINBASEAPI BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf,
                                       PHANDLE TokenHandle);
// Usually called twice: first with length 0, which fails with ERROR_INSUFFICIENT_BUFFER and sets
// ReturnLength, then with a buffer of that size.
WINBASEAPI BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                           LPVOID TokenInformation, DWORD TokenInformationLength,
                                           PDWORD ReturnLength);
// The return value says whether the check could be made; the answer itself is in IsMember. A NULL
// token handle means the caller's own token.
WINBASEAPI BOOL WINAPI CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember);

// Takes 1 to 8 sub-authorities. The eight parameters are always passed, with 0 for those beyond
// the count. The Administrators SID uses two: 32 and 544. Release the result with FreeSid.
WINBASEAPI BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                BYTE nSubAuthorityCount, DWORD nSubAuthority0,
                                                DWORD nSubAuthority1, DWORD nSubAuthority2,
                                                DWORD nSubAuthority3, DWORD nSubAuthority4,
                                                DWORD nSubAuthority5, DWORD nSubAuthority6,
                                                DWORD nSubAuthority7, PSID* pSid);
// NULL is the success answer.
WINBASEAPI PVOID WINAPI FreeSid(PSID pSid);
WINBASEAPI BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
WINBASEAPI BOOL WINAPI IsValidSid(PSID pSid);
WINBASEAPI DWORD WINAPI GetLengthSid(PSID pSid);
// The size for a count, 8 + 4 * count: 16 bytes for two sub-authorities.
WINBASEAPI DWORD WINAPI GetSidLengthRequired(UCHAR nSubAuthorityCount);
// The first argument is the room at the destination in bytes, and the destination comes before the
// source.
WINBASEAPI BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid);

// ============================================================================
// Debug output
// ============================================================================

// Text goes, unchanged, to the debug sink: the file named by
// $KEMARO_DEBUG_LOG (appended), else standard error.
WINBASEAPI VOID WINAPI OutputDebugStringA(LPCSTR lpOutputString);
WINBASEAPI VOID WINAPI OutputDebugStringW(LPCWSTR lpOutputString);

#ifdef __cplusplus
// The checks pin the binary layout at compile time, so a changed member type, order or packing
// stops the build instead of shifting fields in callers. A C compilation skips them.
static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
// 4 + 4 + 8 + 8 + 8 + 4 + 4 + 4 + 2 + 2 = 48, which holds with 8-byte pointers.
static_assert(sizeof(SYSTEM_INFO) == 48);
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6);
static_assert(sizeof(SID) == 12);
static_assert(sizeof(SID_AND_ATTRIBUTES) == 16);
// Checks the offset as well as the size, since walking the groups depends on where the array
// begins.
static_assert(sizeof(TOKEN_GROUPS) == 24 && offsetof(TOKEN_GROUPS, Groups) == 8);
static_assert(sizeof(TOKEN_USER) == 16);
static_assert(sizeof(LARGE_INTEGER) == 8);
#endif
