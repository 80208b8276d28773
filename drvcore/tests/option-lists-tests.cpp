// Option item lists built from the sample model: every list kind of its
// features, the items' values, texts and icons, and the custom size text of
// a tray's paper list.
#include <gtest/gtest.h>

#include <vector>

#include "core-fixture.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/option-items.h"
#include "model-fixture.h"

using namespace model_testing;

namespace {

// Fills option item lists from a sample model and checks their kinds, values, texts, icons and
// custom paper size text. ListOwner gives a test one zero-filled list and frees it at the end of
// the scope, also when a fatal assertion returns early. The fixture opens the model anew for each
// test, and Build fills the head of the list before its items. The last test passes settings and
// pointers for which the fill calls must report 0 or false.
struct ListOwner {
  OptionItemList* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
  ~ListOwner() { ItemListFree(list); }
};

class SampleLists : public ::testing::Test {
 protected:
  // Opened while the fixture is constructed, so a failed open is reported in SetUp, whose fatal
  // assertion keeps the test body from running.
  OpenModel model_{Sample("VK4800QX.DDD")};
  void SetUp() override { ASSERT_EQ(model_.status(), DDD_OK); }

  // A list of the setting, head and items from the model.
  void Build(ListOwner& owner, WORD setting) {
    // A fatal assertion here returns from Build alone; the calling test goes on with the list as
    // it stands.
    ASSERT_EQ(ItemListFillHead(model_.get(), setting, nullptr, owner.list, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(ItemListFillModelItems(model_.get(), owner.list, nullptr));
  }
};

TEST_F(SampleLists, EveryListKindOfTheModelsFeatures) {
  struct Row {
    WORD setting;
    WORD kind;
    const char* name;
    WORD valueType;
    std::vector<int> values;
    std::vector<const char*> texts;
  };
  const Row rows[] = {
      {18, 1, "Collate", DDD_TYPE_SHORT, {1, 0}, {"On", "Off"}},
      {7, 2, "Orientation", DDD_TYPE_SHORT, {1, 2}, {"Portrait", "Landscape"}},
      {5137, 3, "Model Family", DDD_TYPE_USHORT, {0x4800}, {"4800 series"}},
      {12, 4, "Copies", DDD_TYPE_SHORT, {1, 999}, {"Minimum", "Maximum"}},
      {13, 5, "Paper Source", DDD_TYPE_SHORT, {7, 1, 3, 269, 4},
       {"Automatically Select", "Tray 1", "Tray 2", "Tray 3 (optional)", "Bypass Tray"}},
      // A text length range: two numbers and an item without value.
      {5174, 6, "User ID", DDD_TYPE_USHORT, {0, 31, 0}, {"Shortest", "Longest", "Default"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    ListOwner owner;
    Build(owner, row.setting);
    OptionItemList* list = owner.list;
    EXPECT_EQ(list->settingId, row.setting);
    EXPECT_EQ(ItemListGetType(list), row.kind);
    EXPECT_EQ(Narrow(list->text), row.name);
    EXPECT_EQ(list->valueType, row.valueType);
    // This check has to be fatal: the loop indexes row.values and row.texts by the list's length,
    // so a longer list would read past their ends.
    ASSERT_EQ(ItemListCount(list), static_cast<LONG>(row.values.size()));
    for (LONG i = 0; i < ItemListCount(list); ++i) {
      // Both sides are cut to 16 bits, so 0x4800 compares alike whatever the sign or upper bits of
      // the stored value.
      EXPECT_EQ(static_cast<WORD>(ItemListGet(list, i)->value), static_cast<WORD>(row.values[i])) << i;
      EXPECT_EQ(Narrow(ItemListGetText(list, i)), row.texts[i]) << i;
    }
  }
}

TEST_F(SampleLists, OptionsWithPicturesGetIconsThatDraw) {
  ListOwner owner;
  Build(owner, 7);
  HICON portrait = ItemListGetIcon(owner.list, 0);
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(ItemListGetIcon(owner.list, 1), nullptr);
  // Three colours: a 4-bit picture, so no palette.
  EXPECT_EQ(ItemListGetData(owner.list, 0), nullptr);

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so with 16 pixels of 32 bits in a row, column x
  // of row y is pixels[16 * y + x].
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<uint32_t*>(bits);
  // A background that is neither black nor white shows which pixels the icon leaves untouched.
  for (int i = 0; i < 256; ++i) pixels[i] = 0x00336699;
  HGDIOBJ old = SelectObject(dc, canvas);
  // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, portrait, 0, 0, 0, nullptr, DI_NORMAL));
  // Row 0 "..##########....", row 1 "..#wwwwwwww##...".
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(pixels[2] & 0xFFFFFF, 0x000000u);
  // Index 19 is row 1, column 3: the first white pixel inside the outline.
  EXPECT_EQ(pixels[16 + 3] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(pixels[15] & 0xFFFFFF, 0x336699u);
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

TEST_F(SampleLists, APaperListFindsItsItemsByTextAndCarriesTheCustomSize) {
  ListOwner owner;
  Build(owner, 6145);
  OptionItem* a4 = ItemListFind(owner.list, u"A4");
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(static_cast<WORD>(a4->value), 9);

  drvcore_testing::Buffers buffers;
  // The sizes are tenths of a millimetre: 2159 / 254 = 8.50 and 2794 / 254 = 11.00, the inches
  // expected below.
  buffers.Set(6190, SETTING_TYPE_WORD, 2159);
  buffers.Set(6205, SETTING_TYPE_WORD, 2794);
  const std::u16string path = Wide((kemaro::testing::bin_dir() / "kemaroir.xrs").string());
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const UnitSelector inches{TRUE, FALSE};
  ASSERT_TRUE(ItemListCustomSizeText(module, 6145, owner.list, buffers.dm(), buffers.pd(), &inches));
  // The custom size is expected as the last item; its text starts with a space because 8.50 is one
  // character shorter than 11.00.
  const LONG last = ItemListCount(owner.list) - 1;
  EXPECT_EQ(static_cast<WORD>(ItemListGet(owner.list, last)->value), PAPER_CODE_CUSTOM);
  EXPECT_EQ(Narrow(ItemListGetText(owner.list, last)), " 8.50 x 11.00 in");
  FreeLibrary(module);
}

TEST_F(SampleLists, SettingsWithoutAFeatureHaveNoList) {
  ListOwner owner;
  EXPECT_EQ(ItemListFillHead(model_.get(), 999, nullptr, owner.list, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ItemListFillHead(model_.get(), 0x8001, nullptr, owner.list, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(ItemListFillModelItems(model_.get(), nullptr, nullptr));
  EXPECT_EQ(ItemListFillHead(model_.get(), 8, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
