// Printer drivers: AddPrinterDriverW, GetPrinterDriverW,
// GetPrinterDriverDirectoryW, EnumPrinterDriversW, DeletePrinterDriverW.
// A driver's key under ...\Environments\Windows x64\Drivers\Version-3 holds
// the names of its files; the spooler reports them as full paths in the
// version directory.
#include <cstring>

#include "core/utf.h"
#include "files/name-case.h"
#include "kemaro/platform.h"
#include "spooler/spooler-driver-files.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-store.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

// Counted in UTF-16 units without the closing 0; a name of exactly 260 is accepted.
constexpr size_t kMaxDriverName = 260;

// Ties a registry value name to the record member it fills, so that loading and saving walk the
// same table and cannot drift apart.
struct DriverStringValue {
  std::u16string_view name;
  std::u16string DriverRecord::*field;
};

// A new row is both written by AddPrinterDriverW and read by load_driver. Changing a name here
// would leave values already stored under the old one unread. The dependent files and the version
// are not plain strings and are handled beside the table.
const DriverStringValue kDriverStrings[] = {
    {u"Driver", &DriverRecord::driver_file},          {u"Configuration File", &DriverRecord::config_file},
    {u"Data File", &DriverRecord::data_file},         {u"Help File", &DriverRecord::help_file},
    {u"Monitor", &DriverRecord::monitor},             {u"Datatype", &DriverRecord::datatype},
};

// A drivers key that cannot be opened gives an empty list, so a system without drivers enumerates
// as having none.
std::vector<std::u16string> driver_names() {
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, kDriversKey, false, key) != ERROR_SUCCESS) return {};
  return subkey_names(key.get());
}

// Keeps an absent file absent; joining an empty name would report the bare directory as if it were
// a file.
std::u16string path_or_empty(std::u16string_view file_name) {
  return file_name.empty() ? std::u16string() : driver_file_path(file_name);
}

// Size of one fixed record, with 0 marking an unsupported level. Callers must turn 0 into
// ERROR_INVALID_LEVEL before packing, since fill_driver_info treats anything but 1 and 2 as level
// 3.
size_t driver_info_size(DWORD level) {
  switch (level) {
    case 1:
      return sizeof(DRIVER_INFO_1W);
    case 2:
      return sizeof(DRIVER_INFO_2W);
    case 3:
      return sizeof(DRIVER_INFO_3W);
    default:
      return 0;
  }
}

void fill_driver_info(Packer& packer, size_t index, DWORD level, const DriverRecord& driver) {
  if (level == 1) {
    packer.record<DRIVER_INFO_1W>(index)->pName = packer.text(driver.name);
    return;
  }
  // Level 3 begins with the members of level 2.
  auto* info = level == 2 ? reinterpret_cast<DRIVER_INFO_3W*>(packer.record<DRIVER_INFO_2W>(index))
                          : packer.record<DRIVER_INFO_3W>(index);
  info->cVersion = driver.version;
  info->pName = packer.text(driver.name);
  info->pEnvironment = packer.text(kEnvironment);
  info->pDriverPath = packer.text(path_or_empty(driver.driver_file));
  info->pDataFile = packer.text(path_or_empty(driver.data_file));
  info->pConfigFile = packer.text(path_or_empty(driver.config_file));
  // A level 2 record ends with the configuration file. The members below lie beyond it, so writing
  // them would overrun the space reserved for the record.
  if (level == 2) return;
  info->pHelpFile = packer.text(path_or_empty(driver.help_file));
  // A list of full paths, each ended by a 0, the list by one more.
  std::u16string dependents;
  // Each pass adds a path and its 0; the extra 0 that ends the list is left to packer.text.
  for (const auto& file : driver.dependent_files) {
    dependents += driver_file_path(file);
    dependents += u'\0';
  }
  info->pDependentFiles = packer.text(dependents);
  info->pMonitorName = packer.text(driver.monitor);
  info->pDefaultDataType = packer.text(driver.datatype);
}

// Null and empty both mean this machine. Other names are refused by the callers, even if they
// happen to name this one.
bool is_local(const WCHAR* server) { return !server || !*server; }

// Walks strings laid end to end until an empty one: for "a", 0, "bc", 0, 0 it steps 2 units, then
// 3, and stops at the last 0. The caller's list must therefore end in that extra 0, or the walk
// runs on past it.
std::vector<std::u16string> split_multi(const WCHAR* list) {
  std::vector<std::u16string> items;
  if (!list) return items;
  while (*list) {
    std::u16string_view item = wide_view(list);
    items.emplace_back(item);
    list += item.size() + 1;
  }
  return items;
}

}  // namespace

