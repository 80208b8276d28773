// Shared services of the settings user interface: resource texts and message
// boxes, control labels with access keys, number texts with the locale's
// characters, length decimals, byte lengths in the ANSI code page, model
// capability tests, stamp fonts, the resolution of the image settings,
// tooltips, margin sets and small text and file helpers.
//
// Every function is a plain function over its arguments and keeps no state.
// Texts come from the resource module (GetResourceModule) by string id; -3
// means "no string". Unless said otherwise a function answers 0, -1 or null
// on a null argument, a missing resource module or short memory, and leaves
// its outputs unchanged. Texts handed out are GlobalAlloc blocks the caller
// frees with FreeIfSet.
//
// Also part of these services, declared where they have lived longer:
// the keyed list (keyed-list.h); ScaleSettingValue, ToInchUnits,
// FromInchUnits and GetUnitModeFlags (ui-units.h); ParseInt32Text
// (item-controls.h); GetOwnerDrawItemHeight (callback-context.h).
#pragma once

#include <windows.h>
#include <win/commctrl.h>

#include <type_traits>

struct UiSession;
struct ModelHandle;
struct DddStream;
struct CallbackContext;
struct ControlDescriptor;

#define UI_NO_STRING (-3)

// ---- Texts and messages ---------------------------------------------------

// Loads string `stringId` into a new buffer of `capacity` characters (0 or
// less: 256) and formats it with the positional arguments (%1..%9 with d, s,
// D, S; `args` holds `argCount` slots, numbers or UTF-16 text pointers). 1
// with `*text` the new text when the result is shorter than capacity - 1
// characters; otherwise, and for a missing string, 0 and `*text` null.
BOOL LoadFormattedStringArgs(HWND owner, LPWSTR* text, LONG capacity, LONG stringId, const ULONG_PTR* args,
                             int argCount);
// The same with the call's arguments (numbers or UTF-16 texts).
template <typename... Args>
BOOL LoadFormattedString(HWND owner, LPWSTR* text, LONG capacity, LONG stringId, Args... args);

// A message box: the caption is string `captionId` (up to 128 characters),
// or `caption` when the id is -3; the text is string `textId` (up to 256
// characters), or `text` when the id is -3. MessageBoxW's answer; -1 when
// the caption string is missing or there is no text (no box is shown).
int ShowStringMessageBox(HWND owner, LONG captionId, LPCWSTR caption, UINT style, LONG textId, LPCWSTR text);

// Label texts are at most this many characters with the terminator.
#define UI_LABEL_CHARS 256
// The marker that precedes the access key letter in access texts.
#define UI_STRING_ACCESS_MARKER 5188
// The suffix the page framework puts after control labels.
#define UI_STRING_LABEL_SUFFIX 466

// When the first character of `marker` occurs in `access`, the character
// after it is the key letter, and "&" is put before the first character of
// `name` that equals it in upper or lower case: 1. Otherwise (no marker, no
// letter, the letter not in the name) `out` is a copy of `name`: 0. `out`
// holds UI_LABEL_CHARS characters.
BOOL InsertAccessKey(LPWSTR out, LPCWSTR name, LPCWSTR access, LPCWSTR marker);
// out = name with its access key, then `extra` (may be null), then the
// access text when its letter is not in the name, then the suffix text.
// The access and suffix texts are strings (up to 16 characters; -3 none).
BOOL ComposeControlLabel(HMODULE resources, LPWSTR out, LPCWSTR name, LONG accessId, LONG suffixId, LPCWSTR extra);
// The same with string `baseId` (up to 128 characters) as the name; 0 for -3.
BOOL LoadControlLabel(HMODULE resources, LPWSTR out, LONG baseId, LONG accessId, LONG suffixId, LPCWSTR extra);
// The same with the name of setting `settingId` from the model database of
// the window's UI session.
BOOL ComposeSettingLabel(HWND window, LPWSTR out, WORD settingId, LONG accessId, LONG suffixId, LPCWSTR extra);

// ---- Numbers --------------------------------------------------------------

