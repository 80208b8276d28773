// The work file on real files of the test's data root, its registry records
// in the registry of the data root, the clean-up of stale records, the
// record chain of recorded pages and the record arrays.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "kemaro/ui-responder.h"

#include "pdev-impl.h"
#include "store/work-file.h"

namespace {

// Runs the work file, its registry records, the record chain and the record array against a real
// temporary directory and registry. The fixture drops administrator rights, points the driver at
// the test's own key and initialises one work file, which it deletes after each test. Helpers
// build a record's key the way the driver stores it, so a test can plant a record or look for one.
// The chain tests build on the same fixture: they create the file, mix raw bytes with linked
// records, and read the page back as one string that also shows where a read failed.
constexpr const char16_t* kBase = u"SOFTWARE\\Kemaro\\Work File Test\\";

// A backslash separates registry keys, so the path's backslashes become slashes and the whole path
// stays a single key name: C:\docs\a.tmp is stored as TempFile\C:/docs/a.tmp.
std::u16string RecordKey(const std::u16string& path) {
  std::u16string name = path;
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return std::u16string(kBase) + u"TempFile\\" + name;
}

bool KeyExists(const std::u16string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The buffer starts zeroed and its last character is withheld from the query, so the result is
// terminated even if the stored value is not. A missing key gives an empty string.
std::u16string DefaultValue(const std::u16string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return {};
  WCHAR buffer[128] = {};
  DWORD bytes = sizeof buffer - sizeof(WCHAR);
  DWORD type = 0;
  RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(handle);
  return buffer;
}

bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// CREATE_ALWAYS empties a file left by an earlier run. A failed ASSERT here returns from the
// helper alone; the calling test goes on.
void MakeFile(const std::u16string& path, const char* text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(file);
}

// A record as a crashed job would have left it (written as the spooler
// writes: with an administrator's rights).
void LeaveRecord(const std::u16string& path) {
  kemaro::platform::set_administrator(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, RecordKey(path).c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Back to the plain user that SetUp chose, so the code under test does not inherit the rights
  // used for planting the record.
  kemaro::platform::set_administrator(false);
}

std::u16string TempDirectory() {
  WCHAR buffer[MAX_PATH];
  GetTempPathW(MAX_PATH, buffer);
  return buffer;
}

class WorkFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The printing user is no administrator: the records are written in
    // the spooler's scope all the same.
    kemaro::platform::set_administrator(false);
    // Must be the same base that RecordKey prepends, or the tests would look for records in a
    // different place from where the driver writes them.
    SetDriverRegistryKey(kBase);
    kemaro::platform::reset_message_boxes();
    WorkFileInit(&file_, 0, nullptr);
  }
  // Also runs after tests that deleted the file themselves or never created it, so the result of
  // the delete is not checked.
  void TearDown() override {
    WorkFileDelete(&file_);
    kemaro::platform::reset_administrator();
    kemaro::platform::reset_message_boxes();
  }
  WorkFile file_{};
};

TEST_F(WorkFileTest, CreateRegistersTheFileAndDeleteRemovesFileAndRecord) {
  ASSERT_EQ(WorkFileCreate(&file_), 0);
  const std::u16string path = file_.name;
  const std::u16string temp = TempDirectory();
  EXPECT_EQ(path.substr(0, temp.size()), temp);
  EXPECT_EQ(path.substr(temp.size(), 3), u"DAZ");
  EXPECT_TRUE(IsOwnTempFileName(path.c_str()));
  EXPECT_TRUE(FileExists(path));
  ASSERT_TRUE(KeyExists(RecordKey(path))) << "the record is written although the user is no administrator";
  const std::u16string stamp = DefaultValue(RecordKey(path));
  // The stamp has '[' at 0, four characters, ',' at 5, fourteen characters and ']' at 20, which
  // makes 21. The size is asserted because the checks below index into the string.
  ASSERT_EQ(stamp.size(), 21u);
  EXPECT_EQ(stamp.front(), u'[');
  EXPECT_EQ(stamp[5], u',');
  EXPECT_EQ(stamp.back(), u']');
  EXPECT_FALSE(kemaro::platform::is_administrator()) << "no rights were given to the user";

  EXPECT_EQ(WorkFileDelete(&file_), 0);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(KeyExists(RecordKey(path)));
  // The answer for a file that is not open is -1, not 0, so a caller must not test the result as a
  // plain boolean.
  EXPECT_EQ(WorkFileIsOpen(&file_), -1);
}

TEST_F(WorkFileTest, ReadsAndSeeksStayInsideWhatWasWritten) {
  ASSERT_EQ(WorkFileCreate(&file_), 0);
  const char bytes[] = "0123456789";
  // Ten bytes, without the literal's terminator; the return value is the number of bytes written.
  ASSERT_EQ(WorkFileWrite(&file_, bytes, 10), 10);
  EXPECT_EQ(WorkFileSize(&file_), 10);
  ASSERT_EQ(WorkFileSeek(&file_, 4), 4);
  char buffer[16] = {};
  EXPECT_EQ(WorkFileRead(&file_, buffer, 6), 6) << "exactly up to the end";
  EXPECT_STREQ(buffer, "456789");
  ASSERT_EQ(WorkFileSeek(&file_, 4), 4);
  // From 4, seven bytes would end at 11 while the size is 10. The read is refused as a whole, not
  // shortened to the six bytes that are there.
  EXPECT_EQ(WorkFileRead(&file_, buffer, 7), -1) << "one byte beyond the end";
  // Position 10, the end itself, is a valid place to stand, as the seek to the end below shows; 11
  // is the first one refused.
  EXPECT_EQ(WorkFileSeek(&file_, 11), -1);
  EXPECT_EQ(WorkFileSeek(&file_, -1), -1);
  EXPECT_EQ(WorkFileSeekEnd(&file_), 10);
  // Overwriting inside keeps the size; writing past it grows it.
  ASSERT_EQ(WorkFileSeek(&file_, 8), 8);
  // Starting at 8, four bytes cover 8 to 11, so two overwrite old data and two extend the size
  // from 10 to 12.
  EXPECT_EQ(WorkFileWrite(&file_, "abcd", 4), 4);
  EXPECT_EQ(WorkFileSize(&file_), 12);
  // A null buffer is an error when there are bytes to take from it; with a length of 0 it is an
  // empty write that succeeds.
  EXPECT_EQ(WorkFileWrite(&file_, nullptr, 3), -1);
  EXPECT_EQ(WorkFileWrite(&file_, nullptr, 0), 0);
}

TEST_F(WorkFileTest, AWritePastTwoGigabytesFailsAndLeavesThePositionAsItWas) {
  // A JPEG image of the pass-through escape declared large enough to fill
  // its rows up to here wrapped the 32-bit position round to a negative one.
  ASSERT_EQ(WorkFileCreate(&file_), 0);
  ASSERT_EQ(WorkFileWrite(&file_, "ab", 2), 2);
  file_.position = file_.size = 0x7FFFF000;  // as if that much had been written
  std::vector<char> page(4096, 'x');
  // 0x7FFFF000 + 4095 = 0x7FFFFFFF, the largest signed 32-bit value, so this write just fits and
  // the single byte after it does not.
  EXPECT_EQ(WorkFileWrite(&file_, page.data(), 4095), 4095) << "up to the last position a LONG holds";
  EXPECT_EQ(file_.position, 0x7FFFFFFF);
  EXPECT_EQ(WorkFileWrite(&file_, page.data(), 1), -1);
  file_.position = file_.size = 0x7FFFF000;
  // One byte more than the write that fitted: 0x7FFFF000 + 4096 = 0x80000000, which is negative as
  // a LONG. Position and size must both stay put, so a refused write leaves no partial advance.
  EXPECT_EQ(WorkFileWrite(&file_, page.data(), 4096), -1);
  EXPECT_EQ(file_.position, 0x7FFFF000);
  EXPECT_EQ(file_.size, 0x7FFFF000);
  // Drops the pretended size again and goes back to the two bytes of the first write before
  // TearDown deletes the file.
  file_.position = file_.size = 2;
}

TEST_F(WorkFileTest, ACancelledWriteLeavesTheFileOpenButUnwritable) {
  ASSERT_EQ(WorkFileCreate(&file_), 0);
  ASSERT_EQ(WorkFileWrite(&file_, "ab", 2), 2);
  // Writes through the work file's handle start failing (a handle that
  // cannot write stands in for a full disk): the user is asked, and Cancel
  // gives the job up.
  HANDLE original = file_.handle;
  const std::u16string other = TempDirectory() + u"readonly.bin";
  MakeFile(other, "x");
  HANDLE readOnly = CreateFileW(other.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  file_.handle = readOnly;
  // The answer has to be queued before the write, because the box is raised from inside
  // WorkFileWrite.
  kemaro::platform::script_message_box_answers({IDCANCEL});
  EXPECT_EQ(WorkFileWrite(&file_, "cd", 2), -1);
  auto boxes = kemaro::platform::message_box_history();
  // Exactly one box: Cancel ends the attempt without another try and another question.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
  EXPECT_EQ(boxes[0].caption, u"\u8b66\u544a");
  // The name starts with a drive letter: it is named in the text.
  ASSERT_EQ(file_.name[1], u':');
  const std::u16string drive(1, file_.name[0]);
  EXPECT_NE(boxes[0].text.find(u"\n" + drive + u"\u30c9\u30e9\u30a4\u30d6"), std::u16string::npos);
  // The handle field still holds a value at this point, yet after Cancel the open check, the size
  // and the seek all answer -1.
  EXPECT_EQ(WorkFileIsOpen(&file_), -1);
  EXPECT_EQ(WorkFileSize(&file_), -1);
  EXPECT_EQ(WorkFileSeek(&file_, 0), -1);
  CloseHandle(readOnly);
  // TearDown deletes through file_, so it needs the handle the file was created with and not the
  // one just closed.
  file_.handle = original;
}

TEST_F(WorkFileTest, ANameWithoutADriveLetterShowsABlank) {
  WorkFile file{};
  WorkFileInit(&file, 0, nullptr);
  // No file is created; the box takes its drive from the name alone. The second character here is
  // 'e' and not ':', so a blank stands where the letter would be.
  lstrcpyW(file.name, u"relative.tmp");
  kemaro::platform::script_message_box_answers({IDOK});
  EXPECT_EQ(WorkFileWriteErrorBox(&file), IDOK);
  auto boxes = kemaro::platform::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"\n \u30c9\u30e9\u30a4\u30d6"), std::u16string::npos);
}

