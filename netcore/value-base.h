// What every value type shares: release, query_interface, clone, assign,
// equals and accept, and the fixed answers of conversions a type does not
// offer. Each concrete type supplies its content operations.
#pragma once

#include <memory>
#include <new>

#include "pmc.h"
#include "value-string.h"

namespace netcore {

template <class Derived, class Interface>
class ValueBase : public Interface {
 public:
  void release() override { delete static_cast<Derived*>(this); }

  void* query_interface(uint32_t id, NPmcResult::ECode* code) override {
    void* found = nullptr;
    if (id == IPmcValue::eIdentity || id == IPmcValue::eValue)
      found = static_cast<IPmcValue*>(this);
    else
      found = self().own_interface(id);
    set_code(code, found ? NPmcResult::eSuccess : NPmcResult::eNotSupported);
    return found;
  }

  IPmcValue* clone(NPmcResult::ECode* code) const override {
    std::unique_ptr<Derived> copy(new (std::nothrow) Derived);
    if (!copy) {
      set_code(code, NPmcResult::eOutOfMemory);
      return nullptr;
    }
    NPmcResult::ECode result = copy->copy_from(self());
    set_code(code, result);
    return result == NPmcResult::eSuccess ? copy.release() : nullptr;
  }

  NPmcResult::ECode assign(const IPmcValue* other) override {
    const Derived* same = same_type(other);
    if (!same) return NPmcResult::eInvalidArgument;
    if (same == this) return NPmcResult::eSuccess;
    return self().copy_from(*same);
  }

  bool equals(const IPmcValue* other) const override {
    const Derived* same = same_type(other);
    return same && self().same_content(*same);
  }

  int32_t accept(IPmcValueVisitor* visitor) override {
    if (!visitor) return NPmcResult::eInvalidArgument;
    return self().visit(*visitor);
  }

  // Conversions a type does not offer (types that offer one override it).
  int32_t as_integer(NPmcResult::ECode* code) const override { return unsupported<int32_t>(code, -1); }
  uint32_t as_unsigned(NPmcResult::ECode* code) const override { return unsupported<uint32_t>(code, 0xFFFFFFFFu); }
  uint64_t as_unsigned64(NPmcResult::ECode* code) const override { return unsupported<uint64_t>(code, 0); }
  uint16_t as_unsigned16(NPmcResult::ECode* code) const override { return unsupported<uint16_t>(code, 0xFFFF); }

 protected:
  template <class T>
  static T unsupported(NPmcResult::ECode* code, T fixed) {
    set_code(code, NPmcResult::eNotSupported);
    return fixed;
  }
  template <class T>
  static T answer(NPmcResult::ECode* code, T value) {
    set_code(code, NPmcResult::eSuccess);
    return value;
  }
  static IPmcString* text_answer(std::string_view text, NPmcResult::ECode* code) { return make_string(text, code); }

 private:
  const Derived* same_type(const IPmcValue* other) const {
    if (!other || other->type() != this->type()) return nullptr;
    return dynamic_cast<const Derived*>(other);
  }
  Derived& self() { return static_cast<Derived&>(*this); }
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// Reads element `index` of a source; false when the source has no such
// element or it does not come back.
inline bool element_at(const IPmcElementSource& source, uint32_t index, uint32_t& element) {
  if (index >= source.length()) return false;
  NPmcResult::ECode code = NPmcResult::eSuccess;
  element = source.at(index, &code);
  return code == NPmcResult::eSuccess;
}

}  // namespace netcore
