// The profile (INI) functions: lookups, lists, short buffers, writes that
// keep the rest of the file, encodings, A forms, changes that replace the
// file whole, and reads that follow every change of the file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "core/utf.h"
#include "files-test-support.h"
#include "kemaro/file-size-limit.h"
#include "kemaro/platform.h"

namespace fs = std::filesystem;
using files_test::FilesTest;

namespace {

constexpr const char* kSample =
    "; favorites export\r\n"
    "[Header]\r\n"
    "Model Name = KX-4500 \r\n"
    "DRVVersion=4112\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "lonely\r\n"
    "\r\n"
    "[ Sel Comment ]\r\n"
    "Size=12\r\n"
    "; note inside\r\n"
    "String1=first line\r\n"
    "[header]\r\n"
    "DRVVersion=9999\r\n";

class Profile : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    write_text(drive_ / "work/fav.ini", kSample);
  }
  std::u16string get(const WCHAR* section, const WCHAR* key, const WCHAR* fallback = u"dflt", DWORD size = 256) {
    std::u16string buffer(size, u'#');
    DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, u"c:\\work\\fav.ini");
    return buffer.substr(0, length);
  }
  // A double-NUL list as its entries, checking its terminators.
  std::vector<std::u16string> list(const WCHAR* section, DWORD size = 256) {
    std::u16string buffer(size, u'#');
    DWORD length = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), size, u"c:\\work\\fav.ini");
    return split(buffer, length);
  }
  static std::vector<std::u16string> split(const std::u16string& buffer, DWORD length) {
    EXPECT_LT(length + 1, buffer.size() + 1);
    EXPECT_EQ(buffer[length], 0);
    if (length) EXPECT_EQ(buffer[length - 1], 0);
    std::vector<std::u16string> out;
    size_t start = 0;
    while (start < length) {
      size_t end = buffer.find(u'\0', start);
      out.push_back(buffer.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
};

using Items = std::vector<std::u16string>;

TEST_F(Profile, ValuesFollowWindowsRules) {
  struct Case {
    const WCHAR* section;
    const WCHAR* key;
    const WCHAR* fallback;
    std::u16string_view expected;
  } cases[] = {
      {u"Header", u"Model Name", u"", u"KX-4500"},
      {u"HEADER", u"model name", u"", u"KX-4500"},
      {u"Header", u"DRVVersion", u"", u"4112"},      // the first of two [Header] sections
      {u"Header", u"Quoted", u"", u"  padded  "},    // quotes off, blanks inside kept
      {u"Header", u"Single", u"", u"x"},
      {u"Header", u"Half", u"", u"\"open"},
      {u"Header", u"Empty", u"dflt", u""},
      {u"Header", u"lonely", u"dflt", u""},
      {u"Header", u"missing", u"fallback  ", u"fallback"},  // default's trailing blanks trimmed
      {u"Header", u"missing", nullptr, u""},
      {u"Sel Comment", u"String1", u"", u"first line"},
      {u"Sel Comment", u"; note inside", u"dflt", u"dflt"},  // comments are not keys
      {u"Nowhere", u"Size", u"dflt", u"dflt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kemaro::platform::to_utf8(std::u16string(c.key)));
    EXPECT_EQ(get(c.section, c.key, c.fallback), c.expected);
  }
  SetLastError(0);
  EXPECT_EQ(get(u"Header", u"x", u"d", 256), u"d");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  WCHAR buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"b", u"gone", buffer, 16, u"c:\\work\\none.ini"), 4u);
  EXPECT_EQ(std::u16string(buffer), u"gone");
}

TEST_F(Profile, ListsOfSectionsKeysAndLines) {
  EXPECT_EQ(list(nullptr), (Items{u"Header", u"Sel Comment"}));
  EXPECT_EQ(list(u"header"), (Items{u"Model Name", u"DRVVersion", u"Quoted", u"Single", u"Half", u"Empty", u"lonely"}));
  EXPECT_EQ(list(u"none"), Items{});
  WCHAR names[64];
  DWORD length = GetPrivateProfileSectionNamesW(names, 64, u"c:\\work\\fav.ini");
  EXPECT_EQ(length, 19u);
  EXPECT_EQ(std::u16string(names, length), std::u16string(u"Header\0Sel Comment\0", 19));

  std::u16string section(128, u'#');
  length = GetPrivateProfileSectionW(u"SEL COMMENT", section.data(), 128, u"c:\\work\\fav.ini");
  EXPECT_EQ(split(section, length), (Items{u"Size=12", u"String1=first line"}));
}

// A NUL inside a line ends the value there, as a string does: the length
// answered is the string's, and a line of a section's list stays one entry.
TEST_F(Profile, ANulInsideALineEndsItsValue) {
  write_text(drive_ / "work/fav.ini", std::string("[Header]\r\nName=\0\0Good\r\nCut=ab\0cd\r\n", 34));
  EXPECT_EQ(get(u"Header", u"Name"), u"");
  EXPECT_EQ(get(u"Header", u"Cut"), u"ab");
  std::u16string section(64, u'#');
  const DWORD length = GetPrivateProfileSectionW(u"Header", section.data(), 64, u"c:\\work\\fav.ini");
  EXPECT_EQ(split(section, length), (Items{u"Name=", u"Cut=ab"}));
  char ansi[16];
  EXPECT_EQ(GetPrivateProfileStringA("Header", "Cut", "", ansi, 16, "c:\\work\\fav.ini"), 2u);
  EXPECT_STREQ(ansi, "ab");
}

TEST_F(Profile, ShortBuffersAreCutAsWindowsCutsThem) {
  // A value: nSize - 1 characters and a zero.
  EXPECT_EQ(get(u"Header", u"Model Name", u"", 5), u"KX-4");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(get(u"Header", u"Model Name", u"", 8), u"KX-4500");
  EXPECT_EQ(get(u"Header", u"missing", u"default", 4), u"def");
  EXPECT_EQ(get(u"Header", u"Model Name", u"", 1), u"");

  // A list: nSize - 2, then two zeros.
  struct Case {
    DWORD size;
    DWORD length;
    std::u16string_view content;
  } cases[] = {
      {20, 19, std::u16string_view(u"Header\0Sel Comment\0", 19)},
      {19, 17, std::u16string_view(u"Header\0Sel Commen\0\0", 19)},
      {9, 7, std::u16string_view(u"Header\0\0\0", 9)},
      {8, 6, std::u16string_view(u"Header\0\0", 8)},
      {2, 0, std::u16string_view(u"\0\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::u16string buffer(c.size, u'#');
    DWORD length = GetPrivateProfileSectionNamesW(buffer.data(), c.size, u"c:\\work\\fav.ini");
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer.substr(0, c.content.size()), c.content);
  }
}

TEST_F(Profile, IntegersAndTheirDefaults) {
  fs::create_directories(drive_ / "WINDOWS");
  write_text(drive_ / "WINDOWS/kemaro.ini",
             "[DEFAULT]\nLog=0x80000003\nDec=42xyz\nNeg=-7\nEmpty=\nWord=abc\nQuoted=\"12\"\n");
  struct Case {
    const WCHAR* key;
    INT fallback;
    UINT expected;
  } cases[] = {
      {u"Log", 5, 0x80000003u}, {u"Dec", 5, 42u},  {u"Neg", 5, static_cast<UINT>(-7)},
      {u"Empty", 5, 5u},        {u"Word", 5, 0u},  {u"Quoted", 5, 12u},
      {u"Missing", -2, static_cast<UINT>(-2)},
  };
  // A bare file name is looked for in the Windows directory.
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"default", c.key, c.fallback, u"kemaro.ini"), c.expected);
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  const WCHAR* file = u"c:\\work\\fav.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"header", u"drvversion", u"4113", file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sel Comment", u"Num", u"1", file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper Margin", u"9", u"L50,R50,T60,B40", file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Empty", nullptr, file));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"NotThere", nullptr, file));
  EXPECT_EQ(read_text(drive_ / "work/fav.ini"),
            "; favorites export\r\n"
            "[Header]\r\n"
            "Model Name = KX-4500 \r\n"
            "DRVVersion=4113\r\n"
            "Quoted=\"  padded  \"\r\n"
            "Single='x'\r\n"
            "Half=\"open\r\n"
            "lonely\r\n"
            "\r\n"
            "[ Sel Comment ]\r\n"
            "Size=12\r\n"
            "; note inside\r\n"
            "String1=first line\r\n"
            "Num=1\r\n"
            "[header]\r\n"
            "DRVVersion=9999\r\n"
            "[Paper Margin]\r\n"
            "9=L50,R50,T60,B40\r\n");
  // A null key deletes the (first) section.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sel Comment", nullptr, nullptr, file));
  EXPECT_EQ(list(nullptr), (Items{u"Header", u"Paper Margin"}));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", file));
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, file));
  // Deleting from a file that is not there creates none.
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"b", nullptr, u"c:\\work\\new.ini"));
  EXPECT_FALSE(fs::exists(drive_ / "work/new.ini"));
  EXPECT_FALSE(WritePrivateProfileStringW(u"a", u"b", u"c", u"c:\\nodir\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(Profile, NewFilesAreAnsiAndUnicodeFilesStayUnicode) {
  kemaro::platform::set_ansi_code_page(1252);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Sel Name", u"Caf\u00E9", u"c:\\work\\new.ini"));
  EXPECT_EQ(read_text(drive_ / "work/new.ini"), "[Header]\r\nSel Name=Caf\xE9\r\n");
  EXPECT_EQ(std::u16string(u"Caf\u00E9"), [&] {
    WCHAR buffer[16];
    DWORD n = GetPrivateProfileStringW(u"header", u"sel name", u"", buffer, 16, u"c:\\work\\new.ini");
    return std::u16string(buffer, n);
  }());

  std::string unicode = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[S]\r\nk=\u65E5\u672C\r\n")) {
    unicode += static_cast<char>(c & 0xFF);
    unicode += static_cast<char>(c >> 8);
  }
  write_text(drive_ / "work/uni.ini", unicode);
  WCHAR buffer[16];
  DWORD n = GetPrivateProfileStringW(u"s", u"K", u"", buffer, 16, u"c:\\work\\uni.ini");
  EXPECT_EQ(std::u16string(buffer, n), u"\u65E5\u672C");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k2", u"\u00E9", u"c:\\work\\uni.ini"));
  std::string bytes = read_text(drive_ / "work/uni.ini");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  n = GetPrivateProfileStringW(u"s", u"k2", u"", buffer, 16, u"c:\\work\\uni.ini");
  EXPECT_EQ(std::u16string(buffer, n), u"\u00E9");
}

