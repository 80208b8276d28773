// The built-in sample printer of a data root: the sample colour model with
// the package's driver from the build and a file port, so that printing
// works on a fresh data root with no set-up.
//
// The first use of a data root installs it (EnsureSamplePrinter); the
// machine key HKLM\SOFTWARE\Kemaro\Sample Printer remembers that it was
// done, so a sample printer the user deleted stays deleted until asked for
// again (InstallSamplePrinter, kemaro-admin add-sample-printer).
#pragma once

#include <filesystem>
#include <string>

namespace kemaro::sample {

inline constexpr char16_t kPrinterName[] = u"Kemaro Sample Printer";
inline constexpr char16_t kDriverName[] = u"Kemaro VK4800QX";
// The model database stem of the sample model (models/samples/).
inline constexpr char kModelStem[] = "VK4800QX";
// A local port naming a file of drive c: of the data root; each job
// replaces it.
inline constexpr char16_t kPortName[] = u"C:\\Kemaro\\Output\\sample-printer.pxl";

// Where the port's file lies on Linux.
std::filesystem::path PortFile();

// The outcome of an install: nothing done, installed now, or failed with a
// one-line reason.
enum class SampleStatus { AlreadyThere, Installed, Failed };
struct SampleResult {
  SampleStatus status = SampleStatus::Failed;
  std::string error;
};

// Installs the sample printer when this data root has never had it:
// AlreadyThere when the machine key says it was installed before (or a
// printer of that name exists; the key is then written).
SampleResult EnsureSamplePrinter(const std::filesystem::path& driverFiles);

// Installs (or repairs) the sample printer now: the driver from
// `driverFiles` (copied again, so a rebuilt driver replaces the old copy),
// the port and the printer when missing, and the machine key. With
// `takeAdministrator` the install runs with an administrator's rights (the
// first use of a data root); without it the caller's own rights decide, as
// for any other printer (kemaro-admin).
SampleResult InstallSamplePrinter(const std::filesystem::path& driverFiles, bool takeAdministrator);

// The directory of the running program: the build puts the driver files
// beside the tools.
std::filesystem::path ProgramDirectory();

}  // namespace kemaro::sample
