// The conflict checker's data: the growable id arrays, copies of verdicts,
// the priority of resolution kinds, comparisons of a setting with a listed
// value, listed values of typed values, and writing and comparing settings.
#include <gtest/gtest.h>

#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/conflict-checker.h"

using namespace defaults_testing;

namespace {

// Checks the conflict checker's data helpers directly on hand-built ids, lists and values, so a
// failure points at one helper rather than at rule evaluation. The array tests push ids past the
// inline room, so later reads must go through ConflictSetIds or ConflictIds, which pick the inline
// or heap storage. The comparison and listed-value tests use plain local memory. Only the last
// test needs the fixture's settings buffers, and it writes each setting before comparing it.
std::vector<WORD> Ids(const ConflictIdSet& set) {
  const WORD* ids = ConflictSetIds(&set);
  return std::vector<WORD>(ids, ids + set.count);
}

TEST(ConflictIds, InlineThenOnTheHeapInStepsOfFive) {
  ConflictIdSet set{};
  for (WORD id = 1; id <= 5; ++id) ASSERT_EQ(AddConflictSetId(&set, id), CONFLICT_OK);
  EXPECT_EQ(set.heap, nullptr);
  EXPECT_EQ(ConflictSetIds(&set), set.inlineIds);
  // Present ids are not added again.
  ASSERT_EQ(AddConflictSetId(&set, 3), CONFLICT_OK);
  EXPECT_EQ(set.count, 5);
  // The sixth distinct id no longer fits the five inline places, so the ids move to a heap block
  // with room for ten.
  ASSERT_EQ(AddConflictSetId(&set, 6), CONFLICT_OK);
  ASSERT_NE(set.heap, nullptr);
  EXPECT_EQ(GlobalSize(set.heap), 10 * sizeof(WORD));
  // Ids 7 to 10 fill that block, and 11 makes it grow by another five places, to fifteen.
  for (WORD id = 7; id <= 11; ++id) ASSERT_EQ(AddConflictSetId(&set, id), CONFLICT_OK);
  EXPECT_EQ(GlobalSize(set.heap), 15 * sizeof(WORD));
  EXPECT_EQ(Ids(set), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(ConflictSetHas(&set, 11));
  EXPECT_FALSE(ConflictSetHas(&set, 12));
  // Freeing also resets the count and the handle, so no stale block stays reachable through the
  // set.
  FreeConflictSet(&set);
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.heap, nullptr);
  // With no array, heap handle or count to work on, the add reports failure.
  EXPECT_EQ(AddConflictId(1, 5, nullptr, nullptr, nullptr), CONFLICT_FAILED);
}

TEST(ConflictLists, CopiesAreDeep) {
  ConflictList* list = AllocConflictList();
  ASSERT_NE(list, nullptr);
  list->kind = 6;
  list->paperBits = 0x13;
  // Thirty ids, 100 to 129, are enough to need the heap, so the copy must duplicate a block and
  // not just the structure's own fields.
  for (WORD id = 100; id < 130; ++id)
    AddConflictId(id, CONFLICT_DEPENDENT_ROOM, list->dependentInline, &list->dependentHeap, &list->dependentCount);
  for (WORD n = 1; n <= 9; ++n)
    AddConflictId(n, CONFLICT_FIRED_ROOM, list->firedInline, &list->firedHeap, &list->firedCount);
  ConflictList copy{};
  ASSERT_EQ(CopyConflictList(&copy, list), CONFLICT_OK);
  EXPECT_EQ(copy.kind, 6);
  EXPECT_EQ(copy.paperBits, 0x13);
  ASSERT_NE(copy.dependentHeap, nullptr);
  // A shared handle would leave the copy pointing at released memory once the source is freed
  // below.
  EXPECT_NE(copy.dependentHeap, list->dependentHeap);
  EXPECT_EQ(copy.dependentCount, 30);
  EXPECT_EQ(ConflictIds(copy.dependentInline, copy.dependentHeap, copy.dependentCount, CONFLICT_DEPENDENT_ROOM)[29],
            129);
  EXPECT_EQ(copy.firedCount, 9);
  EXPECT_EQ(ConflictIds(copy.firedInline, copy.firedHeap, copy.firedCount, CONFLICT_FIRED_ROOM)[8], 9);
  EXPECT_TRUE(FreeConflictList(list));
  // The copy outlives its source.
  EXPECT_EQ(ConflictIds(copy.dependentInline, copy.dependentHeap, copy.dependentCount, CONFLICT_DEPENDENT_ROOM)[0],
            100);
  // The copy is a local variable, so only its contents are released; the list from
  // AllocConflictList went through FreeConflictList instead.
  ClearConflictList(&copy);
  EXPECT_EQ(copy.dependentHeap, nullptr);
  EXPECT_EQ(copy.kind, 0);
  EXPECT_FALSE(FreeConflictList(nullptr));
}

// The kinds are raised in the order listed, starting from a zeroed list; kind is what must remain
// at the end.
struct KindCase {
  std::vector<SHORT> fired;
  SHORT kind;
};

TEST(ResolutionKinds, TheMostSeriousKindStays) {
  // Numeric order does not decide: 3 beats 9, yet 9 beats 4. Pairs given in both orders, such as 2
  // and 6, show that the order of raising does not matter either. The unknown kind 99 changes
  // nothing, whether the list holds 0 or already holds 2.
  const KindCase cases[] = {
      {{2, 6}, 6},   {{6, 2}, 6},      {{3, 9}, 3},         {{9, 3}, 3},   {{4, 9}, 9},
      {{8, 7}, 7},   {{1, 6}, 6},      {{15, 14, 12, 10, 13, 11}, 15}, {{5, 2}, 2},
      {{0}, 0},      {{99}, 0},        {{2, 99, 0}, 2},     {{}, 0},
  };
  for (const KindCase& c : cases) {
    ConflictList list{};
    for (SHORT kind : c.fired) RaiseResolutionKind(&list, kind);
    EXPECT_EQ(list.kind, c.kind) << ::testing::PrintToString(c.fired);
  }
  EXPECT_EQ(ResolutionKindPriority(6), 900);
  EXPECT_EQ(ResolutionKindPriority(0), 100);
  // An unknown kind ranks below even kind 0, which has priority 100.
  EXPECT_EQ(ResolutionKindPriority(16), 0);
}

struct CompareCase {
  WORD kind;
  WORD settingType;
  LONG setting;
  WORD valueType;
  LONG value;
  WORD result;
};

TEST(RuleComparisons, ByKindAndType) {
  // The setting is the left operand: kind 3 is true for 5 against 6 and false for 6 against 6.
  // Type decides how the same bits are read: -5 is less than 1 as type 4, but as type 5 it is
  // 4294967291 and the comparison is false.
  constexpr WORD T = RULE_COMPARE_TRUE, F = RULE_COMPARE_FALSE;
  const CompareCase cases[] = {
      {1, 3, 5, 3, 5, T},      {1, 3, 5, 3, 6, F},      {2, 3, 5, 3, 6, T},      {3, 3, 5, 3, 6, T},
      {3, 3, 6, 3, 6, F},      {4, 3, 6, 3, 6, T},      {5, 3, 7, 3, 6, T},      {6, 3, 6, 3, 6, T},
      {6, 3, 5, 3, 6, F},      {7, 3, 6, 3, 6, T},      {8, 3, 5, 3, 6, F},      {10, 3, 6, 3, 6, T},
      {11, 3, 6, 3, 6, T},     {12, 3, 6, 3, 6, T},
      // Signed and unsigned 16-bit values: 0xFFFF is -1 for type 2 only.
      {3, 2, 0xFFFF, 2, 1, T}, {3, 3, 0xFFFF, 3, 1, F}, {3, 4, -5, 4, 1, T},     {3, 5, -5, 5, 1, F},
      {5, 8, 200, 8, 100, T},  {3, 10, -1, 10, 0, T},
      // Exact types: kinds 1 and 2 only.
      {1, 1, 1, 1, 1, T},      {2, 1, 1, 1, 0, T},      {3, 1, 0, 1, 1, RULE_COMPARE_INVALID_KIND},
      // Errors.
      {1, 3, 5, 2, 5, RULE_COMPARE_TYPE_DIFFERS},      {1, 7, 5, 7, 5, RULE_COMPARE_UNKNOWN_TYPE},
      {1, 3, 5, 99, 5, RULE_COMPARE_UNKNOWN_TYPE},     {0, 3, 5, 3, 5, RULE_COMPARE_INVALID_KIND},
      {9, 3, 5, 3, 5, RULE_COMPARE_INVALID_KIND},      {13, 3, 5, 3, 5, RULE_COMPARE_INVALID_KIND},
  };
  for (const CompareCase& c : cases) {
    // Both slots are zeroed first because only four bytes are copied in, and a slot is large
    // enough to hold a pointer, as the text case below needs.
    SETTING_VALUE s = 0, v = 0;
    std::memcpy(&s, &c.setting, 4);
    std::memcpy(&v, &c.value, 4);
    EXPECT_EQ(CompareRuleValue(c.kind, c.settingType, &s, c.valueType, &v), c.result)
        << "kind " << c.kind << " types " << c.settingType << "/" << c.valueType << " " << c.setting << " vs "
        << c.value;
  }
  // Texts compare exactly, unit by unit.
  const char16_t* text = u"Draft";
  SETTING_VALUE slot = 0;
  // A text setting is passed as the address of a slot holding the text's pointer, while the listed
  // value is passed as the text itself.
  std::memcpy(&slot, &text, sizeof text);
  EXPECT_EQ(CompareRuleValue(1, 6, &slot, 6, u"Draft"), T);
  EXPECT_EQ(CompareRuleValue(1, 6, &slot, 6, u"draft"), F);
  EXPECT_EQ(CompareRuleValue(2, 6, &slot, 6, u"Drafts"), T);
  // Texts have no ordering here, so a kind other than 1 or 2 is refused rather than answered with
  // false.
  EXPECT_EQ(CompareRuleValue(5, 6, &slot, 6, u"Draft"), RULE_COMPARE_INVALID_KIND);
  EXPECT_EQ(CompareRuleValue(1, 6, &slot, 6, nullptr), RULE_COMPARE_MISSING);
}

TEST(RuleValues, TheValuesATypedValueLists) {
  const WORD three[3] = {1, 2, 3};
  DddTypedValue raw{DDD_TYPE_USHORT, 6, 1, const_cast<WORD*>(three), FALSE};
  // A single element of raw data is split by the width of its type: 6 bytes of 2-byte values give
  // 3.
  ASSERT_EQ(RuleValueCount(&raw), 3);
  EXPECT_EQ(*static_cast<const WORD*>(RuleValueAt(&raw, 2)), 3);
  EXPECT_EQ(RuleValueAt(&raw, 3), nullptr);
  // An expanded value table: count elements of `length` bytes.
  const WORD table[4] = {20, 0, 27, 0};
  DddTypedValue expanded{DDD_TYPE_SHORT, 4, 2, const_cast<WORD*>(table), FALSE};
  ASSERT_EQ(RuleValueCount(&expanded), 2);
  // The step is the element length, not the type's width: value 1 starts 4 bytes in, at table[2],
  // which is 27. Stepping by 2 bytes would return the 0 at table[1].
  EXPECT_EQ(*static_cast<const WORD*>(RuleValueAt(&expanded, 1)), 27);
  char16_t text[] = u"Tray";
  DddTypedValue word{DDD_TYPE_TEXT, 10, 1, text, FALSE};
  // A text counts as one value whatever its length; its width is 0, so its 10 bytes cannot be
  // divided into values.
  EXPECT_EQ(RuleValueCount(&word), 1);
  DddTypedValue none{};
  EXPECT_EQ(RuleValueCount(&none), 0);
  EXPECT_EQ(RuleValueWidth(DDD_TYPE_BYTE), 1);
  EXPECT_EQ(RuleValueWidth(DDD_TYPE_TEXT), 0);
}

TEST(ConflictValues, WritingAndComparingSettings) {
  Settings s;
  // The context points into the buffers of s, so s must outlive it.
  ConflictContext context{nullptr, nullptr, s.dm(), s.pd()};
  const WORD copies = 4;
  SettingChange change{12, SETTING_TYPE_SHORT, &copies};
  ASSERT_EQ(ConflictSetValue(&context, &change), CONFLICT_OK);
  EXPECT_EQ(s.Get(12), 4);
  EXPECT_EQ(ConflictCompareValue(&context, 12, SETTING_TYPE_SHORT, &copies), RULE_COMPARE_TRUE);
  const WORD other = 5;
  EXPECT_EQ(ConflictCompareValue(&context, 12, SETTING_TYPE_SHORT, &other), RULE_COMPARE_FALSE);
  SettingChange text{297, SETTING_TYPE_TEXT, u"Confidential"};
  ASSERT_EQ(ConflictSetValue(&context, &text), CONFLICT_OK);
  EXPECT_EQ(s.Text(297), u"Confidential");
  // A type that cannot be written, an id that cannot be read.
  SettingChange font{304, SETTING_TYPE_LOGFONT, &copies};
  EXPECT_EQ(ConflictSetValue(&context, &font), CONFLICT_FAILED);
  // This id gives an ordinary false, whereas the unknown id 9999 gives CONFLICT_FAILED, so a
  // caller must not treat the two results alike.
  EXPECT_EQ(ConflictCompareValue(&context, 2, SETTING_TYPE_WORD, &copies), RULE_COMPARE_FALSE);
  EXPECT_EQ(ConflictCompareValue(&context, 9999, SETTING_TYPE_WORD, &copies), CONFLICT_FAILED);
}

}  // namespace