// Each stale record is handled by what it names; only the driver's own
// temporary files are ever deleted.
TEST_F(WorkFileTest, CleanupDeletesOnlyItsOwnTemporaryFiles) {
  const std::u16string temp = TempDirectory();
  // The result is ignored because the directory may already exist.
  CreateDirectoryW(u"c:\\docs", nullptr);
  const std::u16string gone = temp + u"DAZ1A.TMP";               // own, file missing
  const std::u16string leftover = temp + u"DAZ2B.TMP";           // own, left by a crash
  const std::u16string held = temp + u"DAZ3C.TMP";               // own, held by a running job
  const std::u16string foreign = u"C:\\docs\\report.txt";          // a user's file
  const std::u16string lookalike = u"C:\\docs\\DAZ4D.TMP";         // the prefix, elsewhere
  // As text this path begins with the temporary directory, so comparing the beginning alone would
  // accept it; the ".." has to be noticed as well.
  const std::u16string climbing = temp + u"..\\DAZ5E.TMP";       // climbs out of the directory
  MakeFile(leftover, "old");
  MakeFile(held, "busy");
  MakeFile(foreign, "precious");
  MakeFile(lookalike, "precious too");
  // All six get a record, but gone and climbing have no file behind them.
  for (const auto* path : {&gone, &leftover, &held, &foreign, &lookalike, &climbing}) LeaveRecord(*path);

  // Share mode 0 keeps others from opening or deleting the file while this handle is open, as with
  // a job still running. The clean-up must therefore run before the handle is closed.
  HANDLE running = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  // A file that is in use does not count as a failure: the result is still 0.
  EXPECT_EQ(CleanupStaleTempFiles(), 0);
  CloseHandle(running);

  EXPECT_FALSE(KeyExists(RecordKey(gone)));
  EXPECT_FALSE(KeyExists(RecordKey(leftover)));
  EXPECT_FALSE(FileExists(leftover));
  EXPECT_TRUE(KeyExists(RecordKey(held))) << "a running job keeps its record";
  EXPECT_TRUE(FileExists(held));
  EXPECT_FALSE(KeyExists(RecordKey(foreign)));
  EXPECT_TRUE(FileExists(foreign)) << "a record is no reason to delete a file that is not the driver's";
  EXPECT_FALSE(KeyExists(RecordKey(lookalike)));
  EXPECT_TRUE(FileExists(lookalike));
  EXPECT_FALSE(KeyExists(RecordKey(climbing)));
}

