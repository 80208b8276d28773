// OBJECT IDENTIFIER values: dotted decimal text, the arc count counted on
// first use and forgotten whenever the text changes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "value-base.h"

namespace netcore {

// A valid text is empty, or decimal arcs (each below 2^32, no leading
// zeros, a lone 0 allowed) separated by single dots.
bool valid_oid_text(std::string_view text);
// The arcs of a valid text.
std::vector<uint32_t> oid_arcs(std::string_view text);
std::string oid_text(const std::vector<uint32_t>& arcs);

class ObjectIdValue final : public ValueBase<ObjectIdValue, IPmcObjectId> {
 public:
  uint32_t type() const override { return eTagObjectId; }
  int32_t as_integer(NPmcResult::ECode* code) const override;
  uint32_t as_unsigned(NPmcResult::ECode* code) const override;
  IPmcString* as_string(NPmcResult::ECode* code) const override { return text_answer(text_, code); }
  NPmcResult::ECode set_text(const char* text) override;
  uint32_t encoded_size(bool raw) const override { return arc_count() + (raw ? 0 : 1); }
  NPmcResult::ECode write_to(IPmcElementSink* sink, bool raw) const override;
  NPmcResult::ECode read_from(const IPmcElementSource* source, bool raw, uint32_t count) override;

  const char* text() const override { return text_.c_str(); }
  NPmcResult::ECode append_arc(uint32_t arc) override;
  NPmcResult::ECode append_text(const char* arcs) override;
  NPmcResult::ECode append(const IPmcObjectId* other) override;
  uint32_t arc_at(uint32_t index, NPmcResult::ECode* code) const override;
  uint32_t arc_count() const override;
  bool is_valid() const override { return valid_oid_text(text_); }
  uint32_t compare(const char* text, NPmcResult::ECode* code) const override;

  void* own_interface(uint32_t id) {
    return id == eObjectId || id == eObjectIdBare ? static_cast<IPmcObjectId*>(this) : nullptr;
  }
  NPmcResult::ECode copy_from(const ObjectIdValue& other) {
    change(other.text_);
    return NPmcResult::eSuccess;
  }
  bool same_content(const ObjectIdValue& other) const { return text_ == other.text_; }
  int32_t visit(IPmcValueVisitor& visitor) { return visitor.visit_object_id(this); }

 private:
  void change(std::string text) {
    text_ = std::move(text);
    arc_count_ = not_counted;
  }
  static constexpr int64_t not_counted = -1;
  std::string text_;
  mutable int64_t arc_count_ = not_counted;
};

}  // namespace netcore
