// Two processes on one registry: a writer killed in the middle of its
// writes, and two writers on the same key at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "kemaro/testing.h"
#include "core/utf.h"
#include "registry-test-support.h"

extern char** environ;

using namespace registry_test;

namespace {

// A registry-writer process with its standard output on a pipe.
class Writer {
 public:
  explicit Writer(std::vector<std::string> args) {
    std::string program = (kemaro::testing::bin_dir() / "registry-writer").string();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  // The next line the writer prints, or "" after the time-out.
  std::string line(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return text;
      text.push_back(c);
    }
    return text;
  }

  void kill_now() { kill(pid_, SIGKILL); }

  // The exit status, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

std::string integrity_check() {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open((kemaro::platform::data_root() / "registry.db").c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "";
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace

// A writer killed while it rewrites a large value leaves the value as one
// of its whole versions, and the database opens cleanly.
TEST_F(RegistryTest, WriterKilledMidWriteLeavesOldOrNewValue) {
  constexpr size_t kSize = 1 << 20;
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Crash");
  ASSERT_EQ(set(key, u"Blob", REG_BINARY, std::vector<BYTE>(kSize, 0)), ERROR_SUCCESS);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Writer writer({"cycle", "Software\\Kemaro\\Crash", "Blob", std::to_string(kSize)});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.line(), "writing");
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + round * 23));
    writer.kill_now();
    EXPECT_EQ(writer.wait(), -1);

    Read after = read(key, u"Blob");
    ASSERT_EQ(after.result, ERROR_SUCCESS);
    ASSERT_EQ(after.data.size(), kSize);
    EXPECT_NE(after.data[0], 0) << "the writer's first value was committed before it said so";
    size_t torn = 0;
    for (BYTE b : after.data) torn += b != after.data[0];
    EXPECT_EQ(torn, 0u);
  }
  EXPECT_EQ(integrity_check(), "ok");
  // A fresh open of the registry after the crashes works too.
  kemaro::platform::set_data_root(kemaro::platform::data_root());
  Key reopened;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kemaro\\Crash", 0, KEY_READ, reopened.out()),
            ERROR_SUCCESS);
  EXPECT_EQ(read(reopened, u"Blob").data.size(), kSize);
}

// Two processes setting values of one key at the same time: every call
// succeeds, no value is lost, and the value both write holds the last
// write of one of them.
TEST_F(RegistryTest, TwoProcessesWriteOneKey) {
  constexpr int kCount = 150;
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Shared");
  Writer a({"burst", "Software\\Kemaro\\Shared", "A", std::to_string(kCount)});
  Writer b({"burst", "Software\\Kemaro\\Shared", "B", std::to_string(kCount)});
  ASSERT_TRUE(a.started() && b.started());
  // This process reads meanwhile; reads never fail while others write.
  for (int i = 0; i < 50; ++i) {
    LONG r = RegQueryValueExW(key, u"Last", nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) << r;
  }
  EXPECT_EQ(a.line(), "done");
  EXPECT_EQ(b.line(), "done");
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);

  std::set<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[32];
    DWORD length = 32;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace(name, length);
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(2 * kCount + 1));
  for (const char16_t* tag : {u"A", u"B"}) {
    for (int n = 0; n < kCount; ++n) {
      std::u16string name = std::u16string(tag) + u"-" + kemaro::platform::to_utf16(std::to_string(n));
      Read value = read(key, name.c_str());
      EXPECT_EQ(value.data, wide_bytes(name));
    }
  }
  Read last = read(key, u"Last");
  EXPECT_TRUE(last.data == wide_bytes(u"A-149") || last.data == wide_bytes(u"B-149"));
}

// A file that is not a registry database gives every call a clear error;
// the file is left as it is for its owner to look at.
TEST_F(RegistryTest, DamagedDatabaseIsReportedNotReplaced) {
  auto path = kemaro::platform::data_root() / "registry.db";
  kemaro::platform::set_data_root(kemaro::platform::data_root());  // close the open registry
  std::filesystem::remove(path);
  std::string junk;
  for (int i = 0; i < 200; ++i) junk += "this is not a registry database. ";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  Key key;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_READ, nullptr, key.out(), nullptr),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, key.out()), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, nullptr, nullptr), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(std::filesystem::file_size(path), junk.size());
}
