// What the spooler's tests share: a test driver installed from the build,
// printers on file or TCP ports, a loopback TCP listener standing in for a
// printer's port 9100, and small readers for files and the driver's log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "win/spooler.h"

namespace spooler_test {

// The test driver: configuration file spooler_test_driver.so from the build,
// a data file made in the test's root.
inline constexpr char16_t kDriver[] = u"Kemaro Test Driver";

// Installs the test driver (as an administrator).
void install_test_driver();

// Adds a printer on `port` with the test driver; the caller's handle
// closed. Runs as an administrator and restores the caller's standing.
void add_printer(const std::u16string& name, const std::u16string& port);

// Adds a local port (a file path, NUL:, ...) through the Local Port monitor.
void add_local_port(const std::u16string& port);
// Adds a Standard TCP/IP port to host:port_number.
void add_tcp_port(const std::u16string& port, const std::u16string& host, DWORD port_number);

// Opens a printer with the given access; fails the test when it cannot.
HANDLE open_printer(const std::u16string& name, DWORD access);

// Prints `data` as one RAW job: StartDoc, one page, WritePrinter in pieces
// of `piece` bytes, EndPage; EndDocPrinter's result is returned (its last
// error in `error`).
BOOL print_job(HANDLE printer, const std::string& data, DWORD& error, size_t piece = 4096,
               const char16_t* output_file = nullptr);

// Bytes a printer job may hold: every byte value, a PJL-like header.
std::string job_bytes(size_t size);

// A job as EnumJobsW level 1 lists it.
struct JobSeen {
  DWORD id;
  DWORD status;
  DWORD pages;
  std::string document;
  std::string status_text;
};
std::vector<JobSeen> enum_jobs(HANDLE printer);

std::string read_file(const std::filesystem::path& path);
// The lines the test driver logged.
std::vector<std::string> driver_log();

// A Windows path for a file in drive c: of the test root, and its Linux path.
std::u16string windows_output_path(const std::string& name);
std::filesystem::path output_file(const std::string& name);

std::vector<std::filesystem::path> spool_files();

// A TCP listener on 127.0.0.1 that accepts one connection and keeps every
// byte until the peer closes; or, like a faulty printer, stops reading after
// `read_limit` bytes and closes (with unread data: a reset) after a pause;
// or keeps talking back, a byte every 50 ms for `chatter_ms`, before it
// reads the end of the job.
struct TcpPeer {
  size_t read_limit = SIZE_MAX;
  int pause_ms = 0;
  int chatter_ms = 0;
};

class TcpListener {
 public:
  explicit TcpListener(TcpPeer peer = {});
  ~TcpListener();
  uint16_t port() const { return port_; }
  // Waits for the connection to end and gives what arrived.
  std::string received();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string data_;
  std::thread thread_;
};

// A loopback port on which nothing listens.
uint16_t closed_port();

// Runs the test as an administrator or a plain user for a stretch.
class AsAdministrator {
 public:
  explicit AsAdministrator(bool admin = true);
  ~AsAdministrator();

 private:
  bool previous_;
};

}  // namespace spooler_test
