// The control tables of the framework's stand-in pages (templates 3900 and
// 3902 of the page list), which the sheets show until the real pages come:
// rows of the same tables every page is made of, so a real page replaces
// its stand-in by its own table and template alone.
//
//   paper page (dialog index 1): the paper size (setting 8) in combo box
//     1006, the orientation (setting 7) as radio buttons 1008 (portrait)
//     and 1009 (landscape) in group 1007;
//   device page (dialog index 5): the duplex unit (setting 4103) as check
//     box 1031.
#include <windows.h>

#include "kemaro/ui/item-controls.h"

namespace {

const DWORD kPaperSize[] = {8 | ITEM_CODE_EVALUATE_BOTH};
const DWORD kOrientation[] = {7 | ITEM_CODE_EVALUATE_BOTH};
const DWORD kDuplexUnit[] = {4103 | ITEM_CODE_EVALUATE_BOTH};

// The option each radio button stands for.
RadioButtonParams gPortrait{1};
RadioButtonParams gLandscape{2};

ControlDescriptor gPaperControls[] = {
    {1006, 1, kPaperSize, CONTROL_TYPE_COMBO, nullptr, nullptr, 1005, ITEM_NO_STRING, nullptr},
    {1008, 1, kOrientation, CONTROL_TYPE_RADIO, nullptr, &gPortrait, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1009, 1, kOrientation, CONTROL_TYPE_RADIO, nullptr, &gLandscape, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};

ControlDescriptor gDeviceControls[] = {
    {1031, 1, kDuplexUnit, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};

}  // namespace

ItemTable g_StandInPaperItems = {gPaperControls, sizeof gPaperControls / sizeof gPaperControls[0], 9999, nullptr,
                                 nullptr, 0};
ItemTable g_StandInDeviceItems = {gDeviceControls, sizeof gDeviceControls / sizeof gDeviceControls[0], 9999, nullptr,
                                  nullptr, 0};
