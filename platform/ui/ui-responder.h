// The responder's side that MessageBox calls: the default button of a style
// and the answer for one box, recorded in the history.
#pragma once

#include <functional>
#include <optional>

#include "kemaro/ui-responder.h"

namespace kemaro::platform {

// The box's default button (see kemaro/ui-responder.h); 0 for a button set
// that does not exist.
int default_message_box_answer(UINT flags);

// Answers the box (responder, script, environment, then `ask_person` when
// given: the person at a display, who answers with a button or nullopt;
// else the default), sets `box.answer`, appends it to the history and the
// log file.
int answer_message_box(MessageBoxRecord box, const std::function<std::optional<int>()>& ask_person = {});

}  // namespace kemaro::platform
