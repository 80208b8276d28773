// UTF-16 texts of the W forms, converted to the ANSI code page.
#include "jobstamp-internal.h"

namespace kemaro::jobstamp {

std::optional<std::string> WideToAnsi(LPCWSTR text) {
  if (!text) return std::nullopt;
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string converted(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), size, nullptr, nullptr) != size) return std::nullopt;
  converted.resize(static_cast<size_t>(size) - 1);  // the NUL the conversion wrote
  return converted;
}

}  // namespace kemaro::jobstamp
