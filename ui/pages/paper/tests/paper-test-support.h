// What the paper page's tests share: both sample models as printers of the
// test's data root (the colour one is the sample printer, the monochrome
// one is added beside it on the same port) and screenshots when asked for.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "page-test-support.h"
#include "ui-test-support.h"

namespace paper_testing {

struct PaperModel {
  const char* stem;
  const char16_t* printer;
};
inline const PaperModel kPaperModels[] = {
    {"VK4800QX", ui_testing::kPrinter},
    {"VK4200DN", u"Vosk 4200dn"},
};
inline std::string PaperModelName(const ::testing::TestParamInfo<PaperModel>& info) { return info.param.stem; }

using page_testing::WidePath;

// A printer of its own for model database `data` (a file of the program
// directory) with driver `driver` and the package's libraries and `files`
// as dependent files, added without the administrator switch.
inline void InstallLocalPrinter(const std::u16string& printer, const std::u16string& driver, const std::string& data,
                                std::initializer_list<const char*> files) {
  const std::filesystem::path bin = kemaro::sample::ProgramDirectory();
  std::u16string name(driver), driverPath = WidePath(bin / "kemaroim.so"), config = WidePath(bin / "kemaroiu.so"),
                 dataPath = WidePath(bin / data);
  std::u16string dependents;
  for (const char* file : {"kemarodm.so", "kemaroir.xrs", "jobstamp32.so"}) dependents += WidePath(bin / file) + u'\0';
  for (const char* file : files) dependents += WidePath(bin / file) + u'\0';
  dependents += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driverPath.data();
  info.pConfigFile = config.data();
  info.pDataFile = dataPath.data();
  info.pDependentFiles = dependents.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
  std::u16string printerName(printer), port(kemaro::sample::kPortName), processor(u"winprint");
  PRINTER_INFO_2W p{};
  p.pPrinterName = printerName.data();
  p.pPortName = port.data();
  p.pDriverName = name.data();
  p.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_TRUE(added) << GetLastError();
  ClosePrinter(added);
}

// The monochrome sample model as a printer of its own.
inline void InstallMonochromePrinter() {
  InstallLocalPrinter(kPaperModels[1].printer, u"Kemaro VK4200DN", "VK4200DN.DDD", {"VK4200DN.DPF", "VK4200DN.cfg"});
}

inline void MaybeScreenshot(HWND window, const std::string& name) { page_testing::ScreenshotIfAsked(window, name); }

// A test on each sample model's printer.
class PaperModelTest : public ui_testing::SamplePrinterTest, public ::testing::WithParamInterface<PaperModel> {
 protected:
  void SetUp() override {
    ui_testing::SamplePrinterTest::SetUp();
    if (std::u16string(GetParam().printer) != ui_testing::kPrinter) InstallMonochromePrinter();
  }

  HANDLE OpenModel(DWORD access = PRINTER_ACCESS_USE) {
    std::u16string name(GetParam().printer);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults)) << GetLastError();
    if (printer) opened_.push_back(printer);
    return printer;
  }

  std::string Shot(const char* what) const { return std::string(GetParam().stem) + "-" + what + ".png"; }
};

}  // namespace paper_testing
