// Whole PJL job headers of the test models: the bare and the quoted
// attribute form, ANSI and UTF-8 text, the bound and the buffer's capacity,
// outside texts that try to end a line.
#include <gtest/gtest.h>

#include <windows.h>

#include "kemaro/testing.h"
#include "pjl-fixture.h"

using namespace pjl_testing;

namespace {

std::string Line(const std::string& text) { return text.empty() ? text : text + "\n"; }
std::string Quoted(const std::string& attribute) {
  return attribute.empty() ? attribute : "@PJL SET JOBATTR=\"" + attribute + "\"";
}

class PjlHeader : public PjlTest {
 protected:
  // One copy of A4, pages per sheet 1, inserted sheets at 5, 3, 5 and an
  // out-of-range 12000.
  void Fill(PjlJob& job) {
    job.Set(12, SETTING_TYPE_SHORT, 1);
    job.Set(410, SETTING_TYPE_WORD, 9);
    job.Set(295, SETTING_TYPE_WORD, 1);
    job.Set(1834, SETTING_TYPE_WORD, 5);
    job.Set(1836, SETTING_TYPE_WORD, 3);
    job.Set(1837, SETTING_TYPE_WORD, 5);
    job.Set(1838, SETTING_TYPE_WORD, 12000);
  }
};

TEST_F(PjlHeader, PlainAttributesInAnsi) {
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  EXPECT_FALSE(PjlModelUsesUtf8(model.model()));
  PjlJob job;
  Fill(job);
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_TRUE(built.zeroAfter);
  EXPECT_TRUE(built.guardIntact);
  EXPECT_EQ(MaskDateTime(built.bytes),
            "\x1b%-12345X"
            "@PJL COMMENT DATE=<date>\n"
            "@PJL COMMENT TIME=<time>\n"
            "@PJL COMMENT DNAME=Report\n"
            "@PJL SET COPIES=1\n"
            "@PJL SET PAPER=A4\n"
            "@PJL SET HOLD=OFF\n"
            "@PJL SET DOCNAME=Report\n"
            "@NLPP=1\n" +
                Line(JobstampAnswer::HostAddress()) +
                "@JOAU=alice\n"
                "@CNAM=PRINTHOST\n"
                "@PJL SET INSERTS=3:5\n"
                "@PJL ENTER LANGUAGE=PCLXL\n");
  EXPECT_EQ(built.bookletOffset, 0u);
}

TEST_F(PjlHeader, QuotedAttributesInUtf8) {
  PjlModel model("PJLQUOTE.DDD");
  ASSERT_TRUE(model.opened());
  EXPECT_TRUE(PjlModelUsesUtf8(model.model()));
  PjlJob job;
  Fill(job);
  job.SetDocument(u"Q3 \"Plan\"");
  job.SetText(1831, u"Quarterly \"Q3\"\r\nend");
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_TRUE(built.guardIntact);
  // The job mode line comes first and is not written again where its
  // template stands; a double quote inside a quoted value becomes an
  // apostrophe, and CR LF spaces.
  EXPECT_EQ(MaskDateTime(built.bytes),
            "\x1b%-12345X"
            "@PJL JOB MODE=PRINT\n"
            "@PJL SET STRINGCODESET=UTF8\n"
            "@PJL COMMENT DATE=<date>\n"
            "@PJL COMMENT TIME=<time>\n"
            "@PJL COMMENT DNAME=Q3 \"Plan\"\n"
            "@PJL SET JOBATTR=\"@CPYS=1\"\n"
            "@PJL SET JOBATTR=\"@DOCN=Q3 'Plan'\"\n"
            "@PJL SET PAPER=A4\n"
            "@PJL SET TITLE=\"Quarterly 'Q3'  end\"\n"
            "@PJL SET JOBATTR=\"@SRC=B\"\n"
            "@PJL SET JOBATTR=\"@NLPP=1\"\n" +
                Line(Quoted(JobstampAnswer::HostAddress())) +
                "@PJL SET JOBATTR=\"@JOAU=alice\"\n"
                "@PJL SET JOBATTR=\"@CNAM=PRINTHOST\"\n"
                "@PJL ENTER LANGUAGE=PCLXL\n");
}

// Quoted job attribute templates of one attribute name: the first that
// applies is written.
TEST_F(PjlHeader, JobAttributesOfOneName) {
  PjlModel model("PJLQUOTE.DDD");
  ASSERT_TRUE(model.opened());
  for (const auto& [source, line] : {std::pair{1, "@PJL SET JOBATTR=\"@SRC=A\"\n@PJL SET JOBATTR=\"@NLPP"},
                                     std::pair{0, "@PJL SET JOBATTR=\"@SRC=B\"\n@PJL SET JOBATTR=\"@NLPP"}}) {
    PjlJob job;
    Fill(job);
    job.Set(265, SETTING_TYPE_WORD, source);
    const BuiltHeader built = job.Build(model);
    ASSERT_GT(built.result, 0);
    EXPECT_NE(built.bytes.find(line), std::string::npos) << source;
  }
}

// The text mode is the header's own: a header of an ANSI model after one of
// a UTF-8 model stays ANSI.
TEST_F(PjlHeader, TextModeOfEachHeader) {
  PjlModel utf8("PJLQUOTE.DDD");
  PjlModel ansi("PJLPLAIN.DDD");
  ASSERT_TRUE(utf8.opened() && ansi.opened());
  PjlJob job;
  Fill(job);
  job.SetDocument(u"Gr\u00f6\u00dfe");
  const BuiltHeader first = job.Build(utf8);
  const BuiltHeader second = job.Build(ansi);
  ASSERT_GT(first.result, 0);
  ASSERT_GT(second.result, 0);
  EXPECT_NE(first.bytes.find("@PJL COMMENT DNAME=Gr\xc3\xb6\xc3\x9f" "e\n"), std::string::npos);
  EXPECT_NE(second.bytes.find("@PJL COMMENT DNAME=Gr\xf6\xdf" "e\n"), std::string::npos);
  EXPECT_EQ(second.bytes.find("STRINGCODESET"), std::string::npos);
  // 0xF6 is outside the characters of the document-name attribute.
  EXPECT_EQ(second.bytes.find("DOCNAME="), std::string::npos);
}

// A document name may not end the comment line or start a command.
TEST_F(PjlHeader, DocumentNameWithCrLfAndEsc) {
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  PjlJob job;
  Fill(job);
  job.SetDocument(u"a\r\n@PJL SET COPIES=99\x1b%-12345Xb");
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_NE(built.bytes.find("@PJL COMMENT DNAME=a  @PJL SET COPIES=99 %-12345Xb\n"), std::string::npos);
  EXPECT_EQ(built.bytes.find("\n@PJL SET COPIES=99"), std::string::npos);
  EXPECT_EQ(built.bytes.find('\r'), std::string::npos);
  EXPECT_EQ(built.bytes.rfind('\x1b'), 0u) << "the UEL is the only ESC";
}

// The bound holds the header; a buffer one byte too short (no room for the
// zero after the header) fails, and nothing is written beyond it.
TEST_F(PjlHeader, BufferOneByteTooShort) {
  for (const char* file : {"PJLPLAIN.DDD", "PJLQUOTE.DDD"}) {
    SCOPED_TRACE(file);
    PjlModel model(file);
    ASSERT_TRUE(model.opened());
    PjlJob job;
    Fill(job);
    const int bound = PjlHeaderLength(model.model(), model.partner());
    const BuiltHeader full = job.Build(model);
    ASSERT_GT(full.result, 0);
    EXPECT_LE(full.result, bound);

    const BuiltHeader exact = job.Build(model, full.result + 1);
    EXPECT_EQ(exact.result, full.result);
    EXPECT_TRUE(exact.zeroAfter);
    EXPECT_TRUE(exact.guardIntact);

    const BuiltHeader shortBuffer = job.Build(model, full.result);
    EXPECT_EQ(shortBuffer.result, PJL_ERROR_NO_ROOM);
    EXPECT_TRUE(shortBuffer.guardIntact);

    for (int capacity : {0, 1, 9, 10, 40}) {
      const BuiltHeader tiny = job.Build(model, capacity);
      EXPECT_EQ(tiny.result, PJL_ERROR_NO_ROOM) << capacity;
      EXPECT_TRUE(tiny.guardIntact) << capacity;
    }
  }
}

// A long UTF-8 document name is cut at a character boundary to the room the
// bound leaves it, so the header still fits its bound.
TEST_F(PjlHeader, LongUtf8DocumentNameIsCut) {
  PjlModel model("PJLQUOTE.DDD");
  ASSERT_TRUE(model.opened());
  PjlJob job;
  Fill(job);
  job.SetDocument(std::u16string(260, u'\u65e5'));
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_LE(built.result, PjlHeaderLength(model.model(), model.partner()));
  std::string cut;
  for (int i = 0; i < PJL_DOCUMENT_NAME_BYTES / 3; ++i) cut += "\xe6\x97\xa5";
  EXPECT_NE(built.bytes.find("DNAME=" + cut + "\n"), std::string::npos);
}

// The sample models: the colour model writes quoted attributes in UTF-8,
// the monochrome model bare attributes in ANSI.
class PjlSampleHeader : public PjlHeader {
 protected:
  // One copy of A4, simplex, portrait, 600 dpi, upper bin, no stapling.
  void FillSample(PjlJob& job) {
    Fill(job);
    job.Set(8, SETTING_TYPE_SHORT, 9);
    job.Set(16, SETTING_TYPE_SHORT, 1);
    job.Set(7, SETTING_TYPE_SHORT, 1);
    job.SetLong(14, SETTING_TYPE_DWORD, 600 << 16 | 600);
    job.Set(266, SETTING_TYPE_WORD, 1);
  }
};

TEST_F(PjlSampleHeader, ColourModelQuotedUtf8) {
  PjlModel model(kemaro::testing::bin_dir() / "VK4800QX.DDD");
  ASSERT_TRUE(model.opened());
  PjlJob job;
  FillSample(job);
  job.SetDocument(u"Angebot à la carte");
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_TRUE(built.guardIntact);
  EXPECT_EQ(MaskDateTime(built.bytes),
            "\x1b%-12345X"
            "@PJL JOB MODE=PRINTER\n"
            "@PJL SET STRINGCODESET=UTF8\n"
            "@PJL COMMENT DATE=<date>\n"
            "@PJL COMMENT TIME=<time>\n"
            "@PJL COMMENT DNAME=Angebot \xc3\xa0 la carte\n"
            "@PJL SET USERNAME=alice\n"
            "@PJL SET COPIES=1\n"
            "@PJL SET DUPLEX=OFF\n"
            "@PJL SET ORIENTATION=PORTRAIT\n"
            "@PJL SET RESOLUTION=600\n"
            "@PJL SET RENDERMODE=COLOR\n"
            "@PJL SET PAPER=A4\n"
            "@PJL SET MEDIATYPE=PLAIN\n"
            "@PJL SET OUTBIN=UPPER\n"
            "@PJL SET JOBATTR=\"@NLPP=1\"\n" +
                Line(Quoted(JobstampAnswer::HostAddress())) +
                "@PJL SET JOBATTR=\"@JOAU=alice\"\n"
                "@PJL SET JOBATTR=\"@CNAM=PRINTHOST\"\n"
                "@PJL ENTER LANGUAGE=PCLXL\n");
}

TEST_F(PjlSampleHeader, MonochromeModelPlainAnsi) {
  PjlModel model(kemaro::testing::bin_dir() / "VK4200DN.DDD");
  ASSERT_TRUE(model.opened());
  EXPECT_FALSE(PjlModelUsesUtf8(model.model()));
  PjlJob job;
  FillSample(job);
  job.SetDocument(u"Plan");
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  // Owner type 3 for ID source 0, user kind 1 (one page per sheet), client
  // kind 11 (paper source 0).
  const std::string owner = JobstampAnswer::OwnerFromUser(3, 1, 11);
  ASSERT_FALSE(owner.empty());
  EXPECT_EQ(MaskDateTime(built.bytes),
            "\x1b%-12345X"
            "@PJL COMMENT DATE=<date>\n"
            "@PJL COMMENT TIME=<time>\n"
            "@PJL COMMENT DNAME=Plan\n"
            "@PJL SET JOBNAME=Plan\n"
            "@PJL SET COPIES=1\n"
            "@PJL SET DUPLEX=OFF\n"
            "@PJL SET RESOLUTION=600\n"
            "@PJL SET PAPER=A4\n" +
                owner +
                "\n"
                "@CNAM=PRINTHOST\n"
                "@PJL ENTER LANGUAGE=PCLXL\n");
}

TEST_F(PjlHeader, Bound) {
  struct Case {
    const char* file;
    int bound;
  };
  // Table 2 + 9 + (q ? 20 : 0) + 84 + booklet + N-up + host address + host
  // name + owner + 178 + fax + 39 + 16 + 663.
  const Case cases[] = {
      // job control kind 2: 4 fax lines of 128 bytes
      {"PJLPLAIN.DDD", 2000 + 9 + 84 + 23 + 18 + 28 + 47 + 47 + 178 + 4 * 128 + 21 + 39 + 16 + 663},
      {"PJLQUOTE.DDD", 2000 + 9 + 20 + 84 + 41 + 37 + 47 + 66 + 66 + 178 + 39 + 16 + 663},
      // job control kind 2: 2 fax lines of 200 bytes
      {"PJLVALUE.DDD", 4000 + 9 + 84 + 47 + 178 + 2 * 200 + 21 + 39 + 16 + 663},
  };
  for (const Case& c : cases) {
    PjlModel model(c.file);
    ASSERT_TRUE(model.opened()) << c.file;
    EXPECT_EQ(PjlHeaderLength(model.model(), model.partner()), c.bound) << c.file;
  }
  EXPECT_EQ(PjlHeaderLength(nullptr, nullptr), PJL_ERROR_BOUND);
}

TEST_F(PjlHeader, BookletAttribute) {
  struct Case {
    const char* file;
    WORD sheets;
    std::string line;
    bool placeholder;
  };
  const Case cases[] = {
      {"PJLPLAIN.DDD", 0, std::string(20, ' '), true},
      {"PJLPLAIN.DDD", 7, "@BKTP=7", false},
      {"PJLQUOTE.DDD", 0, std::string(38, ' '), true},
      {"PJLQUOTE.DDD", 7, "@PJL SET JOBATTR=\"@BKTP=7\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::to_string(c.sheets));
    PjlModel model(c.file);
    ASSERT_TRUE(model.opened());
    PjlJob job;
    Fill(job);
    job.Set(321, SETTING_TYPE_WORD, 2);
    job.Set(446, SETTING_TYPE_BYTE, 1);
    job.Set(1328, SETTING_TYPE_LONG, 1);
    job.context().bookletSheets = c.sheets;
    const BuiltHeader built = job.Build(model);
    ASSERT_GT(built.result, 0);
    const size_t at = built.bytes.find("\n" + c.line + "\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(built.bookletOffset, c.placeholder ? at + 1 : 0u);
    // A booklet is N-up kind 1.
    EXPECT_NE(built.bytes.find("@NLPP=N2"), std::string::npos);
  }
}

TEST_F(PjlHeader, NupAttribute) {
  struct Case {
    WORD layout;
    WORD grid;
    WORD pages;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 1, "@NLPP=1"},   {0, 0, 2, "@NLPP=N2"},  {0, 0, 4, "@NLPP=N4"},    {0, 0, 8, "@NLPP=N8"},
      {0, 0, 16, "@NLPP=N16"}, {0, 0, 32, "@NLPP=N32"}, {2, 0, 1, "@NLPP=N2"},   {1, 0x0202, 1, "@NLPP=P4"},
      {1, 0x0303, 1, "@NLPP=P9"}, {1, 0x0404, 1, "@NLPP=P16"}, {1, 0x0203, 4, "@NLPP=N4"},
      // 6 pages per sheet has no N-up kind: an empty attribute, a lone line end
      {0, 0, 6, ""},
  };
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " " << c.grid << " " << c.pages);
    PjlJob job;
    Fill(job);
    job.Set(321, SETTING_TYPE_WORD, c.layout);
    job.Set(296, SETTING_TYPE_WORD, c.grid);
    job.Set(295, SETTING_TYPE_WORD, c.pages);
    const BuiltHeader built = job.Build(model);
    ASSERT_GT(built.result, 0);
    EXPECT_NE(built.bytes.find("@PJL SET DOCNAME=Report\n" + std::string(c.line) + "\n"), std::string::npos);
  }
}