TEST_F(WorkFileTest, InitWithCleanRemovesTheRecordOfACrashedJob) {
  const std::u16string gone = TempDirectory() + u"DAZ77.TMP";
  LeaveRecord(gone);
  WorkFile file{};
  // The 1 asks for the clean-up that the fixture's own call, with 0, leaves out; that is why the
  // planted record is still there to be removed.
  EXPECT_EQ(WorkFileInit(&file, 1, nullptr), 0);
  EXPECT_FALSE(KeyExists(RecordKey(gone)));
}

// ---- Record chain ----------------------------------------------------------------------------

class RecordChainTest : public WorkFileTest {
 protected:
  // The base SetUp goes first: it initialises file_, which has to happen before the file is
  // created.
  void SetUp() override {
    WorkFileTest::SetUp();
    ASSERT_EQ(WorkFileCreate(&file_), 0);
    RecordChainInit(&chain_);
  }
  // Writes past the chain straight into the file, so the bytes land between records. It seeks to
  // the end first because an earlier read or patch may have moved the position.
  void Raw(const char* text) {
    ASSERT_EQ(WorkFileSeekEnd(&file_), WorkFileSize(&file_));
    ASSERT_EQ(WorkFileWrite(&file_, text, static_cast<DWORD>(std::strlen(text))), static_cast<int>(std::strlen(text)));
  }
  // What a reader sees of a page: raw runs as text, records as <type:length>.
  std::string ReadPage(const PageIndexEntry& page) {
    // Each round takes one raw run, then one header and its body, until the page end is reported.
    // A failure returns at once with a mark such as "!header", skipping the end of the read, so
    // the caller must initialise the chain before using it again.
    std::string seen;
    EXPECT_EQ(RecordChainBeginRead(&chain_, &file_, &page), 0);
    // The bound keeps a chain that links back to itself from hanging the test. Raw data is fetched
    // once per round, so a run in these tests has to fit the 64-byte buffer.
    for (int guard = 0; guard < 100; ++guard) {
      char buffer[64];
      int n = RecordChainReadData(&chain_, &file_, sizeof buffer, buffer);
      if (n < 0) return seen + "!data";
      seen.append(buffer, static_cast<size_t>(n));
      PageRecordHeader header{};
      int status = RecordChainReadHeader(&chain_, &file_, &header);
      if (status == PAGE_RECORD_PAGE_END) break;
      if (status != 0) return seen + "!header";
      std::vector<BYTE> body(header.length);
      if (RecordChainReadBody(&chain_, &file_, header.length, body.data()) != 0) return seen + "!body";
      seen += "<" + std::to_string(header.type) + ":" + std::to_string(header.length) + ">";
    }
    EXPECT_EQ(RecordChainEndRead(&chain_), 0);
    return seen;
  }
  RecordChainCursor chain_{};
};

