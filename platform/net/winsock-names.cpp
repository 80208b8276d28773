// Host names and address texts: gethostname, gethostbyname, gethostbyaddr,
// inet_addr, inet_ntoa and the byte-order helpers. Host entries and the
// dotted text live in buffers of the calling thread, as Windows keeps them.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/net-hosts.h"
#include "net/winsock-state.h"
#include "windows.h"

namespace kemaro::platform::net {
namespace {

// The one hostent of a thread and the storage its pointers point into.
struct HostBuffer {
  std::string name;
  std::vector<std::string> aliases;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> alias_list;
  std::vector<char*> address_list;
  hostent entry{};
};
thread_local HostBuffer host_buffer;
thread_local char address_text[16];

hostent* fill_host_entry(const HostEntry& found) {
  HostBuffer& buffer = host_buffer;
  buffer.name = found.name;
  buffer.aliases = found.aliases;
  buffer.addresses.clear();
  for (uint32_t address : found.addresses) {
    std::array<char, 4> bytes;
    std::memcpy(bytes.data(), &address, 4);
    buffer.addresses.push_back(bytes);
  }
  buffer.alias_list.clear();
  for (auto& alias : buffer.aliases) buffer.alias_list.push_back(alias.data());
  buffer.alias_list.push_back(nullptr);
  buffer.address_list.clear();
  for (auto& bytes : buffer.addresses) buffer.address_list.push_back(bytes.data());
  buffer.address_list.push_back(nullptr);
  buffer.entry.h_name = buffer.name.data();
  buffer.entry.h_aliases = buffer.alias_list.data();
  buffer.entry.h_addrtype = AF_INET;
  buffer.entry.h_length = 4;
  buffer.entry.h_addr_list = buffer.address_list.data();
  return &buffer.entry;
}

// One part of an address text: decimal, 0x hexadecimal or 0 octal.
bool parse_part(const char*& p, unsigned long long& value) {
  int base = 10;
  if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  } else if (*p == '0') {
    base = 8;
  }
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  value = 0;
  for (;; ++p) {
    int digit;
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c))
      digit = c - '0';
    else if (base == 16 && std::isxdigit(c))
      digit = std::tolower(c) - 'a' + 10;
    else
      break;
    if (digit >= base) return false;
    value = value * base + digit;
    if (value > 0xffffffffull) return false;
  }
  return true;
}

// The BSD forms a, a.b, a.b.c and a.b.c.d; a text that ends in blanks is
// read up to them. Host byte order result; false for anything else.
bool parse_ipv4(const char* text, uint32_t& host_order) {
  if (!text || !*text) return false;
  unsigned long long parts[4];
  int count = 0;
  const char* p = text;
  for (;;) {
    if (count == 4 || !parse_part(p, parts[count])) return false;
    ++count;
    if (*p == '.') {
      ++p;
      continue;
    }
    if (*p && !std::isspace(static_cast<unsigned char>(*p))) return false;
    break;
  }
  static constexpr unsigned long long last_limit[] = {0xffffffffull, 0xffffffull, 0xffffull, 0xffull};
  for (int i = 0; i + 1 < count; ++i)
    if (parts[i] > 0xff) return false;
  if (parts[count - 1] > last_limit[count - 1]) return false;
  uint32_t value = static_cast<uint32_t>(parts[count - 1]);
  for (int i = 0; i + 1 < count; ++i) value |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
  host_order = value;
  return true;
}

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

}  // namespace
}  // namespace kemaro::platform::net

using namespace kemaro::platform::net;

int WSAAPI gethostname(char* name, int namelen) {
  if (!winsock_started()) return SOCKET_ERROR;
  if (!name || namelen <= 0) return socket_error(WSAEFAULT);
  std::string host;
  int error = 0;
  if (bsd_host_name(host, error) < 0) return socket_error(error);
  if (host.size() + 1 > static_cast<size_t>(namelen)) return socket_error(WSAEFAULT);
  std::memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

struct hostent* WSAAPI gethostbyname(const char* name) {
  if (!winsock_started()) return nullptr;
  std::string wanted = name ? name : "";
  int error = 0;
  if (wanted.empty() && bsd_host_name(wanted, error) < 0) {
    socket_error(error);
    return nullptr;
  }
  // An address text names itself; an IPv6 text is not an IPv4 host.
  uint32_t host_order = 0;
  if (parse_ipv4(wanted.c_str(), host_order)) {
    HostEntry entry;
    entry.name = wanted;
    entry.addresses.push_back(swap32(host_order));
    return fill_host_entry(entry);
  }
  if (wanted.find(':') != std::string::npos) {
    socket_error(WSANO_DATA);
    return nullptr;
  }
  // The data root's hosts file and the reserved names come before the
  // system resolver (net-hosts.cpp).
  HostEntry entry;
  LocalLookup local = lookup_local_name(wanted, entry, error);
  if (local == LocalLookup::refused || (local == LocalLookup::not_local && bsd_lookup_name(wanted, entry, error) < 0)) {
    socket_error(error);
    return nullptr;
  }
  return fill_host_entry(entry);
}

struct hostent* WSAAPI gethostbyaddr(const char* addr, int len, int type) {
  if (!winsock_started()) return nullptr;
  if (!addr) {
    socket_error(WSAEFAULT);
    return nullptr;
  }
  if (type != AF_INET) {
    socket_error(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (len < 4) {
    socket_error(WSAEFAULT);
    return nullptr;
  }
  uint32_t address;
  std::memcpy(&address, addr, 4);
  HostEntry entry;
  int error = 0;
  if (bsd_lookup_address(address, entry, error) < 0) {
    socket_error(error);
    return nullptr;
  }
  return fill_host_entry(entry);
}

ULONG WSAAPI inet_addr(const char* cp) {
  uint32_t host_order;
  if (!parse_ipv4(cp, host_order)) return INADDR_NONE;
  return swap32(host_order);
}

char* WSAAPI inet_ntoa(struct in_addr in) {
  std::snprintf(address_text, sizeof address_text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2,
                in.S_un.S_un_b.s_b3, in.S_un.S_un_b.s_b4);
  return address_text;
}

USHORT WSAAPI htons(USHORT hostshort) { return swap16(hostshort); }
USHORT WSAAPI ntohs(USHORT netshort) { return swap16(netshort); }
ULONG WSAAPI htonl(ULONG hostlong) { return swap32(hostlong); }
ULONG WSAAPI ntohl(ULONG netlong) { return swap32(netlong); }
