// What the encoder and output channel tests share: a zeroed PDEV whose
// output channel writes into a real file (the channel's file mode) or into a
// spooler job of a printer on a file port, and the decoded lines of what was
// written, read back with the tree's PCL XL decoder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "output/output-channel.h"
#include "pdev.h"
#include "pxl-decoder.h"
#include "pxl-encoder.h"

namespace encoder_testing {

namespace fs = std::filesystem;

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The stream header the decoder expects before the operators.
inline constexpr char kStreamHeader[] = ") HP-PCL XL;2;1;test\n";

// c:\out\NAME as the platform sees it, and the file behind it.
inline fs::path OutputFile(const std::string& name) {
  return kemaro::testing::test_root() / "drive_c" / "out" / name;
}
inline std::u16string WindowsOutputPath(const std::string& name) {
  fs::create_directories(OutputFile(name).parent_path());
  return u"c:\\out\\" + Wide(name);
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One decoded item: its text (without the offset) and its size in bytes.
struct Item {
  std::string text;
  size_t offset = 0;
  size_t size = 0;
};

// Decodes a stream; the header line is left out. Fails the test when the
// decoder refuses the stream.
inline std::vector<Item> Decode(const std::vector<uint8_t>& bytes) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  EXPECT_TRUE(result.ok) << "offset " << result.error_offset << ": " << result.error;
  std::vector<Item> items;
  for (const std::string& line : result.lines) {
    size_t space = line.find(' ');
    Item item;
    item.offset = std::strtoul(line.c_str(), nullptr, 10);
    item.text = line.substr(space + 1);
    if (item.text.starts_with("HEADER ")) continue;
    items.push_back(item);
  }
  for (size_t i = 0; i < items.size(); ++i)
    items[i].size = (i + 1 < items.size() ? items[i + 1].offset : bytes.size()) - items[i].offset;
  return items;
}

inline std::vector<std::string> Texts(const std::vector<Item>& items) {
  std::vector<std::string> texts;
  for (const Item& item : items) texts.push_back(item.text);
  return texts;
}

// A zeroed PDEV with an output channel and a fresh graphics-state cache.
class TestPdev {
 public:
  TestPdev() : pdev_(static_cast<Pdev*>(std::calloc(1, sizeof(Pdev)))) {
    pdev_->signature = PDEV_SIGNATURE;
    pdev_->signature2 = PDEV_SIGNATURE;
    channel_ = OutputCreate(nullptr);
    pdev_->outputChannel = channel_;
    PxlInvalidateGsCache(pdev_);
  }
  ~TestPdev() {
    OutputDestroy(channel_);
    std::free(pdev_);
  }
  TestPdev(const TestPdev&) = delete;
  TestPdev& operator=(const TestPdev&) = delete;

  Pdev* pdev() { return pdev_; }
  OutputChannel* channel() { return channel_; }

 private:
  Pdev* pdev_;
  OutputChannel* channel_;
};

// A PDEV whose channel writes into c:\out\NAME (file mode), starting with a
// stream header so that the decoder reads the file as a stream.
class FileCapture : public TestPdev {
 public:
  explicit FileCapture(const std::string& name = "capture.pxl") : name_(name) {
    LONG position = -1;
    EXPECT_EQ(OutputFileOpen(channel(), WindowsOutputPath(name).c_str(), &position, RAW_FILE_CREATE_ALWAYS), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(PxlPutBytes(pdev(), sizeof kStreamHeader - 1, kStreamHeader), 0);
  }
  // Closes the file (once) and gives its bytes.
  std::vector<uint8_t> Bytes() {
    if (!closed_) {
      LONG end = -1;
      EXPECT_EQ(OutputFileClose(channel(), &end), 0);
      closed_ = true;
    }
    return ReadBytes(OutputFile(name_));
  }
  std::vector<Item> Items() { return Decode(Bytes()); }
  std::vector<std::string> Lines() { return Texts(Items()); }

 private:
  std::string name_;
  bool closed_ = false;
};

// A printer of the sample model whose port is the file c:\out\PORT, so that a
// delivered job can be read back.
class FilePortPrinter {
 public:
  explicit FilePortPrinter(const std::string& portFile, std::u16string name = u"Encoder Printer",
                           bool filePort = true)
      : name_(std::move(name)) {
    const fs::path bin = kemaro::testing::bin_dir();
    kemaro::platform::set_administrator(true);
    std::u16string port = filePort ? WindowsOutputPath(portFile) : u"FILE:";
    if (filePort) {
      std::u16string monitorName = u",XcvMonitor Local Port";
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
      HANDLE monitor = nullptr;
      EXPECT_TRUE(OpenPrinterW(monitorName.data(), &monitor, &defaults)) << GetLastError();
      DWORD needed = 0, status = 0;
      EXPECT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(port.data()),
                           static_cast<DWORD>((port.size() + 1) * sizeof(WCHAR)), nullptr, 0, &needed, &status));
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
      ClosePrinter(monitor);
    }
    const std::string stem = "VK4200DN";
    const std::u16string driverFile = Wide((bin / "kemaroim.so").string());
    const std::u16string dataFile = Wide((bin / (stem + ".DDD")).string());
    std::u16string files;
    for (const fs::path& file : {bin / "kemarodm.so", bin / "kemaroir.xrs", bin / (stem + ".DPF"), bin / (stem + ".cfg")})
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
    std::u16string processor(u"winprint");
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
  ~FilePortPrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  FilePortPrinter(const FilePortPrinter&) = delete;
  FilePortPrinter& operator=(const FilePortPrinter&) = delete;

  HANDLE handle() const { return handle_; }
  const std::u16string& name() const { return name_; }

  // Starts a spooler job on the handle, as GDI does before the driver
  // writes; the driver only writes to it.
  bool StartJob() {
    std::u16string document(u"encoder test"), datatype(u"RAW");
    DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
    if (StartDocPrinterW(handle_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return false;
    return StartPagePrinter(handle_) != FALSE;
  }
  // Ends the job GDI started: the spooler delivers it to the port.
  bool EndJob() {
    EndPagePrinter(handle_);
    return EndDocPrinter(handle_) != FALSE;
  }

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
};

}  // namespace encoder_testing
