// The value types that keep bytes: OCTET STRING and Opaque (any length), and
// the fixed-size IpAddress (4), IP endpoint (6) and IPX endpoint (12).
#pragma once

#include <cstring>
#include <string>

#include "value-base.h"

namespace netcore {

// The byte buffer: grows in steps of 128 bytes; a buffer that cannot grow
// keeps its old content.
class ByteBuffer {
 public:
  // A new buffer owns nothing: data() is null, and length and capacity are 0.
  ByteBuffer() = default;
  NPmcResult::ECode set(const void* bytes, uint32_t length);
  NPmcResult::ECode append(uint8_t byte);
  NPmcResult::ECode copy_from(const ByteBuffer& other) { return set(other.data(), other.length()); }
  // The memory stays owned by the buffer. A change that replaces it leaves an earlier pointer, or
  // a view(), dangling.
  const uint8_t* data() const { return bytes_.get(); }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  bool same(const ByteBuffer& other) const;
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.get()), length_}; }

 private:
  NPmcResult::ECode grow(uint32_t capacity);
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

// Fixed = 0 for the types of any length.
template <class Derived, class Interface, uint32_t Tag, uint32_t OwnId, uint32_t Fixed>
class OctetsValue : public ValueBase<Derived, Interface> {
 public:
  OctetsValue() {
    if (Fixed) {
      // The size falls back to 1 when Fixed is 0: the branch is then not taken but is still
      // compiled, and standard C++ has no zero-length arrays.
      uint8_t zeros[Fixed ? Fixed : 1] = {};
      buffer_.set(zeros, Fixed);
    }
  }
  uint32_t type() const override { return Tag; }
  NPmcResult::ECode set_bytes(const void* bytes, uint32_t length) override {
    // Refusing null and other lengths keeps a fixed-size value at its size, which number() of the
    // endpoints relies on when it indexes the last two bytes. With Fixed 0 the test drops out and
    // the bytes go straight to the buffer.
    if (Fixed && (!bytes || length != Fixed)) return NPmcResult::eInvalidArgument;
    return buffer_.set(bytes, length);
  }
  const uint8_t* data(uint32_t* length) const override {
    if (length) *length = buffer_.length();
    return buffer_.data();
  }
  uint32_t byte_at(uint32_t index, NPmcResult::ECode* code) const override {
    if (index >= buffer_.length()) {
      set_code(code, NPmcResult::eInvalidArgument);
      // A byte is 0 to 255, so 0xFFFFFFFF can't be mistaken for one, even by a caller that passes
      // no code.
      return 0xFFFFFFFFu;
    }
    set_code(code, NPmcResult::eSuccess);
    return buffer_.data()[index];
  }
  NPmcResult::ECode copy_to(IPmcString* target) const override {
    if (!target) return NPmcResult::eInvalidArgument;
    return target->set(buffer_.data(), buffer_.length());
  }
  NPmcResult::ECode append_byte(uint8_t byte) override {
    if (Fixed) return NPmcResult::eInvalidArgument;
    return buffer_.append(byte);
  }
  uint32_t capacity() const override { return buffer_.capacity(); }

  // Each cast comes before the conversion to void*, so the pointer leads to the right base
  // subobject; the receiver must cast it back to that same interface. Types with another OwnId
  // answer to eOctetString as well, and can be used as plain byte strings.
  void* own_interface(uint32_t id) {
    if (id == OwnId) return static_cast<Interface*>(this);
    if (id == IPmcValue::eOctetString) return static_cast<IPmcOctetString*>(this);
    return nullptr;
  }
  // Passes by the length check of set_bytes(); both sides are the same Derived, so a fixed size
  // carries over.
  NPmcResult::ECode copy_from(const Derived& other) { return buffer_.copy_from(other.buffer_); }
  bool same_content(const Derived& other) const { return buffer_.same(other.buffer_); }

 protected:
  ByteBuffer buffer_;
};

// OCTET STRING and Opaque: bytes as characters; elements are the bytes,
// counted (length first) or raw.
template <class Derived, class Interface, uint32_t Tag, uint32_t OwnId>
class StringLikeValue : public OctetsValue<Derived, Interface, Tag, OwnId, 0> {
 public:
  IPmcString* as_string(NPmcResult::ECode* code) const override {
    // The base depends on template parameters, so without this-> the compiler would not look there
    // for the name.
    return this->text_answer(this->buffer_.view(), code);
  }
  NPmcResult::ECode set_text(const char* text) override;
  // The extra element is the count in front: three bytes take 3 elements raw and 4 counted.
  uint32_t encoded_size(bool raw) const override { return this->buffer_.length() + (raw ? 0 : 1); }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;
};

