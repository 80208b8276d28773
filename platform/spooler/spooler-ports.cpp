/*
 * Describes printer ports and works out where a job's bytes go for a given port name. TCP ports
 * live as registry keys and extra local ports as registry values, while built-in and USB names are
 * recognised by their spelling. delivery_target brings these sources together: the document's
 * output file comes first, then a TCP port, then a local or USB one. Nothing is kept in memory
 * between calls, so each question goes back to the registry. The name comparisons made here ignore
 * case.
 */
#include "spooler/spooler-ports.h"

#include <arpa/inet.h>

#include <algorithm>

#include "core/utf.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "spooler/spooler-store.h"
#include "win/spooler.h"

namespace kemaro::platform::spooler {
namespace {

// The local ports every machine has.
constexpr std::u16string_view kBuiltinLocalPorts[] = {
    u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:",
};

constexpr std::u16string_view kLocalMonitor = u"Local Port";
constexpr std::u16string_view kTcpMonitor = u"Standard TCP/IP Port";
constexpr std::u16string_view kUsbMonitor = u"USB Monitor";

// The values a Standard TCP/IP port keeps, as Windows' monitor names them.
struct TcpStringValue {
  std::u16string_view name;
  // Pointer to the member that holds the value, so one loop can read or write every setting as
  // config.*field.
  std::u16string TcpPortConfig::*field;
};
struct TcpDwordValue {
  std::u16string_view name;
  DWORD TcpPortConfig::*field;
};
// read_tcp_port and write_tcp_port both walk these two tables, so an entry added here is loaded
// and saved with no further code.
const TcpStringValue kTcpStrings[] = {
    {u"HostName", &TcpPortConfig::host_name},
    {u"IPAddress", &TcpPortConfig::ip_address},
    {u"SNMP Community", &TcpPortConfig::snmp_community},
    {u"Queue", &TcpPortConfig::queue},
};
const TcpDwordValue kTcpDwords[] = {
    {u"PortNumber", &TcpPortConfig::port_number},       {u"Protocol", &TcpPortConfig::protocol},
    {u"Version", &TcpPortConfig::version},              {u"SNMP Enabled", &TcpPortConfig::snmp_enabled},
    {u"SNMP Index", &TcpPortConfig::snmp_index},        {u"Double Spool", &TcpPortConfig::double_spool},
};

// Tests the spelling only: USB and exactly three digits. "usb001" passes, "USB1" and "USB001:" do
// not. Whether a device stands behind the name is left to device_node.
bool is_usb_port(std::u16string_view name) {
  if (name.size() != 6 || !equal_nocase(name.substr(0, 3), u"USB")) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool is_builtin_local_port(std::u16string_view name) {
  return std::any_of(std::begin(kBuiltinLocalPorts), std::end(kBuiltinLocalPorts),
                     [&](std::u16string_view port) { return equal_nocase(port, name); });
}

bool is_drive_path(std::u16string_view name) {
  // The size test comes first and also guards name[1] and name[2] below, which are read only when
  // `letter` is true.
  bool letter = name.size() >= 3 && ((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z'));
  // The slash is required: "C:\out.prn" passes, but "C:out.prn", which depends on the drive's
  // current directory, does not.
  return letter && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
}

bool is_dotted_quad(std::u16string_view text) {
  in_addr address{};
  return !text.empty() && inet_pton(AF_INET, to_utf8(text).c_str(), &address) == 1;
}

// The port names are the names of the values; their data is not looked at. A key that cannot be
// opened gives an empty list.
std::vector<std::u16string> registered_local_ports() {
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, kLocalPortsKey, false, key) != ERROR_SUCCESS) return {};
  std::vector<std::u16string> names;
  for (auto& value : all_values(key.get())) names.push_back(std::move(value.name));
  return names;
}

bool is_registered_local_port(std::u16string_view name) {
  auto names = registered_local_ports();
  return std::any_of(names.begin(), names.end(), [&](const std::u16string& port) { return equal_nocase(port, name); });
}

// Makes the form device_node is asked for: "lpt1:" becomes "LPT1". One trailing colon is dropped,
// and a name without one is only upper-cased.
std::u16string without_colon(std::u16string_view name) {
  std::u16string device(name);
  if (!device.empty() && device.back() == u':') device.pop_back();
  return upper_case(device);
}

std::optional<DeliveryTarget> file_target(std::u16string_view path, DWORD& error) {
  auto mapped = resolve_windows_path(path);
  if (!mapped) {
    // Has to be read straight after the failed call, before another call can replace the last
    // error.
    error = GetLastError();
    return std::nullopt;
  }
  DeliveryTarget target;
  // A path can turn out to name a device, and the job is then delivered as to a device, even when
  // the path came in as an output file.
  target.kind = mapped->device ? DeliveryTarget::Device : DeliveryTarget::File;
  target.path = mapped->path;
  target.description = std::u16string(path);
  return target;
}

std::optional<DeliveryTarget> device_target(std::u16string_view port, DWORD& error) {
  std::u16string device = without_colon(port);
  auto node = device_node(device);
  if (!node) {
    // The port name itself may be a known one; this error says that no node is configured for it.
    error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  DeliveryTarget target;
  target.kind = DeliveryTarget::Device;
  target.path = *node;
  target.description = std::u16string(port);
  return target;
}

}  // namespace

std::optional<TcpPortConfig> read_tcp_port(std::u16string_view name) {
  // A backslash separates keys in a registry path, so a file port such as "C:\out.prn" would point
  // at a nested key instead of a port.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return std::nullopt;
  RegKey key;
  if (open_key(HKEY_LOCAL_MACHINE, join_key(kTcpPortsKey, name), false, key) != ERROR_SUCCESS) return std::nullopt;
  TcpPortConfig config;
  for (const auto& value : kTcpStrings) {
    // A missing value leaves the default from TcpPortConfig in place; without "PortNumber", for
    // instance, the port stays 9100.
    if (auto text = read_string(key.get(), value.name)) config.*value.field = *text;
  }
  for (const auto& value : kTcpDwords) {
    if (auto number = read_dword(key.get(), value.name)) config.*value.field = *number;
  }
  return config;
}

// The writes are separate steps: the first failure checked in the loops ends the call with its
// status, and values written before it stay.
LONG write_tcp_port(std::u16string_view name, const TcpPortConfig& config) {
  RegKey monitor;
  LONG status = create_key(HKEY_LOCAL_MACHINE, kTcpMonitorKey, monitor);
  if (status != ERROR_SUCCESS) return status;
  write_string(monitor.get(), u"Driver", u"tcpmon.dll");
  RegKey key;
  status = create_key(HKEY_LOCAL_MACHINE, join_key(kTcpPortsKey, name), key);
  if (status != ERROR_SUCCESS) return status;
  for (const auto& value : kTcpStrings) {
    status = write_string(key.get(), value.name, config.*value.field);
    if (status != ERROR_SUCCESS) return status;
  }
  for (const auto& value : kTcpDwords) {
    status = write_dword(key.get(), value.name, config.*value.field);
    if (status != ERROR_SUCCESS) return status;
  }
  return write_string(key.get(), u"HWAddress", u"");
}

LONG delete_tcp_port(std::u16string_view name) {
  RegKey ports;
  LONG status = open_key(HKEY_LOCAL_MACHINE, kTcpPortsKey, true, ports);
  if (status != ERROR_SUCCESS) return status;
  return delete_tree(ports.get(), name);
}

// The port is recorded by the value's name alone, which is what registered_local_ports reads back,
// so the data stays empty.
LONG add_local_port(std::u16string_view name) {
  RegKey key;
  LONG status = create_key(HKEY_LOCAL_MACHINE, kLocalPortsKey, key);
  if (status != ERROR_SUCCESS) return status;
  return write_string(key.get(), name, u"");
}

LONG delete_local_port(std::u16string_view name) {
  RegKey key;
  LONG status = open_key(HKEY_LOCAL_MACHINE, kLocalPortsKey, true, key);
  if (status != ERROR_SUCCESS) return status;
  return delete_value(key.get(), name);
}

bool valid_local_port_name(std::u16string_view name) {
  if (name.empty() || name.size() >= MAX_PATH) return false;
  if (equal_nocase(name, u"FILE:") || equal_nocase(name, u"NUL:") || equal_nocase(name, u"NUL")) return true;
  // The slash test limits this line to bare device names; anything with a directory in it must
  // pass as a drive path below.
  if (dos_device_name(name) && name.find_first_of(u"\\/") == std::u16string_view::npos) return true;
  return is_drive_path(name);
}

bool port_exists(std::u16string_view name) {
  if (name.empty()) return false;
  // The built-in and USB checks need no registry access and come first; the registry is read only
  // when both fail.
  return is_builtin_local_port(name) || is_usb_port(name) || is_registered_local_port(name) ||
         read_tcp_port(name).has_value();
}

std::vector<PortEntry> all_ports() {
  std::vector<PortEntry> ports;
  auto add_local = [&](std::u16string_view name) {
    // A registered port may repeat a built-in one. The built-in names are added first, so their
    // entry and spelling win.
    bool seen = std::any_of(ports.begin(), ports.end(), [&](const PortEntry& p) { return equal_nocase(p.name, name); });
    if (!seen) {
      ports.push_back({std::u16string(name), std::u16string(kLocalMonitor), u"Local Port",
                       PORT_TYPE_WRITE | (dos_device_name(name) ? PORT_TYPE_READ : 0u)});
    }
  };
  for (auto name : kBuiltinLocalPorts) add_local(name);
  for (const auto& name : registered_local_ports()) add_local(name);
  // USB ports exist while their device does: those with a configured node.
  for (int n = 1; n <= 9; ++n) {
    // Builds USB001 to USB009, one digit after the fixed "USB00".
    std::u16string name = u"USB00" + std::u16string(1, static_cast<char16_t>(u'0' + n));
    if (device_node(name)) {
      ports.push_back({name, std::u16string(kUsbMonitor), u"Virtual printer port for USB",
                       PORT_TYPE_WRITE | PORT_TYPE_READ});
    }
  }
  RegKey tcp;
  if (open_key(HKEY_LOCAL_MACHINE, kTcpPortsKey, false, tcp) == ERROR_SUCCESS) {
    for (auto& name : subkey_names(tcp.get())) {
      ports.push_back({std::move(name), std::u16string(kTcpMonitor), u"Standard TCP/IP Port",
                       PORT_TYPE_WRITE | PORT_TYPE_READ | PORT_TYPE_NET_ATTACHED});
    }
  }
  return ports;
}

std::optional<DeliveryTarget> delivery_target(std::u16string_view port, std::u16string_view output_file,
                                              DWORD& error) {
  // Comes before any look at the port, so a job with an output file is not refused for its port.
  if (!output_file.empty()) return file_target(output_file, error);
  if (auto tcp = read_tcp_port(port)) {
    if (tcp->protocol != PROTOCOL_RAWTCP_TYPE) {
      error = ERROR_NOT_SUPPORTED;
      return std::nullopt;
    }
    // As the port monitor reads it: a dotted quad in "IPAddress", otherwise
    // the name in "HostName".
    std::u16string host = is_dotted_quad(tcp->ip_address) ? tcp->ip_address : tcp->host_name;
    // The stored number is a DWORD but the target holds 16 bits. Without the upper limit, 74636
    // would be cut to 9100 and the job sent to the wrong port.
    if (host.empty() || tcp->port_number == 0 || tcp->port_number > 65535) {
      error = ERROR_BAD_NETPATH;
      return std::nullopt;
    }
    DeliveryTarget target;
    target.kind = DeliveryTarget::Tcp;
    target.host = to_utf8(host);
    target.port = static_cast<uint16_t>(tcp->port_number);
    target.description = std::u16string(port) + u" (" + host + u":" + to_utf16(std::to_string(tcp->port_number)) + u")";
    return target;
  }
  // Stops names that only look like a device: "COM9:" gets past this point only when it is
  // registered as a local port.
  if (!port_exists(port)) {
    error = ERROR_UNKNOWN_PORT;
    return std::nullopt;
  }
  // Reached only with an empty output file, since a given one has already returned above.
  if (equal_nocase(port, u"FILE:")) {
    // Printing to FILE: needs the document's output file.
    error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  if (is_usb_port(port) || equal_nocase(port, u"NUL:") || equal_nocase(port, u"NUL") ||
      (dos_device_name(port) && port.find_first_of(u"\\/") == std::u16string_view::npos)) {
    return device_target(port, error);
  }
  if (is_drive_path(port)) return file_target(port, error);
  // Left for registered names that are neither a device nor a drive path, which give no place to
  // write to.
  error = ERROR_UNKNOWN_PORT;
  return std::nullopt;
}

}  // namespace kemaro::platform::spooler
