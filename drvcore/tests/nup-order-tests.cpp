// Page order and N-up order codes by layout, and their agreement with
// kemarodm, which derives the stored codes when a choice is written.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/nup-order.h"

namespace {

namespace dd = kemaro::devdata;

// An export of a library loaded through the module loader.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

constexpr WORD kPagesPerSheet[] = {1, 2, 4, 6, 8, 9, 16, 32};

TEST(PickLayoutValue, FirstRowOfOrientationAndClass) {
  const LayoutRow rows[] = {
      {1, LAYOUT_CLASS_OBLONG, 10, 11},
      {1, LAYOUT_CLASS_SQUARE, 20, 21},
      {2, LAYOUT_CLASS_SQUARE, 30, 31},
      {1, LAYOUT_CLASS_SQUARE, 40, 41},
      {0, LAYOUT_CLASS_END, 0, 0},
  };
  WORD value = 0;
  LayoutRecord layout{1, 4, 0};
  EXPECT_EQ(PickLayoutValue(LAYOUT_PICK_A, rows, &layout, &value), 0);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(PickLayoutValue(LAYOUT_PICK_B, rows, &layout, &value), 0);
  EXPECT_EQ(value, 21);
  layout = {2, 8, 0};  // no landscape oblong row
  EXPECT_EQ(PickLayoutValue(LAYOUT_PICK_A, rows, &layout, &value), 1);
  layout = {1, 3, 0};  // three pages per sheet: neither class
  EXPECT_EQ(PickLayoutValue(LAYOUT_PICK_A, rows, &layout, &value), 1);
  layout = {1, 4, 0};
  EXPECT_EQ(PickLayoutValue(3, rows, &layout, &value), 1);

  const LayoutRow empty[] = {{1, LAYOUT_CLASS_END, 0, 0}};
  EXPECT_EQ(PickLayoutValue(LAYOUT_PICK_A, empty, &layout, &value), 1);
}

struct NupOrderCase {
  WORD order325;
  SHORT orientation;
  WORD pagesPerSheet;
  WORD expected;  // 0xFFFF: no result
};

TEST(GetNupOrder, ByLayout) {
  const NupOrderCase cases[] = {
      {2, 2, 8, 8},       // upright
      {2, 2, 4, 4},       // turned
      {2, 2, 6, 8},       // six pages lie like two
      {2, 2, 9, 4},       // nine pages lie like four
      {2, 2, 3, 0xFFFF},  // neither
      {1, 1, 1, 6},       {1, 1, 2, 5}, {3, 1, 16, 1}, {3, 2, 16, 3}, {4, 1, 4, 2}, {4, 1, 32, 7},
      {0, 1, 2, 0},       {5, 1, 1, 0xFFFF},
      {1, 3, 1, 0xFFFF},  // an orientation of neither kind
  };
  for (const NupOrderCase& c : cases) {
    LayoutRecord layout{c.orientation, c.pagesPerSheet, c.order325};
    WORD value = 0xABCD;
    const WORD status = GetNupOrder(&layout, &value);
    if (c.expected == 0xFFFF) {
      EXPECT_EQ(status, 1) << c.order325 << " " << c.orientation << " " << c.pagesPerSheet;
    } else {
      EXPECT_EQ(status, 0) << c.order325 << " " << c.orientation << " " << c.pagesPerSheet;
      EXPECT_EQ(value, c.expected) << c.order325 << " " << c.orientation << " " << c.pagesPerSheet;
    }
  }
}

// Every code GetNupOrder gives maps back to its page order through
// kemarodm's page order map.
TEST(GetNupOrder, InverseOfThePageOrderMap) {
  for (WORD order = 0; order <= 4; ++order)
    for (SHORT orientation : {1, 2})
      for (WORD pages : kPagesPerSheet) {
        LayoutRecord layout{orientation, pages, order};
        WORD code = 0;
        ASSERT_EQ(GetNupOrder(&layout, &code), 0);
        const auto* row = std::find_if(std::begin(dd::kPageOrderMap), std::end(dd::kPageOrderMap),
                                       [&](const dd::PageOrderRow& r) { return r.order267 == code; });
        ASSERT_NE(row, std::end(dd::kPageOrderMap)) << code;
        EXPECT_EQ(row->order325, order) << "code " << code;
      }
}

TEST(DeriveNupOrderSetting, FromPackedCode) {
  LayoutRecord layout{1, 2, 0x0103};  // portrait, 2 pages per sheet: turned
  WORD value = 0;
  ASSERT_EQ(DeriveNupOrderSetting(320, &layout, &value), 0);
  EXPECT_EQ(value, 4);

  // Codes 0, 9 and 10 do not depend on the layout, even on one of neither kind.
  layout = {1, 3, 0x0606};
  ASSERT_EQ(DeriveNupOrderSetting(320, &layout, &value), 0);
  EXPECT_EQ(value, 9);
  layout = {1, 3, 0x0103};
  EXPECT_EQ(DeriveNupOrderSetting(320, &layout, &value), 1);

  layout = {1, 1, 0x0707};  // code 10 has no value of 341
  EXPECT_EQ(DeriveNupOrderSetting(341, &layout, &value), 1);
  layout = {1, 1, 0x0505};  // a packed value of no code
  EXPECT_EQ(DeriveNupOrderSetting(320, &layout, &value), 1);
  EXPECT_EQ(DeriveNupOrderSetting(326, &layout, &value), 1);
  EXPECT_EQ(DeriveNupOrderSetting(320, nullptr, &value), 1);
}

// kemarodm derives the packed code when 320 or 341 is written; deriving back
// gives the value written, for every layout and value.
class KemarodmRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"kemarodm.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    get_ = Bind<PFN_dma_GetValue>(module_, "dma_GetValue");
    set_ = Bind<PFN_dma_SetValue>(module_, "dma_SetValue");
    ASSERT_TRUE(get_ && set_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  void Write(WORD id, WORD type, WORD value) {
    ASSERT_EQ(set_(id, Devmode(), printerData_.data(), type, 2, &value), 0) << id << " = " << value;
  }
  WORD Read(WORD id) {
    BYTE slot[8] = {};
    WORD type = 0;
    DWORD length = 0;
    SHORT place = 0;
    EXPECT_EQ(get_(id, Devmode(), printerData_.data(), &type, &length, slot, &place), 0) << id;
    WORD value = 0;
    std::memcpy(&value, slot, sizeof value);
    return value;
  }
  PDEVMODEW Devmode() { return reinterpret_cast<PDEVMODEW>(settings_.data()); }

  HMODULE module_ = nullptr;
  PFN_dma_GetValue get_ = nullptr;
  PFN_dma_SetValue set_ = nullptr;
  std::vector<BYTE> settings_ = std::vector<BYTE>(dd::kSettingsBufferBytes);
  std::vector<BYTE> printerData_ = std::vector<BYTE>(dd::kPrinterDataBytes);
};

TEST_F(KemarodmRoundTrip, DeriveUndoesTheWrite) {
  struct Column {
    WORD setting, packed;
    bool second;
  };
  for (const Column& column : {Column{320, 326, false}, Column{341, 344, true}}) {
    for (SHORT orientation : {1, 2}) {
      for (WORD pages : kPagesPerSheet) {
        for (const dd::NupSearchRow& row : dd::kNupSearchTable) {
          const int16_t value = column.second ? row.value341 : row.value320;
          if (value < 0) continue;
          Write(7, dd::kTypeShort, static_cast<WORD>(orientation));
          Write(295, dd::kTypeWord, pages);
          Write(column.setting, dd::kTypeWord, static_cast<WORD>(value));
          LayoutRecord layout{orientation, pages, Read(column.packed)};
          WORD derived = 0xFFFF;
          ASSERT_EQ(DeriveNupOrderSetting(column.setting, &layout, &derived), 0)
              << column.setting << " " << orientation << " " << pages << " " << value;
          EXPECT_EQ(derived, value) << column.setting << " " << orientation << " " << pages;
        }
      }
    }
  }
}

}  // namespace
