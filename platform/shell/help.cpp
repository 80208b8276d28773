// WinHelp and HTML Help. There is no help viewer of Windows here: every call
// is recorded (file, command, data, owner and, for the context-help
// commands, the help map the data points to), and when $KEMARO_HELP_VIEWER
// is set the file and topic are handed to that program.
#include <string>

#include "core/utf.h"
#include "files/ansi-text.h"
#include "files/path-map.h"
#include "modules/system-modules.h"
#include "shell/shell-history.h"
#include "shell/program-spawn.h"
#include "win/process.h"
#include "win/shell.h"
#include "win/window.h"

namespace kemaro::platform {

namespace {

// Help maps end with {0, 0}; one longer than this is taken as damaged.
constexpr size_t kMaxHelpPairs = 4096;

std::vector<DWORD> read_help_map(uintptr_t data) {
  std::vector<DWORD> pairs;
  const auto* p = reinterpret_cast<const DWORD*>(data);
  if (!p) return pairs;
  for (size_t i = 0; i < kMaxHelpPairs; ++i, p += 2) {
    if (p[0] == 0) break;
    pairs.push_back(p[0]);
    pairs.push_back(p[1]);
  }
  return pairs;
}

// The topic a context-help command shows: the help id of the window's
// control in the map.
DWORD topic_of_map(HWND window, const std::vector<DWORD>& pairs) {
  DWORD id = window ? static_cast<DWORD>(GetDlgCtrlID(window)) : 0;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (pairs[i] == id) return pairs[i + 1];
  return 0;
}

void hand_to_viewer(const std::u16string& file, DWORD topic) {
  const char* viewer = getenv("KEMARO_HELP_VIEWER");
  if (!viewer || !*viewer || file.empty()) return;
  auto path = map_windows_path(file);
  if (!path) return;
  start_helper_program(viewer, {path->string(), std::to_string(topic)});
}

BOOL win_help(HWND owner, std::u16string file, UINT command, ULONG_PTR data) {
  HelpRecord record;
  record.owner = owner;
  record.file = file;
  record.command = command;
  record.data = data;
  DWORD topic = 0;
  if (command == HELP_CONTEXTMENU || command == HELP_WM_HELP) {
    record.help_map = read_help_map(data);
    topic = topic_of_map(owner, record.help_map);
  } else if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) {
    topic = static_cast<DWORD>(data);
  }
  add_help_record(std::move(record));
  if (command != HELP_QUIT) hand_to_viewer(file, topic);
  return TRUE;
}

HWND html_help(HWND owner, std::u16string file, UINT command, DWORD_PTR data, bool wide) {
  HelpRecord record;
  record.html = true;
  record.owner = owner;
  record.file = file;
  record.command = command;
  record.data = data;
  DWORD topic = 0;
  if (command == HH_TP_HELP_CONTEXTMENU || command == HH_TP_HELP_WM_HELP) {
    record.help_map = read_help_map(data);
    topic = topic_of_map(owner, record.help_map);
  } else if (command == HH_HELP_CONTEXT) {
    topic = static_cast<DWORD>(data);
  } else if (command == HH_DISPLAY_TOPIC && data) {
    record.topic = wide ? std::u16string(wide_view(reinterpret_cast<const WCHAR*>(data)))
                        : ansi_in(reinterpret_cast<const CHAR*>(data)).value_or(u"");
  }
  add_help_record(std::move(record));
  if (command != HH_CLOSE_ALL && command != HH_INITIALIZE && command != HH_UNINITIALIZE) hand_to_viewer(file, topic);
  // No help window of this process shows the topic.
  return nullptr;
}

}  // namespace

}  // namespace kemaro::platform

using namespace kemaro::platform;

BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  return win_help(hWndMain, std::u16string(wide_view(lpszHelp)), uCommand, dwData);
}
BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  return win_help(hWndMain, ansi_in(lpszHelp).value_or(u""), uCommand, dwData);
}
HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  return html_help(hwndCaller, std::u16string(wide_view(pszFile)), uCommand, dwData, true);
}
HWND WINAPI HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  return html_help(hwndCaller, ansi_in(pszFile).value_or(u""), uCommand, dwData, false);
}

// hhctrl.ocx is loaded by name and HtmlHelp bound by ordinal (14 for the A
// form, 15 for the W form); shell32 holds ShellExecute and
// CommandLineToArgvW. WinHelp belongs to user32.
namespace {
const SystemExport kHtmlHelpExports[] = {
    {"HtmlHelpA", system_proc(&HtmlHelpA), 14},
    {"HtmlHelpW", system_proc(&HtmlHelpW), 15},
};
const SystemModuleRegistration kHtmlHelp({"hhctrl.ocx"}, kHtmlHelpExports);
const SystemExport kShellExports[] = {
    {"ShellExecuteW", system_proc(&ShellExecuteW), 0},
    {"ShellExecuteA", system_proc(&ShellExecuteA), 0},
    {"CommandLineToArgvW", system_proc(&CommandLineToArgvW), 0},
};
const SystemModuleRegistration kShell({"shell32.dll"}, kShellExports);
const SystemExport kUserHelpExports[] = {
    {"WinHelpW", system_proc(&WinHelpW), 0},
    {"WinHelpA", system_proc(&WinHelpA), 0},
};
const SystemModuleRegistration kUserHelp({"user32.dll"}, kUserHelpExports);
}  // namespace
