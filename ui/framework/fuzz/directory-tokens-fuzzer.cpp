// libFuzzer target: the initial directory of a file dialog, a text the model
// database's default of a setting (or a resource string) gives, through
// ExpandDirectoryTokens. Each byte of the input is one character of the
// text (so the seeds are readable). An expanded text keeps what came before the first percent
// sign, and a text without one comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "kemaro/ui/button-controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::u16string text;
  for (size_t i = 0; i < size && data[i]; ++i) text.push_back(static_cast<char16_t>(data[i]));
  LPWSTR expanded = nullptr;
  BOOL ok = ExpandDirectoryTokens(text.c_str(), &expanded);
  if (!ok) {
    if (expanded) std::abort();  // a failure hands out nothing
    return 0;
  }
  if (!expanded) std::abort();
  const std::u16string result(expanded);
  const size_t percent = text.find(u'%');
  if (percent == std::u16string::npos ? result != text : result.compare(0, percent, text, 0, percent) != 0)
    std::abort();
  GlobalFree(expanded);
  return 0;
}
