// Temp, Windows, system and current directories, temp file names, and the
// full and short forms of a path.
#include <cwchar>

#include "core/utf.h"
#include "files-test-support.h"
#include "files/path-map.h"

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::Handle;
using kemaro::platform::map_windows_path;
using kemaro::platform::to_windows_path;

namespace {

// Fits functions that take the size first and answer the length without the zero. The answer must
// fit in MAX_PATH, since a too-short buffer makes the length a needed size instead.
std::u16string call(DWORD (*get)(DWORD, LPWSTR)) {
  WCHAR buffer[MAX_PATH] = {};
  DWORD length = get(MAX_PATH, buffer);
  return std::u16string(buffer, length);
}

TEST_F(FilesTest, TempPathIsTheDataRootsTmpWithABackslash) {
  std::u16string temp = call(GetTempPathW);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_EQ(temp, to_windows_path(root_ / "tmp") + u"\\");
  EXPECT_TRUE(fs::is_directory(root_ / "tmp"));
  // Too short a buffer: the size needed, the terminating zero included.
  WCHAR small[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(GetTempPathW(4, small), temp.size() + 1);
  EXPECT_EQ(small[0], u'?');
  // A size equal to the text's length is still one short, because the terminating zero needs room
  // too.
  EXPECT_EQ(GetTempPathW(static_cast<DWORD>(temp.size()), small), temp.size() + 1);
}

TEST_F(FilesTest, TempFileNamesCountUpAndCreateTheFile) {
  WCHAR name[MAX_PATH] = {};
  // A given number only makes the name.
  EXPECT_EQ(GetTempFileNameW(u"c:\\work", u"DAZZLE", 0x1A2B, name), 0x1A2Bu);
  // The prefix is cut to three characters, and the number follows in upper-case hex.
  EXPECT_EQ(std::u16string(name), u"c:\\work\\DAZ1A2B.TMP");
  EXPECT_FALSE(fs::exists(drive_ / "work/DAZ1A2B.TMP"));
  // The name carries only the low 16 bits, 0x2345, while the whole number is returned. A null
  // prefix adds nothing, and the directory's trailing backslash is not doubled.
  EXPECT_EQ(GetTempFileNameW(u"c:\\work\\", nullptr, 0x12345, name), 0x12345u);
  EXPECT_EQ(std::u16string(name), u"c:\\work\\2345.TMP");

  // Number 0: the next free number, and the file is created.
  UINT first = GetTempFileNameW(u"c:\\work", u"DAZ", 0, name);
  ASSERT_NE(first, 0u);
  std::u16string first_name = name;
  auto first_path = map_windows_path(first_name);
  ASSERT_TRUE(first_path);
  EXPECT_TRUE(fs::exists(*first_path));
  EXPECT_EQ(fs::file_size(*first_path), 0u);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", first);
  EXPECT_EQ(first_name, u"c:\\work\\DAZ" + kemaro::platform::to_utf16(hex) + u".TMP");

  // Names already taken (in any case) are passed over.
  auto taken = [&](UINT number, const char* prefix) {
    char file[32];
    // The lower-case extension, and one lower-case prefix, differ from the names the function
    // makes, so a plain Linux existence check would miss these files.
    std::snprintf(file, sizeof file, "%s%X.tmp", prefix, number & 0xFFFF);
    write_text(drive_ / "work" / file, "");
  };
  // Zero asks for a free number and so cannot be one itself: after 0xFFFF comes 1.
  UINT expected = first + 1 == 0x10000 ? 1 : first + 1;
  taken(expected, "daz");
  taken(expected + 1, "DAZ");
  UINT next = GetTempFileNameW(u"c:\\work", u"DAZ", 0, name);
  // If first is 0x20, then 0x21 and 0x22 are taken and 0x23 is expected.
  EXPECT_EQ(next & 0xFFFF, (expected + 2) & 0xFFFF);

  EXPECT_EQ(GetTempFileNameW(u"c:\\missing", u"DAZ", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // What the temp file helper of the renderer does: temp path + prefix.
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  ASSERT_NE(GetTempFileNameW(temp, u"DAZ", 0, name), 0u);
  auto in_temp = map_windows_path(std::u16string(name));
  ASSERT_TRUE(in_temp);
  // Mapping the name back to a Linux path shows that the file lies in the data root's tmp.
  EXPECT_EQ(in_temp->parent_path(), root_ / "tmp");
}

TEST_F(FilesTest, WindowsAndSystemDirectoriesLiveOnDriveC) {
  WCHAR buffer[MAX_PATH];
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer, length), u"C:\\WINDOWS");
  EXPECT_TRUE(fs::is_directory(drive_ / "WINDOWS"));
  length = GetSystemDirectoryW(buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer, length), u"C:\\WINDOWS\\system32");
  EXPECT_TRUE(fs::is_directory(drive_ / "WINDOWS/system32"));
  // "C:\WINDOWS" has 10 characters, and the needed size counts the zero, hence 11.
  EXPECT_EQ(GetWindowsDirectoryW(buffer, 5), 11u);
}

TEST_F(FilesTest, CurrentDirectoryAndFullPathNames) {
  EXPECT_EQ(call(GetCurrentDirectoryW), u"C:\\work");
  fs::create_directories(drive_ / "Other/deep");
  EXPECT_TRUE(SetCurrentDirectoryW(u"..\\other"));
  // The answer has the directory's spelling on disk, not the caller's "other".
  EXPECT_EQ(call(GetCurrentDirectoryW), u"C:\\Other");
  EXPECT_FALSE(SetCurrentDirectoryW(u"c:\\none"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  struct Case {
    std::u16string_view path;
    std::u16string_view full;
  } cases[] = {
      {u"deep\\x.txt", u"C:\\Other\\deep\\x.txt"},
      {u"..\\a\\.\\b", u"C:\\a\\b"},
      {u"\\root.ini", u"C:\\root.ini"},
      {u"d:/y/../z/", u"D:\\z\\"},
      {u"LPT1", u"\\\\.\\LPT1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kemaro::platform::to_utf8(c.path));
    WCHAR buffer[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD length = GetFullPathNameW(std::u16string(c.path).c_str(), MAX_PATH, buffer, &part);
    EXPECT_EQ(std::u16string(buffer, length), c.full);
  }
  WCHAR buffer[MAX_PATH];
  LPWSTR part = nullptr;
  GetFullPathNameW(u"deep\\x.txt", MAX_PATH, buffer, &part);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"x.txt");
  // Climbing above the drive's root is an error, answered with 0. The file part pointer may be
  // null.
  EXPECT_EQ(GetFullPathNameW(u"c:\\..\\x", MAX_PATH, buffer, nullptr), 0u);
}

// No 8.3 names are made up: an existing path comes back in the caller's own spelling, lower-case
// letters and trailing backslash included, and a missing one fails.
TEST_F(FilesTest, ShortPathNamesAreTheLongPaths) {
  fs::create_directories(drive_ / "Program Files/Long Folder Name");
  WCHAR buffer[MAX_PATH] = u"c:\\program files\\Long Folder Name\\";
  // In place, as callers do.
  DWORD length = GetShortPathNameW(buffer, buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer, length), u"c:\\program files\\Long Folder Name\\");
  EXPECT_EQ(GetShortPathNameW(u"c:\\no such\\dir", buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
