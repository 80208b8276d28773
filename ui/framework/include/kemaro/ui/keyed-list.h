// The keyed list of the settings user interface: a singly linked list of
// {64-bit key, 64-bit subkey, data} nodes, used for per-window tables,
// caches and favorites, and by the driver core for fax destinations.
//
// New nodes go to the front. An index counts from the tail: index 0 is the
// node pushed first, index count - 1 the node at the front. A subkey of
// 0xFFFF in a lookup matches any subkey. The nodes never own their data.
// Every function accepts a null list and then answers 0, -1 or null.
#pragma once

#include <windows.h>

#define KEYED_LIST_ANY_SUBKEY 0xFFFFULL

struct KeyedListNode {
  ULONGLONG key;
  ULONGLONG subkey;
  LPVOID data;
  KeyedListNode* next;
};

struct KeyedList {
  LONG count;
  KeyedListNode* first;
};

// A new empty list, or null without memory.
KeyedList* KeyedListCreate();
// A new node at the front: 1, or 0 when the list or the data is null or
// memory is short.
BOOL KeyedListPushFront(KeyedList* list, ULONGLONG key, ULONGLONG subkey, LPVOID data);
// The first node from the front with the key and a matching subkey, and the
// node before it in `*previous` (null for the front node); null when absent.
KeyedListNode* KeyedListFindNode(KeyedList* list, ULONGLONG key, ULONGLONG subkey, KeyedListNode** previous);
// The data of that node, or null.
LPVOID KeyedListFind(KeyedList* list, ULONGLONG key, ULONGLONG subkey);
// Unlinks and frees that node (not its data): 1, or 0 when absent.
BOOL KeyedListRemove(KeyedList* list, ULONGLONG key, ULONGLONG subkey);
// Frees every node (not the data) and the list, and clears the pointer; 1,
// also for an already null list.
BOOL KeyedListDestroy(KeyedList** list);
// The node count; -1 for a null list.
LONG KeyedListCount(const KeyedList* list);
// The data of the front node, with its successor in `*next`; null for a
// null or empty list (then `*next` is not written).
LPVOID KeyedListFirst(const KeyedList* list, KeyedListNode** next);
// The data of `node`, with its successor in `*next`; null for a null node.
LPVOID KeyedListNext(const KeyedListNode* node, KeyedListNode** next);
// The data of the node at `index` (from the tail); null when index >= count.
LPVOID KeyedListAt(const KeyedList* list, LONG index);
// Unlinks and frees the node at `index`: 1, or 0 when index >= count.
BOOL KeyedListRemoveAt(KeyedList* list, LONG index);
// A new node that takes `index`; the nodes from that index on move one
// index up. 0 when index >= count (appending at count is not possible), the
// data is null or memory is short.
BOOL KeyedListInsertAt(KeyedList* list, LONG index, ULONGLONG key, ULONGLONG subkey, LPVOID data);
