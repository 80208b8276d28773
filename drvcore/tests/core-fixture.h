// Test fixture for tests that call the core directly: the test program
// carries the driver strings itself and binds kemarodm from the bin
// directory once for the whole program, as a driver library does at attach.
// Buffers holds a full settings buffer and a printer data block.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <array>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-values.h"

namespace drvcore_testing {

class DeviceDataEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    HINSTANCE self = GetModuleHandleW(nullptr);
    InitModulePaths(self, nullptr);
    ASSERT_TRUE(LoadDeviceDataModule(self)) << "kemarodm beside the test program";
  }
  void TearDown() override {
    ReleaseDeviceDataModule();
    FreeResourceModule();
  }
};

inline ::testing::Environment* const kDeviceDataEnvironment =
    ::testing::AddGlobalTestEnvironment(new DeviceDataEnvironment);

class Buffers {
 public:
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(settings_.data()); }
  LPVOID pd() { return printer_.data(); }

  // Writes a number or a text through kemarodm; fails the test when the
  // write is refused.
  void Set(WORD id, WORD type, int value) {
    ASSERT_EQ(SetSettingAs(dm(), pd(), id, type, value), 0) << "setting " << id;
  }
  // A 32-bit value of a type SetSettingAs does not write (a LOGFONTW field).
  void SetLong(WORD id, WORD type, DWORD value) {
    ASSERT_EQ(DeviceDataSetValue(id, dm(), pd(), type, 4, &value), DEVICE_DATA_OK) << "setting " << id;
  }
  void SetText(WORD id, const WCHAR* text) {
    ASSERT_EQ(SetSettingAs(dm(), pd(), id, SETTING_TYPE_TEXT, text), 0) << "setting " << id;
  }

 private:
  alignas(8) std::array<BYTE, kemaro::devdata::kSettingsBufferBytes> settings_{};
  alignas(8) std::array<BYTE, kemaro::devdata::kPrinterDataBytes> printer_{};
};

}  // namespace drvcore_testing
