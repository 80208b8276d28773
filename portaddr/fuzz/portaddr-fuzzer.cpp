// libFuzzer target: the port address rules over registry values that other
// programs write (port monitors, the maker's port, print servers' share
// remarks, the per-user override), on each Windows platform the resolver
// knows, through portaddr32's exports. Every value's type and bytes come from
// the input; the caller's 260-byte buffer must hold every answer. Each
// input asks one of the three exports (chosen by a hash of its bytes, so a
// run asks all of them): each walks every rule through the registry, and
// the three at every input cost more than the values' writing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "kemaro/base-config.h"
#include "kemaro/fuzzing.h"
#include "kemaro/net-config.h"
#include "kemaro/platform.h"
#include "kemaro/portaddr.h"

namespace {

constexpr const char* kMonitors = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";

// Where the rules look, with the port's own subkey where they take one.
struct Place {
  HKEY root;
  const char* key;
  bool port_subkey;
};
const Place kPlaces[] = {
    {HKEY_LOCAL_MACHINE, "Standard TCP/IP Port\\Ports", true},
    {HKEY_LOCAL_MACHINE, "HP Standard TCP/IP Port\\Ports", true},
    {HKEY_LOCAL_MACHINE, "LPR Port\\Ports", true},
    {HKEY_LOCAL_MACHINE, "Canon LPR Port\\Ports", true},
    {HKEY_LOCAL_MACHINE, "Quenta TCP/IP Port\\Port Names", true},
    {HKEY_LOCAL_MACHINE, "ZJ TCP/IP DPU Port\\Ports", false},
    {HKEY_LOCAL_MACHINE, "?p?u Relaypath Port\\Ports", false},
    {HKEY_LOCAL_MACHINE, "QV Relaypath Port\\Ports", false},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\Internet Print Provider\\Ports", true},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Kemaro\\Network\\Servers\\PRN01\\Shares\\IPC$", false},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Quenta\\Korvane\\PrinterMonitor\\AddrRes", false},
    {HKEY_CURRENT_USER, "SOFTWARE\\Tarvo Quenta\\Korvane\\PrinterMonitor\\AddrRes", false},
};
const char* const kValueNames[] = {"IPAddress", "HostName", "Server Name", "DeviceIP", "Remark", "Type",
                                   "GetIPAddress Timeout", ""};
const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE, REG_QWORD};

// The trees the places lie in; an input's values are removed with the tree
// they were written into.
struct Tree {
  HKEY root;
  const char* key;
};
const Tree kTrees[] = {
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Kemaro\\Network"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvo Quenta"},
    {HKEY_CURRENT_USER, "SOFTWARE\\Tarvo Quenta"},
};

std::string key_path(const Place& place, const std::string& port) {
  std::string path = place.key;
  if (path.rfind("SYSTEM\\", 0) != 0 && path.rfind("SOFTWARE\\", 0) != 0) path = kMonitors + path;
  if (place.port_subkey) path += "\\" + port;
  return path;
}

void delete_tree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> children;
  char name[512];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name, length);
  }
  RegCloseKey(key);
  for (const auto& child : children) delete_tree(root, path + "\\" + child);
  RegDeleteKeyA(root, path.c_str());
}

// The exports, bound by name as the library's callers bind them.
PFN_GetAddressFromPort get_address, get_ip_address, get_ipx_address;
PFN_WaitForRunningThreads wait_for_threads;

template <typename F>
F bind(HMODULE module, const char* name) {
  auto f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!f) {
    std::fprintf(stderr, "portaddr fuzzer: no export %s\n", name);
    std::abort();
  }
  return f;
}

void check_answer(int kind, const char* address) {
  size_t length = strnlen(address, 260);
  if (length == 260) {
    std::fprintf(stderr, "portaddr fuzzer: an answer without its terminator\n");
    std::abort();
  }
  if (kind == 4 && length != 0) {
    std::fprintf(stderr, "portaddr fuzzer: \"no address\" with a text\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kemaro::fuzzing::use_scratch_root();
  kemaro::platform::set_administrator(true);
  // No name service: every host name is unknown at once.
  kemaro::platform::set_host_lookup_hook([](std::string_view) { return false; });
  HMODULE module = LoadLibraryA("portaddr32.dll");
  if (!module) {
    std::fprintf(stderr, "portaddr fuzzer: portaddr32.dll not loaded (%u)\n", GetLastError());
    std::abort();
  }
  get_address = bind<PFN_GetAddressFromPort>(module, "GetAddressFromPort");
  get_ip_address = bind<PFN_GetAddressFromPort>(module, "GetIPAddressFromPort");
  get_ipx_address = bind<PFN_GetAddressFromPort>(module, "GetIPXAddressFromPort");
  wait_for_threads = bind<PFN_WaitForRunningThreads>(module, "WaitForRunningThreads");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  kemaro::platform::OsIdentity identity;
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 1:
      identity.major = 4, identity.minor = 0, identity.build = 1381;
      break;
    case 2:
      identity.major = 4, identity.minor = 10, identity.build = 2222;
      identity.platform_id = VER_PLATFORM_WIN32_WINDOWS;
      break;
    default:
      break;
  }
  kemaro::platform::set_os_identity(identity);
  std::string port = in.ConsumeRandomLengthString(300);

  bool written[std::size(kTrees)] = {};
  int values = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < values && in.remaining_bytes() > 0; ++i) {
    const Place& place = in.PickValueInArray(kPlaces);
    const std::string path = key_path(place, port);
    std::string name = in.ConsumeBool() ? port : std::string(in.PickValueInArray(kValueNames));
    DWORD type = in.ConsumeBool() ? in.PickValueInArray(kTypes) : in.ConsumeIntegral<DWORD>();
    std::string bytes = in.ConsumeRandomLengthString(400);
    HKEY key = nullptr;
    bool inside = false;
    for (size_t t = 0; t < std::size(kTrees); ++t)
      if (kTrees[t].root == place.root && path.rfind(kTrees[t].key, 0) == 0) written[t] = inside = true;
    if (!inside) {
      std::fprintf(stderr, "portaddr fuzzer: a place outside the trees removed after each input\n");
      std::abort();
    }
    if (RegCreateKeyExA(place.root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      continue;
    RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
  }

  char address[260];
  std::memset(address, 0x7f, sizeof address);
  PFN_GetAddressFromPort ask[] = {get_address, get_ip_address, get_ipx_address};
  check_answer(ask[kemaro::fuzzing::input_share(data, size, 3)](port.c_str(), address), address);
  wait_for_threads();

  // The next input starts from an empty registry.
  for (size_t t = 0; t < std::size(kTrees); ++t)
    if (written[t]) delete_tree(kTrees[t].root, kTrees[t].key);
  return 0;
}
