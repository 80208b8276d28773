// Thread-local storage slots (TlsAlloc and friends). A slot index is valid
// from TlsAlloc to TlsFree; a newly allocated index reads as null in every
// thread, even where an earlier owner of the same index left a value,
// because each use of an index has a generation of its own.
#include <array>
#include <mutex>
#include <vector>

#include "win/base.h"

namespace {

// As many slots as Windows gives a process (64 plus the 1024 expansion).
constexpr DWORD kSlotCount = 1088;

struct SlotTable {
  std::mutex lock;
  std::array<bool, kSlotCount> used{};
  std::array<unsigned, kSlotCount> generation{};
};

SlotTable& slots() {
  static SlotTable table;
  return table;
}

struct ThreadValue {
  unsigned generation = 0;
  LPVOID value = nullptr;
};

std::vector<ThreadValue>& thread_values() {
  thread_local std::vector<ThreadValue> values;
  return values;
}

// The generation of `index` when it is allocated, else nothing.
bool current_generation(DWORD index, unsigned* generation) {
  if (index >= kSlotCount) return false;
  auto& table = slots();
  std::lock_guard guard(table.lock);
  if (!table.used[index]) return false;
  *generation = table.generation[index];
  return true;
}

}  // namespace

DWORD WINAPI TlsAlloc(void) {
  auto& table = slots();
  std::lock_guard guard(table.lock);
  for (DWORD index = 0; index < kSlotCount; ++index) {
    if (!table.used[index]) {
      table.used[index] = true;
      ++table.generation[index];
      return index;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL WINAPI TlsFree(DWORD dwTlsIndex) {
  auto& table = slots();
  std::lock_guard guard(table.lock);
  if (dwTlsIndex >= kSlotCount || !table.used[dwTlsIndex]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  table.used[dwTlsIndex] = false;
  return TRUE;
}

LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex) {
  unsigned generation;
  if (!current_generation(dwTlsIndex, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A successful read clears the last error, so that a stored null can be
  // told from a failure.
  SetLastError(ERROR_SUCCESS);
  auto& values = thread_values();
  if (dwTlsIndex >= values.size() || values[dwTlsIndex].generation != generation) return nullptr;
  return values[dwTlsIndex].value;
}

BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  unsigned generation;
  if (!current_generation(dwTlsIndex, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& values = thread_values();
  if (dwTlsIndex >= values.size()) values.resize(dwTlsIndex + 1);
  values[dwTlsIndex] = {generation, lpTlsValue};
  return TRUE;
}
