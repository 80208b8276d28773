// Item handlers that several pages put on their controls, and the small
// functions pages share: the millimetre/inch radio pair that switches the
// displayed unit, the unit labels beside length edits, the labels that show
// a length setting's name with its allowed range, showing a control by the
// value of another one, rebuilding a setting's option list, and the button
// that opens the printer's web page.
//
// Every item handler has the ControlHandler form and runs the type handler
// of its control (CtxGetTypeHandler), so the control keeps its default
// behaviour.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"

// Unit texts: millimetres, inches; the range format (minimum, maximum, unit).
#define IDS_UNIT_MILLIMETRES 460
#define IDS_UNIT_INCHES 461
#define IDS_RANGE_FORMAT 730

// Displayed units.
#define DISPLAYED_UNIT_MM 0
#define DISPLAYED_UNIT_INCH 1

// The block of a unit radio pair (both buttons are described as group boxes,
// type 14, and carry the same block): count 2, then the millimetre button's
// id and the inch button's id.
struct UnitRadioParams {
  LONG count;
  const LONG* ids;
};
static_assert(sizeof(UnitRadioParams) == 16, "a unit radio block is 16 bytes");

// Shows a control (and a second one) by another control's setting: the
// control with `linkedControlId` must show `settingId`, and with compare 1
// hold `value`.
struct LinkedCondition {
  LONG linkedControlId;
  SHORT settingId;
  LONG compare;        // 1: compare the value too
  LONG value;
  LONG secondControlId;  // ITEM_NO_CONTROL none
};
static_assert(sizeof(LinkedCondition) == 20, "a linked condition is 20 bytes");

// Item handlers.
LONG UnitRadioItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params);
LONG UnitLabelItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params);
LONG RangeLabelItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params);
LONG PrinterWebPageButtonItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params);

// Sets every listed control's text (ids ended by 0) to string 460 (unit 0)
// or 461 (unit 1).
BOOL SetUnitLabels(HWND window, WORD unit, const LONG* ids);
// The range text of a length setting ("min - max unit" by string 730) in
// the displayed unit, into `text` of `capacity` characters; the decimals
// used out.
BOOL FormatDimensionRange(HWND window, WORD settingId, LONG minimum, LONG maximum, WORD unit, LONG* decimals,
                          LPWSTR text, DWORD capacity);
// Whether the control is to be visible by its condition; FALSE when the
// dialog or the linked control is missing.
BOOL TestLinkedItemCondition(CallbackContext* context, HWND window, const ControlDescriptor* control,
                             const LinkedCondition* condition, BOOL* visible);
// Shows and enables, or hides and disables, the control and the second control.
BOOL ShowItemByLinkedCondition(CallbackContext* context, HWND window, const ControlDescriptor* control,
                               const LinkedCondition* condition);
// Builds the setting's option list (and its option-state list) again; the
// caller refreshes the control (2524 or re-validation).
BOOL RefreshOptionList(HWND window, LONG dialogIndex, WORD settingId);

// Opens the printer's web page (ui/pages/devicequery/web-link.cpp); 1 opened
// or started, 0 not.
BOOL OpenPrinterWebPage(CallbackContext* context);
