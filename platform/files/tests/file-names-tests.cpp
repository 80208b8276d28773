// Files and directories by name: copy, move, directories, listing.
#include <vector>

#include "core/utf.h"
#include "files-test-support.h"
#include "kemaro/platform.h"

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::Handle;

namespace {

// Works on files and directories by name alone and checks each result against the host file
// system. Names are given in Windows form, with a drive letter, either slash or a different case,
// and must reach the one entry on disk that matches. Most refusals are checked together with their
// last error, since callers tell the cases apart by it. The list helper runs a whole search from
// first match to close, and the wildcard table relies on it for both the names and their order.
TEST_F(FilesTest, CopyFileHonoursFailIfExists) {
  write_text(drive_ / "work/src.txt", "source");
  write_text(drive_ / "work/dst.txt", "old");
  EXPECT_FALSE(CopyFileW(u"src.txt", u"dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(read_text(drive_ / "work/dst.txt"), "old");
  // The destination differs in case from the file on disk. The copy must go into the existing
  // dst.txt, not into a second file beside it.
  EXPECT_TRUE(CopyFileW(u"src.txt", u"DST.TXT", FALSE));
  EXPECT_EQ(read_text(drive_ / "work/dst.txt"), "source");
  EXPECT_TRUE(CopyFileW(u"src.txt", u"c:\\new.txt", TRUE));
  EXPECT_EQ(read_text(drive_ / "new.txt"), "source");
  EXPECT_FALSE(CopyFileW(u"missing.txt", u"x.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A file copied onto itself stays whole.
  EXPECT_FALSE(CopyFileW(u"src.txt", u"SRC.txt", FALSE));
  // The destination resolves to the source itself. Emptying it before the copy would lose the
  // data, so the call has to refuse first.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(read_text(drive_ / "work/src.txt"), "source");
}

TEST_F(FilesTest, MoveFileExReplacesOnlyWhenAsked) {
  write_text(drive_ / "work/a.txt", "a");
  write_text(drive_ / "work/b.txt", "b");
  EXPECT_FALSE(MoveFileExW(u"a.txt", u"b.txt", 0));
  // A move onto an existing name reports ERROR_ALREADY_EXISTS, where a refused copy reports
  // ERROR_FILE_EXISTS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"a.txt", u"B.TXT", MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(fs::exists(drive_ / "work/a.txt"));
  EXPECT_EQ(read_text(drive_ / "work/b.txt"), "a");
  // A change of case only renames the one file.
  EXPECT_TRUE(MoveFileW(u"b.txt", u"B.txt"));
  // Both spellings are checked on disk, since finding only the new one shows a rename and not a
  // copy.
  EXPECT_TRUE(fs::exists(drive_ / "work/B.txt"));
  EXPECT_FALSE(fs::exists(drive_ / "work/b.txt"));
  EXPECT_FALSE(MoveFileW(u"none.txt", u"x.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, DirectoriesAreCreatedAndRemovedAsOnWindows) {
  EXPECT_TRUE(CreateDirectoryW(u"c:\\DEBUG_LOG", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"c:\\debug_log", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CreateDirectoryW(u"c:\\debug_log\\WIN2000", nullptr));
  EXPECT_TRUE(fs::is_directory(drive_ / "DEBUG_LOG/WIN2000"));
  // Missing parents are not created on the way. The error speaks of the path, not of a file.
  EXPECT_FALSE(CreateDirectoryW(u"c:\\a\\b\\c", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"c:\\DEBUG_LOG"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(RemoveDirectoryW(u"c:\\DEBUG_LOG"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(RemoveDirectoryW(u"c:\\DEBUG_LOG\\WIN2000"));
  EXPECT_TRUE(RemoveDirectoryW(u"c:\\DEBUG_LOG"));
  write_text(drive_ / "work/f.txt", "f");
  // Each call keeps to its own kind: removing a file as a directory gives ERROR_DIRECTORY, and
  // deleting a directory as a file gives ERROR_ACCESS_DENIED.
  EXPECT_FALSE(RemoveDirectoryW(u"f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(u"c:\\work"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Climbing above the drive's root must not create anything in the host directory root_.
  EXPECT_FALSE(CreateDirectoryW(u"c:\\..\\escape", nullptr));
  EXPECT_FALSE(fs::exists(root_ / "escape"));
}

// Returns the matching names in the order the search gives them, or an empty list when the search
// cannot start.
std::vector<std::u16string> list(std::u16string_view pattern) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data{};
  // A string_view need not end in a zero, so it is copied into a string before its pointer is
  // passed.
  HANDLE find = FindFirstFileW(std::u16string(pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  // The first call has already filled data, so the name is taken before the next one is asked for.
  do {
    names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  // Makes sure the loop stopped at the end of the list and not on some other failure.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

using Names = std::vector<std::u16string>;

TEST_F(FilesTest, FindFirstFileMatchesWildcardsAsWindows) {
  fs::create_directories(drive_ / "dir/sub");
  for (const char* name : {"a.txt", "B.TXT", "abc", "abc.def.txt", "ab.c", "page.html", "x"})
    write_text(drive_ / "dir" / name, name);
  struct Case {
    std::u16string_view pattern;
    Names expected;
  } cases[] = {
      {u"c:\\dir\\*.txt", {u"a.txt", u"abc.def.txt", u"B.TXT"}},
      {u"c:\\dir\\*", {u".", u"..", u"a.txt", u"ab.c", u"abc", u"abc.def.txt", u"B.TXT", u"page.html", u"sub", u"x"}},
      {u"c:\\dir\\*.*", {u".", u"..", u"a.txt", u"ab.c", u"abc", u"abc.def.txt", u"B.TXT", u"page.html", u"sub", u"x"}},
      {u"c:\\dir\\*.", {u".", u"..", u"abc", u"sub", u"x"}},
      {u"c:\\dir\\?.txt", {u"a.txt", u"B.TXT"}},
      {u"c:\\dir\\ab?", {u"abc"}},
      {u"c:\\dir\\x??", {u"x"}},
      {u"c:\\dir\\ab?.c", {u"ab.c"}},
      {u"c:\\dir\\abc.*", {u"abc", u"abc.def.txt"}},
      {u"c:\\dir\\ABC", {u"abc"}},
      {u"c:\\dir\\*.htm", {}},
      {u"C:/DIR/SUB/*", {u".", u".."}},
      {u"c:\\*", {u"dir", u"work"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kemaro::platform::to_utf8(c.pattern));
    EXPECT_EQ(list(c.pattern), c.expected);
  }
  WIN32_FIND_DATAW data{};
  // An existing directory without a match and a missing directory give different errors.
  EXPECT_EQ(FindFirstFileW(u"c:\\dir\\*.none", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"c:\\nodir\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, FindDataCarriesSizeAndLastWriteTime) {
  write_text(drive_ / "work/sized.bin", std::string(1234, 'z'));
  Handle h(CreateFileW(u"sized.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME when{0x89ABCDEFu, 0x01C00000u};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  h.reset();
  WIN32_FIND_DATAW data{};
  // The pattern is in capitals, but the result carries the name as stored on disk.
  HANDLE find = FindFirstFileW(u"SIZED.BIN", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(std::u16string(data.cFileName), u"sized.bin");
  EXPECT_EQ(data.cAlternateFileName[0], 0);
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
  // The search was closed above, so closing it again must fail.
  EXPECT_FALSE(FindClose(find));
}

TEST_F(FilesTest, AnsiFormsTakeNamesInTheCodePage) {
  // The code page has to be set before the first ANSI call, as it decides how the name's bytes are
  // read.
  kemaro::platform::set_ansi_code_page(932);
  // "日本.txt" in Shift-JIS is a UTF-8 name on disk.
  const char* name = "\x93\xFA\x96\x7B.txt";
  Handle h(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(h.valid());
  h.reset();
  EXPECT_TRUE(fs::exists(drive_ / "work" / "\xE6\x97\xA5\xE6\x9C\xAC.txt"));
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA("*.TXT", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The UTF-8 name on disk is converted back to the same Shift-JIS bytes that created it.
  EXPECT_STREQ(data.cFileName, name);
  EXPECT_FALSE(FindNextFileA(find, &data));
  FindClose(find);
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, temp);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(temp[length - 1], '\\');
  char unique[MAX_PATH];
  // With 0 as the number, the call picks a free name and also creates the file, which is why it
  // has attributes and can be deleted.
  EXPECT_NE(GetTempFileNameA(temp, "DAZ", 0, unique), 0u);
  EXPECT_EQ(GetFileAttributesA(unique), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileA(unique));
  EXPECT_TRUE(DeleteFileA(name));
}

}  // namespace
