// The favorites file on both sample printers: a favorite written to a file
// and read back into the real favorites store, and files from elsewhere
// (cut, grown, hand-edited, of another model) refused with the store left
// exactly as it was.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/profile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "favorites-file.h"
#include "favorites-list.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/legacy-ids.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-groups.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "paper-test-support.h"

using namespace ui_testing;
using namespace paper_testing;

namespace {

std::u16string TempFile(const char16_t* name) {
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::u16string(temp) + name;
}

std::string ReadAll(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

void WriteAll(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// With KEMARO_FAVORITE_SEEDS set, the files the export writes are kept
// there (the fuzz target's seeds are made this way).
void KeepAsSeed(const std::string& text, const std::string& name) {
  if (const char* directory = std::getenv("KEMARO_FAVORITE_SEEDS")) {
    const std::string path = std::string(directory) + "/" + name + ".ini";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
}

WORD Legacy(WORD id) {
  WORD legacy = 0;
  EXPECT_TRUE(MapCurrentIdToLegacy(id, &legacy)) << "setting " << id;
  return legacy;
}

class FavoritesFileTest : public PaperModelTest {
 protected:
  void SetUp() override {
    PaperModelTest::SetUp();
    printer_ = OpenModel();
    ASSERT_TRUE(printer_);
    model_ = ModelOpen(printer_);
    ASSERT_TRUE(model_);
    settings_.assign(FULL_SETTINGS_BUFFER_BYTES, 0);
    data_.assign(PRINTER_DATA_BLOCK_BYTES, 0);
    ASSERT_TRUE(ReadPrinterDataBlock(printer_, data_.data(), model_));
    std::u16string name(GetParam().printer);
    ASSERT_TRUE(InitDefaultSettings(model_, Dm(settings_), data_.data(), name.c_str()));
    WORD kind = 0, options = 0, error = 0;
    LPCWSTR featureName = nullptr;
    DddRecord* feature = nullptr;
    ASSERT_TRUE(ModelGetFeature(model_, FAVORITES_FEATURE, &kind, &options, &featureName, &feature, &error));
    if (feature) ModelReleaseRecord(feature);
    capacity_ = static_cast<WORD>(options + 23);
    std::vector<WORD> order(capacity_, 0);
    WORD selected = 0;
    ASSERT_TRUE(StorePredefinedFavorites(printer_, model_, name.c_str(), order.data(), &selected, capacity_));
    path_ = TempFile(u"favorite-test.ini");
  }
  void TearDown() override {
    if (model_) ModelClose(model_);
    DeleteFileW(path_.c_str());
    PaperModelTest::TearDown();
  }

  FavoriteFileContext Context() {
    return FavoriteFileContext{printer_, model_, Dm(settings_), data_.data(), capacity_, nullptr, 0};
  }

  std::vector<WORD> Order() {
    std::vector<WORD> order(capacity_ + 1, 0);
    ReadFavoriteIndex(printer_, order.data(), capacity_);
    return order;
  }

  // Stores `settings` as a user favorite in the lowest free slot and puts it
  // first in the order list: its slot.
  WORD StoreUserFavorite(std::vector<BYTE>& settings, const char16_t* name, const char16_t* comment) {
    std::vector<WORD> order = Order();
    WORD slot = 1;
    while (std::find(order.begin(), order.end(), slot) != order.end()) ++slot;
    const DWORD flag = 1;
    EXPECT_TRUE(WriteFavorite(printer_, slot, Dm(settings), name, comment, &flag));
    order.insert(order.begin(), slot);
    order.resize(capacity_);
    EXPECT_TRUE(WriteFavoriteIndex(printer_, order.data(), capacity_));
    return slot;
  }

  std::vector<BYTE> Defaults() {
    std::vector<BYTE> defaults(FULL_SETTINGS_BUFFER_BYTES, 0);
    WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
    DWORD flag = 0;
    EXPECT_TRUE(ReadFavorite(printer_, Dm(settings_), data_.data(), FAVORITE_DEFAULTS_SLOT, Dm(defaults), n, c,
                             &flag, capacity_));
    return defaults;
  }

  LONG Number(std::vector<BYTE>& settings, WORD id) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    EXPECT_EQ(DeviceDataGetValue(id, Dm(settings), data_.data(), &type, &length, &slot), DEVICE_DATA_OK) << id;
    return ReadTypedInt(type, &slot);
  }
  void SetNumber(std::vector<BYTE>& settings, WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, Dm(settings), data_.data(), &type, &length, &slot), DEVICE_DATA_OK) << id;
    ASSERT_TRUE(StoreTypedValue(type, &slot, &value));
    ASSERT_EQ(DeviceDataSetValue(id, Dm(settings), data_.data(), type, SettingValueSize(&slot, type, -1), &slot),
              DEVICE_DATA_OK)
        << id;
  }

  // What a user can see of the store: the order list, and per slot its
  // name, comment, flag, settings and margin count; for the slots of the
  // order list and the two after them (an import takes the lowest free one).
  std::string StoreState() {
    std::string state;
    WORD last = 0;
    for (WORD slot : Order()) {
      state += std::to_string(slot) + ",";
      last = std::max(last, slot);
    }
    for (WORD slot = 1; slot <= std::min<WORD>(capacity_, last + 2); ++slot) {
      std::vector<BYTE> settings(FULL_SETTINGS_BUFFER_BYTES, 0);
      WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
      DWORD flag = 0;
      const BOOL read =
          ReadFavorite(printer_, Dm(settings_), data_.data(), slot, Dm(settings), n, c, &flag, capacity_);
      state += "|" + std::to_string(slot) + ":" + std::to_string(read);
      if (read) {
        state += std::string(n, n + lstrlenW(n)) + "/" + std::string(c, c + lstrlenW(c)) + "/" + std::to_string(flag);
        state += "/" + std::to_string(std::hash<std::string>{}(std::string(settings.begin(), settings.end())));
      }
      state += "/m" + std::to_string(ReadFavoriteMarginCount(printer_, slot));
    }
    return state;
  }

  HANDLE printer_ = nullptr;
  ModelHandle* model_ = nullptr;
  std::vector<BYTE> settings_, data_;
  WORD capacity_ = 0;
  std::u16string path_;
};

// A favorite that changes the paper, carries a comment of three lines (one
// of them empty) and margins of its own goes out to a file and comes back
// as a new user favorite with the same settings, comment and margins, in a
// slot of its own.
TEST_P(FavoritesFileTest, AnExportedFavoriteImportsAsTheSameFavorite) {
  std::vector<BYTE> favorite = Defaults();
  SetNumber(favorite, 8, 11);  // A5
  SetNumber(favorite, 7, 2);  // landscape
  SetNumber(favorite, 387, 1);
  const char16_t comment[] = u"first line\r\n\r\nthird line";
  const WORD slot = StoreUserFavorite(favorite, u"Office A4", comment);
  const LONG margins[4] = {50, 50, 60, -40};
  ASSERT_TRUE(WriteFavoriteMargin(printer_, slot, MARGIN_ORDER_2, u"9", margins));
  ASSERT_TRUE(WriteFavoriteMarginCount(printer_, slot, 1));

  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Office A4", comment, slot, path_.c_str()));
  const std::string text = ReadAll(path_);
  KeepAsSeed(text, std::string(GetParam().stem) + "-office-a4");
  EXPECT_NE(text.find("Model Name="), std::string::npos) << text;
  EXPECT_NE(text.find("Sel Name=Office A4"), std::string::npos) << text;
  EXPECT_NE(text.find("String2=\r\n"), std::string::npos) << "the empty line is written as an empty key\n" << text;
  EXPECT_NE(text.find("Num=3"), std::string::npos) << text;
  EXPECT_NE(text.find("[" + std::to_string(Legacy(8)) + "]"), std::string::npos) << text;
  EXPECT_NE(text.find("9=L50,R50,T60,B-40"), std::string::npos) << text;
  EXPECT_EQ(text.find("[" + std::to_string(Legacy(1)) + "]"), std::string::npos) << "no device name";

  std::vector<BYTE> read(FULL_SETTINGS_BUFFER_BYTES, 0);
  WCHAR name[FAVORITE_FILE_NAME_CHARS] = {}, readComment[FAVORITE_FILE_COMMENT_CHARS] = {};
  WORD newSlot = 0;
  ASSERT_TRUE(ReadFavoriteFileInto(Context(), path_.c_str(), Dm(read), name, readComment, &newSlot));
  EXPECT_EQ(std::u16string(name), u"Office A4");
  EXPECT_EQ(std::u16string(readComment), comment);
  EXPECT_NE(newSlot, slot);
  const std::vector<WORD> order = Order();
  EXPECT_EQ(std::find(order.begin(), order.end(), newSlot), order.end()) << "the slot was free in the order list";

  std::vector<BYTE> stored(FULL_SETTINGS_BUFFER_BYTES, 0);
  WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
  DWORD flag = 0;
  ASSERT_TRUE(ReadFavorite(printer_, Dm(settings_), data_.data(), newSlot, Dm(stored), n, c, &flag, capacity_));
  EXPECT_EQ(flag, 1u) << "an imported favorite is the user's";
  EXPECT_EQ(Number(stored, 8), 11);
  EXPECT_EQ(Number(stored, 7), 2);
  EXPECT_EQ(Number(stored, 387), 1);
  ASSERT_EQ(ReadFavoriteMarginCount(printer_, newSlot), 1u);
  HKEY key = nullptr;
  ASSERT_TRUE(OpenFavoriteMarginKey(printer_, &key, newSlot));
  LONG back[4] = {};
  EXPECT_TRUE(ReadRegistryValue(key, u"9", MARGIN_ORDER_2, back));
  RegCloseKey(key);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], margins[i]) << i;
}

