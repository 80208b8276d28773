// File helpers on real files in the data root's c: drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "kemaro/drvcore/file-helpers.h"

namespace {

// Creates small files under c:\work and checks the age, mapping, seek and delete helpers against
// them. SetUp makes the directory before each test and accepts one that is already there. Write
// supplies a file's bytes, and SetAge then moves its last write time, so SetAge needs a file that
// Write has already made. Each test uses file names of its own and does not depend on what another
// left behind.
class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"c:\\work", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS); }

  static void Write(const char16_t* path, std::string_view bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // For empty input CREATE_ALWAYS alone leaves a file of zero bytes, which is how empty.bin is
    // made.
    if (!bytes.empty()) {
      ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    CloseHandle(file);
  }

  // Sets the file's last write time to now + `seconds`.
  static void SetAge(const char16_t* path, LONGLONG seconds) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 ns, so a second is 10,000,000 ticks. A negative offset wraps
    // when it is converted to unsigned, and the sum still comes out right: -7200 seconds moves the
    // time back by 72,000,000,000 ticks.
    ULONGLONG ticks = (ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime) + seconds * 10'000'000LL;
    FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);
  }
};

TEST_F(FileHelpers, FileAge) {
  Write(u"c:\\work\\old.tmp", "x");
  SetAge(u"c:\\work\\old.tmp", -2 * 3600);
  EXPECT_TRUE(IsFileOlderThan(u"c:\\work\\old.tmp", 3600));
  // The limit of 7195 seconds stays 5 below the age that was set, so the result does not hang on
  // an exact tie.
  EXPECT_TRUE(IsFileOlderThan(u"c:\\work\\old.tmp", 2 * 3600 - 5));
  EXPECT_FALSE(IsFileOlderThan(u"c:\\work\\old.tmp", 3 * 3600));

  Write(u"c:\\work\\future.tmp", "x");
  SetAge(u"c:\\work\\future.tmp", 3600);
  // The age here is about -3600 seconds. An unsigned difference would wrap to a huge age and pass
  // even a limit of 0.
  EXPECT_FALSE(IsFileOlderThan(u"c:\\work\\future.tmp", 0));

  EXPECT_FALSE(IsFileOlderThan(u"c:\\work\\missing.tmp", 0));
  EXPECT_FALSE(IsFileOlderThan(u"c:\\work\\*.tmp", 0));  // a pattern names no one file
  EXPECT_FALSE(IsFileOlderThan(nullptr, 0));
}

TEST_F(FileHelpers, WholeFileView) {
  Write(u"c:\\work\\data.bin", "hello, world");
  MappedFileView record{};
  LPCVOID view = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(MapWholeFile(u"c:\\work\\data.bin", &record, &view, &size));
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(record.view, view);
  EXPECT_EQ(record.size, 12u);
  EXPECT_EQ(std::memcmp(view, "hello, world", 12), 0);
  // The handles are closed: the file can be replaced while the view lives.
  EXPECT_TRUE(DeleteFileW(u"c:\\work\\data.bin"));
  EXPECT_EQ(std::memcmp(view, "hello, world", 12), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));

  Write(u"c:\\work\\other.bin", "abc");
  ASSERT_TRUE(MapWholeFile(u"c:\\work\\other.bin", nullptr, &view, nullptr));
  EXPECT_EQ(std::memcmp(view, "abc", 3), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));

  Write(u"c:\\work\\empty.bin", "");
  EXPECT_FALSE(MapWholeFile(u"c:\\work\\empty.bin", nullptr, &view, nullptr));
  EXPECT_FALSE(MapWholeFile(u"c:\\work\\missing.bin", nullptr, &view, nullptr));
  // other.bin still exists and holds 3 bytes, so the null view pointer is the only reason for this
  // call to fail.
  EXPECT_FALSE(MapWholeFile(u"c:\\work\\other.bin", nullptr, nullptr, nullptr));
}

TEST_F(FileHelpers, SeekAndDelete) {
  Write(u"c:\\work\\ten.bin", "0123456789");
  HANDLE file = CreateFileW(u"c:\\work\\ten.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SeekFileEnd(file, 0), 10u);
  // The offset counts from the end: 10 - 4 = 6. An offset of -20 would land at -10, before the
  // start of the file, and must be refused.
  EXPECT_EQ(SeekFileEnd(file, -4), 6u);
  EXPECT_EQ(SeekFileEnd(file, -20), INVALID_SET_FILE_POINTER);
  // The handle does not share delete access, so under Windows rules it has to be closed before the
  // file can be deleted below.
  CloseHandle(file);
  EXPECT_EQ(SeekFileEnd(INVALID_HANDLE_VALUE, 0), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SeekFileEnd(nullptr, 0), INVALID_SET_FILE_POINTER);

  EXPECT_TRUE(DeleteFileByName(u"c:\\work\\ten.bin"));
  EXPECT_FALSE(DeleteFileByName(u"c:\\work\\ten.bin"));
  EXPECT_FALSE(DeleteFileByName(nullptr));
}

}  // namespace
