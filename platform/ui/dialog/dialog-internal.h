// The dialog manager's own state of each dialog window (beside the 30 bytes
// of DWLP_ slots the window keeps): its font and base units, the default
// button, the focus it restores, and how a modal dialog ended.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "resources/dialog-template.h"
#include "win/gdi.h"
#include "win/window.h"

namespace kemaro::platform::ui {

struct DialogInfo {
  HFONT font = nullptr;    // the dialog font (WM_GETFONT), null: the system font
  bool own_font = false;   // made from the template: deleted with the dialog
  int base_x = 0, base_y = 0;  // dialog base units of the font
  WORD def_id = 0;         // DM_SETDEFID; 0: none set
  HWND saved_focus = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND disabled_owner = nullptr;  // the owner a modal dialog disabled
};

// The record of a dialog window; made on first use for any window whose
// procedure reaches DefDlgProc (a "#32770" made with CreateWindowEx too).
std::shared_ptr<DialogInfo> dialog_info(HWND dialog);
std::shared_ptr<DialogInfo> existing_dialog_info(HWND dialog);
void forget_dialog_info(HWND dialog);

// Base units of a font: the average width of "A".."Z" "a".."z" and the
// height of its cell, as the dialog manager measures them.
struct BaseUnits {
  int x = 0, y = 0;
};
BaseUnits font_base_units(HFONT font);
BaseUnits system_base_units();

// Makes a dialog from a parsed template (the shared path of every
// CreateDialog* and DialogBox* form). Null when the class, the window or a
// control cannot be made; `error` is set then.
HWND create_dialog(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                   bool unicode, bool modal, const std::u16string& template_name);
// The template behind a DialogBox/CreateDialog name in a module: the
// RT_DIALOG resource's bytes, parsed. nullopt (with the last error set) when
// it is missing or does not parse.
std::optional<DialogTemplate> load_dialog_template(HINSTANCE instance, LPCWSTR name);
// A template in the caller's memory: bounded by the resource it lies in
// when it was locked from one, else read as far as its own structure goes.
std::optional<DialogTemplate> read_memory_template(const void* bytes);
// "#123" for an ordinal name, the text of a string name.
std::u16string template_label(LPCWSTR name);
// The label of a template in memory that is a module's RT_DIALOG resource as
// LockResource gave it (how MFC makes its dialogs), so that the test driver
// finds such a dialog by its template as well; empty for any other memory.
std::u16string memory_template_label(const void* bytes);

// Focus moves the dialog makes itself (Tab, WM_NEXTDLGCTL, mnemonics):
// an edit's text is selected and the default push button follows the focus.
void set_dialog_focus(HWND dialog, HWND control);
// The push-button look of the dialog's buttons after the focus moved to
// `focus` (a focused push button looks default, else the default id does).
void update_default_look(HWND dialog, HWND focus);
// WM_GETDLGCODE of a control (0 for none).
UINT dialog_code(HWND control, const MSG* msg = nullptr);

}  // namespace kemaro::platform::ui
