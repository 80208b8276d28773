// The table of value types by tag, and the decoding of each from content
// octets.
#include "value-factory.h"

#include "ber-codec.h"
#include "value-numbers.h"
#include "value-octets.h"
#include "value-oid.h"

namespace netcore {

using namespace NPmcResult;

namespace {

// Turns a type tag into a fresh value object and fills it from content octets. new_value picks the
// maker from a constant table and falls back to OtherValue for a tag without a row. decode_value
// calls it first and then hands the object to fill, which switches on the object's own type(). The
// static casts in fill hold because the table pairs each tag with the concrete class that answers
// it. The caller owns the returned object and ends it with release().
template <class T>
IPmcValue* make() {
  return new (std::nothrow) T;
}

struct TypeRow {
  uint32_t tag;
  IPmcValue* (*make)();
};
// A tag may stand in one row only: new_value scans to the end, so a second match would overwrite
// the pointer to the object made first.
constexpr TypeRow type_table[] = {
    {IPmcValue::eTagInteger, make<IntegerValue>},       {IPmcValue::eTagOctetString, make<OctetStringValue>},
    {IPmcValue::eTagNull, make<NullValue>},             {IPmcValue::eTagObjectId, make<ObjectIdValue>},
    {IPmcValue::eTagIpAddress, make<IpAddressValue>},   {IPmcValue::eTagCounter32, make<Counter32Value>},
    {IPmcValue::eTagGauge32, make<Gauge32Value>},       {IPmcValue::eTagTimeTicks, make<TimeTicksValue>},
    {IPmcValue::eTagOpaque, make<OpaqueValue>},         {IPmcValue::eTagCounter64, make<Counter64Value>},
    {IPmcValue::eTagIpEndpoint, make<IpEndpointValue>}, {IPmcValue::eTagIpxEndpoint, make<IpxEndpointValue>},
};

ECode fill(IPmcValue& value, std::span<const uint8_t> content) {
  switch (value.type()) {
    case IPmcValue::eTagInteger: {
      int32_t number;
      if (!ber::decode_integer(content, number)) return eMalformedReply;
      static_cast<IntegerValue&>(value).set_value(number);
      return eSuccess;
    }
    case IPmcValue::eTagCounter32:
    case IPmcValue::eTagGauge32:
    case IPmcValue::eTagTimeTicks: {
      uint32_t number;
      if (!ber::decode_unsigned32(content, number)) return eMalformedReply;
      // Counter32 and TimeTicks answer the Gauge32 id too, so one case serves three types. The
      // void pointer was made from an IPmcGauge32*, so it must be cast back to exactly that type.
      static_cast<IPmcGauge32*>(value.query_interface(IPmcValue::eGauge32, nullptr))->set_value(number);
      return eSuccess;
    }
    case IPmcValue::eTagCounter64: {
      uint64_t number;
      if (!ber::decode_unsigned64(content, number)) return eMalformedReply;
      static_cast<Counter64Value&>(value).set_halves(static_cast<uint32_t>(number >> 32),
                                                     static_cast<uint32_t>(number));
      return eSuccess;
    }
    case IPmcValue::eTagNull:
      return content.empty() ? eSuccess : eMalformedReply;
    case IPmcValue::eTagObjectId: {
      std::vector<uint32_t> arcs;
      if (!ber::decode_oid(content, arcs)) return eMalformedReply;
      return value.set_text(oid_text(arcs).c_str()) == eSuccess ? eSuccess : eMalformedReply;
    }
    case IPmcValue::eTagOctetString:
    case IPmcValue::eTagOpaque:
    case IPmcValue::eTagIpAddress: {
      auto* bytes = static_cast<IPmcOctetString*>(value.query_interface(IPmcValue::eOctetString, nullptr));
      ECode result = bytes->set_bytes(content.data(), static_cast<uint32_t>(content.size()));
      // A size the value refuses means bad content here, so eInvalidArgument becomes
      // eMalformedReply; other codes pass unchanged.
      return result == eInvalidArgument ? eMalformedReply : result;
    }
    default:
      return eSuccess;  // other types keep only their tag
  }
}

}  // namespace

IPmcValue* new_value(uint32_t tag, ECode* code) {
  IPmcValue* value = nullptr;
  bool known = false;
  for (const auto& row : type_table) {
    if (row.tag == tag) {
      value = row.make();
      known = true;
    }
  }
  // Tracked apart from the pointer, so that a failed allocation of a listed type ends as
  // eOutOfMemory and does not turn into an OtherValue.
  if (!known) {
    auto* other = new (std::nothrow) OtherValue;
    if (other) other->set_type(tag);
    value = other;
  }
  set_code(code, value ? eSuccess : eOutOfMemory);
  return value;
}

IPmcValue* decode_value(uint8_t tag, std::span<const uint8_t> content, ECode* code) {
  // The endpoints are this library's own types, never on the wire.
  IPmcValue* value = new_value(tag, code);
  // new_value has already stored the failure code.
  if (!value) return nullptr;
  ECode result = fill(*value, content);
  if (result != eSuccess) {
    // The object is still owned here and may be half set, so it is deleted before the caller gets
    // null.
    value->release();
    set_code(code, result);
    return nullptr;
  }
  set_code(code, eSuccess);
  return value;
}

}  // namespace netcore