TEST_F(RecordChainTest, APageWithoutRecordsReadsAsRawBytes) {
  Raw("ABCDEF");
  // The fields are start, end and first record; -1 in the last one means that the page has no
  // records.
  PageIndexEntry page{0, WorkFileSize(&file_), -1};
  EXPECT_EQ(ReadPage(page), "ABCDEF");
}

TEST_F(RecordChainTest, RecordsInterleaveWithRawBytesAndTheLastKeepsDistanceZero) {
  Raw("head");
  const LONG start = 0;
  ASSERT_EQ(RecordChainBeginWrite(&chain_, &file_), 0);
  BeginPageRecord begin{};
  begin.mediaSize = 'Q';
  ASSERT_EQ(RecordChainAppend(&chain_, &file_, PAGE_RECORD_BEGIN_PAGE, sizeof begin, &begin), 0);
  Raw("content");
  const FLOAT transform[6] = {1, 0, 0, 1, 10, 20};
  ASSERT_EQ(RecordChainAppend(&chain_, &file_, PAGE_RECORD_TRANSFORM, sizeof transform, transform), 0);
  Raw("more");
  ASSERT_EQ(RecordChainAppend(&chain_, &file_, PAGE_RECORD_END_PAGE, 0, nullptr), 0);
  const LONG first = RecordChainEndWrite(&chain_, &file_);
  // The returned offset is that of the first record, which follows the four bytes of "head".
  EXPECT_EQ(first, 4);
  PageIndexEntry page{start, WorkFileSize(&file_), first};
  EXPECT_EQ(ReadPage(page), "head<0:52>content<3:24>more<1:0>");

  // The last record's distance stays 0; the others point at the next one.
  PageRecordHeader header{};
  ASSERT_EQ(WorkFileSeek(&file_, 4), 4);
  ASSERT_EQ(WorkFileRead(&file_, &header, 8), 8);
  // The distance counts from the start of one header to the start of the next: 8 header bytes, 52
  // of body and 7 of "content" make 67, so the record at 4 leads to the one at 71.
  EXPECT_EQ(header.next, 8 + 52 + 7);
  // The end-of-page record has no body, so its 8-byte header is the last thing in the file: 115 -
  // 8 = 107.
  const LONG last = WorkFileSize(&file_) - 8;
  ASSERT_EQ(WorkFileSeek(&file_, last), last);
  ASSERT_EQ(WorkFileRead(&file_, &header, 8), 8);
  EXPECT_EQ(header.type, PAGE_RECORD_END_PAGE);
  EXPECT_EQ(header.next, 0);
}

