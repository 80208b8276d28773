// Row fills: the same bytes as writing each pixel, for every depth, at any
// start and end inside a byte, and nothing outside the range touched.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/gdi-pixels.h"

using namespace kemaro::platform::gdi;

namespace {

TEST(GdiPixels, AFilledRunIsWhatWritingEachPixelGives) {
  const WORD depths[] = {1, 4, 8, 16, 24, 32};
  constexpr LONG kWidth = 37;
  for (WORD bpp : depths) {
    const uint32_t value = bpp >= 32 ? 0x89ABCDEFu : 0x89ABCDEFu & ((1u << bpp) - 1);
    for (LONG x0 = 0; x0 <= 9; ++x0) {
      for (LONG x1 : {x0, x0 + 1, x0 + 2, x0 + 7, x0 + 8, x0 + 9, LONG{30}, kWidth}) {
        if (x1 < x0 || x1 > kWidth) continue;
        // 0x5A around and under the run, so a byte written too far shows.
        const size_t bytes = (static_cast<size_t>(kWidth) * bpp + 7) / 8 + 2;
        std::vector<BYTE> filled(bytes, 0x5A), written(bytes, 0x5A);
        fill_native(filled.data() + 1, x0, x1, bpp, value);
        for (LONG x = x0; x < x1; ++x) write_native(written.data() + 1, x, bpp, value);
        EXPECT_EQ(filled, written) << bpp << " bits, pixels " << x0 << " to " << x1;
      }
    }
  }
}

}  // namespace
