// Object identifier texts: validity, arcs, appending and comparison.
#include "value-oid.h"

#include <cstring>

namespace netcore {

using namespace NPmcResult;

// Turns dotted identifier text into numeric arcs and back, and builds the changes, lookups and
// encoding of ObjectIdValue on that. The text is the stored form, and arcs are parsed from it when
// needed. Text from callers passes valid_oid_text() before it is stored, which lets oid_arcs()
// convert without testing for errors. Changes go through change(), which also drops the cached
// count that arc_count() fills in again.
bool valid_oid_text(std::string_view text) {
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string_view arc = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // The limit of ten digits keeps the 64-bit sum below from overflowing; the range is tested
    // afterwards, so 4294967295 passes and 4294967296 does not. The empty test catches a leading,
    // doubled or trailing dot.
    if (arc.empty() || arc.size() > 10 || (arc.size() > 1 && arc[0] == '0')) return false;
    uint64_t value = 0;
    for (char c : arc) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<uint32_t> oid_arcs(std::string_view text) {
  std::vector<uint32_t> arcs;
  uint64_t value = 0;
  bool any = false;
  for (char c : text) {
    if (c == '.') {
      arcs.push_back(static_cast<uint32_t>(value));
      value = 0;
      any = false;
    } else {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      any = true;
    }
  }
  // The last arc has no dot after it. For empty text the flag is still false, which gives no arcs
  // instead of a single 0.
  if (any) arcs.push_back(static_cast<uint32_t>(value));
  return arcs;
}

std::string oid_text(const std::vector<uint32_t>& arcs) {
  std::string text;
  for (size_t i = 0; i < arcs.size(); ++i) {
    if (i) text += '.';
    text += std::to_string(arcs[i]);
  }
  return text;
}

int32_t ObjectIdValue::as_integer(ECode* code) const { return static_cast<int32_t>(as_unsigned(code)); }

uint32_t ObjectIdValue::as_unsigned(ECode* code) const { return arc_at(0, code); }

ECode ObjectIdValue::set_text(const char* text) {
  if (!text || !valid_oid_text(text)) return eInvalidArgument;
  change(text);
  return eSuccess;
}

ECode ObjectIdValue::append_arc(uint32_t arc) {
  change(text_.empty() ? std::to_string(arc) : text_ + "." + std::to_string(arc));
  return eSuccess;
}

ECode ObjectIdValue::append_text(const char* arcs) {
  if (!arcs || !*arcs) return eSuccess;
  if (!valid_oid_text(arcs)) return eInvalidArgument;
  change(text_.empty() ? std::string(arcs) : text_ + "." + arcs);
  return eSuccess;
}

ECode ObjectIdValue::append(const IPmcObjectId* other) {
  if (!other) return eInvalidArgument;
  std::string copy = other->text();  // `other` may be this identifier
  return append_text(copy.c_str());
}

uint32_t ObjectIdValue::arc_count() const {
  if (arc_count_ == not_counted) {
    arc_count_ = 0;
    if (!text_.empty()) {
      arc_count_ = 1;
      // There is one arc more than there are dots: 1.3.6 has two dots and 3 arcs.
      for (char c : text_) arc_count_ += c == '.';
    }
  }
  return static_cast<uint32_t>(arc_count_);
}

uint32_t ObjectIdValue::arc_at(uint32_t index, ECode* code) const {
  if (text_.empty()) {
    set_code(code, eEmptyObjectId);
    return 0xFFFFFFFFu;
  }
  if (index >= arc_count()) {
    set_code(code, eIndexBeyondArcs);
    return 0xFFFFFFFFu;
  }
  set_code(code, eSuccess);
  // Parses the whole text on each call; to walk all arcs, call oid_arcs() once, as write_to()
  // does.
  return oid_arcs(text_)[index];
}

uint32_t ObjectIdValue::compare(const char* text, ECode* code) const {
  if (!text) {
    set_code(code, eInvalidArgument);
    return 0xFFFFFFFFu;
  }
  set_code(code, eSuccess);
  size_t mine = text_.size(), theirs = std::strlen(text), common = std::min(mine, theirs);
  // Compares characters, not arc values: 1.10 comes before 1.9, because '1' is below '9'.
  int order = std::memcmp(text_.data(), text, common);
  if (order != 0) return order < 0 ? eBefore : eAfter;
  if (mine == theirs) return eEqual;
  // One text is now a prefix of the other, and the next character tells a child from a longer
  // number: against 1.3, the text 1.3.6 gives eTextBelow but 1.36 gives eBefore.
  if (mine < theirs) return text[mine] == '.' ? eTextBelow : eBefore;
  return text_[theirs] == '.' ? eThisBelow : eAfter;
}

ECode ObjectIdValue::write_to(IPmcElementSink* sink, bool raw) const {
  if (!sink) return eInvalidArgument;
  if (!raw)
    if (ECode result = sink->append(arc_count()); result != eSuccess) return result;
  for (uint32_t arc : oid_arcs(text_))
    if (ECode result = sink->append(arc); result != eSuccess) return result;
  return eSuccess;
}

ECode ObjectIdValue::read_from(const IPmcElementSource* source, bool raw, uint32_t count) {
  if (!source) return eInvalidArgument;
  uint32_t first = 0, wanted = count;
  if (!raw) {
    // The counted form has its number of arcs in element 0, which replaces count: 3, 1, 3, 6
    // supplies the arcs 1, 3 and 6.
    if (!element_at(*source, 0, wanted)) return eElementSequence;
    first = 1;
  } else if (count == 0xFFFFFFFFu || count > source->length()) {
    wanted = source->length();
  }
  for (uint32_t i = 0; i < wanted; ++i) {
    uint32_t arc;
    if (!element_at(*source, first + i, arc)) return eElementSequence;
    append_arc(arc);
  }
  return eSuccess;
}

}  // namespace netcore
