/*
 * Turns an HKEY into an OpenKey and settles which rights it carries. Handles given out live in one
 * mutex-guarded, process-wide table, while predefined keys have no entry and are described afresh
 * on each resolve_key. Deleting a key does not remove its handles from the table, so a resolved
 * key must still pass check_alive inside the transaction that uses it.
 */
#include "registry/registry-keys.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "core/utf.h"
#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "registry/registry-names.h"
#include "registry/registry-system.h"

namespace kemaro::platform::registry {
namespace {

// The rights that change a key or its values.
constexpr ACCESS_MASK kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// The lock guards both the map and the counter; hold it for every access to either.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, OpenKey> keys;
  uintptr_t next = 0x10000;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // outlives static destructors
  return *t;
}

// The predefined keys as 64-bit Windows spells them.
enum class Predefined { none, classes_root, current_user, local_machine, users };

// A predefined key not listed here, such as HKEY_CURRENT_CONFIG, yields none and is then looked up
// in the table like an ordinary number.
Predefined predefined_kind(HKEY hkey) {
  if (hkey == HKEY_CLASSES_ROOT) return Predefined::classes_root;
  if (hkey == HKEY_CURRENT_USER) return Predefined::current_user;
  if (hkey == HKEY_LOCAL_MACHINE) return Predefined::local_machine;
  if (hkey == HKEY_USERS) return Predefined::users;
  return Predefined::none;
}

// Judged at every resolve, so a predefined key follows the caller's present privilege, whereas a
// table handle keeps the access granted when it was opened.
ACCESS_MASK predefined_access(bool protected_tree) {
  return !protected_tree || privileged() ? KEY_ALL_ACCESS : KEY_READ;
}

}  // namespace

HKEY insert_key_handle(const OpenKey& key) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  uintptr_t value = t.next;
  // The first handle is 0x10000 and the second 0x10004; closing one does not move the counter
  // back.
  t.next += 4;
  t.keys.emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

bool close_key_handle(HKEY hkey) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  return t.keys.erase(reinterpret_cast<uintptr_t>(hkey)) > 0;
}

bool is_predefined_key(HKEY hkey) { return predefined_kind(hkey) != Predefined::none; }

LONG resolve_key(HKEY hkey, OpenKey& key) {
  Store& store = Store::instance();
  // Holds for the predefined keys. A table entry overwrites it below with the generation saved at
  // opening, which is what lets check_alive notice a change of store.
  key.generation = store.generation();
  switch (predefined_kind(hkey)) {
    case Predefined::local_machine:
      key.id = kMachineRoot;
      key.protected_tree = true;
      key.access = predefined_access(true);
      return ERROR_SUCCESS;
    case Predefined::users:
      key.id = kUsersRoot;
      key.protected_tree = true;
      key.access = predefined_access(true);
      return ERROR_SUCCESS;
    case Predefined::classes_root:
      key.protected_tree = true;
      key.access = predefined_access(true);
      return store.classes_root(key.id);
    case Predefined::current_user:
      key.protected_tree = false;
      key.access = KEY_ALL_ACCESS;
      return store.user_hive(current_user_name(), key.id);
    case Predefined::none:
      break;
  }
  auto& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.keys.find(reinterpret_cast<uintptr_t>(hkey));
  if (it == t.keys.end()) return ERROR_INVALID_HANDLE;
  // Copied under the lock, so another thread closing the handle cannot pull the entry away from
  // the caller.
  key = it->second;
  return ERROR_SUCCESS;
}

LONG check_alive(Transaction& t, const OpenKey& key) {
  // Tested before the id, because an id means something only within its own generation.
  if (key.generation != Store::instance().generation()) return ERROR_KEY_DELETED;
  return t.key_exists(key.id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

bool privileged() { return registry_system_scope_active() || is_administrator(); }

ACCESS_MASK grant_access(ACCESS_MASK requested, bool protected_tree, LONG& error) {
  error = ERROR_SUCCESS;
  ACCESS_MASK access = requested & ~static_cast<ACCESS_MASK>(KEY_WOW64_RES);
  struct GenericRight {
    ACCESS_MASK generic;
    ACCESS_MASK rights;
  };
  static constexpr GenericRight kGenericRights[] = {
      {GENERIC_READ, KEY_READ},
      {GENERIC_WRITE, KEY_WRITE},
      {GENERIC_EXECUTE, KEY_EXECUTE},
      {GENERIC_ALL, KEY_ALL_ACCESS},
  };
  // Must come before the write check: GENERIC_WRITE is not in kWriteRights itself, but the
  // KEY_WRITE it becomes contains KEY_SET_VALUE and is caught.
  for (const auto& row : kGenericRights) {
    if (access & row.generic) access = (access & ~row.generic) | row.rights;
  }
  bool may_write = !protected_tree || privileged();
  if (!may_write && (access & kWriteRights)) {
    error = ERROR_ACCESS_DENIED;
    return 0;
  }
  // MAXIMUM_ALLOWED alone is not refused; in a protected tree an unprivileged caller simply gets
  // KEY_READ.
  if (access & MAXIMUM_ALLOWED) access = (access & ~MAXIMUM_ALLOWED) | (may_write ? KEY_ALL_ACCESS : KEY_READ);
  return access;
}

bool child_is_protected(KeyId parent, bool parent_protected, std::u16string_view name) {
  // Directly under HKEY_USERS the name decides, ignoring case: only the current user's own tree is
  // unprotected. Everything deeper inherits from its parent.
  if (parent == kUsersRoot) return fold_name(name) != fold_name(current_user_name());
  return parent_protected;
}

std::u16string current_user_name() {
  // The account GetUserName answers, so that both name the same user.
  std::u16string name = user_name();
  // A backslash would be read as a separator by split_key_path, so such a name could not be
  // reached as one component. User id 1000 then falls back to "uid1000".
  if (!name.empty() && name.size() <= REG_MAX_KEY_NAME_LENGTH && name.find(u'\\') == std::u16string::npos &&
      is_valid_name(name)) {
    return name;
  }
  return to_utf16("uid" + std::to_string(geteuid()));
}

}  // namespace kemaro::platform::registry