// Its own id is eOctetString itself, so both tests in own_interface() lead to the same interface.
class OctetStringValue final
    : public StringLikeValue<OctetStringValue, IPmcOctetString, IPmcValue::eTagOctetString, IPmcValue::eOctetString> {
 public:
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_octet_string(this); }
};

class OpaqueValue final : public StringLikeValue<OpaqueValue, IPmcOpaque, IPmcValue::eTagOpaque, IPmcValue::eOpaque> {
 public:
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_opaque(this); }
};

class IpAddressValue final
    : public OctetsValue<IpAddressValue, IPmcIpAddress, IPmcValue::eTagIpAddress, IPmcValue::eIpAddress, 4> {
 public:
  // The same 32 bits as as_unsigned(), read as signed: a value() of 0xC0A80001 gives -1062731775
  // here and 3232235521 there.
  int32_t as_integer(NPmcResult::ECode* code) const override { return answer(code, static_cast<int32_t>(value())); }
  uint32_t as_unsigned(NPmcResult::ECode* code) const override { return answer(code, value()); }
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool raw) const override { return raw ? 4 : 5; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;
  uint32_t value() const override;
  void set_value(uint32_t value) override;
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_ip_address(this); }
};

// The endpoints: an address and a 16-bit port or socket (high byte first);
// elements start with a kind element (1 IP, 5 IPX).
template <class Derived, class Interface, uint32_t Tag, uint32_t OwnId, uint32_t Size, uint32_t Kind>
class EndpointValue : public OctetsValue<Derived, Interface, Tag, OwnId, Size> {
 public:
  // The number has only 16 bits, so widening it never gives a negative result: 65535 stays 65535.
  int32_t as_integer(NPmcResult::ECode* code) const override { return this->answer(code, int32_t{number()}); }
  uint32_t as_unsigned(NPmcResult::ECode* code) const override { return this->answer(code, uint32_t{number()}); }
  uint16_t as_unsigned16(NPmcResult::ECode* code) const override { return this->answer(code, number()); }
  // One element is the kind. An IP endpoint takes 7 elements raw and 8 otherwise, an IPX endpoint
  // 13 and 14.
  uint32_t encoded_size(bool raw) const override { return Size + (raw ? 1 : 2); }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;

 protected:
  uint16_t number() const {
    const uint8_t* bytes = this->buffer_.data();
    // With Size 6, bytes 4 and 5 holding 0x1F and 0x90 give 0x1F90, port 8080. The buffer must
    // hold Size bytes, as nothing is tested here.
    return static_cast<uint16_t>((bytes[Size - 2] << 8) | bytes[Size - 1]);
  }
  // The buffer gives out its bytes read-only, so the value is copied out, its last two bytes are
  // replaced and all Size bytes are stored again; the address in front stays as it was.
  void set_number(uint16_t value) {
    uint8_t bytes[Size];
    std::memcpy(bytes, this->buffer_.data(), Size);
    bytes[Size - 2] = static_cast<uint8_t>(value >> 8);
    bytes[Size - 1] = static_cast<uint8_t>(value);
    this->buffer_.set(bytes, Size);
  }
};

class IpEndpointValue final
    : public EndpointValue<IpEndpointValue, IPmcIpEndpoint, IPmcValue::eTagIpEndpoint, IPmcValue::eIpEndpoint, 6, 1> {
 public:
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  uint16_t port() const override { return number(); }
  void set_port(uint16_t port) override { set_number(port); }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_ip_endpoint(this); }
};

// Twelve bytes: four of network and six of node, the ten that parse_ipx() works on, then two of
// socket number.
class IpxEndpointValue final : public EndpointValue<IpxEndpointValue, IPmcIpxEndpoint, IPmcValue::eTagIpxEndpoint,
                                                    IPmcValue::eIpxEndpoint, 12, 5> {
 public:
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  uint16_t socket_number() const override { return number(); }
  void set_socket_number(uint16_t socket) override { set_number(socket); }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_ipx_endpoint(this); }
};

// Dotted IPv4 text "%d.%d.%d.%d", each number 0 to 255, nothing after it.
bool parse_dotted(const char* text, uint8_t bytes[4]);
// The array bound is not enforced, since the parameter is really a pointer: the caller must supply
// four readable bytes.
std::string format_dotted(const uint8_t bytes[4]);
// IPX network and node text: 8 hexadecimal digits, ':', 12 hexadecimal digits.
bool parse_ipx(const char* text, uint8_t bytes[10], const char** rest = nullptr);
std::string format_ipx(const uint8_t bytes[10]);

}  // namespace netcore
