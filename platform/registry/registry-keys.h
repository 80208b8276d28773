// Open keys: the table behind HKEY values, the predefined keys, and the
// access rights a handle carries.
//
// An HKEY is a number this table gave out, never a pointer, so a stale or
// forged handle is refused (ERROR_INVALID_HANDLE). Numbers are not reused
// within a process.
#pragma once

#include <string>
#include <string_view>

#include "registry/registry-store.h"

namespace kemaro::platform::registry {

// What a handle stands for.
struct OpenKey {
  KeyId id = 0;
  ACCESS_MASK access = 0;
  // Writes in this tree need an administrator or the system scope:
  // HKEY_LOCAL_MACHINE, HKEY_USERS itself and other users' trees.
  bool protected_tree = true;
  // The store generation the key belongs to (see Store::generation).
  uint64_t generation = 0;
};

HKEY insert_key_handle(const OpenKey& key);
bool close_key_handle(HKEY hkey);
bool is_predefined_key(HKEY hkey);

// The key behind `hkey`: a predefined key with the rights the caller has in
// its tree, or an entry of the table. HKEY_CURRENT_USER's tree is made on
// first use. ERROR_INVALID_HANDLE for anything else.
LONG resolve_key(HKEY hkey, OpenKey& key);

// Inside a transaction: ERROR_KEY_DELETED when the key is gone (deleted,
// or it belonged to the registry of an earlier data root).
LONG check_alive(Transaction& t, const OpenKey& key);

// Whether the calling thread may write in protected trees.
bool privileged();

// The rights a new handle gets for `requested` in a tree: generic rights
// mapped to key rights, MAXIMUM_ALLOWED to everything the caller may have,
// the WOW64 view flags dropped. ERROR_ACCESS_DENIED (in `error`) when
// write rights are asked in a protected tree the caller may not write.
ACCESS_MASK grant_access(ACCESS_MASK requested, bool protected_tree, LONG& error);

// Whether the subkey `name` of `parent` lies in a protected tree.
bool child_is_protected(KeyId parent, bool parent_protected, std::u16string_view name);

// The name the current user's tree has under HKEY_USERS: the account name
// GetUserName answers (kemaro/base-config.h: the effective user's login
// name unless overridden), else "uid<number>" when that name cannot be a
// key name.
std::u16string current_user_name();

}  // namespace kemaro::platform::registry
