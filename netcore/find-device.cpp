// IPmcFindDeviceSnmp: one GetRequest to an address (normally the broadcast
// address), every reply until the time-out.
#include "data-table.h"
#include "request-target.h"
#include "requests.h"
#include "value-factory.h"

namespace netcore {
namespace {

using namespace NPmcResult;

// Asks one question of many agents and gathers their answers in a table. Calls to init and
// add_oid_string, in either order, must come before send_broad_cast, which collects the replies,
// decodes their bindings and hands over a new table with one response for each usable reply.
class FindDevice final : public IPmcFindDeviceSnmp {
 public:
  void release() override { delete this; }

  ECode set_community(const char* community) override {
    if (ECode result = check_community(community); result != eSuccess) return result;
    engine_.set_community(community);
    return eSuccess;
  }

  ECode init(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port, uint32_t timeout_ms,
             uint32_t retries, uint32_t) override {
    Target target;
    if (ECode result = make_target(address, protocol, port, timeout_ms, retries, target); result != eSuccess)
      return result;
    return engine_.open(target, true);
  }

  ECode add_oid_string(const char* oid) override {
    Oid name;
    if (ECode result = parse_request_oid(oid, name); result != eSuccess) return result;
    name.push_back(0);  // the scalar's instance
    // Replaces an earlier name, since a discovery asks for a single one.
    name_ = std::move(name);
    return eSuccess;
  }

  ECode send_broad_cast(IPmcDataTable** replies) override {
    if (!replies) return eInvalidArgument;
    *replies = nullptr;
    // The output is already null here, so a caller never sees an old pointer after a failure.
    if (!engine_.is_open() || name_.empty()) return eEmptyObjectId;
    std::vector<Reply> received;
    if (ECode result = engine_.collect({name_}, received); result != eSuccess) return result;
    // The table is held by a unique_ptr until the end, so an early return frees it with its
    // responses.
    std::unique_ptr<DataTable> table(new (std::nothrow) DataTable);
    if (!table) return eOutOfMemory;
    for (const auto& reply : received) {
      auto response = std::make_unique<SnmpResponse>(reply.source);
      bool usable = true;
      for (const auto& binding : reply.message.bindings) {
        ECode code = eSuccess;
        // The code is not passed on: a value that fails to decode costs only its own reply.
        ValuePtr value(decode_value(binding.tag, binding.value, &code));
        if (!value) {
          usable = false;  // a reply whose value does not decode is dropped
          break;
        }
        response->row().add(binding.name, std::move(value));
      }
      // When no reply is usable, the call still succeeds, with an empty table.
      if (usable) table->add(std::move(response));
    }
    *replies = table.release();
    return eSuccess;
  }

 private:
  SnmpEngine engine_;
  // Empty until a name has been added; send_broad_cast tests for this.
  Oid name_;
};

}  // namespace

IPmcFindDeviceSnmp* create_find_device(ECode* code) {
  auto* object = new (std::nothrow) FindDevice;
  set_code(code, object ? eSuccess : eOutOfMemory);
  return object;
}

}  // namespace netcore
