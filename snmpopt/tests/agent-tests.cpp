// The option query library against real agents (Debian's snmpd) that
// agent/run-agents.sh starts in network namespaces. Run outside that script
// every test is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kemaro/testing.h"
#include "snmpopt.h"

namespace {

using namespace NPmcResult;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* printer = "127.0.0.1";      // the sample model, in this namespace
constexpr const char* second = "198.51.100.2";    // a second printer of the model
constexpr const char* other = "198.51.100.3";     // another model, community "kemaro-private"
constexpr const char* edge = "198.51.100.4";      // another enterprise with long tables
constexpr const char* bare = "198.51.100.5";      // the model with less fitted, community "kemaro-bare"

// The objects an agent was configured with: OID -> value text.
std::map<std::string, std::string> load_objects(const std::string& path) {
  // Each line is split into an identifier, a type word that is dropped, and the rest of the line
  // as the value. When an identifier occurs twice, the later line wins.
  std::map<std::string, std::string> objects;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string oid, type, value;
    fields >> oid >> type;
    // Skipping the blanks first and then reading to the end of the line keeps the spaces inside a
    // value such as a description.
    std::getline(fields >> std::ws, value);
    objects[oid] = value;
  }
  return objects;
}

// Gives each test a handle of its own, so communities, filters and search results don't carry over
// from one test to the next. The helpers report a failing call and still return a value, because a
// fatal assertion can't be used in a function that returns one.
class Agents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KEMARO_SNMP_AGENTS")) GTEST_SKIP() << "needs the agents of agent/run-agents.sh";
    ASSERT_EQ(QTNInit(&handle_), eSuccess);
  }
  // This also runs after a skipped SetUp, when handle_ is still null; QTNUnInit accepts null.
  void TearDown() override { QTNUnInit(handle_); }

  int32_t integer(const char* name, uint16_t index = 0) {
    // An unlikely start value makes an output that was never written stand out in the comparison
    // of the caller.
    int32_t value = -12345;
    EXPECT_EQ(QTNGetOptionValueInteger(handle_, name, index, &value), eSuccess) << name << " " << index;
    return value;
  }
  std::string text(const char* name, uint16_t index = 0) {
    char value[256] = "unset";
    EXPECT_EQ(QTNGetOptionValueString(handle_, name, index, value), eSuccess) << name << " " << index;
    return value;
  }
  bool flag(const char* name) {
    uint16_t value = 9;
    EXPECT_EQ(QTNGetOptionValueBoolean(handle_, name, 0, &value), eSuccess) << name;
    // Only 1 counts as set, so the start value 9 of an unwritten output reads as false.
    return value == 1;
  }
  std::set<std::string> found_addresses() {
    std::set<std::string> addresses;
    char address[32], model[64], reserved[256], object_id[64];
    // The walk starts at the handle's current position and runs to the end of the list, so a
    // second call finds nothing until QTNFindResetPosition. The set folds repeated addresses
    // together, which is why the tests check the reported count as well.
    while (QTNGetDeviceNext(handle_, address, model, reserved, object_id)) {
      EXPECT_STREQ(model, "Vosk Laser Printer 4800qx");
      EXPECT_STREQ(object_id, "1.3.6.1.4.1.55108.10898.10.1");
      EXPECT_STREQ(reserved, "");
      addresses.insert(address);
    }
    return addresses;
  }

  CQTNHandle* handle_ = nullptr;
};

