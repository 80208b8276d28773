// What the model, preset and option tests share: Windows paths of test
// files, preset files written from text, and owners of the core's blocks.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"

namespace model_testing {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The Windows form of a Linux path outside the data root's drives.
inline std::u16string WindowsPath(const fs::path& path) {
  std::u16string text = u"Z:" + Wide(path.string());
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

// Writes `text` (lines joined with CR LF) as a file of the test root.
inline fs::path WriteFile(const std::string& name, const std::string& text) {
  const fs::path path = kemaro::testing::test_root() / name;
  std::ofstream out(path, std::ios::binary);
  for (char c : text) {
    if (c == '\n') out << '\r';
    out << c;
  }
  return path;
}

// A block of the core freed with GlobalFree.
struct Block {
  void* p;
  explicit Block(void* block) : p(block) {}
  ~Block() {
    if (p) GlobalFree(p);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// The sample models in the bin directory, and the test models.
inline fs::path Sample(const std::string& name) { return kemaro::testing::bin_dir() / name; }
#ifdef MODEL_FIXTURE_DIR
inline fs::path Fixture(const std::string& sub, const std::string& name) {
  return fs::path(MODEL_FIXTURE_DIR) / sub / name;
}
#endif

// A model handle over a model database file, without a printer; closed at
// the end.
class OpenModel {
 public:
  explicit OpenModel(const fs::path& path) : handle_(ModelHandleAlloc()) {
    const std::u16string text = Wide(path.string());
    status_ = DddOpenFiles(text.c_str(), handle_->model, handle_->partner);
  }
  ~OpenModel() {
    if (status_ == DDD_OK) {
      ModelClose(handle_);
    } else {
      ModelHandleFree(handle_);
    }
  }
  OpenModel(const OpenModel&) = delete;
  OpenModel& operator=(const OpenModel&) = delete;
  ModelHandle* operator->() const { return handle_; }
  ModelHandle* get() const { return handle_; }
  WORD status() const { return status_; }

 private:
  ModelHandle* handle_;
  WORD status_ = DDD_ERROR;
};

// A printer on FILE: whose driver's data file is `dataFile`, with the
// given dependent files (the partner file, the preset file, the resource
// module) copied beside it into the spooler's driver directory, which also
// becomes the core's driver directory, as for a driver library loaded from
// there.
class ModelPrinter {
 public:
  ModelPrinter(const fs::path& dataFile, const std::vector<fs::path>& dependents,
               std::u16string name = u"Model Printer") {
    kemaro::platform::set_administrator(true);
    const std::u16string driverFile = Wide((kemaro::testing::bin_dir() / "kemarodm.so").string());
    const std::u16string dataText = Wide(dataFile.string());
    std::u16string files;
    for (const fs::path& file : dependents) files += Wide(file.string()) + u'\0';
    files += u'\0';
    std::u16string driverName(u"Model Test Driver");
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
    driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
    driver.pDataFile = const_cast<LPWSTR>(dataText.c_str());
    driver.pDependentFiles = files.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
    std::u16string port(u"FILE:"), processor(u"winprint");
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    info.pPrintProcessor = processor.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(added, nullptr) << GetLastError();
    if (added) ClosePrinter(added);
    kemaro::platform::reset_administrator();
    EXPECT_TRUE(OpenPrinterW(name.data(), &handle_, nullptr)) << GetLastError();

    // The core's driver directory: the one the data file was copied into.
    LPWSTR installed = GetDriverDataFile(handle_);
    EXPECT_NE(installed, nullptr);
    if (installed) {
      std::u16string path(installed);
      GlobalFree(installed);
      path = path.substr(0, path.rfind(u'\\') + 1) + u"kemaroiu.dll";
      InitModulePaths(reinterpret_cast<HINSTANCE>(0x10), path.c_str());
      paths_ = true;
    }
  }
  ~ModelPrinter() {
    if (handle_) ClosePrinter(handle_);
    if (paths_) FreeResourceModule();
  }
  ModelPrinter(const ModelPrinter&) = delete;
  ModelPrinter& operator=(const ModelPrinter&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  bool paths_ = false;
};

// The sample colour model with its partner file, preset file and resource
// module.
inline std::vector<fs::path> SampleFiles(const std::string& stem) {
  return {Sample(stem + ".DPF"), Sample(stem + ".cfg"), Sample("kemaroir.xrs")};
}

}  // namespace model_testing
