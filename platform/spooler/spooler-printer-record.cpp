/*
 * Loads and saves printers, each as a registry key under one machine-wide parent, and keeps the
 * default printer and personal DEVMODEs under the current user's keys. Tables pair registry value
 * names with PrinterRecord members, and loading and saving walk the same tables. Reads report
 * trouble as an empty result, while writes return the registry's status. printer_names and
 * default_printer both go through load_printer, so a name it refuses is neither listed nor taken
 * as the default.
 */
#include "spooler/spooler-printer-record.h"

#include <algorithm>
#include <cstring>

#include "files/name-case.h"
#include "spooler/spooler-store.h"
#include "win/spooler.h"

namespace kemaro::platform::spooler {
namespace {

// The printer's values, as Windows names them.
struct StringValue {
  std::u16string_view name;
  std::u16string PrinterRecord::*field;
};
struct DwordValue {
  std::u16string_view name;
  DWORD PrinterRecord::*field;
};

// These names are the stored format, so changing one leaves the values of existing printers
// unread. They do not always match the member: `comment` is kept as "Description".
const StringValue kStringValues[] = {
    {u"Name", &PrinterRecord::name},
    {u"Share Name", &PrinterRecord::share_name},
    {u"Port", &PrinterRecord::port},
    {u"Printer Driver", &PrinterRecord::driver},
    {u"Description", &PrinterRecord::comment},
    {u"Location", &PrinterRecord::location},
    {u"Separator File", &PrinterRecord::separator_file},
    {u"Print Processor", &PrinterRecord::print_processor},
    {u"Datatype", &PrinterRecord::datatype},
    {u"Parameters", &PrinterRecord::parameters},
};

// The last two feed DeviceNotSelectedTimeout and TransmissionRetryTimeout in PRINTER_INFO_5.
const DwordValue kDwordValues[] = {
    {u"Attributes", &PrinterRecord::attributes},
    {u"Priority", &PrinterRecord::priority},
    {u"Default Priority", &PrinterRecord::default_priority},
    {u"StartTime", &PrinterRecord::start_time},
    {u"UntilTime", &PrinterRecord::until_time},
    {u"Status", &PrinterRecord::status},
    {u"dnsTimeout", &PrinterRecord::not_selected_timeout},
    {u"txTimeout", &PrinterRecord::retry_timeout},
};

constexpr std::u16string_view kDevModeValue = u"Default DevMode";
constexpr size_t kMaxPrinterName = 220;
constexpr std::u16string_view kUserDevModesKey = u"Printers\\DevModePerUser";

}  // namespace

std::u16string printer_key_path(std::u16string_view name) { return join_key(kPrintersKey, name); }

bool valid_printer_name(std::u16string_view name) {
  // A comma would break the "name,winspool,port" string of the default printer, which is read up
  // to its first comma. A backslash would split the name into nested registry keys.
  return !name.empty() && name.size() <= kMaxPrinterName && name.find_first_of(u",\\") == std::u16string_view::npos;
}

std::optional<PrinterRecord> load_printer(std::u16string_view name) {
  if (!valid_printer_name(name)) return std::nullopt;
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, printer_key_path(name), false, key) != ERROR_SUCCESS) return std::nullopt;
  PrinterRecord printer;
  const ValueSet values(key.get());
  for (const auto& value : kStringValues) {
    // A missing value leaves the member as PrinterRecord initialises it, so an incomplete key
    // still loads.
    if (auto text = values.string(value.name)) printer.*value.field = *text;
  }
  for (const auto& value : kDwordValues) {
    if (auto number = values.dword(value.name)) printer.*value.field = *number;
  }
  // A key without a "Name" value takes the key's own name, so a loaded printer is never nameless.
  if (printer.name.empty()) printer.name = std::u16string(name);
  // Data smaller than the structure is ignored, so a non-empty devmode here always covers a full
  // DEVMODEW.
  if (const RegValue* devmode = values.find(kDevModeValue); devmode && devmode->data.size() >= sizeof(DEVMODEW)) {
    printer.devmode = devmode->data;
  }
  return printer;
}

