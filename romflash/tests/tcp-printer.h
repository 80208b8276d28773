// A printer's raw port on loopback for the tests: listens on port 9100 of a
// 127.x.y.z address of its own, records every byte of each connection, and
// can read slowly or reset the connection after some bytes. BSD sockets
// inside; this header does not include the Windows headers.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace romflash::testing {

struct TcpPrinterBehaviour {
  int read_delay_ms = 0;           // pause after each read (a slow printer)
  size_t read_size = 65536;        // bytes taken per read
  size_t reset_after = 0;          // reset the connection after this many bytes (0: never)
  int receive_buffer = 0;          // SO_RCVBUF when not 0
  std::string address;             // where to listen (empty: a 127.x.y.z of its own)
};

class TcpPrinter {
 public:
  explicit TcpPrinter(TcpPrinterBehaviour behaviour = {});
  ~TcpPrinter();
  TcpPrinter(const TcpPrinter&) = delete;
  TcpPrinter& operator=(const TcpPrinter&) = delete;

  // Dotted address the printer listens on (empty when it could not bind).
  const std::string& address() const { return address_; }
  // Bytes of each connection that has ended, in order.
  std::vector<std::string> jobs();
  // Bytes taken so far over every connection.
  size_t received() const { return received_; }
  // Waits (at most `ms`) until `count` connections have ended.
  bool wait_jobs(size_t count, int ms);

  // An address in 127/8 where nothing listens on port 9100.
  static std::string refusing_address();

 private:
  void serve();

  TcpPrinterBehaviour behaviour_;
  std::string address_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> received_{0};
  std::mutex lock_;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

}  // namespace romflash::testing
