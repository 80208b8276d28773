// CCriticalSection and CSingleLock over the base area's critical sections.
#include "win/mfc.h"

// Wraps a Windows critical section as a lockable object and lets CSingleLock hold such an object
// for a scope, giving back in its destructor only what m_bAcquired says it took.
CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_sect); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock(DWORD timeout) {
  if (timeout == INFINITE) {
    EnterCriticalSection(&m_sect);
    return TRUE;
  }
  // EnterCriticalSection has no time limit, so the lock is tried again after short sleeps; a
  // timeout of 0 gives one try.
  ULONGLONG until = GetTickCount64() + timeout;
  for (;;) {
    if (TryEnterCriticalSection(&m_sect)) return TRUE;
    if (GetTickCount64() >= until) return FALSE;
    Sleep(1);
  }
}

BOOL CCriticalSection::Unlock() {
  LeaveCriticalSection(&m_sect);
  return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initial_lock) : m_pObject(object) {
  if (initial_lock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  if (!m_pObject) return FALSE;
  // A guard that already holds the lock does not enter again, so one Unlock suffices.
  if (m_bAcquired) return TRUE;
  m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  if (m_pObject && m_bAcquired) m_bAcquired = !m_pObject->Unlock();
  return !m_bAcquired;
}