namespace kemaro::platform::spooler {

std::optional<DriverRecord> load_driver(std::u16string_view name) {
  // The name becomes part of a key path, so a backslash would reach into a subkey instead of
  // naming a driver.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, join_key(kDriversKey, name), false, key) != ERROR_SUCCESS) return std::nullopt;
  DriverRecord driver;
  driver.name = name;
  // The key's own spelling of the name.
  RegKey drivers;
  if (open_key(HKEY_LOCAL_MACHINE, kDriversKey, false, drivers) == ERROR_SUCCESS) {
    // Asked for "office laser" when the key is "Office Laser", the record carries the stored
    // spelling. DeletePrinterDriverW depends on this for its comparison and for the key it
    // removes.
    for (auto& stored : subkey_names(drivers.get())) {
      if (equal_nocase(stored, name)) driver.name = std::move(stored);
    }
  }
  const ValueSet values(key.get());
  for (const auto& value : kDriverStrings) {
    // A missing value leaves the member at the record's default, so an incomplete key still loads.
    if (auto text = values.string(value.name)) driver.*value.field = *text;
  }
  driver.dependent_files = values.multi_string(u"Dependent Files");
  if (auto version = values.dword(u"Version")) driver.version = *version;
  return driver;
}

std::u16string driver_file_path(std::u16string_view file_name) {
  return std::u16string(kDriverVersionDirectory) + u"\\" + std::u16string(file_name);
}

// Null and empty stand for the environment served here; other names are compared without regard to
// case.
bool is_our_environment(const WCHAR* environment) {
  return !environment || !*environment || equal_nocase(wide_view(environment), kEnvironment);
}

}  // namespace kemaro::platform::spooler

