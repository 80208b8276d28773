// Recording pages into the work file through the channel and reading them
// back: raw bytes with typed records between them, pages strictly in order,
// the page entries with their media, and the work file gone at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder-fixture.h"
#include "store/work-file.h"

namespace {

using namespace encoder_testing;

// The buffer is sized to the maximum first and then cut to the count read, so a result shorter
// than the maximum shows where the run of raw bytes stopped: at a record or at the page end. A
// negative count fails the test and gives an empty string, which keeps resize from seeing a huge
// size.
std::string ReadRaw(OutputChannel* channel, DWORD maximum = 1000) {
  std::string text(maximum, '\0');
  LONG read = PageStoreReadData(channel, maximum, text.data());
  EXPECT_GE(read, 0);
  text.resize(read < 0 ? 0 : read);
  return text;
}

TEST(PageStore, RecordedPagesReadBackWithTheirRecords) {
  TestPdev pdev;
  Pdev* p = pdev.pdev();
  OutputChannel* channel = pdev.channel();
  ASSERT_EQ(OutputReset(channel), 0);
  EXPECT_EQ(PageRecordingBegin(p, 1, 1), -1) << "only after the job header";
  p->jobState.jobFlags |= JOB_HEADER_WRITTEN;
  ASSERT_EQ(PageRecordingBegin(p, 1, 1), 0);
  EXPECT_TRUE(PageStoreIsOpen(channel));
  // Copied now, because PageRecordingEnd closes the store and the name is still needed afterwards
  // to look for the file.
  const std::u16string workFile(channel->workFile->name);
  ASSERT_FALSE(workFile.empty());

  // Page 1: bytes, a BeginPage record, more bytes that end in the buffer.
  EXPECT_EQ(PageRecordingStartPage(p, 2, 1, 0x04, 0, 0, 0), -1) << "pages are recorded in order";
  // The refused start of page 2 leaves page 1 as the next one. Two kinds can be joined in one flag
  // word, as 0x04 | 0x08 here.
  ASSERT_EQ(PageRecordingStartPage(p, 1, 1, 0x04 | 0x08, 0, 0, 0), 0);
  EXPECT_EQ(channel->mode, OUTPUT_RECORDING);
  EXPECT_EQ(OutputWrite(channel, 6, "first "), 6);
  BYTE body[52] = {1, 2, 3};
  // The record splits the raw bytes in two: 6 bytes lie before it, and the 3000 and 4 bytes after
  // it read back as one run of 3004.
  EXPECT_EQ(PageStoreWriteRecord(channel, PAGE_RECORD_BEGIN_PAGE, sizeof body, body), 0);
  std::string big(3000, 'x');
  EXPECT_EQ(OutputWrite(channel, static_cast<DWORD>(big.size()), big.data()), 3000);
  EXPECT_EQ(OutputWrite(channel, 4, "tail"), 4);
  EXPECT_EQ(PageRecordingEndPage(p, 1), 0);
  EXPECT_EQ(channel->mode, OUTPUT_SPOOLER);
  OutputMedia media{};
  media.paperCode = 9;
  media.width = 2100;
  EXPECT_EQ(PageStoreSetPageMedia(p, &media, 77, 1), 0);

  // Page 2: raw bytes only; the arrays grow past their capacity of 1.
  ASSERT_EQ(PageRecordingStartPage(p, 2, 2, 0x20, 0, 0, 0), 0);
  EXPECT_EQ(OutputWrite(channel, 6, "second"), 6);
  EXPECT_EQ(PageRecordingEndPage(p, 2), 0);
  EXPECT_EQ(PageStoreBeginPage(channel, 4), -1) << "page 3 comes first";

  // Read page 2, then page 1.
  ASSERT_EQ(PageStoreSeekPage(channel, 2), 0);
  EXPECT_EQ(ReadRaw(channel), "second");
  PageRecordHeader header{};
  // Page 2 holds no record, so the header read answers with the page-end code instead of 0.
  EXPECT_EQ(PageStoreReadRecordHeader(channel, &header), PAGE_RECORD_PAGE_END);
  ASSERT_EQ(PageStoreSeekPage(channel, 1), 0);
  EXPECT_EQ(ReadRaw(channel), "first ");
  ASSERT_EQ(PageStoreReadRecordHeader(channel, &header), 0);
  EXPECT_EQ(header.type, PAGE_RECORD_BEGIN_PAGE);
  EXPECT_EQ(header.length, sizeof body);
  BYTE readBody[52] = {};
  ASSERT_EQ(PageStoreReadRecordBody(channel, sizeof readBody, readBody), 0);
  EXPECT_EQ(std::memcmp(readBody, body, sizeof body), 0);
  // The limit of 5000 is above the 3004 bytes left, so the page end stops this read, not the
  // buffer.
  EXPECT_EQ(ReadRaw(channel, 5000), big + "tail");
  EXPECT_EQ(PageStoreReadRecordHeader(channel, &header), PAGE_RECORD_PAGE_END);
  // Page numbers run from 1 to the 2 pages recorded, so the numbers just outside at both ends are
  // refused.
  EXPECT_EQ(PageStoreSeekPage(channel, 3), -1);
  EXPECT_EQ(PageStoreSeekPage(channel, 0), -1);

  OutputMedia back{};
  DWORD value = 0;
  ASSERT_EQ(PageStoreGetPageMedia(p, &back, &value, 1), 0);
  EXPECT_EQ(back.paperCode, 9);
  EXPECT_EQ(back.width, 2100);
  EXPECT_EQ(value, 77u);
  PageEntry entry{};
  ASSERT_EQ(PageStoreGetPageInfo(channel, 2, sizeof entry, &entry), 0);
  EXPECT_EQ(entry.colorMode, 2u);
  EXPECT_EQ(PageStoreGetPageInfo(channel, 2, 100, &entry), -1) << "entries are 116 bytes";

  EXPECT_EQ(PageRecordingEnd(p), 0);
  EXPECT_EQ(p->jobState.recording, 0);
  EXPECT_FALSE(PageStoreIsOpen(channel));
  EXPECT_EQ(GetFileAttributesW(workFile.c_str()), INVALID_FILE_ATTRIBUTES) << "the work file is deleted";
}

TEST(PageStore, RecordingRulesOfThePdev) {
  TestPdev pdev;
  Pdev* p = pdev.pdev();
  ASSERT_EQ(OutputReset(pdev.channel()), 0);
  p->jobState.jobFlags |= JOB_HEADER_WRITTEN;
  EXPECT_EQ(PageRecordingEnd(p), 0) << "nothing to end";
  ASSERT_EQ(PageRecordingBegin(p, 1, 80), 0);
  EXPECT_EQ(PageRecordingBegin(p, 1, 80), -1) << "one recording at a time";
  EXPECT_EQ(PageRecordingStartPage(p, 1, 0, 0, 0, 0, 0), -1) << "no record kind";
  EXPECT_EQ(PageRecordingStartPage(p, 1, 0, 0x40, 0, 0, 0), -1) << "not a record kind";
  EXPECT_EQ(PageRecordingEndPageIfActive(p, 1), 0) << "no page open";
  // Unlike the two refusals above, this one leaves the page open: the call gives -1, yet
  // PageRecordingEnd refuses until the page is ended. A caller has to end the page after such a
  // failure too.
  ASSERT_EQ(PageRecordingStartPage(p, 1, 3, 0x08, 0, 0, 0), -1) << "colour mode 3 is not one";
  EXPECT_EQ(PageRecordingEnd(p), -1) << "a page is open";
  EXPECT_EQ(PageRecordingEndPageIfActive(p, 1), 0);
  EXPECT_EQ(PageRecordingEnd(p), 0);
}

}  // namespace
