// Option lists of settings as the default sources and the model give them,
// and the check of all defaults against the model's conflict rules, with its
// message box for a conflict that repeats.
#include <gtest/gtest.h>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/option-items.h"

using namespace defaults_testing;

namespace {

struct ListOwner {
  OptionItemList* list;
  explicit ListOwner(OptionItemList* l) : list(l) {}
  ~ListOwner() { ItemListFree(list); }
  ListOwner(const ListOwner&) = delete;
  ListOwner& operator=(const ListOwner&) = delete;
};

OptionItemList* Build(SamplePrinter& printer, Settings& s, WORD id, LPVOID names = nullptr) {
  UnitSelector units{FALSE, FALSE};
  return BuildOptionList(printer.handle(), printer.model(), id, GetResourceModule(), nullptr, names, s.dm(), s.pd(),
                         &units);
}

TEST(DefaultOptionLists, CopiesAreARangeUpToTheModelsMaximum) {
  SamplePrinter printer;
  Settings s;
  ListOwner owner(Build(printer, s, 12));
  ASSERT_NE(owner.list, nullptr);
  EXPECT_EQ(owner.list->listKind, OPTION_LIST_RANGE);
  ASSERT_EQ(ItemListCount(owner.list), 3);
  EXPECT_EQ(ReadTypedInt(owner.list->valueType, &owner.list->items[0].value), 1);
  EXPECT_EQ(ReadTypedInt(owner.list->valueType, &owner.list->items[1].value), 999);
  EXPECT_EQ(ReadTypedInt(owner.list->valueType, &owner.list->items[2].value), 1);
}

TEST(DefaultOptionLists, ModelListsAndUserPaperSizes) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), u"Sample Printer"));
  ListOwner orientation(Build(printer, s, 7));
  ASSERT_NE(orientation.list, nullptr);
  ASSERT_EQ(ItemListCount(orientation.list), 2);
  EXPECT_EQ(std::u16string(ItemListGetText(orientation.list, 1)), u"Landscape");

  // The user paper items show their slot's name and size.
  s.Set(5890, 1500);
  s.Set(5910, 2000);
  s.SetText(5930, u"Flyer");
  ListOwner papers(Build(printer, s, 8));
  ASSERT_NE(papers.list, nullptr);
  ASSERT_EQ(ItemListCount(papers.list), 32);
  EXPECT_EQ(std::u16string(ItemListGetText(papers.list, 4)), u"A4");
  EXPECT_EQ(std::u16string(ItemListGetText(papers.list, 12)), u"User Paper 1 210 x 297 mm");
  EXPECT_EQ(std::u16string(ItemListGetText(papers.list, 13)), u"Flyer 150 x 200 mm");
}

TEST(DefaultOptionLists, TheStampListStartsWithNoStampAndNamesTheStoredStamps) {
  SamplePrinter printer;
  Settings s;
  ListOwner stamps(Build(printer, s, 298));
  ASSERT_NE(stamps.list, nullptr);
  // "None" and the six built-in stamps the store starts with.
  ASSERT_EQ(ItemListCount(stamps.list), 7);
  EXPECT_EQ(std::u16string(ItemListGetText(stamps.list, 0)), u"None");
  for (LONG i = 1; i < 7; ++i) {
    auto value = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(stamps.list->items[i].value));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(value), std::u16string(ItemListGetText(stamps.list, i)));
  }
}

TEST(DefaultOptionLists, FaceNamesComeFromTheCallersList) {
  SamplePrinter printer;
  Settings s;
  const char16_t names[] = u"Arial\0Courier New\0";
  ListOwner faces(Build(printer, s, 358, const_cast<char16_t*>(names)));
  ASSERT_NE(faces.list, nullptr);
  ASSERT_EQ(ItemListCount(faces.list), 2);
  EXPECT_EQ(std::u16string(ItemListGetText(faces.list, 1)), u"Courier New");
  // A setting without descriptor or list has none.
  EXPECT_EQ(Build(printer, s, 20), nullptr);
  EXPECT_EQ(Build(printer, s, 323), nullptr);
}

// The user interface calls the check in a loop, resetting the settings it is
// handed after each 2.
TEST(DefaultsCheck, DefaultsThatPassAndAConflictThatRepeats) {
  QuietBoxes boxes;
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), u"Sample Printer"));
  struct CheckListOwner {
    CheckList* list = AllocCheckList();
    ~CheckListOwner() { GlobalFree(list); }
  } check;
  ASSERT_NE(check.list, nullptr);
  WORD last = 0;
  LPWORD ids = nullptr;
  EXPECT_EQ(CheckDefaultsAgainstModel(GetResourceModule(), printer.handle(), printer.model(), s.dm(), s.pd(), &ids,
                                      nullptr, check.list, &last),
            DEFAULTS_PASS);
  EXPECT_EQ(ids, nullptr);

  // Two-sided printing without the duplex unit.
  s.Set(4103, 0);
  s.Set(16, 2);
  auto run = [&] {
    if (ids) GlobalFree(ids);
    ids = nullptr;
    return CheckDefaultsAgainstModel(GetResourceModule(), printer.handle(), printer.model(), s.dm(), s.pd(), &ids,
                                     nullptr, check.list, &last);
  };
  ASSERT_EQ(run(), DEFAULTS_CONFLICT);
  EXPECT_EQ(last, 16);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], 4103);
  EXPECT_EQ(ids[1], 16);
  EXPECT_EQ(ids[2], 0);
  // The caller did not fix it: the same setting again is entered in the list.
  ASSERT_EQ(run(), DEFAULTS_CONFLICT);
  EXPECT_EQ(check.list->entries[0].settingId, 16);
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());
  // Once more: the repeated conflict is named in a box, and the check fails.
  ASSERT_EQ(run(), DEFAULTS_FAILED);
  auto history = kemaro::platform::message_box_history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].caption, u"Default Set Err");
  EXPECT_EQ(history[0].text, u"DDMID = 0x10: the default value of this setting conflicts with other settings.");
  EXPECT_EQ(history[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

  // Fixed: everything passes again.
  s.Set(4103, 1);
  EXPECT_EQ(run(), DEFAULTS_PASS);
  if (ids) GlobalFree(ids);
}

}  // namespace
