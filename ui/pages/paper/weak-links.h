// Functions of neighbouring parts of the library that the paper page calls
// where they are present: each is referred to weakly, so the page links
// (and falls back to the framework's own behaviour) before they are built.
#pragma once

#include <windows.h>

#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-utilities.h"

#define PAPER_WEAK __attribute__((weak))

LONG PictureItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) PAPER_WEAK;
LONG UnitRadioItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) PAPER_WEAK;
LONG UnitLabelItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) PAPER_WEAK;
LONG RangeLabelItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) PAPER_WEAK;
LONG PrinterWebPageButtonItemHandler(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, LPVOID) PAPER_WEAK;
BOOL UpdateControlState(HWND, const ControlDescriptor*, WORD*) PAPER_WEAK;
BOOL EvaluateOptionConstraints(CallbackContext*, ControlDescriptor*) PAPER_WEAK;
// The job-type detail dialogs.
INT_PTR CALLBACK JobTypeDialog22Proc(HWND, UINT, WPARAM, LPARAM) PAPER_WEAK;
INT_PTR CALLBACK JobTypeDialog42Proc(HWND, UINT, WPARAM, LPARAM) PAPER_WEAK;
INT_PTR CALLBACK JobTypeDialog43Proc(HWND, UINT, WPARAM, LPARAM) PAPER_WEAK;
INT_PTR CALLBACK JobTypeDialog44Proc(HWND, UINT, WPARAM, LPARAM) PAPER_WEAK;
BOOL SetUnitLabels(HWND, WORD, const LONG*) PAPER_WEAK;
LONG UpdateItemIcon(CallbackContext*, UINT, WPARAM, LPARAM, ControlDescriptor*, ItemIconCallback) PAPER_WEAK;
LONG CheckPaperDimensionAgainstMargins(CallbackContext*, const MarginSet*, WORD, LONG, LONG, SHORT) PAPER_WEAK;
