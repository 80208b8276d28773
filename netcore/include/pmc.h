// netcore3: SNMP get requests, table walks and discovery by broadcast,
// datagram sockets and a log sink, behind the exported pmc_ factories.
// Every object a factory or an operation hands out as new belongs to the
// caller, who ends it with its release operation. Interfaces list their
// virtual operations in slot order; operations no caller in the system uses
// come after the ones that are used across libraries.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "win/export.h"

namespace NPmcResult {
// The signed 32-bit result of every operation.
enum ECode : int32_t {
  eSuccess = 0,
  eFailure = -1,
  eInvalidArgument = -2,     // null pointer, value of another type, unusable address
  eOutOfMemory = -3,
  eNotSupported = -5,        // conversion or operation the object does not offer
  eIndexBeyondArcs = -7,     // arc index of an object identifier
  eEmptyObjectId = -8,       // also: a request before init
  eIndexOutOfRange = -11,
  // The engine's own codes.
  eTimeout = -100,           // no answer within the time-out and the resends
  eSocket = -101,            // the transport cannot be opened or used
  eMalformedReply = -102,    // the agent answered with a message that does not decode
  eWalkOutOfOrder = -103,    // a walk answer did not move forward
  eSnmpErrorBase = -200,     // -200 - error-status of the agent's answer
  eSnmpTooBig = -201,
  eSnmpNoSuchName = -202,
  eSnmpBadValue = -203,
  eSnmpReadOnly = -204,
  eSnmpGenErr = -205,
  eElementSequence = -401,   // element sequence that does not fit a value type
};
}  // namespace NPmcResult

namespace NPmcNetAddress {
// The transport of a datagram socket.
enum EProtocol : int32_t { eUdp = 1, eIpx = 3 };
}  // namespace NPmcNetAddress

namespace NPmcLogging {
// Lines whose level is above $PMC_LOG_LEVEL (default 4) are not written.
enum ELogLevel : int32_t { eError = 1, eWarning = 2, eInfo = 3, eDebug = 4 };
}  // namespace NPmcLogging

// ---- text ------------------------------------------------------------------
class IPmcString {
 public:
  virtual void release() = 0;
  virtual const char* text() const = 0;  // none while the string is empty
  virtual uint32_t length() const = 0;
  virtual NPmcResult::ECode set(const void* bytes, uint32_t length) = 0;  // null empties
  virtual NPmcResult::ECode set_text(const char* text) = 0;
  virtual NPmcResult::ECode append(const void* bytes, uint32_t length) = 0;
  virtual NPmcResult::ECode append_text(const char* text) = 0;
  virtual NPmcResult::ECode assign(const IPmcString* other) = 0;
  virtual bool equals(const void* bytes, uint32_t length) const = 0;
  virtual bool equals_text(const char* text) const = 0;
  virtual IPmcString* clone(NPmcResult::ECode* code) const = 0;

 protected:
  ~IPmcString() = default;
};

// ---- values ----------------------------------------------------------------
// Element sequences: the form in which values are written out and read back.
class IPmcElementSink {
 public:
  virtual NPmcResult::ECode append(uint32_t element) = 0;

 protected:
  ~IPmcElementSink() = default;
};

class IPmcElementSource {
 public:
  virtual uint32_t length() const = 0;
  virtual uint32_t at(uint32_t index, NPmcResult::ECode* code) const = 0;

 protected:
  ~IPmcElementSource() = default;
};

class IPmcValueVisitor;

