// The modal loop every modal window of the layer runs (message boxes,
// dialogs and property sheets): messages first; when idle, a script step of
// the test driver, then a real-time wait while a worker thread is running
// (bounded by the worker grace), then a skip of the clock to the next timer
// or clock sleeper's wake-up, then a bounded wait for live worker threads,
// and at last the stall rule.
#pragma once

#include <functional>

#include "win/window.h"

namespace kemaro::platform::ui {

// Runs until `ended` answers true. A WM_QUIT ends the loop early and is
// posted again for the outer loop, as Windows' modal loops do. When the
// loop stalls, `cancel` runs (the window's cancel path, by default
// WM_COMMAND IDCANCEL sent to it); a loop still not ended after a second
// stall returns false. `filter`, when given, sees each retrieved message
// first and answers true when it handled it (a dialog's IsDialogMessage);
// `idle`, when given, runs each time the queue is found empty, before the
// script steps (a modal dialog is shown there).
KEMARO_EXPORT bool run_modal_loop(HWND window, const std::function<bool()>& ended,
                                  const std::function<void()>& cancel = nullptr,
                                  const std::function<bool(MSG&)>& filter = nullptr,
                                  const std::function<void()>& idle = nullptr);

}  // namespace kemaro::platform::ui
