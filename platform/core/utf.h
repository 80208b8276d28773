// UTF-8 <-> UTF-16 conversion for the layer's own use (paths, SQLite text,
// messages). Code-page conversion as Windows does it lives in the text area.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

// Unpaired surrogates become U+FFFD; invalid UTF-8 bytes become U+FFFD.
KEMARO_EXPORT std::string to_utf8(std::u16string_view text);
KEMARO_EXPORT std::u16string to_utf16(std::string_view text);

// A NUL-terminated wide string (null gives an empty string).
KEMARO_EXPORT std::u16string_view wide_view(const WCHAR* text);

}  // namespace kemaro::platform