class IPmcValue {
 public:
  // Tags (IPmcValue::type) and the ids query_interface answers.
  enum ETag : uint32_t {
    eTagInteger = 0x02, eTagOctetString = 0x04, eTagNull = 0x05, eTagObjectId = 0x06,
    eTagIpAddress = 0x40, eTagCounter32 = 0x41, eTagGauge32 = 0x42, eTagTimeTicks = 0x43,
    eTagOpaque = 0x44, eTagCounter64 = 0x46,
    eTagOther = 0xFF01, eTagIpEndpoint = 0xFF02, eTagIpxEndpoint = 0xFF03,
  };
  enum EInterface : uint32_t {
    eIdentity = 0xFF00, eValue = 0xF000FF00, eObjectIdBare = 6,
    eInteger = 0xF0000002, eOctetString = 0xF0000004, eNull = 0xF0000005, eObjectId = 0xF0000006,
    eIpAddress = 0xF0000040, eCounter32 = 0xF0000041, eGauge32 = 0xF0000042, eTimeTicks = 0xF0000043,
    eOpaque = 0xF0000044, eCounter64 = 0xF0000046, eOther = 0xF000FF01, eIpEndpoint = 0xF000FF02,
    eIpxEndpoint = 0xF000FF03,
  };

  virtual void release() = 0;
  virtual uint32_t type() const = 0;
  virtual void* query_interface(uint32_t interface_id, NPmcResult::ECode* code) = 0;
  // Number forms; a type without one gives all ones and -5.
  virtual int32_t as_integer(NPmcResult::ECode* code) const = 0;
  virtual uint32_t as_unsigned(NPmcResult::ECode* code) const = 0;
  // The text form as a new string; none and -3 when it cannot be allocated.
  virtual IPmcString* as_string(NPmcResult::ECode* code) const = 0;
  virtual uint64_t as_unsigned64(NPmcResult::ECode* code) const = 0;  // 0 and -5 without one
  virtual uint16_t as_unsigned16(NPmcResult::ECode* code) const = 0;  // 0xFFFF and -5 without one
  virtual IPmcValue* clone(NPmcResult::ECode* code) const = 0;
  virtual NPmcResult::ECode assign(const IPmcValue* other) = 0;  // same type only, else -2
  virtual bool equals(const IPmcValue* other) const = 0;
  virtual NPmcResult::ECode set_text(const char* text) = 0;
  virtual uint32_t encoded_size(bool raw) const = 0;
  virtual NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const = 0;
  virtual NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) = 0;
  virtual int32_t accept(IPmcValueVisitor* visitor) = 0;

 protected:
  ~IPmcValue() = default;
};

class IPmcInteger : public IPmcValue {
 public:
  virtual int32_t value() const = 0;
  virtual void set_value(int32_t value) = 0;

 protected:
  ~IPmcInteger() = default;
};

class IPmcGauge32 : public IPmcValue {
 public:
  virtual uint32_t value() const = 0;
  virtual void set_value(uint32_t value) = 0;

 protected:
  ~IPmcGauge32() = default;
};

class IPmcCounter32 : public IPmcGauge32 {
 protected:
  ~IPmcCounter32() = default;
};

class IPmcTimeTicks : public IPmcGauge32 {
 protected:
  ~IPmcTimeTicks() = default;
};

class IPmcNull : public IPmcValue {
 protected:
  ~IPmcNull() = default;
};

// A data type without a type of its own: it keeps its tag.
class IPmcOtherValue : public IPmcValue {
 public:
  virtual void set_type(uint32_t tag) = 0;

 protected:
  ~IPmcOtherValue() = default;
};

class IPmcCounter64 : public IPmcValue {
 public:
  virtual void set_value(uint32_t value) = 0;  // high half 0
  virtual void set_halves(uint32_t high, uint32_t low) = 0;
  virtual uint32_t high() const = 0;
  virtual uint32_t low() const = 0;

 protected:
  ~IPmcCounter64() = default;
};

class IPmcOctetString : public IPmcValue {
 public:
  virtual NPmcResult::ECode set_bytes(const void* bytes, uint32_t length) = 0;
  virtual const uint8_t* data(uint32_t* length) const = 0;
  virtual uint32_t byte_at(uint32_t index, NPmcResult::ECode* code) const = 0;  // all ones and -2 past the end
  virtual NPmcResult::ECode copy_to(IPmcString* buffer) const = 0;
  virtual NPmcResult::ECode append_byte(uint8_t byte) = 0;
  virtual uint32_t capacity() const = 0;

