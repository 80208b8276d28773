// The virtual key of an X keysym, for the keys that are keys rather than
// text (Enter, Escape, Tab, arrows, function keys, modifiers) and for the
// letters and digits that shortcuts and mnemonics name.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace kemaro::platform::ui::x11 {

// 0 when the keysym has no virtual key of its own.
UINT virtual_key_of(uint32_t keysym);
// Keys whose press is a key even when it also makes a character (Enter,
// Tab, Backspace, Escape, space): they reach the program as their virtual
// key, and TranslateMessage makes the character.
bool is_command_key(UINT vk);

}  // namespace kemaro::platform::ui::x11
