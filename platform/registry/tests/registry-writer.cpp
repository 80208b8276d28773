// A second process for the registry tests, working on the registry of
// $KEMARO_ROOT:
//   registry-writer cycle <key> <value> <size>
//     writes <value> over and over, each time <size> bytes all equal to the
//     round's number; after the first write it prints "writing" and goes on
//     until it is killed.
//   registry-writer burst <key> <tag> <count>
//     sets <count> values "<tag>-<n>" and, after each, the shared value
//     "Last" to "<tag>-<n>"; prints "done" and exits 0 when every call
//     succeeded, else prints the failure and exits 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/utf.h"
#include "win/registry.h"

using kemaro::platform::to_utf16;

namespace {

HKEY open_key(const std::u16string& path) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) {
    std::printf("create failed %ld\n", static_cast<long>(r));
    std::exit(1);
  }
  return key;
}

int cycle(const std::u16string& path, const std::u16string& value, size_t size) {
  HKEY key = open_key(path);
  std::vector<BYTE> data(size);
  for (unsigned round = 1;; ++round) {
    std::fill(data.begin(), data.end(), static_cast<BYTE>(round));
    LONG r = RegSetValueExW(key, value.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    if (r != ERROR_SUCCESS) {
      std::printf("set failed %ld\n", static_cast<long>(r));
      return 1;
    }
    if (round == 1) {
      std::printf("writing\n");
      std::fflush(stdout);
    }
  }
}

int burst(const std::u16string& path, const std::u16string& tag, int count) {
  HKEY key = open_key(path);
  for (int n = 0; n < count; ++n) {
    std::u16string name = tag + u"-" + to_utf16(std::to_string(n));
    DWORD bytes = static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR));
    auto data = reinterpret_cast<const BYTE*>(name.c_str());
    for (const char16_t* target : {name.c_str(), u"Last"}) {
      LONG r = RegSetValueExW(key, target, 0, REG_SZ, data, bytes);
      if (r != ERROR_SUCCESS) {
        std::printf("set %d failed %ld\n", n, static_cast<long>(r));
        return 1;
      }
    }
  }
  RegCloseKey(key);
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "cycle") {
    return cycle(to_utf16(args[1]), to_utf16(args[2]), std::strtoul(args[3].c_str(), nullptr, 10));
  }
  if (args.size() == 4 && args[0] == "burst") {
    return burst(to_utf16(args[1]), to_utf16(args[2]), std::atoi(args[3].c_str()));
  }
  std::fprintf(stderr, "usage: registry-writer cycle <key> <value> <size> | burst <key> <tag> <count>\n");
  return 2;
}
