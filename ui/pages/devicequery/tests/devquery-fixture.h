// What the device query tests share: the sample printer with a sheet-like
// window (DWLP_USER holds a sheet session of the printer), its port and
// bidirectional support set through the spooler, the language monitor's
// values written as printer data, and the small rules model opened from the
// build's directory.
#pragma once

#include <windows.h>
#include <win/spooler.h>

#include <cstring>
#include <string>
#include <vector>

#include "device-query.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/testing.h"
#include "kemaro/ui/ui-session.h"
#include "page-test-support.h"

namespace devquery_test {

// A language monitor tray record: tray number, capacity kind and detail,
// media type code, (unused), feed and cross dimension, media direction.
struct LmRecord {
  DWORD fields[8];
};
inline std::vector<BYTE> LmInputTrayBytes(DWORD count, const std::vector<LmRecord>& records) {
  std::vector<BYTE> bytes(4 + records.size() * 32);
  std::memcpy(bytes.data(), &count, 4);
  for (size_t i = 0; i < records.size(); ++i) std::memcpy(bytes.data() + 4 + 32 * i, records[i].fields, 32);
  return bytes;
}
inline std::vector<BYTE> Bytes16(WORD value) { return {BYTE(value), BYTE(value >> 8)}; }
inline std::vector<BYTE> Bytes32(DWORD value) {
  return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}
inline std::vector<BYTE> Text512(const std::u16string& text) {
  std::vector<BYTE> bytes(512, 0);
  std::memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}

// A model database opened from its file (not through a printer).
struct FileModel {
  ModelHandle* handle = nullptr;
  explicit FileModel(const std::string& name) {
    handle = ModelHandleAlloc();
    const std::u16string path = page_testing::WidePath(kemaro::testing::bin_dir() / "devquery-models" / name);
    if (handle && DddOpenFiles(path.c_str(), handle->model, handle->partner) != 0) {
      ModelHandleFree(handle);
      handle = nullptr;
    }
  }
  ~FileModel() {
    if (handle) ModelClose(handle);
  }
};

class DeviceQueryTest : public page_testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure()) return;
    admin_ = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(admin_, nullptr);
    window_ = CreateWindowExW(0, u"#32770", u"Device Settings", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(NewSession());
  }
  // A sheet session of the printer as it is now (its port is copied when
  // the session is made), held by the window.
  bool NewSession() {
    if (main_) FreeUiSession(main_);
    main_ = CreateUiSession(Open(), nullptr, 0);
    if (!main_) return false;
    main_->ui->model = ModelOpen(main_->ui->printer);
    SetWindowLongPtrW(window_, DWLP_USER, reinterpret_cast<LONG_PTR>(main_));
    return main_->ui->model != nullptr;
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (main_) FreeUiSession(main_);
    PageTest::TearDown();
  }

  // The printer's port and bidirectional support; false when the spooler
  // refuses the port.
  bool SetPort(const std::u16string& port, bool bidi) {
    DWORD needed = 0;
    GetPrinterW(admin_, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(admin_, 2, buffer.data(), needed, &needed)) return false;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    std::u16string name(port);
    info->pPortName = name.data();
    info->Attributes = bidi ? (info->Attributes | PRINTER_ATTRIBUTE_ENABLE_BIDI)
                            : (info->Attributes & ~PRINTER_ATTRIBUTE_ENABLE_BIDI);
    info->pSecurityDescriptor = nullptr;
    return SetPrinterW(admin_, 2, buffer.data(), 0) != FALSE && NewSession();
  }

  void SetLm(const std::u16string& name, const std::vector<BYTE>& bytes) {
    std::u16string value = u"LM_" + name;
    ASSERT_EQ(SetPrinterDataW(admin_, value.data(), REG_BINARY, const_cast<BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS))
        << page_testing::Narrow(name);
  }

  LPBYTE Settings() { return main_->working->settings; }
  LPBYTE PrinterData() { return main_->working->printerData; }

  HANDLE admin_ = nullptr;
  SheetSession* main_ = nullptr;
  HWND window_ = nullptr;
};

// The record of a setting in a list, or null.
inline const TypedSettingValue* Find(DWORD count, const TypedSettingValue* records, WORD setting) {
  for (DWORD i = 0; i < count; ++i)
    if (records[i].settingId == setting) return &records[i];
  return nullptr;
}
inline LONG Number(const TypedSettingValue* record) {
  LONG value = 0;
  std::memcpy(&value, record->value.bytes, record->length < 4 ? record->length : 4);
  return value;
}

}  // namespace devquery_test
