// What other areas of the layer ask of the debug output.
#pragma once

namespace kemaro::platform {

// Whether OutputDebugString writes to standard error: no sink set by a test
// or tool and no $KEMARO_DEBUG_LOG. A caller that writes to standard error
// itself then skips the debug output, so nothing appears twice.
bool debug_output_is_standard_error();

}  // namespace kemaro::platform
