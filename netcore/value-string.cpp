// IPmcString: every change builds one new buffer of length plus one, so the
// text is always NUL-terminated and a failed allocation leaves the old one.
#include "value-string.h"

#include <cstring>
#include <new>

namespace netcore {

using namespace NPmcResult;

// Holds a counted text on the heap and serves it through the string interface. The calls that take
// plain text measure it with strlen and hand over to the byte calls, so the copying is done in
// set() and append(); make_string() builds new objects, also for clone(). Since release() deletes
// the object, it must come from new and must not be used afterwards.
void PmcString::release() { delete this; }

const char* PmcString::text() const { return length_ ? buffer_.get() : nullptr; }

ECode PmcString::set(const void* bytes, uint32_t length) {
  if (!bytes || length == 0) {
    buffer_.reset();
    length_ = 0;
    return eSuccess;
  }
  std::unique_ptr<char[]> fresh(new (std::nothrow) char[size_t{length} + 1]);
  if (!fresh) return eOutOfMemory;
  std::memcpy(fresh.get(), bytes, length);
  fresh[length] = '\0';
  // The old buffer is freed only now, after the copy, so the bytes may lie in this string's own
  // text.
  buffer_ = std::move(fresh);
  length_ = length;
  return eSuccess;
}

ECode PmcString::set_text(const char* text) {
  return set(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

ECode PmcString::append(const void* bytes, uint32_t length) {
  if (!bytes || length == 0) return eSuccess;
  // Subtracting keeps the test from wrapping: a length_ of 0xFFFFFFF0 leaves room for 14 more
  // bytes.
  if (length > UINT32_MAX - 1 - length_) return eOutOfMemory;
  std::unique_ptr<char[]> fresh(new (std::nothrow) char[size_t{length_} + length + 1]);
  if (!fresh) return eOutOfMemory;
  if (length_) std::memcpy(fresh.get(), buffer_.get(), length_);
  std::memcpy(fresh.get() + length_, bytes, length);
  fresh[length_ + length] = '\0';
  buffer_ = std::move(fresh);
  length_ += length;
  return eSuccess;
}

ECode PmcString::append_text(const char* text) {
  return append(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

ECode PmcString::assign(const IPmcString* other) {
  if (!other) return eInvalidArgument;
  if (other == this) return eSuccess;
  return set(other->text(), other->length());
}

bool PmcString::equals(const void* bytes, uint32_t length) const {
  // Length 0 matches an empty string whatever the pointer is, null included; equals_text() refuses
  // null instead.
  if (length == 0) return length_ == 0;
  return bytes && length == length_ && std::memcmp(bytes, buffer_.get(), length) == 0;
}

bool PmcString::equals_text(const char* text) const {
  if (!text) return false;
  return equals(text, static_cast<uint32_t>(std::strlen(text)));
}

IPmcString* PmcString::clone(ECode* code) const { return make_string(view(), code); }

PmcString* make_string(std::string_view text, ECode* code) {
  std::unique_ptr<PmcString> string(new (std::nothrow) PmcString);
  if (!string) {
    set_code(code, eOutOfMemory);
    return nullptr;
  }
  ECode result = string->set(text.data(), static_cast<uint32_t>(text.size()));
  set_code(code, result);
  // If set() failed, the unique_ptr deletes the object; otherwise the caller owns it and ends it
  // with release().
  return result == eSuccess ? string.release() : nullptr;
}

}  // namespace netcore
