// The font dialog (dialog 4): a table of the framework's controls and one
// override, the note below the controls at WM_INITDIALOG.
#include <windows.h>

#include <kemaro/drvcore/module-paths.h>

#include "font-dialog.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"

namespace {

// Runs the font dialog from a table that ties its controls to settings, leaving the messages to
// the framework. FontDialogProc looks up the framework's handler for each message and puts its own
// in place for WM_INITDIALOG. That one first runs the framework's initialisation and then sets the
// note, whose text ComposeFontNote joins from two string resources.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
constexpr int kNoteBytes = 1540;
constexpr int kNoteChars = kNoteBytes / 2;

const DWORD kTrueType[] = {292 | kBoth};
const DWORD kDeviceFonts[] = {1335 | kBoth};
const DWORD kDefaultFont[] = {384 | kBoth};
const DWORD kDefaultPitch[] = {385 | kBoth};
const LONG kTrueTypeButtons[] = {1036, 1037};
// Both radio buttons share this group and setting 292, so they are two choices of one value.
RadioGroupParams gTrueTypeGroup{2, kTrueTypeButtons};

ControlDescriptor gControls[] = {
    {1036, 1, kTrueType, CONTROL_TYPE_RADIO, nullptr, &gTrueTypeGroup, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1037, 1, kTrueType, CONTROL_TYPE_RADIO, nullptr, &gTrueTypeGroup, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {3140, 1, kDeviceFonts, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {871, 1, kDefaultFont, CONTROL_TYPE_COMBO, nullptr, nullptr, 870, 9044, nullptr},
    {1390, 1, kDefaultPitch, CONTROL_TYPE_COMBO, nullptr, nullptr, 872, 9034, nullptr},
};

int Length(LPCWSTR text) { return text ? lstrlenW(text) : 0; }

}  // namespace

ItemTable g_DialogItems4 = {gControls, sizeof gControls / sizeof gControls[0], 3080, nullptr, nullptr, 0};

// The second text is optional: if it is empty or does not fit, the first stands alone and the
// result is still TRUE. With 700 characters in the first, a second of 67 gives (700 + 1 + 67 + 1)
// * 2 = 1538 bytes and is added; one of 68 gives 1540 and is dropped.
BOOL ComposeFontNote(LPCWSTR first, LPCWSTR second, LPWSTR out, int capacity) {
  if (!out || capacity <= 0 || !first) return FALSE;
  const int a = Length(first), b = Length(second);
  if (a >= capacity) return FALSE;
  lstrcpynW(out, first, capacity);
  // Both with the line feed and the terminator, in bytes.
  if (b > 0 && (a + 1 + b + 1) * 2 < kNoteBytes && a + 1 + b < capacity) {
    // Overwrites the first text's terminator; the copy after it writes a new one.
    out[a] = u'\n';
    lstrcpynW(out + a + 1, second, capacity - a - 1);
  }
  return TRUE;
}

INT_PTR FontDialogOnInitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DialogId id,
                               DispatchRecord* record) {
  LONG column = -1;
  // Looked up again here because the override has taken the framework handler's place in
  // FontDialogProc.
  FrameworkHandler framework = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  const INT_PTR result = framework ? framework(window, message, wParam, lParam, id, record) : 0;
  HMODULE module = GetResourceModule();
  WCHAR first[kNoteChars] = {}, second[kNoteChars] = {}, note[kNoteChars] = {};
  if (module && LoadStringW(module, IDS_FONT_NOTE_FIRST, first, kNoteChars) > 0) {
    LoadStringW(module, IDS_FONT_NOTE_SECOND, second, kNoteChars);
    if (ComposeFontNote(first, second, note, kNoteChars)) SetDlgItemTextW(window, FONT_ID_NOTE, note);
  }
  // The framework's answer is passed on, since the result of WM_INITDIALOG decides whether Windows
  // sets the default focus.
  return result;
}

INT_PTR CALLBACK FontDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LONG column = -1;
  FrameworkHandler handler = LookupMessageHandler(message, wParam, lParam, UI_DIALOG_MODAL, &column);
  // Column 1 is WM_INITDIALOG.
  OverrideHandler(FontDialogOnInitDialog, 1, &handler, column);
  return DispatchDialogMessage(window, message, wParam, lParam, FONT_DIALOG_INDEX, UI_DIALOG_MODAL, handler);
}
