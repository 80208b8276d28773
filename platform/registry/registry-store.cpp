/*
 * Keeps the registry in one SQLite connection per process, opened on first use and guarded by one
 * mutex. Store::run takes the mutex, begins a transaction and hands its body a Transaction, whose
 * methods work through cached statements wrapped in Query; the body's result then decides between
 * commit and rollback. SQLite failures travel as StoreError and leave the Store as Windows codes.
 * Names are stored as written and folded, and lookups compare the folded form. Closing the store
 * or forking drops the connection with its caches and raises the generation number.
 */
#include "registry/registry-store.h"

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kemaro/platform.h"
#include "registry/registry-names.h"

namespace kemaro::platform::registry {

namespace {

// How long a call waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 15000;
constexpr int kSchemaVersion = 1;

LONG error_from_sqlite(int code) {
  // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, or
  // 0x205, and the mask leaves 5, SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ERROR_CANTWRITE;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// Declared noreturn because callers such as Query::step() end with it and return no value
// afterwards.
[[noreturn]] void fail(int code) { throw StoreError{error_from_sqlite(code)}; }

// Now as a FILETIME count: 100 ns units since 1601-01-01.
int64_t filetime_now() {
  using namespace std::chrono;
  auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return since_1970 + 116444736000000000LL;
}

// FILETIME holds the low half first: 0x100000002 becomes low 2, high 1.
FILETIME to_filetime(int64_t value) {
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(value) & 0xffffffffu),
                  static_cast<DWORD>(static_cast<uint64_t>(value) >> 32)};
}

// Identifies the running boot, so that volatile keys of an earlier boot can
// be dropped as Windows drops them at restart.
std::string current_boot_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (in >> id && !id.empty()) return id;
  // Without a boot id, the boot time serves instead: the scan stops at the word "btime" and takes
  // the word after it.
  std::ifstream stat("/proc/stat");
  std::string word;
  while (stat >> word) {
    if (word == "btime" && stat >> id) return "btime-" + id;
  }
  // A constant id equals itself at the next open, so volatile keys are kept when neither source
  // can be read.
  return "unknown-boot";
}

}  // namespace

// One open database with its prepared statements.
struct Connection {
  sqlite3* db = nullptr;
  // Keyed by the pointer, not by the text. The SQL has to stay at one address for as long as the
  // connection lives, so callers pass literals or static strings; a temporary's c_str() could
  // later be reused for other SQL and find the wrong statement.
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  std::string boot;
  // Filled in by open_connection, so classes_root() needs no query.
  KeyId classes = 0;
  std::map<std::u16string, KeyId> hives;  // by folded user name

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Statements are finalized before the database is closed. sqlite3_close_v2 accepts null, so this
  // also serves a connection whose open failed.
  ~Connection() {
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
    sqlite3_close_v2(db);
  }

  // Returns the same statement for the same pointer each time. Two Query objects alive at once on
  // one SQL pointer would therefore share bindings and row position.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    statements.emplace(sql, statement);
    return statement;
  }

  // sqlite3_exec runs several statements from one string, which create_schema relies on; a
  // prepared statement would hold just the first.
  void exec(const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }

  // A statement without results through its cached preparation: every
  // registry call begins and ends a transaction, and sqlite3_exec would
  // parse BEGIN and COMMIT again each time.
  void run_cached(const char* sql) {
    sqlite3_stmt* statement = prepare(sql);
    int rc = sqlite3_step(statement);
    // Reset before the check, so that a failed BEGIN or COMMIT still leaves the cached statement
    // ready for its next use.
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc);
  }
};

