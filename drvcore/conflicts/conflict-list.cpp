// The checker's verdict record: allocation, copies, the growable id arrays
// and the priority of resolution kinds.
#include <algorithm>
#include <cstring>

#include "kemaro/drvcore/conflict-checker.h"

namespace {

// Resolution kinds by priority: a fired constraint raises the list's kind
// only to a kind of higher priority.
struct KindPriority {
  SHORT kind;
  int priority;
};
// Kind numbers say nothing about rank: kind 6 comes first with 900, while kind 9 ranks below kind
// 3. No two listed kinds share a priority.
constexpr KindPriority kKindPriorities[] = {
    {6, 900},  {1, 800},  {7, 700},  {8, 600}, {15, 590}, {14, 580}, {12, 555}, {10, 550},
    {13, 545}, {11, 540}, {2, 500},  {5, 400}, {3, 300},  {9, 270},  {4, 200},  {0, 100},
};

// Capacity of an array holding `count` ids: the inline room, then the room
// plus whole steps of 5.
WORD Capacity(WORD room, WORD count) {
  // AddConflictId and CopyIds work the capacity out from the count alone, so a heap block must be
  // allocated with exactly this size. With a room of 10, a count of 10 gives 10, 11 gives 15 and
  // 16 gives 20.
  if (count <= room) return room;
  WORD beyond = static_cast<WORD>(count - room);
  return static_cast<WORD>(room + (beyond + CONFLICT_ID_GROWTH - 1) / CONFLICT_ID_GROWTH * CONFLICT_ID_GROWTH);
}

WORD CopyIds(const WORD* sourceInline, const WORD* sourceHeap, WORD count, WORD room, WORD* targetInline,
             WORD** targetHeap) {
  *targetHeap = nullptr;
  if (count <= room) {
    std::memcpy(targetInline, sourceInline, sizeof(WORD) * room);
    return CONFLICT_OK;
  }
  // The copy gets the capacity its count implies, not just `count` entries, because a later
  // AddConflictId writes into the spare entries without allocating.
  WORD capacity = Capacity(room, count);
  auto* block = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * capacity));
  if (!block) return CONFLICT_NO_MEMORY;
  std::memcpy(block, sourceHeap, sizeof(WORD) * count);
  *targetHeap = block;
  return CONFLICT_OK;
}

}  // namespace

// GPTR zeroes the block, so the counts start at 0 and the heap pointers at null. The result is
// null when memory runs out; FreeConflictList releases the block.
ConflictList* AllocConflictList() { return static_cast<ConflictList*>(GlobalAlloc(GPTR, sizeof(ConflictList))); }

// Empties the list but leaves the struct itself allocated. The reset also drops the freed
// pointers, so a second call finds nothing to free.
void ClearConflictList(ConflictList* list) {
  if (!list) return;
  for (WORD* heap : {list->firedHeap, list->firedHeap8, list->dependentHeap})
    if (heap) GlobalFree(heap);
  *list = ConflictList{};
}

BOOL FreeConflictList(ConflictList* list) {
  if (!list) return FALSE;
  ClearConflictList(list);
  GlobalFree(list);
  return TRUE;
}

WORD CopyConflictList(ConflictList* target, const ConflictList* source) {
  if (!target || !source) return CONFLICT_FAILED;
  // Clearing the target would free the very arrays to be copied if both were the same list.
  if (target == source) return CONFLICT_OK;
  ClearConflictList(target);
  ConflictList copy = *source;
  // The struct copy shares the source's heap blocks; nulling the pointers keeps the cleanup below
  // from freeing blocks the source still owns.
  copy.firedHeap = copy.firedHeap8 = copy.dependentHeap = nullptr;
  WORD status = CopyIds(source->firedInline, source->firedHeap, source->firedCount, CONFLICT_FIRED_ROOM,
                        copy.firedInline, &copy.firedHeap);
  if (status == CONFLICT_OK)
    status = CopyIds(source->firedInline8, source->firedHeap8, source->firedCount8, CONFLICT_FIRED_ROOM,
                     copy.firedInline8, &copy.firedHeap8);
  if (status == CONFLICT_OK)
    status = CopyIds(source->dependentInline, source->dependentHeap, source->dependentCount,
                     CONFLICT_DEPENDENT_ROOM, copy.dependentInline, &copy.dependentHeap);
  // The target was cleared before copying began, so a failure leaves it empty and its former
  // verdict is gone.
  if (status != CONFLICT_OK) {
    ClearConflictList(&copy);
    return status;
  }
  *target = copy;
  return CONFLICT_OK;
}

