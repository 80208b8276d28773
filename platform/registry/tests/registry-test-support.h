// Helpers the registry tests share: keys closed at the end of a test, and
// value data built from readable text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/platform.h"
#include "win/registry.h"

namespace registry_test {

// The bytes of a wide text, with or without its terminator.
inline std::vector<BYTE> wide_bytes(std::u16string_view text, bool terminator = true) {
  std::vector<BYTE> bytes(text.size() * 2 + (terminator ? 2 : 0), 0);
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

// A key handle closed when the test ends.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY key) : key_(key) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  Key& operator=(Key&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  operator HKEY() const { return key_; }
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Creates (or opens) a key; fails the test when that does not work.
inline Key make_key(HKEY base, const char16_t* path, REGSAM access = KEY_ALL_ACCESS,
                    DWORD options = REG_OPTION_NON_VOLATILE) {
  Key key;
  DWORD disposition = 0;
  LONG r = RegCreateKeyExW(base, path, 0, nullptr, options, access, nullptr, key.out(), &disposition);
  EXPECT_EQ(r, ERROR_SUCCESS) << "creating a key";
  return key;
}

inline LONG set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Type and data of a value, read with a buffer of the right size.
struct Read {
  LONG result = ERROR_SUCCESS;
  DWORD type = 0;
  std::vector<BYTE> data;
};

inline Read read(HKEY key, const char16_t* name) {
  Read out;
  DWORD size = 0;
  out.result = RegQueryValueExW(key, name, nullptr, &out.type, nullptr, &size);
  if (out.result != ERROR_SUCCESS) return out;
  out.data.resize(size);
  out.result = RegQueryValueExW(key, name, nullptr, &out.type, out.data.data(), &size);
  out.data.resize(size);
  return out;
}

// Each test starts as an ordinary user; tests that need an administrator
// say so.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { kemaro::platform::set_administrator(false); }
  void TearDown() override { kemaro::platform::reset_administrator(); }
};

}  // namespace registry_test