namespace {

// A cached statement in use: bound, stepped, and reset when it goes.
class Query {
 public:
  Query(Connection& c, const char* sql) : s_(c.prepare(sql)) {}
  // The statement outlives this object in the cache. The reset ends a read that stopped at its
  // first row, and clearing the bindings releases the copied data and keeps old parameters out of
  // the next use.
  ~Query() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int index, int64_t value) {
    check(sqlite3_bind_int64(s_, index, value));
    return *this;
  }
  Query& bind(int index, std::u16string_view text) {
    // An empty view may hold a null pointer, which SQLite would bind as NULL, and the name columns
    // are NOT NULL.
    static const char16_t empty[] = u"";
    const void* data = text.empty() ? empty : text.data();
    // The length is in bytes: four UTF-16 units are 8. SQLITE_TRANSIENT makes SQLite copy the
    // text, so a temporary such as a folded name may be gone before step().
    check(sqlite3_bind_text16(s_, index, data, static_cast<int>(text.size() * 2), SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind_text(int index, std::string_view text) {
    check(sqlite3_bind_text(s_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind_null(int index) {
    check(sqlite3_bind_null(s_, index));
    return *this;
  }
  Query& bind_blob(int index, std::span<const BYTE> data) {
    // A null pointer would bind SQL NULL; an empty value is an empty blob.
    static const BYTE empty = 0;
    check(sqlite3_bind_blob64(s_, index, data.empty() ? &empty : data.data(), data.size(), SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row.
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
  }
  // Steps until no row is left and ignores rows, for statements run for their effect.
  void run() {
    while (step()) {
    }
  }

  // Result columns count from 0, while bind parameters count from 1.
  int64_t int64(int column) { return sqlite3_column_int64(s_, column); }
  std::u16string text(int column) {
    // The text is fetched before its size, because this call may convert it to UTF-16 and the size
    // must be that of the converted form. 10 bytes make 5 units.
    auto data = static_cast<const char16_t*>(sqlite3_column_text16(s_, column));
    if (!data) return {};
    return std::u16string(data, static_cast<size_t>(sqlite3_column_bytes16(s_, column)) / 2);
  }
  std::vector<BYTE> blob(int column) {
    auto data = static_cast<const BYTE*>(sqlite3_column_blob(s_, column));
    size_t size = static_cast<size_t>(sqlite3_column_bytes(s_, column));
    // SQLite returns a null pointer for an empty blob, so a value stored with no data comes back
    // as an empty vector.
    if (!data || size == 0) return {};
    return std::vector<BYTE>(data, data + size);
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(rc);
  }
  sqlite3_stmt* s_;
};

// read_key takes these columns by position, so a change of order has to be made in both places. A
// key is volatile exactly when its boot column is set.
constexpr const char* kKeyColumns = "name, class, written, boot IS NOT NULL, fixed";

KeyRecord read_key(Query& q) {
  KeyRecord record;
  record.name = q.text(0);
  record.class_name = q.text(1);
  record.written = to_filetime(q.int64(2));
  record.volatile_key = q.int64(3) != 0;
  record.fixed = q.int64(4) != 0;
  return record;
}

// Expects the columns name, type, data in that order, with the query standing on a row.
ValueRecord read_value(Query& q) {
  ValueRecord record;
  record.name = q.text(0);
  record.type = static_cast<DWORD>(q.int64(1));
  record.data = q.blob(2);
  return record;
}

// A null `boot` makes a permanent key. The function doesn't look for an existing key: a second
// name with the same folded form under one parent breaks the unique index and throws, so callers
// search first.
KeyId insert_key(Connection& c, std::optional<KeyId> parent, std::u16string_view name,
                 std::u16string_view class_name, const std::string* boot, bool fixed) {
  Query q(c,
          "INSERT INTO keys(parent, name, fold, class, written, boot, fixed) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (parent) {
    q.bind(1, *parent);
  } else {
    q.bind_null(1);
  }
  q.bind(2, name).bind(3, fold_name(name)).bind(4, class_name).bind(5, filetime_now());
  if (boot) {
    q.bind_text(6, *boot);
  } else {
    q.bind_null(6);
  }
  q.bind(7, fixed ? 1 : 0);
  q.run();
  // The rowid is the key's id, because id is the INTEGER PRIMARY KEY. It belongs to this
  // connection, and the store's mutex keeps other threads from inserting in between.
  return sqlite3_last_insert_rowid(c.db);
}

// The unique index on parent and folded name allows at most one match.
std::optional<KeyId> child_of(Connection& c, KeyId parent, std::u16string_view name) {
  Query q(c, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  q.bind(1, parent).bind(2, fold_name(name));
  if (!q.step()) return std::nullopt;
  return q.int64(0);
}

// The path under HKEY_LOCAL_MACHINE that every registry has.
KeyId ensure_fixed_path(Connection& c, KeyId from, std::initializer_list<std::u16string_view> path) {
  // Walks down from `from`, creating what is absent: {SOFTWARE, Classes} finds or makes SOFTWARE
  // first, then Classes below it. user_hive uses the same walk below kUsersRoot.
  KeyId id = from;
  for (auto name : path) {
    auto child = child_of(c, id, name);
    id = child ? *child : insert_key(c, id, name, u"", nullptr, true);
  }
  // Marks a last key that already existed without the flag. Keys found on the way keep the flag
  // they have.
  Query q(c, "UPDATE keys SET fixed = 1 WHERE id = ?1");
  q.bind(1, id).run();
  return id;
}

void create_schema(Connection& c) {
  // AUTOINCREMENT never hands out the id of a deleted key again, so an id kept too long finds
  // nothing instead of another key. UNIQUE(key, fold) is the constraint that set_value's ON
  // CONFLICT clause names; without it that statement would not prepare. No foreign key ties the
  // tables together, so deleting a key has to delete its values as well.
  c.exec(
      "CREATE TABLE IF NOT EXISTS keys("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  parent INTEGER,"
      "  name TEXT NOT NULL,"
      "  fold TEXT NOT NULL,"
      "  class TEXT NOT NULL DEFAULT '',"
      "  written INTEGER NOT NULL,"
      "  boot TEXT,"
      "  fixed INTEGER NOT NULL DEFAULT 0);"
      "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
      "CREATE TABLE IF NOT EXISTS vals("
      "  id INTEGER PRIMARY KEY,"
      "  key INTEGER NOT NULL,"
      "  seq INTEGER NOT NULL,"
      "  name TEXT NOT NULL,"
      "  fold TEXT NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL,"
      "  UNIQUE(key, fold));"
      "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key, seq);");
  struct Root {
    KeyId id;
    std::u16string_view name;
  };
  // The roots get their ids 1 and 2 explicitly, to match the constants in the header. In a new
  // file the keys after them then become 3 for SOFTWARE, 4 for Classes and 5 for SYSTEM.
  for (const Root& root : {Root{kMachineRoot, u"HKEY_LOCAL_MACHINE"}, Root{kUsersRoot, u"HKEY_USERS"}}) {
    Query q(c, "INSERT INTO keys(id, parent, name, fold, written, fixed) VALUES(?1, NULL, ?2, ?3, ?4, 1)");
    q.bind(1, root.id).bind(2, root.name).bind(3, fold_name(root.name)).bind(4, filetime_now()).run();
  }
  ensure_fixed_path(c, kMachineRoot, {u"SOFTWARE", u"Classes"});
  ensure_fixed_path(c, kMachineRoot, {u"SYSTEM"});
}

// Volatile keys live for one boot.
void drop_volatile_keys_of_other_boots(Connection& c) {
  // Values go first, because the subquery finds them through their keys' rows; with the keys gone,
  // the values would stay behind without an owner.
  Query values(c,
               "DELETE FROM vals WHERE key IN "
               "(SELECT id FROM keys WHERE boot IS NOT NULL AND boot <> ?1)");
  values.bind_text(1, c.boot).run();
  Query keys(c, "DELETE FROM keys WHERE boot IS NOT NULL AND boot <> ?1");
  keys.bind_text(1, c.boot).run();
}

std::unique_ptr<Connection> open_connection() {
  auto c = std::make_unique<Connection>();
  c->boot = current_boot_id();
  auto path = data_root() / "registry.db";
  // NOMUTEX turns off SQLite's own locking of the connection, so it may be used only under
  // StoreState's lock.
  int rc = sqlite3_open_v2(path.c_str(), &c->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  sqlite3_extended_result_codes(c->db, 1);
  // Set before the first statements, since switching the journal mode and BEGIN IMMEDIATE can
  // already meet another process's lock.
  sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
  // Write-ahead log: readers never wait for a writer, one writer at a time,
  // and a commit is complete or absent after a crash. FULL syncs the log at
  // every commit, so a call that returned is on disk.
  c->exec("PRAGMA journal_mode=WAL");
  c->exec("PRAGMA synchronous=FULL");
  c->exec("BEGIN IMMEDIATE");
  try {
    int version = 0;
    {
      // The inner block ends this query, so its read is reset before the schema statements and the
      // COMMIT run.
      Query q(*c, "PRAGMA user_version");
      if (q.step()) version = static_cast<int>(q.int64(0));
    }
    if (version > kSchemaVersion) throw StoreError{ERROR_BADDB};
    if (version == 0) {
      create_schema(*c);
      // Part of the same transaction as the tables, so a crash leaves either version 0 without
      // tables or version 1 with them.
      c->exec("PRAGMA user_version=1");
    }
    drop_volatile_keys_of_other_boots(*c);
    auto software = child_of(*c, kMachineRoot, u"SOFTWARE");
    auto classes = software ? child_of(*c, *software, u"Classes") : std::nullopt;
    // create_schema makes this path, so a file at the current version without it counts as
    // damaged.
    if (!classes) throw StoreError{ERROR_REGISTRY_CORRUPT};
    c->classes = *classes;
    c->exec("COMMIT");
  } catch (...) {
    // Called directly and its result ignored, because exec() could throw and replace the exception
    // being passed on.
    sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return c;
}

struct StoreState {
  // Guards the connection and what hangs on it: statements, hive cache and the open transaction.
  std::mutex lock;
  std::unique_ptr<Connection> connection;
  // Atomic so that Store::generation() can read it without waiting for a running transaction.
  std::atomic<uint64_t> generation{1};
};

StoreState& state() {
  static StoreState* s = new StoreState;  // outlives static destructors
  return *s;
}

// A forked child must not go on with the parent's connection (its file
// locks stayed with the parent): it drops it unclosed and opens its own.
void lock_before_fork() { state().lock.lock(); }
// The lock was taken before the fork, so no other thread is halfway through a database call when
// memory is copied. Parent and child each release their own copy.
void unlock_after_fork_in_parent() { state().lock.unlock(); }
void reset_after_fork_in_child() {
  auto& s = state();
  (void)s.connection.release();
  // Raised in the child's copy only; the parent's number stays as it was.
  s.generation++;
  s.lock.unlock();
}

// The caller must hold the state's lock. If opening throws, the pointer stays null and the next
// call tries again.
Connection& connection(StoreState& s) {
  if (!s.connection) s.connection = open_connection();
  return *s.connection;
}

}  // namespace

// ---- Transaction ---------------------------------------------------------

std::optional<KeyRecord> Transaction::key(KeyId id) {
  // Static so that its address stays the same, as the statement cache requires.
  static const std::string sql = std::string("SELECT ") + kKeyColumns + " FROM keys WHERE id = ?1";
  Query q(c_, sql.c_str());
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_key(q);
}

bool Transaction::key_exists(KeyId id) {
  Query q(c_, "SELECT 1 FROM keys WHERE id = ?1");
  q.bind(1, id);
  return q.step();
}

std::optional<KeyId> Transaction::find_child(KeyId parent, std::u16string_view name) {
  return child_of(c_, parent, name);
}

// The caller must have checked that no such child exists. A volatile key is stored with this
// connection's boot id, and the parent's write time moves because its list of subkeys changed.
KeyId Transaction::create_child(KeyId parent, std::u16string_view name, std::u16string_view class_name,
                                bool volatile_key) {
  KeyId id = insert_key(c_, parent, name, class_name, volatile_key ? &c_.boot : nullptr, false);
  touch(parent);
  return id;
}

int64_t Transaction::child_count(KeyId id) {
  Query q(c_, "SELECT count(*) FROM keys WHERE parent = ?1");
  q.bind(1, id);
  return q.step() ? q.int64(0) : 0;
}

// Checks neither for subkeys nor for the fixed flag; the caller has to do both first, or children
// would be left with a parent that no longer exists.
void Transaction::delete_key(KeyId id, KeyId parent) {
  Query values(c_, "DELETE FROM vals WHERE key = ?1");
  values.bind(1, id).run();
  Query key(c_, "DELETE FROM keys WHERE id = ?1");
  key.bind(1, id).run();
  touch(parent);
}

// Gives nothing both for a root and for an id that doesn't exist.
std::optional<KeyId> Transaction::parent_of(KeyId id) {
  Query q(c_, "SELECT parent FROM keys WHERE id = ?1 AND parent IS NOT NULL");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return q.int64(0);
}

std::optional<ValueRecord> Transaction::value(KeyId key, std::u16string_view name) {
  Query q(c_, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  q.bind(1, key).bind(2, fold_name(name));
  if (!q.step()) return std::nullopt;
  return read_value(q);
}

void Transaction::set_value(KeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  // The sequence number is one above the key's highest, or 1 for its first value. With 1, 2 and 3
  // stored and 2 deleted, the next value gets 4 and is listed after 3. On a conflict, `excluded`
  // stands for the row that was to be inserted.
  Query q(c_,
          "INSERT INTO vals(key, seq, name, fold, type, data) "
          "VALUES(?1, (SELECT coalesce(max(seq), 0) + 1 FROM vals WHERE key = ?1), ?2, ?3, ?4, ?5) "
          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.bind(1, key).bind(2, name).bind(3, fold_name(name)).bind(4, static_cast<int64_t>(type));
  q.bind_blob(5, data).run();
  touch(key);
}

bool Transaction::delete_value(KeyId key, std::u16string_view name) {
  Query q(c_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  q.bind(1, key).bind(2, fold_name(name)).run();
  // Read before touch(), whose UPDATE would replace the count. Deleting an absent value leaves the
  // key's write time alone.
  bool deleted = sqlite3_changes(c_.db) > 0;
  if (deleted) touch(key);
  return deleted;
}

// The index counts from 0 among the children as they are now, so adding or deleting one between
// two calls shifts those sorted after it. An index past the end gives nothing.
std::optional<KeyRecord> Transaction::child_at(KeyId key, DWORD index) {
  static const std::string sql =
      std::string("SELECT ") + kKeyColumns + " FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2";
  Query q(c_, sql.c_str());
  q.bind(1, key).bind(2, static_cast<int64_t>(index));
  if (!q.step()) return std::nullopt;
  return read_key(q);
}

std::optional<ValueRecord> Transaction::value_at(KeyId key, DWORD index) {
  // OFFSET counts rows instead of matching the index with seq, which has gaps after deletions:
  // with 1, 3 and 4 stored, index 1 gives the value numbered 3.
  Query q(c_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2");
  q.bind(1, key).bind(2, static_cast<int64_t>(index));
  if (!q.step()) return std::nullopt;
  return read_value(q);
}

std::vector<KeyRecord> Transaction::children(KeyId key) {
  static const std::string sql = std::string("SELECT ") + kKeyColumns + " FROM keys WHERE parent = ?1 ORDER BY fold";
  Query q(c_, sql.c_str());
  q.bind(1, key);
  std::vector<KeyRecord> records;
  while (q.step()) records.push_back(read_key(q));
  return records;
}

std::vector<ValueRecord> Transaction::values(KeyId key) {
  Query q(c_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq");
  q.bind(1, key);
  std::vector<ValueRecord> records;
  while (q.step()) records.push_back(read_value(q));
  return records;
}

// An id without a row changes nothing and raises no error.
void Transaction::touch(KeyId id) {
  Query q(c_, "UPDATE keys SET written = ?1 WHERE id = ?2");
  q.bind(1, filetime_now()).bind(2, id).run();
}

// ---- Store ---------------------------------------------------------------

Store& Store::instance() {
  static Store* store = [] {
    // The callback calls instance() itself, so it must not run until this initializer has
    // finished.
    on_data_root_changed([] { Store::instance().close(); });
    pthread_atfork(lock_before_fork, unlock_after_fork_in_parent, reset_after_fork_in_child);
    return new Store;
  }();
  return *store;
}

// Holds the mutex while `body` runs. The mutex is not recursive, so a body that called the Store
// again would block itself; it should use only the Transaction it is given.
LONG Store::run(bool write, const std::function<LONG(Transaction&)>& body) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  try {
    Connection& c = connection(s);
    // Outside the inner try, since a failed BEGIN leaves nothing to roll back. A write waits for
    // its lock here, before the body has done work; a read's plain BEGIN lets its queries see one
    // consistent state.
    c.run_cached(write ? "BEGIN IMMEDIATE" : "BEGIN");
    LONG result;
    try {
      Transaction t(c);
      result = body(t);
      // A body that creates a key and then returns ERROR_FILE_NOT_FOUND loses the key again. Reads
      // have nothing to undo and commit whatever they return.
      if (write && result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        c.run_cached("ROLLBACK");
        return result;
      }
      c.run_cached("COMMIT");
    } catch (...) {
      // Also reached when COMMIT itself fails. Without this rollback the transaction could stay
      // open, and the next call's BEGIN would fail.
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return result;
  } catch (const StoreError& e) {
    // Exceptions other than these two kinds pass on to the caller, after the rollback above.
    return e.code;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG Store::read(const std::function<LONG(Transaction&)>& body) { return run(false, body); }

LONG Store::write(const std::function<LONG(Transaction&)>& body) { return run(true, body); }

// Opens the database if needed; `id` is set only on success.
LONG Store::classes_root(KeyId& id) {
  auto& s = state();
  std::lock_guard guard(s.lock);
  try {
    id = connection(s).classes;
    return ERROR_SUCCESS;
  } catch (const StoreError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

LONG Store::user_hive(std::u16string_view user, KeyId& id) {
  std::u16string folded = fold_name(user);
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // The cache goes with the connection, so after a close the name is looked up in the database
    // again.
    if (s.connection) {
      auto it = s.connection->hives.find(folded);
      if (it != s.connection->hives.end()) {
        id = it->second;
        return ERROR_SUCCESS;
      }
    }
  }
  // The lock was released above because write() takes it itself. Another thread may create the
  // same tree meanwhile; the walk searches before it inserts, so both get one id.
  KeyId found = 0;
  LONG result = write([&](Transaction& t) {
    found = ensure_fixed_path(t.c_, kUsersRoot, {user});
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (result != ERROR_SUCCESS) return result;
  auto& s = state();
  std::lock_guard guard(s.lock);
  if (s.connection) s.connection->hives[folded] = found;
  id = found;
  return ERROR_SUCCESS;
}

LONG Store::checkpoint() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  try {
    Connection& c = connection(s);
    int rc = sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // A passive checkpoint waits for no one and copies what it can. Busy counts as success because
    // the commits are already synced in the log.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) fail(rc);
    return ERROR_SUCCESS;
  } catch (const StoreError& e) {
    return e.code;
  }
}

uint64_t Store::generation() { return state().generation.load(); }

void Store::close() {
  auto& s = state();
  std::lock_guard guard(s.lock);
  // Drops the prepared statements and cached ids too, which belong to the old database. Under the
  // lock, no transaction can be running.
  s.connection.reset();
  s.generation++;
}

}  // namespace kemaro::platform::registry