// The count alone decides where the ids live: once it passes the room, all of them are in the heap
// block. AddConflictId may move them, so fetch the pointer again after adding.
const WORD* ConflictIds(const WORD* inlineIds, const WORD* heap, WORD count, WORD room) {
  return count <= room ? inlineIds : heap;
}

WORD AddConflictId(WORD id, WORD room, WORD* inlineIds, WORD** heap, WORD* count) {
  if (!inlineIds || !heap || !count) return CONFLICT_FAILED;
  const WORD* ids = ConflictIds(inlineIds, *heap, *count, room);
  // An id already present counts as success and is not stored twice.
  if (std::find(ids, ids + *count, id) != ids + *count) return CONFLICT_OK;
  if (*count == 0xFFFF) return CONFLICT_NO_MEMORY;
  if (*count < Capacity(room, *count)) {
    const_cast<WORD*>(ids)[*count] = id;
    ++*count;
    return CONFLICT_OK;
  }
  // Full: move to a block of capacity + 5 entries. The old block is freed
  // only when it was a heap block; on failure the array stays as it was.
  WORD capacity = static_cast<WORD>(Capacity(room, *count) + CONFLICT_ID_GROWTH);
  auto* block = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * capacity));
  if (!block) return CONFLICT_NO_MEMORY;
  std::memcpy(block, ids, sizeof(WORD) * *count);
  block[*count] = id;
  if (*count > room) GlobalFree(*heap);
  *heap = block;
  ++*count;
  return CONFLICT_OK;
}

void FreeConflictIds(WORD** heap, WORD* count) {
  if (heap && *heap) {
    GlobalFree(*heap);
    *heap = nullptr;
  }
  if (count) *count = 0;
}

int ResolutionKindPriority(SHORT kind) {
  for (const KindPriority& entry : kKindPriorities)
    if (entry.kind == kind) return entry.priority;
  return 0;
}

// Kind 0 and kinds missing from the table leave the list as it is. A list at kind 2 (500) ignores
// kind 5 (400) but takes kind 1 (800).
void RaiseResolutionKind(ConflictList* list, SHORT kind) {
  if (!list) return;
  int priority = ResolutionKindPriority(kind);
  if (kind == 0 || priority == 0) return;
  if (priority > ResolutionKindPriority(list->kind)) list->kind = kind;
}

WORD AddConflictSetId(ConflictIdSet* set, WORD id) {
  if (!set) return CONFLICT_FAILED;
  return AddConflictId(id, CONFLICT_IDS_ROOM, set->inlineIds, &set->heap, &set->count);
}

const WORD* ConflictSetIds(const ConflictIdSet* set) {
  return set ? ConflictIds(set->inlineIds, set->heap, set->count, CONFLICT_IDS_ROOM) : nullptr;
}

BOOL ConflictSetHas(const ConflictIdSet* set, WORD id) {
  if (!set) return FALSE;
  const WORD* ids = ConflictSetIds(set);
  return std::find(ids, ids + set->count, id) != ids + set->count;
}

void FreeConflictSet(ConflictIdSet* set) {
  if (!set) return;
  FreeConflictIds(&set->heap, &set->count);
  *set = ConflictIdSet{};
}
