// A zero-filled working buffer for secret bytes (decoded codec texts): it
// reports a failed allocation instead of throwing, and wipes its contents
// before the memory goes back, so that no copy of a secret lingers in freed
// memory.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace drvcore {

template <typename T>
class SecretBuffer {
 public:
  SecretBuffer() = default;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;
  ~SecretBuffer() { Wipe(); }

  // `count` zero-filled elements; false when the memory cannot be had.
  bool Allocate(std::size_t count) {
    Wipe();
    try {
      items_.assign(count, T{});
    } catch (const std::bad_alloc&) {
      items_.clear();
      return false;
    } catch (const std::length_error&) {
      items_.clear();
      return false;
    }
    return true;
  }

  T* data() { return items_.data(); }
  std::size_t size() const { return items_.size(); }

 private:
  void Wipe() {
    volatile T* p = items_.data();
    for (std::size_t i = 0; i < items_.size(); ++i) p[i] = T{};
  }

  std::vector<T> items_;
};

}  // namespace drvcore
