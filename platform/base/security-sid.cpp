// SIDs: building, comparing and the SIDs AllocateAndInitializeSid hands
// out, which are tracked so that FreeSid refuses anything else.
#include "base/security-sid.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kemaro::platform {
namespace {

// Owns the SIDs given out by AllocateAndInitializeSid, keyed by the address the caller holds. The
// lock guards the map only, not the SID bytes.
struct SidStore {
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<BYTE[]>> sids;
};

SidStore& allocated_sids() {
  static SidStore store;
  return store;
}

}  // namespace

// Builds 8 header bytes plus 4 for each sub-authority: S-1-5-32-544 has two, so it takes 16 bytes.
SidBytes make_sid(uint64_t authority, std::initializer_list<DWORD> sub_authorities) {
  SidBytes sid(8 + 4 * sub_authorities.size());
  sid[0] = SID_REVISION;
  sid[1] = static_cast<BYTE>(sub_authorities.size());
  // The authority is stored with its high byte first, so 5 becomes 0 0 0 0 0 5, while the
  // sub-authorities below are copied in native byte order.
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  size_t offset = 8;
  for (DWORD sub : sub_authorities) {
    std::memcpy(&sid[offset], &sub, 4);
    offset += 4;
  }
  return sid;
}

// Reads just the first two bytes; it cannot tell whether the memory behind the pointer is as long
// as the count claims.
bool valid_sid(const void* sid) {
  if (!sid) return false;
  auto bytes = static_cast<const BYTE*>(sid);
  return bytes[0] == SID_REVISION && bytes[1] <= SID_MAX_SUB_AUTHORITIES;
}

// Trusts the count byte and does not test for null, so callers check valid_sid first.
DWORD sid_length(const void* sid) { return 8 + 4 * static_cast<const BYTE*>(sid)[1]; }

}  // namespace kemaro::platform

using namespace kemaro::platform;

BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                     DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                     DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                     DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid) {
  if (!pIdentifierAuthority || !pSid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (nSubAuthorityCount > 8) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  const DWORD subs[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                         nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
  DWORD length = GetSidLengthRequired(nSubAuthorityCount);
  auto sid = std::make_unique<BYTE[]>(length);
  sid[0] = SID_REVISION;
  sid[1] = nSubAuthorityCount;
  std::memcpy(&sid[2], pIdentifierAuthority->Value, 6);
  // Only the first nSubAuthorityCount values are used: a count of 2 copies 8 bytes and ignores the
  // other six arguments.
  std::memcpy(&sid[8], subs, 4 * nSubAuthorityCount);
  *pSid = sid.get();
  auto& store = allocated_sids();
  std::lock_guard guard(store.lock);
  // std::move is only a cast, so sid.get() still yields the address, whichever argument is
  // evaluated first.
  store.sids.emplace(sid.get(), std::move(sid));
  return TRUE;
}

PVOID WINAPI FreeSid(PSID pSid) {
  auto& store = allocated_sids();
  std::lock_guard guard(store.lock);
  // Windows answers null when the SID was freed, the SID itself otherwise.
  return store.sids.erase(pSid) ? nullptr : pSid;
}

BOOL WINAPI IsValidSid(PSID pSid) { return valid_sid(pSid) ? TRUE : FALSE; }

DWORD WINAPI GetLengthSid(PSID pSid) { return valid_sid(pSid) ? sid_length(pSid) : 0; }

DWORD WINAPI GetSidLengthRequired(UCHAR nSubAuthorityCount) { return 8 + 4 * DWORD{nSubAuthorityCount}; }

BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
  if (!valid_sid(pSid1) || !valid_sid(pSid2)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  // Clearing the error lets a caller tell "different" from "invalid", since both return FALSE.
  SetLastError(ERROR_SUCCESS);
  DWORD length = sid_length(pSid1);
  // Lengths are compared first so that memcmp never reads past the shorter SID.
  return length == sid_length(pSid2) && std::memcmp(pSid1, pSid2, length) == 0 ? TRUE : FALSE;
}

BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid) {
  if (!valid_sid(pSourceSid) || !pDestinationSid) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  DWORD length = sid_length(pSourceSid);
  if (nDestinationSidLength < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // memmove allows the two buffers to overlap.
  std::memmove(pDestinationSid, pSourceSid, length);
  return TRUE;
}
