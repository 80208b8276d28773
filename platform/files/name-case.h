// Windows compares file names, INI sections and keys without regard to case.
// Folding maps each UTF-16 unit to its upper-case partner for the scripts the
// system's texts use (Latin, Greek, Cyrillic, full-width Latin); other units
// compare as they are.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

char16_t fold_case(char16_t c);

bool equal_nocase(std::u16string_view a, std::u16string_view b);

// equal_nocase of a Linux file name (UTF-8 bytes) and a Windows name. A name
// of ASCII bytes alone is compared as it is, without a UTF-16 copy: listing
// a directory of thousands of files for one name costs no allocation per
// entry.
KEMARO_EXPORT bool equal_nocase_utf8(std::string_view utf8_name, std::u16string_view name);

// Negative, zero or positive, as lstrcmpi orders names for sorting.
int compare_nocase(std::u16string_view a, std::u16string_view b);

std::u16string upper_case(std::u16string_view text);

}  // namespace kemaro::platform