// Copies made by the driver itself: the printer is asked for one copy.
TEST_F(PjlHeader, DriverMadeCopies) {
  struct Case {
    int copies;
    int collate;
    DWORD control;
    const char* line;
  };
  const Case cases[] = {
      {3, 1, 0x01010903, "@PJL SET COPIES=1\n"},
      {3, 1, 0x01010902, "@PJL SET COPIES=3\n"},
      {3, 0, 0x01010903, "@PJL SET COPIES=3\n"},
      {-2, 0, 0, "@PJL SET COPIES=-2\n"},
  };
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  for (const Case& c : cases) {
    PjlJob job;
    Fill(job);
    job.Set(12, SETTING_TYPE_SHORT, c.copies);
    job.Set(18, SETTING_TYPE_SHORT, c.collate);
    job.SetLong(8205, SETTING_TYPE_DWORD, c.control);
    const BuiltHeader built = job.Build(model);
    ASSERT_GT(built.result, 0);
    EXPECT_NE(built.bytes.find(c.line), std::string::npos) << c.copies << " " << c.control;
  }
}

// A paper code without a PJL name: the quoted form leaves the line out, the
// plain form fails the header.
TEST_F(PjlHeader, PaperWithoutName) {
  PjlModel quoted("PJLQUOTE.DDD");
  PjlModel plain("PJLPLAIN.DDD");
  ASSERT_TRUE(quoted.opened() && plain.opened());
  PjlJob job;
  Fill(job);
  job.Set(410, SETTING_TYPE_WORD, 7);
  const BuiltHeader built = job.Build(quoted);
  ASSERT_GT(built.result, 0);
  EXPECT_EQ(built.bytes.find("PAPER"), std::string::npos);
  EXPECT_NE(built.bytes.find("@PJL SET JOBATTR=\"@DOCN=Report\"\n@PJL SET TITLE=\"\"\n"), std::string::npos);
  EXPECT_EQ(job.Build(plain).result, PJL_ERROR_JOB_DATA);
}

