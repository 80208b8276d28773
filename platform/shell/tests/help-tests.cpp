/*
 * Checks that WinHelp and HtmlHelp calls end up in the help history with their file, command and
 * data. The history is shared by the whole process, so each test empties it first and then counts
 * exactly its own calls.
 */
#include <gtest/gtest.h>

#include "kemaro/shell-driver.h"
#include "win/modules.h"
#include "win/shell.h"
#include "win/window.h"

namespace {

using kemaro::platform::help_history;
using kemaro::platform::reset_shell_history;

TEST(Help, WinHelpCallsAreRecordedWithTheirHelpMaps) {
  reset_shell_history();
  EXPECT_TRUE(WinHelpW(nullptr, reinterpret_cast<LPCWSTR>(u"C:\\drv\\printer.hlp"), HELP_CONTEXT, 1234));
  // Pairs of control id and help id. The pair 1003, 5003 lies behind the {0, 0} end and must not
  // show up in the record.
  const DWORD map[] = {1001, 5001, 1002, 5002, 0, 0, 1003, 5003};
  EXPECT_TRUE(WinHelpW(nullptr, reinterpret_cast<LPCWSTR>(u"C:\\drv\\printer.hlp"), HELP_WM_HELP,
                       reinterpret_cast<ULONG_PTR>(map)));
  auto history = help_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_FALSE(history[0].html);
  EXPECT_EQ(history[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(history[0].data, 1234u);
  // The map is read up to its {0, 0} end.
  EXPECT_EQ(history[1].help_map, (std::vector<DWORD>{1001, 5001, 1002, 5002}));
}

TEST(Help, HtmlHelpIsBoundByOrdinalFromItsModule) {
  reset_shell_history();
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"hhctrl.ocx"));
  ASSERT_NE(module, nullptr);
  using HtmlHelpProc = HWND (*)(HWND, LPCWSTR, UINT, DWORD_PTR);
  // A small number in place of the name pointer asks for an export by ordinal, here 15. The
  // comparison below proves that it leads to HtmlHelpW itself.
  auto proc = reinterpret_cast<HtmlHelpProc>(GetProcAddress(module, reinterpret_cast<LPCSTR>(15)));
  ASSERT_EQ(reinterpret_cast<void*>(proc), reinterpret_cast<void*>(&HtmlHelpW));
  EXPECT_EQ(proc(nullptr, reinterpret_cast<LPCWSTR>(u"C:\\drv\\printer.chm"), HH_HELP_CONTEXT, 77), nullptr);
  const DWORD map[] = {1001, 6001, 0, 0};
  proc(nullptr, reinterpret_cast<LPCWSTR>(u"C:\\drv\\printer.chm"), HH_TP_HELP_CONTEXTMENU,
       reinterpret_cast<DWORD_PTR>(map));
  // For this command the data is a pointer to text, which the record keeps as `topic` and not as a
  // help map.
  proc(nullptr, reinterpret_cast<LPCWSTR>(u"C:\\drv\\printer.chm"), HH_DISPLAY_TOPIC,
       reinterpret_cast<DWORD_PTR>(u"setup.htm"));
  FreeLibrary(module);
  auto history = help_history();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_TRUE(history[0].html);
  EXPECT_EQ(history[0].file, u"C:\\drv\\printer.chm");
  EXPECT_EQ(history[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(history[0].data, 77u);
  EXPECT_EQ(history[1].help_map, (std::vector<DWORD>{1001, 6001}));
  EXPECT_EQ(history[2].topic, u"setup.htm");
  // WinHelpW, unlike the call above, is looked up by name, and in user32.dll.
  EXPECT_NE(GetProcAddress(LoadLibraryW(reinterpret_cast<LPCWSTR>(u"user32.dll")), "WinHelpW"), nullptr);
}

}  // namespace
