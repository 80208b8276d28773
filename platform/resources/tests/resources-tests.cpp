// fixture.krc compiled at build time twice: into this program (its own
// resources) and into the resource module kmfixture.xrs beside it. Every
// reading test runs on both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "modules/mapped-file.h"
#include "modules/module-file-cache.h"
#include "resources/dialog-template.h"
#include "resources/resource-format.h"

namespace fs = std::filesystem;
using kemaro::platform::DialogTemplate;
using kemaro::platform::parse_dialog_template;
using kemaro::platform::ResourceId;
using kemaro::testing::bin_dir;
using kemaro::testing::test_root;

namespace {

// Gives an empty vector when the file cannot be opened.
std::vector<BYTE> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates an existing file and keeps its inode, which KeptModuleFiles::write_module
// relies on.
void write_bytes(const fs::path& file, std::span<const BYTE> bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Declared ahead because KeptModuleFiles compiles its modules with it; the definition stands with
// the tests of the tool.
int run_rescomp(const fs::path& script, const fs::path& output, std::string* messages);

// Goes through the public calls from FindResourceW to SizeofResource. The span points into the
// module's own memory, so it must not be used after FreeLibrary; a resource that is not found
// gives an empty span.
std::span<const BYTE> resource_bytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return {};
  auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, info)));
  return {data, SizeofResource(module, info)};
}

// Copies the value out, so `at` needs no alignment. Where the bytes are too few the value stays
// zero, and the expectation fails instead of the test reading past the end.
template <typename T>
T read_as(std::span<const BYTE> bytes, size_t at = 0) {
  T value{};
  if (bytes.size() >= at + sizeof(T)) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Where the compiled fixture is read from: the running program itself, or the module file that has
// to be loaded.
enum class Holder { Program, ModuleFile };

// Runs each TEST_P once for each Holder with `module_` as the handle to read from, so both ways of
// carrying resources must give the same answers.
class CompiledFixture : public ::testing::TestWithParam<Holder> {
 protected:
  void SetUp() override {
    if (GetParam() == Holder::Program) {
      module_ = GetModuleHandleW(nullptr);
    } else {
      // The flags the driver loads its resource module with.
      module_ = LoadLibraryExW(u"KMFIXTURE.XRS", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | DONT_RESOLVE_DLL_REFERENCES);
      owned_ = true;
    }
    // A fatal failure here keeps the test body from running with a null module, which the resource
    // functions could take for the program.
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (owned_) {
      EXPECT_TRUE(FreeLibrary(module_));
    }
  }
  HMODULE module_ = nullptr;
  // Set for the module file only: GetModuleHandleW adds no reference, so the program's handle must
  // not be freed.
  bool owned_ = false;
};

// The last argument turns the holder into the end of the test's name, as in
// ResourceScript/CompiledFixture.DialogTemplatesReadBack/Program.
INSTANTIATE_TEST_SUITE_P(ResourceScript, CompiledFixture, ::testing::Values(Holder::Program, Holder::ModuleFile),
                         [](const auto& info) { return info.param == Holder::Program ? "Program" : "ModuleFile"; });

// Checks the copying form for whole, truncated and missing strings, then the form with size 0. The
// ids reach different blocks and entries: 265 is entry 9 of block 17, and 32767 is entry 15 of
// block 2048.
TEST_P(CompiledFixture, LoadStringGivesWindowsResults) {
  struct Case {
    UINT id;
    int size;
    int result;
    std::u16string text;
  };
  const Case cases[] = {
      {1, 16, 2, u"OK"},
      {17, 16, 9, u"seventeen"},
      {265, 64, 16, u"Caption \"quoted\""},
      {265, 8, 7, u"Caption"},  // truncated to size - 1 and terminated
      {265, 1, 0, u""},
      {32767, 260, 12, u"kemaroir.xrs"},
      {4, 16, 0, u""},    // its block exists, the string does not
      {999, 16, 0, u""},  // no such block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The '#' fill makes a missing terminator show up as extra units, where a zeroed buffer would
    // hide it.
    std::vector<WCHAR> buffer(c.size + 4, u'#');
    EXPECT_EQ(LoadStringW(module_, c.id, buffer.data(), c.size), c.result);
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
  }
  const WCHAR* inside = nullptr;
  // With size 0 LoadStringW takes the buffer argument as the place for a pointer and stores the
  // address of the text inside the resource there.
  EXPECT_EQ(LoadStringW(module_, 703, reinterpret_cast<LPWSTR>(&inside), 0), 10);
  ASSERT_NE(inside, nullptr);
  // The text in the block has no terminator, so the string is built with the length returned.
  EXPECT_EQ(std::u16string(inside, 10), u"%s x %s mm");
}

TEST_P(CompiledFixture, LoadStringAKeepsDoubleByteCharactersWhole) {
  // LoadStringA converts through the ANSI code page, so this must come before the calls; in 932
  // each of the three characters takes two bytes.
  kemaro::platform::set_ansi_code_page(932);
  struct Case {
    int size;
    int result;
    std::string text;
  };
  // One byte of the size goes to the terminator. Size 5 leaves 4 bytes, which is two characters;
  // size 4 leaves 3, where the second character would need a fourth byte, so only 2 are used.
  const Case cases[] = {
      {16, 6, "\x83\x41\x83\x43\x83\x45"},  // アイウ
      {5, 4, "\x83\x41\x83\x43"},
      {4, 2, "\x83\x41"},  // a half character is left out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<char> buffer(c.size + 4, '#');
    EXPECT_EQ(LoadStringA(module_, 3, buffer.data(), c.size), c.result);
    EXPECT_EQ(std::string(buffer.data()), c.text);
  }
  // Windows' LoadStringA writes through a zero-sized buffer; here it refuses.
  char small[4] = "abc";
  // Cleared so that the code read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(LoadStringA(module_, 3, small, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refusal has to leave the buffer as it was, without even a terminator.
  EXPECT_STREQ(small, "abc");
}

// String `index` of an RT_STRING block.
std::u16string block_string(std::span<const BYTE> block, int index) {
  size_t at = 0;
  // Each string takes 2 bytes for its count and 2 for each unit, and an empty entry still takes
  // its 2. If entry 0 is empty and entry 1 is "OK", entry 2 starts at 2 + 6 = 8.
  for (int i = 0; i < index; ++i) at += 2 + 2 * size_t{read_as<WORD>(block, at)};
  WORD count = read_as<WORD>(block, at);
  std::u16string text(count, u'\0');
  // A count that runs past the block leaves `text` as that many NULs, which then fails the
  // comparison.
  if (block.size() >= at + 2 + 2 * size_t{count}) std::memcpy(text.data(), block.data() + at + 2, 2 * size_t{count});
  return text;
}

// The RT_STRING rows all ask for block 1, so only the text can tell which language's block was
// found. The lookup ends at a different stage in several rows: the exact language, the primary
// language's default, neutral, and finally the first language the module has.
TEST_P(CompiledFixture, FindResourceExFallsBackByLanguage) {
  struct Case {
    LPCWSTR type;
    WORD name;
    WORD language;
    int index;  // which string of the block (or the raw data) tells the language that came back
    std::u16string text;
  };
  const Case cases[] = {
      {RT_STRING, 1, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), 2, u"アイウ"},
      {RT_STRING, 1, MAKELANGID(LANG_JAPANESE, 2), 2, u"アイウ"},  // the primary language's default
      {RT_STRING, 1, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 2, u"english"},
      {RT_STRING, 1, MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT), 1, u"OK"},  // neutral
      {RT_RCDATA, 50, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), -1, u"ja"},  // the only one there is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    HRSRC info = FindResourceExW(module_, c.type, MAKEINTRESOURCEW(c.name), c.language);
    ASSERT_NE(info, nullptr);
    auto bytes = std::span<const BYTE>(static_cast<const BYTE*>(LockResource(LoadResource(module_, info))),
                                       SizeofResource(module_, info));
    // Rows with an index read a string block; -1 stands for plain bytes, compared as text.
    if (c.index >= 0)
      EXPECT_EQ(block_string(bytes, c.index), c.text);
    else
      EXPECT_EQ(kemaro::platform::to_utf16(std::string(bytes.begin(), bytes.end())), c.text);
  }
  SetLastError(0);
  // RT_DIALOG exists in the fixture but has no 9, so the name is reported as missing; below, no
  // RT_MENU exists at all, so the type is.
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(9), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(1), RT_MENU), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

