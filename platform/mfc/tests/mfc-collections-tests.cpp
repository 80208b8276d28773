// CArray and the critical-section classes.
#include <win/mfc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CArray, AddsInsertsAndRemoves) {
  CArray<CStringA> names;
  EXPECT_TRUE(names.IsEmpty());
  EXPECT_EQ(names.Add("PS1"), 0);
  EXPECT_EQ(names.Add("PS3"), 1);
  // Pushes "PS3" up to index 2, so after the first element is removed "PS2" stands at 0 and the
  // upper bound is 1.
  names.InsertAt(1, "PS2");
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_EQ(names[1], "PS2");
  names.RemoveAt(0);
  EXPECT_EQ(names.GetAt(0), "PS2");
  EXPECT_EQ(names.GetUpperBound(), 1);
  CArray<CStringA> copy;
  copy.Copy(names);
  // Append answers the index of the first element it added, which is the old size: 2 here, with 4
  // elements afterwards.
  EXPECT_EQ(copy.Append(names), 2);
  EXPECT_EQ(copy.GetCount(), 4);
  names.RemoveAll();
  EXPECT_EQ(names.GetSize(), 0);
}

TEST(CArray, BadIndexesThrow) {
  CArray<int, int> numbers;
  numbers.SetSize(2);
  EXPECT_EQ(numbers[1], 0);
  EXPECT_THROW(numbers[2], std::out_of_range);
  EXPECT_THROW(numbers.GetAt(-1), std::out_of_range);
  // Would take indexes 1 and 2 from an array whose last index is 1, so the count is checked as
  // well as the start.
  EXPECT_THROW(numbers.RemoveAt(1, 2), std::out_of_range);
  EXPECT_THROW(numbers.SetSize(-1), std::out_of_range);
}

TEST(CSingleLock, HoldsTheSectionForItsScope) {
  CCriticalSection section;
  std::atomic<bool> other_got_it{true};
  {
    CSingleLock lock(&section, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    // The attempt needs a thread of its own: a critical section lets the thread that holds it
    // enter again. The join comes before the flag is read.
    std::thread([&] {
      other_got_it = section.Lock(50);
      if (other_got_it) section.Unlock();
    }).join();
    EXPECT_FALSE(other_got_it) << "held by the scope";
  }
  std::thread([&] {
    other_got_it = section.Lock(50);
    if (other_got_it) section.Unlock();
  }).join();
  EXPECT_TRUE(other_got_it) << "released by the destructor";

  CSingleLock lock(&section);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.Unlock());
  EXPECT_FALSE(lock.IsLocked());
}

}  // namespace
