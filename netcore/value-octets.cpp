// Byte buffers, text forms and element sequences of the byte-keeping types.
#include "value-octets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "value-numbers.h"

namespace netcore {

using namespace NPmcResult;

// ---- the byte buffer ---------------------------------------------------------
ECode ByteBuffer::grow(uint32_t capacity) {
  // The new block is filled before the old one is dropped, so a failed allocation leaves bytes and
  // capacity intact. The capacity asked for must be at least length_.
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[capacity]);
  if (!fresh) return eOutOfMemory;
  // An empty buffer may have no block yet, and memcpy must not get a null pointer even for zero
  // bytes.
  if (length_) std::memcpy(fresh.get(), bytes_.get(), length_);
  bytes_ = std::move(fresh);
  capacity_ = capacity;
  return eSuccess;
}

ECode ByteBuffer::set(const void* bytes, uint32_t length) {
  // Clearing resets the length alone; the block and its capacity stay for the next use.
  if (!bytes || length == 0) {
    length_ = 0;
    return eSuccess;
  }
  if (length > capacity_) {
    // Keeps the rounding below from wrapping past 32 bits.
    if (length > UINT32_MAX - 256) return eOutOfMemory;
    // Rounds up to a multiple of 128 that lies above the length: 200 gives 256, and 128 also gives
    // 256. The old content is not copied, as it is about to be replaced.
    std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[(length / 128 + 1) * 128]);
    if (!fresh) return eOutOfMemory;
    bytes_ = std::move(fresh);
    capacity_ = (length / 128 + 1) * 128;
  }
  // The source may lie inside this very buffer, where the ranges can overlap; such a source fits
  // the capacity, so the block was not replaced above.
  std::memmove(bytes_.get(), bytes, length);
  length_ = length;
  return eSuccess;
}

ECode ByteBuffer::append(uint8_t byte) {
  if (length_ == capacity_) {
    if (capacity_ > UINT32_MAX - 256) return eOutOfMemory;
    // Adds one step of 128: capacity 0 becomes 128, and 128 becomes 256.
    ECode result = grow(((capacity_ + 1) / 128 + 1) * 128);
    if (result != eSuccess) return result;
  }
  bytes_[length_++] = byte;
  return eSuccess;
}

bool ByteBuffer::same(const ByteBuffer& other) const {
  // The length test keeps memcmp away from the null pointers of empty buffers.
  return length_ == other.length_ && (length_ == 0 || std::memcmp(bytes_.get(), other.bytes_.get(), length_) == 0);
}

// ---- address texts -------------------------------------------------------------
namespace {

// Needs at least one digit and leaves p on the first character after the number, for the caller to
// check.
bool read_number(const char*& p, unsigned long limit, unsigned long& value) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    // Testing after each digit stops long input early, so with limits of 255 and 65535 the sum
    // cannot overflow.
    if (value > limit) return false;
  }
  return true;
}

// Takes exactly two digits for each byte, in either case: "0a" and "0A" both give 10. The
// terminating zero is not a hex digit, so a short text stops the loop there.
bool read_hex_bytes(const char*& p, uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned value = 0;
    for (int digit = 0; digit < 2; ++digit) {
      // p moves on before the test, so after a failure it may stand past the end of the text and
      // must not be used.
      char c = *p++;
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                             : std::tolower(c) - 'a' + 10);
    }
    bytes[i] = static_cast<uint8_t>(value);
  }
  return true;
}

bool parse_dotted_prefix(const char*& p, uint8_t bytes[4]) {
  for (int i = 0; i < 4; ++i) {
    unsigned long value;
    if (!read_number(p, 255, value)) return false;
    bytes[i] = static_cast<uint8_t>(value);
    // No separator is consumed after the fourth number, so the caller decides whether the end of
    // the text or a colon must follow.
    if (i < 3 && *p++ != '.') return false;
  }
  return true;
}

// Sink that collects elements for the fixed-size writes.
ECode write_all(IPmcElementSink* sink, std::initializer_list<uint32_t> head, const uint8_t* bytes, uint32_t count) {
  // Covers the null sink for the address and endpoint writers, which pass theirs on unchecked.
  if (!sink) return eInvalidArgument;
  for (uint32_t element : head)
    if (ECode result = sink->append(element); result != eSuccess) return result;
  for (uint32_t i = 0; i < count; ++i)
    if (ECode result = sink->append(bytes[i]); result != eSuccess) return result;
  return eSuccess;
}

