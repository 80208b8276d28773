// Printers and drivers: add-printer, delete-printer, list-printers,
// add-driver, list-drivers.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "admin.h"
#include "sample-printer.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace kemaro::admin {
namespace {

// The driver's own files, as the build makes them, and the ones it needs
// beside it when they are there.
constexpr const char* kRenderingLibrary = "kemaroim.so";
// install_model_driver passes this library as the driver's configuration file and
// kRenderingLibrary as its driver path.
constexpr const char* kInterfaceLibrary = "kemaroiu.so";
// Each of these is optional: one that is not in the directory is left out of the dependent files
// without an error.
constexpr const char* kCompanionFiles[] = {"kemarodm.so", "jobstamp32.so", "kemaroir.xrs"};

// The partner file a model database names (64 bytes at offset 160).
std::string partner_file_of(const fs::path& model) {
  std::ifstream in(model, std::ios::binary);
  char name[64] = {};
  in.seekg(160);
  // A file that cannot be opened or has fewer than 160 + 64 = 224 bytes fails here and counts as
  // naming no partner.
  if (!in.read(name, sizeof name)) return {};
  // The name ends at the first null, or after 64 bytes when it fills the whole field.
  return std::string(name, strnlen(name, sizeof name));
}

// Owns a printer handle opened with the given access. The constructor throws if the printer cannot
// be opened, so an existing object holds an open handle, and the destructor closes it on every way
// out.
class Printer {
 public:
  Printer(const std::string& name, DWORD access) {
    std::u16string wide_name = wide(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(wide_name.data(), &handle_, &defaults)) fail_with("cannot open \"" + name + "\"", GetLastError());
  }
  ~Printer() { ClosePrinter(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Registers a driver under the given name. The structure only points into the local strings, so
// these must stay alive and unchanged until AddPrinterDriverW has returned.
void install_driver(const std::string& name, const std::string& driver_file, const std::string& config_file,
                    const std::string& data_file, const std::string& help_file,
                    const std::vector<std::string>& dependents) {
  std::u16string wide_name = wide(name), driver = wide(driver_file), config = wide(config_file),
                 data = wide(data_file), help = wide(help_file);
  // The dependent files form one block in which each name ends in a null and an extra null ends
  // the list: "a" and "b" become a, null, b, null, null. list_drivers walks the same layout.
  std::u16string list;
  for (const auto& file : dependents) {
    list += wide(file);
    list += u'\0';
  }
  list += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = wide_name.data();
  info.pDriverPath = driver.data();
  info.pConfigFile = config.data();
  info.pDataFile = data.data();
  // No help file is passed as a null pointer, not as an empty name.
  info.pHelpFile = help.empty() ? nullptr : help.data();
  info.pDependentFiles = list.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
    fail_with("cannot install the driver \"" + name + "\"", GetLastError());
  }
}

// Installs the package's driver for a model database: the two driver
// libraries from `files`, the model, and what they need beside them.
void install_model_driver(const std::string& name, const fs::path& model, const fs::path& files,
                          const std::vector<std::string>& extra) {
  if (!fs::is_regular_file(model)) throw AdminError("the model database " + model.string() + " does not exist");
  // Both libraries are checked before anything is installed, so the message can name the missing
  // one and point to --files.
  for (const char* library : {kRenderingLibrary, kInterfaceLibrary}) {
    if (!fs::is_regular_file(files / library)) {
      throw AdminError(std::string(library) + " is not in " + files.string() + " (give --files DIR)");
    }
  }
  std::vector<std::string> dependents;
  for (const char* companion : kCompanionFiles) {
    if (fs::is_regular_file(files / companion)) dependents.push_back((files / companion).string());
  }
  // The partner file and the preset file named after it lie beside the model.
  if (std::string partner = partner_file_of(model); !partner.empty()) {
    // A partner named in the model is required, while its preset is optional. For TESTPART.DAT the
    // preset is TESTPART.cfg in the same directory, with the extension in lower case.
    fs::path partner_path = model.parent_path() / partner;
    if (!fs::is_regular_file(partner_path)) throw AdminError("the partner file " + partner_path.string() + " is missing");
    dependents.push_back(partner_path.string());
    fs::path preset = partner_path;
    preset.replace_extension(".cfg");
    if (fs::is_regular_file(preset)) dependents.push_back(preset.string());
  }
  for (const auto& file : extra) dependents.push_back(file);
  install_driver(name, (files / kRenderingLibrary).string(), (files / kInterfaceLibrary).string(), model.string(), "",
                 dependents);
}

// Turns the status bits into words. Paused and offline together give "paused offline". The
// hexadecimal form appears only when none of the three known bits is set, so a further bit beside
// a known one is not shown.
std::string status_text(DWORD status) {
  if (status == 0) return "ready";
  std::string text;
  if (status & PRINTER_STATUS_PAUSED) text += "paused ";
  if (status & PRINTER_STATUS_ERROR) text += "error ";
  if (status & PRINTER_STATUS_OFFLINE) text += "offline ";
  if (text.empty()) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "status 0x%08X ", static_cast<unsigned>(status));
    text = hex;
  }
  // Each branch above leaves a trailing space, the hexadecimal one included, so there is always
  // one to remove.
  text.pop_back();
  return text;
}

}  // namespace

