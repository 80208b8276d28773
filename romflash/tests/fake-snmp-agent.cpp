/*
 * Answers SNMP requests over UDP from a thread of its own, with replies that can be wrong in
 * chosen ways. The constructor binds the sockets and starts the thread. For each datagram, serve()
 * cuts out the request id element, spoils it if asked, wraps it in a response and sends that back
 * to the asker. The sockets are set before the thread starts and closed after it is joined, so
 * only the stop flag and the request counter need to be atomic.
 */
#include "fake-snmp-agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace romflash::testing {

namespace {

// BER writes lengths below 128 in one byte and longer ones after a count byte: 200 becomes 81 C8,
// 300 becomes 82 01 2C. Two length bytes limit the content to 65535.
std::string element(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 0x80) {
    out += static_cast<char>(content.size());
  } else if (content.size() < 0x100) {
    out += '\x81';
    out += static_cast<char>(content.size());
  } else {
    out += '\x82';
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xff);
  }
  return out + content;
}

int bound_socket(const std::string& address) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(161);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// The request id element of a request (after version and community).
std::string request_id_of(const std::string& d) {
  size_t pos = 2;                       // message header (short form)
  pos += 3;                             // version
  if (pos + 2 > d.size()) return {};
  // With the community "public" the positions run 5, then 5 + 2 + 6 = 13, then 15 after the PDU
  // header, where the request id begins.
  pos += 2 + static_cast<unsigned char>(d[pos + 1]);  // community
  pos += 2;                             // PDU header
  if (pos + 2 > d.size()) return {};
  size_t length = static_cast<unsigned char>(d[pos + 1]);
  return d.substr(pos, 2 + length);
}

}  // namespace

std::string snmp_response(const std::string& request_id_element, int error_status, const std::string& value_element) {
  // The length 8 is given because the last byte is zero and would otherwise be taken as the end of
  // the string.
  std::string oid = element(0x06, std::string("\x2b\x06\x01\x02\x01\x01\x01\x00", 8));
  std::string bindings = element(0x30, element(0x30, oid + value_element));
  std::string status = element(0x02, std::string(1, static_cast<char>(error_status)));
  std::string pdu = element(0xA2, request_id_element + status + element(0x02, std::string(1, '\0')) + bindings);
  return element(0x30, element(0x02, std::string(1, '\0')) + element(0x04, "public") + pdu);
}

FakeSnmpAgent::FakeSnmpAgent(FakeAgentBehaviour behaviour) : behaviour_(std::move(behaviour)) {
  socket_ = bound_socket(behaviour_.listen);
  if (socket_ < 0) return;
  if (!behaviour_.reply_from.empty()) {
    reply_socket_ = bound_socket(behaviour_.reply_from);
    if (reply_socket_ < 0) {
      close(socket_);
      socket_ = -1;
      return;
    }
  }
  thread_ = std::thread([this] { serve(); });
}

FakeSnmpAgent::~FakeSnmpAgent() {
  stop_ = true;
  // The thread looks at the flag after each 50 ms poll at the latest, so the join is short.
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
  if (reply_socket_ >= 0) close(reply_socket_);
}

void FakeSnmpAgent::serve() {
  char buffer[2048];
  while (!stop_) {
    pollfd p{socket_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n <= 0) continue;
    ++requests_;
    std::string id = request_id_of(std::string(buffer, static_cast<size_t>(n)));
    // Flipping bits in the last content byte always changes the id but keeps its length, so the
    // reply still decodes.
    if (behaviour_.wrong_request_id && id.size() > 2) id.back() = static_cast<char>(id.back() ^ 0x5a);
    std::string reply = snmp_response(id, behaviour_.error_status, element(0x04, behaviour_.sys_descr));
    int out = reply_socket_ >= 0 ? reply_socket_ : socket_;
    sendto(out, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
  }
}

}  // namespace romflash::testing
