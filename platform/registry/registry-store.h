// The registry's storage: one SQLite database, `registry.db` in the data
// root, shared by every process that uses the same root.
//
// Tables: `keys` (id, parent, name as written, folded name, class, last
// write time, boot id for volatile keys, fixed flag for the roots) and
// `vals` (key, creation sequence, name as written, folded name, type, data).
// Every registry call runs as one transaction: a write takes the database's
// write lock at its start (BEGIN IMMEDIATE), so two processes never
// interleave inside one call, and the journal is synced at commit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/registry.h"

namespace kemaro::platform::registry {

using KeyId = int64_t;

// The two trees the predefined keys start from.
inline constexpr KeyId kMachineRoot = 1;  // HKEY_LOCAL_MACHINE
inline constexpr KeyId kUsersRoot = 2;    // HKEY_USERS

struct ValueRecord {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct KeyRecord {
  std::u16string name;
  std::u16string class_name;
  FILETIME written{};
  bool volatile_key = false;
  bool fixed = false;  // a root the predefined keys stand for: never deleted
};

struct Connection;

// Thrown inside a transaction to end it with a Windows error; the store
// turns it into the call's result and rolls the transaction back.
struct StoreError {
  LONG code;
};

// The operations of one transaction. Valid only inside Store::read/write.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : c_(connection) {}

  std::optional<KeyRecord> key(KeyId id);
  bool key_exists(KeyId id);
  std::optional<KeyId> find_child(KeyId parent, std::u16string_view name);
  KeyId create_child(KeyId parent, std::u16string_view name, std::u16string_view class_name,
                     bool volatile_key);
  int64_t child_count(KeyId id);
  // Removes a key without subkeys, with its values.
  void delete_key(KeyId id, KeyId parent);
  std::optional<KeyId> parent_of(KeyId id);

  std::optional<ValueRecord> value(KeyId key, std::u16string_view name);
  // Replaces the data and type of an existing value in place (its name and
  // its place in the enumeration stay) or adds the value at the end.
  void set_value(KeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
  bool delete_value(KeyId key, std::u16string_view name);

  // Subkeys in name order (compared folded), values in creation order.
  std::optional<KeyRecord> child_at(KeyId key, DWORD index);
  std::optional<ValueRecord> value_at(KeyId key, DWORD index);
  std::vector<KeyRecord> children(KeyId key);
  std::vector<ValueRecord> values(KeyId key);

  // Marks the key as written now.
  void touch(KeyId id);

 private:
  friend class Store;
  Connection& c_;
};

class Store {
 public:
  static Store& instance();

  // Runs `body` as one transaction and returns its result. A write
  // transaction is committed only when `body` returns ERROR_SUCCESS (or
  // ERROR_MORE_DATA, which reports a size, never a change); otherwise
  // nothing it did is kept. Database faults come back as Windows errors.
  LONG read(const std::function<LONG(Transaction&)>& body);
  LONG write(const std::function<LONG(Transaction&)>& body);

  // The key HKEY_CLASSES_ROOT stands for (HKLM\SOFTWARE\Classes).
  LONG classes_root(KeyId& id);
  // The tree of one user under HKEY_USERS, created on first use.
  LONG user_hive(std::u16string_view user, KeyId& id);

  // Copies the journal into the database file (RegFlushKey).
  LONG checkpoint();

  // Changes whenever the store is reopened on another data root; handles
  // opened before belong to the old registry.
  uint64_t generation();

  // Closes the database (the data root changed); the next call reopens.
  void close();

 private:
  Store() = default;
  LONG run(bool write, const std::function<LONG(Transaction&)>& body);
};

}  // namespace kemaro::platform::registry
