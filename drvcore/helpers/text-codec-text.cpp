// The text codec on UTF-16 texts, through the ANSI code page.
#include <cstring>

#include "kemaro/drvcore/text-codec.h"
#include "secret-buffer.h"

namespace {

// `bytes` of ANSI text (up to its first zero) as a new UTF-16 text.
LPWSTR WidenAnsi(const char* text, int bytes) {
  const int length = static_cast<int>(strnlen(text, static_cast<size_t>(bytes)));
  const int units = length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0) : 0;
  if (length > 0 && units <= 0) return nullptr;
  auto* wide = static_cast<LPWSTR>(GlobalAlloc(GPTR, (static_cast<size_t>(units) + 1) * sizeof(WCHAR)));
  if (!wide) return nullptr;
  if (units > 0 && MultiByteToWideChar(CP_ACP, 0, text, length, wide, units) != units) {
    GlobalFree(wide);
    return nullptr;
  }
  return wide;
}

}  // namespace

BOOL TextCodecProcessText(int mode, LPCWSTR text, LPWSTR* result) {
  if (!result) return FALSE;
  *result = nullptr;
  if (!text || !*text) return FALSE;

  // The ANSI form, without its terminator.
  const int withZero = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (withZero <= 1) return FALSE;
  drvcore::SecretBuffer<char> ansi;
  if (!ansi.Allocate(static_cast<size_t>(withZero))) return FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), withZero, nullptr, nullptr) != withZero) return FALSE;
  const int bytes = withZero - 1;

  // The output keeps one zero byte beyond the size the codec may fill, so
  // that it always reads as a terminated text.
  drvcore::SecretBuffer<char> output;
  int length = 0;
  int status = TEXT_CODEC_OK;
  if (mode == TEXT_CODEC_ENCODE) {
    const int size = Base64Length(bytes);
    if (size <= 0 || !output.Allocate(static_cast<size_t>(size) + 1)) return FALSE;
    status = TextCodecEncode(reinterpret_cast<const BYTE*>(ansi.data()), bytes, output.data(), &length, size);
  } else {
    const int size = bytes / 4 * 3 + 1;
    if (!output.Allocate(static_cast<size_t>(size) + 1)) return FALSE;
    status = TextCodecDecode(ansi.data(), bytes, reinterpret_cast<BYTE*>(output.data()), &length, size);
  }
  if (status != TEXT_CODEC_OK) return FALSE;

  *result = WidenAnsi(output.data(), length);
  return *result != nullptr;
}
