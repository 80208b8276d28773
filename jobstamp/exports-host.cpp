// The host-name, host-address and N-up exports.
#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

using namespace kemaro::jobstamp;

// Packs the caller's buffer, length and error pointers into one StringResult and runs the matching
// builder inside Guarded. Guarded also gets the error pointer directly, because the StringResult
// exists only within the lambda's call.
BOOL WINAPI DHGetTJCLStringOfHostNameEx(DWORD ownerType, LPSTR buffer, LPWORD length, WORD charsetFlags,
                                        LPWORD error) {
  return Guarded(error, [&] { return BuildHostNameString(ownerType, {buffer, length, error}, charsetFlags); });
}

BOOL WINAPI DHGetTJCLStringOfHostAddress(LPSTR buffer, LPWORD length, LPWORD error) {
  return Guarded(error, [&] { return BuildHostAddressString({buffer, length, error}); });
}

BOOL WINAPI DHGetTJCLStringOfNup(DWORD nupKind, LPSTR buffer, LPWORD length, LPWORD error) {
  return Guarded(error, [&] { return BuildNupString(nupKind, {buffer, length, error}); });
}
