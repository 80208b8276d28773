// The output channel: its 2,048-byte buffer, delivery through a spooler job
// of a printer whose port is a file, the second raw job, the store-to-file
// copy and its failure box, and write failures (a job the spooler no longer
// has, a full disk) remembered and reported to the job's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder-fixture.h"
#include "kemaro/file-size-limit.h"
#include "kemaro/ui-responder.h"

namespace {

using namespace encoder_testing;

// The term i / 251 breaks the 256-byte period that i * 131 alone would have: byte 0 is 0, byte 256
// is 1 and byte 2048 is 8. A lost, repeated or exchanged buffer therefore shows in a comparison.
// The pattern as a whole repeats after 251 * 256 = 64,256 bytes.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 251);
  return bytes;
}

// The error_code overload does not throw, and a file that does not exist counts as 0 bytes. A
// check for 0 therefore says that nothing has arrived, not that the file is there.
size_t FileSize(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<size_t>(size);
}

using kemaro::testing::FileSizeLimit;

TEST(OutputChannel, SmallWritesWaitInTheBufferAndALargeOneGoesWhole) {
  TestPdev pdev;
  OutputChannel* channel = pdev.channel();
  LONG position = -1;
  ASSERT_EQ(OutputFileOpen(channel, WindowsOutputPath("buffer.bin").c_str(), &position, RAW_FILE_CREATE_ALWAYS), 0);
  // The terms are the sizes of the writes that follow: 2,000 and 48 fill the buffer exactly, 1
  // goes past it, and 5,000 is larger than the whole buffer.
  std::vector<uint8_t> data = Pattern(2000 + 48 + 1 + 5000);
  const fs::path file = OutputFile("buffer.bin");
  // The return value counts the bytes the channel accepted, whether they were sent or only
  // buffered.
  EXPECT_EQ(OutputWrite(channel, 2000, data.data()), 2000);
  EXPECT_EQ(OutputWrite(channel, 48, data.data() + 2000), 48);
  EXPECT_EQ(FileSize(file), 0u) << "2,048 bytes fit the buffer";
  EXPECT_EQ(OutputWrite(channel, 1, data.data() + 2048), 1);
  EXPECT_EQ(FileSize(file), 2049u) << "the buffer is flushed and the byte that did not fit sent at once";
  // A null pointer is fine as long as the count is 0; with a count it is refused, and the bytes
  // already written stay as they are.
  EXPECT_EQ(OutputWrite(channel, 0, nullptr), 0);
  EXPECT_EQ(OutputWrite(channel, 1, nullptr), -1);
  // The buffer is empty at this point and the block is larger than it, so the block reaches the
  // file without waiting: 2,049 + 5,000 = 7,049 bytes.
  EXPECT_EQ(OutputWrite(channel, 5000, data.data() + 2049), 5000);
  EXPECT_EQ(FileSize(file), data.size());
  ASSERT_EQ(OutputFileClose(channel, &position), 0);
  // Closing reports the end position through the same variable that the open used for the starting
  // position.
  EXPECT_EQ(position, static_cast<LONG>(data.size()));
  EXPECT_EQ(ReadBytes(file), data);
  EXPECT_FALSE(OutputWriteFailed(channel));
}

