/*
 * Brings the spooler into a known state for a test and reads back what it did. The set-up helpers
 * act through the public spooler calls, raising the caller to administrator for as long as they
 * run; the driver must be installed before a printer that uses it is added. Jobs then go through
 * print_job, and their traces are read from the queue, the spool directory, the output files or a
 * TcpListener, which collects a connection's bytes on its own thread. A failed ASSERT in a helper
 * leaves just that helper: the failure is recorded and the test goes on.
 */
#include "spooler-fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"

namespace fs = std::filesystem;
using kemaro::platform::to_utf16;
using kemaro::platform::to_utf8;

namespace spooler_test {

// The initializer reads the old standing before the body changes it. Guards can therefore be
// nested, each giving back what it found, as long as they end in reverse order.
AsAdministrator::AsAdministrator(bool admin) : previous_(kemaro::platform::is_administrator()) {
  kemaro::platform::set_administrator(admin);
}

AsAdministrator::~AsAdministrator() { kemaro::platform::set_administrator(previous_); }

// Writes a data file into the test root and installs it with the library from the build, which
// serves as driver and configuration file alike. Tests compare the text written here with the
// installed copy.
void install_test_driver() {
  AsAdministrator admin;
  fs::path data = kemaro::testing::test_root() / "TESTMODEL.DDD";
  std::ofstream(data) << "model database of the test driver";
  std::u16string driver_file = to_utf16((kemaro::testing::bin_dir() / "spooler_test_driver.so").string());
  std::u16string data_file = to_utf16(data.string());
  std::u16string name(kDriver);
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driver_file.data();
  info.pConfigFile = driver_file.data();
  info.pDataFile = data_file.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
}

// The strings are copied because PRINTER_INFO_2W takes pointers to writable text. They have to
// live until AddPrinterW returns.
void add_printer(const std::u16string& name, const std::u16string& port) {
  AsAdministrator admin;
  std::u16string printer(name), port_name(port), driver(kDriver), processor(u"winprint");
  PRINTER_INFO_2W info{};
  info.pPrinterName = printer.data();
  info.pPortName = port_name.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(handle, nullptr) << GetLastError();
  ClosePrinter(handle);
}

namespace {

// A name of the form ",XcvMonitor <monitor>" opens a port monitor instead of a printer. The handle
// asks for administer access to the server, so both callers raise their standing first.
HANDLE open_monitor(const char16_t* monitor) {
  std::u16string name = std::u16string(u",XcvMonitor ") + monitor;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE handle = nullptr;
  EXPECT_TRUE(OpenPrinterW(name.data(), &handle, &defaults)) << GetLastError();
  return handle;
}

}  // namespace

void add_local_port(const std::u16string& port) {
  AsAdministrator admin;
  HANDLE monitor = open_monitor(u"Local Port");
  std::u16string name(port);
  DWORD needed = 0, status = 0;
  // The monitor gets the port's name with its terminator, in bytes: "NUL:" is (4 + 1) * 2 = 10.
  // The return value tells whether the call went through, `status` what the monitor made of it, so
  // both are checked.
  ASSERT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(name.data()),
                       static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR)), nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(monitor);
}

void add_tcp_port(const std::u16string& port, const std::u16string& host, DWORD port_number) {
  AsAdministrator admin;
  HANDLE monitor = open_monitor(u"Standard TCP/IP Port");
  // Zeroed first, because the copies below leave out the terminators; the name and the host must
  // be shorter than their fields.
  PORT_DATA_1 data{};
  std::memcpy(data.sztPortName, port.data(), port.size() * sizeof(WCHAR));
  std::memcpy(data.sztHostAddress, host.data(), host.size() * sizeof(WCHAR));
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = port_number;
  DWORD needed = 0, status = 0;
  ASSERT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed,
                       &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(monitor);
}

