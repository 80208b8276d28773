// The named constants a resource script may use in expressions (window,
// dialog and control styles, languages, common ids) and the window classes
// known by name. Tables in script-names.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rescomp {

std::optional<int64_t> named_constant(std::string_view name);

// The atom of a predefined control class ("BUTTON" ... "COMBOBOX", any case).
std::optional<uint16_t> class_atom(std::string_view name);

// The class name a common-control constant stands for (WC_LISTVIEW ->
// "SysListView32").
std::optional<std::string_view> named_class(std::string_view name);

}  // namespace rescomp
