// What GetDeviceCaps answers for the display and the memory DCs made from it.
#pragma once

#include "win/gdi.h"

namespace kemaro::platform::gdi {

// The display's answer for a GetDeviceCaps index; 0 for an unknown index.
int display_caps(int index);

}  // namespace kemaro::platform::gdi
