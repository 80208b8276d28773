// This host's IPv4 address, through the socket library loaded by name for
// the one call: its own host name resolved, the last address of the answer
// taken, each part written as two upper-case hexadecimal digits.
#include <cstdio>
#include <cstring>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {
namespace {

// Finds this host's IPv4 address and delivers it as attribute, marker and eight hexadecimal
// digits. SocketLibrary loads and binds the socket functions, and its users must see complete()
// succeed before start(), and start() before any lookup. GetLocalIPAddressHex walks those steps,
// giving each failure its error code, and DottedToHex turns the resulting text into digits. The
// library is released when the lookup returns, by whichever path.
constexpr std::string_view kAttribute = "@HOAD=";
constexpr std::string_view kIPv4Marker = "I";
constexpr int kHostNameCapacity = 260;

using WSAStartupProc = int(WSAAPI*)(WORD, LPWSADATA);
using WSACleanupProc = int(WSAAPI*)();
using GetHostNameProc = int(WSAAPI*)(char*, int);
using GetHostByNameProc = hostent*(WSAAPI*)(const char*);
using InetNtoaProc = char*(WSAAPI*)(in_addr);

template <typename Function>
Function Bind(HMODULE module, const char* name) {
  // A missing export gives a null pointer, which complete() detects later. The step through void*
  // avoids a direct cast between unrelated function pointer types.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The socket library for the length of one lookup.
class SocketLibrary {
 public:
  SocketLibrary() : module_(LoadLibraryA("Ws2_32")) {
    if (!module_) return;
    startup = Bind<WSAStartupProc>(module_, "WSAStartup");
    cleanup = Bind<WSACleanupProc>(module_, "WSACleanup");
    get_host_name = Bind<GetHostNameProc>(module_, "gethostname");
    get_host_by_name = Bind<GetHostByNameProc>(module_, "gethostbyname");
    inet_ntoa = Bind<InetNtoaProc>(module_, "inet_ntoa");
  }
  ~SocketLibrary() {
    // Cleanup has to precede FreeLibrary, since its code lies in the module being released.
    if (started_) cleanup();
    if (module_) FreeLibrary(module_);
  }
  // A copy would run the cleanup and release the module a second time.
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;

  bool complete() const { return module_ && startup && cleanup && get_host_name && get_host_by_name && inet_ntoa; }

  // Windows Sockets 2.2 exactly; anything else is not what the lookup needs.
  bool start() {
    WSADATA data{};
    if (startup(MAKEWORD(2, 2), &data) != 0) return false;
    // Set before the version test: a startup that succeeded needs its cleanup even when the
    // version is refused.
    started_ = true;
    return data.wVersion == MAKEWORD(2, 2);
  }

  WSAStartupProc startup = nullptr;
  WSACleanupProc cleanup = nullptr;
  GetHostNameProc get_host_name = nullptr;
  GetHostByNameProc get_host_by_name = nullptr;
  InetNtoaProc inet_ntoa = nullptr;

 private:
  HMODULE module_;
  bool started_ = false;
};

// "a.b.c.d" as 8 hexadecimal digits; nullopt for any other text.
std::optional<std::string> DottedToHex(std::string_view dotted) {
  std::string hex;
  int parts = 0;
  size_t at = 0;
  while (true) {
    size_t dot = dotted.find('.', at);
    std::string_view part = dotted.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    // At most three digits keep value at 999 or less, so it cannot overflow. An empty part also
    // covers a trailing dot, as in "1.2.3.", where the last search starts at the end of the text.
    if (part.empty() || part.size() > 3 || ++parts > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    // Two digits and the NUL; the range test above keeps the value from needing a third digit.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    hex += digits;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  if (parts != 4) return std::nullopt;
  return hex;
}

}  // namespace

std::optional<std::string> GetLocalIPAddressHex(WORD& error) {
  error = kErrorNone;
  SocketLibrary sockets;
  if (!sockets.complete()) {
    error = kErrorSocketLibrary;
    return std::nullopt;
  }
  if (!sockets.start()) {
    error = kErrorSocketStartup;
    return std::nullopt;
  }
  char host_name[kHostNameCapacity] = {};
  if (sockets.get_host_name(host_name, kHostNameCapacity) != 0) {
    error = kErrorHostName;
    return std::nullopt;
  }
  host_name[kHostNameCapacity - 1] = '\0';
  // The entry belongs to the socket library, so it must be read before sockets is destroyed.
  const hostent* entry = sockets.get_host_by_name(host_name);
  // The length of 4 is what makes the fixed-size copy into in_addr below valid.
  if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list) {
    error = kErrorHostLookup;
    return std::nullopt;
  }
  // Every address in turn; the last one wins.
  std::string dotted;
  for (char** address = entry->h_addr_list; *address; ++address) {
    in_addr bytes;
    std::memcpy(&bytes, *address, sizeof bytes);
    // inet_ntoa reuses its buffer on the next call, so the text is copied at once.
    if (const char* text = sockets.inet_ntoa(bytes)) dotted = text;
  }
  // An empty address list leaves dotted empty, which DottedToHex refuses, so it too ends as error
  // 7.
  std::optional<std::string> hex = DottedToHex(dotted);
  if (!hex) error = kErrorHostLookup;
  return hex;
}

BOOL BuildHostAddressString(const StringResult& result) {
  if (!StartResult(result)) return FALSE;
  WORD lookup_error = kErrorNone;
  std::optional<std::string> hex = GetLocalIPAddressHex(lookup_error);
  if (!hex) return FailResult(result, lookup_error);
  std::string text(kAttribute);
  text += kIPv4Marker;
  text += *hex;
  return DeliverString(result, text);
}

}  // namespace kemaro::jobstamp
