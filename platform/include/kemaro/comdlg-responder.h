// The responder of the common dialogs, outside the Windows API: scripted
// answers for the Open, Save As and Color dialogs, and the record of every
// one shown. The system's code never calls these.
//
// The dialogs are real dialogs. A scripted answer is carried out on the
// dialog as a person would: a path is typed into the file name and OK
// pressed, a colour is entered in the Red, Green and Blue fields and OK
// pressed, so the dialog's own checks apply (a path the dialog refuses
// leaves it open; with nothing more to do it then ends as cancelled).
// Without a script a dialog waits for a person on a display; headless, its
// modal loop stalls and it ends as cancelled. Tests may also drive it
// through the test driver (kemaro/ui-driver.h).
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

struct CommonDialogAnswer {
  enum class Kind { accept, cancel, fail };
  Kind kind = Kind::cancel;
  std::u16string path;         // file dialogs: what is typed as the file name
  COLORREF colour = 0;         // colour dialog: the colour entered
  bool add_to_custom = false;  // colour dialog: "Add to Custom Colors" first
  DWORD error = 0;             // fail: what CommDlgExtendedError answers

  static CommonDialogAnswer file(std::u16string path) { return {Kind::accept, std::move(path)}; }
  static CommonDialogAnswer colour_of(COLORREF colour, bool add_to_custom = false) {
    return {Kind::accept, {}, colour, add_to_custom};
  }
  static CommonDialogAnswer cancel() { return {}; }
  static CommonDialogAnswer failure(DWORD error) { return {Kind::fail, {}, 0, false, error}; }
};

// Answers for the next common dialogs, one each, in order.
KEMARO_EXPORT void script_common_dialog_answers(const std::vector<CommonDialogAnswer>& answers);
KEMARO_EXPORT size_t pending_common_dialog_answers();

struct CommonDialogRecord {
  enum class Kind { open, save, colour };
  Kind kind = Kind::open;
  HWND owner = nullptr;
  std::u16string title;
  std::u16string initial_directory;  // file dialogs: the folder first listed
  DWORD flags = 0;
  BOOL result = FALSE;
  DWORD error = 0;        // CommDlgExtendedError afterwards
  std::u16string path;    // file dialogs: the path returned
  COLORREF colour = 0;    // colour dialog: the colour returned
};
// Every common dialog since the last reset, in order.
KEMARO_EXPORT std::vector<CommonDialogRecord> common_dialog_history();
KEMARO_EXPORT void reset_common_dialogs();

}  // namespace kemaro::platform