TEST(OutputChannel, FileOpenAppendsAtTheEndOfAnExistingFile) {
  TestPdev pdev;
  const std::u16string path = WindowsOutputPath("append.bin");
  {
    // The inner block closes this stream, so the eight bytes are on disk before the channel opens
    // the file.
    std::ofstream out(OutputFile("append.bin"), std::ios::binary);
    out << "existing";
  }
  LONG position = -1;
  // Without the create flag the existing content is kept, and the position returned is its end: 8,
  // the length of "existing".
  ASSERT_EQ(OutputFileOpen(pdev.channel(), path.c_str(), &position, 0), 0);
  EXPECT_EQ(position, 8);
  EXPECT_EQ(OutputWrite(pdev.channel(), 4, "+new"), 4);
  // The four new bytes are still in the buffer until now. The close has to write them, and 8 + 4
  // gives the position 12.
  ASSERT_EQ(OutputFileClose(pdev.channel(), &position), 0);
  EXPECT_EQ(position, 12);
  std::vector<uint8_t> bytes = ReadBytes(OutputFile("append.bin"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "existing+new");
}

TEST(OutputChannel, JobReachesThePrinterPortWhole) {
  FilePortPrinter printer("job.prn");
  TestPdev pdev;
  // The printer is set before the channel is opened for the job, and the spooler document is
  // started before OutputStartJob ties the channel to it. The end runs the other way round: first
  // OutputEndJob, then the printer's EndJob, then OutputCloseForJob.
  pdev.pdev()->printer = printer.handle();
  ASSERT_EQ(OutputOpenForJob(pdev.pdev()), 0);  // a channel of its own
  ASSERT_TRUE(printer.StartJob());
  ASSERT_EQ(OutputStartJob(pdev.pdev(), printer.handle(), nullptr, u"doc", 0), 0);
  EXPECT_TRUE(OutputHasPrinter(PdevOutputChannel(pdev.pdev())));
  Pdev* p = pdev.pdev();
  PxlInvalidateGsCache(p);
  // A stream with a block beyond the spooler's 1,000,000-byte write size.
  std::vector<uint8_t> image = Pattern(2500000);
  // sizeof also counts the terminating zero of the header text, which must not get into the
  // stream.
  EXPECT_EQ(PxlPutBytes(p, sizeof kStreamHeader - 1, kStreamHeader), 0);
  EXPECT_EQ(PxlBeginSession(p, 600, 600, 0, 0), 0);
  EXPECT_EQ(PxlOpenDataSource(p, 0, 1), 0);
  // The arguments given as kPxlAbsent leave no trace in the output: the expected BeginPage text
  // below has only orientation, source and size.
  EXPECT_EQ(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent), 0);
  EXPECT_EQ(PxlBeginImage(p, 0, 2, 1000, 833, 1000, 833), 0);
  // The length announced here has to equal the length of the data that PxlImageData sends next.
  EXPECT_EQ(PxlReadImage(p, 0, 833, 0, 0, static_cast<DWORD>(image.size())), 0);
  EXPECT_EQ(PxlImageData(p, static_cast<DWORD>(image.size()), image.data()), 0);
  EXPECT_EQ(PxlEndImage(p), 0);
  EXPECT_EQ(PxlEndPage(p, 1), 0);
  EXPECT_EQ(PxlCloseDataSource(p), 0);
  EXPECT_EQ(PxlEndSession(p), 0);
  // Sends what is still buffered and lets go of the printer, which is why the channel refuses the
  // write that follows.
  EXPECT_EQ(OutputEndJob(p, TRUE), 0);
  EXPECT_FALSE(OutputHasPrinter(PdevOutputChannel(p)));
  EXPECT_EQ(OutputWrite(PdevOutputChannel(p), 1, "x"), -1) << "the channel is closed after the job";
  // The port file is read only after the spooler document has ended, so that the whole job has
  // been delivered.
  ASSERT_TRUE(printer.EndJob());
  std::vector<uint8_t> delivered = ReadBytes(OutputFile("job.prn"));
  EXPECT_EQ(Texts(Decode(delivered)),
            (std::vector<std::string>{"BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0",
                                      "OpenDataSource SourceType=0 DataOrg=1",
                                      "BeginPage Orientation=0 MediaSource=1 MediaSize=2",
                                      "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=1000 SourceHeight=833 "
                                      "DestinationSize=(1000,833)",
                                      "ReadImage StartLine=0 BlockHeight=833 CompressMode=0",
                                      "data 2500000 bytes (image)", "EndImage", "EndPage PageCopies=1",
                                      "CloseDataSource", "EndSession"}));
  // The image arrived byte for byte.
  auto at = std::search(delivered.begin(), delivered.end(), image.begin(), image.begin() + 64);
  // The search looks for the first 64 bytes only. It must succeed before the comparison, which
  // reads 2,500,000 bytes from that place with no end check of its own; the decoded text above has
  // already shown that much data to be there.
  ASSERT_NE(at, delivered.end());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), at));
  EXPECT_EQ(OutputCloseForJob(p), 0);
  // Closing for the job also clears the pointer in the Pdev, so no stale channel remains reachable
  // through it.
  EXPECT_EQ(p->outputChannel, nullptr);
}

