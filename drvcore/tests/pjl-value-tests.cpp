// What each template setting writes after its keyword: the settings with a
// writer of their own, and the plain setting values by reported type.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kemaro/testing.h"
#include "pjl-fixture.h"

using namespace pjl_testing;

namespace {

// Writes the ANSI bytes of setting 329, whose field holds narrow text.
void SetByteText(PjlJob& job, const char* text) {
  // The field starts as zeros and takes at most 48 characters, so a longer text is cut and still
  // ends with a zero. The alignment is needed because the address is passed on as a WCHAR pointer.
  alignas(WCHAR) char field[50] = {};
  strncpy(field, text, 48);
  const WCHAR* pointer = reinterpret_cast<const WCHAR*>(field);
  // A text setting takes the address of a pointer to the text, hence &pointer. 49 covers the 48
  // characters and the zero. A failed ASSERT leaves this helper but not the calling test.
  ASSERT_EQ(DeviceDataSetValue(329, job.dm(), job.pd(), SETTING_TYPE_TEXT, 49, &pointer), DEVICE_DATA_OK);
}

// Matches a whole line, so the value after the keyword is checked too.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// Matches the start of a line whatever value follows, which is what a test needs to show that a
// setting wrote nothing.
bool HasKeyword(const std::vector<std::string>& lines, const std::string& keyword) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(keyword, 0) == 0; });
}

class PjlValues : public PjlTest {
 protected:
  // A4, so that the paper template has a name.
  static void Base(PjlJob& job) { job.Set(410, SETTING_TYPE_WORD, 9); }

  // Opens the model anew on each call, so anything that differs between two calls with the same
  // job comes from the job. A failed header gives an empty list; a test that expects an error
  // passes result to tell this from a header without the line. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> Lines(PjlJob& job, int* result = nullptr) {
    PjlModel model("PJLVALUE.DDD");
    EXPECT_TRUE(model.opened());
    const BuiltHeader built = job.Build(model);
    if (result) *result = built.result;
    EXPECT_TRUE(built.guardIntact);
    return built.result > 0 ? TemplateLines(built.bytes) : std::vector<std::string>{};
  }
};

TEST_F(PjlValues, PlainSettingValuesByType) {
  PjlJob job;
  Base(job);
  // The cast keeps the bits of -120, which as a DWORD are 4294967176. The line shows -120 because
  // the reported type is signed.
  job.SetLong(306, SETTING_TYPE_FONTLONG, static_cast<DWORD>(-120));  // type 10
  job.Set(274, SETTING_TYPE_SHORT, -5);                                // type 2
  // Above the signed 32-bit range: read as signed it would be written as -294967296.
  job.SetLong(273, SETTING_TYPE_DWORD, 4000000000u);                   // type 5
  // With 0 the title comes from the text of setting 1831; with 1 it would be the document name.
  job.Set(335, SETTING_TYPE_WORD, 0);
  // The literal is split because E is a hex digit and would otherwise become part of the \x1b
  // escape. The escape character itself turns into a space.
  job.SetText(1831, u"Budget\x1b" u"E 2025");                          // type 6, cleaned
  const std::vector<std::string> lines = Lines(job);
  EXPECT_TRUE(Contains(lines, "@PJL SET HEIGHT=-120"));
  EXPECT_TRUE(Contains(lines, "@PJL SET SCALE=-5"));
  EXPECT_TRUE(Contains(lines, "@PJL SET ORDER=4000000000"));
  EXPECT_TRUE(Contains(lines, "@PJL SET TITLE=Budget E 2025"));
  EXPECT_TRUE(Contains(lines, "@PJL SET FEED=LEF"));
  EXPECT_TRUE(Contains(lines, "@PJL SET PAPER=A4"));
  // Setting 1800 is not set, so no start time applies and the line holds a plain 0.
  EXPECT_TRUE(Contains(lines, "@PJL SET START=0"));
  // Nothing given: no line.
  for (const char* keyword : {"@PJL SET NOTE=", "@PJL SET ACCOUNT=", "@PJL SET OWNER=", "@PJL SET LIST="})
    EXPECT_FALSE(HasKeyword(lines, keyword)) << keyword;
}

