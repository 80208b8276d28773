// A whole file mapped read-only: resource modules and libraries opened as
// data files live in one of these for as long as their handle is open.
#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "win/types.h"

namespace kemaro::platform {

class MappedFile {
 public:
  // nullptr and the last error set (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
  // ERROR_BAD_EXE_FORMAT for an empty file) when the file cannot be mapped.
  static std::shared_ptr<MappedFile> open(const std::filesystem::path& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const BYTE> bytes() const { return {static_cast<const BYTE*>(address_), size_}; }

 private:
  MappedFile(void* address, size_t size) : address_(address), size_(size) {}
  void* address_;
  size_t size_;
};

}  // namespace kemaro::platform
