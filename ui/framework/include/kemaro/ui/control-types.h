// The control types of the settings pages: the table that gives every
// ControlDescriptor's type its default handler, the handlers themselves and
// the parameter blocks their descriptors carry.
//
// Every handler has the ControlHandler form (callback-context.h). A
// descriptor's own item handler replaces its type handler; it reaches the
// default behaviour through CtxGetTypeHandler. The parameter block is the
// descriptor's `params`; its layout belongs to the control type, so the
// records below are laid out exactly (static tables of pages point at them).
#pragma once

#include <windows.h>

#include <win/controls.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"

struct NumericEditParams;

// ---- the control-type table ------------------------------------------------------

// One row: the 64-bit control type and its handler. The table ends with a
// row whose handler is null.
struct ControlTypeRow {
  ULONGLONG type;
  ControlHandler handler;
};
static_assert(sizeof(ControlTypeRow) == 16, "a control-type row is 16 bytes");

// The rows in table order (types 1, 2, 4 to 14), then the terminating row.
extern const ControlTypeRow kControlTypeTable[14];

// FindControlTypeHandler (callback-context.h) compares the low 16 bits of the
// requested type with each row's type in row order; types 0 and 3 have none.

// ---- the thirteen type handlers -------------------------------------------------

LONG ComboBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params);
LONG ListBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, LPVOID params);
LONG NumericEditHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params);
LONG RadioButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params);
LONG PushButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params);
LONG CheckBoxHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params);
LONG ScrollBarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* control, LPVOID params);
LONG UpDownHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                   ControlDescriptor* control, LPVOID params);
LONG StaticTextHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params);
LONG FileNameTextHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params);
LONG TrackbarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params);
LONG ColorButtonHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params);
LONG GroupHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                  ControlDescriptor* control, LPVOID params);

// ---- option lists (types 1 and 2) -----------------------------------------------

// Variants of the option-list handler.
#define OPTION_LIST_LIST_BOX 0
#define OPTION_LIST_COMBO_BOX 1

// List kinds.
#define OPTION_LIST_OPTIONS 1   // the options of the control's active setting
#define OPTION_LIST_SETTINGS 2  // one entry per setting code of the control

// Column flags (setting lists).
#define OPTION_COLUMN_TAB_STOP 0x0001  // LB_SETTABSTOPS with the block's tab stop
#define OPTION_COLUMN_TAB_TEXT 0x0002  // "name<tab>value" instead of "namevalue"

// Entry flags.
#define OPTION_ENTRY_DOUBLE_CLICK_STEP 0x0001  // a double click steps to the next selectable option
#define OPTION_ENTRY_CHECK_LIST 0x0002         // icons 252 / 253 by value; space inverts
#define OPTION_ENTRY_STATE_MARKS 0x0004        // icons 859 (conflict) / 384 (warning)
#define OPTION_ENTRY_CUSTOM_EDIT 0x0008        // combo box with a linked numeric edit
#define OPTION_ENTRY_FILL_CALLBACK 0x0010      // entries filled by the fill callback
#define OPTION_ENTRY_DRAW_CALLBACK 0x0020      // entries drawn by the draw callback
#define OPTION_ENTRY_NO_FOREIGN_REFILL 0x0040  // list box: a change of another control does not refill
#define OPTION_ENTRY_KEEP_ON_CHANGE 0x0080     // entries kept on a change refresh (partial refresh)
#define OPTION_ENTRY_SWATCH 0x0100             // a colour swatch per entry
#define OPTION_ENTRY_PICTURE 0x0200            // a picture column per entry

// Icons of the entry marks (resource module).
#define IDI_OPTION_CONFLICT 859
#define IDI_OPTION_WARNING 384
#define IDI_OPTION_UNCHECKED 252
#define IDI_OPTION_CHECKED 253

// Strings of the setting lists.
#define IDS_OPTION_LIST_EMPTY 391   // the single entry of a setting list with no listed setting
#define IDS_OPTION_VALUE_FIXED 5157 // the value text of a setting in state 15

struct OptionListParams;

// Fills the control's entries itself (entry flag 0x0010). TRUE: filled.
typedef BOOL (*OptionListFillCallback)(CallbackContext* context, ControlDescriptor* control,
                                       OptionListParams* params, LONG variant);
// Draws one entry itself (entry flag 0x0020).
typedef LONG (*OptionListDrawCallback)(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                                       OptionListParams* params, LONG variant);
// The icon of an entry's picture column, or 0 (entry flag 0x0200): called
// with the control's active setting (the callback's call flag), the value
// of the entry's option, and the working settings buffer and printer data
// block. The icon is loaded from the resource module.
typedef LONG (*OptionListPictureCallback)(LONG settingId, const LONG* optionValue, LPBYTE settings,
                                          LPBYTE printerData);
