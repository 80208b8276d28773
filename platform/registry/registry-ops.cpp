/*
 * Carries out the registry operations on handles, UTF-16 names and records. Nearly all go through
 * with_key, which resolves the handle, checks its rights and runs the work in one read or write
 * transaction. Operations on a path split it first and then let walk follow it as far as keys
 * exist. Opening and creating fill an OpenKey inside the transaction and put it in the handle
 * table only once that has succeeded, so a failure leaves no handle behind.
 */
#include "registry/registry-ops.h"

#include "registry/registry-keys.h"
#include "registry/registry-names.h"

namespace kemaro::platform::registry {
namespace {

// How far a subkey path reaches from a key.
struct Walk {
  // The deepest key reached; protected_tree describes this key, not the one the walk began at.
  KeyId id;
  bool protected_tree;
  size_t matched;  // components that exist
};

// For the path a\b\c where only a exists, this returns the id of a with matched 1. An empty path
// returns the base key with matched 0, which callers see as a full match.
Walk walk(Transaction& t, const OpenKey& base, const std::vector<std::u16string>& parts) {
  Walk w{base.id, base.protected_tree, 0};
  for (; w.matched < parts.size(); ++w.matched) {
    auto child = t.find_child(w.id, parts[w.matched]);
    if (!child) break;
    // Has to run before w.id moves on, since protection depends on the parent the name was found
    // under.
    w.protected_tree = child_is_protected(w.id, w.protected_tree, parts[w.matched]);
    w.id = *child;
  }
  return w;
}

// The handle and its liveness, then `body` inside one transaction.
template <typename Body>
LONG with_key(HKEY hkey, bool write, ACCESS_MASK needed, Body&& body) {
  OpenKey key;
  if (LONG r = resolve_key(hkey, key)) return r;
  // Every bit in needed must be present. Callers that pass 0 skip this test and judge rights
  // themselves in the body.
  if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
  auto run = [&](Transaction& t) -> LONG {
    // Done in the same transaction as the body, so the key cannot be found alive in one and used
    // in another.
    if (LONG r = check_alive(t, key)) return r;
    return body(t, key);
  };
  return write ? Store::instance().write(run) : Store::instance().read(run);
}

// An empty name passes: it stands for the key's default value.
bool is_valid_value_name(std::u16string_view name) {
  return name.size() <= REG_MAX_VALUE_NAME_LENGTH && is_valid_name(name);
}

}  // namespace

LONG open_key(HKEY base, std::u16string_view path, DWORD options, REGSAM desired, HKEY& result) {
  result = nullptr;
  if (options & ~static_cast<DWORD>(REG_OPTION_OPEN_LINK)) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> parts;
  if (LONG r = split_key_path(path, parts)) return r;
  OpenKey opened;
  // No right is asked of the base handle; what counts is whether the caller may have the desired
  // access in the target's tree.
  LONG r = with_key(base, false, 0, [&](Transaction& t, const OpenKey& key) -> LONG {
    Walk w = walk(t, key, parts);
    if (w.matched < parts.size()) return ERROR_FILE_NOT_FOUND;
    LONG denied;
    // grant_access sets denied in every case before it is returned. The generation comes from the
    // base key, so the new handle goes stale together with it.
    opened = OpenKey{w.id, grant_access(desired, w.protected_tree, denied), w.protected_tree, key.generation};
    return denied;
  });
  if (r == ERROR_SUCCESS) result = insert_key_handle(opened);
  return r;
}

LONG create_key(HKEY base, std::u16string_view path, std::u16string_view class_name, DWORD options,
                REGSAM desired, HKEY& result, DWORD& disposition) {
  result = nullptr;
  if (options & ~static_cast<DWORD>(REG_OPTION_VOLATILE)) return ERROR_INVALID_PARAMETER;
  if (!is_valid_name(class_name)) return ERROR_INVALID_PARAMETER;
  bool volatile_key = (options & REG_OPTION_VOLATILE) != 0;
  std::vector<std::u16string> parts;
  if (LONG r = split_key_path(path, parts)) return r;
  OpenKey opened;
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  LONG r = with_key(base, true, 0, [&](Transaction& t, const OpenKey& key) -> LONG {
    Walk w = walk(t, key, parts);
    // Skipped when the whole path exists, so opening an existing key this way needs neither
    // KEY_CREATE_SUB_KEY nor a writable tree.
    if (w.matched < parts.size()) {
      // Making a key is a write: through a handle that may create subkeys,
      // in a tree the caller may write.
      if (!(key.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      if (w.protected_tree && !privileged()) return ERROR_ACCESS_DENIED;
      auto parent = t.key(w.id);
      if (!parent) return ERROR_KEY_DELETED;
      // Checking the deepest existing key is enough, because all keys made below it share the same
      // volatile_key flag.
      if (parent->volatile_key && !volatile_key) return ERROR_CHILD_MUST_BE_VOLATILE;
      for (; w.matched < parts.size(); ++w.matched) {
        const auto& name = parts[w.matched];
        // Only the final component gets the class. Creating a\b\c when a exists makes b with an
        // empty class and c with class_name.
        bool last = w.matched + 1 == parts.size();
        KeyId child = t.create_child(w.id, name, last ? class_name : std::u16string_view(), volatile_key);
        w.protected_tree = child_is_protected(w.id, w.protected_tree, name);
        w.id = child;
      }
      outcome = REG_CREATED_NEW_KEY;
    }
    LONG denied;
    opened = OpenKey{w.id, grant_access(desired, w.protected_tree, denied), w.protected_tree, key.generation};
    return denied;
  });
  // On failure the handle stays null and disposition is not touched.
  if (r == ERROR_SUCCESS) {
    result = insert_key_handle(opened);
    disposition = outcome;
  }
  return r;
}

LONG close_key(HKEY key) {
  // Predefined keys hold no table entry, so closing one does nothing and succeeds, however often
  // it is done.
  if (is_predefined_key(key)) return ERROR_SUCCESS;
  return close_key_handle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Other handles to the deleted key stay in the table; their next use reports ERROR_KEY_DELETED
// through check_alive, and they still have to be closed.
LONG delete_key(HKEY base, std::u16string_view path) {
  std::vector<std::u16string> parts;
  if (LONG r = split_key_path(path, parts)) return r;
  return with_key(base, true, 0, [&](Transaction& t, const OpenKey& key) -> LONG {
    Walk w = walk(t, key, parts);
    if (w.matched < parts.size()) return ERROR_FILE_NOT_FOUND;
    // Deleting the handle's own key needs DELETE on the handle.
    if (parts.empty() && !(key.access & DELETE)) return ERROR_ACCESS_DENIED;
    auto record = t.key(w.id);
    if (!record) return ERROR_FILE_NOT_FOUND;
    if (record->fixed) return ERROR_ACCESS_DENIED;
    if (w.protected_tree && !privileged()) return ERROR_ACCESS_DENIED;
    // As Windows: a key with subkeys is refused, not deleted with them.
    if (t.child_count(w.id) > 0) return ERROR_ACCESS_DENIED;
    auto parent = t.parent_of(w.id);
    // A key without a parent is a root and cannot be removed.
    if (!parent) return ERROR_ACCESS_DENIED;
    t.delete_key(w.id, *parent);
    return ERROR_SUCCESS;
  });
}

LONG flush_key(HKEY key) {
  // The empty body only makes with_key validate the handle; the checkpoint runs after that
  // transaction has ended and covers the store, not just this key.
  LONG r = with_key(key, false, 0, [](Transaction&, const OpenKey&) -> LONG { return ERROR_SUCCESS; });
  return r ? r : Store::instance().checkpoint();
}

LONG query_value(HKEY key, std::u16string_view name, ValueRecord& value) {
  return with_key(key, false, KEY_QUERY_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    // set_value refuses such names, so the value is reported as missing rather than the argument
    // as bad.
    if (!is_valid_value_name(name)) return ERROR_FILE_NOT_FOUND;
    auto found = t.value(k.id, name);
    if (!found) return ERROR_FILE_NOT_FOUND;
    value = std::move(*found);
    return ERROR_SUCCESS;
  });
}

LONG set_value(HKEY key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  // Checked before the handle, so a bad name gives ERROR_INVALID_PARAMETER even when the handle is
  // invalid too.
  if (!is_valid_value_name(name)) return ERROR_INVALID_PARAMETER;
  return with_key(key, true, KEY_SET_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    t.set_value(k.id, name, type, data);
    return ERROR_SUCCESS;
  });
}

LONG delete_value(HKEY key, std::u16string_view name) {
  return with_key(key, true, KEY_SET_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    if (!is_valid_value_name(name)) return ERROR_FILE_NOT_FOUND;
    return t.delete_value(k.id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

// Each call is its own transaction. Adding or deleting subkeys between calls can change which one
// an index refers to.
LONG enum_key(HKEY key, DWORD index, KeyRecord& child) {
  return with_key(key, false, KEY_ENUMERATE_SUB_KEYS, [&](Transaction& t, const OpenKey& k) -> LONG {
    auto found = t.child_at(k.id, index);
    if (!found) return ERROR_NO_MORE_ITEMS;
    child = std::move(*found);
    return ERROR_SUCCESS;
  });
}

LONG enum_value(HKEY key, DWORD index, ValueRecord& value) {
  return with_key(key, false, KEY_QUERY_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    auto found = t.value_at(k.id, index);
    if (!found) return ERROR_NO_MORE_ITEMS;
    value = std::move(*found);
    return ERROR_SUCCESS;
  });
}

// Key, subkeys and values are read in one transaction, so their counts and sizes agree.
// KEY_QUERY_VALUE suffices, even though the subkeys are listed as well.
LONG query_summary(HKEY key, KeySummary& summary) {
  return with_key(key, false, KEY_QUERY_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    auto self = t.key(k.id);
    if (!self) return ERROR_KEY_DELETED;
    summary.self = std::move(*self);
    summary.children = t.children(k.id);
    summary.values = t.values(k.id);
    return ERROR_SUCCESS;
  });
}

// A key without values succeeds with an empty list, unlike enum_value, which answers
// ERROR_NO_MORE_ITEMS.
LONG query_values(HKEY key, std::vector<ValueRecord>& values) {
  return with_key(key, false, KEY_QUERY_VALUE, [&](Transaction& t, const OpenKey& k) -> LONG {
    values = t.values(k.id);
    return ERROR_SUCCESS;
  });
}

}  // namespace kemaro::platform::registry
