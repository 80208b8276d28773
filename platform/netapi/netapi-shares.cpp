// Reading the configured shares of a server from the platform registry.
#include "netapi/netapi-shares.h"

#include <array>

#include "windows.h"
#include "win/netapi.h"
#include "kemaro/registry-key.h"

namespace kemaro::platform::netapi {
namespace {

using kemaro::RegistryKey;

constexpr std::u16string_view kServersKey = u"SOFTWARE\\Kemaro\\Network\\Servers";


// Gives nothing when the value is missing, is not a REG_DWORD or is not exactly four bytes, so the
// caller can put its default in place.
std::optional<DWORD> read_dword(HKEY key, const char16_t* name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

std::u16string read_text(HKEY key, const char16_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
    return {};
  // The extra character stays zero and ends the text even when the stored data has no terminator:
  // 10 stored bytes get room for 6 characters.
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  DWORD got = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) != ERROR_SUCCESS)
    return {};
  // Cuts at the first terminator, so neither the stored one nor the padding counts as part of the
  // text.
  text.resize(std::u16string_view(text.c_str()).size());
  return text;
}

// The server's own name: without the leading backslashes; this computer's
// for none. Empty when the name cannot be a server's.
std::u16string server_name(const char16_t* server) {
  std::u16string_view name = server ? std::u16string_view(server) : std::u16string_view();
  // Only a pair of backslashes is taken off; a single leading one stays and is refused below.
  if (name.starts_with(u"\\\\")) name.remove_prefix(2);
  if (name.empty()) {
    std::array<char16_t, MAX_COMPUTERNAME_LENGTH + 1> computer{};
    DWORD size = static_cast<DWORD>(computer.size());
    if (!GetComputerNameW(computer.data(), &size)) return {};
    // On success the call has replaced the capacity in size with the name's length, terminator not
    // counted.
    return std::u16string(computer.data(), size);
  }
  // The name becomes one component of a registry path, and a backslash in it would reach into
  // deeper keys: "\\PRN01\IPC$" is refused here.
  if (name.find(u'\\') != std::u16string_view::npos) return {};
  return std::u16string(name);
}

}  // namespace

ShareList configured_shares(const char16_t* server) {
  ShareList list;
  std::u16string name = server_name(server);
  if (name.empty()) {
    list.status = ERROR_INVALID_NAME;
    return list;
  }
  std::u16string path = std::u16string(kServersKey) + u"\\" + name;
  RegistryKey server_key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, server_key.out()) != ERROR_SUCCESS) {
    list.status = ERROR_BAD_NETPATH;
    return list;
  }
  RegistryKey shares_key;
  // The status is still 0 at this point, so a server without this key gives a successful, empty
  // list.
  if (RegOpenKeyExW(server_key.get(), u"Shares", 0, KEY_READ, shares_key.out()) != ERROR_SUCCESS) return list;
  // NetShareEnum reads the list anew for each call and resumes by position, so the order found
  // here decides which share a resume handle means.
  for (DWORD index = 0;; ++index) {
    std::array<char16_t, 256> share{};
    // Set again for each share, because the call overwrites the capacity with the length of the
    // name it found.
    DWORD length = static_cast<DWORD>(share.size());
    LONG status = RegEnumKeyExW(shares_key.get(), index, share.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    RegistryKey share_key;
    if (RegOpenKeyExW(shares_key.get(), share.data(), 0, KEY_READ, share_key.out()) != ERROR_SUCCESS) continue;
    ShareRecord record;
    record.name.assign(share.data(), length);
    record.type = read_dword(share_key.get(), u"Type").value_or(STYPE_DISKTREE);
    record.remark = read_text(share_key.get(), u"Remark");
    list.shares.push_back(std::move(record));
  }
  return list;
}

}  // namespace kemaro::platform::netapi