// Flags of the number texts (as in the numeric edits' parameter blocks).
#define UI_TEXT_SIGNED 0x0001         // a leading sign character is looked at
#define UI_TEXT_SKIP_SIGN 0x0010      // ... and skipped
#define UI_TEXT_REFUSE_SIGN 0x0020    // ... and refused
#define UI_TEXT_DECIMAL 0x0040        // the text has a decimal character
#define UI_TEXT_NOT_ALL_BLANK 0x0100  // an all-blank text is invalid; for FormatFixedPoint: no ".0"
#define UI_TEXT_ALLOW_EMPTY 0x0200    // an empty text is valid; more decimals are not refused

// The locale's characters of number texts: strings 9239 and 9240 (signs),
// 9241 (decimal character), 9236 (the double-byte space).
#define UI_STRING_MINUS_SIGN 9239
#define UI_STRING_PLUS_SIGN 9240
#define UI_STRING_DECIMAL_CHARACTER 9241
#define UI_STRING_WIDE_SPACE 9236

// Checks a text against character classes. Each class is a zero-terminated
// list of string ids whose texts are hexadecimal byte values separated by
// commas, blanks or tabs (null: no such class): allowed single-byte ranges
// (low, high pairs), allowed double-byte ranges (two-byte codes, low then
// high), forbidden single-byte characters, forbidden double-byte codes.
// Double-byte characters are found by the ANSI code page's lead bytes.
// `decimals` limits the digits after the decimal character.
BOOL CheckTextCharacters(LPCWSTR text, const LONG* allowedSingle, const LONG* allowedDouble,
                         const LONG* forbiddenSingle, const LONG* forbiddenDouble, DWORD flags, WORD decimals);

// A fixed-point value as text with `decimals` digits after the locale's
// decimal character: 1205 with 2 gives "12.05"; with `signFlag` a negative
// value keeps its "-" (else the value is taken as unsigned); with flag 0x100
// a zero fraction is left out ("12"). Needs flag 0x40. `out` holds at least
// 32 characters.
BOOL FormatFixedPoint(LPWSTR out, WORD decimals, BOOL signFlag, DWORD flags, LONG value);
// With decimals FormatFixedPoint (flags 0x40) into `*out` (a new buffer of
// 32 characters), else the core's text of the value's type in a new buffer of
// 24 characters. 1, or 0 with `*out` null.
BOOL FormatSettingNumber(LPWSTR* out, WORD decimals, BOOL signFlag, WORD valueType, const void* value);

// Parses a decimal text with the locale's sign and decimal characters into a
// fixed-point value with `decimals` digits (rounded half up, the sign kept):
// "12.05" with 2 gives 1205. 0 for a text that is no number.
BOOL ParseFixedPoint(LPCWSTR text, WORD decimals, LONG* value);

// Conversions with the ANSI code page into new buffers (GlobalAlloc); the
// length out is in bytes or characters without the terminator (may be null).
BOOL WideToAnsi(LPCWSTR text, LPSTR* out, LONG* length);
BOOL AnsiToWide(LPCSTR text, LPWSTR* out, LONG* length);

// ---- Units ----------------------------------------------------------------

// Displayed units of lengths.
#define UI_UNIT_MILLIMETRES 0
#define UI_UNIT_INCHES 1

// The decimals of a length setting in the displayed unit: settings 460, 461,
// 1825-1828 and the user paper sizes 5889-5928 have 1 in millimetres and 2
// in inches; 268, 269 and 324 have 0 and 1. 1 for a length setting, 0 (and
// `*decimals` 0) for any other.
BOOL GetSettingDecimals(WORD settingId, WORD displayedUnit, WORD* decimals);

// A stored length of a setting with 1 decimal in millimetres and 2 in inches
// (tenths of a millimetre) as the displayed fixed-point value: millimetres
// are the value itself, inches are hundredths of an inch (rounded half up,
// the sign kept). And back.
LONG LengthToDisplayed(LONG tenthMm, WORD settingId, WORD displayedUnit);
LONG LengthFromDisplayed(LONG displayed, WORD settingId, WORD displayedUnit);

// ---- Byte lengths in the ANSI code page -----------------------------------

