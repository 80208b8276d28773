// Global and local memory blocks (one implementation, as on Win32).
//
// A fixed block's handle is its address. A moveable block's handle is the
// address of a slot that holds the block's current address, as Windows'
// handle table entries do; the block itself is reached through
// GlobalLock, which counts locks. An unlocked moveable block may move when
// it is reallocated; a fixed or locked one grows only in place unless the
// caller allows the move with GMEM_MOVEABLE. A zero-byte moveable block is
// a discarded one: it has a handle and no memory.
//
// Every handle and pointer is looked up before use, so a stale or foreign
// one is refused with ERROR_INVALID_HANDLE instead of being freed.
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/memory-blocks.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

struct HandleSlot {
  void* address = nullptr;  // first field: the block, null when discarded
};

struct MoveableBlock {
  std::unique_ptr<HandleSlot> slot;
  UINT flags = 0;  // GMEM_DISCARDABLE
  unsigned locks = 0;
};

class GlobalMemory {
 public:
  HGLOBAL allocate(UINT flags, SIZE_T bytes) {
    std::lock_guard guard(lock_);
    if (!(flags & GMEM_MOVEABLE)) {
      void* block = blocks_.allocate(bytes, flags & GMEM_ZEROINIT);
      if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return block;
    }
    MoveableBlock entry;
    entry.slot = std::make_unique<HandleSlot>();
    entry.flags = flags & GMEM_DISCARDABLE;
    if (bytes) {
      entry.slot->address = blocks_.allocate(bytes, flags & GMEM_ZEROINIT);
      if (!entry.slot->address) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
    }
    return enter(std::move(entry));
  }

  HGLOBAL reallocate(HGLOBAL handle, SIZE_T bytes, UINT flags) {
    std::lock_guard guard(lock_);
    MoveableBlock* moveable = find_moveable(handle);
    if (!moveable && !is_fixed(handle)) return invalid<HGLOBAL>(nullptr);

    if (flags & GMEM_MODIFY) {
      if (moveable) {
        moveable->flags = flags & GMEM_DISCARDABLE;
        return handle;
      }
      if (!(flags & GMEM_MOVEABLE)) return handle;
      // A fixed block becomes moveable: same memory, a new handle.
      MoveableBlock entry;
      entry.slot = std::make_unique<HandleSlot>();
      entry.slot->address = handle;
      entry.flags = flags & GMEM_DISCARDABLE;
      return enter(std::move(entry));
    }

    bool zero = flags & GMEM_ZEROINIT;
    if (!moveable) {
      void* moved = blocks_.reallocate(handle, bytes, zero, flags & GMEM_MOVEABLE);
      if (!moved) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return moved;
    }
    void* address = moveable->slot->address;
    if (!address) {  // discarded: gets memory again
      if (bytes == 0) return handle;
      address = blocks_.allocate(bytes, zero);
      if (!address) return out_of_memory();
      set_address(*moveable, address);
      return handle;
    }
    if (bytes == 0 && moveable->locks == 0) {  // discards an unlocked block
      addresses_.erase(address);
      blocks_.release(address);
      moveable->slot->address = nullptr;
      return handle;
    }
    void* moved = blocks_.reallocate(address, bytes, zero, moveable->locks == 0 || (flags & GMEM_MOVEABLE));
    if (!moved) return out_of_memory();
    addresses_.erase(address);
    set_address(*moveable, moved);
    return handle;
  }

  LPVOID lock(HGLOBAL handle) {
    std::lock_guard guard(lock_);
    if (MoveableBlock* moveable = find_moveable(handle)) {
      if (!moveable->slot->address) return nullptr;  // discarded or zero-sized
      if (moveable->locks < GMEM_LOCKCOUNT) ++moveable->locks;
      return moveable->slot->address;
    }
    return is_fixed(handle) ? handle : invalid<LPVOID>(nullptr);
  }

  BOOL unlock(HGLOBAL handle) {
    std::lock_guard guard(lock_);
    if (MoveableBlock* moveable = find_moveable(handle)) {
      if (moveable->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
      }
      if (--moveable->locks > 0) return TRUE;
      SetLastError(NO_ERROR);
      return FALSE;
    }
    return is_fixed(handle) ? TRUE : invalid<BOOL>(FALSE);
  }

  SIZE_T size(HGLOBAL handle) {
    std::lock_guard guard(lock_);
    if (MoveableBlock* moveable = find_moveable(handle)) {
      return moveable->slot->address ? *blocks_.size_of(moveable->slot->address) : 0;
    }
    return is_fixed(handle) ? *blocks_.size_of(handle) : invalid<SIZE_T>(0);
  }

  // A locked block is freed as well, as Windows does.
  HGLOBAL release(HGLOBAL handle) {
    if (!handle) return nullptr;
    std::lock_guard guard(lock_);
    if (MoveableBlock* moveable = find_moveable(handle)) {
      void* address = moveable->slot->address;
      if (address) {
        addresses_.erase(address);
        blocks_.release(address);
      }
      moveables_.erase(key(moveable->slot.get()));
      return nullptr;
    }
    if (!is_fixed(handle)) return invalid<HGLOBAL>(handle);
    blocks_.release(handle);
    return nullptr;
  }

