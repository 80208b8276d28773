#include "gdi/gdi-device-caps.h"

#include <array>
#include <utility>

namespace kemaro::platform::gdi {
namespace {

// The display: 1920 x 1080 true colour at 96 dots per inch, no palette. The
// raster capabilities are the bit block transfers this layer draws; the
// line, curve, polygon and text capabilities stay 0 because the display
// DC draws none of those.
constexpr std::array<std::pair<int, int>, 28> kDisplayCaps = {{
    {DRIVERVERSION, 0x4000},
    {TECHNOLOGY, DT_RASDISPLAY},
    {HORZSIZE, 508},  // millimetres: 1920 / 96 inches
    {VERTSIZE, 286},
    {HORZRES, 1920},
    {VERTRES, 1080},
    {BITSPIXEL, 32},
    {PLANES, 1},
    {NUMBRUSHES, -1},
    {NUMPENS, -1},
    {NUMCOLORS, -1},
    {RASTERCAPS, RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT},
    {ASPECTX, 36},
    {ASPECTY, 36},
    {ASPECTXY, 51},
    {LOGPIXELSX, 96},
    {LOGPIXELSY, 96},
    {SIZEPALETTE, 0},
    {NUMRESERVED, 20},
    {COLORRES, 24},
    {PHYSICALWIDTH, 0},
    {PHYSICALHEIGHT, 0},
    {PHYSICALOFFSETX, 0},
    {PHYSICALOFFSETY, 0},
    {VREFRESH, 60},
    {DESKTOPVERTRES, 1080},
    {DESKTOPHORZRES, 1920},
    {BLTALIGNMENT, 0},
}};

}  // namespace

int display_caps(int index) {
  for (const auto& [key, value] : kDisplayCaps)
    if (key == index) return value;
  return 0;
}

}  // namespace kemaro::platform::gdi