TEST_F(Profile, AnsiFormsWorkInBytesOfTheCodePage) {
  kemaro::platform::set_ansi_code_page(932);
  // "日本" in Shift-JIS: two double-byte characters.
  ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "\x93\xFA\x96\x7B", "c:\\work\\a.ini"));
  EXPECT_EQ(read_text(drive_ / "work/a.ini"), "[Sec]\r\nKey=\x93\xFA\x96\x7B\r\n");
  WCHAR wide[8];
  DWORD n = GetPrivateProfileStringW(u"sec", u"key", u"", wide, 8, u"c:\\work\\a.ini");
  EXPECT_EQ(std::u16string(wide, n), u"\u65E5\u672C");
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("sec", "key", "", buffer, 8, "c:\\work\\a.ini"), 4u);
  EXPECT_EQ(std::string(buffer), "\x93\xFA\x96\x7B");
  // Cut short, a double-byte character is not split.
  EXPECT_EQ(GetPrivateProfileStringA("sec", "key", "", buffer, 4, "c:\\work\\a.ini"), 2u);
  EXPECT_EQ(std::string(buffer), "\x93\xFA");
  EXPECT_EQ(GetPrivateProfileIntA("sec", "none", 17, "c:\\work\\a.ini"), 17u);
  char section[32];
  n = GetPrivateProfileSectionA("SEC", section, 32, "c:\\work\\a.ini");
  EXPECT_EQ(std::string(section, n), std::string("Key=\x93\xFA\x96\x7B\0", 9));
}

