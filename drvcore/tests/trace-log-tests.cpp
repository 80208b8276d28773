// The trace log of a library linked like the driver libraries: the switch
// file beside it, the lines and their format, the files, the debugger.
#include <gtest/gtest.h>

#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "driver-copy.h"
#include "kemaro/base-config.h"
#include "kemaro/platform.h"

using namespace drvcore_testing;

namespace {

// Exercises the trace log from outside through a DriverCopy of the library, then compares what
// reaches the log file or the debugger sink with regular expressions or exact text. The usual
// order is to load the copy, write the switch file, call InitPaths, make the trace calls and free
// the resource module. The switch must be in place before the first line because the library keeps
// the value it has read. Log files are looked up under drive_c in the test root, so cases that
// reuse one name delete the old log first. The debug sink, user name and ANSI code page are set
// through kemaro::platform.
const char kStamp[] = R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d P\[[0-9a-f]{8}\] T\[[0-9a-f]{8}\] )";

// A text matched literally inside a regular expression.
std::string Literal(const std::string& text) {
  // The bare line needs this because it contains "[0x0012]", which would otherwise be read as a
  // character class matching one character.
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement, $& stands for the matched character, so "[" becomes "\[".
  return std::regex_replace(text, special, R"(\$&)");
}

std::string ProcessId() {
  char text[16];
  // Eight lower-case digits padded with zeros, the same form AppendTraceIds writes, so the text
  // can be searched for in the log as it is.
  std::snprintf(text, sizeof text, "P[%08x]", static_cast<unsigned>(GetCurrentProcessId()));
  return text;
}

class TraceLog : public ::testing::Test {
 protected:
  fs::path Dir() const { return kemaro::testing::test_root() / "drv"; }
  fs::path RenderingLog() const { return LogDirectory() / "DDI_UM_TRACE_LOG.txt"; }

  // Writes one entry line, one exit line and one bare line.
  static void WriteSample(const TestDriverApi& api) {
    // The three calls cover the three line kinds: entry and exit lines need bits 0 and 1 of the
    // switch, the bare line needs bit 0 alone.
    api.traceEnter(u"DrvEnablePDEV");
    api.traceMessage(u"DrvEnablePDEV RetValue = 0x%08X", 0x1234);
    api.tracePrintf(DMA_GETVALUE_FAULT_FORMAT, 0x12);
  }

  // The sink in SwitchValues captures a local string by reference. A failed ASSERT leaves the test
  // body early, so the reset here keeps the sink from outliving that string.
  void TearDown() override { kemaro::platform::reset_debug_sink(); }
};

// The entry and exit texts hold no regular expression specials, so they are joined to the stamp
// pattern without Literal.
const std::string kEntryLine = "IN <<DrvEnablePDEV\r\n";
const std::string kExitLine = "OUT>>DrvEnablePDEV RetValue = 0x00001234\r\n\r\n";
const std::string kBareLine = "An exception occurred in dma_GetValue. wFuncID[0x0012]\r\n";

