// The job-owner block: its layout, the job kinds and their texts, the user
// name, the fax texts of a destination, and the result of the hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/job-owner-block.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "store-fixture.h"

using drvcore_testing::Buffers;
using store_testing::AsUser;
using store_testing::PlainModel;
using store_testing::TestPrinter;

namespace {

// A DFAX001 record of `count` destinations, each with its recipient and
// number.
std::vector<BYTE> FaxRecord(const std::vector<std::pair<std::u16string, std::u16string>>& destinations,
                            WORD kind = 0) {
  // The vector starts zeroed, so header bytes that are not set below stay 0. The size is the
  // header plus one fixed-size entry for each destination.
  std::vector<BYTE> record(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * destinations.size());
  const char16_t tag[8] = u"DFAX001";
  // Seven characters and the zero make 8 units, the 16 bytes in front of the count.
  std::memcpy(record.data(), tag, 16);
  // The count is written as one byte, so a record built here can describe at most 255
  // destinations.
  record[16] = static_cast<BYTE>(destinations.size());
  for (size_t i = 0; i < destinations.size(); ++i) {
    // Zeroing the entry ends the two texts, since only their characters are copied and not their
    // zero. The copies are not bounded, so callers must pass texts that fit the fields with room
    // for that zero.
    FaxDestination d{};
    d.kind = kind;
    std::memcpy(d.recipient, destinations[i].first.c_str(), destinations[i].first.size() * 2);
    std::memcpy(d.number, destinations[i].second.c_str(), destinations[i].second.size() * 2);
    std::memcpy(record.data() + FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * i, &d, sizeof(d));
  }
  return record;
}

class JobOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    // The printer is a member and therefore opened before SetUp and closed after TearDown, so the
    // model is always closed while its printer handle is still open.
    model_ = ModelOpen(printer_.handle());
    ASSERT_NE(model_, nullptr);
    context_.resourceModule = GetResourceModule();
    ASSERT_NE(context_.resourceModule, nullptr);
    context_.stringSet = JOB_OWNER_STRINGS_UI;
    context_.hPrinter = printer_.handle();
    context_.model = model_;
    context_.settings = buffers_.dm();
    context_.printerData = buffers_.pd();
    // An ordinary print job takes its text from the option chosen in setting 266: 1 gives "Upper
    // Tray" with this model. A value without an option makes Fill fail.
    buffers_.Set(266, SETTING_TYPE_WORD, 1);
  }
  void TearDown() override {
    ModelClose(model_);
    // The code page belongs to the platform layer and outlives the fixture, so the 932 set by the
    // double-byte test is undone here, even when that test stops early.
    kemaro::platform::set_ansi_code_page(0);
  }
  // Each call writes the same block_ and info_ again. The texts in info_ point into block_, so a
  // pointer kept from one Fill shows the text of the next.
  bool Fill() { return FillJobOwnerBlock(&context_, &block_, &info_) != FALSE; }

  TestPrinter printer_{u"Plain Printer", PlainModel()};
  ModelHandle* model_ = nullptr;
  Buffers buffers_;
  JobOwnerContext context_{};
  JobOwnerBlock block_{};
  JobOwnerInfo info_{};
};

