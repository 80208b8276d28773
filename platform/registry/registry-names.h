// Key and value names: how the registry compares them (without regard to
// case, kept as written) and how a `\`-separated subkey path splits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::registry {

// The form a name is compared in: every letter upper-cased with the simple
// one-to-one mapping (Latin with its extensions, Greek, Cyrillic, Armenian,
// Glagolitic, Roman numerals, circled and fullwidth letters).
std::u16string fold_name(std::u16string_view name);
char16_t fold_char(char16_t c);

// Whether `name` is well-formed UTF-16 (no unpaired surrogate). Names are
// kept as UTF-8 text in the store, which cannot carry an unpaired
// surrogate; such a name is refused rather than silently altered.
bool is_valid_name(std::u16string_view name);

// Splits a subkey path at `\`. A single trailing `\` is ignored; an empty
// component anywhere else (a leading `\`, `a\\b`) makes the path invalid.
// Returns ERROR_SUCCESS, ERROR_BAD_PATHNAME or ERROR_INVALID_PARAMETER (a
// component longer than 255 characters, or not valid UTF-16).
LONG split_key_path(std::u16string_view path, std::vector<std::u16string>& components);

}  // namespace kemaro::platform::registry
