// The language monitor's printer data values under libFuzzer: the first
// byte picks the reading (0: the "LM_InputTray" tray list, else a typed value
// of kind 1, 4, 5 or 6), the rest is the value. No field may be read outside
// the value, no record may be read from a list shorter than its count says,
// and a text must end within its 256 units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lm-values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 5;
  // A copy of exactly the value's size, so that any read past it is seen.
  std::vector<BYTE> value(data + 1, data + size);
  const BYTE* bytes = value.empty() ? reinterpret_cast<const BYTE*>("") : value.data();
  const DWORD length = static_cast<DWORD>(value.size());
  if (mode == 0) {
    LmInputTray tray{};
    if (!ParseLmInputTray(bytes, length, &tray)) return 0;
    if (tray.indexed && 4ull + 32ull * tray.count > length) std::abort();
    const DWORD limit = tray.count < 64 ? tray.count + 1 : 64;
    for (DWORD i = 0; i < limit; ++i) {
      for (int f = 0; f < LM_TRAY_FIELDS; ++f) {
        DWORD field = 0;
        const BOOL read = LmTrayFieldAt(&tray, i, f, &field);
        if (read && (!tray.indexed || i >= tray.count)) std::abort();
      }
      DWORD code = 0;
      if (LmTrayFieldAt(&tray, i, LM_FIELD_MEDIA_TYPE, &code) && !LmMediaTypeName(code)) std::abort();
      (void)LmCapacityLevel(&tray, i);
    }
    DWORD found = 0;
    if (LmFindTrayNumber(&tray, 1, &found) && found >= tray.count) std::abort();
    (void)InTrayExtension(tray.count, 1);
    return 0;
  }
  static const int kKinds[4] = {1, 4, 5, 6};
  const int kind = kKinds[mode - 1];
  LONG number = 0;
  WCHAR text[257];
  text[256] = 0x5A5A;  // a guard past the text's 256 units
  if (ParseLmTypedValue(kind, bytes, length, &number, text) && kind == 6) {
    size_t units = 0;
    while (units < 256 && text[units]) ++units;
    if (units >= 256) std::abort();
  }
  if (text[256] != 0x5A5A) std::abort();
  return 0;
}