// The length in bytes of the text's ANSI form (a double-byte character counts
// 2); -1 for a null text or a failed conversion.
LONG CountAnsiCharacters(LPCWSTR text);
// Cuts the text in place so that its ANSI form has at most `bytes` bytes,
// never between a lead and a trail byte. 1, or 0 on failure.
BOOL TruncateToAnsiBytes(LONG bytes, LPWSTR text);
// Removes every single-byte character of `set` from the text (in place);
// double-byte characters are never removed.
BOOL StripCharacters(LPWSTR text, LPCWSTR set);
// The characters a favorite's file name must not hold.
#define UI_FILE_NAME_FORBIDDEN u"\\/:,;*?\"<>|"
// Appends `tail` when both lengths together are below `capacity`
// (characters), else as many characters as fit with the terminator.
BOOL AppendTextBounded(LPWSTR text, LPCWSTR tail, LONG capacity);

// ---- Model and settings ---------------------------------------------------

// Tests the session's two capability words: 0xFFFF0000 + n (n up to 63)
// tests bit n of the 64 bits; any other value is a mask of the first word.
BOOL TestModelCapability(const UiSession* session, DWORD value);
// 0 when mask 0x8000000 is not set, else 2 with capability bit 38, else 1.
BOOL GetModelCapabilityMode(const UiSession* session, LONG* mode);
// 2 when the model's colour kind is 1, 1 for any other kind, -1 on error.
LONG GetModelColorType(ModelHandle* model);
// 1 (greyscale) when the model type is 2 or setting 270 is 1, else 2; -1 on error.
LONG GetPreviewColorType(LPBYTE settings, ModelHandle* model);
// 1 when the model's job control kind is 2.
BOOL ModelHeaderByte23IsTwo(DddStream* modelFiles);
// Reads a setting of the context's working settings; 1 on success. The
// value is widened to 32 bits (sign-extended for signed types).
BOOL CtxReadSettingValue(const CallbackContext* context, WORD settingId, LONG* value);
// Reads any setting of a settings buffer and printer data block; 1 on success.
BOOL ReadSettingLong(LPBYTE settings, LPBYTE printerData, WORD settingId, LONG* value);
BOOL WriteSettingLong(LPBYTE settings, LPBYTE printerData, WORD settingId, WORD valueType, LONG value);
// The width and length settings of the paper's user paper slot; 0 when the
// paper has no slot.
BOOL GetCustomSizeSettings(LPBYTE settings, LPBYTE printerData, WORD paperValue, LONG* width, LONG* length,
                           DWORD flags);
// Keeps the print quality (20) and Y resolution (21) in step with the image
// settings (271, 443, 5186, 5187) after `changedSetting` changed; only with
// capability mask 0x80000. 1, or 0 on a failed read or write.
BOOL SyncResolutionSettings(CallbackContext* context, WORD changedSetting);
// Writes settings 20 and 21 as signed 16-bit values.
BOOL SetResolutionSettings(LPBYTE settings, LPBYTE printerData, LONG resolution);

// Margin sets: four margins in tenths of a millimetre, addressed one at a
// time (index 0 to 3, values[0] used) or all four (index 4).
#define UI_MARGIN_ALL 4
struct MarginSet {
  LONG margins[4];
};
BOOL SetMarginFields(MarginSet* set, LONG index, const LONG values[4]);
BOOL GetMarginFields(const MarginSet* set, LONG index, LONG values[4]);

// ---- Fonts, icons and tooltips --------------------------------------------

#define UI_STAMP_PRINTER_FONT_CHARS 32

struct StampFontEntry {
  StampFontEntry* next;
  WCHAR face[LF_FACESIZE];
  LOGFONTW font;  // the family's font with lfWidth 0
};

// The fonts a stamp may use: the TrueType families of the desktop and the
// model's printer fonts (record kind 11, repeats of the previous name left
// out).
struct StampFontList {
  LONG count;
  StampFontEntry* first;
  LONG printerFontCount;
  WCHAR (*printerFonts)[UI_STAMP_PRINTER_FONT_CHARS];
};
StampFontList* BuildStampFontList(ModelHandle* model);
void FreeStampFontList(StampFontList* list);

