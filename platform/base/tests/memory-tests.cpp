/*
 * Exercises the Heap, Global and Local memory functions through their public calls, checking
 * return values, last errors and block contents. The heap tests compare the C allocator's own byte
 * count before and after, to prove that destroying a heap really gives its blocks back. The Global
 * and Local tests follow handles through locking, resizing, discarding and freeing. Refused calls
 * matter as much as successful ones: many checks pass a dead or foreign pointer and expect an
 * error, with the last error set beforehand so that a stale value cannot pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/base.h"

// gcc tells AddressSanitizer builds by __SANITIZE_ADDRESS__, clang by
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define KEMARO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEMARO_TEST_ASAN 1
#endif
#endif

#if defined(KEMARO_TEST_ASAN)
// From the AddressSanitizer runtime: bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the C allocator has handed out and not taken back.
size_t allocated_bytes() {
#if defined(KEMARO_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  // uordblks counts bytes in use within the arenas and hblkhd those in separately mapped blocks.
  // glibc maps large requests separately, so both are needed to see the big blocks of the destroy
  // test.
  return mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
}

// An empty range counts as zero.
bool all_zero(const void* block, size_t size) {
  auto bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

}  // namespace

TEST(Heap, DestroyFreesEveryBlockStillInIt) {
  // 32 blocks of 256 KiB make 8 MiB, far more than the small allocations around them.
  constexpr size_t kBlock = 256 * 1024, kBlocks = 32;
  size_t before = allocated_bytes();
  HANDLE heap = HeapCreate(0, 8192, 0);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, kBlock);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(all_zero(block, kBlock));
    blocks.push_back(block);
  }
  EXPECT_GE(allocated_bytes(), before + kBlock * kBlocks);
  ASSERT_TRUE(HeapDestroy(heap));
  // Allows less than one block of difference: the vector and other bookkeeping may still hold
  // memory, but a single leaked block would exceed the limit.
  EXPECT_LT(allocated_bytes(), before + kBlock);

  // The destroyed heap and its old blocks are refused, not touched.
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(heap, 0, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Only the old address is passed on; the test itself never reads through it.
  EXPECT_FALSE(HeapFree(heap, 0, blocks[0]));
  EXPECT_FALSE(HeapDestroy(heap));
}

TEST(Heap, BlocksKeepTheirContentAndRefuseForeignPointers) {
  HANDLE heap = HeapCreate(0, 0, 0);
  auto* block = static_cast<char*>(HeapAlloc(heap, 0, 8));
  std::memcpy(block, "kemaro!", 8);
  // Seven characters and the terminator: the size is what was asked for, not a rounded one.
  EXPECT_EQ(HeapSize(heap, 0, block), 8u);

  // Growth in place only: refused, and the block stays as it was.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 1 << 20), nullptr);
  EXPECT_STREQ(block, "kemaro!");

  auto* grown = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "kemaro!");
  // HEAP_ZERO_MEMORY on growth applies to the new bytes, from offset 8 on; the old content is
  // checked just above.
  EXPECT_TRUE(all_zero(grown + 8, 4096 - 8));
  EXPECT_EQ(HeapSize(heap, 0, grown), 4096u);

  char on_stack[16];
  struct Case {
    void* pointer;
    const char* what;
  } bad[] = {{on_stack, "a stack address"}, {grown + 1, "inside a block"}};
  // Each pointer must be refused by both calls: HeapFree returns FALSE, and HeapSize gives
  // (SIZE_T)-1 as its failure value.
  for (const auto& c : bad) {
    SetLastError(0);
    EXPECT_FALSE(HeapFree(heap, 0, c.pointer)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
    EXPECT_EQ(HeapSize(heap, 0, c.pointer), static_cast<SIZE_T>(-1)) << c.what;
  }
  EXPECT_TRUE(HeapFree(heap, 0, grown));
  EXPECT_FALSE(HeapFree(heap, 0, grown)) << "a second free";
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, MaximumSizeAndProcessHeap) {
  HANDLE small = HeapCreate(0, 0, 64 * 1024);
  void* first = HeapAlloc(small, 0, 60 * 1024);
  EXPECT_NE(first, nullptr);
  // 60 KiB already taken plus 8 KiB would pass the 64 KiB maximum.
  EXPECT_EQ(HeapAlloc(small, 0, 8 * 1024), nullptr);
  EXPECT_TRUE(HeapDestroy(small));

  HANDLE process = GetProcessHeap();
  EXPECT_EQ(process, GetProcessHeap());
  void* block = HeapAlloc(process, HEAP_ZERO_MEMORY, 100);
  EXPECT_TRUE(all_zero(block, 100));
  EXPECT_TRUE(HeapFree(process, 0, block));
  EXPECT_FALSE(HeapDestroy(process));
  // The largest possible size must fail rather than wrap around to a small block once any overhead
  // is added.
  EXPECT_EQ(HeapAlloc(process, 0, static_cast<SIZE_T>(-1)), nullptr);
}

TEST(GlobalMemory, MoveableBlockKeepsContentThroughReAllocAndCountsLocks) {
  HGLOBAL handle = GlobalAlloc(GHND, 16);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GlobalSize(handle), 16u);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);

  auto* data = static_cast<unsigned char*>(GlobalLock(handle));
  ASSERT_NE(data, nullptr);
  // A moveable handle is not the data address, but a pointer to the place that stores it.
  EXPECT_NE(static_cast<void*>(data), handle);
  EXPECT_EQ(*static_cast<void**>(handle), data) << "the handle points at the block's address";
  EXPECT_TRUE(all_zero(data, 16));
  EXPECT_EQ(GlobalHandle(data), handle);
  for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(i + 1);
  // The second lock returns the same address and raises the count to 2, so two unlocks are needed
  // below.
  EXPECT_EQ(GlobalLock(handle), data);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 2u);

  // Locked: it may grow only in place, unless the caller allows the move.
  EXPECT_EQ(GlobalReAlloc(handle, 1 << 20, GMEM_ZEROINIT), nullptr);
  EXPECT_TRUE(GlobalUnlock(handle)) << "still locked once";
  // A value that the call must overwrite: reaching a count of zero returns FALSE just as an error
  // does, and only NO_ERROR tells them apart.
  SetLastError(ERROR_MORE_DATA);
  EXPECT_FALSE(GlobalUnlock(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "now unlocked";
  SetLastError(0);
  EXPECT_FALSE(GlobalUnlock(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  EXPECT_EQ(GlobalReAlloc(handle, 64 * 1024, GMEM_ZEROINIT), handle) << "a moveable block keeps its handle";
  EXPECT_EQ(GlobalSize(handle), 64u * 1024);
  // Locked again for a fresh address, because growing may have moved the block even though the
  // handle stayed the same.
  data = static_cast<unsigned char*>(GlobalLock(handle));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(data[i], i + 1);
  EXPECT_TRUE(all_zero(data + 16, 64 * 1024 - 16));
  GlobalUnlock(handle);
  EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST(GlobalMemory, FixedBlocksAreTheirOwnHandles) {
  auto* block = static_cast<char*>(GlobalAlloc(GPTR, 32));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(all_zero(block, 32));
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_TRUE(GlobalUnlock(block));
  // The earlier lock left no count behind: fixed blocks do not keep one.
  EXPECT_EQ(GlobalFlags(block), 0u);
  EXPECT_EQ(GlobalHandle(block), block);
  std::strcpy(block, "fixed");
  EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr) << "a fixed block does not move unasked";
  // For a fixed block GMEM_MOVEABLE here permits a new address, so the result replaces the old
  // pointer.
  auto* moved = static_cast<char*>(GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT));
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved, "fixed");
  EXPECT_TRUE(all_zero(moved + 32, (1 << 20) - 32));
  EXPECT_EQ(GlobalReAlloc(moved, 8, 0), moved) << "shrinking stays in place";
  EXPECT_EQ(GlobalSize(moved), 8u);
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, ZeroSizedMoveableBlockIsDiscarded) {
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(handle, nullptr);
  // A moveable block of size zero has a valid handle but no memory to lock. Reallocating it brings
  // memory back under the same handle.
  EXPECT_EQ(GlobalLock(handle), nullptr);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_DISCARDED, GMEM_DISCARDED);
  EXPECT_EQ(GlobalReAlloc(handle, 10, GMEM_ZEROINIT), handle);
  void* data = GlobalLock(handle);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(all_zero(data, 10));
  GlobalUnlock(handle);
  // The unlock before this matters, as a locked block cannot be discarded.
  EXPECT_EQ(GlobalDiscard(handle), handle);
  EXPECT_EQ(GlobalSize(handle), 0u);
  EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST(GlobalMemory, BadHandlesFailCleanly) {
  char on_stack[8];
  HGLOBAL freed = GlobalAlloc(GMEM_FIXED, 8);
  GlobalFree(freed);
  HGLOBAL freed_moveable = GlobalAlloc(GHND, 8);
  GlobalFree(freed_moveable);
  // One address that was never a block, one freed fixed block and one freed moveable handle.
  for (HGLOBAL bad : {static_cast<HGLOBAL>(on_stack), freed, freed_moveable}) {
    SetLastError(0);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LocalFree(bad), bad);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalFlags(bad), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(bad, 16, GMEM_MOVEABLE), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(-1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(0x80000000u, 8), nullptr) << "unknown flags";
}

TEST(LocalMemory, SharesTheGlobalRules) {
  auto* fixed = static_cast<char*>(LocalAlloc(LPTR, 12));
  EXPECT_TRUE(all_zero(fixed, 12));
  EXPECT_EQ(LocalSize(fixed), 12u);
  HLOCAL moveable = LocalAlloc(LHND, 12);
  void* data = LocalLock(moveable);
  EXPECT_TRUE(all_zero(data, 12));
  EXPECT_EQ(LocalFlags(moveable) & LMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(LocalHandle(data), moveable);
  // FALSE here is the successful end of the single lock, as with GlobalUnlock.
  EXPECT_FALSE(LocalUnlock(moveable));
  EXPECT_EQ(LocalReAlloc(moveable, 100, LMEM_MOVEABLE), moveable);
  EXPECT_EQ(LocalSize(moveable), 100u);
  EXPECT_EQ(LocalFree(moveable), nullptr);
  EXPECT_EQ(LocalFree(fixed), nullptr);
}
