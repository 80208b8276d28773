// Merging an application's DEVMODE into the driver's: the public fields it
// marked in dmFields are taken over when the model accepts them, the private
// part when the DEVMODE is the driver's own, the paper fields resolved
// against the spooler's forms and the model's papers; then the dependent
// public fields are brought in line with the private settings that drive
// them and the preset rules are applied.
#pragma once

#include <windows.h>

struct ModelHandle;

// Selector bits of the public field table.
#define FIELD_SELECT_DEFAULT 1  // the fields of a default DEVMODE
#define FIELD_SELECT_MERGE 2    // the fields a merge takes over
#define FIELD_SELECT_MODEL 4    // only with the model's field set and a newer OS

// Modes of the merge's checks.
#define MERGE_MODE_MODEL 2  // values the model has
#define MERGE_MODE_OWN 16   // the merge's own checks

// The public fields of this OS and model for the selector (1 or 2): 1 with
// the mask; 0 when the OS class is not one of the four or cannot be read.
BOOL GetDevmodeFieldMask(ModelHandle* model, LPDWORD mask, WORD selector);

// Merges `application` (may be null: nothing to do, 1) into `target`, a
// driver DEVMODE of a full settings buffer. 1 merged, 0 failure (what was
// written stays).
BOOL MergePublicDevmode(ModelHandle* model, PDEVMODEW target, const DEVMODEW* application, LPVOID printerData,
                        HANDLE printer, WORD mode);

// The rules after a merge for the fields `mask` and `sourceFields` share.
BOOL ApplyPublicFieldRules(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData,
                           HANDLE printer, DWORD mask, DWORD sourceFields, WORD mode);

// 1 when settings 2, 4, 5, 258 and 259 of the DEVMODE pass CheckSettingValue
// in mode 2.
BOOL IsDriverDevmode(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData);

// Resolution fields: mode 2 takes setting 14 when the model has it; mode 16
// takes a positive setting 20 as 20 and 21. 1 done or nothing to do, 0
// failure.
BOOL ApplyResolutionFields(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData, WORD mode);

// Public fields that follow private settings: 1 when written, 0 when a
// read or write failed.
BOOL SyncTrueTypeOption(PDEVMODEW devmode, LPVOID printerData, WORD which);  // 17 or 292
BOOL SyncColorField(PDEVMODEW devmode, LPVOID printerData);
BOOL SyncIcmMethod(PDEVMODEW devmode, LPVOID printerData);
BOOL SetScaleFieldFlag(PDEVMODEW devmode, LPVOID printerData);
BOOL SetPaperLengthWidthFlags(PDEVMODEW devmode, LPVOID printerData);
BOOL SyncDefaultSource(PDEVMODEW devmode, LPVOID printerData);
BOOL UpdateColorAdjustFlags(PDEVMODEW devmode, LPVOID printerData);

// When setting 457 is not 0 and setting `from` differs from `unless`,
// setting `to` takes the value of `from`. 1, 0 when a read or write failed.
BOOL ApplyDefaultSourceRule(PDEVMODEW devmode, LPVOID printerData, WORD from, WORD to, SHORT unless);
