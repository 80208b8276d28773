// Code-page conversion for the other areas of the layer (the registry's and
// the profile functions' A forms, resource texts, file names of the A file
// functions). The results are MultiByteToWideChar's and WideCharToMultiByte's
// with no flags: an invalid byte sequence becomes the code page's Unicode
// default character, a character the code page lacks its default character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win/text.h"

namespace kemaro::platform {

// The code page CP_ACP, CP_THREAD_ACP or CP_OEMCP stands for; any other value
// comes back unchanged.
KEMARO_EXPORT UINT resolve_code_page(UINT code_page);

// Whether the layer converts this code page (after resolving).
KEMARO_EXPORT bool is_known_code_page(UINT code_page);

// Whether the byte starts a double-byte character in the code page.
KEMARO_EXPORT bool is_lead_byte(UINT code_page, unsigned char byte);

// Lenient conversions. An unknown code page gives an empty result.
KEMARO_EXPORT std::u16string multibyte_to_wide(std::string_view text, UINT code_page = CP_ACP);
KEMARO_EXPORT std::string wide_to_multibyte(std::u16string_view text, UINT code_page = CP_ACP,
                                            bool* used_default_char = nullptr);

// Strict conversions: nothing on an invalid sequence, on a character the code
// page cannot hold (best-fit substitutes are refused too) or on an unknown
// code page.
KEMARO_EXPORT std::optional<std::u16string> multibyte_to_wide_exact(std::string_view text, UINT code_page = CP_ACP);
KEMARO_EXPORT std::optional<std::string> wide_to_multibyte_exact(std::u16string_view text, UINT code_page = CP_ACP);

}  // namespace kemaro::platform
