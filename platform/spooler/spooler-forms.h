// Forms: the built-in forms in Windows' order, so that form n (1-based) is
// paper code n, then the forms users added, in the order they were added.
// Sizes are in thousandths of a millimetre.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

struct BuiltinForm {
  std::u16string_view name;
  LONG width;
  LONG height;
};

// DMPAPER_LETTER (1) to DMPAPER_PENV_10_ROTATED (118).
std::span<const BuiltinForm> builtin_forms();

struct Form {
  std::u16string name;
  DWORD flags = 0;  // FORM_BUILTIN or FORM_USER
  SIZEL size{};
  RECTL imageable{};
};

// Every form, built-in first.
std::vector<Form> all_forms();
std::optional<Form> find_form(std::u16string_view name);

// User forms; the Windows error code.
LONG add_user_form(const Form& form);
LONG set_user_form(std::u16string_view name, const Form& form);
LONG delete_user_form(std::u16string_view name);

}  // namespace kemaro::platform::spooler
