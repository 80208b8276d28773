// Critical sections: recursive locks that live entirely in the caller's
// CRITICAL_SECTION. LockCount is the lock word (0 free, 1 held, 2 held with
// sleepers), waited on with a futex; OwningThread holds the owner's thread
// id and RecursionCount the owner's depth. A zero-filled section is a valid
// free one, and DeleteCriticalSection has nothing to release.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "base/waitable.h"
#include "win/base.h"

namespace {

using kemaro::platform::current_thread_id;

// Bits of the spin count that count; Windows used the top bit as an option.
constexpr DWORD kSpinMask = 0x00FFFFFF;

std::atomic_ref<LONG> lock_word(CRITICAL_SECTION* section) { return std::atomic_ref<LONG>(section->LockCount); }

std::atomic_ref<HANDLE> owner(CRITICAL_SECTION* section) { return std::atomic_ref<HANDLE>(section->OwningThread); }

HANDLE as_owner(DWORD thread_id) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(thread_id)); }

void futex_wait(LONG* word, LONG expected) {
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake_one(LONG* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

bool try_take(CRITICAL_SECTION* section) {
  LONG expected = 0;
  return lock_word(section).compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void take(CRITICAL_SECTION* section) {
  auto word = lock_word(section);
  for (ULONG_PTR spin = section->SpinCount & kSpinMask; spin > 0; --spin) {
    if (word.load(std::memory_order_relaxed) == 0 && try_take(section)) return;
    cpu_relax();
  }
  LONG state = 0;
  if (word.compare_exchange_strong(state, 1, std::memory_order_acquire)) return;
  if (state != 2) state = word.exchange(2, std::memory_order_acquire);
  while (state != 0) {
    futex_wait(&section->LockCount, 2);
    state = word.exchange(2, std::memory_order_acquire);
  }
}

void give_back(CRITICAL_SECTION* section) {
  auto word = lock_word(section);
  if (word.fetch_sub(1, std::memory_order_release) != 1) {
    word.store(0, std::memory_order_release);
    futex_wake_one(&section->LockCount);
  }
}

void initialize(CRITICAL_SECTION* section, DWORD spin_count) {
  section->DebugInfo = nullptr;
  section->LockCount = 0;
  section->RecursionCount = 0;
  section->OwningThread = nullptr;
  section->LockSemaphore = nullptr;
  section->SpinCount = spin_count & kSpinMask;
}

}  // namespace

VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { initialize(lpCriticalSection, 0); }

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  initialize(lpCriticalSection, dwSpinCount);
  return TRUE;
}

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount, DWORD) {
  initialize(lpCriticalSection, dwSpinCount);
  return TRUE;
}

DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  DWORD previous = static_cast<DWORD>(lpCriticalSection->SpinCount);
  lpCriticalSection->SpinCount = dwSpinCount & kSpinMask;
  return previous;
}

VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  HANDLE me = as_owner(current_thread_id());
  if (owner(lpCriticalSection).load(std::memory_order_relaxed) == me) {
    ++lpCriticalSection->RecursionCount;
    return;
  }
  take(lpCriticalSection);
  owner(lpCriticalSection).store(me, std::memory_order_relaxed);
  lpCriticalSection->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  HANDLE me = as_owner(current_thread_id());
  if (owner(lpCriticalSection).load(std::memory_order_relaxed) == me) {
    ++lpCriticalSection->RecursionCount;
    return TRUE;
  }
  if (!try_take(lpCriticalSection)) return FALSE;
  owner(lpCriticalSection).store(me, std::memory_order_relaxed);
  lpCriticalSection->RecursionCount = 1;
  return TRUE;
}

VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // Leaving a section the thread does not hold would corrupt it for its
  // real owner; it is ignored.
  if (owner(lpCriticalSection).load(std::memory_order_relaxed) != as_owner(current_thread_id())) return;
  if (--lpCriticalSection->RecursionCount > 0) return;
  lpCriticalSection->RecursionCount = 0;
  owner(lpCriticalSection).store(nullptr, std::memory_order_relaxed);
  give_back(lpCriticalSection);
}

VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { initialize(lpCriticalSection, 0); }
