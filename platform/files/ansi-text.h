// The A forms of the file and profile functions pass their texts through the
// ANSI code page.
#pragma once

#include <optional>
#include <string>

#include "win/types.h"

namespace kemaro::platform {

// Null stays null.
std::optional<std::u16string> ansi_in(const CHAR* text);

std::string ansi_out(std::u16string_view text);

// The largest length <= limit at which `text` may be cut without splitting
// a double-byte character of the ANSI code page.
size_t ansi_cut(const std::string& text, size_t limit);

// As copy_path_out, in bytes of the ANSI code page.
DWORD copy_ansi_path_out(std::u16string_view text, LPSTR buffer, DWORD size);

inline const WCHAR* or_null(const std::optional<std::u16string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace kemaro::platform
