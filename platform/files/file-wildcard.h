// File name patterns as FindFirstFile matches them, without regard to case:
//   *      any run of characters, dots included ("*.*" matches every name)
//   ?      one character; trailing ones (at the end, or before a dot) may
//          also match nothing, so "ab?" matches "ab" and "abc"
//   *.     names without a dot
//   x.*    "x" and "x.anything": a dot before a wildcard may match the end
//   *.ext  the part before the name's last dot, then ".ext"
// Short (8.3) names are not kept, so a pattern never matches through one.
#pragma once

#include <string_view>

namespace kemaro::platform {

bool match_file_pattern(std::u16string_view pattern, std::u16string_view name);

bool has_wildcards(std::u16string_view pattern);

}  // namespace kemaro::platform
