// Host names answered before the system resolver: names under "invalid"
// (which never exist, RFC 6761) and the lines of $KEMARO_ROOT/hosts.
#include "net/net-hosts.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "kemaro/net-config.h"
#include "kemaro/platform.h"
#include "win/winsock.h"

namespace kemaro::platform {
namespace {

std::mutex hook_lock;
HostLookupHook& hook_slot() {
  static auto* slot = new HostLookupHook;  // outlives static destructors
  return *slot;
}

}  // namespace

void set_host_lookup_hook(HostLookupHook hook) {
  std::lock_guard guard(hook_lock);
  hook_slot() = std::move(hook);
}

void reset_host_lookup_hook() { set_host_lookup_hook(nullptr); }

namespace net {
namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "printer.invalid", "invalid" and "printer.invalid." name nothing.
bool reserved_invalid(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  constexpr std::string_view tld = "invalid";
  if (name.size() < tld.size() || !equal_ascii_nocase(name.substr(name.size() - tld.size()), tld)) return false;
  return name.size() == tld.size() || name[name.size() - tld.size() - 1] == '.';
}

// False when the hook makes the name unknown.
bool run_hook(const std::string& name) {
  HostLookupHook hook;
  {
    std::lock_guard guard(hook_lock);
    hook = hook_slot();
  }
  // Outside the lock: the hook may block for as long as a test wants.
  return !hook || hook(name);
}

// Every line naming `name`: the canonical name and aliases of the first,
// the IPv4 addresses of all of them in file order. IPv6 lines are skipped.
bool read_hosts_file(const std::string& name, HostEntry& entry) {
  std::ifstream file(data_root() / "hosts");
  if (!file) return false;
  bool found = false;
  std::string line;
  while (std::getline(file, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string address_text;
    if (!(fields >> address_text)) continue;
    in_addr address{};
    if (inet_pton(AF_INET, address_text.c_str(), &address) != 1) continue;
    std::vector<std::string> names;
    for (std::string word; fields >> word;) names.push_back(word);
    bool matches = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return equal_ascii_nocase(n, name);
    });
    if (!matches) continue;
    if (!found) {
      entry = HostEntry{};
      entry.name = names.front();
      entry.aliases.assign(names.begin() + 1, names.end());
      found = true;
    }
    if (std::find(entry.addresses.begin(), entry.addresses.end(), address.s_addr) == entry.addresses.end())
      entry.addresses.push_back(address.s_addr);
  }
  return found;
}

}  // namespace

LocalLookup lookup_local_name(const std::string& name, HostEntry& entry, int& error) {
  if (!run_hook(name) || reserved_invalid(name)) {
    error = WSAHOST_NOT_FOUND;
    return LocalLookup::refused;
  }
  return read_hosts_file(name, entry) ? LocalLookup::found : LocalLookup::not_local;
}

}  // namespace net
}  // namespace kemaro::platform
