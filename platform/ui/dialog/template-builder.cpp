/*
 * Lays out a classic dialog template as a run of WORDs: the constructor writes header, title and
 * font, and each add appends one item and raises the header's count.
 */
#include "ui/dialog/template-builder.h"

#include "win/window.h"
#include "win/dialog.h"

namespace kemaro::platform::ui {

DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, short cx, short cy, std::u16string_view title) {
  push_dword(style | DS_SETFONT);
  push_dword(0);  // extended style
  push(0);        // item count, counted as items are added
  push(0);        // x
  push(0);        // y
  push(static_cast<WORD>(cx));
  push(static_cast<WORD>(cy));
  push(0);  // no menu
  push(0);  // the dialog class
  push_string(title);
  push(8);
  push_string(u"MS Shell Dlg");
}

void DialogTemplateBuilder::push_string(std::u16string_view text) {
  for (char16_t c : text) push(static_cast<WORD>(c));
  push(0);
}

void DialogTemplateBuilder::add(ItemClass item_class, WORD id, std::u16string_view text, DWORD style, short x,
                                short y, short cx, short cy, DWORD ex_style) {
  // Each item must start on a DWORD boundary; after an odd number of words one zero word is put in
  // first.
  align_dword();
  push_dword(style | WS_CHILD);
  push_dword(ex_style);
  push(static_cast<WORD>(x));
  push(static_cast<WORD>(y));
  push(static_cast<WORD>(cx));
  push(static_cast<WORD>(cy));
  push(id);
  push(0xFFFF);
  push(static_cast<WORD>(item_class));
  push_string(text);
  push(0);  // no creation data
  // Style and extended style take two words each, so the item count is word 4.
  ++words_[4];
}

}  // namespace kemaro::platform::ui
