// The control table of the framework's stand-in device page (template 3902
// of the page list), which the device sheet shows until the real device
// pages come: rows of the same tables every page is made of, so a real page
// replaces its stand-in by its own table and template alone. The duplex
// unit (setting 4103) is check box 1031.
#include <windows.h>

#include "kemaro/ui/item-controls.h"

namespace {

const DWORD kDuplexUnit[] = {4103 | ITEM_CODE_EVALUATE_BOTH};

ControlDescriptor gDeviceControls[] = {
    {1031, 1, kDuplexUnit, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};

}  // namespace

ItemTable g_StandInDeviceItems = {gDeviceControls, sizeof gDeviceControls / sizeof gDeviceControls[0], 9999, nullptr,
                                  nullptr, 0};