// A change that cannot be written whole leaves the file as it was: here the
// process may not write files past a size (as a full disk would stop it),
// and the new text is longer than that.
TEST_F(Profile, ChangeThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  const fs::path file = drive_ / "work/fav.ini";
  const std::string before = read_text(file);
  std::u16string long_value(4000, u'x');
  {
    kemaro::testing::FileSizeLimit limit(before.size() + 100);
    EXPECT_FALSE(WritePrivateProfileStringW(u"Header", u"Long", long_value.c_str(), u"c:\\work\\fav.ini"));
  }
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(read_text(file), before);
  // Nothing is left beside it.
  for (const auto& entry : fs::directory_iterator(drive_ / "work")) {
    EXPECT_EQ(entry.path().filename(), "fav.ini");
  }
  // The same change, with room, is written.
  EXPECT_TRUE(WritePrivateProfileStringW(u"Header", u"Long", long_value.c_str(), u"c:\\work\\fav.ini"));
  EXPECT_EQ(get(u"Header", u"Long", u"", 5000), long_value);
}

// A reader holding the file open while it is changed keeps the whole old
// text; the next read sees the whole new one.
TEST_F(Profile, ReaderOfTheOldFileKeepsItWhole) {
  const fs::path file = drive_ / "work/fav.ini";
  const std::string before = read_text(file);
  int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Header", u"Model Name", u"KX-9", u"c:\\work\\fav.ini"));
  std::string seen(before.size() + 64, '\0');
  ssize_t got = pread(fd, seen.data(), seen.size(), 0);
  close(fd);
  ASSERT_GE(got, 0);
  EXPECT_EQ(seen.substr(0, static_cast<size_t>(got)), before);
  EXPECT_EQ(get(u"Header", u"Model Name"), u"KX-9");
}