TEST_F(JobOwner, TheBlockHoldsTheNamesAndTheRecordPointsIntoIt) {
  context_.userName = u"alice";
  context_.documentName = u"Report.doc";
  buffers_.Set(320, SETTING_TYPE_WORD, 9);
  ASSERT_TRUE(Fill());
  const auto* bytes = reinterpret_cast<const char*>(&block_);
  // The fields follow each other without gaps, and their offsets give the sizes, zero included: 81
  // bytes of job text, 261 each for port and document, 257 for the printer, 65 for the user. That
  // adds up to 925, where the zero field starts.
  EXPECT_STREQ(bytes + 0, "Upper Tray");
  EXPECT_STREQ(bytes + 81, "FILE:");
  EXPECT_STREQ(bytes + 342, "Report.doc");
  EXPECT_STREQ(bytes + 603, "Plain Printer");
  EXPECT_STREQ(bytes + 860, "alice");
  EXPECT_STREQ(bytes + 925, "");
  EXPECT_EQ(info_.jobKind, 0);
  EXPECT_EQ(info_.nupFlag, 1u);
  EXPECT_EQ(info_.jobText, block_.jobText);
  EXPECT_EQ(info_.portName, block_.portName);
  EXPECT_EQ(info_.userName, block_.userName);
  EXPECT_EQ(info_.zeroField, block_.zero);
  // Without the fax flag the two fax pointers stay null, so a reader of the record has to test
  // them before use.
  EXPECT_EQ(info_.faxRecipient, nullptr);
  EXPECT_EQ(info_.faxNumber, nullptr);

  // Names from the context come before the printer's own.
  context_.printerName = u"Given";
  context_.portName = u"LPT1:";
  ASSERT_TRUE(Fill());
  EXPECT_STREQ(block_.printerName, "Given");
  EXPECT_STREQ(block_.portName, "LPT1:");
}

// One row of the job-kind table: settings 336 and 334 go in, the other columns are the expected
// outcome. s451 is the value expected in the record, not the one stored.
struct KindCase {
  const char* what;
  WORD s336, s334;
  WORD code;
  const char* jobText;
  DWORD nupFlag;
  BYTE s451;
};

class JobKinds : public JobOwner, public ::testing::WithParamInterface<KindCase> {};

TEST_P(JobKinds, ChooseTheJobText) {
  const KindCase& c = GetParam();
  // All source texts are set in each row, so only 336 and 334 decide which is used: 338 supplies
  // the file name, 435 the box number and 266 the tray.
  buffers_.Set(336, SETTING_TYPE_WORD, c.s336);
  buffers_.Set(334, SETTING_TYPE_WORD, c.s334);
  buffers_.Set(320, SETTING_TYPE_WORD, 9);
  buffers_.SetText(338, u"a.kfd");
  buffers_.SetText(435, u"1234");
  buffers_.Set(451, SETTING_TYPE_BYTE, 7);
  buffers_.Set(452, SETTING_TYPE_BYTE, 8);
  ASSERT_TRUE(Fill());
  EXPECT_EQ(info_.jobKind, c.code);
  EXPECT_STREQ(block_.jobText, c.jobText);
  EXPECT_EQ(info_.nupFlag, c.nupFlag);
  EXPECT_EQ(info_.setting451, c.s451);
  // 7 and 8 are stored for every row, but the record takes them over only for 334 = 4. The two
  // travel together, so a zero for 451 also means a zero for 452.
  EXPECT_EQ(info_.setting452, c.s451 ? 8 : 0);
}

// The first row sets both settings and shows their order: 336 = 1 wins, giving code 8 and not the
// 9 that 334 = 3 gives alone. An unlisted value such as 9 falls back to code 0.
INSTANTIATE_TEST_SUITE_P(Table, JobKinds,
                         ::testing::Values(KindCase{"store to file", 1, 3, 8, "a.kfd", 0, 0},
                                           KindCase{"334 = 1", 0, 1, 3, "Upper Tray", 1, 0},
                                           KindCase{"334 = 2", 0, 2, 4, "Upper Tray", 1, 0},
                                           KindCase{"box", 0, 3, 9, "Box: 1234", 1, 0},
                                           KindCase{"334 = 4", 0, 4, 5, "Upper Tray", 1, 7},
                                           KindCase{"any other", 0, 9, 0, "Upper Tray", 1, 0}));