// What each switch text writes, and where.
TEST_F(TraceLog, SwitchValues) {
  enum class Output { Nothing, File, Debugger };
  struct Case {
    const char* text;
    Output output;
    std::string expected;  // a regular expression
  };
  const std::string stamp = kStamp;
  const std::string bare = Literal(kBareLine);
  const std::string everything = stamp + kEntryLine + stamp + kExitLine + bare;
  // Bit 0 is needed for any output, so 0x2 and 0x80000000 write nothing although their other bits
  // are set. 0xffFF0003 shows that hexadecimal digits may be in either case and that unused bits
  // do no harm. An upper-case X, a missing prefix, a non-digit or a ninth digit turns the whole
  // text into 0.
  const Case cases[] = {
      {"0x3", Output::File, everything},
      {"0x00000003", Output::File, everything},
      {"0x1", Output::File, bare},
      {"0x80000003", Output::Debugger, everything},
      {"0xffFF0003", Output::Debugger, everything},
      {"0x80000001", Output::Debugger, bare},
      {"0x2", Output::Nothing, ""},
      {"0x80000000", Output::Nothing, ""},
      {"0X3", Output::Nothing, ""},
      {"3", Output::Nothing, ""},
      {"0x", Output::Nothing, ""},
      {"0x3g", Output::Nothing, ""},
      {"0x000000003", Output::Nothing, ""},
      {"garbage", Output::Nothing, ""},
      {"", Output::Nothing, ""},
  };
  const fs::path log_root = kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Log=") + c.text);
    // Starting without the directory lets its existence afterwards prove that this case, and not
    // an earlier one, wrote to a file.
    fs::remove_all(log_root);
    std::string debugger;
    kemaro::platform::set_debug_sink([&](std::string_view text) { debugger += text; });
    {
      // The distance of c from the start of the array is its index, which gives each case a driver
      // directory of its own.
      DriverCopy driver(Dir() / std::to_string(&c - cases), DeviceData::None);
      ASSERT_TRUE(driver.loaded());
      driver.WriteSwitch(c.text);
      driver.InitPaths();
      WriteSample(driver.api());
      driver.api().freeResourceModule();
    }
    kemaro::platform::reset_debug_sink();
    EXPECT_EQ(fs::exists(log_root), c.output == Output::File) << "the directory is made only for a file";
    EXPECT_EQ(debugger.empty(), c.output != Output::Debugger);
    if (c.output == Output::Debugger) {
      EXPECT_TRUE(std::regex_match(debugger, std::regex(c.expected))) << debugger;
    }
    if (c.output == Output::File) {
      const std::string log = ReadFile(RenderingLog());
      EXPECT_TRUE(std::regex_match(log, std::regex(c.expected))) << log;
      // Bare lines carry no time or ids, so the process id can be expected only where entry and
      // exit lines are written.
      if (c.expected != bare) {
        EXPECT_NE(log.find(ProcessId()), std::string::npos) << "names this process";
      }
    }
  }
}

TEST_F(TraceLog, NoSwitchFileNoLog) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.InitPaths();
  // Without a switch file the profile read falls back to "0", which lacks the "0x" prefix and so
  // parses to 0. The calls have nothing to do and report 1, not a failure.
  EXPECT_EQ(driver.api().traceEnter(u"DrvEnablePDEV"), 1);
  EXPECT_EQ(driver.api().tracePrintf(u"line"), 1);
  EXPECT_FALSE(fs::exists(kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG"));
  driver.api().freeResourceModule();
}

// The switch file is read once; a changed file counts after ResetTraceConfig.
TEST_F(TraceLog, SwitchIsReadAgainOnlyOnReset) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.WriteSwitch("0x0");
  driver.InitPaths();
  // This call reads the switch and marks it as read even though the value is 0, so the change to
  // 0x3 below goes unnoticed until the reset.
  api.traceEnter(u"First");
  driver.WriteSwitch("0x3");
  api.traceEnter(u"Second");
  EXPECT_FALSE(fs::exists(RenderingLog()));
  EXPECT_EQ(api.resetTraceConfig(), 1);
  api.traceEnter(u"Third");
  const std::string log = ReadFile(RenderingLog());
  EXPECT_TRUE(std::regex_match(log, std::regex(std::string(kStamp) + "IN <<Third\r\n"))) << log;
  api.freeResourceModule();
}

// Before the driver directory is known the switch is not read, and the next
// call tries again.
TEST_F(TraceLog, SwitchWaitsForTheDriverDirectory) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.WriteSwitch("0x3");
  // ReadTraceConfig returns before it marks the switch as read, so the call sees a switch of 0 and
  // drops the line with result 1. The first call after InitPaths reads the file.
  EXPECT_EQ(driver.api().traceEnter(u"Early"), 1);
  driver.InitPaths();
  driver.api().traceEnter(u"Late");
  const std::string log = ReadFile(RenderingLog());
  EXPECT_TRUE(std::regex_match(log, std::regex(std::string(kStamp) + "IN <<Late\r\n"))) << log;
  driver.api().freeResourceModule();
}

