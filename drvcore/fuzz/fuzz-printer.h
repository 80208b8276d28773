// What the driver core's fuzz targets share: kemarodm bound as a driver
// library binds it, and a printer of a sample model installed once in the
// run's spooler, whose model database, partner file or stored values the
// targets replace with their inputs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/fuzzing.h"
#include "kemaro/platform.h"
#include "kemaro/ui-responder.h"

namespace drvcore_fuzz {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "drvcore fuzzer: %s (error %u)\n", what, GetLastError());
  std::abort();
}

// Writes a file through the platform's own file functions (a Windows path).
inline void WriteWindowsFile(const std::u16string& path, std::span<const uint8_t> bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot create the input file");
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != bytes.size()) Fail("cannot write the input file");
}

inline std::string ReadWindowsFile(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open a sample file");
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  if (read != bytes.size()) Fail("cannot read a sample file");
  return bytes;
}

// A printer of the sample model `stem` on FILE:, installed with its partner
// file, preset file and resource module; the driver directory it was
// copied into is the core's driver directory.
class SamplePrinter {
 public:
  explicit SamplePrinter(const std::string& stem = "VK4800QX") : name_(u"Fuzz Printer") {
    kemaro::fuzzing::use_scratch_root();
    // Message boxes are answered by their default buttons.
    kemaro::platform::reset_message_boxes();
    HINSTANCE self = GetModuleHandleW(nullptr);
    InitModulePaths(self, nullptr);
    if (!LoadDeviceDataModule(self)) Fail("kemarodm is not beside the fuzz target");

    const fs::path bin = kemaro::fuzzing::bin_dir();
    kemaro::platform::set_administrator(true);
    const std::u16string driverFile = Wide((bin / "kemarodm.so").string());
    const std::u16string dataText = Wide((bin / (stem + ".DDD")).string());
    std::u16string files;
    for (const std::string& name : {stem + ".DPF", stem + ".cfg", std::string("kemaroir.xrs")})
      files += Wide((bin / name).string()) + u'\0';
    files += u'\0';
    std::u16string driverName(u"Fuzz Test Driver");
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
    driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
    driver.pDataFile = const_cast<LPWSTR>(dataText.c_str());
    driver.pDependentFiles = files.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) Fail("AddPrinterDriver");
    std::u16string port(u"FILE:"), processor(u"winprint");
    PRINTER_INFO_2W info{};
    info.pPrinterName = name_.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    info.pPrintProcessor = processor.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!added) Fail("AddPrinter");
    ClosePrinter(added);
    if (!OpenPrinterW(name_.data(), &handle_, nullptr)) Fail("OpenPrinter");
    LPWSTR installed = GetDriverDataFile(handle_);
    if (!installed) Fail("no driver data file");
    dataFile_ = installed;
    GlobalFree(installed);
    directory_ = dataFile_.substr(0, dataFile_.rfind(u'\\') + 1);
    InitModulePaths(reinterpret_cast<HINSTANCE>(0x10), (directory_ + u"kemaroiu.dll").c_str());
    sampleModel_ = ReadWindowsFile(dataFile_);
    samplePartner_ = ReadWindowsFile(partner());
  }

  HANDLE handle() const { return handle_; }
  LPCWSTR name() const { return name_.c_str(); }
  // Windows paths of the installed files.
  const std::u16string& dataFile() const { return dataFile_; }
  std::u16string partner() const { return dataFile_.substr(0, dataFile_.size() - 3) + u"DPF"; }
  std::u16string preset() const { return dataFile_.substr(0, dataFile_.size() - 3) + u"cfg"; }
  const std::u16string& directory() const { return directory_; }
  // The installed files as they came.
  const std::string& sampleModel() const { return sampleModel_; }
  const std::string& samplePartner() const { return samplePartner_; }

  void RestoreModel() const { WriteWindowsFile(dataFile_, AsBytes(sampleModel_)); }
  void RestorePartner() const { WriteWindowsFile(partner(), AsBytes(samplePartner_)); }

  static std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
  std::u16string dataFile_, directory_;
  std::string sampleModel_, samplePartner_;
};

// The model database at `path` and its partner file opened into a model
// handle, as ModelOpen opens them but without the preset file (which has a
// target of its own, and whose reading would slow every input down); null
// when the model does not open. Closed with ModelClose.
inline ModelHandle* OpenModelFiles(const std::u16string& path) {
  ModelHandle* handle = ModelHandleAlloc();
  if (!handle) Fail("no model handle");
  if (DddOpenFiles(path.c_str(), handle->model, handle->partner) != DDD_OK) {
    ModelHandleFree(handle);
    return nullptr;
  }
  return handle;
}

// A full settings buffer and a printer data block on the heap, each exactly
// as large as the driver's, so that the sanitizer sees a read past them.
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
  BYTE* block() const { return block_.get(); }

 private:
  std::unique_ptr<BYTE[]> settings_;
  std::unique_ptr<BYTE[]> block_;
};

// Every setting id of the layout, once.
inline std::vector<WORD> SettingIds() {
  std::vector<WORD> ids;
  for (const auto& row : kemaro::devdata::kSettingRows) ids.push_back(row.id);
  return ids;
}


// Whether this input also runs the whole integration path (opening the
// model, which reads the model database through): about one input in
// `every`, chosen by the input's bytes so that a run is reproducible. The
// readers themselves run on every input; the model open alone costs more
// than all of them together.
inline bool RunsWholePath(const uint8_t* data, size_t size, unsigned every = 32) {
  return kemaro::fuzzing::input_hash(data, size) % every == 0;
}

// The DEVMODE of an input as large as it claims to be: the input, padded to
// at least the public fields up to dmDriverExtra and then to dmSize plus
// dmDriverExtra. The size words are read from the padded copy, so that an
// input ending inside them (70 or 71 bytes) claims what its bytes say.
inline std::vector<BYTE> ClaimedDevmode(const uint8_t* data, size_t size) {
  std::vector<BYTE> claimed(std::max<size_t>(size, 72), 0);
  if (size) std::memcpy(claimed.data(), data, size);
  WORD claimedSize = 0, claimedExtra = 0;
  std::memcpy(&claimedSize, claimed.data() + 68, 2);
  std::memcpy(&claimedExtra, claimed.data() + 70, 2);
  claimed.resize(std::max<size_t>(claimed.size(), size_t{claimedSize} + claimedExtra), 0);
  return claimed;
}

}  // namespace drvcore_fuzz
