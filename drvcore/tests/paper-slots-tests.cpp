// User paper slots: codes, settings and default names, the names read from
// the resource module of a driver library (this program plays one: its
// string 32767 names paper-slots-names.xrs, whose string 16 ends in digits).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-slots.h"

namespace {

// Checks how user paper codes map to slots and back, which setting ids count as user paper sizes,
// and how a slot gets its default name. Names come from the resource module if one is loaded and
// otherwise from a built-in text, so the name tests first put that process-wide module into a
// known state.
TEST(UserPaperSlots, CodesAndSlots) {
  struct Case {
    WORD code;
    WORD slot;
  };
  // The codes form two runs, 262 to 266 for slots 0 to 4 and 287 to 301 for slots 5 to 19; the
  // second row holds the neighbours just outside each run.
  const Case cases[] = {
      {262, 0}, {266, 4}, {287, 5}, {301, 19},
      {261, USER_PAPER_NO_SLOT}, {267, USER_PAPER_NO_SLOT}, {286, USER_PAPER_NO_SLOT}, {302, USER_PAPER_NO_SLOT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserPaperSlot(c.code), c.slot) << c.code;
    EXPECT_EQ(IsUserPaperCode(c.code), c.slot != USER_PAPER_NO_SLOT) << c.code;
  }
  // The cast is needed because UserPaperCode returns a signed value that can also be -1.
  for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot)
    EXPECT_EQ(UserPaperSlot(static_cast<WORD>(UserPaperCode(slot))), slot);
  EXPECT_EQ(UserPaperCode(5), 287);
  EXPECT_EQ(UserPaperCode(20), -1);
  EXPECT_EQ(UserPaperCode(0xFFFF), -1);
}

TEST(UserPaperSlots, SizeSettings) {
  EXPECT_FALSE(IsUserPaperSettingId(5888));
  EXPECT_TRUE(IsUserPaperSettingId(5889));
  // 5889 to 5928 are 40 ids, two for each of the 20 slots.
  EXPECT_TRUE(IsUserPaperSettingId(5928));
  EXPECT_FALSE(IsUserPaperSettingId(5929));  // slot 0's name
}

std::u16string Name(WORD slot) {
  WCHAR name[USER_DEFINED_NAME_CHARS] = {};
  EXPECT_TRUE(MakeUserDefinedName(slot, name)) << slot;
  return name;
}

TEST(UserDefinedName, BuiltInTextWithoutResourceModule) {
  ForceUnloadResourceModule();
  EXPECT_EQ(Name(0), u"ユーザー定義1");
  EXPECT_EQ(Name(19), u"ユーザー定義20");
}

TEST(UserDefinedName, RefusesWhatDoesNotFit) {
  // The old text must survive a refused call, which shows that the slot is checked before the
  // buffer is written.
  WCHAR name[USER_DEFINED_NAME_CHARS] = u"kept";
  EXPECT_FALSE(MakeUserDefinedName(0, nullptr));
  EXPECT_FALSE(MakeUserDefinedName(20, name));
  EXPECT_EQ(std::u16string(name), u"kept");
}

class ResourceModuleNames : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUnloadResourceModule();
    // A null name gives the module of the running program, which thereby stands in for the driver
    // library.
    InitModulePaths(GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(GetResourceModule(), nullptr) << "paper-slots-names.xrs beside the program";
  }
  void TearDown() override { FreeResourceModule(); }
};

TEST_F(ResourceModuleNames, TrailingDigitsGiveWayToTheSlotNumber) {
  EXPECT_EQ(Name(0), u"Custom Size 1");
  EXPECT_EQ(Name(4), u"Custom Size 5");
  EXPECT_EQ(Name(19), u"Custom Size 20");
}

}  // namespace