// Reads dialog 510 twice, first as the raw header and then through parse_dialog_template, so that
// a mistake made alike by the script compiler and the parser does not go unseen in the header. The
// named dialog then covers the classic form.
TEST_P(CompiledFixture, DialogTemplatesReadBack) {
  auto bytes = resource_bytes(module_, MAKEINTRESOURCEW(510), RT_DIALOG);
  ASSERT_FALSE(bytes.empty());
  auto header = read_as<DLGTEMPLATEEX>(bytes);
  EXPECT_EQ(header.dlgVer, 1);
  // Version 1 followed by 0xFFFF is what marks a template as extended; in the classic form these
  // bytes are the style.
  EXPECT_EQ(header.signature, 0xFFFF);
  EXPECT_EQ(header.helpID, 4100u);
  EXPECT_EQ(header.style, 0x80C80080u | 0x40u);  // FONT adds DS_SETFONT
  EXPECT_EQ(header.exStyle, 0x400u);
  EXPECT_EQ(header.cDlgItems, 5);
  EXPECT_EQ(header.cx, 250);
  EXPECT_EQ(header.cy, 120);

  auto dialog = parse_dialog_template(bytes);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->extended);
  EXPECT_EQ(dialog->title, u"About");
  EXPECT_TRUE(dialog->has_font);
  EXPECT_EQ(dialog->point_size, 9);
  EXPECT_EQ(dialog->weight, 400);
  EXPECT_EQ(dialog->charset, 128);
  EXPECT_EQ(dialog->face, u"MS Shell Dlg");
  // Fatal, because the loop below indexes five items.
  ASSERT_EQ(dialog->items.size(), 5u);
  struct Item {
    DWORD id;
    ResourceId window_class;
    ResourceId text;
    DWORD style;
    DWORD ex_style;
    DWORD help_id;
    short x, cx;
  };
  // A class given as a number is one of Windows' predefined ones (0x80 button, 0x81 edit, 0x82
  // static); other classes go by name. The static with text 802 refers to a resource by number,
  // and a control without text is expected as the number 0, not as an empty string.
  const Item expected[] = {
      {1, WORD{0x80}, std::u16string(u"OK"), 0x50010001, 0, 0, 190, 50},
      {1001, WORD{0x81}, WORD{0}, 0x50800080, 0x200, 77, 10, 120},
      {0xFFFFFFFF, WORD{0x82}, WORD{802}, 0x50000003, 0, 0, 10, 20},
      {1002, std::u16string(u"msctls_trackbar32"), WORD{0}, 0x50000001, 0, 0, 10, 100},
      {1003, std::u16string(u"SysListView32"), std::u16string(u"List"), 0x40000001, 0, 0, 120, 120},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const auto& item = dialog->items[i];
    EXPECT_EQ(item.id, expected[i].id);
    EXPECT_EQ(item.window_class, expected[i].window_class);
    EXPECT_EQ(item.text, expected[i].text);
    EXPECT_EQ(item.style, expected[i].style);
    EXPECT_EQ(item.ex_style, expected[i].ex_style);
    EXPECT_EQ(item.help_id, expected[i].help_id);
    EXPECT_EQ(item.x, expected[i].x);
    EXPECT_EQ(item.cx, expected[i].cx);
  }

  // The classic form, found by its name in any case.
  auto classic_bytes = resource_bytes(module_, u"small", RT_DIALOG);
  auto classic = parse_dialog_template(classic_bytes);
  ASSERT_TRUE(classic);
  EXPECT_FALSE(classic->extended);
  EXPECT_EQ(read_as<DLGTEMPLATE>(classic_bytes).style, 0x40000040u);  // WS_CHILD, NOT WS_VISIBLE, DS_SETFONT
  EXPECT_EQ(classic->face, u"MS Shell Dlg");
  ASSERT_EQ(classic->items.size(), 1u);
  // A classic item has a 16-bit id, so -1 reads as 0xFFFF here and as 0xFFFFFFFF in the extended
  // dialog above.
  EXPECT_EQ(classic->items[0].id, 0xFFFFu);
  EXPECT_EQ(classic->items[0].window_class, ResourceId{WORD{0x82}});
  EXPECT_EQ(classic->items[0].text, ResourceId{std::u16string(u"Hello")});
}