// Draws an entry's text instead of TextOut; TRUE when it drew.
typedef BOOL (*OptionListTextCallback)(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                                       LPCWSTR text, const RECT* textRect);

// The parameter block of a combo box or list box.
struct OptionListParams {
  SHORT kind;          // OPTION_LIST_OPTIONS or OPTION_LIST_SETTINGS
  WORD columnFlags;    // OPTION_COLUMN_*
  SHORT tabStop;       // dialog units
  WORD entryFlags;     // OPTION_ENTRY_*
  NumericEditParams* customEdit;  // entry flag 0x0008
  union {
    OptionListFillCallback fill;  // entry flag 0x0010
    OptionListDrawCallback draw;  // entry flag 0x0020
    LPVOID callback;
  };
  OptionListPictureCallback picture;  // entry flag 0x0200
};
static_assert(sizeof(OptionListParams) == 32, "an option-list block is 32 bytes");

// The two blocks most descriptors share: the options, and the options with state marks.
extern OptionListParams kOptionListPlain;
extern OptionListParams kOptionListMarked;

LONG OptionListHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       ControlDescriptor* control, LPVOID params, LONG variant);
// Checks every option of the active setting as the new value and records
// its state; stops at the first check that fails to run.
BOOL EvaluateOptionConstraints(CallbackContext* context, ControlDescriptor* control);
BOOL RefreshOptionListControl(CallbackContext* context, ControlDescriptor* control, OptionListParams* params,
                              LONG variant, BOOL refill, BOOL clear);
BOOL SetOptionEntryMark(CallbackContext* context, ControlDescriptor* control, OptionListParams* params, LONG variant,
                        LONG settingIndex, LONG optionIndex, LONG position);
LONG OwnerDrawListEntry(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                        OptionListParams* params, LONG variant, OptionListTextCallback text);
LONG DrawOptionListEntry(CallbackContext* context, DRAWITEMSTRUCT* draw, ControlDescriptor* control,
                         OptionListParams* params, LONG variant);

// States 1 and 15: shown, disabled; 6: disabled, hidden; others shown, enabled.
void ShowEnableControl(HWND control, WORD state);
// State 1: shown, disabled; 6: disabled, hidden; others shown, enabled,
// read-only exactly in state 14.
void ShowEnableEditControl(HWND control, WORD state);
// Reads the state of the control's active setting and applies it (a numeric
// edit with ShowEnableEditControl). The state out when asked.
BOOL UpdateControlState(HWND window, const ControlDescriptor* control, WORD* state);

// ---- numeric edits (type 4) ------------------------------------------------------

// Flags of a numeric edit.
#define NUMERIC_NUMBER 0x0001
#define NUMERIC_TEXT 0x0002
#define NUMERIC_SIGNED 0x0010
#define NUMERIC_UNSIGNED 0x0020
#define NUMERIC_FIXED_POINT 0x0040
#define NUMERIC_NO_BLANK_OR_ZERO_FRACTION 0x0100  // text: spaces only invalid; number: a zero fraction not shown
#define NUMERIC_EMPTY_OK_CUT_DECIMALS 0x0200      // empty text valid; surplus decimals cut
#define NUMERIC_LENGTH 0x0400                     // a length in the displayed unit
#define NUMERIC_FORCE_HALF 0x1000                 // first decimal forced to 0 or 5
#define NUMERIC_ENCODED 0x2000                    // stored through the text codec (password-like)

// Check occasions.
#define NUMERIC_CHECK_KILLACTIVE 0x0004
#define NUMERIC_CHECK_KILLFOCUS 0x0008
#define NUMERIC_CHECK_VALIDATE 0x0010
#define NUMERIC_CHECK_RESET 0x0020
#define NUMERIC_CHECK_ALWAYS 0xFFFF

// No warning for a text that fails its check.
#define NUMERIC_NO_WARNING (-3)

// The character classes of a text field: four lists of string ids, each
// ended by 0 (allowed single-byte ranges, allowed double-byte ranges,
// forbidden single-byte characters, forbidden double-byte characters), then
// the warning's string id.
struct TextCharacterClasses {
  const LONG* allowedSingle;
  const LONG* allowedDouble;
  const LONG* forbiddenSingle;
  const LONG* forbiddenDouble;
  LONG warningId;  // NUMERIC_NO_WARNING none
};
static_assert(sizeof(TextCharacterClasses) == 40, "a character-class block is 40 bytes");

