// The responder of the headless user interface, outside the Windows API: what
// answers the message boxes that the system's code shows, and the record of
// every box shown. Tests script it; tools may script it from the
// environment. The system's code never calls these.
//
// Order of answers for one box: the responder function when one is set;
// otherwise the next scripted answer; otherwise the box's default button.
// An answer that is not a button of the box (or 0) is taken as the default
// button. The default button is the one MB_DEFBUTTON1..4 names among the
// box's buttons (the Help button of MB_HELP counts, as on Windows, but Help
// does not close a box: a default on Help, or past the last button, is the
// first button).
//
// Environment, read when a process shows its first box while nothing is
// scripted: $KEMARO_MESSAGEBOX_ANSWERS, answers separated by commas (numbers
// or names: ok, cancel, abort, retry, ignore, yes, no, tryagain, continue);
// $KEMARO_MESSAGEBOX_LOG, a file to which each box is appended as one line
// "caption<TAB>flags in hex<TAB>answer<TAB>text" (UTF-8; line breaks in the
// text written as \n).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

// One message box as the system's code asked for it, and how it was answered.
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT flags = 0;
  int default_answer = 0;  // the box's default button
  int answer = 0;          // what MessageBox returned
};

// Answers a box (the record's `answer` is not yet set); 0 means "the default
// button".
using MessageBoxResponder = std::function<int(const MessageBoxRecord& box)>;

KEMARO_EXPORT void set_message_box_responder(MessageBoxResponder responder);
// Answers for the next boxes, one each, in order (appended to what is left).
KEMARO_EXPORT void script_message_box_answers(const std::vector<int>& answers);
// Scripted answers not yet taken.
KEMARO_EXPORT size_t pending_message_box_answers();
// Every box shown since the last reset, in order.
KEMARO_EXPORT std::vector<MessageBoxRecord> message_box_history();
// Forgets the responder, the script and the history (the environment is not
// read again).
KEMARO_EXPORT void reset_message_boxes();

// The buttons of a style's button set in the order a box shows them (with
// IDHELP last for MB_HELP), empty for a button set that does not exist.
KEMARO_EXPORT std::vector<int> message_box_buttons(UINT flags);

}  // namespace kemaro::platform
