// Seeds of the reply decoder: GetResponses as agents send them, one of each
// value type the engine decodes, written with the engine's own encoder.
#include <string>

#include "ber-codec.h"
#include "kemaro/fuzzing.h"
#include "snmp-message.h"

using namespace netcore;

namespace {

// Writes a starting corpus for the fuzzer into a directory, one file per message. A table of seeds
// lists the bindings of each response; a loop wraps them in a full message and encodes it, and a
// single request is added at the end.
VarBind binding(Oid name, uint8_t tag, ber::Bytes value) { return VarBind{std::move(name), tag, std::move(value)}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The last argument is the directory; any before it are ignored.
  std::filesystem::path dir = argv[argc - 1];
  const Oid sys_descr{1, 3, 6, 1, 2, 1, 1, 1, 0};
  const Oid sys_object{1, 3, 6, 1, 2, 1, 1, 2, 0};
  const Oid sys_uptime{1, 3, 6, 1, 2, 1, 1, 3, 0};
  const Oid printer{1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 16, 1};
  ber::Bytes object;
  // Only the content bytes are produced, because a VarBind carries its tag apart from its value.
  ber::encode_oid(std::vector<uint32_t>{1, 3, 6, 1, 4, 1, 55108, 10898, 10, 1}, object);
  auto text = [](std::string s) { return ber::Bytes(s.begin(), s.end()); };

  struct Seed {
    const char* name;
    std::vector<VarBind> bindings;
    // Stays 0 unless a seed gives a status; only the last one does, with 2.
    int32_t error_status = 0;
  };
  // The numbers include edge cases: a negative integer, and 0xFFFFFFFF, whose set top bit makes
  // the encoder add a leading 0 byte.
  const Seed seeds[] = {
      {"string", {binding(sys_descr, ber::octet_string, text("VK4800QX printer"))}},
      {"object-id", {binding(sys_object, ber::object_id, object)}},
      {"numbers",
       {binding(sys_uptime, ber::time_ticks, ber::encode_unsigned(123456)),
        binding(printer, ber::integer, ber::encode_integer(-5)),
        binding(printer, ber::counter32, ber::encode_unsigned(0xFFFFFFFFu)),
        binding(printer, ber::gauge32, ber::encode_unsigned(7)),
        binding(printer, ber::counter64, ber::encode_unsigned(0x1122334455667788ull))}},
      {"address-opaque",
       {binding(printer, ber::ip_address, {192, 0, 2, 10}), binding(printer, ber::opaque, {0x9f, 0x78, 0x04, 1, 2, 3, 4})}},
      {"no-such-name", {binding(printer, ber::null, {})}, 2},
  };
  for (const auto& seed : seeds) {
    SnmpMessage message;
    message.community = "public";
    message.pdu_type = ber::get_response;
    message.request_id = 0x1234;
    message.error_status = seed.error_status;
    // Error indexes count from 1, so 1 names the seed's only binding; 0 goes with success.
    message.error_index = seed.error_status ? 1 : 0;
    message.bindings = seed.bindings;
    kemaro::fuzzing::write_seed(dir, seed.name, encode_response(message));
  }
  ber::Bytes request;
  // A request with two names differs from the responses above in its PDU type.
  encode_request(ber::get_next_request, "public", 7, {sys_descr, printer}, request);
  kemaro::fuzzing::write_seed(dir, "request", request);
  return 0;
}
