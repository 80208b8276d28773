/*
 * Hands out C heap blocks and records each one's requested size and real capacity in a map keyed
 * by address. Resizing and releasing start with a lookup there, so an unknown pointer never
 * reaches the allocator. The running total counts requested sizes, not capacity, and changes with
 * every map update.
 */
#include "base/memory-blocks.h"

#include <cstdlib>
#include <cstring>

namespace kemaro::platform {
namespace {

// Larger requests are refused outright: they come from negative sizes
// turned unsigned, and no allocator could serve them.
constexpr size_t kLargestBlock = size_t{1} << 40;

}  // namespace

BlockStore::~BlockStore() {
  for (auto& [block, info] : blocks_) std::free(block);
}

void* BlockStore::allocate(size_t size, bool zero) {
  if (size > kLargestBlock) return nullptr;
  // malloc(0) may return null, which would look like a failure, so an empty block gets one byte of
  // room.
  size_t room = size ? size : 1;
  void* block = zero ? std::calloc(1, room) : std::malloc(room);
  if (!block) return nullptr;
  blocks_.emplace(block, Block{size, room});
  total_ += size;
  return block;
}

void* BlockStore::reallocate(void* block, size_t size, bool zero_growth, bool may_move) {
  auto found = blocks_.find(block);
  if (found == blocks_.end() || size > kLargestBlock) return nullptr;
  Block info = found->second;
  // A block of 100 bytes shrunk to 40 keeps room for 100; growing it to 80 stays in place and
  // zeroes bytes 40 to 79, which may hold old data.
  if (size <= info.room) {
    if (zero_growth && size > info.size) std::memset(static_cast<char*>(block) + info.size, 0, size - info.size);
    total_ = total_ - info.size + size;
    found->second.size = size;
    return block;
  }
  if (!may_move) return nullptr;
  void* moved = std::realloc(block, size);
  if (!moved) return nullptr;
  if (zero_growth) std::memset(static_cast<char*>(moved) + info.size, 0, size - info.size);
  blocks_.erase(found);
  blocks_.emplace(moved, Block{size, size});
  total_ = total_ - info.size + size;
  return moved;
}

bool BlockStore::release(void* block) {
  auto found = blocks_.find(block);
  if (found == blocks_.end()) return false;
  total_ -= found->second.size;
  blocks_.erase(found);
  std::free(block);
  return true;
}

std::optional<size_t> BlockStore::size_of(const void* block) const {
  auto found = blocks_.find(const_cast<void*>(block));
  if (found == blocks_.end()) return std::nullopt;
  return found->second.size;
}

}  // namespace kemaro::platform