// Decimals of the shown number (rewritten for length settings each time the
// value is shown or read) and whether ScaleSettingValue converts it.
struct NumericUnitRecord {
  LONG decimals;
  LONG scale;
};
static_assert(sizeof(NumericUnitRecord) == 8, "a unit record is 8 bytes");

struct NumericEditParams {
  WORD flags;                           // NUMERIC_*
  LONG maxChars;                        // EM_LIMITTEXT / CB_LIMITTEXT
  const TextCharacterClasses* classes;  // texts only
  NumericUnitRecord* unit;
  WORD checks;                          // NUMERIC_CHECK_*
};
static_assert(sizeof(NumericEditParams) == 32, "a numeric-edit block is 32 bytes");

// A numeric edit's descriptor points at a slot holding its block; several
// descriptors may point at consecutive slots of one array.
typedef NumericEditParams* NumericEditSlot;

// Per-control data of a numeric edit (keyed table 0 of the sheet session,
// key = control id).
struct NumericEditData {
  LPWSTR stored;  // the stored form of the text (encoded with NUMERIC_ENCODED)
  LPWSTR typed;   // the text as typed (maximum characters + 1)
  LONG spinning;  // set while the up-down beside it changes the value
  LONG showing;   // set while the handler itself puts a text into the edit
  LONG warning;   // set while the warning of an invalid text is up
};

// Creates (PSN_SETACTIVE) and frees (PSN_KILLACTIVE, PSN_APPLY, PSN_RESET)
// the per-control data of a numeric edit or of a combo box's custom edit.
BOOL PrepareNumericEditData(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params);
void ReleaseNumericEditData(HWND window, const ControlDescriptor* control);
NumericEditData* GetNumericEditData(HWND window, const ControlDescriptor* control);

// Directions of PrepareNumericEditFormat and ScaleSettingValue.
#define NUMERIC_TO_STORED 1
#define NUMERIC_TO_DISPLAYED 2

// Results of ReadNumericEditValue.
#define NUMERIC_READ_VALID 0
#define NUMERIC_READ_INVALID (-2)
#define NUMERIC_READ_FAILED (-1)

// Results of ValidateAndApplyNumericEdit.
#define NUMERIC_APPLY_CHANGED 1
#define NUMERIC_APPLY_REFUSED 2
#define NUMERIC_APPLY_UNCHANGED 3
#define NUMERIC_APPLY_FAILED (-1)

// Converts a length setting's value between its stored form (tenths of a
// millimetre) and the displayed unit, and sets the decimals and fixed-point
// flag of the block for it. TRUE when the setting is a length setting.
BOOL PrepareNumericEditFormat(HWND window, LONG direction, WORD settingId, WORD valueType, LONG valueIn,
                              LONG* valueOut, NumericEditParams* params);
BOOL ShowNumericEditValue(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params);
// The value out in the displayed form; the text out (wide, caller's buffer of
// maximum characters + 1) when asked.
LONG ReadNumericEditValue(CallbackContext* context, ControlDescriptor* control, LONG* value, LPWSTR text,
                          NumericEditParams* params, BOOL check);
LONG ValidateAndApplyNumericEdit(CallbackContext* context, ControlDescriptor* control, NumericEditParams* params,
                                 BOOL check);
// Parses a number with `decimals` decimals by the fixed-point rule; TRUE valid.
BOOL ParseFixedPointText(LPCSTR text, LONG decimals, WORD flags, LONG* value);

// ---- range controls (types 8, 9, 12) -------------------------------------------

// Scroll bar: orientation 0 is a vertical bar whose top is the maximum;
// otherwise the top or left end is the minimum.
struct ScrollBarParams {
  LONG orientation;
  WORD pageStep;
};
static_assert(sizeof(ScrollBarParams) == 8, "a scroll-bar block is 8 bytes");

struct TrackbarParams {
  WORD pageSize;       // TBM_SETPAGESIZE
  WORD tickFrequency;  // TBM_SETTICFREQ when not 0
  LONG scale;          // ScaleSettingValue applies
};
static_assert(sizeof(TrackbarParams) == 8, "a trackbar block is 8 bytes");

struct UpDownParams {
  LONG scale;  // ScaleSettingValue applies
};
static_assert(sizeof(UpDownParams) == 4, "an up-down block is 4 bytes");

// The up-down arithmetic: the value the spin of `position` gives the buddy
// edit, clamped to the range, applied. The ApplyItemChange result.
LONG ApplySpinValue(CallbackContext* context, ControlDescriptor* upDown, UpDownParams* params,
                    ControlDescriptor* edit, LONG position);
