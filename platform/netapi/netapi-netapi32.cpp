// NETAPI32: NetShareEnum at levels 0 and 1, and NetApiBufferFree.
#include <cstring>

#include "netapi/netapi-buffers.h"
#include "netapi/netapi-shares.h"
#include "windows.h"
#include "win/netapi.h"

using namespace kemaro::platform::netapi;

namespace {

// Bytes including the terminator: "IPC$" takes 10.
size_t text_bytes(const std::u16string& text) { return (text.size() + 1) * sizeof(char16_t); }

size_t record_size(DWORD level) { return level == 0 ? sizeof(SHARE_INFO_0) : sizeof(SHARE_INFO_1); }

// Must count exactly what NetShareEnum writes for one share, or the texts would run past the
// block. An empty remark still costs 2 bytes at level 1, for its terminator.
size_t entry_bytes(DWORD level, const ShareRecord& share) {
  return record_size(level) + text_bytes(share.name) + (level == 1 ? text_bytes(share.remark) : 0);
}

// Copies `text` with its terminator to `cursor` and moves the cursor on.
LMSTR place_text(std::byte*& cursor, const std::u16string& text) {
  auto* start = reinterpret_cast<LMSTR>(cursor);
  std::memcpy(cursor, text.c_str(), text_bytes(text));
  cursor += text_bytes(text);
  return start;
}

}  // namespace

NET_API_STATUS NET_API_FUNCTION NetShareEnum(LMSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                             LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle) {
  if (!bufptr || !entriesread || !totalentries) return ERROR_INVALID_PARAMETER;
  *bufptr = nullptr;
  *entriesread = 0;
  *totalentries = 0;
  // The outputs are cleared before this check, so a refused level or server leaves a null buffer
  // and zero counts.
  if (level != 0 && level != 1) return ERROR_INVALID_LEVEL;
  ShareList list = configured_shares(servername);
  if (list.status != NERR_Success) return list.status;

  // The handle is the index of the first share not yet reported. One past the end is clamped,
  // because the subtraction below would otherwise wrap.
  size_t first = resume_handle ? *resume_handle : 0;
  if (first > list.shares.size()) first = list.shares.size();
  size_t remaining = list.shares.size() - first;
  *totalentries = static_cast<DWORD>(remaining);
  if (remaining == 0) {
    if (resume_handle) *resume_handle = 0;
    return NERR_Success;
  }

  // As many entries as fit into the preferred length, at least one, so that
  // a caller resuming with a small length still makes progress.
  size_t count = 0, bytes = 0;
  while (count < remaining) {
    size_t more = entry_bytes(level, list.shares[first + count]);
    if (count > 0 && prefmaxlen != MAX_PREFERRED_LENGTH && bytes + more > prefmaxlen) break;
    bytes += more;
    ++count;
  }
  auto* block = static_cast<std::byte*>(allocate_buffer(bytes));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  // The fixed records come first and the texts are packed behind them. The records point into the
  // same block, so a single NetApiBufferFree releases everything.
  std::byte* cursor = block + record_size(level) * count;
  for (size_t i = 0; i < count; ++i) {
    const ShareRecord& share = list.shares[first + i];
    if (level == 0) {
      reinterpret_cast<SHARE_INFO_0*>(block)[i].shi0_netname = place_text(cursor, share.name);
    } else {
      SHARE_INFO_1& record = reinterpret_cast<SHARE_INFO_1*>(block)[i];
      record.shi1_netname = place_text(cursor, share.name);
      record.shi1_type = share.type;
      record.shi1_remark = place_text(cursor, share.remark);
    }
  }
  *bufptr = reinterpret_cast<LPBYTE>(block);
  *entriesread = static_cast<DWORD>(count);
  bool all = count == remaining;
  // With three shares and a preferred length of 1, successive calls leave 1, 2 and then 0 here;
  // the first two answer ERROR_MORE_DATA, the last NERR_Success.
  if (resume_handle) *resume_handle = all ? 0 : static_cast<DWORD>(first + count);
  return all ? NERR_Success : ERROR_MORE_DATA;
}

NET_API_STATUS NET_API_FUNCTION NetApiBufferFree(LPVOID Buffer) {
  // An enumeration with nothing to report succeeds with a null buffer, so freeing null has to
  // succeed too.
  if (!Buffer) return NERR_Success;
  return free_buffer(Buffer) ? NERR_Success : ERROR_INVALID_PARAMETER;
}
