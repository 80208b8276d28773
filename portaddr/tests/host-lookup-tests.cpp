// Host-name lookups with a time-out: the registry setting, the worker that
// outlives its time-out (counted by WaitForRunningThreads, harmless after
// the call has returned, keeping the library loaded while it runs), and
// the later lookups of the same call.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "resolver-fixture.h"

namespace portaddr_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::pair<std::string, std::string>> kHosts = {
    {"192.0.2.60", "slow.test"}, {"192.0.2.61", "second.test"}, {"192.0.2.62", "override.test"}};

const std::string kStandard = "Standard TCP/IP Port";

long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST_F(ResolverTest, HostNameOfAMonitorResolves) {
  HostNames hosts;
  hosts.install(kHosts);
  write(port_value(kStandard, "p1.invalid", "HostName", "second.test"));
  EXPECT_EQ(address("p1.invalid"), (Answer{0, "192.0.2.61"}));
  EXPECT_EQ(wait_(), 0) << "no thread left";
}

TEST_F(ResolverTest, TimeOutSettingIsInSeconds) {
  HostNames hosts;
  hosts.install(kHosts);
  hosts.hold("slow.test");
  set_timeout_seconds(2);
  write(port_value(kStandard, "p1.invalid", "HostName", "slow.test"));
  auto start = Clock::now();
  EXPECT_EQ(address("p1.invalid"), (Answer{4, ""}));
  long long waited = elapsed_ms(start);
  EXPECT_GE(waited, 1900);
  EXPECT_LT(waited, 4500);
  hosts.release();
}

// A lookup that outlives its time-out: the call goes on without it, later
// host names of the same call are not looked up (the override still is),
// and the abandoned worker ends harmlessly once the name server answers.
TEST_F(ResolverTest, AbandonedLookupIsCountedAndHarmless) {
  HostNames hosts;
  hosts.install(kHosts);
  hosts.hold("slow.test");
  set_timeout_seconds(1);
  write(port_value(kStandard, "p1.invalid", "HostName", "slow.test"));
  write(port_value("LPR Port", "p1.invalid", "Server Name", "second.test"));
  write(user("p1.invalid", "override.test"));

  auto start = Clock::now();
  EXPECT_EQ(address("p1.invalid"), (Answer{0, "192.0.2.62"})) << "the override after the time-out";
  EXPECT_LT(elapsed_ms(start), 4000) << "one time-out per call";
  EXPECT_EQ(hosts.seen(), (std::vector<std::string>{"slow.test", "override.test"}))
      << "the LPR host name and the port name are not looked up after the time-out";
  EXPECT_EQ(hosts.waiting(), 1) << "the abandoned lookup still waits for its name server";

  // A new call starts afresh: its own time-out, its own abandoned lookup.
  EXPECT_EQ(address("p1.invalid"), (Answer{0, "192.0.2.62"}));
  EXPECT_EQ(hosts.waiting(), 2);

  std::atomic<bool> waited{false};
  auto waiter = std::async(std::launch::async, [&] {
    int result = wait_();
    waited = true;
    return result;
  });
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(waited) << "WaitForRunningThreads waits for the abandoned lookups";

  auto released = Clock::now();
  hosts.release();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 0);
  EXPECT_LT(elapsed_ms(released), 2500) << "within a poll of 1000 ms after the last one ended";
}

TEST_F(ResolverTest, FreedLibraryStaysLoadedWhileALookupRuns) {
  HostNames hosts;
  hosts.install(kHosts);
  hosts.hold("slow.test");
  set_timeout_seconds(0);  // every lookup not finished at once counts as timed out
  write(port_value(kStandard, "p1.invalid", "HostName", "slow.test"));
  EXPECT_EQ(address("p1.invalid"), (Answer{4, ""}));
  auto deadline = Clock::now() + 5s;
  while (hosts.waiting() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(hosts.waiting(), 1);

  // The caller forgets WaitForRunningThreads: the worker keeps the code it
  // runs mapped, and the last worker to end unloads the library.
  HMODULE library = library_;
  library_ = nullptr;
  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_EQ(GetModuleHandleW(u"portaddr32.dll"), library);
  hosts.release();
  while (GetModuleHandleW(u"portaddr32.dll") && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(GetModuleHandleW(u"portaddr32.dll"), nullptr);
}

TEST_F(ResolverTest, LookupsFromManyThreadsAtOnce) {
  HostNames hosts;
  hosts.install(kHosts);
  write(port_value(kStandard, "p1.invalid", "HostName", "second.test"));
  write(port_value(kStandard, "p2.invalid", "IPAddress", "10.0.0.2"));
  std::vector<std::future<bool>> callers;
  for (int i = 0; i < 8; ++i)
    callers.push_back(std::async(std::launch::async, [&, i] {
      for (int round = 0; round < 10; ++round) {
        if (address(i % 2 ? "p1.invalid" : "p2.invalid") != (i % 2 ? Answer{0, "192.0.2.61"} : Answer{0, "10.0.0.2"}))
          return false;
      }
      return true;
    }));
  for (auto& caller : callers) EXPECT_TRUE(caller.get());
  EXPECT_EQ(wait_(), 0);
}

}  // namespace
}  // namespace portaddr_test