TEST_P(CompiledFixture, BitmapsArePackedDibs) {
  auto bits24 = resource_bytes(module_, MAKEINTRESOURCEW(373), RT_BITMAP);
  auto header = read_as<BITMAPINFOHEADER>(bits24);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 3);
  EXPECT_EQ(header.biHeight, 2);  // bottom-up
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(header.biSizeImage, 24u);  // rows of 9 bytes padded to 12
  // The resource begins with the info header: 40 bytes of it and two rows of 12, with no file
  // header before them.
  ASSERT_EQ(bits24.size(), 40u + 24u);
  // The first row stored is the picture's bottom row: white, black, red.
  const BYTE bottom[] = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0};
  // Pixels are stored blue, green, red, so the red one is 0, 0, 0xFF; the last three zeros are the
  // row's padding.
  EXPECT_TRUE(std::equal(std::begin(bottom), std::end(bottom), bits24.begin() + 40));

  auto bits8 = resource_bytes(module_, MAKEINTRESOURCEW(374), RT_BITMAP);
  auto header8 = read_as<BITMAPINFOHEADER>(bits8);
  EXPECT_EQ(header8.biBitCount, 8);
  EXPECT_EQ(header8.biClrUsed, 0u);  // the whole table of 256 colours
  // 40 bytes of header, 256 colours of 4 bytes and two rows of 3 pixels padded to 4 make 1072
  // bytes.
  ASSERT_EQ(bits8.size(), 40u + 256u * 4u + 2u * 4u);
  // The colour table follows the header directly, so entry 0 is at 40 and entry 1 at 44.
  auto red = read_as<RGBQUAD>(bits8, 40), green = read_as<RGBQUAD>(bits8, 44);
  EXPECT_EQ(red.rgbRed, 255);
  EXPECT_EQ(red.rgbBlue, 0);
  EXPECT_EQ(green.rgbGreen, 255);
  // The pixels are indexes into that table, where 0 is the red checked above; the fourth byte is
  // padding.
  const BYTE bottom8[] = {3, 4, 0, 0};  // white, black, red
  EXPECT_TRUE(std::equal(std::begin(bottom8), std::end(bottom8), bits8.begin() + 40 + 1024));
}

