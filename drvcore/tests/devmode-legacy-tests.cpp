// DEVMODEs of the old layouts (family 1, versions 0x0100-0x4007; family 2,
// 0x5000-0x5002), built from the layout tables: each version's fields are
// carried over, the rules on old values apply, and versions of no family or
// DEVMODEs too short for their version give the defaults. Converting them
// stores nothing with the printer.
#include <gtest/gtest.h>

#include <vector>

#include "defaults-fixture.h"
#include "devmode-legacy-layouts.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"

using namespace defaults_testing;

namespace {

// Signature word of the old DEVMODEs built here; converted ones carry 0x1010 instead.
constexpr WORD kOldSignature = 0x1000;

// An old DEVMODE of a version, as large as its layout, every field zero but
// the header.
class OldDevmode {
 public:
  // With shortenBy, bytes are cut from the end and dmDriverExtra shrinks with them, so the DEVMODE
  // states its true size but is too short for its version.
  explicit OldDevmode(WORD version, DWORD shortenBy = 0) : version_(version) {
    family_ = FindLegacyFamily(version);
    EXPECT_NE(family_, nullptr);
    DWORD size = family_ ? LegacyDevmodeBytes(*family_, version) - shortenBy : 220;
    bytes_.assign(size, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes_.data());
    dm->dmSpecVersion = 0x0401;
    dm->dmSize = 220;
    dm->dmDriverExtra = static_cast<WORD>(size - 220);
    Put16(220, version);
    Put16(222, kOldSignature);
    const std::u16string model = u"Vosk Laser Printer 4800qx";
    // Copied without its ending zero; the zeroed bytes behind it end the text.
    std::memcpy(bytes_.data() + 224, model.c_str(), model.size() * 2);
  }

  // Writes an old setting's value where the version's layout has it.
  void Set(WORD id, LONG value) {
    // A failed ASSERT leaves just this method; the test goes on with the field unset.
    const LegacyRow* row = FindLegacyRow(*family_, version_, id);
    ASSERT_NE(row, nullptr) << "version " << std::hex << version_ << " has no setting " << std::dec << id;
    // A row with a bit number is a flag sharing a 32-bit word with others, so the word is read,
    // changed and written back. Bit 3, for instance, uses the mask 8 and leaves its neighbours
    // alone.
    if (row->bit >= 0) {
      DWORD word;
      std::memcpy(&word, bytes_.data() + row->offset, 4);
      word = value ? word | (1u << row->bit) : word & ~(1u << row->bit);
      std::memcpy(bytes_.data() + row->offset, &word, 4);
      return;
    }
    // Takes the low bytes, which come first in memory: 263 is 0x0107, so a 2-byte field receives
    // 07 01.
    std::memcpy(bytes_.data() + row->offset, &value, row->length < 4 ? row->length : 4);
  }
  void SetText(WORD id, const std::u16string& text) {
    const LegacyRow* row = FindLegacyRow(*family_, version_, id);
    ASSERT_NE(row, nullptr);
    // Writes no ending zero. A shorter text is ended by the zeroed field, while one as long as the
    // field or longer fills it and leaves no zero, which the test of cut texts needs.
    std::memcpy(bytes_.data() + row->offset, text.c_str(), std::min<size_t>(text.size() * 2, row->length));
  }
  // The caller keeps offset + 2 within the buffer.
  void Put16(size_t offset, WORD value) { std::memcpy(bytes_.data() + offset, &value, 2); }

  // A copy in a heap block of exactly its bytes.
  std::unique_ptr<BYTE[]> Block() const {
    // With no spare bytes behind the DEVMODE, the address sanitizer can report a conversion that
    // reads past its end.
    auto block = std::make_unique<BYTE[]>(bytes_.size());
    std::memcpy(block.get(), bytes_.data(), bytes_.size());
    return block;
  }