 protected:
  ~IPmcOctetString() = default;
};

class IPmcIpAddress : public IPmcOctetString {
 public:
  virtual uint32_t value() const = 0;  // the four bytes read big-endian
  virtual void set_value(uint32_t value) = 0;

 protected:
  ~IPmcIpAddress() = default;
};

class IPmcOpaque : public IPmcOctetString {
 protected:
  ~IPmcOpaque() = default;
};

class IPmcIpEndpoint : public IPmcOctetString {
 public:
  virtual uint16_t port() const = 0;
  virtual void set_port(uint16_t port) = 0;

 protected:
  ~IPmcIpEndpoint() = default;
};

class IPmcIpxEndpoint : public IPmcOctetString {
 public:
  virtual uint16_t socket_number() const = 0;
  virtual void set_socket_number(uint16_t socket) = 0;

 protected:
  ~IPmcIpxEndpoint() = default;
};

class IPmcObjectId : public IPmcValue {
 public:
  // Comparison of this identifier with a text.
  enum ECompare : uint32_t { eEqual = 0, eTextBelow = 1, eThisBelow = 2, eBefore = 3, eAfter = 4 };

  virtual const char* text() const = 0;
  virtual NPmcResult::ECode append_arc(uint32_t arc) = 0;
  virtual NPmcResult::ECode append_text(const char* arcs) = 0;
  virtual NPmcResult::ECode append(const IPmcObjectId* other) = 0;
  virtual uint32_t arc_at(uint32_t index, NPmcResult::ECode* code) const = 0;
  virtual uint32_t arc_count() const = 0;
  virtual bool is_valid() const = 0;
  virtual uint32_t compare(const char* text, NPmcResult::ECode* code) const = 0;

 protected:
  ~IPmcObjectId() = default;
};

class IPmcValueVisitor {
 public:
  virtual int32_t visit_integer(IPmcInteger* value) = 0;
  virtual int32_t visit_octet_string(IPmcOctetString* value) = 0;
  virtual int32_t visit_null(IPmcNull* value) = 0;
  virtual int32_t visit_object_id(IPmcObjectId* value) = 0;
  virtual int32_t visit_ip_address(IPmcIpAddress* value) = 0;
  virtual int32_t visit_counter32(IPmcCounter32* value) = 0;
  virtual int32_t visit_gauge32(IPmcGauge32* value) = 0;
  virtual int32_t visit_time_ticks(IPmcTimeTicks* value) = 0;
  virtual int32_t visit_opaque(IPmcOpaque* value) = 0;
  virtual int32_t visit_counter64(IPmcCounter64* value) = 0;
  virtual int32_t visit_other(IPmcOtherValue* value) = 0;
  virtual int32_t visit_ip_endpoint(IPmcIpEndpoint* value) = 0;
  virtual int32_t visit_ipx_endpoint(IPmcIpxEndpoint* value) = 0;

 protected:
  ~IPmcValueVisitor() = default;
};

// ---- rows, replies and tables --------------------------------------------------
class IPmcVarBindRow;
class IPmcSnmpResponse;

// What a table holds: rows of a walk, or replies of a discovery.
class IPmcTableItem {
 public:
  virtual IPmcVarBindRow* as_row() = 0;
  virtual IPmcSnmpResponse* as_response() = 0;

 protected:
  ~IPmcTableItem() = default;
};

class IPmcVarBindRow : public IPmcTableItem {
 public:
  // The next column as a new value (and, when asked for, its full instance
  // identifier as a new object); -11 after the last column.
  virtual NPmcResult::ECode next_column(IPmcObjectId** oid, IPmcValue** value) = 0;
  virtual uint32_t column_count() const = 0;
  virtual void rewind() = 0;

 protected:
  ~IPmcVarBindRow() = default;
};

class IPmcNetworkAddress {
 public:
  enum EProtocol : int32_t { eIp = 1, eIpx = 2 };

