// The ICC profile header check.
#include "kemaro/drvcore/icc-header.h"

#include <cstring>

namespace {

// The header's 128 bytes and the 4-byte tag count.
constexpr DWORD kCheckedBytes = 132;

// Header fields, each a 4-character signature.
struct HeaderField {
  DWORD offset;
  // Either signature passes; nullptr marks an unused second choice.
  const char* accepted[2];
  int failure;
};
// The row order decides the answer, since the first failing row ends the check: a file with both a
// wrong colour space and a wrong connection space gives ICC_PROFILE_WRONG_CLASS.
constexpr HeaderField kChecks[] = {
    {36, {"acsp", nullptr}, ICC_PROFILE_NO_SIGNATURE},
    {16, {"RGB ", nullptr}, ICC_PROFILE_WRONG_CLASS},
    {20, {"XYZ ", "Lab "}, ICC_PROFILE_WRONG_PCS},
    {12, {"mntr", "scnr"}, ICC_PROFILE_WRONG_CLASS},
};

bool Accepts(const HeaderField& field, const BYTE* header) {
  for (const char* signature : field.accepted)
    if (signature && std::memcmp(header + field.offset, signature, 4) == 0) return true;
  return false;
}

}  // namespace

int CheckIccProfile(LPCSTR path) {
  if (!path) return ICC_PROFILE_NO_PATH;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ICC_PROFILE_CANNOT_OPEN;

  BYTE header[kCheckedBytes] = {};
  DWORD got = 0, total = 0;
  // A read may deliver fewer bytes than asked, so each one continues where the last ended; 0 bytes
  // means the end of the file. A 100-byte file stops with total at 100 and is too short.
  while (total < kCheckedBytes && ReadFile(file, header + total, kCheckedBytes - total, &got, nullptr) && got > 0)
    total += got;

  int result = ICC_PROFILE_OK;
  if (total < kCheckedBytes) {
    result = ICC_PROFILE_TOO_SHORT;
  } else {
    for (const HeaderField& field : kChecks) {
      if (!Accepts(field, header)) {
        result = field.failure;
        break;
      }
    }
  }
  const BOOL closed = CloseHandle(file);
  // A failed close is reported only after a good check, so it cannot hide an earlier failure code.
  if (result == ICC_PROFILE_OK && !closed) return ICC_PROFILE_CANNOT_CLOSE;
  return result;
}
