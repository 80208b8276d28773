/*
 * Keeps what the common dialogs share: a queue of scripted answers, a history of finished calls
 * and the last extended error. Answers are appended at the back, a dialog takes them from the
 * front through next_answer, and record files the outcome. One mutex guards both lists across
 * threads, while the error is kept per thread.
 */
#include <deque>
#include <mutex>

#include "modules/system-modules.h"
#include "ui/comdlg/comdlg-internal.h"
#include "win/commdlg.h"

namespace kemaro::platform {

namespace {
struct ResponderState {
  std::mutex lock;
  std::deque<CommonDialogAnswer> script;
  std::vector<CommonDialogRecord> history;
};
ResponderState& state() {
  // Allocated once and never deleted, so a call made during static destruction still finds a live
  // lock and lists.
  static auto* s = new ResponderState;
  return *s;
}
// Being per thread it needs no lock, and reset_common_dialogs leaves it as it was.
thread_local DWORD extended_error = 0;
}  // namespace

void script_common_dialog_answers(const std::vector<CommonDialogAnswer>& answers) {
  std::lock_guard guard(state().lock);
  state().script.insert(state().script.end(), answers.begin(), answers.end());
}
size_t pending_common_dialog_answers() {
  std::lock_guard guard(state().lock);
  return state().script.size();
}
std::vector<CommonDialogRecord> common_dialog_history() {
  std::lock_guard guard(state().lock);
  return state().history;
}
void reset_common_dialogs() {
  std::lock_guard guard(state().lock);
  state().script.clear();
  state().history.clear();
}

namespace comdlg {
void set_extended_error(DWORD error) { extended_error = error; }
// Answers come out in the order scripted; an empty queue gives nullopt at once.
std::optional<CommonDialogAnswer> next_answer() {
  std::lock_guard guard(state().lock);
  if (state().script.empty()) return std::nullopt;
  CommonDialogAnswer answer = state().script.front();
  state().script.pop_front();
  return answer;
}
void record(CommonDialogRecord record) {
  std::lock_guard guard(state().lock);
  state().history.push_back(std::move(record));
}
}  // namespace comdlg

}  // namespace kemaro::platform

DWORD WINAPI CommDlgExtendedError(void) { return kemaro::platform::extended_error; }

namespace {
using kemaro::platform::system_proc;
const kemaro::platform::SystemExport kCommonDialogExports[] = {
    {"GetOpenFileNameW", system_proc(&GetOpenFileNameW)},
    {"GetSaveFileNameW", system_proc(&GetSaveFileNameW)},
    {"ChooseColorW", system_proc(&ChooseColorW)},
    {"CommDlgExtendedError", system_proc(&CommDlgExtendedError)},
};
const kemaro::platform::SystemModuleRegistration kCommonDialogs({"comdlg32.dll"}, kCommonDialogExports);
}  // namespace
