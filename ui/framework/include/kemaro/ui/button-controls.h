// The control types that show a value without editing text, and the push
// button with its actions: the parameter blocks their descriptors carry and
// the functions behind them (RunPushButtonAction, OpenSubDialog,
// RunNestedSheet, RestoreDefaultSettings, RunFileDialog).
//
// The type handlers themselves (PushButtonHandler, CheckBoxHandler,
// RadioButtonHandler, StaticTextHandler, FileNameTextHandler,
// ColorButtonHandler, GroupHandler) are declared with the control-type
// table (control-types.h). Static tables of pages point at the blocks below,
// so their layout is fixed.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"

struct SheetSession;
struct TextCharacterClasses;

// ---- push buttons ----------------------------------------------------------------

// Action kinds of a push button.
#define PUSH_ACTION_NONE 0            // the button's item handler acts
#define PUSH_ACTION_OK 1              // OK of a modal dialog
#define PUSH_ACTION_CANCEL 2          // Cancel of a modal dialog
#define PUSH_ACTION_DEFAULTS 3        // restore the defaults of the dialog's settings
#define PUSH_ACTION_SUB_DIALOG 4      // a modal sub-dialog (SubDialogLink)
#define PUSH_ACTION_NESTED_SHEET 5    // a nested property sheet (NestedSheetLink)
#define PUSH_ACTION_HELP 6            // PSN_HELP to the dialog
#define PUSH_ACTION_NOTHING 7
#define PUSH_ACTION_OPEN_FILE 8       // file open dialog (FileDialogSpec)
#define PUSH_ACTION_SAVE_FILE 9       // file save dialog (FileDialogSpec)
#define PUSH_ACTION_DOCUMENT 10       // open a document with the shell (DocumentReference)

// The parameter block of a push button.
struct PushButtonParams {
  LONG kind;      // PUSH_ACTION_*
  LPVOID target;  // by kind: SubDialogLink, NestedSheetLink, FileDialogSpec, DocumentReference
};
static_assert(sizeof(PushButtonParams) == 16, "a push-button block is 16 bytes");

// Kind 4: the sub-dialog (SubDialogRecord, page-list.h) and whether the
// conflict check of a setting runs before it opens.
struct SubDialogLink {
  const SubDialogRecord* dialog;
  LONG check;      // 1: run the conflict check of `settingId` first
  LONG settingId;
};
static_assert(sizeof(SubDialogLink) == 16, "a sub-dialog link is 16 bytes");

// Kind 5: the pages of a nested sheet.
struct NestedSheetLink {
  const SubDialogRecord* pages;
  LONG pageCount;
  LONG startPage;         // the template id of the page shown first; UI_NO_STRING the first page
  LONG captionStringId;   // UI_NO_STRING none
  WORD captionFeature;    // its name in the model database is the caption when not 0
};
static_assert(sizeof(NestedSheetLink) == 24, "a nested-sheet link is 24 bytes");

// Kind 10: a string id whose text is the document's path, or UI_NO_STRING
// for string 0 of model database table 29.
struct DocumentReference {
  LONG pathStringId;
};

// Checks of a file dialog's answer (FileDialogSpec::checks).
#define FILE_CHECK_DIRECTORY_CHARACTERS 0x01  // the directory part passes its character check
#define FILE_CHECK_NAME_CHARACTERS 0x02       // the file name part passes its character check
#define FILE_CHECK_DIRECTORY_LENGTH 0x04      // the directory part within its byte limit
#define FILE_CHECK_NAME_LENGTH 0x08           // the file name part within its byte limit
#define FILE_CHECK_PATH_LENGTH 0x10           // the whole path within its byte limit
#define FILE_CHECK_STRIP_EXTENSION 0x20       // the file name part loses its extension

// OPENFILENAME flags of a spec whose flags are -1: OFN_READONLY,
// OFN_HIDEREADONLY, OFN_PATHMUSTEXIST and OFN_NONETWORKBUTTON.
#define FILE_DIALOG_DEFAULT_FLAGS 0x20805

// Message 448 is formatted with the limits; every message has caption 265.
#define IDS_FILE_TOO_LONG 448
#define IDS_BUTTON_CAPTION 265