// An icon is stored in two parts: the group lists the images with their sizes, and each image is
// an RT_ICON resource of its own, found by the id in the group's entry.
TEST_P(CompiledFixture, IconsAreGroupsOfIconImages) {
  auto group = resource_bytes(module_, MAKEINTRESOURCEW(2001), RT_GROUP_ICON);
  ASSERT_EQ(group.size(), sizeof(GRPICONDIR) + sizeof(GRPICONDIRENTRY));
  auto dir = read_as<GRPICONDIR>(group);
  EXPECT_EQ(dir.idType, 1);
  EXPECT_EQ(dir.idCount, 1);
  auto entry = read_as<GRPICONDIRENTRY>(group, sizeof(GRPICONDIR));
  EXPECT_EQ(entry.bWidth, 3);
  EXPECT_EQ(entry.bHeight, 2);
  EXPECT_EQ(entry.wBitCount, 32);
  // The id is taken from the group and not written out here, since the script names only the
  // group.
  auto image = resource_bytes(module_, MAKEINTRESOURCEW(entry.nId), RT_ICON);
  EXPECT_EQ(image.size(), entry.dwBytesInRes);
  auto header = read_as<BITMAPINFOHEADER>(image);
  EXPECT_EQ(header.biHeight, 4);  // colour rows and mask rows
  // 40 bytes of header, two colour rows of 3 x 4 = 12 bytes and two mask rows, each 3 bits padded
  // to 4 bytes, make 72.
  EXPECT_EQ(image.size(), 40u + 3u * 4u * 2u + 4u * 2u);
}

TEST_P(CompiledFixture, RawAndUserDefinedData) {
  auto raw = resource_bytes(module_, MAKEINTRESOURCEW(40), RT_RCDATA);
  const BYTE expected[] = {1, 2, 4, 3, 8, 7, 6, 5, 'a', 'b', 'c', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<BYTE>(raw.begin(), raw.end()), std::vector<BYTE>(std::begin(expected), std::end(expected)));

  // A resource taken from a file must hold that file's bytes unchanged.
  auto file = resource_bytes(module_, MAKEINTRESOURCEW(41), RT_RCDATA);
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.end()),
            read_bytes(kemaro::testing::source_dir() / "platform/resources/tests/picture.ppm"));

  auto numbered = resource_bytes(module_, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(6));
  EXPECT_EQ(numbered.size(), 12u);
  EXPECT_EQ(read_as<DWORD>(numbered, 8), 3u);

  // Names are upper-cased before the lookup, so type and name match in any case.
  auto named = resource_bytes(module_, u"Glyphs", u"fonttable");
  EXPECT_EQ(std::string(named.begin(), named.end()), "data");
  // "#41" is taken as the number 41 and finds the same resource as MAKEINTRESOURCEW(41) did.
  EXPECT_EQ(resource_bytes(module_, u"#41", RT_RCDATA).size(), file.size());
  // An HRSRC is the address of the directory's entry, so the A and W forms must give the very same
  // handle.
  EXPECT_EQ(FindResourceA(module_, "GLYPHS", "FONTTABLE"), FindResourceW(module_, u"GLYPHS", u"FONTTABLE"));

  std::vector<std::u16string> names;
  // A lambda that captures nothing converts to the callback's function pointer; the vector
  // therefore comes in through `param`. Numbers are kept as "#510", because a numeric name is no
  // pointer to text and must not be read as one.
  auto collect = [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::u16string>*>(param);
    out->push_back(IS_INTRESOURCE(name) ? u"#" + kemaro::platform::to_utf16(std::to_string(
                                                     reinterpret_cast<ULONG_PTR>(name)))
                                        : std::u16string(name));
    return TRUE;
  };
  EXPECT_TRUE(EnumResourceNamesW(module_, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&names)));
  // The names come in the module's order, the numeric one as a number and the other in upper case.
  EXPECT_THAT(names, ::testing::ElementsAre(u"#510", u"SMALL"));
}

