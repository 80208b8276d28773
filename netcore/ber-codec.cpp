// BER encoding and bounds-checked decoding.
#include "ber-codec.h"

namespace netcore::ber {

// Writes and reads the tag, length and content elements of BER. The encoders for integers and
// object identifiers yield bare content bytes, which tlv wraps with a tag and length. In the other
// direction, Reader steps through a buffer one element at a time and hands out views of the
// content, which the decode functions turn into values. Malformed or oversized input is reported
// by a false return.
void append_length(Bytes& out, size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  // The loop collects the length bytes lowest first and they are then sent out in reverse, after a
  // byte holding their count: 300 becomes 82 01 2C.
  uint8_t bytes[sizeof(size_t)];
  int count = 0;
  for (size_t rest = length; rest; rest >>= 8) bytes[count++] = static_cast<uint8_t>(rest);
  out.push_back(static_cast<uint8_t>(0x80 | count));
  while (count) out.push_back(bytes[--count]);
}

Bytes tlv(uint8_t tag, std::span<const uint8_t> content) {
  Bytes out;
  // Room for the tag, the count byte and four length bytes; a longer length only makes the vector
  // grow.
  out.reserve(content.size() + 6);
  out.push_back(tag);
  append_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Gives the shortest two's complement form: 127 is 7F, 128 is 00 80 and -128 is 80. One byte is
// kept in any case, so 0 is 00.
Bytes encode_integer(int64_t value) {
  Bytes bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  // Drop leading bytes that only repeat the sign of the next one.
  size_t start = 0;
  while (start + 1 < bytes.size() && ((bytes[start] == 0x00 && !(bytes[start + 1] & 0x80)) ||
                                      (bytes[start] == 0xFF && (bytes[start + 1] & 0x80))))
    ++start;
  return Bytes(bytes.begin() + static_cast<long>(start), bytes.end());
}

Bytes encode_unsigned(uint64_t value) {
  Bytes bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  size_t start = 0;
  while (start + 1 < bytes.size() && bytes[start] == 0) ++start;
  Bytes out;
  // A set top bit would read as a minus sign, so a zero goes in front: 128 is 00 80, and the
  // largest values take nine bytes.
  if (bytes[start] & 0x80) out.push_back(0);
  out.insert(out.end(), bytes.begin() + static_cast<long>(start), bytes.end());
  return out;
}

namespace {

void append_base128(Bytes& out, uint64_t value) {
  // 64 bits in groups of seven need at most ten.
  uint8_t groups[10];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

}  // namespace

bool encode_oid(std::span<const uint32_t> arcs, Bytes& content) {
  // The first two arcs share one number, so under 0 and 1 the second must stay below 40, or
  // decode_oid could not split them again. A refused list leaves content unchanged.
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  content.clear();
  // Summed in 64 bits, since 80 plus a large second arc passes 32 bits. 1.3 gives 43 (2B); 2.999
  // gives 1079 (88 37).
  append_base128(content, uint64_t{arcs[0]} * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) append_base128(content, arcs[i]);
  return true;
}

// The position moves only on success, so a failed read stays at the same element, though tag may
// already be overwritten. The content is a view into the reader's data, valid no longer than that
// data.
bool Reader::read(uint8_t& tag, std::span<const uint8_t>& content) {
  size_t left = data_.size() - position_;
  if (left < 2) return false;
  tag = data_[position_];
  if ((tag & 0x1F) == 0x1F) return false;  // multi-byte tags are not SNMP's
  uint8_t first = data_[position_ + 1];
  size_t header = 2, length = first;
  if (first & 0x80) {
    size_t count = first & 0x7F;
    if (count == 0 || count > 4) return false;  // indefinite, or more than 4 GiB
    if (left < 2 + count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | data_[position_ + 2 + i];
    header += count;
  }
  // Compared with what is left, not by adding to the position, so a huge length cannot wrap
  // around. The checks above ensure that header does not exceed left.
  if (length > left - header) return false;
  content = data_.subspan(position_ + header, length);
  position_ += header + length;
  return true;
}

bool Reader::expect(uint8_t tag, std::span<const uint8_t>& content) {
  uint8_t found;
  // An element with another tag has already been passed when this returns false; there is no step
  // back.
  return read(found, content) && found == tag;
}

bool decode_integer(std::span<const uint8_t> content, int32_t& value) {
  if (content.empty() || content.size() > 8) return false;
  // The first byte carries the sign, which the shifts then keep: FF 7F starts at -1 and ends at
  // -129.
  int64_t result = static_cast<int8_t>(content[0]);
  for (size_t i = 1; i < content.size(); ++i) result = static_cast<int64_t>(static_cast<uint64_t>(result) << 8) | content[i];
  // Four bytes or fewer always fit; longer forms pass only if the value does, as 00 00 00 00 05
  // does.
  if (content.size() > 4 && (result < INT32_MIN || result > INT32_MAX)) return false;
  value = static_cast<int32_t>(result);
  return true;
}

bool decode_unsigned64(std::span<const uint8_t> content, uint64_t& value) {
  if (content.empty()) return false;
  size_t start = 0;
  while (start + 1 < content.size() && content[start] == 0) ++start;
  // Counted after the leading zeros, so the nine-byte form from encode_unsigned is accepted.
  if (content.size() - start > 8) return false;
  value = 0;
  for (size_t i = start; i < content.size(); ++i) value = (value << 8) | content[i];
  return true;
}

bool decode_unsigned32(std::span<const uint8_t> content, uint32_t& value) {
  uint64_t wide;
  if (!decode_unsigned64(content, wide) || wide > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(wide);
  return true;
}

// On failure arcs may hold the part decoded so far.
bool decode_oid(std::span<const uint8_t> content, std::vector<uint32_t>& arcs) {
  arcs.clear();
  if (content.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < content.size()) {
    if (content[i] == 0x80) return false;  // a sub-identifier with a padding group
    uint64_t value = 0;
    for (;;) {
      if (i >= content.size()) return false;  // the last group still says "more"
      uint8_t byte = content[i++];
      value = (value << 7) | (byte & 0x7F);
      // The extra 80 leaves room for the first number, which includes 40 times the top arc.
      // Checking after each group also keeps the next shift within 64 bits.
      if (value > 0xFFFFFFFFull + 80) return false;
      if (!(byte & 0x80)) break;
    }
    if (first) {
      // Undoes the folding: 39 is 0.39, 43 is 1.3, and anything from 80 up belongs to 2.
      uint32_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
      uint64_t second = value - uint64_t{top} * 40;
      if (second > 0xFFFFFFFFull) return false;
      arcs.push_back(top);
      arcs.push_back(static_cast<uint32_t>(second));
      first = false;
    } else {
      if (value > 0xFFFFFFFFull) return false;
      arcs.push_back(static_cast<uint32_t>(value));
    }
  }
  return true;
}

}  // namespace netcore::ber
