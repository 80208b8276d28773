// The Interlocked functions: atomic read-modify-write operations with full
// (sequentially consistent) ordering, as Windows gives them.
#include "win/base.h"

namespace {
// Maps each call onto one compiler atomic builtin acting directly on the caller's memory, without
// locks or state of its own. Increment and decrement return the new value, while the exchange, add
// and compare forms return the old one.
constexpr int kOrder = __ATOMIC_SEQ_CST;
}

LONG WINAPI InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, kOrder); }

LONG WINAPI InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, kOrder); }

LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) { return __atomic_exchange_n(Target, Value, kOrder); }

LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  // Returns the value from before the addition: with 5 in memory and a Value of 3, memory becomes
  // 8 and the result is 5.
  return __atomic_fetch_add(Addend, Value, kOrder);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  // On a mismatch the builtin stores the value it found in Comparand: with 7 in memory and a
  // Comparand of 4, memory stays 7 and 7 is returned. The false selects the strong form; a
  // spurious failure would return the comparand and look like a successful swap.
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, kOrder, kOrder);
  return Comparand;  // the initial value, whether or not it was replaced
}

LONGLONG WINAPI InterlockedIncrement64(LONGLONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, kOrder); }

LONGLONG WINAPI InterlockedDecrement64(LONGLONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, kOrder); }

LONGLONG WINAPI InterlockedExchange64(LONGLONG volatile* Target, LONGLONG Value) {
  return __atomic_exchange_n(Target, Value, kOrder);
}

LONGLONG WINAPI InterlockedExchangeAdd64(LONGLONG volatile* Addend, LONGLONG Value) {
  return __atomic_fetch_add(Addend, Value, kOrder);
}

LONGLONG WINAPI InterlockedCompareExchange64(LONGLONG volatile* Destination, LONGLONG Exchange,
                                             LONGLONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, kOrder, kOrder);
  return Comparand;
}

PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return __atomic_exchange_n(Target, Value, kOrder);
}

PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comparand) {
  // The caller knows the swap happened when the result equals the comparand it passed.
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, kOrder, kOrder);
  return Comparand;
}
