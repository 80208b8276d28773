// IPmcString: a length and a NUL-terminated buffer (none while empty).
#pragma once

#include <memory>
#include <string_view>

#include "pmc.h"

namespace netcore {

// Declares the heap string behind IPmcString and the helper that reports a result code through an
// optional pointer. Callers get a string from make_string() or clone() and give it back with
// release(); C++ copying is disabled, so clone() is the way to duplicate one.
inline void set_code(NPmcResult::ECode* code, NPmcResult::ECode value) {
  if (code) *code = value;
}

class PmcString final : public IPmcString {
 public:
  PmcString() = default;
  ~PmcString() = default;
  PmcString(const PmcString&) = delete;
  PmcString& operator=(const PmcString&) = delete;

  void release() override;
  const char* text() const override;
  uint32_t length() const override { return length_; }
  NPmcResult::ECode set(const void* bytes, uint32_t length) override;
  NPmcResult::ECode set_text(const char* text) override;
  NPmcResult::ECode append(const void* bytes, uint32_t length) override;
  NPmcResult::ECode append_text(const char* text) override;
  NPmcResult::ECode assign(const IPmcString* other) override;
  bool equals(const void* bytes, uint32_t length) const override;
  bool equals_text(const char* text) const override;
  IPmcString* clone(NPmcResult::ECode* code) const override;

  // Its pointer is not null even while empty, unlike that of text().
  std::string_view view() const { return {buffer_.get() ? buffer_.get() : "", length_}; }

 private:
  std::unique_ptr<char[]> buffer_;
  // 0 exactly while buffer_ is null; the closing NUL is not counted.
  uint32_t length_ = 0;
};

// A new string holding `text`; none and -3 when it cannot be allocated.
PmcString* make_string(std::string_view text, NPmcResult::ECode* code);

}  // namespace netcore