  // Ends an address the caller owns (from clone); a borrowed one stays.
  virtual void release() = 0;
  virtual IPmcNetworkAddress* address_value() = 0;  // the holder of the address (borrowed)
  virtual IPmcString* address_text() = 0;           // dotted or IPX text (borrowed)
  virtual EProtocol protocol() const = 0;
  virtual uint16_t port() const = 0;
  virtual IPmcNetworkAddress* clone(NPmcResult::ECode* code) const = 0;

 protected:
  ~IPmcNetworkAddress() = default;
};

class IPmcSnmpResponse : public IPmcTableItem {
 public:
  virtual IPmcNetworkAddress* source() = 0;  // borrowed
  virtual IPmcVarBindRow* bindings() = 0;    // borrowed

 protected:
  ~IPmcSnmpResponse() = default;
};

class IPmcDataTable {
 public:
  typedef uintptr_t Position;

  virtual Position begin(NPmcResult::ECode* code) = 0;
  virtual void end(Position position) = 0;
  virtual IPmcTableItem* at(Position position) = 0;  // none past the last item
  virtual void next(Position& position) = 0;
  virtual void release() = 0;
  virtual uint32_t size() const = 0;

 protected:
  ~IPmcDataTable() = default;
};

// ---- requests ------------------------------------------------------------------
class IPmcGetData {
 public:
  virtual void release() = 0;
  virtual NPmcResult::ECode set_community(const char* community) = 0;
  virtual NPmcResult::ECode init(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port,
                                 uint32_t timeout_ms, uint32_t retries, uint32_t reserved) = 0;
  virtual NPmcResult::ECode add_oid_string(const char* oid, bool scalar) = 0;
  virtual NPmcResult::ECode get_data(IPmcDataTable* table, const char* first_column) = 0;
  virtual NPmcResult::ECode get_string(char* buffer /* 256 bytes */) = 0;
  virtual NPmcResult::ECode get_integers(int32_t* values, uint32_t count) = 0;
  virtual NPmcResult::ECode get_integer(int32_t* value) = 0;
  virtual void clear_oids() = 0;

 protected:
  ~IPmcGetData() = default;
};

class IPmcFindDeviceSnmp {
 public:
  virtual void release() = 0;
  virtual NPmcResult::ECode set_community(const char* community) = 0;
  virtual NPmcResult::ECode init(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port,
                                 uint32_t timeout_ms, uint32_t retries, uint32_t reserved) = 0;
  virtual NPmcResult::ECode add_oid_string(const char* oid) = 0;
  // Sends the request and hands out a new list with one reply per sender.
  virtual NPmcResult::ECode send_broad_cast(IPmcDataTable** replies) = 0;

 protected:
  ~IPmcFindDeviceSnmp() = default;
};

class IPmcDataGramSocket {
 public:
  virtual void release() = 0;
  virtual NPmcResult::ECode set_broadcast(bool on) = 0;
  virtual NPmcResult::ECode send_to(const char* address, uint16_t port, const void* data, uint32_t length) = 0;
  // Waits up to `timeout_ms` for one datagram; -100 when none came. The
  // source buffer holds 32 bytes.
  virtual NPmcResult::ECode receive_from(void* buffer, uint32_t capacity, uint32_t timeout_ms, uint32_t* received,
                                         char* source, uint16_t* source_port) = 0;

 protected:
  ~IPmcDataGramSocket() = default;
};

// ---- exports -------------------------------------------------------------------
KEMARO_API IPmcGetData* pmc_create_get_data(NPmcResult::ECode* code);
KEMARO_API IPmcFindDeviceSnmp* pmc_create_find_device_snmp(NPmcResult::ECode* code);
KEMARO_API NPmcResult::ECode pmc_create_data_gram_socket(NPmcNetAddress::EProtocol protocol,
                                                         IPmcDataGramSocket** socket);
KEMARO_API IPmcDataTable* pmc_create_data_table(NPmcResult::ECode* code);
KEMARO_API NPmcResult::ECode pmc_log_write(const char* source, NPmcLogging::ELogLevel level, const char* format,
                                           ...) __attribute__((format(printf, 3, 4)));