TEST_F(JobOwner, TheUserNameFollowsSetting5127) {
  buffers_.SetText(5121, u"from 5121");
  buffers_.SetText(5150, u"from 5150");
  context_.userName = u"context";
  struct {
    int source;
    // 1 and 4 select the text of setting 5121, 5 and 6 that of 5150. With 2 neither is used and
    // the name in the context counts.
    const char* expected;
  } const cases[] = {{1, "from 5121"}, {4, "from 5121"}, {5, "from 5150"}, {6, "from 5150"}, {2, "context"}};
  for (const auto& c : cases) {
    buffers_.Set(5127, SETTING_TYPE_WORD, c.source);
    char name[65];
    ASSERT_TRUE(GetOwnerUserName(&context_, name));
    EXPECT_STREQ(name, c.expected) << c.source;
  }
}

TEST_F(JobOwner, TheSystemAccountIsAnUnknownUser) {
  char name[65];
  {
    // The context has no user name in this test, so the name comes from the logged-on account.
    AsUser system(u"SYSTEM");
    ASSERT_TRUE(GetOwnerUserName(&context_, name));
    EXPECT_STREQ(name, "UnknownUser");
  }
  AsUser bob(u"bob");
  ASSERT_TRUE(GetOwnerUserName(&context_, name));
  EXPECT_STREQ(name, "bob");
  {
    // Leaving this block resets the user name and does not bring bob back, so bob has to be
    // checked before it. 64 characters and the zero fill the 65-byte buffer exactly.
    AsUser longest(std::u16string(64, u'n'));
    ASSERT_TRUE(GetOwnerUserName(&context_, name));
    EXPECT_EQ(std::strlen(name), 64u);
  }
  // A name longer than 64 characters cannot be read.
  AsUser lengthy(std::u16string(80, u'n'));
  ASSERT_TRUE(GetOwnerUserName(&context_, name));
  EXPECT_STREQ(name, "UnknownUser");
}

TEST_F(JobOwner, AFaxJobCarriesTheDestinationTexts) {
  const std::vector<BYTE> record = FaxRecord({{u"Office", u"5551234"}, {u"Home", u"777"}});
  context_.faxFlag = 1;
  // The context holds only a pointer, so the record must stay alive over all the Fill calls below.
  context_.faxRecord = record.data();
  context_.destinationIndex = 1;
  context_.destinationCount = 1;
  ASSERT_TRUE(Fill());
  EXPECT_EQ(info_.jobKind, 1);
  EXPECT_EQ(info_.jobText, nullptr);
  EXPECT_EQ(info_.nupFlag, 0u);
  EXPECT_STREQ(info_.faxRecipient, "Home");  // one destination: no suffix
  EXPECT_STREQ(info_.faxNumber, "777");

  // Setting 1800 turns the fax kind from 1 into 6, and 381 = 1 then overrides both the fax flag
  // and 1800.
  buffers_.Set(1800, SETTING_TYPE_WORD, 1);
  ASSERT_TRUE(Fill());
  EXPECT_EQ(info_.jobKind, 6);
  // Setting 381 = 1 makes it a print job.
  buffers_.Set(381, SETTING_TYPE_WORD, 1);
  ASSERT_TRUE(Fill());
  EXPECT_EQ(info_.jobKind, 0);

  // With 381 back at 0 the job is a fax again and Fill has to read the destination. Indexes count
  // from 0, so 2 is already outside a record of two.
  buffers_.Set(381, SETTING_TYPE_WORD, 0);
  context_.destinationIndex = 2;  // past the record's count
  EXPECT_FALSE(Fill());
}

