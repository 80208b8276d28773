// What the tests of portaddr32 share: the library loaded through the module
// loader as its callers load it, the registry written as the port monitors
// write it, host names of the test's own hosts file, and the OS identity.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/net-config.h"
#include "kemaro/platform.h"
#include "kemaro/portaddr.h"
#include "kemaro/testing.h"

namespace portaddr_test {

inline constexpr const char* kMonitors = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
inline constexpr const char* kAddrRes = "SOFTWARE\\Tarvo Quenta\\Korvane\\PrinterMonitor\\AddrRes";

enum class Os { NT5, NT4, Win9x };

inline void set_os(Os os) {
  kemaro::platform::OsIdentity identity;
  if (os == Os::NT4) {
    identity.major = 4;
    identity.minor = 0;
    identity.build = 1381;
  } else if (os == Os::Win9x) {
    identity.major = 4;
    identity.minor = 10;
    identity.build = 2222;
    identity.platform_id = VER_PLATFORM_WIN32_WINDOWS;
  }
  kemaro::platform::set_os_identity(identity);
}

// One registry value: under `root`, key `key`, name `name`.
struct Value {
  HKEY root;
  std::string key;
  std::string name;
  DWORD type = REG_SZ;
  std::string data;      // the bytes; REG_SZ and REG_EXPAND_SZ get their terminator
  bool terminate = true;
};

inline Value machine(std::string key, std::string name, std::string data) {
  return {HKEY_LOCAL_MACHINE, std::move(key), std::move(name), REG_SZ, std::move(data)};
}
inline Value user(std::string name, std::string data) {
  return {HKEY_CURRENT_USER, kAddrRes, std::move(name), REG_SZ, std::move(data)};
}
// A value of a monitor's port subkey.
inline Value port_value(const std::string& monitor, const std::string& port, std::string name, std::string data) {
  return machine(std::string(kMonitors) + monitor + "\\Ports\\" + port, std::move(name), std::move(data));
}

inline void write(const Value& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(value.root, value.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << value.key;
  std::string bytes = value.data;
  if (value.terminate && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) bytes.push_back('\0');
  if (!value.name.empty() || !bytes.empty() || value.type != REG_SZ) {
    ASSERT_EQ(RegSetValueExA(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                             reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

inline void write_key(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void set_timeout_seconds(DWORD seconds) {
  Value value{HKEY_LOCAL_MACHINE, kAddrRes, "GetIPAddress Timeout", REG_DWORD,
              std::string(reinterpret_cast<const char*>(&seconds), sizeof seconds), false};
  write(value);
}

// The names of the test's hosts file resolve; every other host name is
// unknown at once, so no test waits for the machine's name service. The
// names looked up are recorded in order.
class HostNames {
 public:
  void install(const std::vector<std::pair<std::string, std::string>>& hosts) {
    std::ofstream file(kemaro::testing::test_root() / "hosts");
    for (const auto& [address, name] : hosts) {
      file << address << " " << name << "\n";
      known_.insert(name);
    }
    kemaro::platform::set_host_lookup_hook([this](std::string_view name) {
      std::unique_lock guard(lock_);
      seen_.emplace_back(name);
      if (held_.count(std::string(name))) {
        ++waiting_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
        --waiting_;
        changed_.notify_all();
      }
      return known_.count(std::string(name)) > 0;
    });
  }
  // Look-ups of `name` wait, as on a name server that does not answer,
  // until release().
  void hold(const std::string& name) {
    std::lock_guard guard(lock_);
    held_.insert(name);
  }
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }
  // Look-ups now waiting in hold().
  int waiting() {
    std::lock_guard guard(lock_);
    return waiting_;
  }
  std::vector<std::string> seen() {
    std::lock_guard guard(lock_);
    return seen_;
  }
  ~HostNames() {
    release();
    // A held look-up still inside the hook must leave it before the hook goes.
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return waiting_ == 0; });
    guard.unlock();
    kemaro::platform::reset_host_lookup_hook();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<std::string> known_, held_;
  std::vector<std::string> seen_;
  int waiting_ = 0;
  bool released_ = false;
};

template <class Function>
Function bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Answer {
  int kind;
  std::string address;
  bool operator==(const Answer&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "{" << a.kind << ", \"" << a.address << "\"}";
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::set_administrator(true);  // to write HKEY_LOCAL_MACHINE as the monitors do
    library_ = LoadLibraryW(u"portaddr32.dll");
    ASSERT_NE(library_, nullptr) << GetLastError();
    get_address_ = bind<PFN_GetAddressFromPort>(library_, "GetAddressFromPort");
    get_ip_address_ = bind<PFN_GetAddressFromPort>(library_, "GetIPAddressFromPort");
    get_ipx_address_ = bind<PFN_GetAddressFromPort>(library_, "GetIPXAddressFromPort");
    wait_ = bind<PFN_WaitForRunningThreads>(library_, "WaitForRunningThreads");
    ASSERT_TRUE(get_address_ && get_ip_address_ && get_ipx_address_ && wait_);
  }
  void TearDown() override {
    if (library_) {
      wait_();
      FreeLibrary(library_);
    }
    kemaro::platform::reset_os_identity();
  }

  static Answer call(PFN_GetAddressFromPort function, const char* port) {
    char buffer[kPortAddressBufferBytes];
    std::memset(buffer, 'x', sizeof buffer);
    int kind = function(port, buffer);
    return {kind, std::string(buffer, strnlen(buffer, sizeof buffer))};
  }
  Answer address(const char* port) { return call(get_address_, port); }
  Answer ip_address(const char* port) { return call(get_ip_address_, port); }
  Answer ipx_address(const char* port) { return call(get_ipx_address_, port); }

  HMODULE library_ = nullptr;
  PFN_GetAddressFromPort get_address_ = nullptr, get_ip_address_ = nullptr, get_ipx_address_ = nullptr;
  PFN_WaitForRunningThreads wait_ = nullptr;
};

}  // namespace portaddr_test