// The name, --port and --driver are read first, so a missing one is reported before anything is
// installed. With --model, --driver is the name under which the new driver is registered; without
// it, the driver must already exist.
void add_printer(const Arguments& args) {
  std::string name = args.at(0, "printer name");
  std::string port = args.need("port");
  std::string driver = args.need("driver");
  if (args.has("model")) {
    // The driver has to be in place before AddPrinterW, which refers to it by name. If a later
    // step fails, the driver stays installed.
    install_model_driver(driver, args.get("model"), args.get("files", program_directory()), args.all("file"));
  }
  // These strings back the pointers in info and must outlive the AddPrinterW call.
  std::u16string wide_name = wide(name), wide_port = wide(port), wide_driver = wide(driver),
                 comment = wide(args.get("comment")), location = wide(args.get("location")), processor = u"winprint";
  PRINTER_INFO_2W info{};
  info.pPrinterName = wide_name.data();
  info.pPortName = wide_port.data();
  info.pDriverName = wide_driver.data();
  info.pComment = comment.data();
  info.pLocation = location.data();
  info.pPrintProcessor = processor.data();
  // With this attribute a job starts printing only after its last page has been spooled.
  info.Attributes = PRINTER_ATTRIBUTE_QUEUED;
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) fail_with("cannot add the printer \"" + name + "\"", GetLastError());
  // This gives back the handle only; the printer itself stays.
  ClosePrinter(printer);
  // The default can be set only once the printer exists. A failure here is reported as an error
  // although the printer has been added.
  if (args.has("default") && !SetDefaultPrinterW(wide_name.c_str())) {
    fail_with("cannot make \"" + name + "\" the default printer", GetLastError());
  }
  std::printf("added printer \"%s\" on %s\n", name.c_str(), port.c_str());
}

void add_sample_printer(const Arguments& args) {
  auto result = kemaro::sample::InstallSamplePrinter(args.get("files", program_directory()), false);
  // Any status but Failed counts as success, so a repaired printer prints the same line as a new
  // one.
  if (result.status == kemaro::sample::SampleStatus::Failed) throw AdminError(result.error);
  std::printf("added printer \"%s\" on %s\n", narrow(kemaro::sample::kPrinterName).c_str(),
              narrow(kemaro::sample::kPortName).c_str());
}

void delete_printer(const Arguments& args) {
  std::string name = args.at(0, "printer name");
  // Full access is requested on opening, because the rights of the handle decide whether
  // DeletePrinter may work through it.
  Printer printer(name, PRINTER_ALL_ACCESS);
  if (!DeletePrinter(printer.get())) fail_with("cannot delete \"" + name + "\"", GetLastError());
  std::printf("deleted printer \"%s\"\n", name.c_str());
}

void list_printers(const Arguments&) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  // A needed size of 0 means there are no printers: the second call is skipped, count stays 0 and
  // nothing is printed.
  if (needed && !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    fail_with("cannot list the printers", GetLastError());
  }
  auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = printers[i];
    std::string name = narrow(p.pPrinterName);
    std::printf("%s%s\n", name.c_str(), (p.Attributes & PRINTER_ATTRIBUTE_DEFAULT) ? " (default)" : "");
    std::printf("  driver: %s\n", narrow(p.pDriverName).c_str());
    // PRINTER_INFO_2W has the driver's name but not its data file, so each printer is opened to
    // ask for it. Use access is enough for that. A printer that cannot be opened ends the listing
    // with an error.
    Printer printer(name, PRINTER_ACCESS_USE);
    DWORD size = 0;
    GetPrinterDriverW(printer.get(), nullptr, 2, nullptr, 0, &size);
    std::vector<BYTE> driver(size);
    // If the driver cannot be queried, only the model line is left out and the rest of the entry
    // is still printed.
    if (size && GetPrinterDriverW(printer.get(), nullptr, 2, driver.data(), size, &size)) {
      std::printf("  model: %s\n", narrow(reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pDataFile).c_str());
    }
    std::printf("  port: %s\n", narrow(p.pPortName).c_str());
    if (p.pComment && *p.pComment) std::printf("  comment: %s\n", narrow(p.pComment).c_str());
    if (p.pLocation && *p.pLocation) std::printf("  location: %s\n", narrow(p.pLocation).c_str());
    std::printf("  status: %s\n", status_text(p.Status).c_str());
    std::printf("  jobs: %u\n", static_cast<unsigned>(p.cJobs));
    std::printf("  bidirectional: %s\n", (p.Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) ? "on" : "off");
  }
}

void add_driver(const Arguments& args) {
  std::string name = args.at(0, "driver name");
  // The paths go to the spooler as given; unlike install_model_driver, nothing is checked or added
  // here.
  install_driver(name, args.need("driver-file"), args.need("config-file"), args.need("data-file"),
                 args.get("help-file"), args.all("file"));
  std::printf("installed driver \"%s\"\n", name.c_str());
}

void list_drivers(const Arguments&) {
  DWORD needed = 0, count = 0;
  // The null environment stands for the current one. As in list_printers, the first call only asks
  // for the size.
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed && !EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) {
    fail_with("cannot list the drivers", GetLastError());
  }
  auto* drivers = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const DRIVER_INFO_3W& d = drivers[i];
    std::printf("%s\n", narrow(d.pName).c_str());
    std::printf("  driver file: %s\n", narrow(d.pDriverPath).c_str());
    std::printf("  configuration file: %s\n", narrow(d.pConfigFile).c_str());
    std::printf("  data file: %s\n", narrow(d.pDataFile).c_str());
    if (d.pHelpFile && *d.pHelpFile) std::printf("  help file: %s\n", narrow(d.pHelpFile).c_str());
    // Each step skips one name and its null, and the empty string that ends the list stops the
    // loop. For a, null, bc, null, null the steps are 2 and 3 characters. A null pointer means no
    // dependent files.
    for (const WCHAR* file = d.pDependentFiles; file && *file; file += std::char_traits<char16_t>::length(file) + 1) {
      std::printf("  dependent file: %s\n", narrow(file).c_str());
    }
  }
}

}  // namespace kemaro::admin
