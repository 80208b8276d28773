// The page script reader: what each line becomes, what it refuses and with
// which line, and that a command's canonical line reads back as itself.
#include <gtest/gtest.h>

#include "page-script.h"

namespace {

using kemaro::print::Command;
using kemaro::print::CommandKind;
using kemaro::print::ReadPageScript;
using kemaro::print::Script;
using kemaro::print::WriteCommand;

// Reports a refused script with the reader's error, then hands back an empty Script so that the
// caller can go on. EXPECT is used because gtest's ASSERT macros need a void function, so a caller
// that indexes the commands must check their number itself.
Script Read(const std::string& text) {
  std::string error;
  auto script = ReadPageScript(text, error);
  EXPECT_TRUE(script) << error;
  return script ? *script : Script{};
}

// The reverse of Read: acceptance is the failure here, and it is reported with the script's text.
// The message is returned for the caller to compare, since a refusal alone does not show that the
// right rule caused it.
std::string ErrorOf(const std::string& text) {
  std::string error;
  auto script = ReadPageScript(text, error);
  EXPECT_FALSE(script) << text;
  return error;
}

TEST(PageScript, PagesStartWithPageOrTheFirstDrawing) {
  struct Case {
    const char* text;
    int pages;
    // Holds the implied pages too: a drawing with no page before it yields two kinds, Page and
    // then its own.
    std::vector<CommandKind> kinds;
  } cases[] = {
      {"", 0, {}},
      {"# only a comment\n\n   \n", 0, {}},
      {"page\npage\npage\n", 3, {CommandKind::Page, CommandKind::Page, CommandKind::Page}},
      // Settings before any page start none; a drawing does.
      {"units pt\npen 1 black\nline 0 0 10 10\n", 1,
       {CommandKind::Units, CommandKind::Pen, CommandKind::Page, CommandKind::Line}},
      {"rect 1 2 3 4\npage\nellipse 1 2 3 4", 2,
       {CommandKind::Page, CommandKind::Rect, CommandKind::Page, CommandKind::Ellipse}},
      {"page\r\ntext 1 2 \"a\"\r\n", 1, {CommandKind::Page, CommandKind::Text}},
  };
  for (const auto& c : cases) {
    Script script = Read(c.text);
    EXPECT_EQ(script.pages, c.pages) << c.text;
    std::vector<CommandKind> kinds;
    for (const auto& command : script.commands) kinds.push_back(command.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
  }
}

TEST(PageScript, ReadsValuesOfEachCommand) {
  Script script = Read(
      "pen 0.25 #FF8000 dashdot\n"
      "brush hatch diagcross blue\n"
      "font \"DejaVu Sans\" 12.5 bold italic\n"
      "text -5 7.5 \"say \\\"hi\\\" \\\\ there\"\n"
      "image \"pics/a b.png\" 10 20 30 0\n"
      "clip none\n"
      "bezier 0 0 1 1 2 2 3 3 4 4 5 5 6 6\n");
  // Seven lines give eight commands, because the text line puts a Page at index 3; from there on
  // each index is one higher than its line's place in the script. ASSERT ends the test here if the
  // count is off, before the indexing below could run past the end.
  ASSERT_EQ(script.commands.size(), 8u);
  const Command& pen = script.commands[0];
  EXPECT_EQ(pen.numbers, std::vector<double>{0.25});
  EXPECT_EQ(pen.color, 0xFF8000u);
  EXPECT_EQ(pen.pen, kemaro::print::PenStyle::DashDot);
  EXPECT_EQ(script.commands[1].brush, kemaro::print::BrushStyle::DiagCross);
  EXPECT_EQ(script.commands[1].color, 0x0000FFu);
  const Command& font = script.commands[2];
  EXPECT_EQ(font.text, "DejaVu Sans");
  EXPECT_TRUE(font.bold && font.italic);
  EXPECT_EQ(script.commands[3].kind, CommandKind::Page);  // the text starts the page
  EXPECT_EQ(script.commands[4].text, "say \"hi\" \\ there");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(script.commands[4].numbers, (std::vector<double>{-5, 7.5}));
  EXPECT_EQ(script.commands[5].text, "pics/a b.png");
  EXPECT_TRUE(script.commands[6].none);
  // A start point and two curves of three points each: 2 + 2 * 6 = 14 numbers.
  EXPECT_EQ(script.commands[7].numbers.size(), 14u);
}

TEST(PageScript, RefusesWithLineAndReason) {
  struct Case {
    const char* text;
    // Only the start of the message, so an entry such as "polyline takes" leaves the rest of the
    // wording free.
    const char* error;
  } cases[] = {
      {"page\nrect 1 2 3\n", "line 2: rect takes x1 y1 x2 y2"},
      {"\n\nfrobnicate 1\n", "line 3: unknown command \"frobnicate\""},
      {"line 1 2 3 x\n", "line 1: a coordinate is not a number: \"x\""},
      {"line 1 2 3 1e9\n", "line 1: a coordinate is out of range: 1e9"},
      {"line 1 2 3 nan\n", "line 1: a coordinate is not a number: \"nan\""},
      {"line 1 2 3 inf\n", "line 1: a coordinate is not a number: \"inf\""},
      {"pen -1 black\n", "line 1: the pen width is negative"},
      {"pen 1 #12345\n", "line 1: \"#12345\" is not a colour"},
      {"pen 1 black wavy\n", "line 1: \"wavy\" is not a pen style (solid, dash, dot, dashdot, dashdotdot)"},
      {"brush hatch plaid red\n", "line 1: \"plaid\" is not a hatch style"},
      {"polygon 1 2 3 4\n", "line 1: polygon takes x y x y ... (3 points or more)"},
      {"polyline 1 2 3\n", "line 1: polyline takes"},
      {"bezier 0 0 1 1 2 2\n", "line 1: bezier takes x0 y0 then 3 points per curve"},
      {"text 1 2 hello\n", "line 1: text takes x y \"text\""},
      {"text 1 2 \"open\n", "line 1: quotes not closed"},
      {"text 1 2 \"a\\n\"\n", "line 1: a backslash in quotes"},
      {"text 1 2 \"\"\n", "line 1: the text is empty"},
      {"text 1 2 \"\xC3\x28\"\n", "line 1: the text is not UTF-8"},
      {"text 1 2 \"\xED\xA0\x80\"\n", "line 1: the text is not UTF-8"},  // a surrogate
      {"text 1 2 \"\xC0\xAF\"\n", "line 1: the text is not UTF-8"},      // overlong
      {"font Sans 0\n", "line 1: the font size must lie between 1 and 1000 points"},
      {"font Sans 10 bold bold\n", "line 1: \"bold\" is not bold or italic"},
      {"units furlong\n", "line 1: \"furlong\" is not a unit"},
      {"image \"a.png\" 0 0 0 0\n", "line 1: image needs a positive width or height"},
      {"page extra\n", "line 1: page takes nothing"},
      {"\"page\"\n", "line 1: a line starts with a command"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.text);
    // rfind with position 0 can match only at the very start, which makes this a prefix test; an
    // empty error gives npos and fails too.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "script: " << c.text << "\nerror: " << error;
  }
  // The length is passed because a plain C string would end at the NUL: 5 bytes for the page line,
  // 12 for the drawing, then the NUL and the newline make 19. The table above holds C strings, so
  // it cannot carry this case.
  std::string nul("page\nline 0 0 1 1\0\n", 19);
  EXPECT_EQ(ErrorOf(nul), "line 2: a NUL byte");
  // The blanks count towards the limit: the second line has 70004 bytes, though only "page" would
  // remain after trimming.
  EXPECT_EQ(ErrorOf("page\n" + std::string(70000, ' ') + "page\n"), "line 2: the line is longer than 65536 bytes");
}

TEST(PageScript, CanonicalLinesReadBackAsTheSameCommands) {
  // 0.30000000000000004 needs all 17 significant digits; written with fewer it would read back as
  // 0.3, a different double.
  const std::string text =
      "units in\npen 0 #000000\npen none\nbrush #ABCDEF\nbrush none\nbrush hatch vertical #010203\n"
      "font \"A \\\"quoted\\\" face\" 9\ntextcolor red\npage\nline 0.1 0.2 0.30000000000000004 -0\n"
      "polyline 1 2 3 4 5 6\npolygon 1 2 3 4 5 6\nrect 1 2 3 4\nroundrect 1 2 3 4 0.5 0.5\nellipse 1 2 3 4\n"
      "bezier 0 0 1 1 2 2 3 3\ntext 1 2 \"\\\\ back \\\" slash\"\nimage \"x.jpg\" 1 2 0 3\nclip 1 2 3 4\nclip none\n";
  Script first = Read(text);
  std::string canonical;
  for (const auto& command : first.commands) canonical += WriteCommand(command) + "\n";
  Script second = Read(canonical);
  // The loop indexes both lists by the first one's size, so a shorter second list must stop the
  // test here.
  ASSERT_EQ(first.commands.size(), second.commands.size());
  for (size_t i = 0; i < first.commands.size(); ++i) {
    Command a = first.commands[i], b = second.commands[i];
    // Equality should cover what a command says, not where it stood; the copies leave the
    // originals intact for the message.
    a.line = b.line = 0;
    EXPECT_EQ(a, b) << WriteCommand(first.commands[i]);
  }
  EXPECT_EQ(first.pages, second.pages);
}

}  // namespace