TEST_F(JobOwner, FaxTextsNoteFurtherDestinations) {
  HMODULE module = context_.resourceModule;
  char recipient[33], number[33];
  const std::vector<BYTE> record =
      FaxRecord({{u"Sales", u"123"}, {u"A recipient with a long name here", u"1234567890123456789012345678901"}});
  ASSERT_TRUE(BuildFaxDestTexts(module, JOB_OWNER_STRINGS_UI, record.data(), 0, 3, recipient, number));
  // The suffix counts the destinations besides the one shown, 3 - 1 = 2. That 3 is the argument;
  // the record itself holds two entries.
  EXPECT_STREQ(recipient, "Sales and 2 more");
  EXPECT_STREQ(number, "123 etc.");
  ASSERT_TRUE(BuildFaxDestTexts(module, JOB_OWNER_STRINGS_UI, record.data(), 1, 3, recipient, number));
  // The long suffix no longer fits, so the name is cut to 20 bytes and "+2" follows. The number
  // keeps 25 of its 31 digits before the three dots. Both results stay within 32 bytes and a zero.
  EXPECT_STREQ(recipient, "A recipient with a l+2");
  EXPECT_STREQ(number, "1234567890123456789012345...");

  const std::vector<BYTE> quoted = FaxRecord({{u"Direct", u"0123"}}, 1);
  ASSERT_TRUE(BuildFaxDestTexts(module, JOB_OWNER_STRINGS_UI, quoted.data(), 0, 1, recipient, number));
  // For a destination of kind 1 the number text is the recipient, a space and the number.
  EXPECT_STREQ(number, "Direct 0123");
  EXPECT_FALSE(BuildFaxDestTexts(module, JOB_OWNER_STRINGS_UI, quoted.data(), 1, 1, recipient, number));
  EXPECT_FALSE(BuildFaxDestTexts(module, JOB_OWNER_STRINGS_UI, nullptr, 0, 1, recipient, number));
}

TEST_F(JobOwner, ADoubleByteRecipientIsNeverCutInsideACharacter) {
  kemaro::platform::set_ansi_code_page(932);
  char recipient[33], number[33];
  // Thirty double-byte characters: 32 bytes after conversion, 30 kept.
  const std::u16string wide(30, u'\u3042');
  // In code page 932 this kana takes two bytes. The first name has its characters at even offsets;
  // the leading A of the second shifts them to odd ones, so one occupies bytes 19 and 20.
  const std::vector<BYTE> record = FaxRecord({{wide, u"1"}, {u"A" + std::u16string(15, u'\u3042'), u"2"}});
  ASSERT_TRUE(BuildFaxDestTexts(context_.resourceModule, JOB_OWNER_STRINGS_UI, record.data(), 0, 1, recipient, number));
  EXPECT_EQ(std::strlen(recipient), 30u);
  // Every even offset must hold a lead byte. The kana's second byte is not one, so a shift by a
  // single byte would show.
  for (int i = 0; i < 30; i += 2) EXPECT_TRUE(IsDBCSLeadByteEx(932, static_cast<BYTE>(recipient[i]))) << i;

  // With a suffix the text is cut at byte 20; a character that starts at
  // byte 19 moves the cut to 19.
  ASSERT_TRUE(BuildFaxDestTexts(context_.resourceModule, JOB_OWNER_STRINGS_UI, record.data(), 0, 2, recipient, number));
  EXPECT_EQ(std::string(recipient).substr(20), "+1");
  ASSERT_TRUE(BuildFaxDestTexts(context_.resourceModule, JOB_OWNER_STRINGS_UI, record.data(), 1, 2, recipient, number));
  EXPECT_EQ(std::string(recipient).substr(19), "+1");
}

TEST_F(JobOwner, TheHookOfThisPackageLeavesTheResultAtZero) {
  BYTE entry[64] = {};
  // The result is 0 for a good call and for null arguments alike, and also when the block cannot
  // be filled, as the last line shows. Callers cannot tell these cases apart by it.
  EXPECT_EQ(BuildJobOwnerBlock(&context_, entry), 0);
  EXPECT_EQ(BuildJobOwnerBlock(&context_, nullptr), 0);
  EXPECT_EQ(BuildJobOwnerBlock(nullptr, entry), 0);
  // 5 is just a value other than 0 and 1, so that a write by the hook would be noticed.
  int result = 5;
  EXPECT_TRUE(JobOwnerInfoHook(&result, entry, &info_));
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(AlwaysOne());
  // A job text that cannot be made (no option of setting 266's value).
  buffers_.Set(266, SETTING_TYPE_WORD, 9);
  EXPECT_FALSE(Fill());
  EXPECT_EQ(BuildJobOwnerBlock(&context_, entry), 0);
}

}  // namespace