// With the switch prefix of 44 characters, an entry name may have 464
// characters and an exit message 462; longer ones give no line at all.
TEST_F(TraceLog, OverlongLinesAreDroppedWhole) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.WriteSwitch("0x3");
  driver.InitPaths();
  struct Case {
    bool entry;
    size_t chars;
    int result;
  };
  // A line must stay below 514 characters. For an entry, 44 of prefix, 5 of marker and 464 of name
  // make 513. An exit line also counts the CR LF appended to it, so 44 + 5 + 462 + 2 makes 513 and
  // one more character is refused. At 600 characters the message alone is over the limit and is
  // refused before any prefix is built.
  const Case cases[] = {
      {true, 464, 1}, {true, 465, 0}, {true, 2000, 0}, {false, 462, 1}, {false, 463, 0}, {false, 600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.entry ? "entry " : "exit ") << c.chars);
    // The file is removed each time so that its existence shows whether this one line was written.
    fs::remove(RenderingLog());
    const std::u16string text(c.chars, u'n');
    const int result = c.entry ? api.traceEnter(text.c_str()) : api.traceMessage(u"%s", text.c_str());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(fs::exists(RenderingLog()), c.result == 1);
    if (c.result == 1) {
      const std::string log = ReadFile(RenderingLog());
      const size_t first_line = log.find("\r\n");
      // The offset of the first CR LF is the length of the line before it: 44 + 5 + 464 = 513 for
      // the entry, 44 + 5 + 462 = 511 for the exit.
      EXPECT_EQ(first_line, c.entry ? 513u : 511u);
    }
  }
  // A bare line has no prefix or marker, so the text alone meets the limit at 514 characters.
  EXPECT_EQ(api.tracePrintf(u"%s", std::u16string(514, u'b').c_str()), 0);
  api.freeResourceModule();
}

// The renderer's and the user interface's file names; under the account
// "system" the user-interface library holds its own file open until it is
// closed.
TEST_F(TraceLog, FileNamesByLibraryAndAccount) {
  struct Case {
    TraceDriver driver;
    const char16_t* account;
    bool system;
    const char* file;
  };
  // The rendering library never holds its file open; it has one file name.
  const Case cases[] = {
      {TRACE_DRIVER_RENDERING, u"alice", false, "DDI_UM_TRACE_LOG.txt"},
      {TRACE_DRIVER_RENDERING, u"SYSTEM", true, "DDI_UM_TRACE_LOG.txt"},
      {TRACE_DRIVER_USER_INTERFACE, u"alice", false, "DDI_PRNUI_TRACE_LOG.txt"},
      {TRACE_DRIVER_USER_INTERFACE, u"System", true, "DDI_PRNUI_SYSTEM_TRACE_LOG.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG");
    // The account names differ in case on purpose, as GetTraceUserKind compares without regard to
    // case.
    kemaro::platform::set_user_name(c.account);
    DriverCopy driver(Dir() / std::to_string(&c - cases), DeviceData::None);
    ASSERT_TRUE(driver.loaded());
    const TestDriverApi& api = driver.api();
    driver.WriteSwitch("0x3");
    driver.InitPaths();
    // The driver has to be chosen before the first open, because the path is built once and then
    // kept.
    api.setTraceDriver(c.driver);
    // The attach order of the user-interface library.
    const int kind = api.getTraceUserKind();
    EXPECT_EQ(kind, c.system ? 1 : 2);
    // Only the user-interface library under the system account opens the file ahead of the lines.
    // The rendering library under the same account gets kind 1 too but opens and closes the file
    // for each line.
    const bool holds = kind == 1 && c.driver == TRACE_DRIVER_USER_INTERFACE;
    if (holds) {
      // This open builds the path with the system name, and the lines below are written through
      // the handle it holds.
      EXPECT_EQ(api.openSystemTraceFile(), 1);
    }
    api.traceEnter(u"DllInitialize_ATTACH");
    api.traceMessage(u"DllInitialize_ATTACH");
    const fs::path log = LogDirectory() / c.file;
    EXPECT_EQ(fs::exists(log), true);
    std::error_code ec;
    bool held = false;
    // Each entry here is a link to something this process has open, so a link equal to the log
    // path means the file is still held. A link that cannot be read gives an empty path, which
    // matches nothing.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec))
      held = held || fs::read_symlink(fd.path(), ec) == log;
    EXPECT_EQ(held, holds) << "held open only by the system account's open";
    if (holds) {
      EXPECT_EQ(api.closeTraceFile(), 1);
    }
    // The handle is already gone in every case, and closing without one counts as success.
    EXPECT_EQ(api.closeTraceFile(), 1) << "nothing open: nothing to do";
    const std::string text = ReadFile(log);
    EXPECT_TRUE(std::regex_match(
        text, std::regex(std::string(kStamp) + "IN <<DllInitialize_ATTACH\r\n" + kStamp +
                         "OUT>>DllInitialize_ATTACH\r\n\r\n")))
        << text;
    api.freeResourceModule();
  }
  kemaro::platform::reset_user_name();
}

