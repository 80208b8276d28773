// Dialog templates (RT_DIALOG) read back into their parts, for whatever
// builds dialogs from them and for checking what rescomp wrote. Both the
// classic DLGTEMPLATE and the extended DLGTEMPLATEEX form are read; every
// field is checked to lie inside the resource.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resources/resource-format.h"
#include "win/types.h"

namespace kemaro::platform {

struct DialogItem {
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  ResourceId window_class;  // an atom (0x0080 BUTTON ... 0x0085 COMBOBOX) or a class name
  ResourceId text;          // a text, or an ordinal (a static's icon id)
  std::span<const BYTE> creation_data;
};

struct DialogTemplate {
  bool extended = false;
  DWORD help_id = 0;
  DWORD ex_style = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  ResourceId menu = WORD{0};          // 0: none
  ResourceId window_class = WORD{0};  // 0: the standard dialog class
  std::u16string title;
  bool has_font = false;  // DS_SETFONT
  WORD point_size = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string face;
  std::vector<DialogItem> items;
};

// The atoms of the predefined control classes.
inline constexpr WORD kButtonAtom = 0x0080;
inline constexpr WORD kEditAtom = 0x0081;
inline constexpr WORD kStaticAtom = 0x0082;
inline constexpr WORD kListBoxAtom = 0x0083;
inline constexpr WORD kScrollBarAtom = 0x0084;
inline constexpr WORD kComboBoxAtom = 0x0085;

inline constexpr DWORD kDialogSetFont = 0x40;  // DS_SETFONT

KEMARO_EXPORT std::optional<DialogTemplate> parse_dialog_template(std::span<const BYTE> bytes);

}  // namespace kemaro::platform
