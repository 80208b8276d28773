// CWinThread and AfxBeginThread over the base area's threads.
//
// Every thread holds one use of the module these classes are linked into,
// taken before the thread starts and given back by FreeLibraryAndExitThread
// after the thread procedure has returned and the thread object is gone.
// A library can therefore be freed while one of its threads still runs: the
// last thread to end unloads it.
#include <memory>

#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

namespace {

struct ThreadLaunch {
  CWinThread* thread;
  HMODULE module;  // the use the thread gives back when it ends
};

DWORD WINAPI thread_start(LPVOID parameter) {
  HMODULE module = nullptr;
  DWORD code = 0;
  {
    // Everything with a destructor ends inside this block: the exit below
    // does not unwind.
    std::unique_ptr<ThreadLaunch> launch(static_cast<ThreadLaunch*>(parameter));
    module = launch->module;
    CWinThread* thread = launch->thread;
    code = thread->m_pfnThreadProc(thread->m_pThreadParams);
    if (thread->m_bAutoDelete) std::unique_ptr<CWinThread> finished(thread);
  }
  if (module) FreeLibraryAndExitThread(module, code);
  return code;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID parameter) : m_pfnThreadProc(proc), m_pThreadParams(parameter) {}

CWinThread::~CWinThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD create_flags, UINT stack_size, LPSECURITY_ATTRIBUTES security) {
  if (!m_pfnThreadProc || m_hThread) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto launch = std::make_unique<ThreadLaunch>(ThreadLaunch{this, nullptr});
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&thread_start),
                          &launch->module))
    launch->module = nullptr;
  HMODULE module = launch->module;
  // Always created suspended, so that the handle and id are in place before
  // the thread can run (and, auto-deleting, take the object away).
  DWORD id = 0;
  HANDLE handle =
      ::CreateThread(security, stack_size, &thread_start, launch.get(), create_flags | CREATE_SUSPENDED, &id);
  if (!handle) {
    if (module) FreeLibrary(module);
    return FALSE;
  }
  launch.release();  // the thread owns it now
  m_hThread = handle;
  m_nThreadID = id;
  if (!(create_flags & CREATE_SUSPENDED)) ::ResumeThread(handle);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stack_size, DWORD create_flags,
                           LPSECURITY_ATTRIBUTES security) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_unique<CWinThread>(proc, parameter);
  if (!thread->CreateThread(create_flags | CREATE_SUSPENDED, stack_size, security)) return nullptr;
  thread->SetThreadPriority(priority);
  CWinThread* started = thread.release();  // deletes itself when it ends (m_bAutoDelete)
  if (!(create_flags & CREATE_SUSPENDED)) started->ResumeThread();
  return started;
}
