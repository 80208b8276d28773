// The C++ conversion helpers that the other areas of the layer use.
#include "text/codepage.h"
#include "text/codepage-table.h"

namespace kemaro::platform {

// Only the placeholders change; another number comes back as it is, known or not.
UINT resolve_code_page(UINT code_page) { return text::resolve(code_page); }

bool is_known_code_page(UINT code_page) { return text::find_code_page(code_page) != nullptr; }

bool is_lead_byte(UINT code_page, unsigned char byte) {
  const auto* page = text::find_code_page(code_page);
  return page && page->kind() == text::CodePageKind::double_byte && page->is_lead(byte);
}

// Bytes that cannot be decoded become the page's Unicode default character. An unknown page gives
// an empty string, the same as empty input.
std::u16string multibyte_to_wide(std::string_view bytes, UINT code_page) {
  const auto* page = text::find_code_page(code_page);
  if (!page) return {};
  return text::decode(*page, bytes, false).text;
}

std::string wide_to_multibyte(std::u16string_view wide, UINT code_page, bool* used_default_char) {
  const auto* page = text::find_code_page(code_page);
  // Written before the page check so that the caller's flag has a value even when the page is
  // unknown.
  if (used_default_char) *used_default_char = false;
  if (!page) return {};
  auto result = text::encode(*page, wide, {});
  if (used_default_char) *used_default_char = result.used_default;
  return std::move(result.bytes);
}

std::optional<std::u16string> multibyte_to_wide_exact(std::string_view bytes, UINT code_page) {
  const auto* page = text::find_code_page(code_page);
  if (!page) return std::nullopt;
  auto result = text::decode(*page, bytes, true);
  // In strict mode decoding may stop at the first invalid character, so the partial text is
  // dropped.
  if (result.invalid) return std::nullopt;
  return std::move(result.text);
}

std::optional<std::string> wide_to_multibyte_exact(std::u16string_view wide, UINT code_page) {
  const auto* page = text::find_code_page(code_page);
  if (!page) return std::nullopt;
  text::EncodeOptions options;
  // A best-fit substitute does not set used_default, so it would pass as exact: U+00A5 in 932
  // would return as a backslash.
  options.best_fit = false;
  options.strict = true;
  auto result = text::encode(*page, wide, options);
  // The table pages report a character without bytes through used_default; invalid is the UTF-8
  // path's answer.
  if (result.invalid || result.used_default) return std::nullopt;
  return std::move(result.bytes);
}

}  // namespace kemaro::platform
