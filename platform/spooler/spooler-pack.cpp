/*
 * Lays out a caller's buffer with fixed records in front and their texts and blobs behind, and
 * turns size problems into Windows errors. A first Packer without a buffer only adds up sizes in
 * used_; pack_report then compares the total with the caller's buffer, and a second Packer repeats
 * the same calls and copies. Both passes must make the same calls in the same order, or the
 * measured size no longer fits what is written.
 */
#include "spooler/spooler-pack.h"

#include <limits>

#include "win/errors.h"

namespace kemaro::platform::spooler {

// Rounds up to whole elements and adds one, so that even a fixed size of 0 gives records a
// non-null base.
Packer::Packer(size_t fixed_size) : scratch_((fixed_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1) {}

Packer::Packer(LPBYTE buffer, size_t buffer_size, size_t fixed_size, size_t variable_size) : buffer_(buffer) {
  // The variable part ends at the end of the buffer; its start is kept at a
  // multiple of 8 so blobs inside it stay aligned.
  size_t start = (buffer_size - variable_size) & ~size_t{7};
  // Rounding down can reach into the records: with 44 bytes, 20 fixed and 24 variable, 20 becomes
  // 16 and is put back to 20.
  if (start < fixed_size) start = fixed_size;
  region_ = buffer + start;
}

LPBYTE Packer::fixed_base() {
  return buffer_ ? buffer_ : reinterpret_cast<LPBYTE>(scratch_.data());
}

LPBYTE Packer::place(size_t size, size_t alignment) {
  // Advances in measuring mode too, padding included: 6 used bytes become 8 for an alignment of 8.
  used_ = (used_ + alignment - 1) / alignment * alignment;
  LPBYTE where = region_ ? region_ + used_ : nullptr;
  used_ += size;
  return where;
}

LPWSTR Packer::text(std::u16string_view value) {
  size_t bytes = (value.size() + 1) * sizeof(WCHAR);
  LPBYTE where = place(bytes, alignof(WCHAR));
  if (!where) return nullptr;
  if (!value.empty()) std::memcpy(where, value.data(), value.size() * sizeof(WCHAR));
  std::memset(where + value.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
  return reinterpret_cast<LPWSTR>(where);
}

LPSTR Packer::ansi(std::string_view value) {
  LPBYTE where = place(value.size() + 1, 1);
  if (!where) return nullptr;
  if (!value.empty()) std::memcpy(where, value.data(), value.size());
  where[value.size()] = 0;
  return reinterpret_cast<LPSTR>(where);
}

LPBYTE Packer::bytes(std::span<const BYTE> value, size_t alignment) {
  LPBYTE where = place(value.size(), alignment);
  if (where && !value.empty()) std::memcpy(where, value.data(), value.size());
  return where;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL pack_report(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, size_t needed) {
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  if (needed > std::numeric_limits<DWORD>::max()) return fail(ERROR_NOT_ENOUGH_MEMORY);
  *pcbNeeded = static_cast<DWORD>(needed);
  // The needed size is already stored here, so a caller refused below can retry with it.
  if (!buffer && cbBuf) return fail(ERROR_INVALID_USER_BUFFER);
  if (!buffer || cbBuf < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  return TRUE;
}

}  // namespace kemaro::platform::spooler
