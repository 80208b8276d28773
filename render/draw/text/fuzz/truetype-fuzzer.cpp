// libFuzzer target: the TrueType reader behind font download over any bytes,
// as a plain font or a collection. Reading the tables, building both font
// headers and every character with its components must stay inside the
// input; a damaged glyph may fail, never crash or loop.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "text/soft-font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // libFuzzer hands every input over in a heap block of exactly its size,
  // so a read past the end is caught without a copy of our own (a font is
  // hundreds of kilobytes).
  TrueTypeTableIndex index;
  if (ReadTrueTypeTables(data, size, u"@DejaVu Sans", &index) != 0) return 0;
  for (bool classOne : {false, true}) {
    TextRunFont font;
    font.charClassOne = classOne;
    (void)BuildTrueTypeFontHeader(index.numGlyphs, font, index);
    std::vector<BYTE> chars;
    std::vector<WORD> components;
    const unsigned glyphs = index.numGlyphs < 2048 ? index.numGlyphs + 1u : 2048u;
    for (unsigned g = 0; g < glyphs; ++g) {
      (void)BuildTrueTypeChar(index, WORD(g), classOne, &chars);
      if (CollectTrueTypeComponents(index, WORD(g), &components) == 0)
        for (WORD c : components) (void)BuildTrueTypeChar(index, c, classOne, &chars);
    }
  }
  return 0;
}
