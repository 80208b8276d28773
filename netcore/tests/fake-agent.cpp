// The scripted loopback agent (BSD sockets: this unit is the other side of
// the engine under test).
#include "fake-agent.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netcore::testing {

namespace {

// The zeroed address leaves the port at 0, so bind lets the kernel pick a free one and getsockname
// reads it back, converted to host order. A null port skips that last step.
int open_udp(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (port) *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FakeAgent::FakeAgent() {
  // Both sockets are opened before the thread starts, because run() polls socket_ from its first
  // pass.
  socket_ = open_udp(&port_);
  other_socket_ = open_udp(nullptr);
  thread_ = std::thread([this] { run(); });
}

FakeAgent::~FakeAgent() {
  // run() notices the flag after at most one 20 ms poll, or once a handler in progress returns.
  // Joining before the closes keeps the thread from polling a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(socket_);
  ::close(other_socket_);
}

void FakeAgent::set_handler(Handler handler) {
  std::lock_guard guard(lock_);
  handler_ = std::move(handler);
}

void FakeAgent::send(const sockaddr_in& to, const ber::Bytes& datagram) {
  ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeAgent::send_from_other_port(const sockaddr_in& to, const ber::Bytes& datagram) {
  ::sendto(other_socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<SnmpMessage> FakeAgent::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void FakeAgent::run() {
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    pollfd entry{socket_, POLLIN, 0};
    // The timeout bounds how long an idle agent takes to see stop_.
    if (::poll(&entry, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t received = ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (received <= 0) continue;
    SnmpMessage request;
    if (decode_message(std::span(buffer.data(), static_cast<size_t>(received)), request) != Decoded::ok) continue;
    // The handler is copied under the lock but called outside it, so it may call requests() or
    // set_handler() without deadlocking on the non-recursive mutex. The request is recorded first,
    // so a client that has its answer will find it in requests().
    Handler handler;
    {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
      handler = handler_;
    }
    if (handler) handler(*this, request, from);
  }
}

ber::Bytes response_to(const SnmpMessage& request, std::vector<VarBind> bindings, int32_t error_status,
                       int32_t error_index) {
  // Starting from a copy keeps the request's remaining fields in the response.
  SnmpMessage response = request;
  response.bindings = std::move(bindings);
  response.error_status = error_status;
  response.error_index = error_index;
  return encode_response(response);
}

VarBind integer_binding(Oid name, int32_t value) {
  return VarBind{std::move(name), ber::integer, ber::encode_integer(value)};
}

VarBind string_binding(Oid name, const std::string& text) {
  return VarBind{std::move(name), ber::octet_string, std::vector<uint8_t>(text.begin(), text.end())};
}

FakeAgent::Handler FakeAgent::serve(std::map<Oid, VarBind> objects) {
  return [objects](FakeAgent& agent, const SnmpMessage& request, const sockaddr_in& from) {
    std::vector<VarBind> answers;
    for (size_t i = 0; i < request.bindings.size(); ++i) {
      const Oid& name = request.bindings[i].name;
      // find needs the exact name, while upper_bound gives the first name strictly after it: with
      // objects 1.3.1 and 1.3.5, a next request for 1.3.1 yields 1.3.5.
      auto found = request.pdu_type == ber::get_request ? objects.find(name) : objects.upper_bound(name);
      if (found == objects.end()) {
        // One unanswerable name fails the whole request: its own bindings go back with the 1-based
        // index, so a miss at i = 0 reports 1.
        agent.send(from, response_to(request, request.bindings, 2, static_cast<int32_t>(i + 1)));
        return;
      }
      VarBind answer = found->second;
      // The map key overrides whatever name the stored binding carries.
      answer.name = found->first;
      answers.push_back(std::move(answer));
    }
    agent.send(from, response_to(request, std::move(answers)));
  };
}

}  // namespace netcore::testing
