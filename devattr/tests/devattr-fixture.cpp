/*
 * Adds a raw TCP/IP port through the spooler's port monitor, which is opened for administration
 * with the test platform's administrator flag switched on beforehand.
 */
#include "devattr-fixture.h"

#include "kemaro/platform.h"

namespace devattr_test {

void AddTcpPort(const std::string& port, const std::string& host) {
  const bool was_admin = kemaro::platform::is_administrator();
  kemaro::platform::set_administrator(true);
  std::u16string name(u",XcvMonitor Standard TCP/IP Port");
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE monitor = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &monitor, &defaults)) << GetLastError();
  // Zero-filling supplies the terminators, since the loops copy only the characters.
  PORT_DATA_1 data{};
  for (size_t i = 0; i < port.size(); ++i) data.sztPortName[i] = static_cast<WCHAR>(port[i]);
  for (size_t i = 0; i < host.size(); ++i) data.sztHostAddress[i] = static_cast<WCHAR>(host[i]);
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = 9100;
  DWORD needed = 0, status = 0;
  // The return value covers the call itself; the monitor's own result for AddPort arrives in
  // status, so both are checked.
  EXPECT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(monitor);
  kemaro::platform::set_administrator(was_admin);
}

}  // namespace devattr_test
