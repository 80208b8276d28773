// Dialog templates made in memory, for the layer's own dialogs (the common
// dialogs): the classic form with DS_SETFONT, items in the order added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/resources.h"

namespace kemaro::platform::ui {

// The predefined classes by their template atoms.
enum class ItemClass : WORD { button = 0x80, edit = 0x81, static_text = 0x82, list_box = 0x83, scroll_bar = 0x84, combo_box = 0x85 };

class DialogTemplateBuilder {
 public:
  // A dialog of `cx` x `cy` dialog units in 8-point "MS Shell Dlg".
  DialogTemplateBuilder(DWORD style, short cx, short cy, std::u16string_view title);

  void add(ItemClass item_class, WORD id, std::u16string_view text, DWORD style, short x, short y, short cx,
           short cy, DWORD ex_style = 0);

  // The template, valid while the builder lives and nothing more is added.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void push(WORD w) { words_.push_back(w); }
  void push_dword(DWORD d) {
    push(static_cast<WORD>(d & 0xFFFF));
    push(static_cast<WORD>(d >> 16));
  }
  void push_string(std::u16string_view text);
  void align_dword() {
    if (words_.size() % 2) push(0);
  }

  std::vector<WORD> words_;
};

}  // namespace kemaro::platform::ui
