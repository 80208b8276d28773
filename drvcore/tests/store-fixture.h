// What the store tests share: a printer of their own in the test's data
// root, installed with a driver whose data file is a given model database
// (a placeholder file when the test needs no model), opened with full
// access as an administrator would.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"

namespace store_testing {

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::u16string LinuxPathText(const std::filesystem::path& path) { return Wide(path.string()); }

// Runs as an administrator (or not) for a stretch.
class AsAdministrator {
 public:
  explicit AsAdministrator(bool admin = true) : previous_(kemaro::platform::is_administrator()) {
    kemaro::platform::set_administrator(admin);
  }
  ~AsAdministrator() { kemaro::platform::set_administrator(previous_); }
  AsAdministrator(const AsAdministrator&) = delete;
  AsAdministrator& operator=(const AsAdministrator&) = delete;

 private:
  bool previous_;
};

// Logs on as another account for a stretch: GetUserName and the tree of
// HKEY_CURRENT_USER follow it.
class AsUser {
 public:
  explicit AsUser(std::u16string_view name) { kemaro::platform::set_user_name(name); }
  ~AsUser() { kemaro::platform::reset_user_name(); }
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;
};

// A model database of the bin directory (a sample model such as "VK4800QX")
// with the files installed beside it: its partner file, its preset file and
// the resource module.
struct ModelFiles {
  std::filesystem::path dataFile;
  std::vector<std::filesystem::path> dependents;
};
inline ModelFiles SampleModel(const std::string& stem) {
  const std::filesystem::path bin = kemaro::testing::bin_dir();
  return {bin / (stem + ".DDD"), {bin / (stem + ".DPF"), bin / (stem + ".cfg"), bin / "kemaroir.xrs"}};
}

#ifdef STORE_FIXTURE_DIR
// The store tests' own model (store-plain.yaml): no partner file, no device
// fonts, no machine-wide key, no predefined favorite.
inline ModelFiles PlainModel() {
  return {std::filesystem::path(STORE_FIXTURE_DIR) / "PLAIN.DDD", {kemaro::testing::bin_dir() / "kemaroir.xrs"}};
}
#endif

// A printer on FILE: whose driver's data file is the given model database;
// without one a placeholder file "STORE.DDD" in the test root (no model).
class TestPrinter {
 public:
  explicit TestPrinter(std::u16string name = u"Store Printer", ModelFiles model = {}) : name_(std::move(name)) {
    std::filesystem::path dataFile = model.dataFile;
    AsAdministrator admin;
    if (dataFile.empty()) {
      dataFile = kemaro::testing::test_root() / "STORE.DDD";
      std::ofstream(dataFile) << "placeholder model database";
    }
    const std::u16string driverFile = LinuxPathText(kemaro::testing::bin_dir() / "kemarodm.so");
    const std::u16string dataText = LinuxPathText(dataFile);
    std::u16string driverName(kDriverName);
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
    driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
    driver.pDataFile = const_cast<LPWSTR>(dataText.c_str());
    std::u16string dependents;
    for (const auto& file : model.dependents) dependents += LinuxPathText(file) + u'\0';
    dependents += u'\0';
    if (!model.dependents.empty()) driver.pDependentFiles = dependents.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();

    std::u16string port(u"FILE:"), processor(u"winprint");
    PRINTER_INFO_2W info{};
    info.pPrinterName = name_.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    info.pPrintProcessor = processor.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(added, nullptr) << GetLastError();
    if (added) ClosePrinter(added);
    handle_ = Open(PRINTER_ALL_ACCESS);
  }
  ~TestPrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  // The handle with full access.
  HANDLE handle() const { return handle_; }
  const std::u16string& name() const { return name_; }

  // Another handle (the caller closes it); full access needs the
  // administrator standing, which is taken for the call.
  HANDLE Open(DWORD access) {
    AsAdministrator admin(access != PRINTER_ACCESS_USE || kemaro::platform::is_administrator());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    EXPECT_TRUE(OpenPrinterW(name_.data(), &handle, &defaults)) << GetLastError();
    return handle;
  }

  // The stored printer data value, or nothing.
  bool HasData(const std::u16string& value) const {
    DWORD type = 0, needed = 0;
    DWORD status = GetPrinterDataW(handle_, const_cast<LPWSTR>(value.c_str()), &type, nullptr, 0, &needed);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  }
  std::vector<BYTE> Data(const std::u16string& value) const {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(handle_, const_cast<LPWSTR>(value.c_str()), &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    if (GetPrinterDataW(handle_, const_cast<LPWSTR>(value.c_str()), &type, data.data(), needed, &needed) !=
        ERROR_SUCCESS)
      return {};
    return data;
  }
  void SetData(const std::u16string& value, DWORD type, const void* data, DWORD size) {
    EXPECT_EQ(SetPrinterDataW(handle_, const_cast<LPWSTR>(value.c_str()), type,
                              static_cast<LPBYTE>(const_cast<void*>(data)), size),
              ERROR_SUCCESS);
  }

  static constexpr char16_t kDriverName[] = u"Kemaro Store Test Driver";

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
};

// Bytes 0, 1, 2, ... of a value of `length` bytes, so that a chunk put in
// the wrong place shows.
inline std::vector<BYTE> Pattern(size_t length, BYTE seed = 0) {
  std::vector<BYTE> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(i * 7 + seed + i / 251);
  return bytes;
}

}  // namespace store_testing
