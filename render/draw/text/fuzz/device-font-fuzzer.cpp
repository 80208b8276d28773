// libFuzzer target: a device font's metrics block as the model database
// hands it over (any bytes), and the glyph-set resource of the resource
// module. A block is refused or built into a record whose IFIMETRICS,
// kerning pairs and widths stay inside it; a glyph-set image is refused or
// copied with every run's handles inside the copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <windows.h>
#include <win/ddi.h>

#include "pdev.h"
#include "text/device-fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // An exact-size copy, so that a read past the end is caught.
  const size_t length = size - 1;
  std::unique_ptr<BYTE[]> copy(new BYTE[length ? length : 1]);
  if (length) std::memcpy(copy.get(), data + 1, length);
  if (data[0] & 1) {
    FD_GLYPHSET* set = RelocateGlyphSetImage(copy.get(), static_cast<ULONG>(length));
    if (!set) return 0;
    const BYTE* end = reinterpret_cast<const BYTE*>(set) + set->cjThis;
    volatile HGLYPH sum = 0;
    for (ULONG r = 0; r < set->cRuns; ++r) {
      const WCRUN& run = set->awcrun[r];
      if (run.cGlyphs && (reinterpret_cast<const BYTE*>(run.phg + run.cGlyphs) > end)) std::abort();
      for (USHORT i = 0; i < run.cGlyphs; ++i) sum = sum + run.phg[i];
    }
    EngFreeMem(set);
    return 0;
  }
  HANDLE heap = HeapCreate(0, 8192, 0);
  auto* pdev = static_cast<Pdev*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(Pdev)));
  pdev->heap = heap;
  DeviceFontRecord* record = BuildDeviceFontRecord(pdev, copy.get(), static_cast<DWORD>(length));
  if (record) {
    if (!DeviceFontBlockIsSound(copy.get(), static_cast<DWORD>(length))) std::abort();
    const IFIMETRICS* ifi = DeviceFontIfi(record);
    if (ifi->dpwszFaceName <= 0 || static_cast<ULONG>(ifi->dpFontSim) + 72 > ifi->cjThis) std::abort();
    if (record->ifiOffset + ifi->cjThis > record->totalSize) std::abort();
    if (const FD_KERNINGPAIR* pairs = DeviceFontKerningPairs(record)) {
      if (pairs[record->kerningCount].wcFirst || pairs[record->kerningCount].wcSecond) std::abort();
    }
    volatile LONG sum = 0;
    for (DWORD code = 0; code < 256; ++code) sum = sum + GlyphWidthLookup(&record->widths, code);
    for (DWORD code = 0x8140; code < 0x8240; ++code) sum = sum + GlyphWidthLookup(&record->widths, code);
    sum = sum + GlyphWidthLookup(&record->widths, 0xFFFF);
  }
  HeapDestroy(heap);
  return 0;
}
