// An SNMP agent on a loopback port that the tests script: it records every
// request and answers through a handler (or not at all).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "snmp-message.h"

namespace netcore::testing {

class FakeAgent {
 public:
  using Handler = std::function<void(FakeAgent& agent, const SnmpMessage& request, const sockaddr_in& from)>;

  FakeAgent();
  ~FakeAgent();
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;

  uint16_t port() const { return port_; }
  void set_handler(Handler handler);
  // Sends from the agent's own socket, or from a second socket (another port).
  void send(const sockaddr_in& to, const ber::Bytes& datagram);
  void send_from_other_port(const sockaddr_in& to, const ber::Bytes& datagram);

  std::vector<SnmpMessage> requests() const;

  // A handler answering GetRequest and GetNextRequest from a table of
  // objects, as an SNMPv1 agent does (noSuchName with its index for a name
  // it cannot answer).
  static Handler serve(std::map<Oid, VarBind> objects);

 private:
  void run();
  int socket_ = -1, other_socket_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  Handler handler_;
  std::vector<SnmpMessage> requests_;
  std::thread thread_;
};

// A response to `request` with `bindings`.
ber::Bytes response_to(const SnmpMessage& request, std::vector<VarBind> bindings, int32_t error_status = 0,
                       int32_t error_index = 0);
VarBind integer_binding(Oid name, int32_t value);
VarBind string_binding(Oid name, const std::string& text);

}  // namespace netcore::testing
