/*
 * Checks the rules callers lean on: when a kernel object learns of its last close, that error
 * codes stay within their thread, how broken text is converted, and that tests run in their own
 * data root.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/handles.h"
#include "core/utf.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "win/errors.h"

using namespace kemaro::platform;

namespace {
// Counts hook calls in an int owned by the test, so the count can be read after the object is
// gone.
struct Counted : KernelObject {
  int* closed;
  explicit Counted(int* c) : closed(c) {}
  void on_last_handle_closed() override { ++*closed; }
};
}  // namespace

TEST(Handles, LastCloseRunsOnceAndStaleHandlesAreRefused) {
  int closed = 0;
  HANDLE a = insert_handle(std::make_shared<Counted>(&closed));
  HANDLE b = duplicate_handle(a);
  ASSERT_NE(a, b);
  EXPECT_NE(lookup_handle_as<Counted>(b), nullptr);
  EXPECT_TRUE(close_handle(a));
  // b still refers to the object, so closing a must not run the hook.
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(close_handle(a));
  EXPECT_EQ(lookup_handle(a), nullptr);
  EXPECT_TRUE(close_handle(b));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(lookup_handle(INVALID_HANDLE_VALUE), nullptr);
  EXPECT_EQ(lookup_handle(nullptr), nullptr);
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_MORE_DATA);
  // Starts at 1 so that ERROR_SUCCESS must have come from the new thread.
  DWORD seen = 1;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
}

TEST(Utf, RoundTripsAndReplacesBrokenInput) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x96\xA8", u"\U0001F5A8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf16(c.utf8), c.utf16);
    EXPECT_EQ(to_utf8(c.utf16), c.utf8);
  }
  EXPECT_EQ(to_utf16("a\xFF"
                     "b"),
            u"a\uFFFDb");
  // Two bytes of a cut three-byte character give one replacement, not two.
  EXPECT_EQ(to_utf16("\xE6\x97"), u"\uFFFD");
  EXPECT_EQ(to_utf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(DataRoot, EachTestHasItsOwn) {
  auto root = data_root();
  EXPECT_EQ(root, kemaro::testing::test_root());
  EXPECT_TRUE(std::filesystem::is_directory(root));
}
