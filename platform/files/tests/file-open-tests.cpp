// CreateFile: dispositions, sharing between handles and processes,
// attributes, delete on close.
#include <sys/wait.h>
#include <unistd.h>

#include "files-test-support.h"

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::Handle;

namespace {

// Opens files through CreateFile in many combinations and checks whether a handle results, which
// last error is left and what became of the file. Tables drive the dispositions and the sharing
// rules, with each row starting from closed handles so that rows do not affect each other. Further
// tests follow the same sharing records into delete, move and a second process. The last ones
// cover read-only files, deletion on close and device names, which are looked up in devices.ini.
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
// When a second open passes this and is still refused, the cause is what the first handle failed
// to share.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

TEST_F(FilesTest, DispositionsGiveWindowsResults) {
  // The error is also checked for opens that succeed. CREATE_ALWAYS and OPEN_ALWAYS return a valid
  // handle for an existing file and still report ERROR_ALREADY_EXISTS, while other successes must
  // leave 0.
  struct Case {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    const char* content;  // of the file afterwards; null: no file
  } cases[] = {
      {"CREATE_NEW missing", CREATE_NEW, false, true, 0, ""},
      {"CREATE_NEW existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"CREATE_ALWAYS missing", CREATE_ALWAYS, false, true, 0, ""},
      {"CREATE_ALWAYS existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"OPEN_EXISTING missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_EXISTING existing", OPEN_EXISTING, true, true, 0, "old"},
      {"OPEN_ALWAYS missing", OPEN_ALWAYS, false, true, 0, ""},
      {"OPEN_ALWAYS existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"TRUNCATE_EXISTING missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"TRUNCATE_EXISTING existing", TRUNCATE_EXISTING, true, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = drive_ / "work/d.txt";
    fs::remove(file);
    if (c.exists) write_text(file, "old");
    // An arbitrary nonzero value, so that an expected 0 proves that the call cleared the last
    // error.
    SetLastError(12345);
    Handle h(CreateFileW(u"c:\\WORK\\d.txt", kReadWrite, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(h.valid(), c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    // Closes the file before its content is examined and before the next row removes it.
    h.reset();
    if (c.content) {
      EXPECT_EQ(read_text(file), c.content);
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
  SetLastError(0);
  // OPEN_ALWAYS creates a missing file but not a missing directory.
  EXPECT_EQ(CreateFileW(u"c:\\nodir\\x.txt", kReadWrite, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Truncating needs write access, which this open does not request.
  EXPECT_EQ(CreateFileW(u"x.txt", GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(u"x.txt", GENERIC_READ, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, as the handle below shows. Without the
  // flag the call is refused.
  EXPECT_EQ(CreateFileW(u"c:\\work", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Handle dir(CreateFileW(u"c:\\work", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  EXPECT_TRUE(dir.valid());
}

TEST_F(FilesTest, SharingBetweenHandlesFollowsWindowsRules) {
  // The check runs both ways: the second access must fit the first share mode, and the first
  // access must fit the second share mode. A writer that shares everything still blocks a reader
  // that shares only reading, and adding FILE_SHARE_WRITE to that reader lets it in. A handle for
  // attributes alone takes no part, so even an exclusive open succeeds beside it.
  struct Case {
    DWORD first_access, first_share, second_access, second_share;
    bool second_opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareAll, false},
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, kShareAll, true},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_WRITE, kShareAll, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_WRITE, kShareAll, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {kReadWrite, 0, GENERIC_READ, kShareAll, false},
      {FILE_READ_ATTRIBUTES, 0, kReadWrite, 0, true},
      {GENERIC_READ, FILE_SHARE_READ, DELETE, kShareAll, false},
      {GENERIC_READ, kShareAll, DELETE, kShareAll, true},
  };
  write_text(drive_ / "work/s.txt", "data");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first_access << "/" << c.first_share << " then "
                                    << c.second_access << "/" << c.second_share);
    Handle first(CreateFileW(u"s.txt", c.first_access, c.first_share, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(first.valid());
    SetLastError(0);
    // The other spelling must meet the same sharing record, so records follow the file and not the
    // name as typed.
    Handle second(CreateFileW(u"S.TXT", c.second_access, c.second_share, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(second.valid(), c.second_opens);
    if (!c.second_opens) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // Once the holder is closed, the file opens again.
  Handle exclusive(CreateFileW(u"s.txt", kReadWrite, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // Sharing everything does not help the newcomer, because the holder shares nothing.
  EXPECT_EQ(CreateFileW(u"s.txt", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  exclusive.reset();
  Handle again(CreateFileW(u"s.txt", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(again.valid());
}

TEST_F(FilesTest, CreateAlwaysOnAHeldFileLeavesItsContent) {
  write_text(drive_ / "work/held.txt", "keep me");
  Handle holder(CreateFileW(u"held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // CREATE_ALWAYS would empty the file, so the sharing check has to come before the truncation.
  EXPECT_EQ(CreateFileW(u"held.txt", GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(read_text(drive_ / "work/held.txt"), "keep me");
}

TEST_F(FilesTest, DeleteAndMoveRespectOpenHandles) {
  write_text(drive_ / "work/a.txt", "a");
  Handle reader(CreateFileW(u"a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // The reader shares reading only. Deleting and moving both need FILE_SHARE_DELETE from each open
  // handle.
  EXPECT_FALSE(DeleteFileW(u"a.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileW(u"a.txt", u"b.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The new handle is opened while the old one is still held, which works because both only read
  // and both share reading.
  reader.reset(CreateFileW(u"a.txt", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(DeleteFileW(u"a.txt"));
  // The name is gone at once, although the reader still holds the deleted file open.
  EXPECT_FALSE(DeleteFileW(u"a.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The sharing records are seen by another process, as the spooler's and a
// printing program's handles see each other.
TEST_F(FilesTest, SharingHoldsAcrossProcesses) {
  write_text(drive_ / "work/job.tmp", "spooled");
  // Two pipes keep the processes in step. The first tells the parent that the child has the file
  // open, and the second keeps the child alive until the parent has made its checks.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE held = CreateFileW(u"job.tmp", kReadWrite, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char byte = held != INVALID_HANDLE_VALUE ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    // Leaves without running the test framework's or the fixture's cleanup, which belongs to the
    // parent. The handle is not closed explicitly, so its sharing record must end with the
    // process.
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child has tried its open. A check made earlier could find the file still
  // free.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(CreateFileW(u"job.tmp", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(u"job.tmp"));
  (void)!write(done[1], &byte, 1);
  int status = 0;
  // The child holds the file until it exits, so the delete below can only succeed after this wait.
  waitpid(child, &status, 0);
  EXPECT_TRUE(DeleteFileW(u"job.tmp"));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(FilesTest, ReadOnlyFilesRefuseWritingAndDeleting) {
  Handle created(CreateFileW(u"ro.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr));
  ASSERT_TRUE(created.valid());
  DWORD written = 0;
  // The read-only attribute binds later opens. The handle that created the file can still write to
  // it.
  EXPECT_TRUE(WriteFile(created, "abc", 3, &written, nullptr));
  created.reset();
  // A newly written file also carries the archive attribute.
  EXPECT_EQ(GetFileAttributesW(u"ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(CreateFileW(u"ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"ro.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Handle reader(CreateFileW(u"ro.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader.valid());
  reader.reset();
  // FILE_ATTRIBUTE_NORMAL stands for no other attribute, so setting it clears both read-only and
  // archive. With read-only gone, the delete further down is allowed.
  EXPECT_TRUE(SetFileAttributesW(u"ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"ro.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(SetFileAttributesW(u"ro.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"ro.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileW(u"ro.txt"));
  EXPECT_EQ(GetFileAttributesW(u"ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithTheLastHandle) {
  HANDLE h = CreateFileW(u"gone.tmp", kReadWrite, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The file is visible under its name while the handle is open, and only the close removes it.
  EXPECT_TRUE(fs::exists(drive_ / "work/gone.tmp"));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(drive_ / "work/gone.tmp"));
}

TEST_F(FilesTest, DevicesOpenTheirConfiguredNodes) {
  // The relative node name is taken from the directory of devices.ini, where the output is read
  // back below.
  write_text(root_ / "devices.ini", "[devices]\nLPT1=lpt1.out\n");
  // The bare name, the device path and the lower-case form with a colon must all lead to the same
  // node.
  for (auto name : {u"LPT1", u"\\\\.\\LPT1", u"lpt1:"}) {
    Handle port(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(port.valid());
    // The type follows the device name: the node here is an ordinary file, yet it is reported as a
    // character device.
    EXPECT_EQ(GetFileType(port), FILE_TYPE_CHAR);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(port, "job;", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
  }
  // A device keeps no positions: each open writes after what came before.
  EXPECT_EQ(read_text(root_ / "lpt1.out"), "job;job;job;");
  // COM1 has no entry in devices.ini, so it is reported as a missing file.
  EXPECT_EQ(CreateFileW(u"COM1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // NUL needs no entry. Two handles that share nothing can hold it together, so sharing rules do
  // not apply to it.
  Handle nul(CreateFileW(u"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  Handle nul2(CreateFileW(u"nul", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(nul.valid() && nul2.valid());
}

}  // namespace
