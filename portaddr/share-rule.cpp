// The print-share rule: a port "\\server\share" whose share belongs to a
// print server of the maker, which publishes its IPv4 address in the remark
// of its IPC$ share ("0" first, the address from the sixth character on).
#include <vector>

#include "port-resolver.h"
#include "port-text.h"
#include "win/netapi.h"

namespace portaddr {
namespace {

using NetShareEnumNT = NET_API_STATUS (*)(LMSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
using NetApiBufferFreeNT = NET_API_STATUS (*)(LPVOID);

constexpr int kFound = 0, kNoLibrary = -1, kBadName = -3, kNotFound = -4;
constexpr size_t kRemarkLimit = 256;
constexpr int kShortServerName = 10;
// Room per share for the Windows 9x enumeration: the record and its remark.
constexpr size_t kBytesPerShare9x = 281;

template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A library loaded for one enumeration.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* name) : module_(LoadLibraryA(name)) {}
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// The remark of the first IPC share, through NETAPI32.
int RemarkNT(const CStringA& server, CStringA& remark) {
  LoadedLibrary netapi("NETAPI32.DLL");
  if (!netapi.get()) return kNoLibrary;
  auto enumerate = Bind<NetShareEnumNT>(netapi.get(), "NetShareEnum");
  auto release = Bind<NetApiBufferFreeNT>(netapi.get(), "NetApiBufferFree");
  if (!enumerate || !release) return kNoLibrary;
  WCHAR wide[MAX_PATH + 1] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, server, -1, wide, MAX_PATH)) wide[0] = u'\0';
  wide[MAX_PATH] = u'\0';
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  NET_API_STATUS status = enumerate(wide, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  if (status != NERR_Success) {
    if (buffer) release(buffer);
    return kNotFound;
  }
  int result = kNotFound;
  auto* shares = reinterpret_cast<SHARE_INFO_1*>(buffer);
  for (DWORD i = 0; buffer && i < read; ++i) {
    const WCHAR* name = shares[i].shi1_netname;
    if (name && name[0] == u'I' && name[1] == u'P' && name[2] == u'C') {
      char text[kRemarkLimit * 2 + 1] = {};
      if (shares[i].shi1_remark)
        WideCharToMultiByte(CP_ACP, 0, shares[i].shi1_remark, -1, text, sizeof text - 1, nullptr, nullptr);
      char cut[kRemarkLimit + 1];
      CopyText(cut, text, kRemarkLimit);
      remark = cut;
      result = kFound;
      break;
    }
  }
  release(buffer);
  return result;
}

// The remark of the first share of type IPC, through SVRAPI.
int Remark9x(const CStringA& server, CStringA& remark) {
  LoadedLibrary svrapi("SVRAPI.DLL");
  if (!svrapi.get()) return kNoLibrary;
  auto enumerate = Bind<PFN_SVRAPI_NETSHAREENUM>(svrapi.get(), "NetShareEnum");
  if (!enumerate) return kNoLibrary;
  unsigned short read = 0, total = 0;
  NET_API_STATUS status = enumerate(server, 1, nullptr, 0, &read, &total);
  if (status != NERR_Success && status != ERROR_MORE_DATA && status != NERR_BufTooSmall) return kNotFound;
  if (total == 0) return kNotFound;
  // The buffer size is a 16-bit count: a very long list is read as far as
  // it fits instead of wrapping the size around.
  size_t bytes = std::min<size_t>(total * kBytesPerShare9x, 0xFFFF);
  std::vector<char> buffer(bytes);
  status = enumerate(server, 1, buffer.data(), static_cast<unsigned short>(bytes), &read, &total);
  if (status != NERR_Success && status != ERROR_MORE_DATA) return kNotFound;
  size_t records = std::min<size_t>(read, bytes / sizeof(share_info_1));
  for (size_t i = 0; i < records; ++i) {
    share_info_1 share;
    std::memcpy(&share, buffer.data() + i * sizeof share, sizeof share);
    if (share.shi1_type != STYPE_IPC) continue;
    char cut[kRemarkLimit + 1] = {};
    if (share.shi1_remark) CopyText(cut, share.shi1_remark, kRemarkLimit);
    remark = cut;
    return kFound;
  }
  return kNotFound;
}

}  // namespace

int GetIPAddressFromSmbShare(CPortResolver& resolver, const char* port, CStringA& address) {
  address.Empty();
  if (!port || !*port || (port[0] != '\\' && port[1] != '\\')) return kBadName;
  // "\\server": the port name up to the backslash after the server name.
  CStringA server(port);
  int end = FindChar(server, '\\', 2);
  if (end >= 0) server = server.Left(end);

  CStringA remark;
  int found = resolver.isNT() ? RemarkNT(server, remark) : Remark9x(server, remark);
  if (found != kFound) return found;
  int sixth = CharOffset(remark, 5);
  if (remark.GetLength() > 0 && remark[0] == '0' && sixth >= 0 && IsDottedQuad(remark.Mid(sixth))) {
    address = remark.Mid(sixth);
    return kFound;
  }
  return kNotFound;
}

bool GetAddressFromSharePort(CPortResolver& resolver, const char* port, CStringA& address) {
  CStringA name(port);
  if (name.Left(2) != "\\\\" || name.Left(3) == "\\\\\\") return false;
  int slash = FindChar(name, '\\', 2);
  if (slash < 0) return false;
  CStringA server = name.Mid(2, slash - 2);
  CStringA share = name.Mid(slash + 1);
  if (share.IsEmpty()) return false;

  if (CharCount(server) <= kShortServerName) {
    if (!EqualNoCase(share, server + "-P")) return false;
  } else {
    // A print server shortens its share name: the server name must begin
    // with what comes before "-P".
    if (!EndsWithNoCase(share, "-P")) return false;
    CStringA head = share.Left(share.GetLength() - 2);
    CStringA upper_server = server;
    upper_server.MakeUpper();
    head.MakeUpper();
    if (upper_server.Left(head.GetLength()) != head) return false;
  }
  return GetIPAddressFromSmbShare(resolver, port, address) == kFound;
}

}  // namespace portaddr