  HGLOBAL handle_of(LPCVOID address) {
    std::lock_guard guard(lock_);
    auto found = addresses_.find(const_cast<void*>(address));
    if (found != addresses_.end()) return reinterpret_cast<HGLOBAL>(found->second);
    return is_fixed(address) ? const_cast<void*>(address) : invalid<HGLOBAL>(nullptr);
  }

  UINT flags_of(HGLOBAL handle) {
    std::lock_guard guard(lock_);
    if (MoveableBlock* moveable = find_moveable(handle)) {
      return (moveable->slot->address ? 0 : GMEM_DISCARDED) | moveable->flags | moveable->locks;
    }
    return is_fixed(handle) ? 0 : invalid<UINT>(GMEM_INVALID_HANDLE);
  }

 private:
  static uintptr_t key(const HandleSlot* slot) { return reinterpret_cast<uintptr_t>(&slot->address); }

  template <typename T>
  static T invalid(T result) {
    SetLastError(ERROR_INVALID_HANDLE);
    return result;
  }

  static HGLOBAL out_of_memory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }

  HGLOBAL enter(MoveableBlock entry) {
    uintptr_t handle = key(entry.slot.get());
    if (entry.slot->address) addresses_[entry.slot->address] = handle;
    moveables_.emplace(handle, std::move(entry));
    return reinterpret_cast<HGLOBAL>(handle);
  }

  void set_address(MoveableBlock& block, void* address) {
    block.slot->address = address;
    addresses_[address] = key(block.slot.get());
  }

  // The moveable block of a handle, or of its block's address (Windows
  // accepts the locked pointer too).
  MoveableBlock* find_moveable(LPCVOID handle) {
    auto found = moveables_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == moveables_.end()) {
      auto by_address = addresses_.find(const_cast<void*>(handle));
      if (by_address == addresses_.end()) return nullptr;
      found = moveables_.find(by_address->second);
    }
    return &found->second;
  }

  bool is_fixed(LPCVOID address) const { return blocks_.contains(address) && !addresses_.count(const_cast<void*>(address)); }

  std::mutex lock_;
  BlockStore blocks_;
  std::unordered_map<uintptr_t, MoveableBlock> moveables_;  // by handle
  std::unordered_map<void*, uintptr_t> addresses_;          // moveable block address -> handle
};

GlobalMemory& memory() {
  static GlobalMemory global;
  return global;
}

bool valid_flags(UINT flags, UINT valid) {
  if (flags & ~valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// The local flags as the global ones (LMEM_DISCARDABLE is a wider field).
UINT global_flags(UINT local) {
  UINT flags = local & ~LMEM_DISCARDABLE;
  if (local & LMEM_DISCARDABLE) flags |= GMEM_DISCARDABLE;
  return flags;
}

}  // namespace
}  // namespace kemaro::platform

using namespace kemaro::platform;

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  return valid_flags(uFlags, GMEM_VALID_FLAGS) ? memory().allocate(uFlags, dwBytes) : nullptr;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return valid_flags(uFlags, GMEM_VALID_FLAGS | GMEM_MODIFY) ? memory().reallocate(hMem, dwBytes, uFlags) : nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return memory().lock(hMem); }

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return memory().unlock(hMem); }

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return memory().size(hMem); }

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return memory().release(hMem); }

HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return memory().handle_of(pMem); }

UINT WINAPI GlobalFlags(HGLOBAL hMem) { return memory().flags_of(hMem); }

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  return valid_flags(uFlags, LMEM_VALID_FLAGS) ? memory().allocate(global_flags(uFlags), uBytes) : nullptr;
}

HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return valid_flags(uFlags, LMEM_VALID_FLAGS | LMEM_MODIFY) ? memory().reallocate(hMem, uBytes, global_flags(uFlags))
                                                           : nullptr;
}

LPVOID WINAPI LocalLock(HLOCAL hMem) { return memory().lock(hMem); }

BOOL WINAPI LocalUnlock(HLOCAL hMem) { return memory().unlock(hMem); }

SIZE_T WINAPI LocalSize(HLOCAL hMem) { return memory().size(hMem); }

HLOCAL WINAPI LocalFree(HLOCAL hMem) { return memory().release(hMem); }

HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return memory().handle_of(pMem); }

UINT WINAPI LocalFlags(HLOCAL hMem) {
  UINT flags = memory().flags_of(hMem);
  if (flags == GMEM_INVALID_HANDLE) return LMEM_INVALID_HANDLE;
  if (flags & GMEM_DISCARDABLE) flags = (flags & ~GMEM_DISCARDABLE) | LMEM_DISCARDABLE;
  return flags;
}