TEST_F(Agents, SampleModelOptionsMatchWhatTheAgentServes) {
  auto objects = load_objects(kemaro::testing::source_dir() / "snmpopt/tests/agent/printer-a.mib");
  ASSERT_EQ(QTNInitDevice(handle_, printer, 1, 3000, 1), eSuccess);
  EXPECT_EQ(QTNIsSupportedOID(handle_, "1.3.6.1.4.1.55108"), 1);
  EXPECT_EQ(QTNIsSupportedOID(handle_, "1.3.6.1.4.1.5510"), 0);
  // QTNInitDevice reads only the identifier for the model check; the values compared below are
  // filled in by this call.
  ASSERT_EQ(QTNRefreshOptions(handle_), eSuccess);

  EXPECT_EQ(text("SysName"), objects["1.3.6.1.2.1.1.5.0"]);
  EXPECT_EQ(text("PrinterRomVersion"), objects["1.3.6.1.2.1.25.3.2.1.3.2"]);
  EXPECT_EQ(text("NetWareSAPUnitName"), objects["1.3.6.1.4.1.55317.8.64.4.2.1.7.2.19159104"]);
  int32_t kilobytes = std::stoi(objects["1.3.6.1.2.1.25.2.2.0"]);
  EXPECT_EQ(integer("MemorySizeInKByte"), kilobytes);
  // The division drops the remainder: 131071 KB would be reported as 127 MB, not 128.
  EXPECT_EQ(integer("MemorySizeInMByte"), kilobytes / 1024);
  EXPECT_TRUE(flag("RamDisk"));
  EXPECT_TRUE(flag("DuplexModule"));
  EXPECT_TRUE(flag("InTrayMSI"));

  // Fatal on purpose: the loop below reads three trays and would only repeat the same failure for
  // each option.
  ASSERT_EQ(integer("NumberOfInputTray"), 3);
  // What the refresh derives from the reported dimensions and levels.
  struct Derived {
    int32_t size, direction, capacity, level;
  };
  // A level of -1 stands for a percentage that can't be told, and size 10000 with direction 1 for
  // dimensions that match no known medium. The second tray shows that a known capacity of 500
  // doesn't imply a known level.
  const Derived derived[] = {{25, 3, 250, 50}, {1, 2, 500, -1}, {10000, 1, -1, -1}};
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Option indexes start at 0 but table rows at 1: for i = 2 the row is ".1.3", and column 13 is
    // looked up as 1.3.6.1.2.1.43.8.2.1.13.1.3.
    std::string row = ".1." + std::to_string(i + 1);
    auto column = [&](int c) { return objects["1.3.6.1.2.1.43.8.2.1." + std::to_string(c) + row]; };
    EXPECT_EQ(integer("InputTrayIndex", i), i + 1);
    EXPECT_EQ(integer("InputTrayType", i), std::stoi(column(2)));
    EXPECT_EQ(integer("InputTrayMediaDimFeedDirChosen", i), std::stoi(column(6)));
    EXPECT_EQ(integer("InputTrayMediaDimXFeedDirChosen", i), std::stoi(column(7)));
    EXPECT_EQ(integer("InputTrayMediaSize", i), derived[i].size);
    EXPECT_EQ(integer("InputTrayMediaDirection", i), derived[i].direction);
    EXPECT_EQ(integer("InputTrayMaxCapacityInSheets", i), derived[i].capacity);
    EXPECT_EQ(integer("InputTrayCurrentLevelInPercent", i), derived[i].level);
    EXPECT_EQ(text("InputTrayName", i), column(13));
    EXPECT_EQ(text("InputTrayModelName", i), column(15));
    EXPECT_EQ(text("InputTrayDescription", i), column(18));
    EXPECT_EQ(text("InputTrayMediaType", i), column(21));
  }
  int32_t value;
  // Three trays have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(QTNGetOptionValueInteger(handle_, "InputTrayMediaSize", 3, &value), eIndexOutOfRange);
  // Option names are compared with their case, so the lower-case spelling is an unknown name and
  // not another way to ask.
  EXPECT_EQ(QTNGetOptionValueInteger(handle_, "inputtraytype", 0, &value), eNotSupported);
}

TEST_F(Agents, AnAgentThatDoesNotAnswerTimesOutAfterTheResends) {
  // The other model answers only its own community: to "public" it is silent.
  auto start = Clock::now();
  EXPECT_EQ(QTNInitDevice(handle_, other, 1, 400, 2), eTimeout);
  // Three sends of 400 ms make 1200 ms; the bound lies 50 ms lower to leave room for timer
  // rounding.
  EXPECT_GE(Clock::now() - start, 1150ms) << "sent once and resent twice, 400 ms each";
  // Without a reply no identifier was stored, so a prefix that isn't empty can't fit.
  EXPECT_EQ(QTNIsSupportedOID(handle_, "1.3.6.1.4.1.55108"), 0);
}

TEST_F(Agents, AWrongSysObjectIdFailsTheModelCheck) {
  // The community has to be set before QTNInitDevice, since the model check already sends a
  // request with it.
  ASSERT_EQ(QTNCommandString(handle_, "CmdSetCommunityGetOption", "kemaro-private"), eSuccess);
  // This time the agent answers, so the result comes from comparing the identifiers and not from a
  // timeout.
  EXPECT_EQ(QTNInitDevice(handle_, other, 1, 2000, 1), eInvalidArgument);
  // The object stays: a device of another model can still be read.
  ASSERT_EQ(QTNRefreshOptions(handle_), eSuccess);
  EXPECT_EQ(text("SysName"), "OTHER-MODEL");
  EXPECT_EQ(integer("MemorySizeInKByte"), 65536);
  // A device without trays is a successful refresh with a count of 0, not an error.
  EXPECT_EQ(integer("NumberOfInputTray"), 0);

  // A second InitDevice replaces the object; options come from the new one.
  ASSERT_EQ(QTNInitDevice(handle_, second, 1, 2000, 1), eTimeout) << "the option community is still set";
  // The community belongs to the handle and outlives the replaced device object. A new handle
  // starts without it, so the second printer answers there.
  CQTNHandle* fresh = nullptr;
  ASSERT_EQ(QTNInit(&fresh), eSuccess);
  ASSERT_EQ(QTNInitDevice(fresh, second, 1, 2000, 1), eSuccess);
  ASSERT_EQ(QTNRefreshOptions(fresh), eSuccess);
  char name[256];
  ASSERT_EQ(QTNGetOptionValueString(fresh, "SysName", 0, name), eSuccess);
  EXPECT_STREQ(name, "KEMARO-PRN-02");
  QTNUnInit(fresh);
}