 private:
  WORD version_;
  // Points to a layout table entry and is not owned.
  const LegacyFamily* family_ = nullptr;
  std::vector<BYTE> bytes_;
};

class Legacy : public ::testing::Test {
 protected:
  // Converts a copy of exactly the old size into a full-size target and returns ConvertDevmode's
  // result, which tells converted from defaults.
  LONG Run(const OldDevmode& old, Settings& target) {
    auto block = old.Block();
    DWORD size = DRIVER_DEVMODE_BYTES;
    return ConvertDevmode(printer.name(), reinterpret_cast<DEVMODEW*>(block.get()), target.dm(), &size, CDM_CONVERT);
  }
  SamplePrinter printer;
};

TEST(LegacyLayouts, StepsRowsAndPlaces) {
  struct StepCase {
    int family;
    WORD version;
    size_t rows;
  };
  const StepCase steps[] = {
      {1, 0x0100, 100}, {1, 0x2000, 16}, {1, 0x3000, 17}, {1, 0x3002, 16}, {1, 0x4000, 3},  {1, 0x4001, 1},
      {1, 0x4002, 2},   {1, 0x4003, 31}, {1, 0x4004, 63}, {1, 0x4005, 2},  {1, 0x4006, 0},  {1, 0x4007, 0},
      {2, 0x5000, 182}, {2, 0x5001, 0},  {2, 0x5002, 7},
  };
  for (const StepCase& c : steps) {
    const LegacyFamily& family = OldDevmodeLayouts[c.family - 1];
    // Tells a step that is absent from one that is there with no rows, such as 0x4006.
    bool found = false;
    for (const LegacyStep& step : family.steps) {
      if (step.firstVersion != c.version) continue;
      EXPECT_EQ(step.rows.size(), c.rows) << std::hex << c.version;
      found = true;
    }
    EXPECT_TRUE(found) << std::hex << c.version;
  }
  // The null cases sit at the edges: 0x00FF is just below family 1, 0x4008 just above it, and
  // 0x5003 is the first version after family 2.
  EXPECT_EQ(FindLegacyFamily(0x3002)->number, 1);
  EXPECT_EQ(FindLegacyFamily(0x5001)->number, 2);
  EXPECT_EQ(FindLegacyFamily(0x00FF), nullptr);
  EXPECT_EQ(FindLegacyFamily(0x4008), nullptr);
  EXPECT_EQ(FindLegacyFamily(0x5003), nullptr);
  // A setting only versions from its step on carry.
  EXPECT_EQ(FindLegacyRow(OldDevmodeLayouts[0], 0x3002, 346), nullptr);
  EXPECT_EQ(FindLegacyRow(OldDevmodeLayouts[0], 0x4000, 346)->id, 346);
  // Offsets count from the start of the DEVMODE, public part included.
  EXPECT_EQ(FindLegacyRow(OldDevmodeLayouts[0], 0x4004, 1794)->offset, 2060);
  EXPECT_EQ(FindLegacyRow(OldDevmodeLayouts[1], 0x5000, 1830)->offset, 2316);
}

// The same id can stand in both lists with different values: the old one is placed by the old
// layout, the new one read from the current layout.
struct RuleCase {
  const char* what;
  WORD version;
  std::vector<std::pair<WORD, LONG>> old;  // old settings
  std::vector<std::pair<WORD, LONG>> now;  // the converted settings
};

// N-up is a code, not a count: 3 gives 4 pages, 1 gives 2, and 7 falls back to 1. Margins of 34
// and 26 both become 30. Up to 0x4004 the collate setting 18 follows bit 1282, whereas 0x4005
// keeps its own 18. In family 2, bin 12 gives tray 1 and bin 15 tray 2, but 0x5002 carries tray
// 444 itself, so its 7 wins over bin 15.
TEST_F(Legacy, EachOldVersionIsConvertedWithItsRules) {
  // Every family 1 DEVMODE below 0x4003 needs a resolution code the driver
  // knows (old setting 271: 1 or 8).
  const RuleCase cases[] = {
      {"0x0100: N-up becomes pages per sheet",
       0x0100,
       {{271, 1}, {264, 3}, {270, 2}, {263, 150}, {268, 34}, {269, 26}},
       {{295, 4}, {270, 0}, {263, 150}, {348, 150}, {268, 30}, {269, 30}, {291, 0}}},
      {"0x0100: N-up 1 and above 6", 0x0100, {{271, 8}, {264, 1}}, {{295, 2}, {348, 200}}},
      {"0x0100: N-up 7", 0x0100, {{271, 1}, {264, 7}}, {{295, 1}}},
      {"0x2000: a poster grid of 0", 0x2000, {{271, 1}, {296, 0}}, {{296, 0x0202}, {321, 0}}},
      {"0x2000: a poster grid", 0x2000, {{271, 1}, {296, 0x0303}}, {{296, 0x0303}, {321, 1}}},
      {"0x3000: rounded margins", 0x3000, {{271, 1}, {324, 14}, {390, 5}}, {{324, 10}, {390, 0}}},
      {"0x3002: colour mode 3 is kept", 0x3002, {{271, 1}, {270, 3}, {390, 4}}, {{270, 3}, {390, 4}}},
      {"0x4000: source 263 becomes 15", 0x4000, {{13, 263}, {270, 3}, {1289, 1}}, {{13, 15}, {270, 0}, {1289, 0}}},
      {"0x4002: collate from its bit", 0x4002, {{1282, 1}, {18, 0}}, {{18, 1}}},
      {"0x4004: collate off", 0x4004, {{1282, 0}, {18, 1}, {1794, 3}}, {{18, 0}}},
      {"0x4005: kept as it was", 0x4005, {{18, 1}, {263, 88}}, {{18, 1}, {263, 88}}},
      {"0x5000: family 2", 0x5000, {{263, 99}, {266, 12}, {323, 30}}, {{263, 99}, {444, 1}, {323, 20}, {3, 0x5003}}},
      {"0x5001: bin 15", 0x5001, {{266, 15}}, {{444, 2}}},
      {"0x5002: its own tray", 0x5002, {{266, 15}, {444, 7}, {450, 1}}, {{444, 7}, {450, 1}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    OldDevmode old(c.version);
    // Fields not listed stay zero in the old DEVMODE.
    for (auto [id, value] : c.old) old.Set(id, value);
    Settings target;
    ASSERT_EQ(Run(old, target), CONVERT_DEVMODE_CONVERTED);
    for (auto [id, value] : c.now) EXPECT_EQ(target.Get(id), value) << "setting " << id;
    EXPECT_EQ(target.Get(257), 0x5010);
    EXPECT_EQ(target.Get(258), 0x1010);
    // The private part has the current size whatever the old one was: 1532 - 220 = 1312.
    EXPECT_EQ(target.Get(5), 1312);
  }
}

TEST_F(Legacy, TextsAndRecordsOfOldLayoutsAreCarried) {
  OldDevmode old(0x4004);
  old.Set(271, 8);
  old.SetText(297, u"Draft");
  old.SetText(299, u"DRAFT COPY");
  Settings target;
  ASSERT_EQ(Run(old, target), CONVERT_DEVMODE_CONVERTED);
  EXPECT_EQ(target.Text(297), u"Draft");
  EXPECT_EQ(target.Text(299), u"DRAFT COPY");
  // A text that fills its whole old field is cut to end with a zero.
  OldDevmode full(0x4004);
  full.Set(271, 8);
  // Forty characters are 80 bytes, more than the old field takes, so it ends up without a zero.
  // The target still holds the earlier "Draft", which the conversion must replace.
  full.SetText(297, std::u16string(40, u'x'));
  ASSERT_EQ(Run(full, target), CONVERT_DEVMODE_CONVERTED);
  EXPECT_EQ(target.Text(297), std::u16string(32, u'x'));
}

TEST_F(Legacy, VersionsAndDevmodesThatCannotBeConvertedGiveDefaults) {
  struct ResetCase {
    const char* what;
    WORD version;
    LONG resolution;  // old setting 271
    DWORD shortenBy;
  };
  const ResetCase cases[] = {
      {"0x3002 with an unknown resolution code", 0x3002, 2, 0},
      {"0x0100 without a resolution code", 0x0100, 0, 0},
      {"0x4004 a byte short", 0x4004, 1, 1},
      {"0x5002 a byte short", 0x5002, 1, 1},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.what);
    OldDevmode old(c.version, c.shortenBy);
    // Differs from the default 100, so finding 100 afterwards proves that the old zoom was not
    // carried over.
    old.Set(263, 150);
    // The resolution rule concerns family 1, so the 0x5002 row leaves the code out.
    if (c.version < 0x5000) old.Set(271, c.resolution);
    Settings target;
    ASSERT_EQ(Run(old, target), CONVERT_DEVMODE_DEFAULTS);
    EXPECT_EQ(target.Get(263), 100);  // the model's default zoom
  }
  // Versions of no family.
  for (WORD version : {WORD{0x00FF}, WORD{0x4500}, WORD{0x4FFF}}) {
    // Built as 0x4004 because the constructor needs a known family; then just the version word is
    // replaced. 0x4500 and 0x4FFF fall in the gap between the families.
    OldDevmode old(0x4004);
    old.Put16(220, version);
    Settings target;
    EXPECT_EQ(Run(old, target), CONVERT_DEVMODE_DEFAULTS) << std::hex << version;
  }
}

TEST_F(Legacy, ConvertingStoresNothingWithThePrinter) {
  OldDevmode old(0x4004);
  old.Set(271, 1);
  Settings target;
  ASSERT_EQ(Run(old, target), CONVERT_DEVMODE_CONVERTED);
  for (const char16_t* value : {u"N_DevSize", u"PRNID", u"PrinterDataSize", u"UserSettingInfoSize"}) {
    DWORD type = 0, needed = 0;
    // Small on purpose of the check: a longer stored value would answer ERROR_MORE_DATA, which
    // also fails the comparison.
    BYTE data[16];
    EXPECT_EQ(GetPrinterDataW(printer.handle(), const_cast<LPWSTR>(value), &type, data, sizeof data, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
        << Narrow(value);
  }
}

}  // namespace