TEST_F(RecordChainTest, ADamagedLinkEndsTheReadInsteadOfLooping) {
  Raw("abc");  // the records start at 3, so a link of LONG_MAX runs past the largest offset
  ASSERT_EQ(RecordChainBeginWrite(&chain_, &file_), 0);
  ASSERT_EQ(RecordChainAppend(&chain_, &file_, PAGE_RECORD_SHEET_MARK, 0, nullptr), 0);
  ASSERT_EQ(RecordChainAppend(&chain_, &file_, PAGE_RECORD_END_PAGE, 0, nullptr), 0);
  const LONG first = RecordChainEndWrite(&chain_, &file_);
  ASSERT_EQ(first, 3);
  const struct {
    const char* what;
    LONG link;
  } cases[] = {{"backwards", -8}, {"past the page", 64}, {"past the largest offset", 0x7FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The link is the second half of the 8-byte header, at 3 + 4 = 7. Each case overwrites the
    // same four bytes, and the file keeps its 19 bytes.
    ASSERT_EQ(WorkFileSeek(&file_, first + 4), first + 4);
    ASSERT_EQ(WorkFileWrite(&file_, &c.link, 4), 4);
    PageIndexEntry page{0, WorkFileSize(&file_), first};
    // From 3 the links lead to -5, to 67 in a 19-byte page, and beyond what a LONG can hold. The
    // raw bytes ahead of the record are still delivered; the error appears when the header is
    // read.
    EXPECT_EQ(ReadPage(page), "abc!header");
    RecordChainInit(&chain_);
  }
}

TEST_F(RecordChainTest, StepsOutOfOrderAreRefused) {
  PageRecordHeader header{};
  EXPECT_EQ(RecordChainAppend(&chain_, &file_, 1, 0, nullptr), -1) << "not writing";
  EXPECT_EQ(RecordChainReadHeader(&chain_, &file_, &header), -1) << "not reading";
  ASSERT_EQ(RecordChainBeginWrite(&chain_, &file_), 0);
  EXPECT_EQ(RecordChainBeginWrite(&chain_, &file_), -1);
  EXPECT_EQ(RecordChainAppend(&chain_, &file_, 3, 24, nullptr), -1) << "a body is needed";
  // The refused append above left nothing behind, so the chain still counts as having no records.
  EXPECT_EQ(RecordChainEndWrite(&chain_, &file_), -1) << "a page without records";
  PageIndexEntry beyond{0, 100, -1};
  EXPECT_EQ(RecordChainBeginRead(&chain_, &file_, &beyond), -1) << "a page past the file's end";
}

// ---- Record arrays -----------------------------------------------------------------------------

TEST(RecordArrayTest, GrowsByItsStepAndKeepsItsRecords) {
  RecordArray array;
  RecordArrayInit(&array);
  EXPECT_EQ(RecordArrayCreate(&array, 0, 4), -1);
  EXPECT_EQ(RecordArrayCreate(&array, 12, 0), -1);
  // Twelve bytes hold the three 4-byte fields of a PageIndexEntry; the 2 is both the first
  // capacity and the step. The two refused calls above do not spoil the array for this one.
  ASSERT_EQ(RecordArrayCreate(&array, 12, 2), 0);
  const PageIndexEntry a{1, 2, 3}, b{4, 5, -1};
  EXPECT_EQ(RecordArrayPut(&array, 0, &a), 0);
  EXPECT_EQ(RecordArrayPut(&array, 1, &b), 0);
  EXPECT_EQ(RecordArrayPut(&array, 2, &a), -1) << "index at the capacity";
  ASSERT_EQ(RecordArrayGrow(&array), 0);
  EXPECT_EQ(RecordArrayCapacity(&array), 4);
  PageIndexEntry out{};
  ASSERT_EQ(RecordArrayGet(&array, 1, &out), 0);
  EXPECT_EQ(out.start, 4);
  EXPECT_EQ(out.firstRecord, -1);
  ASSERT_EQ(RecordArrayGet(&array, 3, &out), 0);
  EXPECT_EQ(out.start, 0) << "new records are zero";
  // The fill value is a byte: four bytes of 0xFF read back as -1 in a LONG field.
  EXPECT_EQ(RecordArrayFill(&array, 0, 0xFF), 0);
  ASSERT_EQ(RecordArrayGet(&array, 0, &out), 0);
  EXPECT_EQ(out.end, -1);
  EXPECT_EQ(RecordArrayFree(&array), 0);
  EXPECT_EQ(RecordArrayCapacity(&array), 0);
  // After the free the capacity is 0, so even index 0 is out of range.
  EXPECT_EQ(RecordArrayGet(&array, 0, &out), -1);
}

}  // namespace