// The driver's defaults carry nothing but the header and the comment; an
// empty comment is one empty line and reads back empty. A stamp setting
// goes out only while the favorite names a stamp.
TEST_P(FavoritesFileTest, OnlyWhatDiffersFromTheDefaultsIsWritten) {
  std::vector<BYTE> favorite = Defaults();
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Plain", u"", 1, path_.c_str()));
  std::string text = ReadAll(path_);
  size_t sections = 0;
  for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) ++sections;
  EXPECT_EQ(sections, 2u) << text;
  EXPECT_NE(text.find("Size=1"), std::string::npos) << text;
  EXPECT_NE(text.find("Num=1"), std::string::npos) << text;
  WCHAR comment[FAVORITE_FILE_COMMENT_CHARS] = {u'x'};
  EXPECT_TRUE(CheckFavoriteFile(Context(), path_.c_str(), nullptr, nullptr, comment, nullptr));
  EXPECT_EQ(comment[0], 0);

  SetNumber(favorite, 306, Number(favorite, 306) + 2);  // the stamp's size, without a stamp
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Plain", u"", 1, path_.c_str()));
  text = ReadAll(path_);
  EXPECT_EQ(text.find("[" + std::to_string(Legacy(306)) + "]"), std::string::npos) << text;
  ASSERT_EQ(SetSettingAs(Dm(favorite), data_.data(), 297, SETTING_TYPE_TEXT, u"Draft"), 0);
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Plain", u"", 1, path_.c_str()));
  text = ReadAll(path_);
  KeepAsSeed(text, std::string(GetParam().stem) + "-stamp");
  EXPECT_NE(text.find("[" + std::to_string(Legacy(306)) + "]"), std::string::npos) << text;
}

