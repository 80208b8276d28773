// What the property sheet code shares: the page object behind an
// HPROPSHEETPAGE and the sheet a window belongs to.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/dialog-template.h"
#include "win/commctrl.h"

// The page object an HPROPSHEETPAGE points to. It keeps the sheet's copy
// of the caller's record (dwSize bytes, so data the caller put after the
// record travels with it), the texts resolved when the page was made, and,
// for a template in memory, a copy of that template.
struct _PSP {
  bool unicode = true;
  std::vector<BYTE> record;  // PROPSHEETPAGEW or PROPSHEETPAGEA and the caller's data
  std::u16string title;      // PSP_USETITLE, resolved; empty: the template's caption
  std::u16string template_name;  // a string template name; empty for an ordinal or memory
  WORD template_id = 0;          // an ordinal template name
  std::optional<kemaro::platform::DialogTemplate> memory_template;  // PSP_DLGINDIRECT
  std::vector<std::vector<BYTE>> memory_data;  // creation data the memory template points into

  PROPSHEETPAGEW* wide() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
  DWORD flags() { return wide()->dwFlags; }
};

namespace kemaro::platform::ui::propsheet {

// True while `page` names a live page object.
bool page_alive(HPROPSHEETPAGE page);

// The page's template, parsed (from its module, or the copy of a template
// in memory). nullopt with the last error set when it cannot be read.
std::optional<DialogTemplate> page_template(HPROPSHEETPAGE page);

// The label of a page: its PSP_USETITLE text, else its template's caption.
std::u16string page_label(HPROPSHEETPAGE page);

// PSPCB_CREATE: false when the page's callback refuses the page.
bool page_may_create(HPROPSHEETPAGE page);

}  // namespace kemaro::platform::ui::propsheet
