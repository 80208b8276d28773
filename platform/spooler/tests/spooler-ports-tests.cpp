// Ports: the Standard TCP/IP monitor keeps its ports where the port address
// resolver reads them; the Local Port monitor takes file paths; EnumPorts
// lists them all.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/utf.h"
#include "spooler-fixture.h"
#include "win/registry.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// The tests send commands to the port monitors over XcvMonitor handles and check the result from
// outside: port_string and port_dword read the TCP monitor's registry values directly, and
// EnumPortsW gives the combined list. A command goes from open_monitor, which needs administrator
// rights for the access asked here, to xcv, which returns the monitor's own status code. Ports
// live under one registry key per port name, so a duplicate add or a second delete is recognised
// by name. LPT1: and FILE: belong to the Local Port monitor without having been added.
constexpr char16_t kTcpPorts[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";

// Failures come back as marker texts so that callers can tell three cases apart: "(no key)" when
// the port does not exist, "(missing)" when the value cannot be read, and "" when the value is
// there but empty, as HostName is for a port made from an IP address.
std::string port_string(const std::u16string& port, const char16_t* value) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kTcpPorts) + u"\\" + port;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
  // Zero-filled so that a shorter string ends in a null even if the stored data has none. The size
  // passed is in bytes, 520 for 260 characters.
  WCHAR text[260] = {};
  DWORD size = sizeof text, type = 0;
  LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "(missing)";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  return to_utf8(wide_view(text));
}

// Returns 0xDEAD when the key or value cannot be read, which matches none of the numbers expected
// in these tests.
DWORD port_dword(const std::u16string& port, const char16_t* value) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kTcpPorts) + u"\\" + port;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xDEAD;
  DWORD number = 0, size = sizeof number, type = 0;
  LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  return status == ERROR_SUCCESS ? number : 0xDEAD;
}

HANDLE open_monitor(const char16_t* monitor, DWORD access) {
  std::u16string name = std::u16string(u",XcvMonitor ") + monitor;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  // The result is not looked at here: a refused open leaves handle null, and callers test for that
  // and then read GetLastError.
  OpenPrinterW(name.data(), &handle, &defaults);
  return handle;
}

DWORD xcv(HANDLE monitor, const char16_t* command, const void* input, DWORD size) {
  // XcvDataW reports twice: its return value says whether the call itself went through, and status
  // carries the monitor's verdict. Starting at 0xFFFF keeps a status that was never filled in from
  // passing as ERROR_SUCCESS, which is 0.
  DWORD needed = 0, status = 0xFFFF;
  EXPECT_TRUE(XcvDataW(monitor, command, static_cast<PBYTE>(const_cast<void*>(input)), size, nullptr, 0, &needed,
                       &status));
  return status;
}

TEST(SpoolerPorts, TcpPortValuesAreTheOnesTheResolverReads) {
  // Port number 0 stands for the default and reads back as 9100, while 9101 below is kept as
  // given. The form of the address decides whether IPAddress or HostName is filled; the other is
  // stored empty.
  add_tcp_port(u"IP_10.1.2.3", u"10.1.2.3", 0);
  add_tcp_port(u"printer.example", u"printer.example", 9101);
  EXPECT_EQ(port_string(u"IP_10.1.2.3", u"IPAddress"), "10.1.2.3");
  EXPECT_EQ(port_string(u"IP_10.1.2.3", u"HostName"), "");
  EXPECT_EQ(port_dword(u"IP_10.1.2.3", u"PortNumber"), 9100u);
  EXPECT_EQ(port_dword(u"IP_10.1.2.3", u"Protocol"), 1u);
  EXPECT_EQ(port_string(u"printer.example", u"IPAddress"), "");
  EXPECT_EQ(port_string(u"printer.example", u"HostName"), "printer.example");
  EXPECT_EQ(port_dword(u"printer.example", u"PortNumber"), 9101u);
  EXPECT_EQ(port_string(u"printer.example", u"SNMP Community"), "public");
  EXPECT_EQ(port_dword(u"printer.example", u"SNMP Index"), 1u);
}