TEST_F(Agents, DiscoveryByBroadcastFindsThePrintersOfTheModel) {
  int32_t count = -1;
  // A null address searches by IP broadcast whatever protocol is passed.
  ASSERT_EQ(QTNFindDeviceSNMP(handle_, nullptr, 2, 1500, 0, &count), eSuccess);
  EXPECT_EQ(count, 2) << "the other enterprise's agent answers and is dropped";
  EXPECT_EQ(found_addresses(), (std::set<std::string>{"198.51.100.1", second}));
  // The first walk left the position at the end of the list; without the reset the second one
  // would find nothing.
  QTNFindResetPosition(handle_);
  EXPECT_EQ(found_addresses().size(), 2u);

  // The filter is shorter than the identifier of the model, so it has to work as a prefix for both
  // printers to stay in the result.
  ASSERT_EQ(QTNFindAddFilter(handle_, "1.3.6.1.4.1.55108.10898"), eSuccess);
  ASSERT_EQ(QTNFindDeviceSNMP(handle_, nullptr, 1, 1500, 0, &count), eSuccess);
  EXPECT_EQ(count, 2);
  // Filters stay on the handle from one search to the next, so this one is removed before another
  // is tried alone.
  QTNFindClearFilter(handle_);
  ASSERT_EQ(QTNFindAddFilter(handle_, "1.3.6.1.4.1.9999"), eSuccess);
  ASSERT_EQ(QTNFindDeviceSNMP(handle_, nullptr, 1, 1500, 0, &count), eSuccess);
  // A search that finds nothing still succeeds; callers have to look at the count.
  EXPECT_EQ(count, 0);
  QTNFindClearFilter(handle_);

  // With an address given, only that printer is asked, so the first one is missing from the
  // result.
  ASSERT_EQ(QTNFindDeviceSNMP(handle_, second, 1, 1000, 0, &count), eSuccess);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(found_addresses(), (std::set<std::string>{second}));

  // With the other model's community only that model answers, and a
  // sysObjectID that continues the supported one is not the supported one.
  ASSERT_EQ(QTNCommandString(handle_, "CmdSetCommunityFind", "kemaro-private"), eSuccess);
  ASSERT_EQ(QTNFindDeviceSNMP(handle_, nullptr, 1, 1500, 0, &count), eSuccess);
  EXPECT_EQ(count, 0);
}

TEST_F(Agents, TheFinderCarriesTheCommunity) {
  NPmcResult::ECode code = eSuccess;
  IPmcFindDeviceSnmp* finder = pmc_create_find_device_snmp(&code);
  ASSERT_NE(finder, nullptr);
  ASSERT_EQ(finder->set_community("kemaro-private"), eSuccess);
  ASSERT_EQ(finder->init("255.255.255.255", IPmcNetworkAddress::eIp, 161, 1500, 0, 0), eSuccess);
  ASSERT_EQ(finder->add_oid_string("1.3.6.1.2.1.1.2"), eSuccess);
  IPmcDataTable* replies = nullptr;
  ASSERT_EQ(finder->send_broad_cast(&replies), eSuccess);
  // Fatal because the next line uses the first item without checking that there is one.
  ASSERT_EQ(replies->size(), 1u);
  IPmcSnmpResponse* reply = replies->at(replies->begin(nullptr))->as_response();
  // The source address tells which agent replied: of those reached by the broadcast, only the
  // other model accepts this community.
  EXPECT_STREQ(reply->source()->address_value()->address_text()->text(), other);
  replies->release();
  finder->release();
}

// Reaches the stored tables of an option object.
class EdgeOption : public CQTNTessarokuOption {
 public:
  int32_t devices() const { return m_lDeviceCount; }
  int32_t outputs() const { return m_lOutputTrayCount; }
  const QTNOutputTrayRow& output(int i) const { return m_aOutputTrays[i]; }
  const char* rom_version() const { return m_szPrinterRomVersion; }
};

