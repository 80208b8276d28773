// SVRAPI: the Windows 9x NetShareEnum, which fills the caller's buffer with
// level-1 records and ANSI texts.
#include "netapi/netapi-svrapi.h"

#include <cstring>
#include <string>
#include <vector>

#include "netapi/netapi-shares.h"
#include "windows.h"
#include "win/netapi.h"

namespace kemaro::platform::netapi {
namespace {

// Converts in two passes, the first only to learn the length. Empty text returns early because the
// API treats a source length of 0 as an error; a failed conversion also gives an empty string.
std::string to_ansi(const std::u16string& text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string ansi(length > 0 ? length : 0, '\0');
  if (length > 0)
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), ansi.data(), length, nullptr,
                        nullptr);
  return ansi;
}

// The length of -1 makes the API convert the terminator as well, which is why one character is
// popped at the end.
std::u16string to_wide(const char* text) {
  if (!text || !*text) return {};
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string wide(length > 0 ? length : 0, u'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  if (!wide.empty()) wide.pop_back();  // the terminator
  return wide;
}

struct AnsiShare {
  std::string name;
  unsigned short type;
  std::string remark;
};

}  // namespace

NET_API_STATUS APIENTRY svrapi_NetShareEnum(const char* pszServer, short sLevel, char* pbBuffer,
                                            unsigned short cbBuffer, unsigned short* pcEntriesRead,
                                            unsigned short* pcTotalAvail) {
  // A null buffer is accepted when its size is 0, so a caller can ask for the number of shares
  // first.
  if (!pcEntriesRead || !pcTotalAvail || (!pbBuffer && cbBuffer)) return ERROR_INVALID_PARAMETER;
  *pcEntriesRead = 0;
  *pcTotalAvail = 0;
  if (sLevel != 1) return ERROR_INVALID_LEVEL;
  std::u16string server = to_wide(pszServer);
  ShareList list = configured_shares(server.empty() ? nullptr : server.c_str());
  if (list.status != NERR_Success) return list.status;

  // A LAN Manager 2.0 level knows only names of up to 12 characters; longer
  // ones are not shown to a Windows 9x client.
  std::vector<AnsiShare> shares;
  for (const ShareRecord& share : list.shares) {
    std::string name = to_ansi(share.name);
    // Measured after conversion, in ANSI bytes. The unchecked copy into the fixed name field
    // further down relies on this limit.
    if (name.empty() || name.size() > LM20_NMLEN) continue;
    // The record holds a 16-bit type, so high flags are lost: STYPE_DISKTREE | STYPE_SPECIAL
    // becomes plain STYPE_DISKTREE.
    shares.push_back({name, static_cast<unsigned short>(share.type & 0xFFFF), to_ansi(share.remark)});
  }
  *pcTotalAvail = static_cast<unsigned short>(shares.size() > 0xFFFF ? 0xFFFF : shares.size());

  size_t count = 0, bytes = 0;
  while (count < shares.size()) {
    // Names lie inside the fixed record, so only the remark and its terminator need extra room.
    // The loop stops at the first share that does not fit, even if a later one would.
    size_t more = sizeof(share_info_1) + shares[count].remark.size() + 1;
    if (bytes + more > cbBuffer) break;
    bytes += more;
    ++count;
  }
  // The texts start right behind the last record, so count has to be final before anything is
  // written.
  char* text = pbBuffer + sizeof(share_info_1) * count;
  for (size_t i = 0; i < count; ++i) {
    // Built in a local and copied over as bytes, because the caller's char buffer need not be
    // aligned for the record.
    share_info_1 record{};
    std::memcpy(record.shi1_netname, shares[i].name.c_str(), shares[i].name.size() + 1);
    record.shi1_type = shares[i].type;
    record.shi1_remark = text;
    std::memcpy(text, shares[i].remark.c_str(), shares[i].remark.size() + 1);
    text += shares[i].remark.size() + 1;
    std::memcpy(pbBuffer + sizeof(share_info_1) * i, &record, sizeof record);
  }
  *pcEntriesRead = static_cast<unsigned short>(count);
  // No visible shares is a success even without a buffer. Otherwise the status tells whether
  // nothing or only a part fitted; the total is already set in both cases.
  if (count == shares.size()) return NERR_Success;
  return count == 0 ? NERR_BufTooSmall : ERROR_MORE_DATA;
}

}  // namespace kemaro::platform::netapi