TEST(ResourceModule, DataFileHandlesAndStaleResources) {
  HMODULE module = LoadLibraryExW(u"kmfixture.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // A module loaded as a data file has the low bit of its handle set, as on Windows.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(module) & 1, 1u);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(510), RT_DIALOG);
  ASSERT_NE(info, nullptr);
  EXPECT_GT(SizeofResource(module, info), 0u);
  EXPECT_TRUE(FreeLibrary(module));
  // The handle of a resource whose module is gone is refused, not followed.
  SetLastError(0);
  EXPECT_EQ(SizeofResource(module, info), 0u);
  // A null module matches any owner, so this refusal can only come from the search among the live
  // directories.
  EXPECT_EQ(LoadResource(nullptr, info), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  WCHAR text[8];
  EXPECT_EQ(LoadStringW(module, 1, text, 8), 0);
}

TEST(ResourceModule, DamagedModulesAreRefused) {
  auto good = read_bytes(bin_dir() / "kmfixture.xrs");
  // More than 64 bytes means that half the file still holds a whole header, so the truncated case
  // fails on the size in the header and not for want of one.
  ASSERT_GT(good.size(), 64u);
  std::vector<std::pair<std::string, std::vector<BYTE>>> damaged;
  damaged.emplace_back("truncated", std::vector<BYTE>(good.begin(), good.begin() + good.size() / 2));
  auto flipped = good;
  // One changed bit in the middle is enough to make the checksum differ.
  flipped[flipped.size() / 2] ^= 0x40;
  damaged.emplace_back("flipped byte", flipped);
  // 20 bytes are fewer than the 32 of a header.
  damaged.emplace_back("header only", std::vector<BYTE>(good.begin(), good.begin() + 20));
  // Offsets that point outside, under a checksum that matches them.
  auto outside = good;
  DWORD far = 0x7FFFFFF0;
  // The entries begin at 32, and the data offset follows type, name, language and reserved, which
  // take 4 + 4 + 2 + 2 = 12 bytes.
  std::memcpy(outside.data() + 32 + 12, &far, 4);  // first entry's data offset
  // The checksum is defined over a container with this field as zero, so it is cleared before the
  // sum is made. With a matching sum the reader gets as far as the check of the offsets.
  std::memset(outside.data() + 16, 0, 4);
  DWORD crc = kemaro::platform::crc32(outside);
  std::memcpy(outside.data() + 16, &crc, 4);
  damaged.emplace_back("data outside", outside);

  // Each damaged image is tried twice: directly with the reader, which must give a reason, and as
  // a file through LoadLibraryExW, which must turn the failure into a Windows error.
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    std::string reason;
    EXPECT_FALSE(kemaro::platform::read_container(bytes, &reason));
    EXPECT_FALSE(reason.empty());
    fs::path file = test_root() / "damaged.xrs";
    write_bytes(file, bytes);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(kemaro::platform::to_utf16(file.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  }
}

// A resource module file is read once for each version of it (the driver
// loads its modules again for single strings); a file changed in any way
// since is read anew.
class KeptModuleFiles : public ::testing::Test {
 protected:
  // Compiles two modules that differ in one string. "first" and "other" have the same length, so
  // the files do too, and a change between them cannot be told by the size.
  void SetUp() override {
    for (const auto& [name, text] : {std::pair{"first", "first"}, std::pair{"other", "other"}}) {
      const fs::path script = test_root() / (std::string(name) + ".krc");
      // The stream is a temporary, closed at the end of this statement, so the script is complete
      // on disk before rescomp reads it.
      std::ofstream(script) << "STRINGTABLE {\n  1 \"" << text << "\"\n}\n";
      std::string messages;
      ASSERT_EQ(run_rescomp(script, test_root() / (std::string(name) + ".xrs"), &messages), 0) << messages;
    }
    first_ = read_bytes(test_root() / "first.xrs");
    other_ = read_bytes(test_root() / "other.xrs");
    ASSERT_EQ(first_.size(), other_.size());  // the same size: only the times and the bytes differ
    ASSERT_NE(first_, other_);
  }
  // The settle time outlives the test object, so a test that changed it must not leave its value
  // to the next one.
  void TearDown() override { kemaro::platform::set_settle_time(std::chrono::seconds(2)); }

  // Writes the module in place (the same inode) with its last write at
  // `seconds` past the epoch.
  void write_module(std::span<const BYTE> bytes, time_t seconds) {
    write_bytes(file_, bytes);
    set_time(seconds);
  }
  void set_time(time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // This sets the access and modification times only. The file system moves the inode's change
    // time to the present, and no call here can put that back.
    ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  }
  // String 1 of the module, or "refused" with the error of the load.
  std::string string_one() {
    HMODULE module =
        LoadLibraryExW(kemaro::platform::to_utf16(file_.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The error becomes part of the result, so a refused load compares like any other string:
    // "refused 193" for ERROR_BAD_EXE_FORMAT.
    if (!module) return "refused " + std::to_string(GetLastError());
    char text[16] = {};
    LoadStringA(module, 1, text, sizeof text);
    // Freed on each call, so the next one is a new load and not another reference to a module
    // still open.
    FreeLibrary(module);
    return text;
  }

  fs::path file_ = test_root() / "changing.xrs";
  std::vector<BYTE> first_, other_;
};

TEST_F(KeptModuleFiles, EveryChangeOfTheFileIsSeen) {
  // Every file counts as settled at once: the identity alone decides.
  kemaro::platform::set_settle_time(std::chrono::nanoseconds(0));
  write_module(first_, 1'000'000);
  EXPECT_EQ(string_one(), "first");
  // Taken after the first load, so the count must stay the same through the second.
  const auto reads = kemaro::platform::module_file_reads();
  EXPECT_EQ(string_one(), "first");
  EXPECT_EQ(kemaro::platform::module_file_reads(), reads);  // the same version, not read again

  auto damaged = other_;
  // A single bit is changed, so the damaged file keeps its size and only its contents give it
  // away.
  damaged[damaged.size() / 2] ^= 0x40;
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expected;
  };
  const std::string refused = "refused " + std::to_string(ERROR_BAD_EXE_FORMAT);
  // The steps build on each other and must run in this order: each one changes the file the step
  // before left. The replacement, for instance, has the same size and modification time as the
  // version it takes the place of.
  const Step steps[] = {
      {"rewritten in place, the same size", [&] { write_module(other_, 1'000'010); }, "other"},
      {"its old bytes back under an old time", [&] { write_module(first_, 1'000'000); }, "first"},
      {"replaced by another file with the same time",
       [&] {
         const fs::path replacement = test_root() / "replacement.xrs";
         write_bytes(replacement, other_);
         const timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, replacement.c_str(), times, 0), 0);
         // The rename puts another inode under the old name, unlike the steps that rewrite the
         // file in place.
         fs::rename(replacement, file_);
       },
       "other"},
      {"damaged in place", [&] { write_module(damaged, 1'000'020); }, refused},
      {"cut short", [&] { write_module(std::span<const BYTE>(first_).first(first_.size() / 2), 1'000'030); }, refused},
      {"sound again", [&] { write_module(first_, 1'000'040); }, "first"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(string_one(), step.expected);
    // The second load may be answered from what the first one kept, and must give the same string
    // or the same refusal.
    EXPECT_EQ(string_one(), step.expected);
  }
}

// Leaves the settle time alone, so the files written here count as changed just now, whatever
// modification time they are given.
TEST_F(KeptModuleFiles, AFileChangedJustNowIsReadEachTime) {
  // A write in the same tick of the file system's clock may leave every
  // time as it was: a file changed less than the settle time ago is not
  // kept, so even a rewrite that puts the old times back is seen.
  write_module(first_, 1'000'000);
  EXPECT_EQ(string_one(), "first");
  // Same size, same inode and same modification time as before; only the bytes are different.
  write_module(other_, 1'000'000);
  EXPECT_EQ(string_one(), "other");
  const auto reads = kemaro::platform::module_file_reads();
  EXPECT_EQ(string_one(), "other");
  // Even without a change in between, the file is still too fresh to be kept and is read once
  // more.
  EXPECT_EQ(kemaro::platform::module_file_reads(), reads + 1);
}

// Joins two containers the way a linker joins the sections of two objects, and expects the
// resources of both in order.
TEST(ResourceContainer, ContainersBackToBackAddUp) {
  using kemaro::platform::ResourceItem;
  const ResourceItem first[] = {{ResourceId{WORD{10}}, ResourceId{WORD{1}}, 0, {1, 2, 3}}};
  const ResourceItem second[] = {{ResourceId{WORD{10}}, ResourceId{std::u16string(u"TWO")}, 0x409, {4}}};
  auto section = kemaro::platform::build_container(first);
  // This container is 52 bytes of header and entry, 3 of data and padding, 64 in all, so the
  // rounding adds nothing here; it matters once the items change.
  section.resize((section.size() + 15) / 16 * 16, 0);  // each object's part starts on 16 bytes
  auto more = kemaro::platform::build_container(second);
  section.insert(section.end(), more.begin(), more.end());
  auto all = kemaro::platform::read_containers(section);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[1].name, ResourceId{std::u16string(u"TWO")});
  EXPECT_EQ((*all)[1].language, 0x409);
  // The last byte is padding behind the single data byte, but the checksum covers it too. The good
  // first container must not be returned alone.
  section.back() ^= 1;  // the second one damaged: nothing is trusted
  EXPECT_FALSE(kemaro::platform::read_containers(section));
}

TEST(ResourceContainer, ProgramWithTwoResourceObjectsFindsBoth) {
  // Both objects' containers lie in the program's section; a red zone or a
  // gap between them would stop the walk or fail it.
  HMODULE program = GetModuleHandleW(nullptr);
  WCHAR text[40];
  ASSERT_EQ(LoadStringW(program, 4000, text, 40), 22) << GetLastError();
  EXPECT_EQ(std::u16string(text), u"from the second object");
  // String 17 comes from the fixture's own object, so the second container was added to the first
  // and did not replace it.
  EXPECT_EQ(LoadStringW(program, 17, text, 40), 9);
  auto raw = resource_bytes(program, MAKEINTRESOURCEW(4001), RT_RCDATA);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), "xyz");
}

