/*
 * Tracks every block by its address in one mutex-guarded map that owns the memory. Allocating adds
 * an entry and freeing erases it, which releases the block and also tells whether the address was
 * known.
 */
#include "netapi/netapi-buffers.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace kemaro::platform::netapi {
namespace {

struct Buffers {
  std::mutex lock;
  std::unordered_map<void*, std::unique_ptr<std::max_align_t[]>> live;
};

Buffers& buffers() {
  static auto* all = new Buffers;  // outlives static destructors
  return *all;
}

}  // namespace

void* allocate_buffer(size_t bytes) {
  constexpr size_t unit = sizeof(std::max_align_t);
  // Rounds up to whole units plus a spare one, so 0 bytes still gets a block; with 16-byte units,
  // 20 bytes take 3.
  std::unique_ptr<std::max_align_t[]> block(new (std::nothrow) std::max_align_t[(bytes + unit - 1) / unit + 1]());
  if (!block) return nullptr;
  void* address = block.get();
  auto& all = buffers();
  std::lock_guard guard(all.lock);
  all.live.emplace(address, std::move(block));
  return address;
}

bool free_buffer(void* buffer) {
  auto& all = buffers();
  std::lock_guard guard(all.lock);
  return all.live.erase(buffer) == 1;
}

}  // namespace kemaro::platform::netapi