#define UI_FONT_FOUND 0
#define UI_FONT_BAD_ARGUMENT 2
#define UI_FONT_NO_LIST 10
#define UI_FONT_NOT_FOUND 11
// The font whose face equals `face` (case-insensitive); status as above.
const LOGFONTW* FindFontByFace(const StampFontList* fonts, LPCWSTR face, LONG* status);

// Kinds of ResolveStampFont.
#define UI_STAMP_FONT_NONE 0
#define UI_STAMP_FONT_SYSTEM 1
#define UI_STAMP_FONT_DEFAULT 2
#define UI_STAMP_FONT_PRINTER 3
#define UI_STAMP_FONT_LAST_RESORT 4
// The font of the face held in text setting `settingId` of the window's
// working settings, among `fonts`, else a printer font's substitute, else
// the default face.
const LOGFONTW* ResolveStampFont(HWND window, const StampFontList* fonts, ModelHandle* model, WORD settingId,
                                 LONG* kind, BYTE* charSet, BYTE* pitchAndFamily);

// Asks `iconOf` for the icon of the selected setting on PSN_SETACTIVE and
// 2524 and sets it on the static control (STM_SETICON).
typedef LONG (*ItemIconCallback)(CallbackContext* context, WORD settingId, LONG controlId, LONG* iconId);
LONG UpdateItemIcon(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                    ControlDescriptor* control, ItemIconCallback iconOf);

// A tooltip window (TTS_ALWAYSTIP) owned by `owner`, created with the
// resource module as instance; `maxWidth` 0 keeps the default width.
HWND CreateTooltipWindow(HWND owner, LONG maxWidth);
// TTM_ADDTOOLW / TTM_UPDATETIPTEXTW / TTM_NEWTOOLRECTW with a TOOLINFOW
// (cbSize with lParam, hinst the resource module). `text` may be a string id
// of the resource module (MAKEINTRESOURCE); a null text answers 0.
BOOL AddTooltipTool(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, LPCWSTR text);
BOOL UpdateTooltipText(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, LPCWSTR text);
BOOL SetTooltipToolRect(UINT flags, HWND tooltip, UINT_PTR toolId, HWND owner, const RECT* rect);

// ---- Files, registry, texts -----------------------------------------------

// The text after the last backslash, or the whole text.
LPCWSTR GetFileNamePart(LPCWSTR path);
// Ends the text at its last "(" (nothing without one).
void CutAtLastParenthesis(LPWSTR text);
// The text between the first `open` and the last `close` after it, in a new
// buffer, with its length: "A4 (Plain)" gives "Plain", 5. 0 for a text
// shorter than 2, without `open` or without `close` after it.
BOOL ExtractBracketedText(LPWSTR* out, LONG* length, LPCWSTR text, WCHAR open, WCHAR close);
// Creates every directory of the path from its second backslash on, then
// the path itself (failures are ignored).
void CreateExportDirectories(LPCWSTR path);
// 1 when a value can be written under HKEY_LOCAL_MACHINE (it is removed again).
BOOL CanWriteLocalMachine();
// 1 when the current directory can be changed to the path (and is restored).
BOOL IsExistingDirectory(LPCWSTR path);
// MulDiv(value, LOGPIXELSX (index 88) or LOGPIXELSY of the DC, 96).
LONG ScaleForScreenDpi(HDC dc, LONG value, LONG index);

// ---- Template body --------------------------------------------------------

namespace kemaro_ui_detail {
template <typename T>
ULONG_PTR FormatSlot(T value) {
  if constexpr (std::is_same_v<T, decltype(nullptr)>) {
    return 0;
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(std::is_convertible_v<T, LPCWSTR>, "text arguments are UTF-16");
    return reinterpret_cast<ULONG_PTR>(static_cast<LPCWSTR>(value));
  } else {
    return static_cast<ULONG_PTR>(static_cast<LONG_PTR>(value));
  }
}
}  // namespace kemaro_ui_detail

template <typename... Args>
BOOL LoadFormattedString(HWND owner, LPWSTR* text, LONG capacity, LONG stringId, Args... args) {
  const ULONG_PTR slots[sizeof...(Args) + 1] = {kemaro_ui_detail::FormatSlot(args)..., 0};
  return LoadFormattedStringArgs(owner, text, capacity, stringId, slots, static_cast<int>(sizeof...(Args)));
}