TEST_F(PjlHeader, FailingModels) {
  struct Case {
    const char* file;
    int result;
  };
  const Case cases[] = {
      {"PJLNOMOD.DDD", PJL_ERROR_JOB_DATA},        // UTF-8 without a job mode template
      {"PJLNOEQ.DDD", PJL_ERROR_ATTRIBUTE_NAME},   // quoted JOBATTR without "="
      {"PJLNOTXT.DDD", PJL_ERROR_NO_COMMAND_TEXT},
      {"PJLNOTX2.DDD", PJL_ERROR_NO_SECOND_TEXT},
      {"PJLNOLIB.DDD", PJL_ERROR_JOB_OWNER},       // jobstamp32 missing
      {"PJLBADLB.DDD", PJL_ERROR_JOB_OWNER},       // "..\jobstamp32.dll" refused
  };
  for (const Case& c : cases) {
    PjlModel model(c.file);
    ASSERT_TRUE(model.opened()) << c.file;
    PjlJob job;
    Fill(job);
    const BuiltHeader built = job.Build(model);
    EXPECT_EQ(built.result, c.result) << c.file;
    EXPECT_TRUE(built.guardIntact) << c.file;
  }
}

TEST_F(PjlHeader, NullArguments) {
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  PjlJob job;
  BYTE buffer[16];
  EXPECT_EQ(BuildPjlHeader(model.model(), nullptr, &job.context(), nullptr, 16), PJL_ERROR_NULL_BUFFER);
  EXPECT_EQ(BuildPjlHeader(model.model(), nullptr, nullptr, buffer, 16), PJL_ERROR_NULL_BUFFER);
  EXPECT_EQ(BuildPjlHeader(nullptr, nullptr, &job.context(), buffer, 16), PJL_ERROR_NULL_BUFFER);
}

}  // namespace
