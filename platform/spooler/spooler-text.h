// Texts of the ANSI forms of the spooler calls: converted through the ANSI
// code page, as winspool converts them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

std::string to_ansi(std::u16string_view text);
std::u16string from_ansi(std::string_view text);
// A null pointer stays absent.
std::optional<std::u16string> from_ansi(const char* text);

// DEVMODE in both forms: the public part converted (device and form names
// through the code page), the driver's private bytes copied behind it.
std::vector<BYTE> devmode_to_ansi(std::span<const BYTE> wide);
std::vector<BYTE> devmode_to_wide(const DEVMODEA* ansi);

// The whole size of a DEVMODE (public part and driver bytes).
size_t devmode_size(const DEVMODEW* devmode);
size_t devmode_size(const DEVMODEA* devmode);

// A copy of the DEVMODE as the printer's own: dmDeviceName set to the
// printer's name (cut to fit), the rest unchanged.
std::vector<BYTE> devmode_for_printer(std::span<const BYTE> devmode, std::u16string_view printer);

}  // namespace kemaro::platform::spooler