// (context, path, offset of the file name, offset of the extension) ->
// non-zero to accept the file.
typedef BOOL (*FileAcceptCallback)(CallbackContext* context, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

// Kinds 8 and 9: the file dialog and where its answer goes.
struct FileDialogSpec {
  LONG filterName;        // string id, UI_NO_STRING none
  LONG filterPattern;     // string id
  LONG filterIndex;       // nFilterIndex
  LONG nameLimit;         // maximum ANSI bytes of the file name part
  LONG directoryLimit;    // maximum ANSI bytes of the directory part
  LONG pathLimit;         // maximum ANSI bytes of the whole path
  LONG tooLongMessage;    // message id when a part is too long (UI_NO_STRING none; 448 is formatted)
  LONG refusedMessage;    // message id when the callback refuses the file (0 none)
  WORD initialNameSetting;       // its text is the initial file name (0 none)
  LONG initialDirectory;         // string id; UI_NO_STRING: the model default of the setting below
  WORD initialDirectorySetting;  // its model default is the initial directory
  LONG title;                    // string id, UI_NO_STRING none
  LONG flags;                    // OPENFILENAME flags; -1 FILE_DIALOG_DEFAULT_FLAGS
  LONG defaultExtension;         // string id, UI_NO_STRING none
  FileAcceptCallback accept;     // may be null
  WORD directorySetting;         // receives the directory part (and gives the initial directory)
  WORD nameSetting;              // receives the file name part
  WORD pathSetting;              // receives the whole path
  WORD checks;                   // FILE_CHECK_*
  const TextCharacterClasses* directoryCharacters;  // FILE_CHECK_DIRECTORY_CHARACTERS
  const TextCharacterClasses* nameCharacters;       // FILE_CHECK_NAME_CHARACTERS
};
static_assert(sizeof(FileDialogSpec) == 88, "a file-dialog spec is 88 bytes");

// Results of RunFileDialog.
#define FILE_DIALOG_TAKEN 1
#define FILE_DIALOG_CANCELLED 2
#define FILE_DIALOG_FAILED (-1)

// Results of RunNestedSheet.
#define NESTED_SHEET_OK 1
#define NESTED_SHEET_CANCEL 2
#define NESTED_SHEET_FAILED (-1)

// ---- radio buttons, static and file-name texts, colour buttons -------------------

// Every radio button of a group has its own descriptor with the same block:
// option i of the setting belongs to the button with control id ids[i].
struct RadioGroupParams {
  LONG count;
  const LONG* ids;
};
static_assert(sizeof(RadioGroupParams) == 16, "a radio block is 16 bytes");

// Static text kinds.
#define STATIC_TEXT_OPTION 1  // the text of the current option
#define STATIC_TEXT_STRING 2  // a fixed string
#define STATIC_TEXT_STATE 3   // the state only

struct StaticTextParams {
  SHORT kind;      // STATIC_TEXT_*
  LONG stringId;   // kind 2
};
static_assert(sizeof(StaticTextParams) == 8, "a static-text block is 8 bytes");

// A file-name text shows the part after the last carriage return of the
// current option's text; the linked control gives its active setting.
struct FileNameTextParams {
  LONG linkedControlId;  // ITEM_NO_CONTROL none
};

// The owner-drawn colour (icon) button.
#define COLOR_BUTTON_ICON 1            // mode: the button draws the icon of the current option
#define COLOR_BUTTON_APPLY_STATE 0x1   // state flags: apply the setting state when refreshed

struct ColorButtonParams {
  SHORT mode;
  WORD stateFlags;
  WORD exceptionFlags;  // bit 0: do not apply the state
};
static_assert(sizeof(ColorButtonParams) == 6, "a colour-button block is 6 bytes");

// Keyed table of the sheet session that keeps a colour button's own window procedure.
#define COLOR_BUTTON_PROC_TABLE 2

// ---- functions ---------------------------------------------------------------------

// 0 without a block, 1 without a descriptor or after the action.
LONG RunPushButtonAction(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, PushButtonParams* params);
// 1 when the sub-dialog ran (or the conflict handling answered 10), else 0.
LONG OpenSubDialog(HWND window, CallbackContext* context, ControlDescriptor* control, PushButtonParams* params);
// NESTED_SHEET_*.
LONG RunNestedSheet(HWND window, CallbackContext* context, ControlDescriptor* control, const NestedSheetLink* link,
                    SheetSession* session);
BOOL RestoreDefaultSettings(CallbackContext* context, ControlDescriptor* control);
// FILE_DIALOG_*.
LONG RunFileDialog(HWND window, CallbackContext* context, ControlDescriptor* control, PushButtonParams* params);
// %SYSTEM%, %ICM% and %DRIVER% expanded in a new text (GlobalFree); the text
// after the token is not kept. A text without a percent sign is copied.
BOOL ExpandDirectoryTokens(LPCWSTR text, LPWSTR* expanded);
// A copy of a kind-2 block with another string id (delete with FreeStaticTextParams).
BOOL CloneStaticTextParams(const StaticTextParams* params, LONG stringId, StaticTextParams** copy);
void FreeStaticTextParams(StaticTextParams* copy);
