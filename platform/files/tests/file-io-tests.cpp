// ReadFile / WriteFile, file pointer and size, and overlapped I/O on files
// and on a device that drains slowly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "files-test-support.h"

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::Handle;

namespace {

// Runs reads, writes and pointer moves through real handles, then compares the returned counts,
// the last error and the bytes that reached the file. The plain-file tests cover synchronous and
// overlapped handles. The device tests put a FIFO behind LPT1 and hold its read end, so a write
// larger than the pipe can take stays pending until the test drains it, cancels it or closes the
// port. A request's OVERLAPPED and buffer must stay alive until it has ended, which is why each
// test settles its request before its locals go.
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// FILE_APPEND_DATA alone: every write goes to the end of the file, for two
// handles taking turns, whatever their file pointers and an OVERLAPPED
// offset say; with FILE_WRITE_DATA too a write lands at the file pointer.
TEST_F(FilesTest, AppendDataAloneWritesAtTheEndForEveryHandle) {
  write_text("log.txt", "start;");
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  Handle first(CreateFileW(u"log.txt", FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, 0, nullptr));
  Handle second(CreateFileW(u"log.txt", FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(first.valid());
  ASSERT_TRUE(second.valid());
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(first, "a1;", 3, &count, nullptr));
  ASSERT_TRUE(WriteFile(second, "b1;", 3, &count, nullptr));
  // Rewinding must make no difference: "a2;" still lands at offset 12, after the six bytes of
  // "start;" and two three-byte records.
  SetFilePointer(first, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(WriteFile(first, "a2;", 3, &count, nullptr));
  // The zeroed OVERLAPPED names offset 0, yet "b2;" must go to 15. The handle was opened without
  // FILE_FLAG_OVERLAPPED, so the write is finished, and count valid, on return.
  OVERLAPPED at_start{};
  ASSERT_TRUE(WriteFile(second, "b2;", 3, &count, &at_start));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(read_text("log.txt"), "start;a1;b1;a2;b2;");

  // A fresh handle's pointer is at 0, so with FILE_WRITE_DATA the "S" replaces the first letter
  // instead of being appended.
  Handle anywhere(CreateFileW(u"log.txt", FILE_APPEND_DATA | FILE_WRITE_DATA, share, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(anywhere.valid());
  ASSERT_TRUE(WriteFile(anywhere, "S", 1, &count, nullptr));
  EXPECT_EQ(read_text("log.txt"), "Start;a1;b1;a2;b2;");
  ASSERT_TRUE(WriteFile(first, "a3;", 3, &count, nullptr));
  EXPECT_EQ(read_text("log.txt"), "Start;a1;b1;a2;b2;a3;");
}

TEST_F(FilesTest, ReadWriteAndTheFilePointer) {
  Handle h(CreateFileW(u"io.bin", kReadWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(h.valid());
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);

  // The moves run in order on one handle, and FILE_CURRENT builds on the move before: 6 - 1 = 5.
  // From the end of the 11 bytes, -5 gives 6 and +4 gives 15, a position past the end that is
  // allowed.
  struct Move {
    LONG distance;
    DWORD method;
    DWORD expected;
  } moves[] = {
      {0, FILE_BEGIN, 0}, {6, FILE_BEGIN, 6}, {-1, FILE_CURRENT, 5}, {-5, FILE_END, 6}, {4, FILE_END, 15},
  };
  for (const auto& m : moves) EXPECT_EQ(SetFilePointer(h, m.distance, nullptr, m.method), m.expected);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // 7 is none of the three move methods, so the call fails although the distance is harmless.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  char buffer[32] = {};
  // From offset 6 only five bytes are left, so a request for 32 succeeds with a count of 5.
  SetFilePointer(h, 6, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "world");
  // At the end a synchronous read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);

  // SetEndOfFile cuts at the file pointer, so the move has to come first.
  SetFilePointer(h, 5, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts nonzero so that the check for 0 shows GetFileSize really stored the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);

  // Beyond 4 GiB through the high part (a sparse file).
  LONG move_high = 1;
  // High part 1 and low part 16 make 0x100000010. The low half is returned and the high half is
  // written back through the pointer.
  EXPECT_EQ(SetFilePointer(h, 16, &move_high, FILE_BEGIN), 16u);
  EXPECT_EQ(move_high, 1);
  // With no place for the high half, a position this large cannot be reported and the query fails.
  // The pointer stays put, so the next byte lands at 0x100000010 and the size becomes 0x100000011.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  ASSERT_TRUE(WriteFile(h, "!", 1, &count, nullptr));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000011LL);
  EXPECT_EQ(GetFileSize(h, &high), 0x11u);
  EXPECT_EQ(high, 1u);
}

TEST_F(FilesTest, AccessIsCheckedPerHandle) {
  write_text(drive_ / "work/r.txt", "abc");
  Handle reader(CreateFileW(u"r.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // Starts at 99 so that the later 0 proves a refused write resets the count.
  DWORD count = 99;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(FlushFileBuffers(reader));
  // A null buffer with a nonzero length must come back as an error, not as a crash.
  EXPECT_FALSE(ReadFile(reader, nullptr, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  // With a length of 0 the null buffer is not at issue, so the error comes from the handle value
  // alone.
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x7777), nullptr, 0, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, FileTimesRoundTrip) {
  Handle h(CreateFileW(u"t.txt", kReadWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // This time includes a fraction of a second, so storing it in whole seconds would fail the
  // comparison of the low halves.
  FILETIME when{0x12345600u, 0x01D00000u};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  FILETIME write{}, access{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
  EXPECT_EQ(write.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(write.dwLowDateTime, when.dwLowDateTime);
}

TEST_F(FilesTest, OverlappedOnAFileCompletesWithItsOffset) {
  write_text(drive_ / "work/o.bin", "0123456789");
  Handle h(CreateFileW(u"o.bin", kReadWrite, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  // A manual-reset event stays signalled after GetOverlappedResult has waited on it, so the
  // zero-length wait further down still succeeds.
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED ov{};
  // The position comes from the OVERLAPPED, so "ab" replaces bytes 4 and 5.
  ov.Offset = 4;
  ov.hEvent = event;
  DWORD count = 0;
  BOOL done = WriteFile(h, "ab", 2, &count, &ov);
  // The request may finish at once or be left pending. Both are accepted, and the waiting
  // GetOverlappedResult brings them to the same result.
  if (!done) ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &count, TRUE));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(read_text(drive_ / "work/o.bin"), "0123ab6789");

  char buffer[4] = {};
  // The OVERLAPPED may be reused because the write has completed. Offset 8 of 10 leaves two bytes,
  // so a request for four yields "89".
  ov.Offset = 8;
  done = ReadFile(h, buffer, 4, &count, &ov);
  if (!done) ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &count, TRUE));
  EXPECT_EQ(std::string(buffer, count), "89");
  // Offset 20 lies past the ten bytes. Here that is a failure with ERROR_HANDLE_EOF, where a
  // synchronous read at the end succeeds with a count of 0.
  ov.Offset = 20;
  EXPECT_FALSE(ReadFile(h, buffer, 4, &count, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  // An overlapped handle needs an OVERLAPPED.
  EXPECT_FALSE(ReadFile(h, buffer, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The parallel port as the firmware tool drives it: one overlapped write of
// the whole piece, a wait on the OVERLAPPED's event, and a cancel from
// another thread. The port is a FIFO read by the test.
class DeviceIo : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    fifo_ = root_ / "lpt1.fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    write_text(root_ / "devices.ini", "[devices]\nLPT1=" + fifo_.string() + "\n");
    // The read end is opened before any test opens the port, because a FIFO opened for writing
    // without a reader blocks or fails. O_NONBLOCK lets this open return while there is no writer
    // yet.
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    close(reader_);
    FilesTest::TearDown();
  }
  // Collects bytes until the expected number has arrived. End of file or a read error ends it
  // early with what it has, so callers compare the result.
  std::string drain(size_t expected) {
    // Clears O_NONBLOCK, so that read waits for the writer instead of failing whenever the pipe is
    // briefly empty.
    fcntl(reader_, F_SETFL, 0);
    std::string got;
    char chunk[65536];
    while (got.size() < expected) {
      ssize_t n = read(reader_, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    return got;
  }
  fs::path fifo_;
  int reader_ = -1;
};

TEST_F(DeviceIo, OverlappedWriteCompletesWhenTheDeviceDrains) {
  Handle port(CreateFileW(u"LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  ASSERT_TRUE(port.valid());
  // The first open shares nothing, so a second one is refused even inside the same process.
  EXPECT_EQ(CreateFileW(u"LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Handle event(CreateEventW(nullptr, FALSE, FALSE, u"LPT1 Update"));
  // 1 MiB is far more than a FIFO holds by default, so the write cannot finish before someone
  // reads. The repeating alphabet makes lost or reordered pieces visible.
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);

  OVERLAPPED ov{};
  ov.hEvent = event;
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(port, data.data(), static_cast<DWORD>(data.size()), &count, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
  // FALSE asks without waiting, so an unfinished request shows as ERROR_IO_INCOMPLETE.
  EXPECT_FALSE(GetOverlappedResult(port, &ov, &count, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(WaitForSingleObject(event, 50), static_cast<DWORD>(WAIT_TIMEOUT));

  std::string got;
  // Draining blocks, so it needs its own thread while this one waits for the event.
  std::thread printer([&] { got = drain(data.size()); });
  // This wait consumes the auto-reset event. The GetOverlappedResult after it must therefore see
  // the finished request itself and not wait for a second signal.
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetOverlappedResult(port, &ov, &count, TRUE));
  EXPECT_EQ(count, data.size());
  // The thread assigns got, so it must be joined before the comparison.
  printer.join();
  EXPECT_EQ(got, data);
}

TEST_F(DeviceIo, CancelEndsAPendingWrite) {
  Handle port(CreateFileW(u"LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::vector<char> data(1 << 20, 'x');
  OVERLAPPED ov{};
  ov.hEvent = event;
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(port, data.data(), static_cast<DWORD>(data.size()), &count, &ov));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  // The cancel comes from a thread that did not issue the write and must end it all the same.
  std::thread canceller([&] { CancelIo(port); });
  canceller.join();
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  // The event is signalled for a cancelled request too, and the result then carries the abort. The
  // count may be above 0, since the FIFO can have accepted some bytes first, but it stays below
  // the full size.
  EXPECT_FALSE(GetOverlappedResult(port, &ov, &count, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_LT(count, data.size());
}

// Closing the port while a write is pending ends the write before
// CloseHandle returns, so the caller may free its OVERLAPPED at once.
TEST_F(DeviceIo, ClosingThePortEndsItsPendingWrite) {
  HANDLE port = CreateFileW(u"LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  auto ov = std::make_unique<OVERLAPPED>();
  std::vector<char> data(1 << 20, 'y');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(port, data.data(), static_cast<DWORD>(data.size()), &count, ov.get()));
  EXPECT_TRUE(CloseHandle(port));
  // No event was given, so the status inside the OVERLAPPED is the only sign of completion, and it
  // must be read before the structure is freed.
  EXPECT_TRUE(HasOverlappedIoCompleted(ov.get()));
  ov.reset();
  data.clear();
}

// A device whose reader went away reports a broken pipe; the process goes on.
TEST_F(DeviceIo, AWriteToAVanishedReaderFailsCleanly) {
  Handle port(CreateFileW(u"LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  close(reader_);
  // Gives TearDown a live descriptor to close in place of the one closed above.
  reader_ = open("/dev/null", O_RDONLY);
  DWORD count = 0;
  // Writing to a pipe without readers raises SIGPIPE, which by default kills the process. Reaching
  // the next check shows that the write turned it into an error.
  EXPECT_FALSE(WriteFile(port, "abc", 3, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
