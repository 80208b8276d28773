// Discovery and version query against Debian's snmpd in network namespaces
// (run-agents.sh) and against answerers that misbehave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "fake-snmp-agent.h"
#include "snmp-discovery.h"
#include "transports.h"

using namespace romflash;
using romflash::testing::FakeAgentBehaviour;
using romflash::testing::FakeSnmpAgent;

namespace {

// The defaulted equality compares the three strings, so a list with the right printer but a wrong
// version still fails.
struct Found {
  std::string name, address, version;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.name << ", " << f.address << ", " << f.version << "}"; }

class RomflashDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp at once, yet GoogleTest still runs TearDown, which then passes on a
    // models_ that is still null.
    if (!std::getenv("KEMARO_ROMFLASH_AGENTS")) GTEST_SKIP() << "runs among the agents of run-agents.sh";
    ResetTransportsForTesting();
    ASSERT_EQ(InitTransports(kMethodNetwork), kMethodNetwork);
    models_ = BuildModelNameList("Vosk Laser Printer 4800qx,Vosk 9000");
  }
  void TearDown() override {
    FreeModelNameList(models_);
    ResetTransportsForTesting();
  }
  // Discovery; answers the records by address and how long the call took.
  std::vector<Found> discover(int destinations, const std::vector<std::string>& addresses, int row = 1,
                              std::chrono::milliseconds* took = nullptr, int* result = nullptr) {
    // The pointers borrow the strings' own buffers, so `addresses` has to stay unchanged until the
    // call returns.
    std::vector<const char*> pointers;
    for (const std::string& a : addresses) pointers.push_back(a.c_str());
    PrinterInfoRecord* records = nullptr;
    int count = 0;
    auto start = std::chrono::steady_clock::now();
    int code = SnmpDiscoverPrinters(models_, "public", destinations, pointers.data(), static_cast<int>(pointers.size()),
                                    row, 1000, &records, &count);
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (result) *result = code;
    std::vector<Found> found;
    // The records are copied into strings here because the array is released before this function
    // returns.
    for (int i = 0; i < count; ++i) found.push_back({records[i].name, records[i].second, records[i].version});
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address < b.address; });
    if (records) EXPECT_EQ(FreePrinterInfoArray(records, count), 0);
    return found;
  }
  ModelNameNode* models_ = nullptr;
};

const Found kLocal{"Vosk Laser Printer 4800qx", "127.0.0.2", "2.05"};
const Found kFirst{"Vosk Laser Printer 4800qx", "198.51.100.2", "2.06"};

TEST_F(RomflashDiscoveryTest, BroadcastFindsThePrintersOfTheModelAndWaitsTheWholeSecond) {
  std::chrono::milliseconds took{};
  int result = -1;
  EXPECT_EQ(discover(kSnmpBroadcast, {}, 1, &took, &result), std::vector<Found>{kFirst});
  EXPECT_EQ(result, kSnmpOk);
  // The call was given 1000 ms. The bound of 950 leaves some room for timer inaccuracy.
  EXPECT_GE(took.count(), 950);
  // A printer that answers the broadcast and its own request is listed once.
  EXPECT_EQ(discover(kSnmpBroadcast | kSnmpAddresses, {"198.51.100.2", "127.0.0.2"}), (std::vector<Found>{kLocal, kFirst}));
}

TEST_F(RomflashDiscoveryTest, AddressesAloneReturnAsSoonAsEachAnswered) {
  std::chrono::milliseconds took{};
  EXPECT_EQ(discover(kSnmpAddresses, {"127.0.0.2", "198.51.100.3"}, 1, &took), std::vector<Found>{kLocal});
  EXPECT_LT(took.count(), 900);
  // Rows without a component of the report: no version.
  Found plain = kLocal;
  // `row` picks the component whose version is reported. For this agent row 1 gives 2.05, row 0
  // gives 01.10.02 and row 2 gives nothing, and the printer is listed each time.
  plain.version = "";
  EXPECT_EQ(discover(kSnmpAddresses, {"127.0.0.2"}, 2), std::vector<Found>{plain});
  plain.version = "01.10.02";
  EXPECT_EQ(discover(kSnmpAddresses, {"127.0.0.2"}, 0), std::vector<Found>{plain});
}

TEST_F(RomflashDiscoveryTest, RepliesThatDoNotBelongToTheRequestAreNotTaken) {
  const std::string descr = "Vosk 9000;IOT 1.00";
  FakeSnmpAgent wrong_id({"127.0.0.11", "", descr, true, 0});
  FakeSnmpAgent other_source({"127.0.0.12", "127.0.0.13", descr, false, 0});
  FakeSnmpAgent error_status({"127.0.0.14", "", descr, false, 2});
  FakeSnmpAgent honest({"127.0.0.15", "", descr, false, 0});
  // Without this check an agent that could not bind its port would stay silent, and the test would
  // pass without a bad reply being sent.
  ASSERT_TRUE(wrong_id.ok() && other_source.ok() && error_status.ok() && honest.ok());
  std::chrono::milliseconds took{};
  EXPECT_EQ(discover(kSnmpAddresses, {"127.0.0.11", "127.0.0.12", "127.0.0.14", "127.0.0.15"}, 1, &took),
            (std::vector<Found>{{"Vosk 9000", "127.0.0.15", "1.00"}}));
  // The made-up answers did not count as answers: the call waited its time.
  EXPECT_GE(took.count(), 950);
  // A count of one shows that the request did arrive, so the reply was dropped rather than the
  // request lost, and that nothing was sent again within the second.
  EXPECT_EQ(wrong_id.requests(), 1);
  EXPECT_EQ(other_source.requests(), 1);
}

TEST_F(RomflashDiscoveryTest, EverySocketIsWatched) {
  // Seventy requests: the printer is the last, beyond the 64 of one set.
  std::vector<std::string> addresses;
  for (int i = 0; i < 69; ++i) addresses.push_back("127.0.1." + std::to_string(i + 1));
  addresses.push_back("127.0.0.2");
  EXPECT_EQ(discover(kSnmpAddresses, addresses), std::vector<Found>{kLocal});
}

TEST_F(RomflashDiscoveryTest, NoSocketNoRecords) {
  int result = -1;
  // Text that is no address gives an empty list and still kSnmpOk, so callers cannot tell it from
  // silence by the result code.
  EXPECT_TRUE(discover(kSnmpAddresses, {"not an address"}, 1, nullptr, &result).empty());
  EXPECT_EQ(result, kSnmpOk);
}

}  // namespace
