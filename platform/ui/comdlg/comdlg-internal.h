// Shared by the common dialogs: the thread's extended error, the responder's
// script and history, and the message a dialog posts itself to carry out a
// scripted answer.
#pragma once

#include <optional>

#include "kemaro/comdlg-responder.h"
#include "win/window.h"

namespace kemaro::platform::comdlg {

// Posted by a dialog to itself from WM_INITDIALOG when an answer is scripted.
inline constexpr UINT kRunScript = WM_APP + 0x3D1;

void set_extended_error(DWORD error);
std::optional<CommonDialogAnswer> next_answer();
void record(CommonDialogRecord record);

}  // namespace kemaro::platform::comdlg