TEST_F(Agents, LongTablesAreCutToTheirRowsAndAMissingObjectEndsTheRefresh) {
  auto log = kemaro::testing::test_root() / "pmc.log";
  // The log is directed to a file of this test just for Init and the refresh, so that the failing
  // call can be looked up in it at the end.
  kemaro::testing::ScopedEnv log_to("PMC_LOG", log.string());
  EdgeOption option;
  EXPECT_EQ(option.Init(IPmcNetworkAddress::eIp, edge, 2000, 1, 0), eInvalidArgument) << "another enterprise";
  // The refresh reports the missing object, yet the tables it read before that stay in the option
  // object, which the checks below rely on.
  EXPECT_EQ(option.refresh_options(), eSnmpNoSuchName) << "the edge agent has no NetWare object";
  kemaro::testing::ScopedEnv no_log("PMC_LOG", std::nullopt);
  EXPECT_EQ(option.devices(), 50);
  // 63 characters and the closing NUL fill a field of 64 bytes, the way copy_text cuts a longer
  // text.
  EXPECT_EQ(std::strlen(option.rom_version()), 63u) << "a description longer than its field is cut";
  EXPECT_EQ(option.outputs(), 20);
  // The rows kept are the first ones in table order: the last slot, 19, holds the row with index
  // 20.
  EXPECT_EQ(option.output(19).index, 20);
  int32_t number = 0;
  ASSERT_EQ(option.get_option("NumberOfInputTray", &number, 0), eSuccess);
  EXPECT_EQ(number, 20);
  ASSERT_EQ(option.get_option("MemorySizeInMByte", &number, 0), eSuccess);
  EXPECT_EQ(number, 127);
  uint16_t flag = 0;
  ASSERT_EQ(option.get_option("InTrayMSI", &flag, 0), eSuccess);
  // Only 20 trays are stored, so the flag has to be derived from every row walked and not from the
  // stored ones.
  EXPECT_EQ(flag, 1) << "the manual feeder is the 22nd tray";
  ASSERT_EQ(option.get_option("RamDisk", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(option.get_option("DuplexModule", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 1);
  std::ifstream lines(log);
  std::string all((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  // The line is made of the tag, the level, the name of the call and its code, as log_failure
  // describes it. It is searched for in the whole text because other lines may surround it.
  EXPECT_NE(all.find("[QTN] 1 pGetData->get_data() -202"), std::string::npos) << all;
}

// Reaches the flags an option object keeps without an option name.
class FittedOption : public CQTNTessarokuOption {
 public:
  bool has(int flag) const { return m_abFlags[flag] != 0; }
};

// A printer of the model without a RAM disk, with short-edge duplex only and
// offset stacking off: each flag follows its own row and type. Its trays lie
// at the edges of the media size tolerance.
TEST_F(Agents, APrinterWithLessFittedAnswersWhatItHas) {
  FittedOption option;
  // Set on the object before Init, because Init already reads the identifier and this agent would
  // not answer otherwise.
  option.SetCommunityStr("kemaro-bare");
  ASSERT_EQ(option.Init(IPmcNetworkAddress::eIp, bare, 2000, 1, 0), eSuccess);
  ASSERT_EQ(option.refresh_options(), eSuccess);
  // 9 is neither of the two answers, so a 0 below shows that the flag was really written.
  uint16_t flag = 9;
  ASSERT_EQ(option.get_option("RamDisk", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 0) << "storages 1 and 3 only";
  ASSERT_EQ(option.get_option("DuplexModule", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 1) << "short-edge duplex (type 4) is a duplex module";
  EXPECT_FALSE(option.has(eQTNFlagOffsetStacking)) << "both bins report stacking off";
  ASSERT_EQ(option.get_option("InTrayMSI", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 0);

  struct Tray {
    int32_t size, direction;
  };
  // Size 25 is A4: direction 3 when fed long edge first (297 x 210 mm) and 2 when fed short edge
  // first. The last two trays lie just outside the tolerance and get 10000 with direction 1, the
  // pair for no match.
  const Tray trays[] = {{25, 3}, {25, 3}, {25, 2}, {10000, 1}, {10000, 1}};
  int32_t number = 0;
  ASSERT_EQ(option.get_option("NumberOfInputTray", &number, 0), eSuccess);
  ASSERT_EQ(number, 5);
  for (uint16_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(option.get_option("InputTrayMediaSize", &number, i), eSuccess);
    EXPECT_EQ(number, trays[i].size);
    ASSERT_EQ(option.get_option("InputTrayMediaDirection", &number, i), eSuccess);
    EXPECT_EQ(number, trays[i].direction);
  }
}

}  // namespace
