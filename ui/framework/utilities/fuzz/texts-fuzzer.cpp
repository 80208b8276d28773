// libFuzzer target: texts as a user types them into the driver's edits, in
// the ANSI code page 1252 or 932 (the first byte chooses, with the
// decimals): the character check must not read past the text, a number
// that parses must read back from its own text, a text cut to a byte limit
// must fit it and stay a prefix, stripped characters must be gone, a
// bracketed part must have the length it reports, and a bounded append
// must stay within its capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/platform.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

void Check(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModulePaths(GetModuleHandleW(nullptr), nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const unsigned codePage = (data[0] & 1) ? 932 : 1252;
  kemaro::platform::set_ansi_code_page(codePage);
  const WORD decimals = data[1] % 4;
  const DWORD flags = static_cast<DWORD>(data[0]) << 1 & 0x3F1;
  std::string narrow(reinterpret_cast<const char*>(data + 2), size - 2);
  narrow.resize(std::strlen(narrow.c_str()));
  int count = 0;
  LPWSTR converted = CodePageToWideAlloc(codePage, narrow.c_str(), &count);
  if (!converted) return 0;
  const std::u16string text(converted);
  GlobalFree(converted);

  CheckTextCharacters(text.c_str(), nullptr, nullptr, nullptr, nullptr, flags, decimals);

  LONG value = 0;
  if (ParseFixedPoint(text.c_str(), decimals, &value)) {
    WCHAR written[32] = {};
    Check(FormatFixedPoint(written, decimals, TRUE, 0x40, value) != FALSE);
    LONG back = 0;
    Check(ParseFixedPoint(written, decimals, &back) != FALSE && back == value);
  }

  const LONG bytes = CountAnsiCharacters(text.c_str());
  if (bytes >= 0) {
    const LONG limit = static_cast<LONG>(data[1]) % (bytes + 1);
    std::u16string cut = text;
    if (TruncateToAnsiBytes(limit, cut.data())) {
      const std::u16string kept(cut.c_str());
      Check(CountAnsiCharacters(kept.c_str()) <= limit);
      Check(text.compare(0, kept.size(), kept) == 0);
    }
  }

  std::u16string stripped = text;
  if (StripCharacters(stripped.data(), UI_FILE_NAME_FORBIDDEN)) {
    const std::u16string kept(stripped.c_str());
    Check(CountAnsiCharacters(kept.c_str()) <= bytes);
    if (codePage == 1252) Check(kept.find_first_of(u"\\/:,;*?\"<>|") == std::u16string::npos);
  }

  LPWSTR inside = nullptr;
  LONG length = -1;
  if (ExtractBracketedText(&inside, &length, text.c_str(), u'(', u')')) {
    Check(length == static_cast<LONG>(std::char_traits<char16_t>::length(inside)));
    FreeIfSet(inside);
  }

  const LONG capacity = 1 + data[1] % 16;
  std::vector<char16_t> buffer(capacity + 8, u'#');
  buffer[0] = 0;
  AppendTextBounded(buffer.data(), text.c_str(), capacity);
  for (size_t i = capacity; i < buffer.size(); ++i) Check(buffer[i] == u'#');
  return 0;
}
