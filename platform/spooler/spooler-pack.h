// Filling a caller's buffer the way the spooler's Get*/Enum* calls do: the
// fixed records (one, or an array) at the start, the texts and blobs they
// point to packed at the end of the buffer. The same fill function runs
// twice, first to measure, then to write, so the size a call reports is the
// size it needs.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

class Packer {
 public:
  // Measuring: records land in scratch memory, nothing is written.
  explicit Packer(size_t fixed_size);
  // Writing into `buffer`, which holds at least fixed_size + variable_size.
  Packer(LPBYTE buffer, size_t buffer_size, size_t fixed_size, size_t variable_size);

  bool measuring() const { return buffer_ == nullptr; }

  // The index-th record of type T in the fixed part.
  template <typename T>
  T* record(size_t index) {
    return reinterpret_cast<T*>(fixed_base() + index * sizeof(T));
  }

  // A copy of the text with its terminator; null in measuring mode.
  LPWSTR text(std::u16string_view value);
  // The same for an ANSI text already converted to bytes.
  LPSTR ansi(std::string_view value);
  // A block of bytes with the given alignment; null in measuring mode.
  LPBYTE bytes(std::span<const BYTE> value, size_t alignment = 8);

  size_t variable_size() const { return (used_ + 7) & ~size_t{7}; }

 private:
  LPBYTE fixed_base();
  LPBYTE place(size_t size, size_t alignment);

  LPBYTE buffer_ = nullptr;
  LPBYTE region_ = nullptr;
  size_t used_ = 0;
  std::vector<std::max_align_t> scratch_;
};

// Runs `fill` to measure and, when the buffer is large enough, to write.
// Reports the needed size through pcbNeeded. False with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small (or null), with
// ERROR_INVALID_USER_BUFFER for a null buffer of non-zero size, with
// ERROR_INVALID_PARAMETER without pcbNeeded.
template <typename Fill>
BOOL pack_into(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, size_t fixed_size, Fill&& fill);

// Sets the last error and returns FALSE.
BOOL fail(DWORD error);

// ---- implementation ------------------------------------------------------
BOOL pack_report(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, size_t needed);

template <typename Fill>
BOOL pack_into(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, size_t fixed_size, Fill&& fill) {
  Packer measure(fixed_size);
  fill(measure);
  size_t variable = measure.variable_size();
  if (!pack_report(buffer, cbBuf, pcbNeeded, fixed_size + variable)) return FALSE;
  std::memset(buffer, 0, fixed_size);
  Packer write(buffer, cbBuf, fixed_size, variable);
  fill(write);
  return TRUE;
}

}  // namespace kemaro::platform::spooler
