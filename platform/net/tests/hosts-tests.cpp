// gethostbyname answers names of the data root's hosts file and refuses
// names under "invalid" before it asks the system resolver; the look-up
// hook sees every host name looked up.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kemaro/net-config.h"
#include "kemaro/testing.h"

namespace {

// Checks the order in which a host name is answered: the look-up hook first, then the refusal of
// names under "invalid", then the hosts file. SetUp starts Winsock and truncates and rewrites the
// hosts file, so lines a test appends do not reach the next one. The file is opened anew for a
// look-up, which is why a test can append a line and query it at once. The hook is state of the
// whole process and has to be cleared between tests.
class HostsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // look-up opens the file. The ::1 and bogus lines are there to be skipped: neither parses as
    // IPv4.
    std::ofstream(kemaro::testing::test_root() / "hosts") << "# printers of this test\n"
                                                             "192.0.2.10  laser.test  laser   # front office\n"
                                                             "::1         laser.test\n"
                                                             "192.0.2.11  Laser.Test\n"
                                                             "bogus       other.test\n";
  }
  void TearDown() override {
    // A test's hook captures that test's locals by reference, so it must not outlive the test.
    kemaro::platform::reset_host_lookup_hook();
    WSACleanup();
  }

  static std::vector<std::string> addresses(const hostent* entry) {
    std::vector<std::string> texts;
    // The list ends with a null pointer. inet_ntoa reuses its buffer, so the text is copied into a
    // string before the next call.
    for (char** address = entry->h_addr_list; *address; ++address) {
      in_addr value;
      memcpy(&value, *address, 4);
      texts.push_back(inet_ntoa(value));
    }
    return texts;
  }
};

TEST_F(HostsFile, AnswersItsNamesWithoutRegardToCase) {
  // Every line that names the host adds its address; the first line gives
  // the canonical name.
  const std::vector<std::string> both = {"192.0.2.10", "192.0.2.11"};
  for (const char* name : {"laser.test", "LASER.TEST"}) {
    hostent* entry = gethostbyname(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_STREQ(entry->h_name, "laser.test");
    EXPECT_EQ(entry->h_length, 4);
    EXPECT_EQ(addresses(entry), both);
  }
  hostent* alias = gethostbyname("laser");
  ASSERT_NE(alias, nullptr);
  EXPECT_STREQ(alias->h_name, "laser.test");
  EXPECT_STREQ(alias->h_aliases[0], "laser");
  // The second address stands under Laser.Test alone, so the alias does not collect it.
  EXPECT_EQ(addresses(alias), std::vector<std::string>{"192.0.2.10"});
}

TEST_F(HostsFile, InvalidNamesAreNeverFound) {
  for (const char* name : {"printer.invalid", "INVALID", "a.b.invalid."}) {
    EXPECT_EQ(gethostbyname(name), nullptr) << name;
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  }
  // Only the last label counts.
  std::ofstream(kemaro::testing::test_root() / "hosts", std::ios::app) << "192.0.2.12 invalid.test\n";
  EXPECT_NE(gethostbyname("invalid.test"), nullptr);
}

TEST_F(HostsFile, HookSeesHostNamesAndCanRefuseThem) {
  std::vector<std::string> seen;
  kemaro::platform::set_host_lookup_hook([&](std::string_view name) {
    seen.emplace_back(name);
    return name != "unknown.test";
  });
  EXPECT_NE(gethostbyname("laser"), nullptr);
  // A dotted address needs no host look-up, so the hook is not called and `seen` gets no entry.
  EXPECT_NE(gethostbyname("10.1.2.3"), nullptr);
  // The hook accepts this name and records it; the refusal comes from the reserved-name check that
  // runs after it.
  EXPECT_EQ(gethostbyname("gone.invalid"), nullptr);
  std::ofstream(kemaro::testing::test_root() / "hosts", std::ios::app) << "192.0.2.13 unknown.test\n";
  EXPECT_EQ(gethostbyname("unknown.test"), nullptr) << "the hook's answer comes first";
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  EXPECT_EQ(seen, (std::vector<std::string>{"laser", "gone.invalid", "unknown.test"}));
}

}  // namespace
