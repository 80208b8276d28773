// What the rendering library's tests share: a sample printer of the test's
// data root whose rendering library is kemaroim, DEVMODEs built by the
// driver core for it, and kemaroim's own exports bound by name.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <win/ddi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "kemaro/platform.h"
#include "kemaro/testing.h"

namespace render_testing {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The sample models of the package, by the stem of their model database.
inline constexpr const char* kColorModel = "VK4800QX";
inline constexpr const char* kMonoModel = "VK4200DN";

// A printer on FILE: with the package's driver for a sample model: kemaroim
// as the rendering library, the model database as the data file, and
// kemarodm, the resource module, the partner and preset files beside it.
class SamplePrinter {
 public:
  explicit SamplePrinter(const std::string& stem, std::u16string name = u"Sample Printer") : name_(std::move(name)) {
    const fs::path bin = kemaro::testing::bin_dir();
    kemaro::platform::set_administrator(true);
    const std::u16string driverFile = Wide((bin / "kemaroim.so").string());
    const std::u16string dataFile = Wide((bin / (stem + ".DDD")).string());
    std::u16string files;
    // The job-owner library writes the job attributes of the PJL header.
    for (const fs::path& file : {bin / "kemarodm.so", bin / "kemaroir.xrs", bin / "jobstamp32.so", bin / (stem + ".DPF"),
                                 bin / (stem + ".cfg"), bin / "FAXCOVER.PXL"})
      files += Wide(file.string()) + u'\0';
    files += u'\0';
    std::u16string driverName = u"Kemaro " + Wide(stem);
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
    driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
    driver.pDataFile = const_cast<LPWSTR>(dataFile.c_str());
    driver.pDependentFiles = files.data();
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
    kemaro::platform::reset_administrator();
    EXPECT_TRUE(OpenPrinterW(name_.data(), &handle_, nullptr)) << GetLastError();
  }
  ~SamplePrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  SamplePrinter(const SamplePrinter&) = delete;
  SamplePrinter& operator=(const SamplePrinter&) = delete;

  HANDLE handle() const { return handle_; }
  const std::u16string& name() const { return name_; }

  // The spooler's driver directory, where the installed kemaroim lives.
  static fs::path DriverDirectory() {
    return kemaro::testing::test_root() / "drive_c" / "WINDOWS" / "system32" / "spool" / "DRIVERS" / "x64" / "3";
  }

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
};

// The test program reads and writes settings through kemarodm of the bin
// directory, as a driver library does (it carries the driver strings).
class SettingsAccess {
 public:
  SettingsAccess() {
    HMODULE self = GetModuleHandleW(nullptr);
    InitModulePaths(self, nullptr);
    loaded_ = LoadDeviceDataModule(self) != FALSE;
    EXPECT_TRUE(loaded_) << "kemarodm did not load";
  }
  ~SettingsAccess() {
    if (loaded_) ReleaseDeviceDataModule();
    FreeResourceModule();
  }
  SettingsAccess(const SettingsAccess&) = delete;
  SettingsAccess& operator=(const SettingsAccess&) = delete;

 private:
  bool loaded_ = false;
};

// A driver DEVMODE (1,532 bytes, room for the margin tail behind it) with
// the printer's defaults, changed setting by setting.
class DriverDevmode {
 public:
  explicit DriverDevmode(const SamplePrinter& printer) : bytes_(FULL_SETTINGS_BUFFER_BYTES, 0), data_(PRINTER_DATA_BLOCK_BYTES, 0) {
    DWORD size = DRIVER_DEVMODE_BYTES;
    LONG result = ConvertDevmode(printer.name().c_str(), nullptr, dm(), &size, CDM_DRIVER_DEFAULT);
    EXPECT_GE(result, CONVERT_DEVMODE_CONVERTED);
  }
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(bytes_.data()); }
  BYTE* bytes() { return bytes_.data(); }
  void Set(WORD id, WORD type, int value) {
    EXPECT_EQ(SetSettingAs(dm(), data_.data(), id, type, value), 0) << "setting " << id;
  }
  void SetText(WORD id, const char16_t* text) {
    EXPECT_EQ(SetSettingAs(dm(), data_.data(), id, SETTING_TYPE_TEXT, text), 0) << "setting " << id;
  }
  LONGLONG Get(WORD id) { return GetEffectiveSetting(dm(), data_.data(), id); }
  // The margin tail behind the 1,532 bytes, announced by dmDriverExtra.
  void SetMarginTail(WORD code, WORD left, WORD right, WORD top, WORD bottom, WORD driverExtra = 1322) {
    const WORD tail[5] = {code, left, right, top, bottom};
    std::memcpy(bytes_.data() + DRIVER_DEVMODE_BYTES, tail, sizeof tail);
    dm()->dmDriverExtra = driverExtra;
  }

 private:
  std::vector<BYTE> bytes_;
  std::vector<BYTE> data_;
};

// Lines of the rendering library's trace log.
inline std::vector<std::string> TraceLines() {
  std::ifstream in(kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG" / "WIN2000" / "DDI_UM_TRACE_LOG.txt");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace render_testing
