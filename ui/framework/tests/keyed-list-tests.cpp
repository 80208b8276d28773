// The keyed list: order, lookups with the any-subkey wildcard, indexes from
// the tail, and null lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kemaro/ui/keyed-list.h"

namespace {

// Checks the keyed list through one fixture that gives each test a fresh list. The items are
// single characters held by the fixture, so the order of a list can be read as a string, from the
// front with FromFront or by index with ByIndex. The two run in opposite directions, since index 0
// is the tail.
class KeyedListTest : public ::testing::Test {
 protected:
  void SetUp() override { list_ = KeyedListCreate(); }
  void TearDown() override { KeyedListDestroy(&list_); }

  // The data from the front, as the names of the items.
  std::string FromFront() {
    std::string names;
    KeyedListNode* next = nullptr;
    for (LPVOID data = KeyedListFirst(list_, &next); data; data = KeyedListNext(next, &next))
      names += *static_cast<char*>(data);
    return names;
  }
  std::string ByIndex() {
    std::string names;
    // The result of KeyedListAt is used without a null test, so each index below the count must
    // have an item.
    for (LONG i = 0; i < KeyedListCount(list_); ++i) names += *static_cast<char*>(KeyedListAt(list_, i));
    return names;
  }

  KeyedList* list_ = nullptr;
  // The list stores the addresses of these members; it must not free them.
  char a_ = 'A', b_ = 'B', c_ = 'C', d_ = 'D';
};

TEST_F(KeyedListTest, PushesToTheFrontAndIndexesFromTheTail) {
  ASSERT_TRUE(KeyedListPushFront(list_, 1, 10, &a_));
  ASSERT_TRUE(KeyedListPushFront(list_, 2, 20, &b_));
  ASSERT_TRUE(KeyedListPushFront(list_, 3, 30, &c_));
  EXPECT_EQ(KeyedListCount(list_), 3);
  EXPECT_EQ(FromFront(), "CBA");
  EXPECT_EQ(ByIndex(), "ABC");
  EXPECT_EQ(KeyedListAt(list_, 3), nullptr);
  EXPECT_EQ(KeyedListAt(list_, -1), nullptr);

  // D takes index 1 and moves B and C up by one, so ABC becomes ADBC.
  ASSERT_TRUE(KeyedListInsertAt(list_, 1, 4, 40, &d_));
  EXPECT_EQ(ByIndex(), "ADBC");
  EXPECT_FALSE(KeyedListInsertAt(list_, 4, 5, 50, &d_));  // appending at count is not possible

  // Index 0 is the tail, the item pushed first, so A goes.
  ASSERT_TRUE(KeyedListRemoveAt(list_, 0));
  EXPECT_EQ(ByIndex(), "DBC");
  EXPECT_FALSE(KeyedListRemoveAt(list_, 3));
}

TEST_F(KeyedListTest, FindsByKeyAndSubkeyWithTheWildcard) {
  KeyedListPushFront(list_, 7, 1, &a_);
  KeyedListPushFront(list_, 7, 2, &b_);
  KeyedListPushFront(list_, 8, 1, &c_);
  EXPECT_EQ(KeyedListFind(list_, 7, 1), &a_);
  EXPECT_EQ(KeyedListFind(list_, 7, KEYED_LIST_ANY_SUBKEY), &b_);  // the first from the front
  EXPECT_EQ(KeyedListFind(list_, 9, KEYED_LIST_ANY_SUBKEY), nullptr);

  // A pointer that is not null shows that the lookup really writes null for the front node.
  KeyedListNode* previous = reinterpret_cast<KeyedListNode*>(1);
  KeyedListNode* node = KeyedListFindNode(list_, 8, 1, &previous);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(previous, nullptr);
  // From the front the order is C, B, A, so the node before A holds B.
  node = KeyedListFindNode(list_, 7, 1, &previous);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(previous->data, &b_);

  EXPECT_TRUE(KeyedListRemove(list_, 7, 2));
  // A still has key 7 but subkey 1, so the second removal finds no match.
  EXPECT_FALSE(KeyedListRemove(list_, 7, 2));
  EXPECT_EQ(FromFront(), "CA");
  EXPECT_EQ(KeyedListCount(list_), 2);
}

TEST_F(KeyedListTest, RefusesNullDataAndNullLists) {
  EXPECT_FALSE(KeyedListPushFront(list_, 1, 1, nullptr));
  EXPECT_FALSE(KeyedListPushFront(nullptr, 1, 1, &a_));
  // A null list gives -1, which differs from the 0 of an empty one.
  EXPECT_EQ(KeyedListCount(nullptr), -1);
  KeyedListNode* next = reinterpret_cast<KeyedListNode*>(1);
  EXPECT_EQ(KeyedListFirst(list_, &next), nullptr);
  EXPECT_EQ(next, reinterpret_cast<KeyedListNode*>(1));  // not written for an empty list
  EXPECT_EQ(KeyedListFirst(nullptr, &next), nullptr);
  EXPECT_EQ(KeyedListNext(nullptr, &next), nullptr);
  EXPECT_EQ(KeyedListFind(nullptr, 1, 1), nullptr);
  EXPECT_FALSE(KeyedListRemove(nullptr, 1, 1));
  EXPECT_EQ(KeyedListAt(nullptr, 0), nullptr);
  EXPECT_FALSE(KeyedListInsertAt(nullptr, 0, 1, 1, &a_));
  KeyedList* none = nullptr;
  // Destroying a null list succeeds, so cleanup code can call it without a test.
  EXPECT_TRUE(KeyedListDestroy(&none));
}

}  // namespace
