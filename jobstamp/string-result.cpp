// The result contract every string builder delivers under: the caller's
// buffer, its 16-bit in/out length and the 16-bit error.
#include <cstring>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {

bool StartResult(const StringResult& result) {
  if (!result.error) return false;
  *result.error = kErrorNone;
  if (!result.buffer || !result.length) {
    *result.error = kErrorInvalidArgument;
    return false;
  }
  return true;
}

BOOL FailResult(const StringResult& result, WORD error) {
  if (result.error) *result.error = error;
  return FALSE;
}

BOOL DeliverString(const StringResult& result, std::string_view text) {
  if (!result.error) return FALSE;
  if (!result.buffer || !result.length) return FailResult(result, kErrorInvalidArgument);
  const size_t needed = text.size() + 1;
  // The length is 16 bits wide; every string of the library is far shorter.
  if (needed > 0xFFFF) return FailResult(result, kErrorInvalidArgument);
  if (*result.length < needed) {
    *result.length = static_cast<WORD>(needed);
    return FailResult(result, kErrorBufferTooSmall);
  }
  std::memcpy(result.buffer, text.data(), text.size());
  result.buffer[text.size()] = '\0';
  *result.length = static_cast<WORD>(text.size());
  return TRUE;
}

}  // namespace kemaro::jobstamp
