// What the kemaroiu tests share: the sample printer installed in the test's
// data root with kemaroiu as its configuration file, the library loaded the
// way the spooler loads it, and the core's setting access in the test
// program (which carries the driver strings, as a driver library does).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>

#include <string>
#include <vector>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/platform.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "kemaro/clock.h"
#include "sample-printer.h"

namespace ui_testing {

inline constexpr char16_t kPrinter[] = u"Kemaro Sample Printer";
inline constexpr char16_t kPreferencesTitle[] = u"Kemaro Sample Printer Printing Preferences";

class DeviceDataEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    HINSTANCE self = GetModuleHandleW(nullptr);
    InitModulePaths(self, nullptr);
    ASSERT_TRUE(LoadDeviceDataModule(self)) << "kemarodm beside the test program";
  }
  void TearDown() override { ReleaseDeviceDataModule(); }
};

inline ::testing::Environment* const kDeviceDataEnvironment =
    ::testing::AddGlobalTestEnvironment(new DeviceDataEnvironment);

// The sample printer, installed by an administrator; the test itself runs
// as an administrator unless it says otherwise.
class SamplePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::set_administrator(true);
    const auto result = kemaro::sample::InstallSamplePrinter(kemaro::sample::ProgramDirectory(), true);
    ASSERT_EQ(result.status, kemaro::sample::SampleStatus::Installed) << result.error;
    kemaro::platform::reset_ui_driver();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::freeze_clock(true);
  }
  void TearDown() override {
    for (HANDLE printer : opened_) ClosePrinter(printer);
    if (module_) FreeLibrary(module_);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::freeze_clock(false);
    kemaro::platform::reset_administrator();
  }

  HANDLE Open(DWORD access = PRINTER_ACCESS_USE) {
    std::u16string name(kPrinter);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults)) << GetLastError();
    if (printer) opened_.push_back(printer);
    return printer;
  }

  // The printer's configuration file, loaded as the spooler loads it.
  HMODULE Config() {
    if (module_) return module_;
    HANDLE printer = Open();
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    std::u16string config(info->pConfigFile);
    EXPECT_NE(config.find(u"kemaroiu"), std::u16string::npos) << "the sample printer's configuration file";
    module_ = LoadLibraryW(config.c_str());
    EXPECT_TRUE(module_) << GetLastError();
    return module_;
  }

  template <class F>
  F Export(const char* name) {
    HMODULE module = Config();
    auto f = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
    EXPECT_TRUE(f) << name;
    return f;
  }

  // The printer's default DEVMODE as the driver makes it (1,532 bytes).
  std::vector<BYTE> DefaultDevmode(HANDLE printer) {
    std::u16string name(kPrinter);
    const LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    EXPECT_EQ(size, 1532);
    std::vector<BYTE> out(size > 0 ? size : 1532);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(out.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    return out;
  }

  std::vector<HANDLE> opened_;
  HMODULE module_ = nullptr;
};

inline PDEVMODEW Dm(std::vector<BYTE>& bytes) { return reinterpret_cast<PDEVMODEW>(bytes.data()); }

inline std::u16string TextSetting(std::vector<BYTE>& devmode, WORD id) {
  auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(Dm(devmode), nullptr, id, SETTING_TYPE_TEXT));
  return text ? std::u16string(text) : std::u16string();
}

inline ULONG_PTR Setting(std::vector<BYTE>& devmode, WORD id, WORD type) {
  return GetSettingAs(Dm(devmode), nullptr, id, type);
}

}  // namespace ui_testing
