// printui.dll as a system module: its string table, which the spooler's
// document-defaults step and callers read with LoadLibraryW + LoadStringW
// (string 15380, the "Printing Preferences" caption text).
#include <string_view>
#include <vector>

#include "modules/system-modules.h"
#include "resources/resource-format.h"
#include "win/resources.h"

namespace {

struct PrinterUiString {
  UINT id;
  std::u16string_view text;
};

constexpr PrinterUiString kStrings[] = {
    {15380, u"Printing Preferences"},
};

// RT_STRING blocks as Windows lays them out: string n is entry n % 16 of
// block n / 16 + 1, each entry a WORD count and that many UTF-16 units.
std::vector<BYTE> string_container() {
  std::vector<kemaro::platform::ResourceItem> items;
  for (const auto& s : kStrings) {
    const WORD block = static_cast<WORD>(s.id / 16 + 1);
    kemaro::platform::ResourceItem* item = nullptr;
    for (auto& existing : items)
      if (std::get<WORD>(existing.name) == block) item = &existing;
    if (!item) {
      items.push_back({WORD{6}, block, 0, std::vector<BYTE>(16 * 2, 0)});  // RT_STRING
      item = &items.back();
    }
    // Rebuild the block with this entry filled in.
    std::vector<std::u16string> entries(16);
    for (const auto& other : kStrings)
      if (other.id / 16 + 1 == block) entries[other.id % 16] = std::u16string(other.text);
    item->data.clear();
    for (const auto& e : entries) {
      const WORD count = static_cast<WORD>(e.size());
      item->data.push_back(static_cast<BYTE>(count & 0xFF));
      item->data.push_back(static_cast<BYTE>(count >> 8));
      for (char16_t c : e) {
        item->data.push_back(static_cast<BYTE>(c & 0xFF));
        item->data.push_back(static_cast<BYTE>(c >> 8));
      }
    }
  }
  return kemaro::platform::build_container(items);
}

// printui has no exports the package calls; it is loaded for its strings.
const kemaro::platform::SystemModuleRegistration kPrinterUi({"printui.dll"}, {});
struct Strings {
  Strings() { kemaro::platform::register_system_module_resources("printui.dll", string_container()); }
} kPrinterUiStrings;

}  // namespace
