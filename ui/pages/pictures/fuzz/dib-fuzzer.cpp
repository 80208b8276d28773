// libFuzzer target: a DIB in memory, as the model database's picture
// records hand it over, turned into a bitmap: nothing may be read past the
// bytes the record holds, whatever its header says.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kemaro/ui/picture-controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  // The record's bytes exactly, so that a read past them is seen.
  std::vector<BYTE> dib(data, data + size);
  HPALETTE palette = nullptr;
  WORD status = 0;
  HBITMAP bitmap = CreateBitmapFromDib(nullptr, size ? reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()) : nullptr,
                                       static_cast<DWORD>(size), &palette, &status);
  if (bitmap) DeleteObject(bitmap);
  if (palette) DeleteObject(palette);
  return 0;
}
