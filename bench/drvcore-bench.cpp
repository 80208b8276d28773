// The driver core's work at each settings sheet the user interface opens:
// opening the sample printer's model (with its preset file), building the
// printer's defaults and converting a DEVMODE. Each is timed over many
// rounds and reported per call and as a ratio to a baseline measured in the
// same run (MD5 over 1 MiB), so that figures of runs on other machines and
// builds compare.
//
//   drvcore_bench [rounds]
//
// The program installs a printer of the sample colour model in a data root
// of its own (removed at the end); the sample model, kemarodm and
// kemaroir.xrs come from the build's bin directory.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/md5.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/platform.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The median time of one call, in microseconds, over `rounds` calls.
double Median(int rounds, const std::function<void()>& call) {
  std::vector<double> times;
  times.reserve(static_cast<size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  return times[static_cast<size_t>(rounds / 2)];
}

// Installs a printer of the sample colour model on FILE: and opens it.
HANDLE InstallSamplePrinter(const fs::path& bin, const std::u16string& name) {
  kemaro::platform::set_administrator(true);
  const std::u16string driverFile = Wide((bin / "kemarodm.so").string());
  const std::u16string dataFile = Wide((bin / "VK4800QX.DDD").string());
  std::u16string files;
  for (const char* file : {"VK4800QX.DPF", "VK4800QX.cfg", "kemaroir.xrs"}) files += Wide((bin / file).string()) + u'\0';
  files += u'\0';
  std::u16string driverName(u"Bench Driver");
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = driverName.data();
  driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
  driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
  driver.pDataFile = const_cast<LPWSTR>(dataFile.c_str());
  driver.pDependentFiles = files.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return nullptr;
  std::u16string printerName = name, port(u"FILE:"), processor(u"winprint");
  PRINTER_INFO_2W info{};
  info.pPrinterName = printerName.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (added) ClosePrinter(added);
  kemaro::platform::reset_administrator();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName.data(), &printer, nullptr)) return nullptr;
  // The core's driver directory: the one the driver's files were copied to.
  LPWSTR installed = GetDriverDataFile(printer);
  if (!installed) return nullptr;
  std::u16string path(installed);
  GlobalFree(installed);
  path = path.substr(0, path.rfind(u'\\') + 1) + u"kemaroiu.dll";
  InitModulePaths(reinterpret_cast<HINSTANCE>(0x10), path.c_str());
  return printer;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  std::string pattern = (fs::temp_directory_path() / "kemaro-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  setenv("KEMARO_ROOT", pattern.c_str(), 1);
  kemaro::platform::set_data_root(root);

  HINSTANCE self = GetModuleHandleW(nullptr);
  InitModulePaths(self, nullptr);
  if (!LoadDeviceDataModule(self)) {
    std::fprintf(stderr, "kemarodm not found beside the program\n");
    return 1;
  }
  const std::u16string name = u"Bench Printer";
  HANDLE printer = InstallSamplePrinter(KEMARO_BIN_DIR, name);
  if (!printer) {
    std::fprintf(stderr, "the sample printer could not be installed\n");
    return 1;
  }

  // The baseline: MD5 over 1 MiB.
  std::vector<BYTE> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 131);
  const double baseline = Median(rounds, [&] {
    MD5_CTX context;
    BYTE digest[16];
    MD5Init(&context);
    MD5Update(&context, block.data(), static_cast<DWORD>(block.size()));
    MD5Final(&context, digest);
  });

  bool ok = true;
  const double open = Median(rounds, [&] {
    ModelHandle* model = ModelOpen(printer);
    ok = ok && model;
    ModelClose(model);
  });

  ModelHandle* model = ModelOpen(printer);
  std::vector<BYTE> settings(kemaro::devdata::kSettingsBufferBytes), printerData(kemaro::devdata::kPrinterDataBytes);
  const double defaults = Median(rounds, [&] {
    std::fill(settings.begin(), settings.end(), 0);
    std::fill(printerData.begin(), printerData.end(), 0);
    ok = ok && InitDefaultSettings(model, reinterpret_cast<PDEVMODEW>(settings.data()), printerData.data(),
                                   name.c_str());
  });

  std::vector<BYTE> target(kemaro::devdata::kSettingsBufferBytes);
  const auto* source = reinterpret_cast<const DEVMODEW*>(settings.data());
  const double convert = Median(rounds, [&] {
    DWORD size = static_cast<DWORD>(target.size());
    ok = ok && ConvertDevmode(name.c_str(), source, reinterpret_cast<PDEVMODEW>(target.data()), &size, CDM_CONVERT) > 0;
  });
  ModelClose(model);
  ClosePrinter(printer);
  ReleaseDeviceDataModule();
  FreeResourceModule();

  std::printf("drvcore_bench: %d rounds, median per call\n", rounds);
  std::printf("  %-34s %10.1f us  1.00 (baseline)\n", "MD5 of 1 MiB", baseline);
  const struct {
    const char* what;
    double time;
  } rows[] = {{"open the model (with presets)", open},
              {"build the defaults", defaults},
              {"convert a DEVMODE", convert}};
  for (const auto& row : rows)
    std::printf("  %-34s %10.1f us  %.2f x baseline\n", row.what, row.time, row.time / baseline);

  std::error_code ec;
  fs::remove_all(root, ec);
  if (!ok) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }
  return 0;
}
