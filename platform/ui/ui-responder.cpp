// The message box responder: scripted answers, a responder function, the
// history of boxes, and the environment's answers and log for tools.
#include "ui/ui-responder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "base/debug-output.h"
#include "core/utf.h"
#include "win/base.h"
#include "win/ui.h"

namespace kemaro::platform {
namespace {

// The button sets by MB_TYPEMASK value, in the order a box shows them.
struct ButtonSet {
  UINT type;
  std::array<int, 3> buttons;
  int count;
};
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK}, 1},
    {MB_OKCANCEL, {IDOK, IDCANCEL}, 2},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 3},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, 3},
    {MB_YESNO, {IDYES, IDNO}, 2},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, 2},
    {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3},
};

// Names the environment's answers may use.
struct AnswerName {
  std::string_view name;
  int answer;
};
constexpr AnswerName kAnswerNames[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT},       {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},             {"close", IDCLOSE},
    {"help", IDHELP},     {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
};

struct ResponderState {
  std::mutex lock;
  MessageBoxResponder responder;
  std::deque<int> script;
  std::vector<MessageBoxRecord> history;
  bool environment_read = false;
};

ResponderState& state() {
  static ResponderState instance;
  return instance;
}

int parse_answer(std::string_view word) {
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const AnswerName& entry : kAnswerNames)
    if (entry.name == lower) return entry.answer;
  return std::atoi(lower.c_str());
}

// Called with the lock held: the environment's answers join the script once.
void read_environment(ResponderState& s) {
  if (s.environment_read) return;
  s.environment_read = true;
  const char* answers = std::getenv("KEMARO_MESSAGEBOX_ANSWERS");
  if (!answers) return;
  std::string_view rest(answers);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (!word.empty()) s.script.push_back(parse_answer(word));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

void append_log(const MessageBoxRecord& box) {
  const char* path = std::getenv("KEMARO_MESSAGEBOX_LOG");
  if (!path || !*path) return;
  std::string text;
  for (char c : to_utf8(box.text)) {
    if (c == '\n')
      text += "\\n";
    else if (c != '\r')
      text += c;
  }
  char flags[16];
  std::snprintf(flags, sizeof flags, "%08X", box.flags);
  std::string line = to_utf8(box.caption) + '\t' + flags + '\t' + std::to_string(box.answer) + '\t' + text + '\n';
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per box, so that lines of several processes do not mix.
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// A box that nothing answered (no responder, no scripted answer) would go
// unseen without a window system: it is written, with the answer taken, to
// standard error and to the debug output, so that a user of a tool sees
// what the program reported.
void show_unanswered(const MessageBoxRecord& box) {
  std::string text;
  for (char c : to_utf8(box.text)) {
    if (c == '\n')
      text += "\\n";
    else if (c != '\r')
      text += c;
  }
  std::string answer = std::to_string(box.answer);
  for (const AnswerName& entry : kAnswerNames)
    if (entry.answer == box.answer) answer = std::string(entry.name) + " (" + answer + ")";
  std::string line = "message box \"" + to_utf8(box.caption) + "\": " + text + " [answered " + answer + "]\n";
  // One write, so that lines of several threads or processes do not mix.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  if (!debug_output_is_standard_error()) OutputDebugStringW(to_utf16(line).c_str());
}

}  // namespace

std::vector<int> message_box_buttons(UINT flags) {
  std::vector<int> buttons;
  for (const ButtonSet& set : kButtonSets) {
    if (set.type != (flags & MB_TYPEMASK)) continue;
    buttons.assign(set.buttons.begin(), set.buttons.begin() + set.count);
    if (flags & MB_HELP) buttons.push_back(IDHELP);
  }
  return buttons;
}

int default_message_box_answer(UINT flags) {
  std::vector<int> buttons = message_box_buttons(flags);
  if (buttons.empty()) return 0;
  size_t index = (flags & MB_DEFMASK) >> 8;
  if (index >= buttons.size() || buttons[index] == IDHELP) index = 0;
  return buttons[index];
}

int answer_message_box(MessageBoxRecord box, const std::function<std::optional<int>()>& ask_person) {
  ResponderState& s = state();
  std::vector<int> buttons = message_box_buttons(box.flags);
  box.default_answer = default_message_box_answer(box.flags);

  MessageBoxResponder responder;
  int answer = 0;
  bool scripted = false;
  {
    std::lock_guard guard(s.lock);
    responder = s.responder;
    if (!responder) {
      read_environment(s);
      if (!s.script.empty()) {
        answer = s.script.front();
        s.script.pop_front();
        scripted = true;
      }
    }
  }
  // The responder runs without the lock, so that it may itself script or
  // read the history.
  if (responder) answer = responder(box);
  bool by_person = false;
  if (!responder && !scripted && ask_person) {
    if (auto chosen = ask_person()) {
      answer = *chosen;
      by_person = true;
    }
  }
  bool closes = std::find(buttons.begin(), buttons.end(), answer) != buttons.end() && answer != IDHELP;
  box.answer = closes ? answer : box.default_answer;

  append_log(box);
  if (!responder && !scripted && !by_person) show_unanswered(box);
  std::lock_guard guard(s.lock);
  s.history.push_back(box);
  return box.answer;
}

void set_message_box_responder(MessageBoxResponder responder) {
  std::lock_guard guard(state().lock);
  state().responder = std::move(responder);
}

void script_message_box_answers(const std::vector<int>& answers) {
  std::lock_guard guard(state().lock);
  state().script.insert(state().script.end(), answers.begin(), answers.end());
}

size_t pending_message_box_answers() {
  std::lock_guard guard(state().lock);
  return state().script.size();
}

std::vector<MessageBoxRecord> message_box_history() {
  std::lock_guard guard(state().lock);
  return state().history;
}

void reset_message_boxes() {
  std::lock_guard guard(state().lock);
  state().responder = nullptr;
  state().script.clear();
  state().history.clear();
  state().environment_read = true;
}

}  // namespace kemaro::platform
