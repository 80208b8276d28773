// The control table of the framework's stand-in device page (template 3902
// of the page list), which the device sheet shows until the real device
// pages come: rows of the same tables every page is made of, so a real page
// replaces its stand-in by its own table and template alone. The duplex
// unit (setting 4103) is combo box 1031 (a check box ticks for the first
// option, and the models list "Not Installed" first). The stand-in page of further
// document settings (template 3901) has the stapling (setting 320) in combo
// box 1013.
#include <windows.h>

#include "kemaro/ui/item-controls.h"

namespace {

const DWORD kDuplexUnit[] = {4103 | ITEM_CODE_EVALUATE_BOTH};
const DWORD kStaple[] = {320 | ITEM_CODE_EVALUATE_BOTH};

ControlDescriptor gDeviceControls[] = {
    {1031, 1, kDuplexUnit, CONTROL_TYPE_COMBO, nullptr, nullptr, 1032, ITEM_NO_STRING, nullptr},
};

ControlDescriptor gSettingsControls[] = {
    {1013, 1, kStaple, CONTROL_TYPE_COMBO, nullptr, nullptr, 1012, ITEM_NO_STRING, nullptr},
};

}  // namespace

ItemTable g_StandInDeviceItems = {gDeviceControls, sizeof gDeviceControls / sizeof gDeviceControls[0], 9999, nullptr,
                                  nullptr, 0};
ItemTable g_StandInSettingsItems = {gSettingsControls, sizeof gSettingsControls / sizeof gSettingsControls[0], 9999,
                                    nullptr, nullptr, 0};
