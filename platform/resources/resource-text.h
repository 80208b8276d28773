// Text conversions and answers the resource functions need from the rest of
// the layer: the A forms go through the ANSI code page, the language choice
// starts from the user's default language.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

// A NUL-terminated ANSI string in the ANSI code page, as UTF-16.
std::u16string ansi_to_wide(const char* text);

// UTF-16 as ANSI bytes in the ANSI code page (unmappable characters become
// the code page's default character).
std::string wide_to_ansi(std::u16string_view text);

// The longest start of `text` whose ANSI form fits in `limit` bytes, as
// ANSI; a double-byte character is never cut in half.
std::string wide_to_ansi_prefix(std::u16string_view text, size_t limit);

// The user's default language (GetUserDefaultLangID).
WORD user_default_language();

}  // namespace kemaro::platform
