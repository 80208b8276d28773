// Configuration of the usb area, outside the Windows API: whether the real
// USB devices libusb finds are listed beside the device directory's. Tools
// and tests use it; the system's code never does.
#pragma once

#include "win/export.h"

namespace kemaro::platform {

// Default: listed, unless $KEMARO_USB_REAL is "0". Tests of the device
// directory switch them off, so that a machine's own devices stay out.
KEMARO_EXPORT bool real_usb_devices();
KEMARO_EXPORT void set_real_usb_devices(bool listed);
KEMARO_EXPORT void reset_real_usb_devices();

}  // namespace kemaro::platform