void set_modified(const fs::path& file, time_t seconds_ago) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds_ago;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Documents are kept between reads; every way the file can change is seen
// by the next read.
TEST_F(Profile, ReadsFollowEveryChangeOfTheFile) {
  const fs::path file = drive_ / "work/kept.ini";
  const WCHAR* name = u"c:\\work\\kept.ini";
  struct Case {
    const char* what;
    bool settled;  // the file was last changed long ago
    std::function<void()> change;
    std::u16string value;
  };
  const Case cases[] = {
      {"rewritten in place at once, same size, in the same tick of the clock", false,
       [&] {
         struct stat info {};
         stat(file.c_str(), &info);
         write_text(file, "[S]\nk=2\n");
         timespec times[2] = {info.st_mtim, info.st_mtim};
         utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       u"2"},
      {"rewritten in place, same size, later time", true,
       [&] {
         write_text(file, "[S]\nk=3\n");
         set_modified(file, 1800);
       },
       u"3"},
      {"replaced by another file, same size and time", true,
       [&] {
         fs::path other = drive_ / "work/other.ini";
         write_text(other, "[S]\nk=4\n");
         timespec times[2] = {};
         struct stat info {};
         stat(file.c_str(), &info);
         times[0] = times[1] = info.st_mtim;
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         fs::rename(other, file);
       },
       u"4"},
      {"written through the profile functions", true,
       [&] { ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"5", name)); }, u"5"},
      {"removed", true, [&] { fs::remove(file); }, u"gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(file, "[S]\nk=1\n");
    if (c.settled) set_modified(file, 3600);
    WCHAR buffer[16];
    // Read twice, so that a kept document is the one asked next.
    for (int i = 0; i < 2; ++i) {
      DWORD n = GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, name);
      EXPECT_EQ(std::u16string(buffer, n), u"1");
    }
    c.change();
    DWORD n = GetPrivateProfileStringW(u"S", u"k", u"gone", buffer, 16, name);
    EXPECT_EQ(std::u16string(buffer, n), c.value);
  }
  // The code page a document was read in is part of what is kept.
  write_text(file, "[S]\nk=\xE9\n");
  set_modified(file, 3600);
  WCHAR buffer[16];
  kemaro::platform::set_ansi_code_page(1252);
  DWORD n = GetPrivateProfileStringW(u"S", u"k", u"", buffer, 16, name);
  EXPECT_EQ(std::u16string(buffer, n), u"\u00E9");
  kemaro::platform::set_ansi_code_page(1251);
  n = GetPrivateProfileStringW(u"S", u"k", u"", buffer, 16, name);
  EXPECT_EQ(std::u16string(buffer, n), u"\u0439");
}

// A file reached through a symbolic link is changed where it lies; the link
// stays.
TEST_F(Profile, LinkedFileIsChangedWhereItLies) {
  fs::create_directories(drive_ / "shared");
  write_text(drive_ / "shared/real.ini", "[S]\r\nk=1\r\n");
  fs::create_symlink(drive_ / "shared/real.ini", drive_ / "work/link.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", u"c:\\work\\link.ini"));
  EXPECT_TRUE(fs::is_symlink(drive_ / "work/link.ini"));
  EXPECT_EQ(read_text(drive_ / "shared/real.ini"), "[S]\r\nk=2\r\n");
}

}  // namespace

// Names in the file are read without their surrounding blanks; a caller's
// section or key with blanks around it names the same entry, so what is
// written under it reads back.
TEST_F(Profile, BlanksAroundACallersNamesAreNotPartOfThem) {
  const WCHAR* file = u"c:\\work\\fav.ini";
  EXPECT_EQ(get(u" Sel Comment ", u" Size "), u"12");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh ", u"Key ", u"written value", file));
  EXPECT_EQ(get(u"Fresh ", u"Key "), u"written value");
  EXPECT_EQ(get(u"Fresh", u"Key"), u"written value");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u" Key", u"again", file));
  EXPECT_EQ(get(u"Fresh ", u"Key"), u"again");
}
