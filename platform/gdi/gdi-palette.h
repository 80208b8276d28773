// A logical palette.
#pragma once

#include <memory>
#include <vector>

#include "gdi/gdi-objects.h"

namespace kemaro::platform::gdi {

class Palette : public GdiObject {
 public:
  Palette() : GdiObject(Kind::palette) {}
  std::vector<PALETTEENTRY> entries;
};

// DEFAULT_PALETTE: the 20 system colours.
std::shared_ptr<Palette> default_palette();

}  // namespace kemaro::platform::gdi