// Reads `count` byte elements from `first` on; -401 for a short source or
// an element above 255.
ECode read_bytes(const IPmcElementSource& source, uint32_t first, uint32_t count, uint8_t* bytes) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t element;
    // Callers read into a local array, so a short source or an element such as 256 leaves their
    // value unchanged.
    if (!element_at(source, first + i, element) || element > 255) return eElementSequence;
    bytes[i] = static_cast<uint8_t>(element);
  }
  return eSuccess;
}

}  // namespace

bool parse_dotted(const char* text, uint8_t bytes[4]) {
  if (!text) return false;
  const char* p = text;
  return parse_dotted_prefix(p, bytes) && *p == '\0';
}

std::string format_dotted(const uint8_t bytes[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

bool parse_ipx(const char* text, uint8_t bytes[10], const char** rest) {
  if (!text) return false;
  const char* p = text;
  // The order matters, as each test starts where the one before left p: eight hex digits, a colon,
  // then twelve hex digits, as in "00000001:0a0b0c0d0e0f".
  if (!read_hex_bytes(p, bytes, 4) || *p++ != ':' || !read_hex_bytes(p, bytes + 4, 6)) return false;
  // With rest given, further text is allowed and the caller must check it; without it, the address
  // has to end the text. rest is set only on success.
  if (rest) {
    *rest = p;
    return true;
  }
  return *p == '\0';
}

std::string format_ipx(const uint8_t bytes[10]) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9]);
  return text;
}

