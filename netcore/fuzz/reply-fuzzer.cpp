// libFuzzer target: any datagram through the reply decoder and the value
// decoding of its bindings, as the engine reads what an agent sent.
#include <cstddef>
#include <cstdint>

#include "snmp-message.h"
#include "value-factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  netcore::SnmpMessage message;
  if (netcore::decode_message(std::span(data, size), message) != netcore::Decoded::ok) return 0;
  for (const auto& binding : message.bindings) {
    NPmcResult::ECode code = NPmcResult::eSuccess;
    IPmcValue* value = netcore::decode_value(binding.tag, binding.value, &code);
    if (!value) continue;
    if (IPmcString* text = value->as_string(nullptr)) text->release();
    value->release();
  }
  // What decodes must encode again (the agents of the tests answer this way).
  (void)netcore::encode_response(message);
  return 0;
}
