// Test fixture: a copy of the test driver library in a directory of its
// own, with or without kemarodm (the real one or the misbehaving stand-in),
// the resource module and a trace switch file beside it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kemaro/testing.h"
#include "test-driver.h"

namespace drvcore_testing {

namespace fs = std::filesystem;

enum class DeviceData { None, Real, Fake };

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The Windows form of a Linux path outside the data root's drives.
inline std::u16string WindowsPath(const fs::path& path) {
  std::u16string text = u"Z:" + Wide(path.string());
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

class DriverCopy {
 public:
  // Copies the test driver (as `file_name`) into `directory`, with the
  // chosen kemarodm and, when `resources` is set, the resource module.
  DriverCopy(const fs::path& directory, DeviceData device_data, bool resources = true,
             const std::string& file_name = "kmtestdrv.so")
      : directory_(directory) {
    const fs::path bin = kemaro::testing::bin_dir();
    fs::create_directories(directory);
    fs::copy_file(bin / "drvcore-testdriver.so", directory / file_name);
    if (device_data == DeviceData::Real) fs::copy_file(bin / "kemarodm.so", directory / "kemarodm.so");
    if (device_data == DeviceData::Fake) fs::copy_file(bin / "drvcore-fake-kemarodm.so", directory / "kemarodm.so");
    if (resources) fs::copy_file(bin / "drvcore-test-kemaroir.xrs", directory / "kemaroir.xrs");
    const std::u16string path = Wide((directory / file_name).string());
    module_ = LoadLibraryW(path.c_str());
    if (!module_) {
      ADD_FAILURE() << "cannot load the test driver, error " << GetLastError();
      return;
    }
    auto get = reinterpret_cast<PFN_GetTestDriverApi>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetTestDriverApi")));
    if (get) api_ = get();
    if (!api_) ADD_FAILURE() << "the test driver has no GetTestDriverApi";
  }
  ~DriverCopy() {
    if (module_) FreeLibrary(module_);
  }
  DriverCopy(const DriverCopy&) = delete;
  DriverCopy& operator=(const DriverCopy&) = delete;

  const TestDriverApi& api() const { return *api_; }
  bool loaded() const { return api_ != nullptr; }
  const fs::path& directory() const { return directory_; }

  // InitModulePaths with the library's own instance.
  void InitPaths() const { api_->initModulePaths(api_->instance, nullptr); }

  // Writes kemaro.cfg beside the library.
  void WriteSwitch(const std::string& value) const {
    std::ofstream(directory_ / "kemaro.cfg") << "[DEFAULT]\r\nLog=" << value << "\r\n";
  }

 private:
  fs::path directory_;
  HMODULE module_ = nullptr;
  const TestDriverApi* api_ = nullptr;
};

// The trace log files in the data root's c: drive.
inline fs::path LogDirectory() { return kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG" / "WIN2000"; }

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace drvcore_testing
