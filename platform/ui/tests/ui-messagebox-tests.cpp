// Message boxes: styles checked as Windows checks them, the default button
// of each button set, scripted and responder answers, the record of texts,
// captions and flags, ANSI texts, and the environment's answers and log in a
// second process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "kemaro/ui-responder.h"
#include "windows.h"

// POSIX leaves it to the program to declare this variable; run_child copies the inherited
// environment from it.
extern char** environ;

namespace {

using kemaro::platform::message_box_history;
using kemaro::platform::MessageBoxRecord;

// The tests count history records and pending answers from zero, so each one needs a clean start
// whatever ran before it.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { kemaro::platform::reset_message_boxes(); }
  void TearDown() override { kemaro::platform::reset_message_boxes(); }
};

// A style and the button expected when neither a script nor a responder answers.
struct DefaultCase {
  UINT flags;
  int answer;
};

TEST_F(MessageBoxTest, WithoutScriptTheDefaultButtonAnswers) {
  // MB_DEFBUTTON2 and its like pick a button by position, not by meaning. MB_YESNOCANCEL shows
  // Yes, No, Cancel, so the second is IDNO. MB_OKCANCEL with MB_HELP shows OK, Cancel, Help: the
  // third is Help, so the answer falls back to IDOK.
  const DefaultCase cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      // Past the last button, or on Help (which does not close a box): the
      // first button.
      {MB_OK | MB_DEFBUTTON2, IDOK},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, IDOK},
      {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON2, IDCANCEL},
  };
  for (const DefaultCase& c : cases) {
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.flags), c.answer) << std::hex << c.flags;
  }
  EXPECT_EQ(message_box_history().size(), std::size(cases));
}

TEST_F(MessageBoxTest, InvalidStylesAreRefused) {
  // The button sets end at 6 (MB_CANCELTRYCONTINUE), so 7 and 15 name none. 0x50 is no icon,
  // MB_USERICON belongs to MessageBoxIndirect, and the last entry asks for two kinds of modality
  // at once.
  const UINT invalid[] = {7, 15, MB_OK | 0x50, MB_OK | MB_USERICON, MB_OK | MB_SYSTEMMODAL | MB_TASKMODAL};
  for (UINT flags : invalid) {
    // Cleared in each round, or the error left by the previous style would satisfy the check for
    // this one.
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", flags), 0) << std::hex << flags;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
  }
  // A refused box was never shown, so it must leave no record.
  EXPECT_TRUE(message_box_history().empty());
}

TEST_F(MessageBoxTest, RecordsTextCaptionFlagsAndOwner) {
  HWND owner = CreateWindowExW(0, u"#32770", u"owner", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  UINT flags = MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2;
  MessageBoxW(owner, u"DDMID = 0x8\nline two", u"Default Set Err", flags);
  MessageBoxW(nullptr, nullptr, nullptr, MB_ICONERROR);
  auto history = message_box_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].owner, owner);
  EXPECT_EQ(history[0].text, u"DDMID = 0x8\nline two");
  EXPECT_EQ(history[0].caption, u"Default Set Err");
  EXPECT_EQ(history[0].flags, flags);
  // The record keeps the default apart from the answer given. They agree here because nothing
  // scripted another button.
  EXPECT_EQ(history[0].default_answer, IDCANCEL);
  EXPECT_EQ(history[0].answer, IDCANCEL);
  // Windows' caption for a null one.
  EXPECT_EQ(history[1].caption, u"Error");
  // A null text is recorded as an empty string.
  EXPECT_EQ(history[1].text, u"");
}

TEST_F(MessageBoxTest, ScriptedAnswersAreTakenInOrderThenTheDefault) {
  kemaro::platform::script_message_box_answers({IDCANCEL, IDNO, IDRETRY});
  EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"b", u"c", MB_YESNO), IDNO);
  // Not a button of this box: the default button.
  EXPECT_EQ(MessageBoxW(nullptr, u"c", u"c", MB_YESNO), IDYES);
  // The unusable IDRETRY was used up as well: three answers for three boxes leave none, so a bad
  // entry does not shift onto the next box.
  EXPECT_EQ(kemaro::platform::pending_message_box_answers(), 0u);
  EXPECT_EQ(MessageBoxW(nullptr, u"d", u"c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

TEST_F(MessageBoxTest, HelpDoesNotCloseABox) {
  kemaro::platform::script_message_box_answers({IDHELP});
  // The box does have a Help button, yet a scripted IDHELP is passed over for the default.
  EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_OKCANCEL | MB_HELP), IDOK);
}

TEST_F(MessageBoxTest, ResponderSeesTheBoxAndWinsOverTheScript) {
  kemaro::platform::script_message_box_answers({IDNO});
  std::vector<MessageBoxRecord> seen;
  // Returning 0 means the responder has no answer. The lambda refers to the local vector, so it
  // must not be called once this test has returned.
  kemaro::platform::set_message_box_responder([&](const MessageBoxRecord& box) {
    seen.push_back(box);
    return box.text == u"press yes" ? IDYES : 0;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"press yes", u"c", MB_YESNOCANCEL | MB_DEFBUTTON3), IDYES);
  // The responder gives 0 here and the default answers, not the scripted IDNO. With a responder
  // set the script is left alone, hence the one answer still pending below.
  EXPECT_EQ(MessageBoxW(nullptr, u"other", u"c", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].default_answer, IDCANCEL);
  EXPECT_EQ(kemaro::platform::pending_message_box_answers(), 1u);
}