// ---- OCTET STRING and Opaque -------------------------------------------------
template <class D, class I, uint32_t T, uint32_t O>
ECode StringLikeValue<D, I, T, O>::set_text(const char* text) {
  // The length comes from strlen, so the bytes end at the first zero, and a null text empties the
  // buffer.
  return this->buffer_.set(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

template <class D, class I, uint32_t T, uint32_t O>
ECode StringLikeValue<D, I, T, O>::write_to(IPmcElementSink* sink, bool raw) const {
  if (!sink) return eInvalidArgument;
  // The plain form puts the length in front: the bytes 97 and 98 are written as 2, 97, 98, and in
  // raw form as 97, 98.
  if (!raw)
    if (ECode result = sink->append(this->buffer_.length()); result != eSuccess) return result;
  return write_all(sink, {}, this->buffer_.data(), this->buffer_.length());
}

template <class D, class I, uint32_t T, uint32_t O>
ECode StringLikeValue<D, I, T, O>::read_from(const IPmcElementSource* source, bool raw, uint32_t count) {
  if (!source) return eInvalidArgument;
  uint32_t first = 0, wanted = count;
  if (!raw) {
    // In the plain form the first element gives the byte count and the count argument is ignored.
    if (!element_at(*source, 0, wanted)) return eElementSequence;
    first = 1;
  } else if (count == 0xFFFFFFFFu || count > source->length()) {
    // 0xFFFFFFFF asks for the whole source; a larger count than the source holds is cut to its
    // length.
    wanted = source->length();
  }
  // The bytes read stay appended, also when the sequence breaks off.
  for (uint32_t i = 0; i < wanted; ++i) {
    uint32_t element;
    if (!element_at(*source, first + i, element) || element > 255) return eElementSequence;
    // Each byte goes behind what the buffer already holds, unlike in the fixed-size types, whose
    // readers replace their content.
    if (ECode result = this->buffer_.append(static_cast<uint8_t>(element)); result != eSuccess) return result;
  }
  return eSuccess;
}

template class StringLikeValue<OctetStringValue, IPmcOctetString, IPmcValue::eTagOctetString, IPmcValue::eOctetString>;
template class StringLikeValue<OpaqueValue, IPmcOpaque, IPmcValue::eTagOpaque, IPmcValue::eOpaque>;

// ---- IpAddress ---------------------------------------------------------------
uint32_t IpAddressValue::value() const {
  const uint8_t* b = buffer_.data();
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void IpAddressValue::set_value(uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  buffer_.set(bytes, 4);
}

IPmcString* IpAddressValue::as_string(ECode* code) const { return text_answer(format_dotted(buffer_.data()), code); }

ECode IpAddressValue::set_text(const char* text) {
  uint8_t bytes[4];
  // Parsed into a local array, so a refused text leaves the stored address alone.
  if (!parse_dotted(text, bytes)) return eInvalidArgument;
  return buffer_.set(bytes, 4);
}

ECode IpAddressValue::write_to(IPmcElementSink* sink, bool raw) const {
  if (raw) return write_all(sink, {}, buffer_.data(), 4);
  return write_all(sink, {4}, buffer_.data(), 4);
}

ECode IpAddressValue::read_from(const IPmcElementSource* source, bool raw, uint32_t) {
  if (!source) return eInvalidArgument;
  uint32_t first = 0;
  if (!raw) {
    uint32_t length;
    // The length element must be exactly 4, even if more elements follow.
    if (!element_at(*source, 0, length) || length != 4) return eElementSequence;
    first = 1;
  }
  uint8_t bytes[4];
  if (ECode result = read_bytes(*source, first, 4, bytes); result != eSuccess) return result;
  return buffer_.set(bytes, 4);
}

// ---- endpoints -------------------------------------------------------------------
template <class D, class I, uint32_t T, uint32_t O, uint32_t S, uint32_t K>
ECode EndpointValue<D, I, T, O, S, K>::write_to(IPmcElementSink* sink, bool raw) const {
  // The kind K leads in both forms, and raw drops just the size S. An IP endpoint starts with 1, 6
  // in the plain form and with 1 in the raw form.
  if (raw) return write_all(sink, {K}, this->buffer_.data(), S);
  return write_all(sink, {K, S}, this->buffer_.data(), S);
}

template <class D, class I, uint32_t T, uint32_t O, uint32_t S, uint32_t K>
ECode EndpointValue<D, I, T, O, S, K>::read_from(const IPmcElementSource* source, bool raw, uint32_t) {
  if (!source) return eInvalidArgument;
  uint32_t kind;
  // The kind is checked in raw form too, so elements of an IPX endpoint (kind 5) are refused by an
  // IP endpoint (kind 1).
  if (!element_at(*source, 0, kind) || kind != K) return eElementSequence;
  uint32_t first = 1;
  if (!raw) {
    uint32_t length;
    if (!element_at(*source, 1, length) || length != S) return eElementSequence;
    first = 2;
  }
  uint8_t bytes[S];
  if (ECode result = read_bytes(*source, first, S, bytes); result != eSuccess) return result;
  return this->buffer_.set(bytes, S);
}

// The last two arguments are the size in bytes and the kind: 6 is four address bytes plus two for
// the port, and 12 is ten address bytes plus two for the socket.
template class EndpointValue<IpEndpointValue, IPmcIpEndpoint, IPmcValue::eTagIpEndpoint, IPmcValue::eIpEndpoint, 6, 1>;
template class EndpointValue<IpxEndpointValue, IPmcIpxEndpoint, IPmcValue::eTagIpxEndpoint, IPmcValue::eIpxEndpoint,
                             12, 5>;

// IP endpoint text: "a.b.c.d:port".
IPmcString* IpEndpointValue::as_string(ECode* code) const {
  return text_answer(format_dotted(buffer_.data()) + ":" + std::to_string(port()), code);
}

ECode IpEndpointValue::set_text(const char* text) {
  if (!text) return eInvalidArgument;
  const char* p = text;
  uint8_t bytes[6];
  unsigned long port;
  if (!parse_dotted_prefix(p, bytes) || *p++ != ':' || !read_number(p, 65535, port) || *p) return eInvalidArgument;
  // The port is stored high byte first: 8080 becomes 31 and 144.
  bytes[4] = static_cast<uint8_t>(port >> 8);
  bytes[5] = static_cast<uint8_t>(port);
  return buffer_.set(bytes, 6);
}

// IPX endpoint text: "nnnnnnnn:hhhhhhhhhhhh:socket".
IPmcString* IpxEndpointValue::as_string(ECode* code) const {
  return text_answer(format_ipx(buffer_.data()) + ":" + std::to_string(socket_number()), code);
}

ECode IpxEndpointValue::set_text(const char* text) {
  uint8_t bytes[12];
  const char* p = nullptr;
  unsigned long socket;
  // parse_ipx refuses a null text and sets p on success, so p is not read while null. The socket
  // is decimal, unlike the hex parts before it: 1105 is stored as 4 and 81.
  if (!parse_ipx(text, bytes, &p) || *p++ != ':' || !read_number(p, 65535, socket) || *p) return eInvalidArgument;
  bytes[10] = static_cast<uint8_t>(socket >> 8);
  bytes[11] = static_cast<uint8_t>(socket);
  return buffer_.set(bytes, 12);
}

}  // namespace netcore
