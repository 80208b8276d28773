// Text forms and element sequences of the number types, NULL and the
// other-type value.
#include "value-numbers.h"

#include <cctype>
#include <string>

namespace netcore {

using namespace NPmcResult;

// Converts the number types, NULL and the other-type value to and from decimal text and sequences
// of 32-bit elements. Text for the 32-bit types goes through parse_decimal, which works in 64 bits
// and then checks the caller's range, while Counter64 has its own loop because its range exceeds
// int64_t. Element transfer uses one element for a 32-bit number, two for Counter64 and none for
// NULL and other values. Setters and readers work on locals first, so refused input leaves the
// stored number as it was.
bool parse_decimal(const char* text, bool allow_minus, int64_t min, int64_t max, int64_t& value) {
  if (!text) return false;
  const char* p = text;
  bool negative = false;
  if (allow_minus && *p == '-') {
    negative = true;
    ++p;
  }
  // Refuses the empty text and a lone minus.
  if (!*p) return false;
  int64_t magnitude = 0;
  for (; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    magnitude = magnitude * 10 + (*p - '0');
    // Stopping at 2^33 (8589934592) keeps the next multiplication by ten far inside int64_t,
    // however many digits follow, and still lets every 32-bit bound be reached. Leading zeros add
    // nothing and pass.
    if (magnitude > int64_t{1} << 33) return false;
  }
  value = negative ? -magnitude : magnitude;
  // The output is written before the range check, so callers may use it only after true.
  return value >= min && value <= max;
}

namespace {

// One element: the number.
ECode write_one(IPmcElementSink* sink, uint32_t element) {
  if (!sink) return eInvalidArgument;
  return sink->append(element);
}

ECode read_one(const IPmcElementSource* source, uint32_t& element) {
  if (!source) return eInvalidArgument;
  // Elements after the first are ignored; an empty source gives eElementSequence.
  return element_at(*source, 0, element) ? eSuccess : eElementSequence;
}

}  // namespace

IPmcString* IntegerValue::as_string(ECode* code) const { return text_answer(std::to_string(value_), code); }

ECode IntegerValue::set_text(const char* text) {
  int64_t value;
  if (!parse_decimal(text, true, INT32_MIN, INT32_MAX, value)) return eInvalidArgument;
  value_ = static_cast<int32_t>(value);
  return eSuccess;
}

ECode IntegerValue::write_to(IPmcElementSink* sink, bool) const {
  // The bit pattern travels: -1 is written as 4294967295 and read_from casts it back to -1.
  return write_one(sink, static_cast<uint32_t>(value_));
}

ECode IntegerValue::read_from(const IPmcElementSource* source, bool, uint32_t) {
  uint32_t element;
  ECode result = read_one(source, element);
  if (result == eSuccess) value_ = static_cast<int32_t>(element);
  return result;
}

template <class D, class I, uint32_t T, uint32_t O>
IPmcString* UnsignedValue<D, I, T, O>::as_string(ECode* code) const {
  // The base class depends on the template parameters, so its members are found only through
  // this->.
  return this->text_answer(std::to_string(value_), code);
}

template <class D, class I, uint32_t T, uint32_t O>
ECode UnsignedValue<D, I, T, O>::set_text(const char* text) {
  int64_t value;
  if (!parse_decimal(text, false, 0, UINT32_MAX, value)) return eInvalidArgument;
  value_ = static_cast<uint32_t>(value);
  return eSuccess;
}

template <class D, class I, uint32_t T, uint32_t O>
ECode UnsignedValue<D, I, T, O>::write_to(IPmcElementSink* sink, bool) const {
  return write_one(sink, value_);
}

template <class D, class I, uint32_t T, uint32_t O>
ECode UnsignedValue<D, I, T, O>::read_from(const IPmcElementSource* source, bool, uint32_t) {
  uint32_t element;
  ECode result = read_one(source, element);
  if (result == eSuccess) value_ = element;
  return result;
}

// The template's member bodies live in this source file, so each type built on it needs an
// explicit instantiation here, or other files fail to link.
template class UnsignedValue<Gauge32Value, IPmcGauge32, IPmcValue::eTagGauge32, IPmcValue::eGauge32>;
template class UnsignedValue<Counter32Value, IPmcCounter32, IPmcValue::eTagCounter32, IPmcValue::eCounter32>;
template class UnsignedValue<TimeTicksValue, IPmcTimeTicks, IPmcValue::eTagTimeTicks, IPmcValue::eTimeTicks>;

IPmcString* Counter64Value::as_string(ECode* code) const { return text_answer(std::to_string(value_), code); }

ECode Counter64Value::set_text(const char* text) {
  if (!text) return eInvalidArgument;
  // Digits only, the empty text is 0; a number past 64 bits is refused
  // rather than wrapped.
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return eInvalidArgument;
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Checks before multiplying, as the product could wrap. With value 1844674407370955161, digit
    // 5 passes and gives UINT64_MAX; digit 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return eInvalidArgument;
    value = value * 10 + digit;
  }
  value_ = value;
  return eSuccess;
}

ECode Counter64Value::write_to(IPmcElementSink* sink, bool) const {
  if (!sink) return eInvalidArgument;
  // The high half goes first, and read_from expects that order. If the second append fails, the
  // high half is already in the sink.
  ECode result = sink->append(high());
  return result == eSuccess ? sink->append(low()) : result;
}

ECode Counter64Value::read_from(const IPmcElementSource* source, bool, uint32_t) {
  if (!source) return eInvalidArgument;
  uint32_t high_half, low_half;
  // Both halves are read before the number changes, so a source with one element leaves it
  // untouched.
  if (!element_at(*source, 0, high_half) || !element_at(*source, 1, low_half)) return eElementSequence;
  set_halves(high_half, low_half);
  return eSuccess;
}

ECode NullValue::set_text(const char* text) {
  // Accepts the empty text alone, which is also what as_string returns; a null pointer is refused.
  return text && !*text ? eSuccess : eInvalidArgument;
}

ECode NullValue::write_to(IPmcElementSink* sink, bool) const { return sink ? eSuccess : eInvalidArgument; }

ECode NullValue::read_from(const IPmcElementSource* source, bool, uint32_t) {
  return source ? eSuccess : eInvalidArgument;
}

ECode OtherValue::set_text(const char* text) { return text && !*text ? eSuccess : eInvalidArgument; }

ECode OtherValue::write_to(IPmcElementSink* sink, bool) const { return sink ? eSuccess : eInvalidArgument; }

ECode OtherValue::read_from(const IPmcElementSource* source, bool, uint32_t) {
  return source ? eSuccess : eInvalidArgument;
}

}  // namespace netcore