TEST_F(MessageBoxTest, AnsiTextsGoThroughTheAnsiCodePage) {
  // The code page must be set before the calls, because it decides how the bytes are read: under
  // 932 each pair is one character, so the six bytes of the text become three.
  kemaro::platform::set_ansi_code_page(932);
  // "テスト" in Shift-JIS.
  MessageBoxA(nullptr, "\x83\x65\x83\x58\x83\x67", "\x83\x65", MB_OK);
  MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
  auto history = message_box_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].text, u"テスト");
  EXPECT_EQ(history[0].caption, u"テ");
  EXPECT_EQ(history[1].caption, u"Error");
}

// Runs the child with extra environment entries and gives its standard
// output; its standard error goes to `error_file` when one is named.
std::string run_child(const std::vector<std::string>& env_extra, const std::vector<std::string>& args,
                      const std::string& error_file = {}) {
  std::string program = (kemaro::testing::bin_dir() / "messagebox-child").string();
  std::vector<std::string> env_strings(env_extra);
  // The extra entries stand before the inherited ones, so a lookup that stops at the first match
  // finds them.
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  // The pointers are taken only once the vector of strings is complete; adding a string later
  // could move the others and leave them dangling. The argument list below is built in the same
  // order.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int fds[2];
  // Without a pipe the result is an empty string, which a caller comparing the output sees as a
  // mismatch.
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child: its standard output becomes the write end of the pipe, and it
  // gives up the read end, which only the parent uses.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (!error_file.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number, with 0 for success, and does not report through errno.
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write end before reading. While it stays open the pipe never
  // reports its end, and the loop below would wait forever.
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit. Once it has ended, callers can read the files it wrote.
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

TEST_F(MessageBoxTest, EnvironmentScriptsAndLogsAnotherProcess) {
  std::string log = (kemaro::testing::test_root() / "boxes.log").string();
  // Answers may be names or numbers, with spaces around them. Box 1 (OK, Cancel) takes cancel = 2,
  // box 4 (Yes, No) takes no = 7, box 5 (Retry, Cancel) takes 4 = IDRETRY, and the fourth finds
  // the list empty and gets its default, 1.
  std::string out = run_child({"KEMARO_MESSAGEBOX_ANSWERS=cancel, no,4", "KEMARO_MESSAGEBOX_LOG=" + log},
                              {"1:first", "4:second\nline", "5:third", "1:fourth"});
  EXPECT_EQ(out, "2\n7\n4\n1\n");
  std::ifstream in(log);
  std::stringstream lines;
  lines << in.rdbuf();
  // One line per box: caption, flags as eight hex digits, answer and text, parted by tabs. A line
  // break in the text is written as a backslash and n, so a box never spreads over two lines.
  EXPECT_EQ(lines.str(),
            "Child\t00000001\t2\tfirst\n"
            "Child\t00000004\t7\tsecond\\nline\n"
            "Child\t00000005\t4\tthird\n"
            "Child\t00000001\t1\tfourth\n");
}

// A file that does not exist reads as an empty string, so "nothing written" and "never created"
// compare alike.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A box that nothing answers is written with its answer to standard error
// and the debug output (once when the debug output is standard error); a
// scripted box is the script's business and is not written.
TEST_F(MessageBoxTest, UnansweredBoxesGoToStandardErrorAndTheDebugOutput) {
  const std::string shown = "message box \"Child\": cannot start\\nsockets [answered ok (1)]\n";
  struct Case {
    const char* what;
    bool debug_log;
    bool scripted;
    std::string standard_error;
    std::string debug_output;
  };
  // In the second case no debug file is named, so the empty debug output means that the file is
  // absent, and the message must be in standard error exactly once.
  const Case cases[] = {
      {"debug output to a file", true, false, shown, shown},
      {"debug output is standard error", false, false, shown, ""},
      {"a scripted answer", true, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors = (kemaro::testing::test_root() / "stderr.txt").string();
    std::string debug = (kemaro::testing::test_root() / "debug.txt").string();
    // The cases share these paths. A debug file left by the case before would be read as this
    // one's output; the error file needs no removal because run_child opens it with O_TRUNC.
    std::remove(debug.c_str());
    std::vector<std::string> env;
    if (c.debug_log) env.push_back("KEMARO_DEBUG_LOG=" + debug);
    if (c.scripted) env.push_back("KEMARO_MESSAGEBOX_ANSWERS=ok");
    // The flags before the colon are hexadecimal: 10 is MB_OK with MB_ICONERROR. The answer is 1
    // in each case, by default or by script, so only the two files tell the cases apart.
    EXPECT_EQ(run_child(env, {"10:cannot start\nsockets"}, errors), "1\n");
    EXPECT_EQ(file_text(errors), c.standard_error);
    EXPECT_EQ(file_text(debug), c.debug_output);
  }
}

}  // namespace
