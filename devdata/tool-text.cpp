// Texts between the tool's ANSI code page and the UTF-16 fields.
#include <algorithm>
#include <cstring>

#include "tool.h"

namespace kemaro::devdata {

// Converts in two passes: the first call only measures, the second fills. The length is passed
// explicitly, so no terminating zero is counted or added. A failed measurement gives an empty
// string, just like empty input.
std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The same two passes in the other direction; the result's size is in UTF-16 units, not bytes.
std::u16string AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  const int bytes = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, out.data(), units);
  return out;
}

std::u16string FieldText(const BYTE* field, uint32_t field_bytes) {
  // Fields may lie at odd offsets (the byte text 329): copy, never cast.
  std::size_t units = TextBytesInField(field, field_bytes) / 2;
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), field, units * 2);
  // Drops one trailing zero if the count included it, so that size() covers the text alone.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// A 64-byte field has 32 units: at most 31 are kept, with the zero at byte 62 at the latest. Bytes
// after the zero keep their old content, so clear the field first if that matters.
void StoreFieldText(BYTE* field, uint32_t field_bytes, std::u16string_view text) {
  const std::size_t units = field_bytes / 2;
  // Without this return, units - 1 would wrap around to a huge limit.
  if (units == 0) return;
  const std::size_t keep = std::min(text.size(), units - 1);
  std::memcpy(field, text.data(), keep * 2);
  const char16_t zero = 0;
  std::memcpy(field + keep * 2, &zero, sizeof zero);
}

}  // namespace kemaro::devdata
