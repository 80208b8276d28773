// An open registry key owned by its scope: closed with RegCloseKey when the
// owner goes (or takes another key). Header-only, over the platform's Reg*
// functions, for the libraries and the platform's own areas alike.
#pragma once

#include <windows.h>

namespace kemaro {

class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  RegistryKey(RegistryKey&& other) noexcept : key_(other.release()) {}
  RegistryKey& operator=(RegistryKey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~RegistryKey() { reset(); }

  // Where RegOpenKeyExW or RegCreateKeyExW puts the key; a key held before
  // is closed first.
  HKEY* out() {
    reset();
    return &key_;
  }
  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  // Hands the key over to the caller, who closes it.
  HKEY release() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
  }
  void reset(HKEY key = nullptr) {
    if (key_) RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace kemaro
