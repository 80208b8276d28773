// Favorites: the model's predefined favorites, slots of settings with their
// names, the order list, a favorite of another model, and the margins a
// favorite carries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/favorites-store.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "store-fixture.h"

using store_testing::PlainModel;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

// Number of WORDs in the order lists these tests pass. The same capacity goes to ReadFavorite,
// which may have to rebuild the predefined favorites and their list.
constexpr WORD kCapacity = 26;

// Owns one full settings buffer for the length of a scope. Copying is deleted because two owners
// would free the same block.
class Settings {
 public:
  Settings() : block_(AllocSettingsBuffer(SETTINGS_KIND_FULL)) {}
  ~Settings() { FreeSettingsBuffer(block_); }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  PDEVMODEW get() const { return block_; }
  // Reads a setting as a number whatever its stored type: DeviceDataGetValue fills `slot` and
  // reports the type, and ReadTypedInt then takes the value out by that type.
  LONG Number(WORD id) const {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    EXPECT_EQ(DeviceDataGetValue(id, block_, nullptr, &type, &length, &slot), DEVICE_DATA_OK) << id;
    return ReadTypedInt(type, &slot);
  }

 private:
  PDEVMODEW block_;
};

class Favorites : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ModelOpen(printer_.handle());
    ASSERT_NE(model_, nullptr);
    // Gives the current settings the name "Sample". Favorites written from copies of them carry
    // that name, which ReadFavorite compares with the settings passed to it.
    InitDefaultSettings(model_, current_.get(), nullptr, u"Sample");
  }
  void TearDown() override { ModelClose(model_); }

  // Declared before the model, which is opened from its handle. TearDown closes the model before
  // the members are destroyed, so the printer outlives it.
  TestPrinter printer_{u"Sample", SampleModel("VK4800QX")};
  ModelHandle* model_ = nullptr;
  Settings current_;
};

TEST_F(Favorites, TheModelPredefinesAllButItsLastOption) {
  std::array<WORD, kCapacity> index{};
  // The filler isn't a slot number these tests use, so the 0 expected in index[3] must have been
  // written as the end of the list.
  index.fill(0xEEEE);
  WORD selected = 9;
  ASSERT_TRUE(StorePredefinedFavorites(printer_.handle(), model_, u"Sample", index.data(), &selected, kCapacity));
  EXPECT_EQ(index[0], 1);
  EXPECT_EQ(index[1], 2);
  EXPECT_EQ(index[2], 3);
  EXPECT_EQ(index[3], 0);
  EXPECT_EQ(selected, 0);

  // Reads the list again from the printer, to show that it was stored and not just handed back to
  // the caller.
  std::array<WORD, kCapacity> stored{};
  ASSERT_TRUE(ReadFavoriteIndex(printer_.handle(), stored.data(), kCapacity));
  EXPECT_EQ(stored[0], 1);
  EXPECT_EQ(stored[1], 2);
  EXPECT_EQ(stored[2], 3);
  EXPECT_EQ(stored[3], 0);

  WCHAR name[FAVORITE_NAME_CHARS], comment[FAVORITE_COMMENT_CHARS];
  // Starts at a value other than 0, so that the 0 expected below proves the flag was read.
  DWORD flag = 7;
  // Slot 2 is the last-used favorite, the driver's defaults until a sheet is closed with OK.
  ASSERT_TRUE(ReadFavorite(printer_.handle(), nullptr, nullptr, 2, nullptr, name, nullptr, &flag, kCapacity));
  EXPECT_EQ(std::u16string(name), u"Last Used Settings");
  EXPECT_EQ(flag, 0u);
  Settings booklet;
  ASSERT_TRUE(ReadFavorite(printer_.handle(), current_.get(), nullptr, 3, booklet.get(), name, comment, &flag,
                           kCapacity));
  EXPECT_EQ(std::u16string(name), u"Two-sided Booklet");
  EXPECT_EQ(std::u16string(comment), u"A4 sheets folded into a booklet");
  EXPECT_EQ(flag, 0u);
  // These numbers come from the favorite's own settings, read into `booklet`; current_ is passed
  // only as the settings in use.
  EXPECT_EQ(booklet.Number(8), 9);
  EXPECT_EQ(booklet.Number(16), 3);
  EXPECT_EQ(booklet.Number(321), 2);

  ASSERT_TRUE(ReadFavorite(printer_.handle(), nullptr, nullptr, 1, nullptr, name, nullptr, nullptr, kCapacity));
  EXPECT_EQ(std::u16string(name), u"Driver Defaults");
  EXPECT_FALSE(ReadFavorite(printer_.handle(), nullptr, nullptr, 4, nullptr, name, nullptr, nullptr, kCapacity));
}

