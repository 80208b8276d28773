// The records of the shell, help and process services (see
// kemaro/shell-driver.h), appended by the services themselves.
#pragma once

#include "kemaro/shell-driver.h"

namespace kemaro::platform {

void add_shell_execute_record(ShellExecuteRecord record);
void add_help_record(HelpRecord record);
void add_process_record(ProcessRecord record);

}  // namespace kemaro::platform