// Checks the arguments, then copies the files, then writes the registry. A file that cannot be
// installed thus stops the call before the driver's key is touched, though files copied before it
// remain in the driver directory.
BOOL WINAPI AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  if (!is_local(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 2 && Level != 3) return fail(ERROR_INVALID_LEVEL);
  if (!pDriverInfo) return fail(ERROR_INVALID_PARAMETER);
  if (!is_administrator()) return fail(ERROR_ACCESS_DENIED);
  DRIVER_INFO_3W info{};
  // Level 2 is a prefix of level 3, so the shorter copy leaves the help file, dependents, monitor
  // and datatype null from the initialiser, and the code below handles both levels alike.
  std::memcpy(&info, pDriverInfo, Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  std::u16string_view name = wide_view(info.pName);
  // A backslash would split the name into nested keys, and load_driver would then refuse it.
  if (name.empty() || name.size() > kMaxDriverName || name.find_first_of(u",\\") != std::u16string_view::npos) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (info.cVersion != 3) return fail(ERROR_INVALID_PARAMETER);
  if (!is_our_environment(info.pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!info.pDriverPath || !info.pDataFile || !info.pConfigFile) return fail(ERROR_INVALID_PARAMETER);

  DriverRecord driver;
  driver.name = name;
  DWORD error = ERROR_SUCCESS;
  auto install = [&](const WCHAR* source, std::u16string& recorded) {
    // A file that was not given counts as done and leaves the recorded name empty, which lets
    // optional files such as the help file pass through the same chain.
    if (!source || !*source) return true;
    auto installed = install_driver_file(wide_view(source), error);
    if (!installed) return false;
    recorded = *installed;
    return true;
  };
  // The chain stops at the first failure, so error belongs to that file.
  if (!install(info.pDriverPath, driver.driver_file) || !install(info.pDataFile, driver.data_file) ||
      !install(info.pConfigFile, driver.config_file) || !install(info.pHelpFile, driver.help_file)) {
    return fail(error);
  }
  for (const auto& dependent : split_multi(info.pDependentFiles)) {
    std::u16string recorded;
    if (!install(dependent.c_str(), recorded)) return fail(error);
    bool listed = false;
    // Compares the recorded names, not the given paths: "a.so" is recorded as "a.dll", so a later
    // "A.dll" is not listed a second time.
    for (const auto& file : driver.dependent_files) listed = listed || equal_nocase(file, recorded);
    if (!listed) driver.dependent_files.push_back(recorded);
  }
  if (info.pMonitorName) driver.monitor = wide_view(info.pMonitorName);
  // Level 2 has no datatype member, so its drivers get RAW.
  driver.datatype = info.pDefaultDataType ? std::u16string(wide_view(info.pDefaultDataType)) : u"RAW";

  // A driver added again is replaced, files and values.
  RegKey key;
  std::u16string path = join_key(kDriversKey, driver.name);
  LONG status = create_key(HKEY_LOCAL_MACHINE, path, key);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  // Empty strings are written too. Otherwise a driver added again without a help file would keep
  // the one from its earlier entry.
  for (const auto& value : kDriverStrings) {
    status = write_string(key.get(), value.name, driver.*value.field);
    if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  }
  status = write_multi_string(key.get(), u"Dependent Files", driver.dependent_files);
  if (status == ERROR_SUCCESS) status = write_dword(key.get(), u"Version", driver.version);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  return TRUE;
}

// Goes from the handle to its printer, from there to the driver name the printer holds, and loads
// that driver's record. The plain FALSE returns leave the last error to the lookup that failed.
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  size_t fixed = driver_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  // A foreign environment is reported as an unknown driver here, while the other driver calls
  // answer ERROR_INVALID_ENVIRONMENT.
  if (!is_our_environment(pEnvironment)) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  auto driver = load_driver(printer->driver);
  if (!driver) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  return pack_into(pDriverInfo, cbBuf, pcbNeeded, fixed,
                   [&](Packer& packer) { fill_driver_info(packer, 0, Level, *driver); });
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!is_local(pName)) return fail(ERROR_INVALID_NAME);
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!is_our_environment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  // The directory is created before its path is reported, even when the caller asks just for the
  // size, so the path can be used at once.
  if (!driver_top_directory()) return fail(ERROR_CANNOT_MAKE);
  DWORD needed = static_cast<DWORD>((kDriverDirectory.size() + 1) * sizeof(WCHAR));
  *pcbNeeded = needed;
  // The needed size is already stored, so a first call with no buffer fails with
  // ERROR_INSUFFICIENT_BUFFER and still learns what to allocate.
  if (!pDriverDirectory || cbBuf < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::u16string directory(kDriverDirectory);
  std::memcpy(pDriverDirectory, directory.c_str(), needed);
  return TRUE;
}

BOOL WINAPI EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!is_local(pName)) return fail(ERROR_INVALID_NAME);
  size_t fixed = driver_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  bool all = pEnvironment && equal_nocase(wide_view(pEnvironment), u"all");
  if (!all && !is_our_environment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  std::vector<DriverRecord> drivers;
  for (const auto& name : driver_names()) {
    // A driver that cannot be loaded, for example because it was deleted after the names were
    // read, is left out. The buffer size and the count below rest on the loaded records, not on
    // the names.
    if (auto driver = load_driver(name)) drivers.push_back(std::move(*driver));
  }
  BOOL ok = pack_into(pDriverInfo, cbBuf, pcbNeeded, fixed * drivers.size(), [&](Packer& packer) {
    for (size_t i = 0; i < drivers.size(); ++i) fill_driver_info(packer, i, Level, drivers[i]);
  });
  if (ok) *pcReturned = static_cast<DWORD>(drivers.size());
  // With no drivers there is nothing to pack, so a complaint about the buffer is turned into
  // success with a count of 0.
  if (!ok && drivers.empty() && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return TRUE;
  return ok;
}

BOOL WINAPI DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  if (!is_local(pName)) return fail(ERROR_INVALID_NAME);
  if (!is_our_environment(pEnvironment)) return fail(ERROR_INVALID_ENVIRONMENT);
  if (!is_administrator()) return fail(ERROR_ACCESS_DENIED);
  auto driver = load_driver(wide_view(pDriverName));
  if (!driver) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // The printers are searched before anything is removed, so a driver still in use is left whole.
  // Names are compared without regard to case, as a printer may spell its driver differently from
  // the key.
  for (const auto& name : printer_names()) {
    auto printer = load_printer(name);
    if (printer && equal_nocase(printer->driver, driver->name)) return fail(ERROR_PRINTER_DRIVER_IN_USE);
  }
  // The files stay: other drivers may share them, as on Windows.
  RegKey drivers;
  LONG status = open_key(HKEY_LOCAL_MACHINE, kDriversKey, true, drivers);
  // Removes the driver's key with whatever lies below it, using the stored spelling from
  // load_driver.
  if (status == ERROR_SUCCESS) status = delete_tree(drivers.get(), driver->name);
  if (status != ERROR_SUCCESS) return fail(static_cast<DWORD>(status));
  return TRUE;
}
