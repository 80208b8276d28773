// What the stamp page, its dialogs and the stamp preview share.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/stamp-store.h>

#include "kemaro/ui/callback-context.h"

struct ModelHandle;

// Modes of WriteStampEntry.
#define STAMP_LOAD_CLEARED 0   // as the user store gives it, then name and text empty
#define STAMP_LOAD_USER 1      // from the user store
#define STAMP_LOAD_BUILT_IN 2  // the built-in stamp of the name, or the default stamp

// Dialog indexes and templates.
#define STAMP_PAGE_INDEX 17
#define STAMP_NEW_DIALOG_INDEX 18
#define STAMP_EDIT_DIALOG_INDEX 19
#define ANNOTATION_DIALOG_INDEX 25
#define STAMP_DIALOG_TEMPLATE 525
#define ANNOTATION_DIALOG_TEMPLATE 536

// Strings.
#define IDS_STAMP_CAPTION 265
#define IDS_NO_ANNOTATION 391
#define IDS_NEW_STAMP_TITLE 423
#define IDS_EDIT_STAMP_TITLE 424
#define IDS_STAMP_STORE_FULL 427
#define IDS_STAMP_REPLACE 428
#define IDS_STAMP_DIFFERS 429
#define IDS_STAMP_ADDED 430
#define IDS_STAMP_NOT_STORED 431
#define IDS_STAMP_DELETE 484

// 1 when the nine stamp settings were read into the record.
BOOL ReadStampEntry(HWND window, ModelHandle* model, PDEVMODEW settings, LPVOID printerData, StampRecord* record);
// 0 written, -3 the stamp could not be loaded, -1 a setting write failed.
LONG WriteStampEntry(LPCWSTR name, HWND window, LONG mode, ModelHandle* model, PDEVMODEW settings,
                     LPVOID printerData);
// Reconciles the stamp the settings carry with the user's store (page
// initialisation): adds a missing one, asks about a different one.
void ApplyStampEdit(HWND page, CallbackContext* context);
// The option list of setting 298 built again from the store; 1 done.
BOOL RefreshStampList(HWND page);
// Appends ids to the context's changed list and marks it pending.
void AddChangedSettings(CallbackContext* context, const WORD* ids, LONG count);
// A message box of string `textId` (formatted with `name` when given),
// caption 265. MessageBoxW's answer.
int StampMessage(HWND owner, LONG textId, LPCWSTR name, UINT style);
// The printer handle of the window's UI session, or null.
HANDLE StampPrinter(HWND window);

// The annotation lock: 1 when the user may write the machine's settings
// (HKEY_LOCAL_MACHINE\SOFTWARE opens for KEY_SET_VALUE; nothing is written).
BOOL CanWriteMachineSettings();
// 1 locked: the document sheet (mode bit 0), not a defaults sheet whose user
// may write the machine's settings, and setting 5138 at 1.
BOOL AnnotationLockFor(WORD sheetMode, WORD hostKind, BOOL machineWritable, LONG setting5138);
BOOL GetAnnotationLock(HWND dialog);
LONG AnnotationLockItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);

// The control type's own behaviour for the message (0 without a type
// handler): what an item handler chains to.
LONG ChainStampType(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, LPVOID params);
// A message after which a control shows its setting again: the refresh, or
// the activation of a sheet page or of a modal dialog (WM_NOTIFY without a
// header).
bool IsStampRefresh(UINT message, LPARAM lParam);

// ---- fonts --------------------------------------------------------------------------

// Kinds of ApplyStampFontChoice.
#define STAMP_FONT_KIND 1       // the stamp's font: 305, 312 to 318, 319
#define ANNOTATION_FONT_KIND 2  // the annotation's: 358, 365 to 371, 372

// The font lists of settings 305 and 358 while the stamp page is active
// (the computer's families, then the printer's fonts); 1 built.
BOOL BuildStampFontControl(HWND page);
void FreeStampFontControl(HWND page);
// Writes the font of the face held in 305 (kind 1) or 358 (kind 2): the face
// (not for a printer font's stand-in), the seven LOGFONTW bytes and the
// width. `changed` takes up to 9 ids, `count` their number. 1 done.
BOOL ApplyStampFontChoice(CallbackContext* context, WORD* changed, LONG* count, PDEVMODEW settings,
                          LPVOID printerData, LONG kind);
// 1 when the face of `settingId` is one of its list's items.
BOOL FaceIsListed(CallbackContext* context, WORD settingId);
// ApplyStampFontChoice on the working settings; the ids join the changed list.
BOOL WriteResolvedFont(CallbackContext* context, LONG kind);

// ---- item handlers of the stamp and annotation dialogs ----------------------------

LONG StampFontItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params);
LONG StampColorChoiceItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params);
LONG StampColorItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params);
LONG StampPositionItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              ControlDescriptor* control, LPVOID params);

// ---- the annotation dialog ------------------------------------------------------------

struct OptionListParams;
// The fill callback of list 1578: one row per annotation item.
BOOL BuildAnnotationListText(CallbackContext* context, ControlDescriptor* control, OptionListParams* params,
                             LONG variant);
LONG AnnotationListItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);
LONG AnnotationCheckItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                ControlDescriptor* control, LPVOID params);
LONG AnnotationPositionItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params);
LONG AnnotationItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params);
LONG AnnotationDefaultsButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params);

// ---- the style check boxes ------------------------------------------------------------

// The bold and the bold italic font of the two style check boxes, kept in the
// UI session while the dialog is active.
void SetStampStyleFonts(HWND dialog, LONG boldId, LONG italicId);
void DeleteStampStyleFonts(HWND dialog, LONG boldId, LONG italicId);
// At PSN_SETACTIVE (or a modal dialog's activation) the fonts are set, at
// PSN_KILLACTIVE, PSN_APPLY and PSN_RESET deleted.
void UpdateStampStyleFonts(HWND dialog, UINT message, LPARAM lParam, LONG boldId, LONG italicId);
// After the check box's own refresh: a weight that is neither of its two
// options shows ticked when it prints bold, clear otherwise.
void ShowWeightCheck(CallbackContext* context, ControlDescriptor* control, UINT message, LPARAM lParam);
LONG StampBoldItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params);