TEST(ResourceContainer, WalkEndsAtTheLastContainer) {
  using kemaro::platform::ResourceItem;
  // Eleven data bytes starting at offset 56 end at 67, which is padded to 72; the next 16-byte
  // boundary is 80, 8 bytes past the end.
  const ResourceItem one[] = {{ResourceId{WORD{10}}, ResourceId{WORD{1}}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  auto container = kemaro::platform::build_container(one);
  // Keeps the cases honest: they count 8 bytes of fill up to the boundary, which holds only for a
  // size that is no multiple of 16.
  ASSERT_NE(container.size() % 16, 0u);  // the next boundary lies past the container's end
  struct Case {
    const char* what;
    size_t fill;     // bytes after the container
    BYTE fill_byte;
    bool readable;
  };
  // A fill of 8 ends exactly on the boundary, and 8 + 24 leaves less than a header behind it. With
  // 8 + 32 a header would fit, so the first bytes there decide: zeros end the walk, while the
  // magic makes it a container that must be sound.
  const Case cases[] = {
      {"nothing after it", 0, 0, true},
      {"a linker's fill up to 16 bytes", 8, 0, true},
      {"fill shorter than a header past the boundary", 8 + 24, 0, true},
      {"fill of a header's size", 8 + 32, 0, true},
      {"another object's damaged container", 8 + 32, 0xFF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A heap block of exactly the section's size: a read behind it is
    // caught by AddressSanitizer.
    auto section = std::make_unique<BYTE[]>(container.size() + c.fill);
    std::memcpy(section.get(), container.data(), container.size());
    std::memset(section.get() + container.size(), c.fill_byte, c.fill);
    // Puts the magic on the boundary at 72 + 8 = 80. The 0xFF bytes behind it are read as the
    // version, which is refused.
    if (!c.readable) std::memcpy(section.get() + container.size() + 8, kemaro::platform::kContainerMagic, 8);
    auto all = kemaro::platform::read_containers(std::span<const BYTE>(section.get(), container.size() + c.fill));
    EXPECT_EQ(all.has_value(), c.readable);
    if (all) EXPECT_EQ(all->size(), 1u);
  }
}

TEST(DialogTemplate, EveryTruncationIsRefused) {
  HMODULE program = GetModuleHandleW(nullptr);
  // One template of each form: 510 is extended and SMALL is classic.
  for (LPCWSTR name : {static_cast<LPCWSTR>(MAKEINTRESOURCEW(510)), static_cast<LPCWSTR>(u"SMALL")}) {
    auto bytes = resource_bytes(program, name, RT_DIALOG);
    // The whole template must parse first, so that the refusals below are due to the cut.
    ASSERT_TRUE(parse_dialog_template(bytes));
    for (size_t size = 0; size < bytes.size() - 1; ++size) {
      std::vector<BYTE> prefix(bytes.begin(), bytes.begin() + size);  // its own block: ASan sees overreads
      EXPECT_FALSE(parse_dialog_template(prefix)) << size;
    }
  }
}

// The largest single block the heap handed out while `work` ran, as the
// address sanitizer's allocator sees it; nullopt in a build without it.
#if defined(__SANITIZE_ADDRESS__)
#define KEMARO_WATCHES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEMARO_WATCHES_HEAP 1
#endif
#endif

#ifdef KEMARO_WATCHES_HEAP
}  // namespace
// The sanitizer runtime's hook for every block its allocator hands out.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
// The hooks stay installed after the measured work, so this flag limits the recording to it.
std::atomic<bool> watching_heap{false};
std::atomic<size_t> largest_block{0};

// Runs inside the allocator for every block, on whichever thread asks for one, so it uses only
// atomics and allocates nothing itself.
void note_block(const volatile void*, size_t size) {
  if (!watching_heap.load(std::memory_order_relaxed)) return;
  size_t seen = largest_block.load(std::memory_order_relaxed);
  // A failed exchange loads the present value into `seen`, so the loop tries again only while this
  // block is still the larger one.
  while (size > seen && !largest_block.compare_exchange_weak(seen, size)) {
  }
}
// Frees are of no interest, but the installer takes the two hooks as a pair.
void note_free(const volatile void*) {}
#endif

template <typename Work>
std::optional<size_t> largest_block_during(Work work) {
#ifdef KEMARO_WATCHES_HEAP
  // Static, so repeated calls with the same kind of work do not install the hooks again; a result
  // of 0 means they could not be installed.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_block, note_free) != 0;
  if (!installed) return std::nullopt;
  // Reset before the watching starts, so a larger block from an earlier run cannot count.
  largest_block = 0;
  watching_heap = true;
  work();
  watching_heap = false;
  return largest_block.load();
#else
  // The work still runs, so the caller can check its outcome without the measurement.
  work();
  return std::nullopt;
#endif
}

// A template as short as a header can be (24 bytes) whose item count claims
// far more items than it holds fails at the first missing item, having
// reserved nothing for the count.
TEST(DialogTemplate, ItemCountReservesNothingAhead) {
  for (WORD count : {WORD{1}, WORD{600}, WORD{65535}}) {
    SCOPED_TRACE(count);
    // A classic header takes 18 bytes, and the three zero WORDs after it stand for no menu, the
    // default class and an empty title, 24 in all. Nothing is left for an item.
    std::vector<BYTE> bytes(24, 0);
    const DWORD style = 0x80C80000;  // WS_POPUP | WS_CAPTION | WS_SYSMENU, no DS_SETFONT
    std::memcpy(bytes.data(), &style, 4);
    // The item count follows the style and the extended style, 4 bytes each.
    std::memcpy(bytes.data() + 8, &count, 2);
    bool parsed = true;
    auto largest = largest_block_during([&] { parsed = parse_dialog_template(bytes).has_value(); });
    EXPECT_FALSE(parsed);
    if (!largest) GTEST_SKIP() << "the heap is watched only in the sanitizer build";
    // Room reserved for 600 items would pass this limit at 7 bytes each, and for 65535 items at a
    // single byte each.
    EXPECT_LT(*largest, 4096u);
  }
}

// ---- rescomp as a program -------------------------------------------------

int run_rescomp(const fs::path& script, const fs::path& output, std::string* messages) {
  fs::path log = test_root() / "rescomp.log";
  // The paths stand in single quotes so that the shell leaves spaces in them alone; the tool's
  // messages go to the log through its error output.
  std::string command = (bin_dir() / "rescomp").string() + " -o '" + output.string() + "' '" + script.string() +
                        "' 2> '" + log.string() + "'";
  int status = std::system(command.c_str());
  if (messages) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    *messages = text.str();
  }
  // Gives the tool's exit code, or -1 when it did not exit by itself, for example when a signal
  // ended it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `rgba` holds four bytes for each pixel, row after row without gaps: a row stride of 0 lets
// libpng work it out from the width.
void write_png(const fs::path& file, int width, int height, const std::vector<BYTE>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr));
}

