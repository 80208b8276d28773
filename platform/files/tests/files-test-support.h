// What the file tests share: a handle that closes itself, and a working
// directory on drive c: of the test's data root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kemaro/testing.h"
#include "windows.h"

namespace files_test {

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  operator HANDLE() const { return handle_; }
  bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Each test works in c:\work of its own data root.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    root_ = kemaro::testing::test_root();
    drive_ = root_ / "drive_c";
    std::filesystem::create_directories(drive_ / "work");
    std::filesystem::current_path(drive_ / "work");
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  static void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

  std::filesystem::path saved_;
  std::filesystem::path root_;
  std::filesystem::path drive_;
};

}  // namespace files_test
