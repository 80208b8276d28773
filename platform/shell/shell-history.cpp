/*
 * Keeps the shell, help and process records in three lists behind one mutex. The add functions
 * append, the history functions hand out copies that later calls do not change, and a reset
 * empties the three lists under a single lock.
 */
#include "shell/shell-history.h"

#include <mutex>

namespace kemaro::platform {

namespace {
struct Histories {
  std::mutex lock;
  std::vector<ShellExecuteRecord> shell;
  std::vector<HelpRecord> help;
  std::vector<ProcessRecord> processes;
};
// Never deleted, so threads still running during exit can go on recording.
Histories& histories() {
  static Histories* h = new Histories;  // lives to the end of the process
  return *h;
}
template <typename T>
void append(std::vector<T>& list, T record) {
  std::lock_guard guard(histories().lock);
  list.push_back(std::move(record));
}
template <typename T>
std::vector<T> copy(const std::vector<T>& list) {
  // The returned copy is made before the guard is released, so no append can move the elements
  // meanwhile.
  std::lock_guard guard(histories().lock);
  return list;
}
}  // namespace

void add_shell_execute_record(ShellExecuteRecord record) { append(histories().shell, std::move(record)); }
void add_help_record(HelpRecord record) { append(histories().help, std::move(record)); }
void add_process_record(ProcessRecord record) { append(histories().processes, std::move(record)); }

std::vector<ShellExecuteRecord> shell_execute_history() { return copy(histories().shell); }
std::vector<HelpRecord> help_history() { return copy(histories().help); }
std::vector<ProcessRecord> process_history() { return copy(histories().processes); }

void reset_shell_history() {
  std::lock_guard guard(histories().lock);
  histories().shell.clear();
  histories().help.clear();
  histories().processes.clear();
}

}  // namespace kemaro::platform
