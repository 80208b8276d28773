// The job owner attribute: which jobstamp32 call the job's settings choose
// (owner type by ID source, user and client kinds, owner texts from the
// settings), and double-byte document names.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "kemaro/testing.h"
#include "pjl-fixture.h"

using namespace pjl_testing;

namespace {

class PjlOwner : public PjlTest {
 protected:
  // The owner line of the header (the line after the document name
  // attribute, before the host name), or "" when there is none.
  std::string OwnerLine(PjlModel& model, PjlJob& job) {
    const BuiltHeader built = job.Build(model);
    EXPECT_GT(built.result, 0);
    for (const std::string& line : TemplateLines(built.bytes))
      if (line.find("@JOAU=") != std::string::npos) return line;
    return {};
  }
};

TEST_F(PjlOwner, ChosenBySettings) {
  struct Case {
    const char* what;
    std::function<void(PjlJob&)> fill;
    std::function<std::string()> expected;
  };
  // Pages per sheet 1 (user kind 1), paper source 0 (client kind 11) unless
  // a case says otherwise.
  const Case cases[] = {
      {"logged-on user, ID source 0", [](PjlJob&) {}, [] { return JobstampAnswer::OwnerFromUser(3, 1, 11); }},
      {"logged-on user, ID source 3", [](PjlJob& j) { j.Set(5127, SETTING_TYPE_WORD, 3); },
       [] { return JobstampAnswer::OwnerFromUser(4, 1, 11); }},
      {"ID text, source 1",
       [](PjlJob& j) {
         j.Set(5127, SETTING_TYPE_WORD, 1);
         j.SetText(5121, u"Sales");
       },
       [] { return JobstampAnswer::OwnerFromText(3, "Sales", 1, 11); }},
      {"ID text, source 6",
       [](PjlJob& j) {
         j.Set(5127, SETTING_TYPE_WORD, 6);
         j.SetText(5121, u"Sales");
       },
       [] { return JobstampAnswer::OwnerFromText(4, "Sales", 1, 11); }},
      {"ID text of mode 1",
       [](PjlJob& j) {
         j.Set(5163, SETTING_TYPE_BYTE, 1);
         j.Set(5178, SETTING_TYPE_WORD, 7);
         j.SetText(5150, u"Night");
         j.SetText(5121, u"Day");
       },
       [] { return JobstampAnswer::OwnerFromText(3, "Night", 1, 11); }},
      {"ID asked at print time",
       [](PjlJob& j) {
         j.Set(5164, SETTING_TYPE_BYTE, 1);
         j.SetText(5174, u"Carol");
       },
       [] { return JobstampAnswer::OwnerFromText(3, "Carol", 1, 11); }},
      {"ID asked at print time, unknown",
       [](PjlJob& j) {
         j.Set(5164, SETTING_TYPE_BYTE, 1);
         j.Set(5183, SETTING_TYPE_BYTE, 1);
         j.SetText(5174, u"Carol");
       },
       [] { return JobstampAnswer::OwnerFromText(3, "UnknownUser", 1, 11); }},
      {"poster: user kind 100", [](PjlJob& j) { j.Set(321, SETTING_TYPE_WORD, 1); },
       [] { return JobstampAnswer::OwnerFromUser(3, 100, 11); }},
      {"booklet: user kind 2", [](PjlJob& j) { j.Set(321, SETTING_TYPE_WORD, 2); },
       [] { return JobstampAnswer::OwnerFromUser(3, 2, 11); }},
      {"4 pages per sheet", [](PjlJob& j) { j.Set(295, SETTING_TYPE_WORD, 4); },
       [] { return JobstampAnswer::OwnerFromUser(3, 4, 11); }},
      {"paper source 7: client kind 0", [](PjlJob& j) { j.Set(265, SETTING_TYPE_WORD, 7); },
       [] { return JobstampAnswer::OwnerFromUser(3, 1, 0); }},
      {"paper source 267: client kind 5", [](PjlJob& j) { j.Set(265, SETTING_TYPE_WORD, 267); },
       [] { return JobstampAnswer::OwnerFromUser(3, 1, 5); }},
      {"source from setting 13, manual feed 3: client kind 9",
       [](PjlJob& j) {
         j.Set(265, SETTING_TYPE_WORD, 258);
         j.Set(13, SETTING_TYPE_SHORT, 4);
         j.Set(388, SETTING_TYPE_WORD, 3);
       },
       [] { return JobstampAnswer::OwnerFromUser(3, 1, 9); }},
      {"manual feed 7: client kind 10",
       [](PjlJob& j) {
         j.Set(265, SETTING_TYPE_WORD, 260);
         j.Set(388, SETTING_TYPE_WORD, 7);
       },
       [] { return JobstampAnswer::OwnerFromUser(3, 1, 10); }},
      {"manual feed 0: client kind 8", [](PjlJob& j) { j.Set(265, SETTING_TYPE_WORD, 4); },
       [] { return JobstampAnswer::OwnerFromUser(3, 1, 8); }},
      {"ID source 2: no owner", [](PjlJob& j) { j.Set(5127, SETTING_TYPE_WORD, 2); },
       [] { return std::string(); }},
      {"ID source 8: no owner", [](PjlJob& j) { j.Set(5127, SETTING_TYPE_WORD, 8); },
       [] { return std::string(); }},
  };
  PjlModel model("PJLOWNER.DDD");
  ASSERT_TRUE(model.opened());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PjlJob job;
    job.Set(295, SETTING_TYPE_WORD, 1);
    c.fill(job);
    const std::string expected = c.expected();
    EXPECT_EQ(OwnerLine(model, job), expected);
    if (!expected.empty()) {
      EXPECT_EQ(expected.rfind("@JOAU=", 0), 0u);
    }
  }
}

