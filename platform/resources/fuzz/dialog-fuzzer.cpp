// libFuzzer target: any RT_DIALOG resource through the template parser
// (classic and extended templates), every field it hands out read.
#include <cstddef>
#include <cstdint>

#include "resources/dialog-template.h"

namespace {

unsigned touch(std::span<const BYTE> bytes) {
  unsigned sum = 0;
  for (BYTE b : bytes) sum += b;
  return sum;
}

size_t length(const kemaro::platform::ResourceId& id) {
  if (const auto* text = std::get_if<std::u16string>(&id)) return text->size();
  return std::get<WORD>(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto dialog = kemaro::platform::parse_dialog_template({data, size});
  if (!dialog) return 0;
  volatile size_t sum = dialog->title.size() + dialog->face.size() + length(dialog->menu) +
                        length(dialog->window_class);
  for (const auto& item : dialog->items)
    sum = sum + length(item.window_class) + length(item.text) + touch(item.creation_data);
  return 0;
}