struct FailureCase {
  const char* name;
  const char* port;
  // Makes the spooler job unable to take more bytes; returns what undoes it.
  std::function<std::function<void()>(FilePortPrinter&)> breakJob;
};

// A write that fails fails the job, also when the failing bytes were only
// buffered and went out at the job's end.
TEST(OutputChannel, FailedSpoolerWriteIsRememberedToTheJobsEnd) {
  const std::vector<FailureCase> cases = {
      {"job no longer in the spooler", "gone.prn",
       [](FilePortPrinter& printer) {
         // The job is gone for good, so there is nothing to restore and the function returned does
         // nothing.
         EXPECT_TRUE(AbortPrinter(printer.handle()));
         return std::function<void()>([] {});
       }},
      {"disk full", "full.prn",
       [](FilePortPrinter&) {
         // The limit has to stay in force after this function returns. The shared pointer held by
         // the returned function keeps it alive, and std::function needs something it can copy.
         auto limit = std::make_shared<FileSizeLimit>(4096);
         return std::function<void()>([limit] { limit->Lift(); });
       }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilePortPrinter printer(c.port, Wide(c.port));
    TestPdev pdev;
    Pdev* p = pdev.pdev();
    ASSERT_TRUE(printer.StartJob());
    ASSERT_EQ(OutputAttachPrinter(pdev.channel(), printer.handle(), nullptr, nullptr, 0), 0);
    std::vector<uint8_t> data = Pattern(10000);
    // Buffered: nothing is sent yet, so nothing fails yet.
    EXPECT_EQ(OutputWrite(pdev.channel(), 100, data.data()), 100);
    // The job breaks while 100 bytes wait in the buffer, so they were accepted before there was a
    // fault to notice.
    std::function<void()> undo = c.breakJob(printer);
    // 10,000 bytes do not fit the buffer, so the channel has to send now and meets the failure. In
    // the disk case 4,096 bytes are allowed, less than this write alone.
    EXPECT_EQ(OutputWrite(pdev.channel(), 10000, data.data()), -1);
    EXPECT_TRUE(OutputWriteFailed(pdev.channel()));
    EXPECT_NE(OutputWriteError(pdev.channel()), 0u);
    // A later small write is only buffered, but the job is already failed.
    EXPECT_EQ(OutputWrite(pdev.channel(), 10, data.data()), 10);
    // The remembered failure decides the result here, whatever becomes of the ten bytes buffered
    // last.
    EXPECT_EQ(OutputEndJob(p, TRUE), -1);
    // Lifts the limit before the document is closed and before the next case starts. The result of
    // EndDocPrinter is not checked, because in the first case the job no longer exists.
    undo();
    EndDocPrinter(printer.handle());
  }
}

TEST(OutputChannel, FailingFlushAtTheEndFailsTheJob) {
  FilePortPrinter printer("end.prn");
  TestPdev pdev;
  ASSERT_TRUE(printer.StartJob());
  ASSERT_EQ(OutputAttachPrinter(pdev.channel(), printer.handle(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(OutputWrite(pdev.channel(), 5, "bytes"), 5);
  EXPECT_TRUE(AbortPrinter(printer.handle()));
  // The abort alone does not mark the channel: five bytes are waiting and no send has been tried.
  // The flag goes up when OutputEndJob flushes them.
  EXPECT_FALSE(OutputWriteFailed(pdev.channel()));
  EXPECT_EQ(OutputEndJob(pdev.pdev(), TRUE), -1) << "the last buffered bytes were lost";
  EXPECT_TRUE(OutputWriteFailed(pdev.channel()));
}

TEST(OutputChannel, ClosedChannelRefusesWrites) {
  TestPdev pdev;
  // A fresh channel is closed, so writing and flushing fail without a file or printer having been
  // involved.
  EXPECT_EQ(OutputWrite(pdev.channel(), 1, "x"), -1);
  EXPECT_EQ(OutputWrite(nullptr, 1, "x"), -1);
  EXPECT_EQ(OutputFlush(pdev.channel()), -1);
  // A refused printer must leave the channel closed and not half attached; the same holds for the
  // unknown mode below.
  EXPECT_EQ(OutputAttachPrinter(pdev.channel(), nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(pdev.channel()->mode, OUTPUT_CLOSED);
  EXPECT_EQ(OutputSetMode(pdev.channel(), 7), -1) << "7 is not a mode";
  EXPECT_EQ(pdev.channel()->mode, OUTPUT_CLOSED);
}

TEST(OutputChannel, SecondRawJobOnTheSamePrinter) {
  FilePortPrinter printer("second.prn");
  TestPdev pdev;
  pdev.pdev()->printer = printer.handle();
  ASSERT_EQ(OutputOpenSecondJob(pdev.pdev(), printer.handle(), nullptr, u"fax copy", 0), 0);
  OutputChannel* channel = pdev.channel();
  EXPECT_EQ(channel->mode, OUTPUT_SPOOLER);
  // The second job runs on a handle of its own, so closing it does not close the handle that the
  // caller passed in.
  EXPECT_NE(channel->destination, printer.handle());
  EXPECT_EQ(OutputWrite(channel, 11, "second job!"), 11);
  // The test starts and ends no document itself here. The channel started the job when it opened
  // it, so this close has to flush the eleven bytes and end the document before the port file is
  // read.
  EXPECT_EQ(OutputCloseJobByKind(pdev.pdev(), TRUE), 0);
  EXPECT_EQ(channel->mode, OUTPUT_CLOSED);
  std::vector<uint8_t> delivered = ReadBytes(OutputFile("second.prn"));
  EXPECT_EQ(std::string(delivered.begin(), delivered.end()), "second job!");
}

TEST(OutputChannel, SecondRawJobThatCannotStartIsNotOpened) {
  // A FILE: port needs an output file, so the spooler refuses to start a
  // document on it.
  FilePortPrinter printer("", u"File Port Printer", false);
  TestPdev pdev;
  EXPECT_EQ(OpenRawPrinterJob(printer.handle(), nullptr, u"fax copy", 0), nullptr);
  // The channel must come out as it went in: closed and without a printer, so that later writes
  // are refused and not sent to a job that did not start.
  EXPECT_EQ(OutputAttachSecondJob(pdev.channel(), printer.handle(), nullptr, u"fax copy", 0), -1);
  EXPECT_EQ(pdev.channel()->mode, OUTPUT_CLOSED);
  EXPECT_FALSE(OutputHasPrinter(pdev.channel()));
  DWORD needed = 0, count = 0;
  EnumJobsW(printer.handle(), 0, 10, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(count, 0u) << "no job is left behind";
  EXPECT_EQ(OpenRawPrinterJob(nullptr, nullptr, u"x", 0), nullptr);
}

TEST(OutputChannel, StoreFileWriteFailureAsksAndRetriesOnlyWhatIsMissing) {
  TestPdev pdev;
  OutputChannel* channel = pdev.channel();
  LONG position = -1;
  ASSERT_EQ(OutputFileOpen(channel, WindowsOutputPath("store.kfd").c_str(), &position, RAW_FILE_CREATE_ALWAYS), 0);
  std::vector<uint8_t> data = Pattern(6000);
  // Clears earlier boxes, so that the history below counts those of this write alone.
  kemaro::platform::reset_message_boxes();
  {
    auto limit = std::make_shared<FileSizeLimit>(1000);
    // OK after the disk got room again: the write goes on where it stopped.
    kemaro::platform::set_message_box_responder([limit](const kemaro::platform::MessageBoxRecord&) {
      // The responder runs inside the failing write, while the channel waits for the answer.
      // Lifting the limit first means that the retry after OK finds room.
      limit->Lift();
      return IDOK;
    });
    // The first attempt gets 1,000 bytes to the disk, and the retry has to go on with the
    // remaining 5,000. Starting over would leave the first 1,000 in the file twice.
    EXPECT_EQ(OutputWrite(channel, static_cast<DWORD>(data.size()), data.data()), static_cast<LONG>(data.size()));
  }
  auto boxes = kemaro::platform::message_box_history();
  // One box means that a single retry finished the write.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OKCANCEL));
  ASSERT_EQ(OutputFileClose(channel, &position), 0);
  EXPECT_EQ(ReadBytes(OutputFile("store.kfd")), data) << "no byte twice, none missing";
  // A failure that the retry made good is not remembered, unlike the cancelled one below.
  EXPECT_FALSE(OutputWriteFailed(channel));

  // Cancel fails the write.
  ASSERT_EQ(OutputFileOpen(channel, WindowsOutputPath("store2.kfd").c_str(), &position, RAW_FILE_CREATE_ALWAYS), 0);
  kemaro::platform::reset_message_boxes();
  // The answers are used in order. OK retries while the limit still holds, which fails again and
  // brings up a second box, and Cancel then ends the write with -1.
  kemaro::platform::script_message_box_answers({IDOK, IDCANCEL});
  {
    FileSizeLimit limit(1000);
    EXPECT_EQ(OutputWrite(channel, static_cast<DWORD>(data.size()), data.data()), -1);
  }
  EXPECT_EQ(kemaro::platform::message_box_history().size(), 2u);
  EXPECT_TRUE(OutputWriteFailed(channel));
  OutputFileClose(channel, &position);
  // What reached the disk before the failure stays there: the file is not removed after a
  // cancelled write.
  EXPECT_EQ(FileSize(OutputFile("store2.kfd")), 1000u);
  // Answers and responders are shared by the tests of this program, so they are cleared before the
  // next one.
  kemaro::platform::reset_message_boxes();
}

TEST(OutputChannel, StoreFileAlongsideTheSpoolerGetsTheSameBytes) {
  FilePortPrinter printer("along.prn");
  TestPdev pdev;
  ASSERT_TRUE(printer.StartJob());
  ASSERT_EQ(OutputAttachPrinter(pdev.channel(), printer.handle(), nullptr, nullptr, 0), 0);
  // Seven bytes stay in the buffer. Opening the copy must not let them slip into it: they belong
  // to the spooler alone, as the expected copy below starts with "both ".
  EXPECT_EQ(OutputWrite(pdev.channel(), 7, "before "), 7);
  ASSERT_EQ(OutputFileOpenAlongside(pdev.channel(), WindowsOutputPath("copy.kfd").c_str()), 0);
  EXPECT_EQ(pdev.channel()->mode, OUTPUT_SPOOLER_AND_FILE);
  std::vector<uint8_t> data = Pattern(3000);
  EXPECT_EQ(OutputWrite(pdev.channel(), 5, "both "), 5);
  EXPECT_EQ(OutputWrite(pdev.channel(), static_cast<DWORD>(data.size()), data.data()), 3000);
  // Bytes still buffered for both destinations have to go out before the file is closed. After
  // that the channel falls back to the spooler, so " after" is missing from the copy.
  EXPECT_EQ(OutputCloseFile(pdev.pdev()), 0);
  EXPECT_EQ(pdev.channel()->mode, OUTPUT_SPOOLER);
  EXPECT_EQ(OutputWrite(pdev.channel(), 6, " after"), 6);
  EXPECT_EQ(OutputEndJob(pdev.pdev(), TRUE), 0);
  ASSERT_TRUE(printer.EndJob());
  std::vector<uint8_t> copy = ReadBytes(OutputFile("copy.kfd"));
  std::vector<uint8_t> expectedCopy = {'b', 'o', 't', 'h', ' '};
  expectedCopy.insert(expectedCopy.end(), data.begin(), data.end());
  // The copy holds 5 + 3,000 = 3,005 bytes, and the spooler gets 7 before them and 6 after, 3,018
  // in total.
  EXPECT_EQ(copy, expectedCopy);
  std::vector<uint8_t> delivered = ReadBytes(OutputFile("along.prn"));
  std::vector<uint8_t> expected = {'b', 'e', 'f', 'o', 'r', 'e', ' '};
  expected.insert(expected.end(), expectedCopy.begin(), expectedCopy.end());
  for (char c : std::string(" after")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(delivered, expected);
}

TEST(OutputChannel, FolderPathsAreCreatedLevelByLevel) {
  kemaro::platform::reset_message_boxes();
  fs::create_directories(OutputFile("x").parent_path());
  // A separator at the end adds no empty level, and the next call shows that forward slashes
  // separate levels as well.
  EXPECT_EQ(CreateDirectoryPath(nullptr, u"c:\\out\\one\\two\\"), 0);
  EXPECT_TRUE(fs::is_directory(OutputFile("one") / "two"));
  EXPECT_EQ(CreateDirectoryPath(nullptr, u"c:/out/three/four"), 0);
  EXPECT_TRUE(fs::is_directory(OutputFile("three") / "four"));
  EXPECT_EQ(CreateDirectoryPath(nullptr, u"c:\\out\\one\\two"), 0) << "existing levels are fine";
  // An empty path asks for no level, so it counts as done.
  EXPECT_EQ(CreateDirectoryPath(nullptr, u""), 0);
  // None of the calls so far may have asked the user, not even the one for levels that were
  // already there.
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());
  // A level that cannot be made (a file is in the way) asks the user.
  { std::ofstream(OutputFile("blocked")) << "file"; }
  kemaro::platform::script_message_box_answers({IDOK});
  // The answer in the box chooses the result: OK gives -1 and Cancel gives -2, so a caller can
  // tell a failure from the user's wish to stop. The folder is not made in either case.
  EXPECT_EQ(CreateDirectoryPath(nullptr, u"c:\\out\\blocked\\sub"), -1);
  kemaro::platform::script_message_box_answers({IDCANCEL});
  EXPECT_EQ(CreateDirectoryPath(nullptr, u"c:\\out\\blocked\\sub"), -2);
  auto boxes = kemaro::platform::message_box_history();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"警告");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_SETFOREGROUND | MB_ICONWARNING | MB_OKCANCEL));
  kemaro::platform::reset_message_boxes();
}

TEST(OutputChannel, RawFilePrimitives) {
  // The caller provides the room for the name, MAX_PATH characters.
  WCHAR name[MAX_PATH] = {};
  EXPECT_EQ(MakeTempFileName(name), 1);
  std::u16string made(name);
  EXPECT_NE(made.find(u"DAZ"), std::u16string::npos);
  // A null name gives the same invalid handle as a failed open, and closing that handle reports
  // failure.
  EXPECT_EQ(RawFileOpen(nullptr, 0), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(RawFileClose(INVALID_HANDLE_VALUE));
  HANDLE file = RawFileOpen(name, RAW_FILE_CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts at a value no write below returns, so the zero checked next must have been stored by
  // the call.
  DWORD count = 99;
  EXPECT_TRUE(RawFileWrite(file, nullptr, 0, &count));
  EXPECT_EQ(count, 0u);
  // As with the channel, a null pointer passes with a count of 0 and fails with any other.
  EXPECT_FALSE(RawFileWrite(file, nullptr, 3, &count));
  EXPECT_TRUE(RawFileWrite(file, "abcdef", 6, &count));
  EXPECT_EQ(count, 6u);
  // The seek counts from the start of the file: from offset 2 of "abcdef", three bytes are "cde".
  EXPECT_EQ(RawFileSeek(file, 2), 2);
  char buffer[8] = {};
  EXPECT_TRUE(RawFileRead(file, buffer, 3, &count));
  EXPECT_EQ(std::string(buffer, count), "cde");
  EXPECT_TRUE(RawFileClose(file));
  // Read only: writing fails.
  file = RawFileOpen(name, RAW_FILE_READ_ONLY);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(RawFileWrite(file, "x", 1, &count));
  // The count still held 3 from the read above, so a failed write must set it to 0 and not leave
  // the old value.
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(RawFileClose(file));
  // Runs after the last handle is closed, since Windows does not normally delete a file that is
  // still open.
  DeleteFileW(name);
}

}  // namespace

namespace {

using namespace encoder_testing;

TEST(OutputChannel, StoreToFileCopyNamesOneFileInItsFolder) {
  FilePortPrinter printer("stored.prn");
  TestPdev pdev;
  OutputChannel* channel = pdev.channel();
  ASSERT_TRUE(printer.StartJob());
  ASSERT_EQ(OutputAttachPrinter(channel, printer.handle(), nullptr, nullptr, 0), 0);
  kemaro::platform::reset_message_boxes();
  const char16_t* folder = u"c:\\out\\store\\jobs";
  // Names that would lead out of the folder are refused.
  for (const char16_t* bad : {u"..\\up", u"a/b", u"c:x", u"..", u"x..y", u""}) {
    EXPECT_EQ(OutputOpenStoreFileIn(channel, folder, bad), -1) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    EXPECT_EQ(channel->mode, OUTPUT_SPOOLER);
  }
  // The names are checked before a folder is made, so the refused calls left nothing on disk.
  EXPECT_FALSE(fs::exists(OutputFile("store")));
  // Makes the missing folder levels and adds ".kfd" to the name, giving store/jobs/report.kfd.
  ASSERT_EQ(OutputOpenStoreFileIn(channel, folder, u"report"), 0);
  EXPECT_EQ(channel->mode, OUTPUT_SPOOLER_AND_FILE);
  EXPECT_EQ(OutputWrite(channel, 5, "first"), 5);
  EXPECT_EQ(OutputCloseFile(pdev.pdev()), 0);
  const fs::path stored = OutputFile("store") / "jobs" / "report.kfd";
  std::vector<uint8_t> bytes = ReadBytes(stored);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());

  // An existing copy is kept when the user cancels...
  kemaro::platform::script_message_box_answers({IDCANCEL});
  // Declining the copy is not an error: the result is 0 and the job goes on to the spooler. A
  // caller that needs to know whether there is a copy has to look at the mode.
  EXPECT_EQ(OutputOpenStoreFileIn(channel, folder, u"report"), 0);
  EXPECT_EQ(channel->mode, OUTPUT_SPOOLER) << "no copy";
  EXPECT_EQ(OutputWrite(channel, 6, "second"), 6);
  bytes = ReadBytes(stored);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first");
  // ...and replaced on OK.
  kemaro::platform::script_message_box_answers({IDOK});
  // "second" is still in the buffer when the copy is opened again, yet it belongs to the spooler
  // only. The file must end up with "third" alone.
  ASSERT_EQ(OutputOpenStoreFileIn(channel, folder, u"report"), 0);
  EXPECT_EQ(OutputWrite(channel, 5, "third"), 5);
  EXPECT_EQ(OutputCloseFile(pdev.pdev()), 0);
  bytes = ReadBytes(stored);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "third");
  auto boxes = kemaro::platform::message_box_history();
  // The first open found no file and asked nothing; the two later ones asked once each.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(u"report.kfd"), std::u16string::npos);
  kemaro::platform::reset_message_boxes();
  // Closing the copy left the spooler attached, so the job itself still has to be ended, first in
  // the channel and then at the printer.
  EXPECT_EQ(OutputEndJob(pdev.pdev(), TRUE), 0);
  EXPECT_TRUE(printer.EndJob());
}

}  // namespace
