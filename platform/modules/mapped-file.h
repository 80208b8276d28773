// A whole file mapped read-only: resource modules and libraries opened as
// data files live in one of these for as long as their handle is open.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "win/types.h"

namespace kemaro::platform {

// What tells one version of a file from another: its device and inode (a
// file replaced by another has a new one), its size, and the times of its
// last write and last change in nanoseconds (a file rewritten in place gets
// new ones).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

class MappedFile {
 public:
  // nullptr and the last error set (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
  // ERROR_BAD_EXE_FORMAT for an empty file) when the file cannot be mapped.
  static std::shared_ptr<MappedFile> open(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const BYTE> bytes() const { return {static_cast<const BYTE*>(address_), size_}; }

  const FileIdentity& identity() const { return identity_; }
  // Whether the identity stands for the bytes mapped: the file did not change
  // while it was mapped, and its last change lies further back than the
  // file system's clock can blur (a write in the same tick as the last one
  // may leave the times as they were, so a file changed just now is never
  // taken for the version read before).
  bool settled() const { return settled_; }

 private:
  MappedFile(void* address, size_t size) : address_(address), size_(size) {}
  void* address_;
  size_t size_;
  FileIdentity identity_;
  bool settled_ = false;
};

// How long a file must have been left alone before its identity is trusted
// to tell its versions apart (two seconds; a test may shorten it).
KEMARO_EXPORT std::chrono::nanoseconds settle_time();
KEMARO_EXPORT void set_settle_time(std::chrono::nanoseconds time);

}  // namespace kemaro::platform
