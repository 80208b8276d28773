// What the tests of defaults, DEVMODE merge and conversion, capability
// answers and the conflict checker share: kemarodm bound for the whole
// program, a printer of a sample model installed in the test's spooler with
// its model opened, and buffers to read and write settings in.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "core-fixture.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/ui-responder.h"
#include "model-fixture.h"

namespace defaults_testing {

using model_testing::Block;
using model_testing::Narrow;
using model_testing::Sample;
using model_testing::SampleFiles;
using model_testing::Wide;

// A printer of a sample model ("VK4800QX" colour, "VK4200DN" mono) and its
// model handle.
class SamplePrinter {
 public:
  explicit SamplePrinter(const std::string& stem = "VK4800QX", std::u16string name = u"Sample Printer")
      : name_(std::move(name)), printer_(Sample(stem + ".DDD"), SampleFiles(stem), name_) {
    model_ = ModelOpen(printer_.handle());
    EXPECT_NE(model_, nullptr) << "the model of " << stem;
  }
  ~SamplePrinter() { ModelClose(model_); }
  SamplePrinter(const SamplePrinter&) = delete;
  SamplePrinter& operator=(const SamplePrinter&) = delete;

  HANDLE handle() const { return printer_.handle(); }
  ModelHandle* model() const { return model_; }
  LPCWSTR name() const { return name_.c_str(); }

 private:
  std::u16string name_;
  model_testing::ModelPrinter printer_;
  ModelHandle* model_ = nullptr;
};

// A full settings buffer and a printer data block on the heap, each exactly
// as large as the driver's, so that the sanitizer sees any read past them.
class Settings {
 public:
  Settings()
      : settings_(std::make_unique<BYTE[]>(FULL_SETTINGS_BUFFER_BYTES)),
        block_(std::make_unique<BYTE[]>(PRINTER_DATA_BLOCK_BYTES)) {
    std::memset(settings_.get(), 0, FULL_SETTINGS_BUFFER_BYTES);
    std::memset(block_.get(), 0, PRINTER_DATA_BLOCK_BYTES);
  }
  PDEVMODEW dm() const { return reinterpret_cast<PDEVMODEW>(settings_.get()); }
  LPVOID pd() const { return block_.get(); }
  BYTE* bytes() const { return settings_.get(); }

  // A number setting (zero-extended); fails the test when unreadable.
  LONG Get(WORD id) const {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    EXPECT_EQ(DeviceDataGetValue(id, dm(), pd(), &type, &length, &slot), DEVICE_DATA_OK) << "setting " << id;
    return ReadTypedInt(type, &slot);
  }
  std::u16string Text(WORD id) const {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    EXPECT_EQ(DeviceDataGetValue(id, dm(), pd(), &type, &length, &slot), DEVICE_DATA_OK) << "setting " << id;
    auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
    return type == SETTING_TYPE_TEXT && text ? std::u16string(text) : std::u16string();
  }
  // Writes a number in the setting's own type.
  void Set(WORD id, LONG value) const {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, dm(), pd(), &type, &length, &slot), DEVICE_DATA_OK) << "setting " << id;
    slot = 0;
    ASSERT_TRUE(StoreTypedValue(type, &slot, &value));
    ASSERT_TRUE(SetSettingValue(id, dm(), pd(), -1, type, &slot)) << "setting " << id;
  }
  void SetText(WORD id, const char16_t* text) const {
    ASSERT_EQ(SetSettingAs(dm(), pd(), id, SETTING_TYPE_TEXT, text), 0) << "setting " << id;
  }

 private:
  std::unique_ptr<BYTE[]> settings_;
  std::unique_ptr<BYTE[]> block_;
};

// Message boxes answered by their default buttons and recorded, per test.
class QuietBoxes {
 public:
  QuietBoxes() { kemaro::platform::reset_message_boxes(); }
  ~QuietBoxes() { kemaro::platform::reset_message_boxes(); }
  QuietBoxes(const QuietBoxes&) = delete;
  QuietBoxes& operator=(const QuietBoxes&) = delete;
};

}  // namespace defaults_testing