// With `create` false the key must already exist, so saving changes to a printer that was deleted
// meanwhile fails and does not bring it back.
LONG save_printer(const PrinterRecord& printer, bool create) {
  RegKey key;
  LONG status = create ? create_key(HKEY_LOCAL_MACHINE, printer_key_path(printer.name), key)
                       : open_key(HKEY_LOCAL_MACHINE, printer_key_path(printer.name), true, key);
  if (status != ERROR_SUCCESS) return status;
  for (const auto& value : kStringValues) {
    status = write_string(key.get(), value.name, printer.*value.field);
    if (status != ERROR_SUCCESS) return status;
  }
  for (const auto& value : kDwordValues) {
    status = write_dword(key.get(), value.name, printer.*value.field);
    if (status != ERROR_SUCCESS) return status;
  }
  if (printer.devmode.empty()) {
    // Removes an earlier DEVMODE, which the next load would otherwise return. The result is
    // ignored because there may be none to delete.
    delete_value(key.get(), kDevModeValue);
  } else {
    status = write_value(key.get(), kDevModeValue, REG_BINARY, printer.devmode);
    if (status != ERROR_SUCCESS) return status;
  }
  if (create) {
    RegKey data;
    status = create_key(key.get(), kPrinterDataKey, data);
  }
  return status;
}

// Touches the one value, so other settings changed since the caller loaded the printer are not
// overwritten by an old copy.
LONG save_printer_status(std::u16string_view name, DWORD status) {
  RegKey key;
  LONG result = open_key(HKEY_LOCAL_MACHINE, printer_key_path(name), true, key);
  if (result != ERROR_SUCCESS) return result;
  return write_dword(key.get(), u"Status", status);
}

std::vector<std::u16string> printer_names() {
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, kPrintersKey, false, key) != ERROR_SUCCESS) return {};
  std::vector<std::u16string> names;
  for (auto& name : subkey_names(key.get())) {
    // Lists the name from the record, which may differ from the key's, and skips keys that do not
    // load.
    if (auto printer = load_printer(name)) names.push_back(printer->name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return compare_nocase(a, b) < 0; });
  return names;
}

std::u16string default_printer() {
  RegKey key;
  if (open_key(HKEY_CURRENT_USER, kUserWindowsKey, false, key) != ERROR_SUCCESS) return {};
  auto device = read_string(key.get(), u"Device");
  if (!device) return {};
  // "Office,winspool,LPT1:" gives "Office". Without a comma, find returns npos and the whole
  // string is the name.
  std::u16string name = device->substr(0, device->find(u','));
  // A default left behind by a deleted printer does not count.
  return load_printer(name) ? name : std::u16string();
}

LONG set_default_printer(std::u16string_view name, std::u16string_view port) {
  RegKey key;
  LONG status = create_key(HKEY_CURRENT_USER, kUserWindowsKey, key);
  if (status != ERROR_SUCCESS) return status;
  // An empty name clears the default; the port is then ignored.
  if (name.empty()) return delete_value(key.get(), u"Device");
  std::u16string device(name);
  device += u",winspool,";
  device += port;
  return write_string(key.get(), u"Device", device);
}

std::vector<BYTE> load_user_devmode(std::u16string_view printer) {
  RegKey key;
  if (open_key(HKEY_CURRENT_USER, kUserDevModesKey, false, key) != ERROR_SUCCESS) return {};
  auto value = read_value(key.get(), printer);
  if (!value || value->type != REG_BINARY) return {};
  // A value too short to be a DEVMODE, or shorter than the size it claims,
  // is no DEVMODE: the printer's default applies.
  auto& data = value->data;
  // The fields up to dmFormName include dmSize and dmDriverExtra, so this check must come before
  // either is read.
  if (data.size() < offsetof(DEVMODEW, dmFormName)) return {};
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(data.data());
  if (devmode->dmSize < offsetof(DEVMODEW, dmFormName) || devmode->dmSize > sizeof(DEVMODEW)) return {};
  // The driver's private data follows the public part. With dmSize 220 and 100 extra bytes the
  // size is 320: a 300-byte value is refused, a 400-byte one is cut to 320.
  size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
  if (size > data.size()) return {};
  data.resize(size);
  // `data` is a reference into `value`, so a plain return would copy the bytes.
  return std::move(data);
}

LONG save_user_devmode(std::u16string_view printer, const std::vector<BYTE>& devmode) {
  RegKey key;
  // An empty DEVMODE removes the user's setting. A missing key or value already is that state, so
  // both count as success.
  if (devmode.empty()) {
    LONG status = open_key(HKEY_CURRENT_USER, kUserDevModesKey, true, key);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    status = delete_value(key.get(), printer);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
  }
  LONG status = create_key(HKEY_CURRENT_USER, kUserDevModesKey, key);
  if (status != ERROR_SUCCESS) return status;
  return write_value(key.get(), printer, REG_BINARY, devmode);
}

}  // namespace kemaro::platform::spooler
