// The value types without bytes: INTEGER, Gauge32 and the types based on it
// (Counter32, TimeTicks), Counter64, NULL and the other-type value.
#pragma once

#include "value-base.h"

namespace netcore {

// Holds the number-like values in memory and supplies the operations that ValueBase calls on its
// derived class: own_interface, copy_from, same_content and visit. clone and assign both end in
// copy_from, equals in same_content, and accept in visit, so a new type must provide all four.
// Gauge32, Counter32 and TimeTicks share one template and add only their visit. Conversions that a
// class leaves out fall back to the fixed refusals in ValueBase.
class IntegerValue final : public ValueBase<IntegerValue, IPmcInteger> {
 public:
  uint32_t type() const override { return eTagInteger; }
  int32_t as_integer(NPmcResult::ECode* code) const override { return answer(code, value_); }
  // A negative number keeps its bits: -1 gives 0xFFFFFFFF, the same result as a refused
  // conversion, so only the code tells them apart.
  uint32_t as_unsigned(NPmcResult::ECode* code) const override { return answer(code, static_cast<uint32_t>(value_)); }
  uint64_t as_unsigned64(NPmcResult::ECode* code) const override {
    // Widening through int64_t first extends the sign, so -1 becomes 0xFFFFFFFFFFFFFFFF and not
    // 0x00000000FFFFFFFF.
    return answer(code, static_cast<uint64_t>(static_cast<int64_t>(value_)));
  }
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  // Counts the elements write_to appends, in raw form or not, so the two must change together.
  uint32_t encoded_size(bool) const override { return 1; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;
  int32_t value() const override { return value_; }
  void set_value(int32_t value) override { value_ = value; }

  // query_interface has already answered the identity and value ids, so only the type's own id is
  // left. The cast fixes which base pointer the caller gets back from the void pointer.
  void* own_interface(uint32_t id) { return id == eInteger ? static_cast<IPmcInteger*>(this) : nullptr; }
  NPmcResult::ECode copy_from(const IntegerValue& other) {
    value_ = other.value_;
    return NPmcResult::eSuccess;
  }
  bool same_content(const IntegerValue& other) const { return value_ == other.value_; }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_integer(this); }

 private:
  int32_t value_ = 0;
};

// Gauge32 and the types that share its number (and answer its id).
template <class Derived, class Interface, uint32_t Tag, uint32_t OwnId>
class UnsignedValue : public ValueBase<Derived, Interface> {
 public:
  uint32_t type() const override { return Tag; }
  int32_t as_integer(NPmcResult::ECode* code) const override {
    // Numbers above 2147483647 come out negative, for example 4294967295 as -1, and the code still
    // says success.
    return this->answer(code, static_cast<int32_t>(value_));
  }
  uint32_t as_unsigned(NPmcResult::ECode* code) const override { return this->answer(code, value_); }
  uint64_t as_unsigned64(NPmcResult::ECode* code) const override { return this->answer(code, uint64_t{value_}); }
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool) const override { return 1; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;
  uint32_t value() const override { return value_; }
  void set_value(uint32_t value) override { value_ = value; }

  void* own_interface(uint32_t id) {
    // The own id is tested first, so a Counter32 asked for its id yields its own interface; the
    // Gauge32 id then serves callers that need just the shared number.
    if (id == OwnId) return static_cast<Interface*>(this);
    if (id == IPmcValue::eGauge32) return static_cast<IPmcGauge32*>(this);
    return nullptr;
  }
  NPmcResult::ECode copy_from(const Derived& other) {
    // The parameter is the concrete type because ValueBase passes that; value_ is reachable
    // through it since it belongs to this same template instance.
    value_ = other.value_;
    return NPmcResult::eSuccess;
  }
  bool same_content(const Derived& other) const { return value_ == other.value_; }

 private:
  // A new value starts at 0 until it is set, read or copied.
  uint32_t value_ = 0;
};

class Gauge32Value final : public UnsignedValue<Gauge32Value, IPmcGauge32, IPmcValue::eTagGauge32, IPmcValue::eGauge32> {
 public:
  // Kept out of the shared template because each type calls a different visitor method and passes
  // its own concrete pointer.
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_gauge32(this); }
};
class Counter32Value final
    : public UnsignedValue<Counter32Value, IPmcCounter32, IPmcValue::eTagCounter32, IPmcValue::eCounter32> {
 public:
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_counter32(this); }
};
class TimeTicksValue final
    : public UnsignedValue<TimeTicksValue, IPmcTimeTicks, IPmcValue::eTagTimeTicks, IPmcValue::eTimeTicks> {
 public:
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_time_ticks(this); }
};