TEST(SpoolerPorts, MonitorsRefuseWhatTheyCannotTake) {
  {
    AsAdministrator user(false);
    EXPECT_EQ(open_monitor(u"Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  AsAdministrator admin;
  EXPECT_EQ(open_monitor(u"No Such Monitor", SERVER_ACCESS_ADMINISTER), nullptr);
  HANDLE tcp = open_monitor(u"Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
  ASSERT_NE(tcp, nullptr);
  PORT_DATA_1 data{};
  // The sizes are bytes without the terminator: 4 characters make 8 and the 8 of the address make
  // 16. The null comes from the zero-initialised structure.
  std::memcpy(data.sztPortName, u"IP_A", 8);
  std::memcpy(data.sztHostAddress, u"10.0.0.1", 16);
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  EXPECT_EQ(xcv(tcp, u"AddPort", &data, sizeof data), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(xcv(tcp, u"AddPort", &data, sizeof data), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The name already exists by now, yet the error is about the parameter, so the structure's size
  // is checked before the name.
  EXPECT_EQ(xcv(tcp, u"AddPort", &data, sizeof data - 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The copy gets a new name so that the refusal can come from the LPR protocol and not from a
  // duplicate.
  PORT_DATA_1 lpr = data;
  std::memcpy(lpr.sztPortName, u"IP_B", 8);
  lpr.dwProtocol = PROTOCOL_LPR_TYPE;
  EXPECT_EQ(xcv(tcp, u"AddPort", &lpr, sizeof lpr), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(xcv(tcp, u"NoSuchCommand", nullptr, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DELETE_PORT_DATA_1 remove{};
  std::memcpy(remove.psztPortName, u"IP_A", 8);
  EXPECT_EQ(xcv(tcp, u"DeletePort", &remove, sizeof remove), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(port_string(u"IP_A", u"IPAddress"), "(no key)");
  EXPECT_EQ(xcv(tcp, u"DeletePort", &remove, sizeof remove), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  ClosePrinter(tcp);

  HANDLE local = open_monitor(u"Local Port", SERVER_ACCESS_ADMINISTER);
  ASSERT_NE(local, nullptr);
  // The Local Port monitor takes the bare port name instead of a structure. Here sizeof includes
  // the null: 11 characters, 22 bytes.
  const char16_t bad[] = u"not a port";
  EXPECT_EQ(xcv(local, u"AddPort", bad, sizeof bad), static_cast<DWORD>(ERROR_INVALID_NAME));
  const char16_t lpt[] = u"LPT1:";
  EXPECT_EQ(xcv(local, u"AddPort", lpt, sizeof lpt), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ClosePrinter(local);
}

TEST(SpoolerPorts, PortInUseCannotBeDeleted) {
  // These tests have no fixture to install the driver, so it is done here before the printer is
  // added.
  install_test_driver();
  add_tcp_port(u"IP_USED", u"10.0.0.2", 9100);
  add_printer(u"User Of The Port", u"IP_USED");
  AsAdministrator admin;
  HANDLE tcp = open_monitor(u"Standard TCP/IP Port", SERVER_ACCESS_ADMINISTER);
  DELETE_PORT_DATA_1 remove{};
  std::memcpy(remove.psztPortName, u"IP_USED", 14);
  EXPECT_EQ(xcv(tcp, u"DeletePort", &remove, sizeof remove), static_cast<DWORD>(ERROR_BUSY));
  ClosePrinter(tcp);
}

TEST(SpoolerPorts, EnumPortsListsEveryKind) {
  add_tcp_port(u"IP_10.1.2.3", u"10.1.2.3", 9100);
  add_local_port(windows_output_path("port.prn"));
  DWORD needed = 0, count = 0;
  // The first call has no buffer and must fail, but it sets needed to the size for the second
  // call.
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count));
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buffer.data());
  // Looking up an absent name in the map gives an empty string, so a port missing from the list
  // fails its comparison below. Extra ports left by other tests do no harm.
  std::map<std::string, std::string> monitors;
  for (DWORD i = 0; i < count; ++i) {
    monitors[to_utf8(wide_view(ports[i].pPortName))] = to_utf8(wide_view(ports[i].pMonitorName));
  }
  EXPECT_EQ(monitors["LPT1:"], "Local Port");
  EXPECT_EQ(monitors["FILE:"], "Local Port");
  EXPECT_EQ(monitors[to_utf8(windows_output_path("port.prn"))], "Local Port");
  EXPECT_EQ(monitors["IP_10.1.2.3"], "Standard TCP/IP Port");
}

}  // namespace
