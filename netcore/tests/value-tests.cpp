// The SNMP value model: types, interfaces, conversions, texts, byte buffers
// and element sequences.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "value-factory.h"
#include "value-numbers.h"
#include "value-octets.h"
#include "value-oid.h"

namespace netcore {
namespace {

using namespace NPmcResult;

// One deleter serves both smart pointers below, through an overload for each interface: these
// objects are given up with release(), not delete.
struct Release {
  void operator()(IPmcValue* v) const { v->release(); }
  void operator()(IPmcString* s) const { s->release(); }
};
using Value = std::unique_ptr<IPmcValue, Release>;
using String = std::unique_ptr<IPmcString, Release>;

Value make(uint32_t tag) { return Value(new_value(tag, nullptr)); }

// Copies the characters out before the string object is released on return. A null string object
// and a null text both give "", so a test that expects "" can't tell them from an empty text.
std::string text_of(const IPmcValue& value) {
  String text(value.as_string(nullptr));
  return text && text->text() ? text->text() : "";
}

// Accepts whatever is appended, so a test can compare the full sequence that write_to produced.
struct Sink final : IPmcElementSink {
  std::vector<uint32_t> elements;
  ECode append(uint32_t element) override {
    elements.push_back(element);
    return eSuccess;
  }
};

// Plays back a fixed list. Reading past its end gives 0 with eIndexOutOfRange, which is how the
// tests below simulate a sequence that stops too early.
struct Source final : IPmcElementSource {
  explicit Source(std::vector<uint32_t> e) : elements(std::move(e)) {}
  std::vector<uint32_t> elements;
  uint32_t length() const override { return static_cast<uint32_t>(elements.size()); }
  uint32_t at(uint32_t index, ECode* code) const override {
    set_code(code, index < elements.size() ? eSuccess : eIndexOutOfRange);
    return index < elements.size() ? elements[index] : 0;
  }
};

// Each row pairs a tag with the interface of its own type and, where there is one, a second
// interface it also answers: an IP address can be used as an octet string, a Counter32 as a
// Gauge32.
TEST(Values, EachTypeAnswersItsInterfaces) {
  struct Case {
    uint32_t tag;
    uint32_t own;
    uint32_t also;  // 0: none
  };
  const Case cases[] = {
      {IPmcValue::eTagInteger, IPmcValue::eInteger, 0},
      {IPmcValue::eTagOctetString, IPmcValue::eOctetString, 0},
      {IPmcValue::eTagNull, IPmcValue::eNull, 0},
      {IPmcValue::eTagObjectId, IPmcValue::eObjectId, IPmcValue::eObjectIdBare},
      {IPmcValue::eTagIpAddress, IPmcValue::eIpAddress, IPmcValue::eOctetString},
      {IPmcValue::eTagCounter32, IPmcValue::eCounter32, IPmcValue::eGauge32},
      {IPmcValue::eTagGauge32, IPmcValue::eGauge32, 0},
      {IPmcValue::eTagTimeTicks, IPmcValue::eTimeTicks, IPmcValue::eGauge32},
      {IPmcValue::eTagOpaque, IPmcValue::eOpaque, IPmcValue::eOctetString},
      {IPmcValue::eTagCounter64, IPmcValue::eCounter64, 0},
      {IPmcValue::eTagIpEndpoint, IPmcValue::eIpEndpoint, IPmcValue::eOctetString},
      {IPmcValue::eTagIpxEndpoint, IPmcValue::eIpxEndpoint, IPmcValue::eOctetString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    Value value = make(c.tag);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type(), c.tag);
    for (uint32_t id : {uint32_t{IPmcValue::eIdentity}, uint32_t{IPmcValue::eValue}, c.own})
      EXPECT_NE(value->query_interface(id, nullptr), nullptr) << std::hex << id;
    if (c.also) EXPECT_NE(value->query_interface(c.also, nullptr), nullptr);
    ECode code = eSuccess;
    // Picks an interface that the type must refuse. eInteger does for each row but the integer
    // one, which is asked for eCounter64 instead.
    uint32_t foreign = c.tag == IPmcValue::eTagInteger ? IPmcValue::eCounter64 : IPmcValue::eInteger;
    EXPECT_EQ(value->query_interface(foreign, &code), nullptr);
    EXPECT_EQ(code, eNotSupported);
  }
  Value other = make(0x47);  // a tag without a type of its own
  EXPECT_EQ(other->type(), 0x47u);
  EXPECT_NE(other->query_interface(IPmcValue::eOther, nullptr), nullptr);
}

TEST(Values, AssignAndEqualsNeedTheSameType) {
  Value counter = make(IPmcValue::eTagCounter32), gauge = make(IPmcValue::eTagGauge32);
  // Counter32 answers the Gauge32 interface, yet assign still refuses it: the types must match,
  // not just the interfaces.
  EXPECT_EQ(gauge->assign(counter.get()), eInvalidArgument);
  EXPECT_EQ(gauge->assign(nullptr), eInvalidArgument);
  EXPECT_FALSE(gauge->equals(nullptr));
  Value null_a = make(IPmcValue::eTagNull), null_b = make(IPmcValue::eTagNull);
  EXPECT_TRUE(null_a->equals(null_b.get()));
  // Values with tags of this kind are compared by tag as well, so 0x47 and 0x48 differ even when
  // neither has been given content.
  Value other_a = make(0x47), other_b = make(0x47), other_c = make(0x48);
  EXPECT_TRUE(other_a->equals(other_b.get()));
  EXPECT_FALSE(other_a->equals(other_c.get()));
  Value text = make(IPmcValue::eTagOctetString);
  ASSERT_EQ(text->set_text("abc"), eSuccess);
  Value copy(text->clone(nullptr));
  EXPECT_TRUE(copy->equals(text.get()));
  EXPECT_EQ(text_of(*copy), "abc");
}

// The refused conversions give -1 or all one bits, except the 64-bit one, which gives 0. Those are
// also legal results, so a caller has to look at the code to tell a refusal from a value.
TEST(Values, ConversionsATypeDoesNotOfferHaveFixedAnswers) {
  Value text = make(IPmcValue::eTagOctetString);
  ECode code = eSuccess;
  EXPECT_EQ(text->as_integer(&code), -1);
  EXPECT_EQ(code, eNotSupported);
  EXPECT_EQ(text->as_unsigned(&code), 0xFFFFFFFFu);
  EXPECT_EQ(text->as_unsigned64(&code), 0u);
  EXPECT_EQ(text->as_unsigned16(&code), 0xFFFF);
  EXPECT_EQ(code, eNotSupported);
  Value integer = make(IPmcValue::eTagInteger);
  ASSERT_EQ(integer->set_text("-42"), eSuccess);
  EXPECT_EQ(integer->as_integer(&code), -42);
  // The code still held eNotSupported from the calls above, so this also shows that a successful
  // conversion writes it.
  EXPECT_EQ(code, eSuccess);
  EXPECT_EQ(text_of(*integer), "-42");
}

TEST(Values, TextForms) {
  struct Case {
    uint32_t tag;
    const char* text;
    ECode result;
    const char* shown;  // null: as given
  };
  // Several rows sit on either side of a limit: 2147483647 is the largest signed 32-bit number,
  // 4294967295 the largest unsigned one, and 18446744073709551616 is 2 to the 64th, one more than
  // a Counter64 can hold. An empty Counter64 text is accepted and shown as 0. Object identifiers
  // refuse leading zeros and empty arcs, but a lone 0 arc is fine.
  const Case cases[] = {
      {IPmcValue::eTagInteger, "2147483647", eSuccess, nullptr},
      {IPmcValue::eTagInteger, "2147483648", eInvalidArgument, nullptr},
      {IPmcValue::eTagInteger, "12a", eInvalidArgument, nullptr},
      {IPmcValue::eTagGauge32, "4294967295", eSuccess, nullptr},
      {IPmcValue::eTagGauge32, "-1", eInvalidArgument, nullptr},
      {IPmcValue::eTagCounter64, "4294967296", eSuccess, nullptr},
      {IPmcValue::eTagCounter64, "", eSuccess, "0"},
      {IPmcValue::eTagCounter64, "18446744073709551616", eInvalidArgument, nullptr},
      {IPmcValue::eTagCounter64, "1 2", eInvalidArgument, nullptr},
      {IPmcValue::eTagIpAddress, "192.0.2.1", eSuccess, nullptr},
      {IPmcValue::eTagIpAddress, "192.0.2.256", eInvalidArgument, nullptr},
      {IPmcValue::eTagIpAddress, "192.0.2", eInvalidArgument, nullptr},
      {IPmcValue::eTagIpEndpoint, "127.0.0.1:161", eSuccess, nullptr},
      {IPmcValue::eTagIpEndpoint, "127.0.0.1:65536", eInvalidArgument, nullptr},
      {IPmcValue::eTagIpxEndpoint, "0000abcd:00a0c9123456:36879", eSuccess, nullptr},
      {IPmcValue::eTagIpxEndpoint, "0000abcd:00a0c912345:1", eInvalidArgument, nullptr},
      {IPmcValue::eTagObjectId, "1.3.6.1.10", eSuccess, nullptr},
      {IPmcValue::eTagObjectId, "", eSuccess, nullptr},
      {IPmcValue::eTagObjectId, "1.03.6", eInvalidArgument, nullptr},
      {IPmcValue::eTagObjectId, "1..3", eInvalidArgument, nullptr},
      {IPmcValue::eTagObjectId, ".1.3", eInvalidArgument, nullptr},
      {IPmcValue::eTagObjectId, "1.3.", eInvalidArgument, nullptr},
      {IPmcValue::eTagObjectId, "1.0.3", eSuccess, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.text);
    Value value = make(c.tag);
    EXPECT_EQ(value->set_text(c.text), c.result);
    // Accepted text must come back unchanged unless the row names another form. Refused rows check
    // only the result code.
    if (c.result == eSuccess) EXPECT_EQ(text_of(*value), c.shown ? c.shown : c.text);
  }
  Value counter = make(IPmcValue::eTagCounter64);
  counter->set_text("4294967296");
  auto* c64 = static_cast<IPmcCounter64*>(counter->query_interface(IPmcValue::eCounter64, nullptr));
  // 4294967296 is 1 * 2^32 + 0, so the high half is 1 and the low half 0.
  EXPECT_EQ(c64->high(), 1u);
  EXPECT_EQ(c64->low(), 0u);
  Value address = make(IPmcValue::eTagIpAddress);
  address->set_text("10.0.0.1");
  // The first three numbers are valid and only the last is out of range, so this would catch a
  // parser that stores bytes before it has checked them all.
  EXPECT_EQ(address->set_text("10.0.0.256"), eInvalidArgument);
  EXPECT_EQ(text_of(*address), "10.0.0.1");  // the old bytes stay
  EXPECT_EQ(address->as_unsigned(nullptr), 0x0A000001u);
  Value endpoint = make(IPmcValue::eTagIpEndpoint);
  endpoint->set_text("127.0.0.1:161");
  // The integer form of an endpoint is its port.
  EXPECT_EQ(endpoint->as_integer(nullptr), 161);
}

// The capacity is the next multiple of 128 strictly above the length, also when the length is
// itself a multiple: 300 bytes give 384, and 128 give 256 rather than 128.
TEST(Values, ByteBuffersGrowInStepsOf128) {
  auto octets = [](const Value& v) {
    return static_cast<IPmcOctetString*>(v->query_interface(IPmcValue::eOctetString, nullptr));
  };
  Value value = make(IPmcValue::eTagOctetString);
  std::vector<uint8_t> bytes(300, 'a');
  ASSERT_EQ(octets(value)->set_bytes(bytes.data(), 300), eSuccess);
  EXPECT_EQ(octets(value)->capacity(), 384u);
  Value exact = make(IPmcValue::eTagOctetString);
  ASSERT_EQ(octets(exact)->set_bytes(bytes.data(), 128), eSuccess);
  EXPECT_EQ(octets(exact)->capacity(), 256u);
  Value grown = make(IPmcValue::eTagOctetString);
  // 129 single appends go one byte past the first step, so the buffer has to grow while keeping
  // what it holds.
  for (int i = 0; i < 129; ++i) ASSERT_EQ(octets(grown)->append_byte('x'), eSuccess);
  EXPECT_EQ(octets(grown)->capacity(), 256u);
  ECode code = eSuccess;
  EXPECT_EQ(octets(grown)->byte_at(128, &code), 'x');
  // Index 129 is the first one past the end. The answer has all 32 bits set, which no byte value
  // can equal.
  EXPECT_EQ(octets(grown)->byte_at(129, &code), 0xFFFFFFFFu);
  EXPECT_EQ(code, eInvalidArgument);
  Value address = make(IPmcValue::eTagIpAddress);
  // An address keeps its fixed length of four bytes even when written through the octet string
  // interface.
  EXPECT_EQ(octets(address)->set_bytes(bytes.data(), 5), eInvalidArgument);
  EXPECT_EQ(octets(address)->set_bytes(bytes.data(), 4), eSuccess);
}

TEST(Values, ElementSequences) {
  Value text = make(IPmcValue::eTagOctetString);
  text->set_text("AB");
  Sink counted, raw;
  // With false the element count comes first, with true only the bytes are written.
  // encoded_size(false) counts that leading element too, hence 3 for "AB".
  ASSERT_EQ(text->write_to(&counted, false), eSuccess);
  ASSERT_EQ(text->write_to(&raw, true), eSuccess);
  EXPECT_EQ(counted.elements, (std::vector<uint32_t>{2, 'A', 'B'}));
  EXPECT_EQ(raw.elements, (std::vector<uint32_t>{'A', 'B'}));
  EXPECT_EQ(text->encoded_size(false), 3u);

  Value short_source = make(IPmcValue::eTagOctetString);
  // The count promises five bytes but only two follow, so the read fails at the third.
  Source five_but_two({5, 65, 66});
  EXPECT_EQ(short_source->read_from(&five_but_two, false, 0), eElementSequence);
  EXPECT_EQ(text_of(*short_source), "AB");  // the bytes read so far stay
  Value too_big = make(IPmcValue::eTagOctetString);
  // The count is right here; 300 is refused because it doesn't fit in a byte.
  Source big({2, 65, 300});
  EXPECT_EQ(too_big->read_from(&big, false, 0), eElementSequence);
  Value whole = make(IPmcValue::eTagOpaque);
  Source three({'x', 'y', 'z'});
  // In this form no count leads the sequence, and a length of 0xFFFFFFFF takes what the source has
  // up to its end.
  EXPECT_EQ(whole->read_from(&three, true, 0xFFFFFFFFu), eSuccess);
  EXPECT_EQ(text_of(*whole), "xyz");

  Value address = make(IPmcValue::eTagIpAddress);
  // The count agrees with the elements that follow, so it is the address that refuses it: it needs
  // exactly four.
  Source wrong_count({3, 1, 2, 3});
  EXPECT_EQ(address->read_from(&wrong_count, false, 0), eElementSequence);
  Source four({4, 10, 0, 0, 1});
  EXPECT_EQ(address->read_from(&four, false, 0), eSuccess);
  EXPECT_EQ(text_of(*address), "10.0.0.1");

  Value endpoint = make(IPmcValue::eTagIpEndpoint);
  endpoint->set_text("127.0.0.1:161");
  Sink endpoint_elements;
  endpoint->write_to(&endpoint_elements, false);
  // A leading 1, the count 6, four address bytes, then the port as two bytes with the high one
  // first: 0 * 256 + 161. The raw size below is one less than these eight elements.
  EXPECT_EQ(endpoint_elements.elements, (std::vector<uint32_t>{1, 6, 127, 0, 0, 1, 0, 161}));
  EXPECT_EQ(endpoint->encoded_size(true), 7u);
  // Differs from the valid sequence above only in its first element, 5 instead of 1, so that alone
  // must cause the refusal.
  Source ipx_as_ip({5, 6, 127, 0, 0, 1, 0, 161});
  EXPECT_EQ(endpoint->read_from(&ipx_as_ip, false, 0), eElementSequence);

  Value oid = make(IPmcValue::eTagObjectId);
  Source arcs({3, 1, 3, 6});
  ASSERT_EQ(oid->read_from(&arcs, false, 0), eSuccess);
  EXPECT_EQ(text_of(*oid), "1.3.6");
  // The count promises four arcs and two follow. The temporary value is released at the end of the
  // next statement.
  Source short_arcs({4, 1, 3});
  EXPECT_EQ(make(IPmcValue::eTagObjectId)->read_from(&short_arcs, false, 0), eElementSequence);
}

TEST(Values, ObjectIdentifierArcsAndComparison) {
  // These values live on the stack, so they are used directly and not through the releasing
  // pointer.
  ObjectIdValue oid;
  oid.set_text("1.3.6.1.4");
  ECode code = eSuccess;
  EXPECT_EQ(oid.arc_at(3, &code), 1u);
  // Indexes start at 0, so 5 is the first past the five arcs. An empty identifier reports a code
  // of its own below, even for index 0.
  EXPECT_EQ(oid.arc_at(5, &code), 0xFFFFFFFFu);
  EXPECT_EQ(code, eIndexBeyondArcs);
  EXPECT_EQ(oid.arc_count(), 5u);
  oid.append_arc(1);
  EXPECT_EQ(oid.arc_count(), 6u);  // recounted after the change
  ObjectIdValue empty;
  EXPECT_EQ(empty.arc_at(0, &code), 0xFFFFFFFFu);
  EXPECT_EQ(code, eEmptyObjectId);
  EXPECT_EQ(empty.append_text(""), eSuccess);
  EXPECT_STREQ(empty.text(), "");

  ObjectIdValue column;
  column.set_text("1.3.6.1.2.1.43.8.2.1.2");
  struct Case {
    const char* text;
    uint32_t result;
  };
  // If one identifier is the start of the other, the result says which lies below; otherwise the
  // texts are ordered by character. The shared part must end at an arc boundary: "1.2" is also the
  // beginning of the characters in "1.20", yet that row is eBefore and not eTextBelow.
  const Case cases[] = {
      {"1.3.6.1.2.1.43.8.2.1.2", IPmcObjectId::eEqual},
      {"1.3.6.1.2.1.43.8.2.1", IPmcObjectId::eThisBelow},
      {"1.3.6.1.2.1.43.8.2.1.2.1.3", IPmcObjectId::eTextBelow},
      {"1.3.6.1.2.1.43.8.2.1.3", IPmcObjectId::eBefore},
      {"1.3.6.1.2.1.43.8.2.1.10", IPmcObjectId::eAfter},  // characters compare: "2" > "1"
      {"1.3.6.1.2.1.43.8.2.1.20", IPmcObjectId::eBefore},
  };
  for (const auto& c : cases) EXPECT_EQ(column.compare(c.text, nullptr), c.result) << c.text;
  EXPECT_EQ(column.compare(nullptr, &code), 0xFFFFFFFFu);
  EXPECT_EQ(code, eInvalidArgument);
}

TEST(Values, DecodedFromTheWire) {
  struct Case {
    uint8_t tag;
    std::vector<uint8_t> content;
    ECode result;
    const char* text;
  };
  // FF 38 is 65336 unsigned and, as a two-byte signed number, 65336 - 65536 = -200. The leading 00
  // in the 0x41 row makes five bytes of a number that still fits 32 bits; 01 00 00 00 00 is 2^32,
  // too big for tag 0x42 but fine for the 64-bit 0x46. In an object identifier 2B is 43 = 1 * 40 +
  // 3, giving the arcs 1.3, and 86 has its continuation bit set with no byte after it. A null must
  // have no content, an integer at least one byte.
  const Case cases[] = {
      {0x02, {0xFF, 0x38}, eSuccess, "-200"},
      {0x41, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, eSuccess, "4294967295"},
      {0x42, {0x01, 0x00, 0x00, 0x00, 0x00}, eMalformedReply, nullptr},
      {0x43, {0x64}, eSuccess, "100"},
      {0x46, {0x01, 0x00, 0x00, 0x00, 0x00}, eSuccess, "4294967296"},
      {0x40, {192, 0, 2, 1}, eSuccess, "192.0.2.1"},
      {0x40, {192, 0, 2}, eMalformedReply, nullptr},
      {0x06, {0x2B, 0x06, 0x01}, eSuccess, "1.3.6.1"},
      {0x06, {0x2B, 0x86}, eMalformedReply, nullptr},
      {0x05, {}, eSuccess, ""},
      {0x05, {0x00}, eMalformedReply, nullptr},
      {0x02, {}, eMalformedReply, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.tag} << " " << testing::PrintToString(c.content));
    ECode code = eSuccess;
    Value value(decode_value(c.tag, c.content, &code));
    EXPECT_EQ(code, c.result);
    if (c.result == eSuccess) {
      ASSERT_TRUE(value);
      EXPECT_EQ(text_of(*value), c.text);
    } else {
      // A failed decode hands back null along with the code, so there is nothing for the caller to
      // release.
      EXPECT_FALSE(value);
    }
  }
}

}  // namespace
}  // namespace netcore
