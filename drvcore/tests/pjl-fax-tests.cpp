// The fax destination lines of a fax job's header: the selected
// destinations of a DFAX001 record, the range checks, and destination texts
// that try to end a line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/fax-data.h"
#include "kemaro/testing.h"
#include "pjl-fixture.h"

using namespace pjl_testing;

namespace {

// Builds fax records in memory, hands a range of their destinations to a job and compares the fax
// lines in the resulting PJL header. Direct and Dialled make single destinations, FaxRecord packs
// them behind a tagged header, and Fill gives the job its matching settings. The job context holds
// only pointers to the range and record, so both must outlive the Build call. FaxPart then cuts
// the fax lines out of the header.
template <size_t N>
void Put(WCHAR (&field)[N], const char16_t* text) {
  std::u16string value(text);
  // The strict comparison leaves room for the terminating zero: a field of N characters takes at
  // most N - 1.
  ASSERT_LT(value.size(), N);
  std::memcpy(field, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
}

// A DFAX001 record of the given destinations.
std::vector<BYTE> FaxRecord(const std::vector<FaxDestination>& destinations) {
  // Destination i starts at FAX_RECORD_HEADER_BYTES + i * FAX_DESTINATION_BYTES; bytes that no
  // copy below reaches stay zero.
  std::vector<BYTE> record(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * destinations.size(), 0);
  FaxRecordHeader header{};
  // 16 bytes are the seven characters of the tag and its terminating zero, two bytes each.
  std::memcpy(header.tag, u"DFAX001", 16);
  header.count = static_cast<WORD>(destinations.size());
  std::memcpy(record.data(), &header, sizeof header);
  for (size_t i = 0; i < destinations.size(); ++i)
    std::memcpy(record.data() + FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * i, &destinations[i],
                sizeof(FaxDestination));
  return record;
}

// A number sent quoted and alone.
FaxDestination Direct(const char16_t* number) {
  FaxDestination destination{};
  destination.kind = 1;
  Put(destination.number, number);
  return destination;
}

// A number behind the first prefix, with item 3 selector 1 and an item 5
// text.
FaxDestination Dialled(const char16_t* number, const char16_t* item5) {
  FaxDestination destination{};
  Put(destination.number, number);
  // With the text "9" that Fill stores in setting 5141, 5551234 is written as 95551234.
  destination.prefixKind = 2;
  destination.item3Selector = 1;
  Put(destination.item5Text, item5);
  return destination;
}

class PjlFaxLines : public PjlTest {
 protected:
  void Fill(PjlJob& job, int count) {
    job.Set(295, SETTING_TYPE_WORD, 1);
    job.Set(8, SETTING_TYPE_SHORT, 9);
    job.Set(410, SETTING_TYPE_WORD, 9);
    // This count has to equal the one in the record header; if they differ, the header is built
    // without fax lines.
    job.Set(380, SETTING_TYPE_WORD, count);
    job.SetText(5141, u"9");
    job.Set(5142, SETTING_TYPE_WORD, 1);
  }
  std::string FaxPart(const std::string& header) {
    const size_t at = header.find("@FA");
    if (at == std::string::npos) return {};
    // Going back to the preceding line end keeps a "@PJL SET JOBATTR=" in front of the attribute.
    // Without such a line end, npos + 1 wraps to 0 and the cut starts at the beginning of the
    // header.
    const size_t start = header.rfind('\n', at);
    // Everything up to the language command is returned, so any other line written after the first
    // fax line would show up in the comparison.
    const size_t end = header.find("@PJL ENTER LANGUAGE");
    return header.substr(start + 1, end - start - 1);
  }
};

TEST_F(PjlFaxLines, QuotedLinesOfTheSelectedDestinations) {
  PjlModel model(kemaro::testing::bin_dir() / "VK4800QX.DDD");
  ASSERT_TRUE(model.opened());
  const std::vector<BYTE> record =
      FaxRecord({Direct(u"0123"), Dialled(u"5551234", u"Dr. \"Who\"\r\n"), Direct(u"0777")});
  PjlJob job;
  Fill(job, 3);
  // First and last are zero-based and both included: 0 to 1 selects two of the three destinations,
  // and 0777 must not appear.
  FaxDestinationRange range{0, 1, record.data()};
  job.context().faxRange = &range;
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_TRUE(built.guardIntact);
  // Each line comes from the fax data with its own CR LF; the texts of the
  // destination are cleaned first.
  EXPECT_EQ(FaxPart(built.bytes),
            "@PJL SET JOBATTR=\"@FANU='0123'\"\r\n"
            "@PJL SET JOBATTR=\"@FANU=95551234{21}{32}{5Dr. 'Who'  }\"\r\n");
}

TEST_F(PjlFaxLines, EncodedBareLines) {
  PjlModel model("PJLPLAIN.DDD");
  ASSERT_TRUE(model.opened());
  const std::vector<BYTE> record = FaxRecord({Direct(u"0123"), Direct(u"0456")});
  PjlJob job;
  Fill(job, 2);
  // Starting at 1 shows that the range's first index is honoured and that 0123 is skipped.
  FaxDestinationRange range{1, 1, record.data()};
  job.context().faxRange = &range;
  const BuiltHeader built = job.Build(model);
  ASSERT_GT(built.result, 0);
  EXPECT_EQ(FaxPart(built.bytes), "@FAEN='0456'\r\n");
}

TEST_F(PjlFaxLines, RangeAndRecordChecks) {
  PjlModel model(kemaro::testing::bin_dir() / "VK4800QX.DDD");
  ASSERT_TRUE(model.opened());
  const std::vector<BYTE> record = FaxRecord({Direct(u"0123"), Direct(u"0456")});
  std::vector<BYTE> untagged = record;
  // Changes only the low byte of the tag's first character; the count and destinations stay valid,
  // so the tag alone causes the refusal.
  untagged[0] = 'X';
  struct Case {
    const char* what;
    int count;  // setting 380
    WORD first, last;
    const BYTE* record;
    int result;     // 0: a header without fax lines
  };
  // With two destinations the highest index is 1, so a last of 2 is already out of range. The
  // final row differs from the others: its range fits the record, but setting 380 says 3 where the
  // record says 2, and that drops the fax lines instead of failing the header.
  const Case cases[] = {
      {"last beyond the count", 2, 0, 2, record.data(), PJL_ERROR_JOB_DATA},
      {"first after last", 2, 1, 0, record.data(), PJL_ERROR_JOB_DATA},
      {"no record", 2, 0, 1, nullptr, PJL_ERROR_JOB_DATA},
      {"not a DFAX001 record", 2, 0, 1, untagged.data(), PJL_ERROR_JOB_DATA},
      {"another count than the settings", 3, 0, 1, record.data(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PjlJob job;
    Fill(job, c.count);
    FaxDestinationRange range{c.first, c.last, c.record};
    job.context().faxRange = &range;
    const BuiltHeader built = job.Build(model);
    // Error codes are negative and compared exactly; a row with 0 asks for a header of any
    // positive length whose fax part is empty.
    if (c.result < 0) {
      EXPECT_EQ(built.result, c.result);
    } else {
      ASSERT_GT(built.result, 0);
      EXPECT_EQ(FaxPart(built.bytes), "");
    }
  }
}

}  // namespace