// A NUL inside a comment line ends that line, not the comment: the lines
// after it still come in.
TEST_P(FavoritesFileTest, ANulEndsACommentLineAndKeepsTheLinesAfterIt) {
  const char16_t comment[] = u"first line\r\nsecond line";
  std::vector<BYTE> favorite = Defaults();
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Nul", comment, 1, path_.c_str()));
  std::string text = ReadAll(path_);
  const size_t at = text.find("String1=first line");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 18, std::string("String1=first\0 line", 20));
  WriteAll(path_, text);
  WCHAR name[FAVORITE_FILE_NAME_CHARS] = {}, readComment[FAVORITE_FILE_COMMENT_CHARS] = {};
  WORD slot = 0;
  ASSERT_TRUE(ReadFavoriteFileInto(Context(), path_.c_str(), nullptr, name, readComment, &slot));
  EXPECT_EQ(std::u16string(readComment), u"first\r\nsecond line");
}

// Files from elsewhere: each is refused and the store is as it was, the
// margins of the slot the import would have taken included.
TEST_P(FavoritesFileTest, HostileFilesAreRefusedAndChangeNothing) {
  std::vector<BYTE> favorite = Defaults();
  SetNumber(favorite, 8, 11);  // A5
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Good", u"fine", 1, path_.c_str()));
  const std::string good = ReadAll(path_);
  ASSERT_TRUE(CheckFavoriteFile(Context(), path_.c_str(), nullptr, nullptr, nullptr, nullptr)) << good;

  // A free slot with margins left from an earlier favorite.
  std::vector<WORD> order = Order();
  WORD freeSlot = 1;
  while (std::find(order.begin(), order.end(), freeSlot) != order.end()) ++freeSlot;
  const LONG old[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WriteFavoriteMargin(printer_, freeSlot, MARGIN_ORDER_1, u"9", old));
  ASSERT_TRUE(WriteFavoriteMarginCount(printer_, freeSlot, 1));

  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  auto section = [&](WORD id, const std::string& data) {
    return good + "[" + std::to_string(Legacy(id)) + "]\r\nData=" + data + "\r\n";
  };
  // A setting of the printer data block (place 2), which never travels.
  WORD printerDataId = 0;
  for (DWORD group = 0; group < SETTING_GROUP_COUNT && !printerDataId; ++group) {
    WORD place = 0, legacy = 0;
    if (!GetSettingGroupPlace(group, &place) || place != 2) continue;
    for (DWORD i = 0; !printerDataId; ++i) {
      const WORD id = GetSettingGroupId(group, i);
      if (!id) break;
      if (MapCurrentIdToLegacy(id, &legacy)) printerDataId = id;
    }
  }
  ASSERT_NE(printerDataId, 0);
  // Sections after the margins are never read, but a list of names that
  // does not fit its buffer is refused as a whole.
  std::string many = good + "[Paper Margin]\r\n";
  for (int i = 0; i < 400; ++i) many += "[extra" + std::to_string(i) + "]\r\n";
  const std::string paper = "[" + std::to_string(Legacy(8)) + "]";
  std::string reordered = good;
  {
    const size_t at = reordered.find(paper);
    ASSERT_NE(at, std::string::npos);
    reordered = reordered.substr(at) + "\r\n" + reordered.substr(0, at);
  }
  std::string pin = good + "[" + std::to_string(Legacy(5130)) + "]\r\nSize=5\r\nString1=1234\r\nNum=1\r\n";

  struct Case {
    const char* name;
    std::string text;
  } const cases[] = {
      {"cut inside the comment", good.substr(0, good.find("Num="))},
      {"no header", replace("[Header]", "[Heading]")},
      {"another model", replace("Model Name=", "Model Name=X")},
      {"no name", replace("Sel Name=Good", "Sel Name=")},
      {"a name of NULs", replace("Sel Name=Good", std::string("Sel Name=\0\0\0Good", 16))},
      {"a name too long", replace("Sel Name=Good", "Sel Name=" + std::string(40, 'n'))},
      {"a version that is no number", replace("DDMVersion=", "DDMVersion=x")},
      {"a comment longer than its size", replace("String1=fine", "String1=" + std::string(50, 'c'))},
      {"a comment size beyond any text", replace("Size=5", "Size=999999")},
      {"no comment lines", replace("Num=1", "Num=0")},
      {"a value of eleven digits", replace("Data=11", "Data=99999999999")},
      {"a value too wide for its type", section(7, "70000")},
      {"a paper the model does not have", replace("Data=11", "Data=12345")},
      {"a value that is no number", replace("Data=11", "Data=9x")},
      {"the device name", good + "[" + std::to_string(Legacy(1)) + "]\r\nSize=2\r\nString1=X\r\nNum=1\r\n"},
      {"the fax file", good + "[" + std::to_string(Legacy(374)) + "]\r\nSize=2\r\nString1=X\r\nNum=1\r\n"},
      {"the selected favorite", section(442, "0")},
      {"a margin of the margin tail", section(1825, "10")},
      {"a printer data setting", section(printerDataId, "1")},
      {"a box code", pin},
      {"a section that is no number", good + "[abc]\r\nData=1\r\n"},
      {"a number no setting has", good + "[65000]\r\nData=1\r\n"},
      {"a setting section first", reordered},
      {"too many sections", many},
      {"a margin without its numbers", good + "[Paper Margin]\r\n9=Lx,R1,T2,B3\r\n"},
      {"a margin of no paper code", good + "[Paper Margin]\r\nA4=L1,R1,T2,B3\r\n"},
      {"a margin of eleven digits", good + "[Paper Margin]\r\n9=L1,R1,T2,B99999999999\r\n"},
      {"an empty file", ""},
  };
  const std::string before = StoreState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path_, c.text);
    WORD slot = 0;
    EXPECT_FALSE(ReadFavoriteFileInto(Context(), path_.c_str(), nullptr, nullptr, nullptr, &slot)) << c.text;
    EXPECT_EQ(StoreState(), before);
  }
  // And the good file is taken into that free slot.
  WriteAll(path_, good);
  WORD slot = 0;
  EXPECT_TRUE(ReadFavoriteFileInto(Context(), path_.c_str(), nullptr, nullptr, nullptr, &slot));
  EXPECT_EQ(slot, freeSlot);
  EXPECT_EQ(ReadFavoriteMarginCount(printer_, slot), 0u) << "the slot's old margins are gone with the import";
}

