/*
 * Sends wide and ANSI text through OutputDebugString and checks the UTF-8 bytes that reach the log
 * file or a sink.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base-test.h"
#include "kemaro/testing.h"
#include "win/base.h"

using DebugOutput = BaseTest;

TEST_F(DebugOutput, GoesToTheLogFileUnchanged) {
  auto log = kemaro::testing::test_root() / "debug.log";
  ScopedEnv variable("KEMARO_DEBUG_LOG", log.string());
  OutputDebugStringW(u"DrvEnablePDEV RetValue = 0x00000001\r\n");
  OutputDebugStringA("plain \xE9 ANSI\r\n");  // é in code page 1252
  // A null pointer must add nothing: the expected text holds just the two earlier lines.
  OutputDebugStringW(nullptr);
  std::ifstream file(log, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "DrvEnablePDEV RetValue = 0x00000001\r\nplain \xC3\xA9 ANSI\r\n");
}

TEST_F(DebugOutput, ASinkReceivesTheText) {
  std::string seen;
  // The sink appends, so text delivered in several pieces would pass too.
  kemaro::platform::set_debug_sink([&](std::string_view text) { seen += text; });
  OutputDebugStringW(u"\u65E5\u672C");
  EXPECT_EQ(seen, "\xE6\x97\xA5\xE6\x9C\xAC");
}
