/*
 * Plays a network printer with one background thread per object. The constructor binds a listener
 * and starts the thread, which serves one connection at a time: it reads until the sender closes,
 * the configured reset point is reached or the object is being destroyed, then files the bytes as
 * one job. Finished jobs are shared with the test under a lock, while the running byte total is
 * atomic so that a test can watch it in mid-transfer. The waits for input last at most 50 ms, so
 * the stop flag is noticed soon.
 */
#include "tcp-printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

namespace romflash::testing {

namespace {

std::string random_loopback() {
  static std::mt19937 generator{std::random_device{}()};
  // The whole 127/8 block is loopback on Linux, so several printers can each use port 9100 at an
  // address of their own.
  std::uniform_int_distribution<int> part(1, 254);
  return "127." + std::to_string(part(generator)) + "." + std::to_string(part(generator)) + "." +
         std::to_string(part(generator));
}

sockaddr_in address_of(const std::string& text) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(9100);
  inet_pton(AF_INET, text.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

TcpPrinter::TcpPrinter(TcpPrinterBehaviour behaviour) : behaviour_(behaviour) {
  // A random address may be taken, so others are tried; a given address gets a single attempt.
  const int attempts = behaviour_.address.empty() ? 50 : 1;
  for (int attempt = 0; attempt < attempts && listener_ < 0; ++attempt) {
    std::string candidate = behaviour_.address.empty() ? random_loopback() : behaviour_.address;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listen so that accepted connections inherit the small buffer.
    if (behaviour_.receive_buffer)
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, &behaviour_.receive_buffer, sizeof behaviour_.receive_buffer);
    sockaddr_in a = address_of(candidate);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 8) == 0) {
      listener_ = s;
      address_ = candidate;
    } else {
      close(s);
    }
  }
  // Started last, once listener_ and address_ are set, because the thread uses the listener
  // without a lock.
  if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
}

TcpPrinter::~TcpPrinter() {
  stop_ = true;
  // The thread must have ended before the listener it polls is closed.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

void TcpPrinter::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string job;
    std::vector<char> buffer(behaviour_.read_size);
    while (!stop_) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 50) <= 0) continue;
      ssize_t n = recv(c, buffer.data(), buffer.size(), 0);
      // Zero means the sender closed and a negative value an error; either way the bytes so far
      // become a job.
      if (n <= 0) break;
      job.append(buffer.data(), static_cast<size_t>(n));
      received_ += static_cast<size_t>(n);
      if (behaviour_.reset_after && job.size() >= behaviour_.reset_after) {
        // Lingering for zero seconds makes the close below send a reset instead of a normal end of
        // connection.
        linger hard{1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        break;
      }
      if (behaviour_.read_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.read_delay_ms));
    }
    close(c);
    // The job is filed after the close, so a test that sees it knows the connection is over.
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
  }
}

std::vector<std::string> TcpPrinter::jobs() {
  std::lock_guard guard(lock_);
  return jobs_;
}

bool TcpPrinter::wait_jobs(size_t count, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(lock_);
      // Counts the jobs since the printer was created, not since this call.
      if (jobs_.size() >= count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string TcpPrinter::refusing_address() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string candidate = random_loopback();
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = address_of(candidate);
    // A successful bind shows that nobody holds the port there. The socket is closed without
    // listening, so a later connect is refused.
    bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (free) return candidate;
  }
  return "127.0.0.1";
}

}  // namespace romflash::testing
