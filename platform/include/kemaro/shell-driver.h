// What the shell, help and process services did, outside the Windows API:
// for tests and tools, never for the system's code. Every ShellExecute,
// help call and started process is recorded here.
//
// Environment, read at each call:
//   $KEMARO_SHELL_OPEN   the opener of documents and URLs (e.g. xdg-open); it
//                        runs with the Linux path or the URL as its one
//                        argument. Unset: nothing is opened, the call is only
//                        recorded and answers success.
//   $KEMARO_HELP_VIEWER  a viewer given the help file's Linux path and the
//                        topic number; unset: help calls are only recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

struct ShellExecuteRecord {
  HWND owner = nullptr;
  std::u16string operation;  // empty for the default verb
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;
  int show = 0;
  intptr_t result = 0;  // what ShellExecute answered
};
KEMARO_EXPORT std::vector<ShellExecuteRecord> shell_execute_history();

struct HelpRecord {
  bool html = false;  // HtmlHelp, else WinHelp
  HWND owner = nullptr;
  std::u16string file;
  UINT command = 0;
  uintptr_t data = 0;
  // For the context-menu and WM_HELP commands: the {control id, help id}
  // pairs of the map `data` points to, up to its {0, 0} end.
  std::vector<DWORD> help_map;
  // For HtmlHelp's HH_DISPLAY_TOPIC, a topic string `data` points to.
  std::u16string topic;
};
KEMARO_EXPORT std::vector<HelpRecord> help_history();

struct ProcessRecord {
  std::u16string command_line;
  std::vector<std::string> argv;  // as the program got it (UTF-8)
  std::string program;            // the Linux file run, empty when refused
  DWORD error = 0;                // the failure's last error, 0 when started
};
KEMARO_EXPORT std::vector<ProcessRecord> process_history();

// Forgets the three histories.
KEMARO_EXPORT void reset_shell_history();

}  // namespace kemaro::platform
