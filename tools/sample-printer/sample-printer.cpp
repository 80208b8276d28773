// Installs the built-in sample printer (see sample-printer.h).
#include "sample-printer.h"

#include <unistd.h>

#include <system_error>
#include <vector>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace kemaro::sample {
namespace {

constexpr char16_t kMarkerKey[] = u"SOFTWARE\\Kemaro\\Sample Printer";
constexpr char16_t kMarkerValue[] = u"Installed";

// The install is an administrator's act (it writes the machine's printers,
// drivers and ports); the data root is the user's own, so the tool takes the
// administrator's rights for the install and gives them back after it.
class AdministratorScope {
 public:
  explicit AdministratorScope(bool take = true) : was_(kemaro::platform::is_administrator()) {
    if (take && !was_) kemaro::platform::set_administrator(true);
  }
  ~AdministratorScope() {
    if (!was_) kemaro::platform::reset_administrator();
  }
  AdministratorScope(const AdministratorScope&) = delete;
  AdministratorScope& operator=(const AdministratorScope&) = delete;

 private:
  bool was_;
};

std::u16string Wide(const fs::path& path) { return kemaro::platform::to_utf16(path.string()); }

std::string ErrorText(const char* what, DWORD error) { return std::string(what) + " (error " + std::to_string(error) + ")"; }

bool MarkerSet() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG status = RegQueryValueExW(key, kMarkerValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && value == 1;
}

DWORD SetMarker() {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  DWORD one = 1;
  status = RegSetValueExW(key, kMarkerValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

bool PrinterExists() {
  HANDLE printer = nullptr;
  std::u16string name(kPrinterName);
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

bool PortExists() {
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  auto* ports = reinterpret_cast<PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (ports[i].pName && std::u16string_view(ports[i].pName) == kPortName) return true;
  }
  return false;
}

std::string AddPort() {
  HANDLE monitor = nullptr;
  std::u16string name = u",XcvMonitor Local Port";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(name.data(), &monitor, &defaults)) return ErrorText("cannot reach the local port monitor", GetLastError());
  std::u16string port(kPortName);
  DWORD needed = 0, status = 0;
  BOOL ok = XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(port.data()),
                     static_cast<DWORD>((port.size() + 1) * sizeof(char16_t)), nullptr, 0, &needed, &status);
  DWORD error = ok ? status : GetLastError();
  ClosePrinter(monitor);
  if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) return ErrorText("cannot add the sample printer's port", error);
  return {};
}

// The driver: the rendering library, the interface library when the build
// has one (else the rendering library stands in as the configuration file:
// the spooler and GDI skip the interface calls it does not export, and the
// printer's DEVMODE then comes from the driver's own defaults), the model
// database and the files the driver loads beside itself.
std::string AddDriver(const fs::path& files) {
  const fs::path rendering = files / "kemaroim.so";
  const fs::path model = files / (std::string(kModelStem) + ".DDD");
  for (const fs::path& needed : {rendering, model, files / "kemarodm.so", files / "kemaroir.xrs"}) {
    if (!fs::is_regular_file(needed)) return "the driver file " + needed.string() + " is missing";
  }
  const fs::path interface = fs::is_regular_file(files / "kemaroiu.so") ? files / "kemaroiu.so" : rendering;
  std::u16string list;
  // The colour engine, its data file and the printer profile it names, and
  // the fax cover sheet, go beside the driver when the build made them.
  for (const fs::path& file : {files / "kemarodm.so", files / "kemaroir.xrs", files / "jobstamp32.so",
                               files / (std::string(kModelStem) + ".DPF"), files / (std::string(kModelStem) + ".cfg"),
                               files / "kce32.so", files / (std::string(kModelStem) + ".kce"),
                               files / (std::string(kModelStem) + ".icc"), files / "FAXCOVER.PXL"}) {
    if (fs::is_regular_file(file)) list += Wide(file) + u'\0';
  }
  list += u'\0';
  std::u16string name(kDriverName), driver = Wide(rendering), config = Wide(interface), data = Wide(model);
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driver.data();
  info.pConfigFile = config.data();
  info.pDataFile = data.data();
  info.pDependentFiles = list.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
    return ErrorText("cannot install the sample printer's driver", GetLastError());
  }
  return {};
}

std::string AddPrinter() {
  std::u16string name(kPrinterName), port(kPortName), driver(kDriverName), processor(u"winprint"),
      comment(u"The built-in sample printer: every job replaces its port's file");
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pComment = comment.data();
  info.pPrintProcessor = processor.data();
  info.Attributes = PRINTER_ATTRIBUTE_QUEUED;
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) return ErrorText("cannot add the sample printer", GetLastError());
  ClosePrinter(printer);
  return {};
}

SampleResult Failed(std::string error) { return {SampleStatus::Failed, std::move(error)}; }

}  // namespace

fs::path PortFile() { return kemaro::platform::data_root() / "drive_c" / "Kemaro" / "Output" / "sample-printer.pxl"; }

fs::path ProgramDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

SampleResult InstallSamplePrinter(const fs::path& driverFiles, bool takeAdministrator) {
  AdministratorScope administrator(takeAdministrator);
  // The port's directory must exist for a job to be written there.
  std::error_code ec;
  fs::create_directories(PortFile().parent_path(), ec);
  if (ec) return Failed("cannot make " + PortFile().parent_path().string() + ": " + ec.message());
  if (std::string error = AddDriver(driverFiles); !error.empty()) return Failed(error);
  if (!PortExists()) {
    if (std::string error = AddPort(); !error.empty()) return Failed(error);
  }
  if (!PrinterExists()) {
    if (std::string error = AddPrinter(); !error.empty()) return Failed(error);
  }
  if (DWORD error = SetMarker(); error != ERROR_SUCCESS) return Failed(ErrorText("cannot record the sample printer", error));
  return {SampleStatus::Installed, {}};
}

SampleResult EnsureSamplePrinter(const fs::path& driverFiles) {
  if (MarkerSet() || PrinterExists()) {
    std::error_code ec;
    fs::create_directories(PortFile().parent_path(), ec);
    if (!MarkerSet()) {
      AdministratorScope administrator;
      SetMarker();
    }
    return {SampleStatus::AlreadyThere, {}};
  }
  return InstallSamplePrinter(driverFiles, true);
}

}  // namespace kemaro::sample
