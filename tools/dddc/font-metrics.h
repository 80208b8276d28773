// The device-font metrics block of a font record (kind 11): the printer
// font metrics header without its 60-byte text field, the face and family
// names, the extended text metrics, the width table, the kerning pairs, the
// hexadecimal font id and, for double-byte fonts, the width tables of
// ranges and single codes. Offsets stored in the block count from byte 6.
#pragma once

#include "stored-strings.h"

namespace dddc {

Bytes FontMetricsBlock(const Node& spec, const TextEncoder& encoder);

}  // namespace dddc
