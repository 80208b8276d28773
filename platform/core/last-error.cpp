/*
 * Keeps one last error code per thread, starting at ERROR_SUCCESS.
 */
#include "win/errors.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError(void) { return last_error; }

VOID WINAPI SetLastError(DWORD dwErrCode) { last_error = dwErrCode; }