// The slot taken is free among the manage dialog's rows as well as in the
// stored order; with every slot taken nothing is stored.
TEST_P(FavoritesFileTest, TheSlotIsFreeInTheRowsAndTheStoredOrder) {
  std::vector<BYTE> favorite = Defaults();
  ASSERT_TRUE(WriteFavoriteFileFrom(Context(), Dm(favorite), u"Rows", u"", 1, path_.c_str()));
  std::vector<WORD> order = Order();
  WORD firstFree = 1;
  while (std::find(order.begin(), order.end(), firstFree) != order.end()) ++firstFree;
  // A row just imported in the same dialog, not yet in the stored order.
  const WORD rows[] = {firstFree};
  FavoriteFileContext context = Context();
  context.rowSlots = rows;
  context.rowCount = 1;
  WORD slot = 0;
  ASSERT_TRUE(ReadFavoriteFileInto(context, path_.c_str(), nullptr, nullptr, nullptr, &slot));
  EXPECT_GT(slot, firstFree);
  EXPECT_EQ(std::find(order.begin(), order.end(), slot), order.end());

  std::vector<WORD> all(capacity_);
  for (WORD i = 0; i < capacity_; ++i) all[i] = static_cast<WORD>(i + 1);
  context.rowSlots = all.data();
  context.rowCount = capacity_;
  const std::string before = StoreState();
  EXPECT_FALSE(ReadFavoriteFileInto(context, path_.c_str(), nullptr, nullptr, nullptr, &slot));
  EXPECT_EQ(StoreState(), before);
}

TEST(FavoriteMarginValue, TakesEachLetterUpToTheNextComma) {
  struct Case {
    const char16_t* value;
    WCHAR letter;
    BOOL ok;
    LONG number;
  } const cases[] = {
      {u"L50,R50,T60,B40", u'L', TRUE, 50},   {u"L50,R50,T60,B40", u'B', TRUE, 40},
      {u"L50,R-5,T60,B40", u'R', TRUE, -5},   {u"L50,R50,T60", u'B', FALSE, 0},
      {u"L,R50,T60,B40", u'L', FALSE, 0},     {u"L5 0,R50,T60,B40", u'L', FALSE, 0},
      {u"L99999999999,R1", u'L', FALSE, 0},   {u"L2147483648,R1", u'L', FALSE, 0},
  };
  for (const auto& c : cases) {
    LONG out = 0;
    EXPECT_EQ(ParseMarginValue(c.value, c.letter, &out), c.ok) << std::string(c.value, c.value + lstrlenW(c.value));
    if (c.ok) EXPECT_EQ(out, c.number);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FavoritesFileTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

}  // namespace