// Each run loads a new copy that must open the file left by the one before and continue at its
// end. Opening with truncation would leave only "run 1".
TEST_F(TraceLog, LinesAreAppended) {
  for (int run = 0; run < 2; ++run) {
    DriverCopy driver(Dir() / std::to_string(run), DeviceData::None);
    ASSERT_TRUE(driver.loaded());
    driver.WriteSwitch("0x1");
    driver.InitPaths();
    driver.api().tracePrintf(u"run %d", run);
    driver.api().freeResourceModule();
  }
  EXPECT_EQ(ReadFile(RenderingLog()), "run 0\r\nrun 1\r\n");
}

// Lines go to the file in the ANSI code page.
TEST_F(TraceLog, FileLinesAreAnsi) {
  kemaro::platform::set_ansi_code_page(932);
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.WriteSwitch("0x1");
  driver.InitPaths();
  // Both the format and its argument hold characters outside ASCII. The five of them take two
  // bytes each in code page 932, which with the space and CR LF makes 13 bytes.
  driver.api().tracePrintf(u"\u65E5\u672C %s", u"\u30C6\u30B9\u30C8");
  driver.api().freeResourceModule();
  EXPECT_EQ(ReadFile(RenderingLog()), "\x93\xfa\x96\x7b \x83\x65\x83\x58\x83\x67\r\n");
}

// A file named c:\DEBUG_LOG stands where the directory should be: the line is
// lost, and the caller goes on.
TEST_F(TraceLog, FileInPlaceOfTheDirectoryLosesTheLine) {
  fs::create_directories(kemaro::testing::test_root() / "drive_c");
  std::ofstream(kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG") << "not a directory";
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  driver.WriteSwitch("0x3");
  driver.InitPaths();
  // The search in EnsureDirectory finds the plain file and takes it as present, but creating
  // WIN2000 below it fails. No path is built, the open fails and the line is reported as lost with
  // 0.
  EXPECT_EQ(driver.api().traceEnter(u"DrvEnablePDEV"), 0);
  EXPECT_EQ(driver.api().tracePrintf(u"line"), 0);
  driver.api().freeResourceModule();
}

// Lines of concurrent threads come out whole: every line of the file is an
// entry line or an exit line with its empty line, and every exit value is
// there once.
TEST_F(TraceLog, ConcurrentLinesStayWhole) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.WriteSwitch("0x3");
  driver.InitPaths();
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&api, t] {
      for (int i = 0; i < kLines; ++i) {
        api.traceEnter(u"DrvTextOut");
        // With i below 50, t * 1000 + i is different for every thread and line: thread 2 writes
        // 2000 to 2049.
        api.traceMessage(u"DrvTextOut RetValue = %d", t * 1000 + i);
      }
    });
  for (auto& thread : threads) thread.join();

  std::vector<std::string> lines;
  const std::string log = ReadFile(RenderingLog());
  // Splitting at CR LF turns the empty line after an exit line into an empty string of its own,
  // which the check below consumes.
  for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(log.substr(at, end - at));
  const std::regex entry(std::string(kStamp) + "IN <<DrvTextOut");
  const std::regex exit(std::string(kStamp) + R"(OUT>>DrvTextOut RetValue = (\d+))");
  // A set drops repeated values, so its size reaches 200 only if every exit line came out with its
  // own number.
  std::set<int> values;
  int entries = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (std::regex_match(lines[i], entry)) {
      ++entries;
    } else if (std::regex_match(lines[i], match, exit)) {
      values.insert(std::stoi(match[1]));
      // Guards the read of the next element, since an exit line cut off from its empty line could
      // be the last one.
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[++i], "") << "an exit line is followed by an empty line";
    } else {
      ADD_FAILURE() << "broken line: " << lines[i];
    }
  }
  EXPECT_EQ(entries, kThreads * kLines);
  EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kLines));
  api.freeResourceModule();
}

}  // namespace
