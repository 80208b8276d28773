// The keyed list: nodes from GlobalAlloc, newest first.
#include "kemaro/ui/keyed-list.h"

namespace {

// Only the wanted side is a wildcard; a node stored with KEYED_LIST_ANY_SUBKEY does not match
// other subkeys.
bool SubkeyMatches(ULONGLONG wanted, ULONGLONG stored) {
  return wanted == KEYED_LIST_ANY_SUBKEY || wanted == stored;
}

KeyedListNode* NewNode(ULONGLONG key, ULONGLONG subkey, LPVOID data, KeyedListNode* next) {
  auto* node = static_cast<KeyedListNode*>(GlobalAlloc(GPTR, sizeof(KeyedListNode)));
  if (!node) return nullptr;
  node->key = key;
  node->subkey = subkey;
  node->data = data;
  node->next = next;
  return node;
}

// The node at `index` counted from the tail and the node before it (from
// the front); null when the index is outside the list.
KeyedListNode* NodeAt(const KeyedList* list, LONG index, KeyedListNode** previous) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  // With count 3, index 0 gives position 2, the oldest node, and index 2 gives position 0, the
  // front.
  LONG position = list->count - 1 - index;  // from the front
  KeyedListNode* before = nullptr;
  KeyedListNode* node = list->first;
  while (node && position > 0) {
    before = node;
    node = node->next;
    --position;
  }
  // Null when the node is the front one; not written when the index is refused.
  if (previous) *previous = before;
  return node;
}

// Needs `previous` to be the node's direct predecessor, or null for the front node. The data
// pointer is dropped, not freed.
void Unlink(KeyedList* list, KeyedListNode* node, KeyedListNode* previous) {
  if (previous)
    previous->next = node->next;
  else
    list->first = node->next;
  GlobalFree(node);
  --list->count;
}

}  // namespace

// Zeroed memory already is a valid empty list.
KeyedList* KeyedListCreate() { return static_cast<KeyedList*>(GlobalAlloc(GPTR, sizeof(KeyedList))); }

// Null data is refused because KeyedListFind returns null for "not found". Equal keys may repeat;
// the newest one hides the older ones until it is removed.
BOOL KeyedListPushFront(KeyedList* list, ULONGLONG key, ULONGLONG subkey, LPVOID data) {
  if (!list || !data) return FALSE;
  KeyedListNode* node = NewNode(key, subkey, data, list->first);
  if (!node) return FALSE;
  list->first = node;
  ++list->count;
  return TRUE;
}

KeyedListNode* KeyedListFindNode(KeyedList* list, ULONGLONG key, ULONGLONG subkey, KeyedListNode** previous) {
  if (!list) return nullptr;
  KeyedListNode* before = nullptr;
  for (KeyedListNode* node = list->first; node; before = node, node = node->next) {
    if (node->key == key && SubkeyMatches(subkey, node->subkey)) {
      if (previous) *previous = before;
      return node;
    }
  }
  return nullptr;
}

LPVOID KeyedListFind(KeyedList* list, ULONGLONG key, ULONGLONG subkey) {
  KeyedListNode* node = KeyedListFindNode(list, key, subkey, nullptr);
  return node ? node->data : nullptr;
}

BOOL KeyedListRemove(KeyedList* list, ULONGLONG key, ULONGLONG subkey) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = KeyedListFindNode(list, key, subkey, &previous);
  if (!node) return FALSE;
  Unlink(list, node, previous);
  return TRUE;
}

// Frees the nodes but not the data they point to, so the caller must release that first. An
// already null list counts as success.
BOOL KeyedListDestroy(KeyedList** list) {
  if (!list) return FALSE;
  if (!*list) return TRUE;
  KeyedListNode* node = (*list)->first;
  while (node) {
    // Read before the node is freed.
    KeyedListNode* next = node->next;
    GlobalFree(node);
    node = next;
  }
  GlobalFree(*list);
  *list = nullptr;
  return TRUE;
}

LONG KeyedListCount(const KeyedList* list) { return list ? list->count : -1; }

LPVOID KeyedListFirst(const KeyedList* list, KeyedListNode** next) {
  if (!list || !list->first) return nullptr;
  if (next) *next = list->first->next;
  return list->first->data;
}

// `node` is passed by value, so a caller may hand in the same variable as `next` to step through
// the list.
LPVOID KeyedListNext(const KeyedListNode* node, KeyedListNode** next) {
  if (!node) return nullptr;
  if (next) *next = node->next;
  return node->data;
}

LPVOID KeyedListAt(const KeyedList* list, LONG index) {
  KeyedListNode* node = NodeAt(list, index, nullptr);
  return node ? node->data : nullptr;
}

BOOL KeyedListRemoveAt(KeyedList* list, LONG index) {
  KeyedListNode* previous = nullptr;
  KeyedListNode* node = NodeAt(list, index, &previous);
  if (!node) return FALSE;
  Unlink(list, node, previous);
  return TRUE;
}

// The index must exist already, so an empty list takes its first node through KeyedListPushFront.
// With A, B, C at 0, 1, 2, inserting X at 1 links it behind B and gives A, X, B, C.
BOOL KeyedListInsertAt(KeyedList* list, LONG index, ULONGLONG key, ULONGLONG subkey, LPVOID data) {
  if (!data) return FALSE;
  KeyedListNode* at = NodeAt(list, index, nullptr);
  if (!at) return FALSE;
  // The new node sits right behind the node that held the index, so that it
  // takes the index and that node moves one up.
  KeyedListNode* node = NewNode(key, subkey, data, at->next);
  if (!node) return FALSE;
  at->next = node;
  ++list->count;
  return TRUE;
}