TEST_F(Favorites, AreWrittenAndReadBackPartByPart) {
  Settings mine;
  CopySettingsBuffer(mine.get(), current_.get(), SETTINGS_KIND_FULL);
  ASSERT_EQ(SetSettingAs(mine.get(), nullptr, 16, SETTING_TYPE_SHORT, 2), 0);
  const DWORD flag = 1;
  // Writes all four parts of slot 5. In the rename that follows, null stands for the settings, the
  // comment and the flag, and each null leaves its stored part alone, so "My own", 1 and the
  // settings must survive.
  ASSERT_TRUE(WriteFavorite(printer_.handle(), 5, mine.get(), u"Mine", u"My own", &flag));
  // A rename leaves the settings alone.
  ASSERT_TRUE(WriteFavorite(printer_.handle(), 5, nullptr, u"Renamed", nullptr, nullptr));

  Settings read;
  WCHAR name[FAVORITE_NAME_CHARS], comment[FAVORITE_COMMENT_CHARS];
  DWORD readFlag = 0;
  ASSERT_TRUE(ReadFavorite(printer_.handle(), current_.get(), nullptr, 5, read.get(), name, comment, &readFlag,
                           kCapacity));
  EXPECT_EQ(std::u16string(name), u"Renamed");
  EXPECT_EQ(std::u16string(comment), u"My own");
  EXPECT_EQ(readFlag, 1u);
  EXPECT_EQ(read.Number(16), 2);
  // Compares the first DRIVER_DEVMODE_BYTES byte for byte, so a change in a setting other than 16
  // shows up too.
  EXPECT_EQ(std::memcmp(read.get(), mine.get(), DRIVER_DEVMODE_BYTES), 0);
}

TEST_F(Favorites, AColourFavoriteGetsThePublicColourField) {
  Settings colour;
  CopySettingsBuffer(colour.get(), current_.get(), SETTINGS_KIND_FULL);
  ASSERT_EQ(SetSettingAs(colour.get(), nullptr, 345, SETTING_TYPE_BYTE, 1), 0);
  ASSERT_EQ(SetSettingAs(colour.get(), nullptr, 15, SETTING_TYPE_SHORT, 2), 0);
  ASSERT_TRUE(WriteFavorite(printer_.handle(), 6, colour.get(), nullptr, nullptr, nullptr));
  // The check reads the caller's buffer, not the stored favorite: WriteFavorite itself has turned
  // setting 15 from 2 into 1. The settings argument is thus changed by the call, and a caller who
  // needs the old value must pass a copy.
  EXPECT_EQ(colour.Number(15), 1);
}

TEST_F(Favorites, AUserFavoriteOfAnotherModelIsRefusedUntouched) {
  Settings other;
  CopySettingsBuffer(other.get(), current_.get(), SETTINGS_KIND_FULL);
  // The flag decides what happens when the names differ: a favorite with 1 belongs to the user and
  // is refused, one with 0 belongs to the model and may be rebuilt.
  const DWORD userFlag = 1;
  ASSERT_TRUE(WriteFavorite(printer_.handle(), 4, other.get(), u"Mine", u"", &userFlag));

  Settings elsewhere;
  CopySettingsBuffer(elsewhere.get(), current_.get(), SETTINGS_KIND_FULL);
  // Setting 259 holds the name that is compared. Changing it here makes slot 4, written under
  // "Sample", a favorite of another model.
  ASSERT_EQ(SetSettingAs(elsewhere.get(), nullptr, 259, SETTING_TYPE_TEXT, u"Another Model"), 0);
  Settings read;
  EXPECT_FALSE(ReadFavorite(printer_.handle(), elsewhere.get(), nullptr, 4, read.get(), nullptr, nullptr, nullptr,
                            kCapacity));
  std::array<WORD, kCapacity> index{};
  // No order list was written in this test, so finding one would mean that the refused read had
  // rebuilt the favorites.
  EXPECT_FALSE(ReadFavoriteIndex(printer_.handle(), index.data(), kCapacity));  // nothing was rebuilt

  // A favorite of the model itself (flag 0) is rebuilt for the other name.
  const DWORD modelFlag = 0;
  // Changes the flag alone, from 1 to 0; the settings in slot 4 still carry the old name.
  ASSERT_TRUE(WriteFavorite(printer_.handle(), 4, nullptr, nullptr, nullptr, &modelFlag));
  EXPECT_TRUE(ReadFavorite(printer_.handle(), elsewhere.get(), nullptr, 4, read.get(), nullptr, nullptr, nullptr,
                           kCapacity));
  // The rebuild also stores the order list, which makes this call succeed where the same call
  // failed above.
  EXPECT_TRUE(ReadFavoriteIndex(printer_.handle(), index.data(), kCapacity));
  EXPECT_EQ(index[0], 1);
}

