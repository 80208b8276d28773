// The option classes without a network: option names and values, media
// sizes, tray levels and the model's object identifier prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qtn-support.h"
#include "snmpopt.h"

namespace {

using namespace NPmcResult;

// Fills the option data as a refresh would.
class FilledOption : public CQTNTessarokuOption {
 public:
  FilledOption() {
    m_lMemorySize = 131071;
    m_abFlags[eQTNFlagRamDisk] = 1;
    std::strcpy(m_szSysName, "PRN");
    std::strcpy(m_szDeviceSysObjectID, "1.3.6.1.4.1.55108.10898.10.1");
    m_lInputTrayCount = 2;
    m_aInputTrays[0].index = 1;
    m_aInputTrays[0].type = 4;
    m_aInputTrays[1].index = 2;
    m_aInputTrays[1].type = 5;
    std::strcpy(m_aInputTrays[1].name, "Bypass");
  }
  void size(int32_t unit, int32_t feed, int32_t cross, int32_t& code, int32_t& direction) const {
    MediaDimensionToMediumSize(unit, feed, cross, &code, &direction);
  }
  void level(int32_t unit, int32_t max, int32_t current, int32_t& max_out, int32_t& level_out) const {
    ConvertMediumLevel(unit, max, current, &max_out, &level_out);
  }
};

TEST(OptionNames, ValuesByNameAndIndex) {
  FilledOption option;
  int32_t number = 0;
  EXPECT_EQ(option.get_option("MemorySizeInMByte", &number, 0), eSuccess);
  EXPECT_EQ(number, 127);
  EXPECT_EQ(option.get_option("MemorySizeInKByte", &number, 0), eSuccess);
  EXPECT_EQ(number, 131071);
  EXPECT_EQ(option.get_option("NumberOfInputTray", &number, 7), eSuccess) << "unindexed names ignore the index";
  EXPECT_EQ(number, 2);
  EXPECT_EQ(option.get_option("InputTrayType", &number, 1), eSuccess);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(option.get_option("InputTrayMediaSize", &number, 2), eIndexOutOfRange);
  EXPECT_EQ(option.get_option("inputtraytype", &number, 0), eNotSupported);
  EXPECT_EQ(option.get_option("SysName", &number, 0), eNotSupported) << "a text option asked as a number";
  const char* text = nullptr;
  EXPECT_EQ(option.get_option("InputTrayName", &text, 1), eSuccess);
  EXPECT_STREQ(text, "Bypass");
  EXPECT_EQ(option.get_option("SysName", &text, 9), eSuccess);
  EXPECT_STREQ(text, "PRN");
  uint16_t flag = 9;
  EXPECT_EQ(option.get_option("RamDisk", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(option.get_option("DuplexModule", &flag, 0), eSuccess);
  EXPECT_EQ(flag, 0);
  uint32_t unsigned_value = 0;
  EXPECT_EQ(option.get_option("MemorySizeInKByte", &unsigned_value, 0), eNotSupported);
  EXPECT_EQ(option.get_option(nullptr, &number, 0), eInvalidArgument);
  EXPECT_EQ(option.get_option("SysName", static_cast<const char**>(nullptr), 0), eInvalidArgument);
}

TEST(MediaSizes, FirstRowWithinTwoMillimetresWins) {
  struct Case {
    int32_t unit, feed, cross, code, direction;
  };
  const Case cases[] = {
      {4, 297000, 210000, 25, 3},     // A4, fed long edge first
      {4, 210000, 297000, 25, 2},     // A4, fed short edge first
      {4, 104775, 241300, 10017, 2},  // the maker's size comes before its neighbour
      {4, 90000, 127000, 48, 2},      // B7 is within tolerance before JIS B7
      {4, 215900, 279400, 1, 2},      // Letter
      {4, 297000, 297000, 10000, 1},  // nothing that square
      {3, 85000, 110000, 10000, 1},   // ten-thousandths of inches are not read
      {4, -1, 210000, 10000, 1},      // an unknown dimension
  };
  FilledOption option;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.feed << " x " << c.cross);
    int32_t code = 10000, direction = 1;
    option.size(c.unit, c.feed, c.cross, code, direction);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(direction, c.direction);
  }
}

TEST(MediaSizes, TrayLevelInPercent) {
  struct Case {
    int32_t unit, max, current, max_out, level;
  };
  const Case cases[] = {
      {8, 250, 125, 250, 50}, {8, 250, 1, 250, 0},      {8, 250, -3, 250, -1}, {8, 0, 10, 0, -1},
      {8, 3, 2, 3, 83},       {8, 1000, 2000000000, 1000, 200000000},  // no overflow on a large level
  };
  FilledOption option;
  for (const auto& c : cases) {
    int32_t max_out = 0, level = 0;
    option.level(c.unit, c.max, c.current, max_out, level);
    EXPECT_EQ(max_out, c.max_out);
    EXPECT_EQ(level, c.level) << c.max << " " << c.current;
  }
  int32_t max_out = 7, level = 7;
  option.level(4, 250, 125, max_out, level);
  EXPECT_EQ(max_out, 7) << "other units leave the outputs";
  EXPECT_EQ(level, 7);
}

TEST(SupportedOid, PrefixesEndAtArcs) {
  FilledOption option;
  EXPECT_TRUE(option.is_supported_OID(nullptr));
  EXPECT_TRUE(option.is_supported_OID("1.3.6.1.4.1.55108"));
  EXPECT_TRUE(option.is_supported_OID("1.3.6.1.4.1.55108."));
  EXPECT_TRUE(option.is_supported_OID("1.3.6.1.4.1.55108.10898.10.1"));
  EXPECT_FALSE(option.is_supported_OID("1.3.6.1.4.1.5510"));
  EXPECT_FALSE(option.is_supported_OID("1.3.6.1.4.1.55108.10898.10.1.1"));
  CQTNTessarokuOption unread;
  EXPECT_FALSE(unread.is_supported_OID("1.3"));
}

TEST(OptionObject, InitStoresWithoutNetwork) {
  struct Probe : CQTNDevCommOption {
    bool is_supported_OID(const char*) const override { return false; }
    uint16_t port() const { return m_wPort; }
    using CQTNDevCommOption::Init;
  };
  Probe probe;
  EXPECT_EQ(probe.Init(static_cast<IPmcNetworkAddress::EProtocol>(3), "10.0.0.1", 100, 0, 0), eInvalidArgument);
  EXPECT_EQ(probe.Init(IPmcNetworkAddress::eIpx, "0000abcd:00a0c9123456", 100, 0, 0), eSuccess);
  EXPECT_EQ(probe.port(), 36879);
  EXPECT_EQ(probe.Init(IPmcNetworkAddress::eIp, "10.0.0.1", 100, 0, 0), eSuccess);
  EXPECT_EQ(probe.port(), 161);
  EXPECT_EQ(probe.Init(IPmcNetworkAddress::eIp, std::string(64, '1').c_str(), 100, 0, 0), eInvalidArgument);
  Probe copy(probe);
  EXPECT_EQ(copy.port(), 161);
}

// A walked table as the network library hands it over: rows whose columns
// run out after `present` values, or items that are no rows. Its values are
// never handed out (each row has none), so a row of n > 0 columns is short.
class FakeTable final : public IPmcDataTable {
 public:
  struct Item final : IPmcVarBindRow {
    bool row = true;
    IPmcVarBindRow* as_row() override { return row ? this : nullptr; }
    IPmcSnmpResponse* as_response() override { return nullptr; }
    ECode next_column(IPmcObjectId**, IPmcValue** value) override {
      *value = nullptr;
      return eIndexOutOfRange;
    }
    uint32_t column_count() const override { return 0; }
    void rewind() override {}
  };
  explicit FakeTable(std::vector<bool> rows) {
    items_.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) items_[i].row = rows[i];
  }
  Position begin(ECode* code) override {
    *code = eSuccess;
    return 0;
  }
  void end(Position) override { ended_ = true; }
  IPmcTableItem* at(Position position) override {
    return position < items_.size() ? &items_[position] : nullptr;
  }
  void next(Position& position) override { ++position; }
  void release() override {}
  uint32_t size() const override { return static_cast<uint32_t>(items_.size()); }
  bool ended_ = false;

 private:
  std::vector<Item> items_;
};

// A walk that ends at a short row or at an item that is no row is a partial
// table: an error after the rows before it, never a complete table.
TEST(OptionRefresh, APartialTableIsAnError) {
  struct Case {
    const char* name;
    size_t columns;
    std::vector<bool> items;  // true: a row (of no values), false: no row
    ECode code;
    int rows;                 // rows handed to the caller
  };
  const Case cases[] = {
      {"no rows", 2, {}, eSuccess, 0},
      {"whole rows of no columns", 0, {true, true, true}, eSuccess, 3},
      {"a short first row", 1, {true}, eMalformedReply, 0},
      {"an item that is no row", 0, {true, false, true}, eMalformedReply, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTable table(c.items);
    int rows = 0;
    EXPECT_EQ(snmpopt::read_rows(table, c.columns, [&](std::vector<snmpopt::ValuePtr>&) { return ++rows > 0; }),
              c.code);
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(table.ended_);
  }
}

}  // namespace
