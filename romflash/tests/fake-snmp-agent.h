// Misbehaving SNMP answerers for the discovery tests, on UDP port 161 of a
// loopback address: each answers a GetRequest with a GetResponse carrying a
// sysDescr, but can give the wrong request id, answer from another address
// or set an error status. BSD sockets inside; no Windows headers here.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace romflash::testing {

struct FakeAgentBehaviour {
  std::string listen;           // address the request goes to
  std::string reply_from;       // address the answer comes from (empty: listen)
  std::string sys_descr;
  bool wrong_request_id = false;
  int error_status = 0;
};

class FakeSnmpAgent {
 public:
  explicit FakeSnmpAgent(FakeAgentBehaviour behaviour);
  ~FakeSnmpAgent();
  bool ok() const { return socket_ >= 0; }
  int requests() const { return requests_; }

 private:
  void serve();
  FakeAgentBehaviour behaviour_;
  int socket_ = -1;
  int reply_socket_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A GetResponse datagram for sysDescr.0 (for the decoder's tests too).
std::string snmp_response(const std::string& request_id_element, int error_status, const std::string& value_element);

}  // namespace romflash::testing
