// Basic Encoding Rules (ITU-T X.690) as SNMPv1 uses them: one-byte tags,
// definite lengths (short form, or long form of up to four bytes), INTEGER,
// unsigned application types, OCTET STRING, NULL and OBJECT IDENTIFIER.
// The reader never looks past the bytes it was given: every length is
// checked against what is left.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace netcore::ber {

enum Tag : uint8_t {
  integer = 0x02,
  octet_string = 0x04,
  null = 0x05,
  object_id = 0x06,
  sequence = 0x30,
  ip_address = 0x40,
  counter32 = 0x41,
  gauge32 = 0x42,
  time_ticks = 0x43,
  opaque = 0x44,
  counter64 = 0x46,
  get_request = 0xA0,
  get_next_request = 0xA1,
  get_response = 0xA2,
};

using Bytes = std::vector<uint8_t>;

// ---- writing -----------------------------------------------------------------
void append_length(Bytes& out, size_t length);
Bytes tlv(uint8_t tag, std::span<const uint8_t> content);
Bytes encode_integer(int64_t value);         // minimal two's complement
Bytes encode_unsigned(uint64_t value);       // minimal, a leading 0 when the top bit is set
// False when the identifier cannot be encoded (fewer than two arcs, a first
// arc above 2, or a second arc of 40 and up under a first arc of 0 or 1).
bool encode_oid(std::span<const uint32_t> arcs, Bytes& content);

// ---- reading -----------------------------------------------------------------
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  // Reads one element; false for a truncated one, a length that claims more
  // than is left, an indefinite or over-long length, or a multi-byte tag.
  bool read(uint8_t& tag, std::span<const uint8_t>& content);
  // Reads one element that must carry `tag`.
  bool expect(uint8_t tag, std::span<const uint8_t>& content);
  bool at_end() const { return position_ == data_.size(); }

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

bool decode_integer(std::span<const uint8_t> content, int32_t& value);
bool decode_unsigned32(std::span<const uint8_t> content, uint32_t& value);
bool decode_unsigned64(std::span<const uint8_t> content, uint64_t& value);
bool decode_oid(std::span<const uint8_t> content, std::vector<uint32_t>& arcs);

}  // namespace netcore::ber
