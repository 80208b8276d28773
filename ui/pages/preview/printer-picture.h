// The printer picture with its installed options (controls 1187, 1310).
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/model-handle.h>

#include "kemaro/ui/picture-controls.h"

// Whether a picture record's condition items hold for this control
// (`flags` the model's flags word); a setting that cannot be read is
// PICTURE_SETTING_FAILED.
WORD PictureRecordApplies(LONG controlId, DWORD flags, PDEVMODEW settings, LPVOID printerData,
                          const DddChainedCondition* items, WORD count, BOOL* applies);
// One item: compare mode 2 holds when the values differ, every other mode
// when they are equal.
WORD TestPictureCondition(PDEVMODEW settings, LPVOID printerData, const DddCondition& item, BOOL* holds);
// The picture of a model's records for the settings.
WORD BuildPrinterPictureFrom(ModelHandle* model, HWND control, LONG controlId, PDEVMODEW settings,
                             LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
