// Ports: add-port (Standard TCP/IP), add-local-port, delete-port, list-ports.
// Ports are added and deleted through the port monitors' XcvData channel, as
// Windows' own tools do.
#include <cstdio>
#include <cstring>

#include "admin.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace kemaro::admin {
namespace {

constexpr char16_t kTcpMonitor[] = u"Standard TCP/IP Port";
constexpr char16_t kLocalMonitor[] = u"Local Port";

// An open XcvData channel to one port monitor. A caller makes a temporary, calls run() on it, and
// the handle is closed at the end of that statement, also when run() throws.
class Monitor {
 public:
  explicit Monitor(const char16_t* monitor) {
    // The spooler takes a name such as ",XcvMonitor Local Port" as the monitor itself and not as a
    // printer. The string is a local variable because OpenPrinterW wants a writable buffer.
    std::u16string name = std::u16string(u",XcvMonitor ") + monitor;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    // When this throws, the destructor does not run, so ClosePrinter sees only handles that were
    // really opened.
    if (!OpenPrinterW(name.data(), &handle_, &defaults)) fail_with("cannot reach the port monitor", GetLastError());
  }
  ~Monitor() { ClosePrinter(handle_); }

  void run(const char16_t* command, const void* input, DWORD size, const std::string& what) {
    DWORD needed = 0, status = 0;
    // There are two results to check: the return value tells whether the call reached the monitor,
    // and status tells what the monitor made of the command.
    if (!XcvDataW(handle_, command, static_cast<PBYTE>(const_cast<void*>(input)), size, nullptr, 0, &needed,
                  &status)) {
      fail_with(what, GetLastError());
    }
    if (status != ERROR_SUCCESS) fail_with(what, status);
  }

 private:
  HANDLE handle_ = nullptr;
};

// Copies without writing a terminator, so the target must be zeroed beforehand. A text that fills
// the field is refused to leave room for the null: with a width of 4, three UTF-16 units fit and
// four do not.
void copy_fixed(WCHAR* target, size_t width, const std::string& text, const char* what) {
  std::u16string value = wide(text);
  if (value.size() >= width) throw AdminError(std::string(what) + " is too long");
  std::memcpy(target, value.data(), value.size() * sizeof(WCHAR));
}

struct PortListing {
  std::string name;
  std::string monitor;
};

// Asks for the size first, then fetches the list. The names are copied into strings because the
// structures point into the buffer, which ends with this function.
std::vector<PortListing> ports() {
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) fail_with("cannot list the ports", GetLastError());
  std::vector<PortListing> list;
  auto* info = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) list.push_back({narrow(info[i].pPortName), narrow(info[i].pMonitorName)});
  return list;
}

// Where a Standard TCP/IP port sends its jobs, as its monitor keeps it.
std::string tcp_address(const std::string& port) {
  std::u16string path =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + wide(port);
  HKEY key = nullptr;
  // A port whose key cannot be opened still gets its line in list-ports, with "?" as its address.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "?";
  auto text = [&](const char16_t* value) {
    WCHAR data[260] = {};
    // One character is held back from the size, so the zeroed array stays terminated even if the
    // stored value has no null of its own.
    DWORD size = sizeof data - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) != ERROR_SUCCESS) {
      return std::string();
    }
    return narrow(data);
  };
  std::string host = text(u"IPAddress");
  // The host name is the fallback when no IP address is stored, or an empty one.
  if (host.empty()) host = text(u"HostName");
  DWORD number = 0, size = sizeof number, type = 0;
  // The result is not checked: if the value cannot be read, number stays 0 and the address ends in
  // ":0".
  RegQueryValueExW(key, u"PortNumber", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size);
  RegCloseKey(key);
  return host + ":" + std::to_string(number);
}

}  // namespace

void add_tcp_port(const Arguments& args) {
  std::string name = args.at(0, "port name");
  std::string host = args.need("host");
  long number = std::strtol(args.get("port-number", "9100").c_str(), nullptr, 10);
  // Text that does not start with a number becomes 0 in strtol and is refused here too.
  if (number <= 0 || number > 65535) throw AdminError("--port-number must be between 1 and 65535");
  // The zeroed structure supplies the terminators that copy_fixed leaves out.
  PORT_DATA_1 data{};
  copy_fixed(data.sztPortName, MAX_PORTNAME_LEN, name, "the port name");
  copy_fixed(data.sztHostAddress, MAX_NETWORKNAME_LEN, host, "the host");
  copy_fixed(data.sztSNMPCommunity, MAX_SNMP_COMMUNITY_STR_LEN, args.get("snmp-community", "public"),
             "the SNMP community");
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = static_cast<DWORD>(number);
  data.dwSNMPEnabled = args.has("snmp") ? 1 : 0;
  data.dwSNMPDevIndex = 1;
  Monitor(kTcpMonitor).run(u"AddPort", &data, sizeof data, "cannot add the port \"" + name + "\"");
  std::printf("added port \"%s\" to %s:%ld\n", name.c_str(), host.c_str(), number);
}

void add_local_port(const Arguments& args) {
  std::string name = args.at(0, "port name");
  std::u16string port = wide(name);
  // The Local Port monitor takes the bare name, and the size is in bytes with the null included:
  // "NUL:" gives (4 + 1) * 2 = 10.
  Monitor(kLocalMonitor).run(u"AddPort", port.c_str(), static_cast<DWORD>((port.size() + 1) * sizeof(WCHAR)),
                             "cannot add the port \"" + name + "\"");
  std::printf("added port \"%s\"\n", name.c_str());
}

void delete_port(const Arguments& args) {
  std::string name = args.at(0, "port name");
  // The listing is needed to learn which monitor owns the port, since the two branches send
  // different input for DeletePort. The name is compared exactly, including case.
  for (const auto& port : ports()) {
    if (port.name != name) continue;
    std::string what = "cannot delete the port \"" + name + "\"";
    if (port.monitor == "Standard TCP/IP Port") {
      DELETE_PORT_DATA_1 data{};
      copy_fixed(data.psztPortName, MAX_PORTNAME_LEN, name, "the port name");
      data.dwVersion = 1;
      Monitor(kTcpMonitor).run(u"DeletePort", &data, sizeof data, what);
    } else {
      std::u16string wide_name = wide(name);
      Monitor(kLocalMonitor).run(u"DeletePort", wide_name.c_str(),
                                 static_cast<DWORD>((wide_name.size() + 1) * sizeof(WCHAR)), what);
    }
    std::printf("deleted port \"%s\"\n", name.c_str());
    return;
  }
  throw AdminError("no port \"" + name + "\"");
}

void list_ports(const Arguments&) {
  for (const auto& port : ports()) {
    if (port.monitor == "Standard TCP/IP Port") {
      std::printf("%s\t%s\t%s\n", port.name.c_str(), port.monitor.c_str(), tcp_address(port.name).c_str());
    } else {
      std::printf("%s\t%s\n", port.name.c_str(), port.monitor.c_str());
    }
  }
}

}  // namespace kemaro::admin