// Keeps the number in one 64-bit field and splits it into halves only at the interface. The 32-bit
// conversions are not overridden, so they answer eNotSupported even when the number would fit.
class Counter64Value final : public ValueBase<Counter64Value, IPmcCounter64> {
 public:
  uint32_t type() const override { return eTagCounter64; }
  uint64_t as_unsigned64(NPmcResult::ECode* code) const override { return answer(code, value_); }
  IPmcString* as_string(NPmcResult::ECode* code) const override;
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool) const override { return 2; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;
  // Replaces the whole number, so the high half becomes 0.
  void set_value(uint32_t value) override { value_ = value; }
  // The high half is widened before the shift, since shifting a 32-bit operand by 32 is undefined.
  // Halves 1 and 2 give 4294967298.
  void set_halves(uint32_t high, uint32_t low) override { value_ = (uint64_t{high} << 32) | low; }
  uint32_t high() const override { return static_cast<uint32_t>(value_ >> 32); }
  uint32_t low() const override { return static_cast<uint32_t>(value_); }

  void* own_interface(uint32_t id) { return id == eCounter64 ? static_cast<IPmcCounter64*>(this) : nullptr; }
  NPmcResult::ECode copy_from(const Counter64Value& other) {
    value_ = other.value_;
    return NPmcResult::eSuccess;
  }
  bool same_content(const Counter64Value& other) const { return value_ == other.value_; }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_counter64(this); }

 private:
  uint64_t value_ = 0;
};

// Has no state: copying has nothing to move, and two objects of this type are equal whenever
// ValueBase has matched their types.
class NullValue final : public ValueBase<NullValue, IPmcNull> {
 public:
  uint32_t type() const override { return eTagNull; }
  IPmcString* as_string(NPmcResult::ECode* code) const override { return text_answer("", code); }
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool) const override { return 0; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool, uint32_t) override;

  void* own_interface(uint32_t id) { return id == eNull ? static_cast<IPmcNull*>(this) : nullptr; }
  NPmcResult::ECode copy_from(const NullValue&) { return NPmcResult::eSuccess; }
  bool same_content(const NullValue&) const { return true; }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_null(this); }
};

// A data type with no type of its own; type() answers the stored tag.
class OtherValue final : public ValueBase<OtherValue, IPmcOtherValue> {
 public:
  uint32_t type() const override { return tag_; }
  IPmcString* as_string(NPmcResult::ECode* code) const override { return text_answer("", code); }
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool) const override { return 0; }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool, uint32_t) override;
  // Changes what type() answers, and ValueBase compares type() before anything else. Two other
  // values with different tags are therefore unequal, and assign between them returns
  // eInvalidArgument.
  void set_type(uint32_t tag) override { tag_ = tag; }

  void* own_interface(uint32_t id) { return id == eOther ? static_cast<IPmcOtherValue*>(this) : nullptr; }
  NPmcResult::ECode copy_from(const OtherValue& other) {
    // Matters for clone, whose fresh copy starts with eTagOther; in assign the tags are already
    // equal.
    tag_ = other.tag_;
    return NPmcResult::eSuccess;
  }
  bool same_content(const OtherValue& other) const { return tag_ == other.tag_; }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_other(this); }

 private:
  uint32_t tag_ = eTagOther;
};

// Decimal text of a number type: optional minus (signed only), digits only.
bool parse_decimal(const char* text, bool allow_minus, int64_t min, int64_t max, int64_t& value);

}  // namespace netcore
