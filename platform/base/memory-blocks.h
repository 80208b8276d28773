// A store of memory blocks from the C allocator, each with the size its
// owner asked for. The store owns its blocks: destroying it frees every
// block still in it. Not locked; its owner serialises the calls.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace kemaro::platform {

class BlockStore {
 public:
  BlockStore() = default;
  ~BlockStore();
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;

  // A new block (zero-filled on request), never null for a size of 0; null
  // when memory runs out or the size is beyond any real allocation.
  void* allocate(size_t size, bool zero);

  // Gives `block` the new size. Growth beyond the block's room moves it
  // when `may_move`, else fails. Bytes gained are zeroed on request. Null
  // on failure, with the block unchanged.
  void* reallocate(void* block, size_t size, bool zero_growth, bool may_move);

  // False when `block` is not in the store.
  bool release(void* block);

  std::optional<size_t> size_of(const void* block) const;
  bool contains(const void* block) const { return blocks_.count(const_cast<void*>(block)) != 0; }
  // The sum of the blocks' sizes.
  size_t total() const { return total_; }

 private:
  struct Block {
    size_t size;
    size_t room;  // what the allocation can hold (a shrunk block keeps its room)
  };
  std::unordered_map<void*, Block> blocks_;
  size_t total_ = 0;
};

}  // namespace kemaro::platform
