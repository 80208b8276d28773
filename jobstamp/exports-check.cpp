// The "IsValid" exports: an owner text checked for its type. Unlike the
// string builders they refuse a text that is too long instead of cutting it.
#include <cstring>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

using namespace kemaro::jobstamp;

namespace {

// Tests an owner text first against the length limit of its type, then against the character set,
// and leaves the reason in *error. The wide exports convert their text to ANSI and join the same
// path, so the limit counts bytes of the converted text, not UTF-16 units. Forms without a flags
// parameter pass 0.
BOOL CheckOwnerText(DWORD owner_type, const char* text, WORD charset_flags, LPWORD error) {
  if (!error) return FALSE;
  std::optional<size_t> maximum = OwnerTypeMaximum(owner_type);
  if (!text || !maximum) {
    *error = kErrorInvalidArgument;
    return FALSE;
  }
  // The maximum itself still passes: for type 1 a text of 31 bytes goes on and one of 32 gives
  // error 2.
  if (std::strlen(text) > *maximum) {
    *error = kErrorTooLong;
    return FALSE;
  }
  // The validator's output text is dropped here; the exports hand back just its verdict and its
  // error.
  std::string checked;
  WORD check_error = kErrorNone;
  BOOL valid = ValidateJobOwnerString(owner_type, text, checked, charset_flags, check_error) ? TRUE : FALSE;
  *error = check_error;
  return valid;
}

BOOL CheckWideOwnerText(DWORD owner_type, LPCWSTR text, WORD charset_flags, LPWORD error) {
  if (!error) return FALSE;
  // A failed conversion counts as an invalid argument (9), not as invalid text (1).
  std::optional<std::string> ansi = WideToAnsi(text);
  if (!ansi) {
    *error = kErrorInvalidArgument;
    return FALSE;
  }
  return CheckOwnerText(owner_type, ansi->c_str(), charset_flags, error);
}

}  // namespace

BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthA(DWORD ownerType, LPCSTR text, LPWORD error) {
  return Guarded(error, [&] { return CheckOwnerText(ownerType, text, 0, error); });
}

BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthExA(DWORD ownerType, LPCSTR text, WORD charsetFlags, LPWORD error) {
  return Guarded(error, [&] { return CheckOwnerText(ownerType, text, charsetFlags, error); });
}

BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthW(DWORD ownerType, LPCWSTR text, LPWORD error) {
  return Guarded(error, [&] { return CheckWideOwnerText(ownerType, text, 0, error); });
}

BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthExW(DWORD ownerType, LPCWSTR text, WORD charsetFlags, LPWORD error) {
  return Guarded(error, [&] { return CheckWideOwnerText(ownerType, text, charsetFlags, error); });
}