TEST(RescompTool, CompilesPngAndBmpPictures) {
  // A 2 x 1 PNG with a transparent pixel, and a 2 x 1 24-bit BMP.
  write_png(test_root() / "dot.png", 2, 1, {10, 20, 30, 255, 40, 50, 60, 0});
  // The sizes in the headers have to agree with the bytes: 14 + 40 + 8 = 62 for the file, pixels
  // from 54 on, and one row of 2 x 3 bytes padded to 8.
  const BYTE bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,              // file header
                      40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,  // info header
                      8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      1, 2, 3, 4, 5, 6, 0, 0};                                         // one row
  write_bytes(test_root() / "dot.bmp", bmp);
  std::ofstream(test_root() / "pictures.krc") << "1 BITMAP \"dot.png\"\n2 BITMAP \"dot.bmp\"\n3 ICON \"dot.png\"\n";
  std::string messages;
  ASSERT_EQ(run_rescomp(test_root() / "pictures.krc", test_root() / "pictures.xrs", &messages), 0) << messages;

  HMODULE module = LoadLibraryExW(kemaro::platform::to_utf16((test_root() / "pictures.xrs").string()).c_str(),
                                  nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  auto png = resource_bytes(module, MAKEINTRESOURCEW(1), RT_BITMAP);
  auto header = read_as<BITMAPINFOHEADER>(png);
  EXPECT_EQ(header.biBitCount, 32);  // it has alpha
  ASSERT_EQ(png.size(), 48u);
  // The PNG's red, green, blue, alpha are stored as blue, green, red, alpha, so 10, 20, 30, 255
  // becomes 30, 20, 10, 255. The transparent pixel keeps its colour.
  const BYTE pixels[] = {30, 20, 10, 255, 60, 50, 40, 0};
  EXPECT_TRUE(std::equal(std::begin(pixels), std::end(pixels), png.begin() + 40));
  auto dib = resource_bytes(module, MAKEINTRESOURCEW(2), RT_BITMAP);
  // A BMP file becomes a resource by losing its 14-byte file header; the rest is kept byte for
  // byte.
  EXPECT_EQ(std::vector<BYTE>(dib.begin(), dib.end()), std::vector<BYTE>(std::begin(bmp) + 14, std::end(bmp)));
  // The transparent pixel is set in the icon's AND mask.
  auto group = resource_bytes(module, MAKEINTRESOURCEW(3), RT_GROUP_ICON);
  auto entry = read_as<GRPICONDIRENTRY>(group, sizeof(GRPICONDIR));
  auto icon = resource_bytes(module, MAKEINTRESOURCEW(entry.nId), RT_ICON);
  // The header, one row of two 4-byte pixels, and one mask row padded to 4 bytes.
  ASSERT_EQ(icon.size(), 40u + 8u + 4u);
  // The mask starts after 40 + 8 bytes. The leftmost pixel is bit 7, so the transparent second one
  // is bit 6, which is 0x40.
  EXPECT_EQ(icon[48], 0x40);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(RescompTool, ReportsScriptFaultsWithTheirPlace) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"STRINGTABLE {\n  1 \"one\"\n  1 \"again\"\n}\n", "bad.krc:3:3: error: string 1 defined twice"},
      {"1 DIALOG 0, 0, 10, 10\n  STYLE WS_NOSUCH\n{ }\n", "bad.krc:2:9: error: unknown constant WS_NOSUCH"},
      {"5 BITMAP \"missing.png\"\n", "bad.krc:1:10: error: file not found: missing.png"},
      {"6 RCDATA { 300 }\n", "bad.krc:1:12: error: value does not fit in 1 bytes"},
      {"7 RCDATA { \"open\n", "bad.krc:1:12: error: unterminated string"},
      {"8 BITMAP \"bad.krc\"\n", "bad.krc:1:1: error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::ofstream(test_root() / "bad.krc") << c.script;
    std::string messages;
    EXPECT_EQ(run_rescomp(test_root() / "bad.krc", test_root() / "bad.xrs", &messages), 1);
    // Only a part is compared, since the text of the last case is left open after "error: ".
    EXPECT_THAT(messages, ::testing::HasSubstr(c.message));
    // A script with a fault must leave no module behind. The cases share one output name, so a
    // file written by any of them would show here.
    EXPECT_FALSE(fs::exists(test_root() / "bad.xrs"));
  }
}

}  // namespace