// An owner text that goes into the quoted form as it is may not close the
// quote; control characters never reach jobstamp32.
TEST_F(PjlOwner, RawOwnerTextInTheQuotedForm) {
  PjlModel model("PJLQUOTE.DDD");
  ASSERT_TRUE(model.opened());
  PjlJob job;
  job.Set(295, SETTING_TYPE_WORD, 1);
  job.Set(5127, SETTING_TYPE_WORD, 1);
  job.SetText(5121, u"Ann \"A\"\x1b");
  EXPECT_EQ(OwnerLine(model, job), "@PJL SET JOBATTR=\"@JOAU=Ann 'A' \"");
}

TEST_F(PjlOwner, DoubleByteDocumentName) {
  kemaro::platform::set_ansi_code_page(932);
  PjlModel model("PJLOWNER.DDD");
  ASSERT_TRUE(model.opened());
  struct Case {
    std::u16string name;
    std::string line;  // "" when no line is written
  };
  // 日 is 0x93FA in code page 932; 15 of them are 30 bytes, cut to 12.
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "\x93\xfa";
  const Case cases[] = {
      {std::u16string(15, u'\u65e5'), "@PJL SET DOCNAME=" + twelve},
      {u"a" + std::u16string(12, u'\u65e5'), "@PJL SET DOCNAME=a" + twelve.substr(0, 22)},
      {u"\u3000\u3000", ""},  // double-byte spaces only
      {u"Plan\x01", ""},      // a control character fails the check
  };
  for (const Case& c : cases) {
    PjlJob job;
    job.Set(295, SETTING_TYPE_WORD, 1);
    job.SetDocument(c.name);
    const BuiltHeader built = job.Build(model);
    ASSERT_GT(built.result, 0);
    const std::vector<std::string> lines = TemplateLines(built.bytes);
    ASSERT_FALSE(lines.empty());
    if (c.line.empty()) {
      EXPECT_NE(lines.front().rfind("@PJL SET DOCNAME=", 0), 0u);
    } else {
      EXPECT_EQ(lines.front(), c.line);
    }
  }
}

}  // namespace