TEST_F(Favorites, TheOrderListKeepsItsCapacity) {
  const std::array<WORD, 4> order{3, 1, 2, 0};
  ASSERT_TRUE(WriteFavoriteIndex(printer_.handle(), order.data(), 4));
  // A buffer shorter than the list gets the first entries and the read still succeeds. It then
  // holds no closing 0, so the caller must stop at the capacity.
  std::array<WORD, 2> shorter{};
  ASSERT_TRUE(ReadFavoriteIndex(printer_.handle(), shorter.data(), 2));
  EXPECT_EQ(shorter[0], 3);
  EXPECT_EQ(shorter[1], 1);
  std::array<WORD, 8> longer{};
  // Filled with 9 so that the zeros can be told apart: longer[3] is the stored end mark, and the
  // entries after it must be cleared by the read.
  longer.fill(9);
  ASSERT_TRUE(ReadFavoriteIndex(printer_.handle(), longer.data(), 8));
  EXPECT_EQ(longer[2], 2);
  EXPECT_EQ(longer[3], 0);
  EXPECT_EQ(longer[7], 0);
  // A null list is accepted in both directions and counts as success.
  EXPECT_TRUE(WriteFavoriteIndex(printer_.handle(), nullptr, 4));
  EXPECT_TRUE(ReadFavoriteIndex(printer_.handle(), nullptr, 4));
}

TEST_F(Favorites, CarryTheMarginsThatDifferFromTheDefaults) {
  // The table is a copy in memory: the new entry reaches the printer through SaveMarginTable, and
  // the table is freed separately afterwards.
  PaperMarginTable* table = ReadMarginTable(printer_.handle());
  const std::array<LONG, 4> a4{10, 20, 30, 40};
  PutMarginTableEntry(printer_.handle(), table, 9, a4.data());
  ASSERT_EQ(SaveMarginTable(printer_.handle(), table), MARGIN_OK);
  FreeMarginTable(table);

  ASSERT_TRUE(CopyFavoriteMargins(printer_.handle(), model_, FALSE, 3, MARGIN_ORDER_1));
  // Only paper 9 was changed, so the favorite carries one entry and not the whole table.
  EXPECT_EQ(ReadFavoriteMarginCount(printer_.handle(), 3), 1u);
  HKEY key = nullptr;
  ASSERT_TRUE(OpenFavoriteMarginKey(printer_.handle(), &key, 3));
  WCHAR name[FAVORITE_MARGIN_NAME_CHARS];
  std::array<LONG, 4> margins{};
  // Reads by position, and the value's name gives the paper. MARGIN_ORDER_1 returns the table's
  // {10, 20, 30, 40} with the last two swapped; MARGIN_ORDER_2, used below, returns it with the
  // two halves swapped.
  ASSERT_TRUE(ReadRegistryValueAt(key, 0, name, MARGIN_ORDER_1, margins.data()));
  EXPECT_EQ(std::u16string(name), u"9");
  EXPECT_EQ(margins, (std::array<LONG, 4>{10, 20, 40, 30}));
  EXPECT_FALSE(ReadRegistryValueAt(key, 1, name, MARGIN_ORDER_1, margins.data()));
  ASSERT_TRUE(ReadRegistryValue(key, u"9", MARGIN_ORDER_2, margins.data()));
  EXPECT_EQ(margins, (std::array<LONG, 4>{30, 40, 10, 20}));
  EXPECT_FALSE(ReadRegistryValue(key, u"Num", MARGIN_ORDER_2, margins.data()));
  RegCloseKey(key);

  const std::array<LONG, 4> letter{1, 2, 3, 4};
  ASSERT_TRUE(WriteFavoriteMargin(printer_.handle(), 3, MARGIN_ORDER_2, u"1", letter.data()));
  // The count is a number with its own writer, set here to 2 for the entries "9" and "1". Code
  // that adds a margin should write the count as well.
  ASSERT_TRUE(WriteFavoriteMarginCount(printer_.handle(), 3, 2));
  EXPECT_EQ(ReadFavoriteMarginCount(printer_.handle(), 3), 2u);
  EXPECT_TRUE(DeleteFavoriteMargins(printer_.handle(), 3));
  EXPECT_EQ(ReadFavoriteMarginCount(printer_.handle(), 3), 0u);
}

TEST(FavoritesOfAPlainModel, AModelWithOneOptionPredefinesNone) {
  TestPrinter printer(u"Plain", PlainModel());
  ModelHandle* model = ModelOpen(printer.handle());
  ASSERT_NE(model, nullptr);
  std::array<WORD, kCapacity> index{};
  index.fill(0xEEEE);
  WORD selected = 5;
  // With a single option, all but the last leaves nothing to store. The call still succeeds, sets
  // `selected` to 0 and writes an empty list.
  EXPECT_TRUE(StorePredefinedFavorites(printer.handle(), model, u"Plain", index.data(), &selected, kCapacity));
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(selected, 0);
  std::array<WORD, kCapacity> stored{};
  stored.fill(9);
  // An empty list that was stored reads back as success, whereas a list that was never written
  // makes the read fail. A caller can tell the two apart.
  ASSERT_TRUE(ReadFavoriteIndex(printer.handle(), stored.data(), kCapacity));
  EXPECT_EQ(stored[0], 0);
  WCHAR name[FAVORITE_NAME_CHARS];
  EXPECT_FALSE(ReadFavorite(printer.handle(), nullptr, nullptr, 1, nullptr, name, nullptr, nullptr, kCapacity));
  ModelClose(model);
}

}  // namespace