HANDLE open_printer(const std::u16string& name, DWORD access) {
  std::u16string printer(name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  EXPECT_TRUE(OpenPrinterW(printer.data(), &handle, &defaults)) << GetLastError();
  return handle;
}

// A failed step is recorded but does not stop the job. EndDocPrinter's result is left to the
// caller, since some tests may expect it to fail.
BOOL print_job(HANDLE printer, const std::string& data, DWORD& error, size_t piece, const char16_t* output_file) {
  std::u16string document(u"test document"), datatype(u"RAW");
  std::u16string output = output_file ? std::u16string(output_file) : std::u16string();
  DOC_INFO_1W info{document.data(), output_file ? output.data() : nullptr, datatype.data()};
  DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
  EXPECT_NE(job, 0u) << GetLastError();
  EXPECT_TRUE(StartPagePrinter(printer));
  // `piece` must not be 0, or the loop would not advance. 10000 bytes in pieces of 4096 go out as
  // 4096, 4096 and 1808.
  for (size_t at = 0; at < data.size(); at += piece) {
    DWORD written = 0;
    DWORD count = static_cast<DWORD>(std::min(piece, data.size() - at));
    EXPECT_TRUE(WritePrinter(printer, const_cast<char*>(data.data() + at), count, &written));
    EXPECT_EQ(written, count);
  }
  EXPECT_TRUE(EndPagePrinter(printer));
  // Cleared so that `error` cannot be left over from an earlier call.
  SetLastError(ERROR_SUCCESS);
  BOOL ok = EndDocPrinter(printer);
  error = GetLastError();
  return ok;
}

// The header takes 36 bytes. After it come i * 31 mod 256, which runs through every byte value
// once in 256 steps as 31 is odd, so from 292 bytes on each value occurs. A size below 36 cuts the
// header.
std::string job_bytes(size_t size) {
  std::string data = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n";
  for (size_t i = 0; data.size() < size; ++i) data += static_cast<char>(i * 31 % 256);
  data.resize(size);
  return data;
}

std::vector<JobSeen> enum_jobs(HANDLE printer) {
  DWORD needed = 0, count = 0;
  // Asks for the size alone, so the result is not checked; a `needed` of 0 means an empty queue.
  // Up to 100 jobs are listed.
  EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  std::vector<JobSeen> jobs;
  if (!needed) return jobs;
  EXPECT_TRUE(EnumJobsW(printer, 0, 100, 1, buffer.data(), needed, &needed, &count));
  auto* info = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // Positions count from 1 and must follow the order of the list.
    EXPECT_EQ(info[i].Position, i + 1);
    jobs.push_back({info[i].JobId, info[i].Status, info[i].TotalPages,
                    to_utf8(kemaro::platform::wide_view(info[i].pDocument)),
                    info[i].pStatus ? to_utf8(kemaro::platform::wide_view(info[i].pStatus)) : ""});
  }
  return jobs;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> driver_log() {
  std::ifstream in(kemaro::platform::data_root() / "test-driver.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Also makes the directory on the Linux side, so that a job can be printed to the path at once.
std::u16string windows_output_path(const std::string& name) {
  std::filesystem::create_directories(output_file(name).parent_path());
  return u"c:\\out\\" + to_utf16(name);
}

fs::path output_file(const std::string& name) { return kemaro::testing::test_root() / "drive_c" / "out" / name; }

std::vector<fs::path> spool_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code given, a missing spool directory yields no entries instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(kemaro::testing::test_root() / "spool", ec)) {
    auto extension = entry.path().extension();
    if (extension == ".SPL" || extension == ".SHD") files.push_back(entry.path());
  }
  return files;
}

TcpListener::TcpListener(TcpPeer peer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd_, 1), 0);
  // The port was left 0 for bind, so the system picked a free one; getsockname tells which. As
  // listen has run by then, a client can connect as soon as the constructor returns.
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // `peer` is captured by copy because the parameter is gone when the constructor returns, while
  // the thread runs on.
  thread_ = std::thread([this, peer] {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    char buffer[65536];
    if (peer.chatter_ms > 0) {
      // Status bytes while the job arrives, as a talkative printer sends.
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(peer.chatter_ms);
      while (std::chrono::steady_clock::now() < until) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program.
        if (::send(client, "s", 1, MSG_NOSIGNAL) != 1) break;
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0) {
          ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
          if (got > 0) data_.append(buffer, static_cast<size_t>(got));
        }
      }
    }
    while (data_.size() < peer.read_limit) {
      // Asks for no more than is left up to the limit: with a limit of 70000, at most 65536 bytes
      // and then the remaining 4464. The loop's condition keeps the subtraction from going below
      // 0.
      ssize_t got = ::recv(client, buffer, std::min(sizeof buffer, peer.read_limit - data_.size()), 0);
      if (got <= 0) break;
      data_.append(buffer, static_cast<size_t>(got));
    }
    if (peer.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(peer.pause_ms));
    ::close(client);
  });
}

TcpListener::~TcpListener() {
  // After received() the thread is already joined. Otherwise the shutdown wakes an accept that
  // still waits for a client; a connection already accepted is not cut but waited for.
  if (thread_.joinable()) {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }
  ::close(fd_);
}

// The join must come before the read: the thread appends to `data_` without a lock. A second call
// returns the same bytes.
std::string TcpListener::received() {
  if (thread_.joinable()) thread_.join();
  return data_;
}

uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound, never listening: connections are refused
  return ntohs(address.sin_port);
}

}  // namespace spooler_test
