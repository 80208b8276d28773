// The BER codec: lengths, integers, unsigned numbers and object identifiers,
// encoded and decoded, and inputs that are cut short or lie about lengths.
#include <gtest/gtest.h>

#include "ber-codec.h"
#include "snmp-message.h"

namespace netcore {
namespace {

using ber::Bytes;

// The cases sit on both sides of each change of form: 127 is the last length to fit in one octet,
// 128 needs 0x81 in front, and 256 needs two length octets, 0x01 0x00, after 0x82.
TEST(BerLength, ShortAndLongForms) {
  struct Case {
    size_t length;
    Bytes encoded;
  };
  const Case cases[] = {
      {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x80}}, {255, {0x81, 0xFF}}, {256, {0x82, 0x01, 0x00}},
      {65536, {0x83, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes out;
    ber::append_length(out, c.length);
    EXPECT_EQ(out, c.encoded);
    // Read back through an element of that length.
    Bytes element{ber::octet_string};
    // Puts the encoded length after the tag and then exactly that many filler octets. at_end below
    // therefore shows that the reader took the whole element and nothing less.
    element.insert(element.end(), c.encoded.begin(), c.encoded.end());
    element.resize(element.size() + c.length, 'x');
    ber::Reader reader(element);
    uint8_t tag;
    std::span<const uint8_t> content;
    ASSERT_TRUE(reader.read(tag, content));
    EXPECT_EQ(content.size(), c.length);
    EXPECT_TRUE(reader.at_end());
  }
}

// read has to refuse each input by itself, before any content is used. The case with five length
// octets claims just 1 octet and has it, so it is the number of length octets that is refused
// there, not the size.
TEST(BerLength, TruncatedAndLyingElementsAreRefused) {
  const Bytes cases[] = {
      {},                               // nothing
      {0x04},                           // tag without length
      {0x04, 0x05, 'a', 'b'},           // claims 5, has 2
      {0x04, 0x81},                     // long form without its byte
      {0x04, 0x82, 0x01},               // long form cut short
      {0x04, 0x80, 'a', 0x00, 0x00},    // indefinite length
      {0x04, 0x85, 0, 0, 0, 0, 1, 'a'}, // five length bytes
      {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},  // 4 GiB claimed
      {0x1F, 0x01, 0x00},               // multi-byte tag
  };
  for (const auto& input : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    ber::Reader reader(input);
    uint8_t tag;
    std::span<const uint8_t> content;
    EXPECT_FALSE(reader.read(tag, content));
  }
}

// Content is the shortest two's complement form. 128 needs a leading 0x00, because 0x80 alone is
// -128; -129 is 0xFF 0x7F, that is -256 + 127.
TEST(BerInteger, EncodesMinimallyAndDecodesBack) {
  struct Case {
    int32_t value;
    Bytes content;
  };
  const Case cases[] = {
      {0, {0x00}},           {127, {0x7F}},           {128, {0x00, 0x80}},
      {-1, {0xFF}},          {-128, {0x80}},          {-129, {0xFF, 0x7F}},
      {256, {0x01, 0x00}},   {INT32_MAX, {0x7F, 0xFF, 0xFF, 0xFF}},
      {INT32_MIN, {0x80, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ber::encode_integer(c.value), c.content);
    int32_t back = 0;
    ASSERT_TRUE(ber::decode_integer(c.content, back));
    EXPECT_EQ(back, c.value);
  }
  int32_t value;
  // Empty content holds no number and is refused, not read as 0.
  EXPECT_FALSE(ber::decode_integer({}, value));
  const Bytes too_big{0x00, 0x80, 0x00, 0x00, 0x00};  // 2^31 does not fit
  EXPECT_FALSE(ber::decode_integer(too_big, value));
  // As long as too_big but accepted: the value decides what fits, not the count of octets.
  const Bytes padded{0xFF, 0xFF, 0xFF, 0xFF, 0xFE};  // a redundant sign byte still fits
  ASSERT_TRUE(ber::decode_integer(padded, value));
  EXPECT_EQ(value, -2);
}

// A leading 0x00 appears only when the top bit would otherwise be set: 255 takes two octets and
// UINT64_MAX nine, while 2^32 starts with 0x01 and needs none.
TEST(BerUnsigned, CountersAndGauges) {
  struct Case {
    uint64_t value;
    Bytes content;
  };
  const Case cases[] = {
      {0, {0x00}},
      {255, {0x00, 0xFF}},
      {0xFFFFFFFFu, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x100000000ull, {0x01, 0x00, 0x00, 0x00, 0x00}},
      {UINT64_MAX, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ber::encode_unsigned(c.value), c.content);
    uint64_t back = 0;
    ASSERT_TRUE(ber::decode_unsigned64(c.content, back));
    EXPECT_EQ(back, c.value);
  }
  uint32_t narrow;
  // Five octets for a 32-bit value: the leading zero must not count against the width.
  const Bytes max32{0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(ber::decode_unsigned32(max32, narrow));
  EXPECT_EQ(narrow, 0xFFFFFFFFu);
  // The result must be 4294967294; read as a signed integer, the same octets would be -2.
  const Bytes unpadded{0xFF, 0xFF, 0xFF, 0xFE};  // agents that forget the leading 0
  ASSERT_TRUE(ber::decode_unsigned32(unpadded, narrow));
  EXPECT_EQ(narrow, 0xFFFFFFFEu);
  // The same five octets in length as max32, but the value is 2^32, one past the largest that
  // fits.
  const Bytes over32{0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(ber::decode_unsigned32(over32, narrow));
}

// The first two arcs share one number, 40 times the first plus the second: 1.3 gives 43, or 0x2B.
// 2.999 gives 1079, which is 8 * 128 + 55 and so is written 0x88 0x37, the high bit meaning that
// another group follows.
TEST(BerObjectId, LargeArcsRoundTrip) {
  struct Case {
    std::vector<uint32_t> arcs;
    Bytes content;
  };
  const Case cases[] = {
      {{1, 3, 6, 1, 2, 1, 1, 2, 0}, {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x02, 0x00}},
      {{1, 3, 6, 1, 4, 1, 55108, 10898, 10, 1}, {0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xAE, 0x44, 0xD5, 0x12, 0x0A, 0x01}},
      {{1, 3, 4294967295u}, {0x2B, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
      {{2, 999}, {0x88, 0x37}},
      {{0, 0}, {0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arcs));
    Bytes content;
    ASSERT_TRUE(ber::encode_oid(c.arcs, content));
    EXPECT_EQ(content, c.content);
    std::vector<uint32_t> back;
    ASSERT_TRUE(ber::decode_oid(c.content, back));
    EXPECT_EQ(back, c.arcs);
  }
  Bytes content;
  // A lone arc has no second one to be joined with, the first arc may be at most 2, and under 0 or
  // 1 the second must stay below 40: 1.40 would come out as 80, the same as 2.0.
  EXPECT_FALSE(ber::encode_oid(std::vector<uint32_t>{1}, content));
  EXPECT_FALSE(ber::encode_oid(std::vector<uint32_t>{3, 1}, content));
  EXPECT_FALSE(ber::encode_oid(std::vector<uint32_t>{1, 40}, content));
  std::vector<uint32_t> arcs;
  // The last entry's five groups carry 0x10 shifted left by 28, which is 2^32, one more than an
  // arc can hold.
  const Bytes bad[] = {
      {},                                  // empty
      {0x2B, 0x86},                        // last group says "more"
      {0x2B, 0x80, 0x01},                  // padding group
      {0x2B, 0x90, 0x80, 0x80, 0x80, 0x00},  // an arc past 32 bits
  };
  for (const auto& input : bad) EXPECT_FALSE(ber::decode_oid(input, arcs)) << testing::PrintToString(input);
}

// Uses the public request builder and the decoder against each other, so a field written in one
// order and read in another would show up here.
TEST(SnmpMessage, RequestDecodesAsItWasBuilt) {
  Bytes datagram;
  ASSERT_TRUE(encode_request(ber::get_next_request, "public", 0x1234567, {{1, 3, 6, 1, 2, 1, 1, 5}}, datagram));
  SnmpMessage message;
  ASSERT_EQ(decode_message(datagram, message), Decoded::ok);
  EXPECT_EQ(message.community, "public");
  EXPECT_EQ(message.pdu_type, ber::get_next_request);
  EXPECT_EQ(message.request_id, 0x1234567);
  ASSERT_EQ(message.bindings.size(), 1u);
  EXPECT_EQ(message.bindings[0].name, (Oid{1, 3, 6, 1, 2, 1, 1, 5}));
  EXPECT_EQ(message.bindings[0].tag, ber::null);

  // Every cut of the datagram is refused without reading past it.
  for (size_t cut = 0; cut < datagram.size(); ++cut) {
    // The outermost length still claims the whole datagram, so even a cut that removes just the
    // last octet has to fail.
    SnmpMessage partial;
    EXPECT_NE(decode_message(std::span(datagram.data(), cut), partial), Decoded::ok) << cut;
  }
}

// The error must come from the body alone, because the engine treats such a reply as its own,
// malformed one instead of ignoring it.
TEST(SnmpMessage, BrokenBodyAfterAGoodHeaderIsTold) {
  SnmpMessage response;
  response.community = "public";
  response.request_id = 77;
  response.bindings.push_back(VarBind{{1, 3, 6, 1}, ber::integer, {0x05}});
  // The datagram ends with the value's tag, its length 1 and the content 0x05, so the length is
  // the second octet from the end. Raising it to 9 leaves the outer lengths true and the header
  // readable.
  Bytes datagram = encode_response(response);
  // Make the binding's value claim more bytes than the datagram holds.
  datagram[datagram.size() - 2] = 0x09;
  SnmpMessage decoded;
  EXPECT_EQ(decode_message(datagram, decoded), Decoded::bad_body);
  // The id survives a broken body, which is what lets exchange match the reply before it reports
  // eMalformedReply.
  EXPECT_EQ(decoded.request_id, 77);
}

}  // namespace
}  // namespace netcore