// The text of setting 329 goes into one header only; setting 1321 keeps it
// out.
TEST_F(PjlValues, OneTimeText) {
  PjlJob job;
  Base(job);
  SetByteText(job, "Call me\r\nback");
  // Carriage return and line feed become one space each, hence the two spaces. Building this
  // header uses the text up, so the next one for the same job has no NOTE line.
  EXPECT_TRUE(Contains(Lines(job), "@PJL SET NOTE=Call me  back"));
  EXPECT_FALSE(HasKeyword(Lines(job), "@PJL SET NOTE="));

  SetByteText(job, "Again");
  job.Set(1321, SETTING_TYPE_LONG, 1);
  // Holding the text back does not use it up: once 1321 is 0 again, the next header still carries
  // it.
  EXPECT_FALSE(HasKeyword(Lines(job), "@PJL SET NOTE="));
  job.Set(1321, SETTING_TYPE_LONG, 0);
  EXPECT_TRUE(Contains(Lines(job), "@PJL SET NOTE=Again"));
}

TEST_F(PjlValues, TextsAndLists) {
  struct Case {
    const char* what;
    std::function<void(PjlJob&)> fill;
    const char* line;  // null: no line of the keyword
    const char* keyword;
  };
  // Leading zeros of an account are dropped, but one digit stays: "0012" gives 12 and "000" gives
  // 0. The owner text keeps its double quotes and loses just the control characters, as this line
  // does not put the value in quotes.
  const Case cases[] = {
      {"account", [](PjlJob& j) { j.SetText(435, u"0012"); }, "@PJL SET ACCOUNT=12", "@PJL SET ACCOUNT="},
      {"account of zeros", [](PjlJob& j) { j.SetText(435, u"000"); }, "@PJL SET ACCOUNT=0", "@PJL SET ACCOUNT="},
      {"short edge feed", [](PjlJob& j) { j.Set(438, SETTING_TYPE_BYTE, 2); }, "@PJL SET FEED=SEF", "@PJL SET FEED="},
      {"owner text",
       [](PjlJob& j) { j.SetOwnerText("Dept \"7\"\r\nX"); }, "@PJL SET OWNER=Dept \"7\"  X", "@PJL SET OWNER="},
      {"owner text off",
       [](PjlJob& j) {
         j.SetOwnerText("Dept 7");
         // The text is present, but the value 2 in the context suppresses the line.
         j.context().ownerTextOn = 2;
       },
       nullptr, "@PJL SET OWNER="},
      {"start time",
       [](PjlJob& j) {
         // 1800 switches the start time on; 1801 is the hour and 1802 the minute, both written
         // with two digits.
         j.Set(1800, SETTING_TYPE_WORD, 1);
         j.Set(1801, SETTING_TYPE_WORD, 6);
         j.Set(1802, SETTING_TYPE_WORD, 30);
       },
       "@PJL SET START=06:30", "@PJL SET START="},
      {"document name for the title",
       [](PjlJob& j) { j.Set(335, SETTING_TYPE_WORD, 1); }, "@PJL SET TITLE=Report", "@PJL SET TITLE="},
      {"inserted sheets",
       [](PjlJob& j) {
         // The list is sorted, without duplicates or values out of range: from 5, 0, 3, 5, 12000,
         // 2 the 0 and the 12000 are dropped and the second 5 is merged, leaving 2:3:5.
         const std::pair<WORD, int> sheets[] = {{1834, 5}, {1835, 0}, {1836, 3}, {1837, 5}, {1838, 12000}, {1853, 2}};
         for (const auto& [id, value] : sheets) j.Set(id, SETTING_TYPE_WORD, value);
       },
       "@PJL SET LIST=2:3:5", "@PJL SET LIST="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PjlJob job;
    Base(job);
    // Runs after Base so that a case can override the defaults.
    c.fill(job);
    const std::vector<std::string> lines = Lines(job);
    if (c.line) {
      EXPECT_TRUE(Contains(lines, c.line));
    } else {
      EXPECT_FALSE(HasKeyword(lines, c.keyword));
    }
  }
}

TEST_F(PjlValues, LogonUserName) {
  struct Case {
    std::u16string account;
    std::string line;
  };
  // An unusable name is replaced as a whole by UnknownUser, while one that is merely too long is
  // kept and cut: 256 characters become 255.
  const Case cases[] = {
      {u"alice", "@PJL SET USER=alice"},
      {u"bad\x01name", "@PJL SET USER=UnknownUser"},  // a control character fails the check
      {u"   ", "@PJL SET USER=UnknownUser"},          // spaces only
      {std::u16string(256, u'x'), "@PJL SET USER=" + std::string(255, 'x')},  // cut to 255 bytes
  };
  for (const Case& c : cases) {
    kemaro::platform::set_user_name(c.account);
    PjlJob job;
    Base(job);
    EXPECT_TRUE(Contains(Lines(job), c.line)) << c.line;
  }
}

TEST_F(PjlValues, PaperNames) {
  // A user paper is named by its spooler form, in millimetres, width first
  // for a short edge feed.
  kemaro::testing::ScopedEnv admin("KEMARO_ADMIN", "1");
  HANDLE server = nullptr;
  // Adding a form requires administer access to the print server, which the null printer name
  // selects.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, &defaults));
  std::u16string name = u"Poster 1";
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = name.data();
  // Form sizes are in thousandths of a millimetre. 296960 is 296.96 mm and appears as 297 in the
  // expected lines, so the size is rounded, not cut to 296.
  form.Size = {210040, 296960};
  form.ImageableArea = {0, 0, 210040, 296960};
  ASSERT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&form)));

  struct Case {
    WORD code;
    int feed;
    const char16_t* slotName;
    const char* line;  // null: the header fails with -610
  };
  // Code 262 takes its name from setting 5929 and looks up the form. A name without a form, or a
  // code without a PJL name, fails the whole header instead of leaving out the line.
  const Case cases[] = {
      {9, 0, u"", "@PJL SET PAPER=A4"},
      {1, 0, u"", "@PJL SET PAPER=INCH85_11"},
      {43, 0, u"", "@PJL SET PAPER=HAGAKI"},
      {258, 0, u"", "@PJL SET PAPER=16KAI"},
      {262, 1, u"Poster 1", "@PJL SET PAPER=UNFIXED:297:210"},
      {262, 2, u"Poster 1", "@PJL SET PAPER=UNFIXED:210:297"},
      {262, 2, u"No such form", nullptr},
      {7, 0, u"", nullptr},  // no PJL name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    PjlJob job;
    // The job borrows the handle through which the form was added, so it is closed after the last
    // case.
    job.context().printer = server;
    job.Set(410, SETTING_TYPE_WORD, c.code);
    job.Set(438, SETTING_TYPE_BYTE, c.feed);
    job.SetText(5929, c.slotName);
    int result = 0;
    const std::vector<std::string> lines = Lines(job, &result);
    if (c.line) {
      EXPECT_TRUE(Contains(lines, c.line));
    } else {
      EXPECT_EQ(result, PJL_ERROR_JOB_DATA);
    }
  }
  ClosePrinter(server);
}

TEST_F(PjlValues, DocumentNameModeOutOfRange) {
  PjlJob job;
  Base(job);
  // 0 and 1 are the accepted values. 2 does not fall back to either of them: the header fails with
  // an error of its own.
  job.Set(335, SETTING_TYPE_WORD, 2);
  int result = 0;
  Lines(job, &result);
  EXPECT_EQ(result, PJL_ERROR_SETTING_335);
}

}  // namespace
