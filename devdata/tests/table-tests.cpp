// The compiled settings table against the layout it must have: the ranges and
// their ids, the type counts, the rows the driver relies on, the bit words,
// shared bytes only where intended, every row inside its buffer, and the
// external id map.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "layout-footprint.h"

using namespace kemaro::devdata;

namespace {

// Both ends belong to the run, so {291, 303} stands for 13 ids.
struct IdRun {
  uint16_t first;
  uint16_t last;
};

// One range as the driver's table must hold it. The bounds may enclose gaps, so rows counts the
// ids in present and not the span: 257 to 303 spans 47 ids, but 289 and 290 are absent, which
// leaves 45.
struct ExpectedRange {
  int16_t place;
  uint16_t first;
  uint16_t last;
  std::size_t rows;
  std::vector<IdRun> present;
};

// Compared with kSettingRanges index by index, so the order counts as well; the range of ids 1 to
// 25 stands last. The row counts add up to 710, the same total as the type counts further down.
const std::vector<ExpectedRange> kExpectedRanges = {
    {0, 257, 303, 45, {{257, 288}, {291, 303}}},
    {0, 304, 351, 46, {{304, 336}, {338, 346}, {348, 351}}},
    {0, 352, 399, 47, {{352, 377}, {379, 399}}},
    {0, 400, 447, 28, {{400, 414}, {435, 447}}},
    {0, 448, 463, 16, {{448, 463}}},
    {0, 1281, 1376, 96, {{1281, 1376}}},
    {1, 1793, 1889, 97, {{1793, 1889}}},
    {2, 4097, 4360, 40, {{4097, 4128}, {4353, 4360}}},
    {2, 4609, 4640, 32, {{4609, 4640}}},
    {2, 5121, 5187, 60,
     {{5121, 5121}, {5123, 5123}, {5125, 5127}, {5129, 5132}, {5134, 5138}, {5141, 5150}, {5152, 5187}}},
    {2, 5633, 8211, 178, {{5633, 5654}, {5889, 5948}, {6145, 6219}, {6401, 6410}, {8201, 8211}}},
    {0, 1, 25, 25, {{1, 25}}},
};

TEST(SettingsTable, RangesHoldExactlyTheirIds) {
  ASSERT_EQ(kSettingRanges.size(), kExpectedRanges.size());
  for (std::size_t r = 0; r < kExpectedRanges.size(); ++r) {
    SCOPED_TRACE("range row " + std::to_string(r));
    const ExpectedRange& want = kExpectedRanges[r];
    const SettingRange& range = kSettingRanges[r];
    EXPECT_EQ(range.place, want.place);
    EXPECT_EQ(range.first, want.first);
    EXPECT_EQ(range.last, want.last);
    EXPECT_EQ(range.count, want.rows);
    std::set<uint16_t> expected;
    for (const IdRun& run : want.present)
      for (unsigned id = run.first; id <= run.last; ++id) expected.insert(static_cast<uint16_t>(id));
    std::set<uint16_t> got;
    // The set alone would swallow a repeated id; the result of insert reports it.
    for (const SettingRow& row : RangeRows(range)) EXPECT_TRUE(got.insert(row.id).second) << row.id << " twice";
    EXPECT_EQ(got, expected);
  }
}

TEST(SettingsTable, TypeCountsMatchTheLayout) {
  // Keys are the stored type and the reported type, where 0 means reported as stored. Three of the
  // entries come from the bit settings: {1, 5} is 1284, {1, 8} the seven ids 1296 to 1302, and {1,
  // 3} the ids 1322 and 1332. A change of a row's type therefore moves two counts here.
  const std::map<std::pair<int, int>, int> expected = {
      {{1, 0}, 161}, {{1, 3}, 2},  {{1, 5}, 1},  {{1, 8}, 7},   {{2, 0}, 27}, {{3, 0}, 242}, {{4, 0}, 4},
      {{5, 0}, 27},  {{6, 0}, 97}, {{8, 0}, 81}, {{8, 3}, 47},  {{9, 0}, 2},  {{10, 0}, 12},
  };
  std::map<std::pair<int, int>, int> got;
  for (const SettingRow& row : kSettingRows) ++got[{row.stored, row.reported}];
  EXPECT_EQ(got, expected);
}

// Scans the flat table without using the ranges, so it can check FindSettingRow independently.
// Gives nullptr for an id without a row; callers that dereference the result at once rely on the
// id being in the table.
const SettingRow* Find(uint16_t id) {
  for (const SettingRow& row : kSettingRows)
    if (row.id == id) return &row;
  return nullptr;
}

// Searches through the ranges, not the flat table: the place is a property of the range, and a row
// that no range covers gives -1.
int16_t PlaceOf(uint16_t id) {
  for (const SettingRange& range : kSettingRanges)
    for (const SettingRow& row : RangeRows(range))
      if (row.id == id) return range.place;
  return -1;
}

// Every 16-bit id: the range that holds it in search order (none outside
// them all) and its row there (none for a gap of the range).
TEST(SettingsTable, EveryIdFindsItsRangeAndRow) {
  // The counter must be wider than the id: a 16-bit one would wrap from 65535 to 0 and the loop
  // would not end.
  for (unsigned id = 0; id <= 0xFFFF; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    const SettingRowPlace place = FindSettingRow(static_cast<uint16_t>(id));
    const auto holding = std::find_if(kSettingRanges.begin(), kSettingRanges.end(),
                                      [&](const SettingRange& r) { return id >= r.first && id <= r.last; });
    ASSERT_EQ(place.range, holding == kSettingRanges.end() ? nullptr : &*holding);
    const SettingRow* row = Find(static_cast<uint16_t>(id));
    ASSERT_EQ(place.row, place.range ? row : nullptr);
    // The check before expects no row when there is no range, so it would pass for a row stranded
    // outside the ranges; this one catches that.
    if (row) ASSERT_NE(place.range, nullptr) << "a row outside every range";
  }
}

// Rows whose place, offset, types and length other parts of the driver rely on.
struct FixedRow {
  uint16_t id;
  // 0 is the DEVMODE, 1 the extension, 2 the printer data; the offset counts from the start of
  // that block.
  int16_t place;
  uint64_t offset;
  uint16_t stored;
  int16_t reported;
  // In bytes, so 64 stands for 32 UTF-16 characters; number types have 0 because their size
  // follows from the type.
  uint32_t length;
};

// The sums show repeated groups: 68 * 9 steps over nine groups of 68 bytes to the tenth, so 5918
// lies at 1758 + 612 + 2 = 2372. 6219 at 1608 + 140 + 8 = 1756 is a two-byte value that ends right
// before 5889 at 1758.
const FixedRow kFixedRows[] = {
    {1, 0, 0, 6, 0, 64},       {14, 0, 90, 5, 0, 0},       {19, 0, 102, 6, 0, 64},     {20, 0, 90, 2, 0, 0},
    {21, 0, 96, 2, 0, 0},      {25, 0, 200, 5, 0, 0},      {257, 0, 220, 3, 0, 0},     {259, 0, 224, 6, 0, 64},
    {260, 0, 288, 5, 0, 0},    {267, 0, 308, 8, 3, 0},     {295, 0, 379, 8, 3, 0},     {297, 0, 382, 6, 0, 66},
    {298, 0, 382, 6, 0, 66},   {304, 0, 588, 9, 0, 92},    {305, 0, 616, 6, 0, 64},    {311, 0, 596, 10, 0, 0},
    {318, 0, 615, 8, 0, 0},    {320, 0, 680, 8, 3, 0},     {325, 0, 686, 8, 3, 0},     {326, 0, 688, 3, 0, 0},
    {329, 0, 693, 6, 0, 49},   {341, 0, 790, 8, 3, 0},     {344, 0, 794, 3, 0, 0},     {357, 0, 816, 9, 0, 92},
    {364, 0, 824, 10, 0, 0},   {358, 0, 844, 6, 0, 64},    {387, 0, 1461, 8, 3, 0},    {393, 0, 356, 5, 0, 0},
    {403, 0, 368, 5, 0, 0},    {461, 0, 1512, 2, 0, 0},    {462, 0, 1516, 5, 0, 0},    {1793, 1, 0, 3, 0, 0},
    {1795, 1, 4, 6, 0, 258},   {1833, 1, 2894, 6, 0, 258}, {1858, 1, 3732, 6, 0, 58},  {8202, 2, 0, 3, 0, 0},
    {8203, 2, 4, 3, 0, 0},     {8206, 2, 12, 1, 0, 0},     {5121, 2, 18, 6, 0, 66},    {8205, 2, 1124, 5, 0, 0},
    {5137, 2, 1188, 3, 0, 0},  {8209, 2, 2440, 6, 0, 44},  {5175, 2, 4070, 6, 0, 34},  {5187, 2, 4438, 8, 0, 0},
    {5889, 2, 1758, 3, 0, 0},  {5948, 2, 3156 + 68 * 9 + 4, 6, 0, 64},                 {5918, 2, 1758 + 68 * 9 + 2, 3, 0, 0},
    {6145, 2, 1608, 3, 0, 0},  {6219, 2, 1608 + 140 + 8, 3, 0, 0},                     {6410, 2, 2484 + 450, 6, 0, 50},
    {5642, 2, 914, 3, 0, 0},   {5647, 2, 1036, 6, 0, 30},
};

TEST(SettingsTable, FixedRowsSitWhereTheDriverExpectsThem) {
  for (const FixedRow& want : kFixedRows) {
    SCOPED_TRACE("setting " + std::to_string(want.id));
    const SettingRow* row = Find(want.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(PlaceOf(want.id), want.place);
    EXPECT_EQ(row->offset, want.offset);
    EXPECT_EQ(row->stored, want.stored);
    EXPECT_EQ(row->reported, want.reported);
    EXPECT_EQ(row->length, want.length);
  }
}

// The fields of the two LOGFONTW records lie where LOGFONTW has them.
TEST(SettingsTable, FontFieldsFollowTheRecordLayout) {
  struct FontFields {
    uint16_t record, height, width, escapement, orientation, weight, italic, face;
  };
  for (const FontFields& f : {FontFields{304, 306, 319, 309, 310, 307, 308, 305},
                              FontFields{357, 359, 372, 362, 363, 360, 361, 358}}) {
    SCOPED_TRACE("record " + std::to_string(f.record));
    // With 304 at 588 the face name, 28 bytes into LOGFONTW, must be at 616, which is where the
    // fixed rows have 305.
    const uint64_t base = Find(f.record)->offset;
    EXPECT_EQ(Find(f.height)->offset, base + offsetof(LOGFONTW, lfHeight));
    EXPECT_EQ(Find(f.width)->offset, base + offsetof(LOGFONTW, lfWidth));
    EXPECT_EQ(Find(f.escapement)->offset, base + offsetof(LOGFONTW, lfEscapement));
    EXPECT_EQ(Find(f.orientation)->offset, base + offsetof(LOGFONTW, lfOrientation));
    EXPECT_EQ(Find(f.weight)->offset, base + offsetof(LOGFONTW, lfWeight));
    EXPECT_EQ(Find(f.italic)->offset, base + offsetof(LOGFONTW, lfItalic));
    EXPECT_EQ(Find(f.face)->offset, base + offsetof(LOGFONTW, lfFaceName));
    EXPECT_EQ(Find(f.face)->length, sizeof(LOGFONTW::lfFaceName));
  }
}

TEST(SettingsTable, BitSettingsAreBitsOfTheirWord) {
  int bits = 0;
  for (const BitWord& word : kBitWords) {
    EXPECT_EQ(word.last - word.first, 31);
    for (unsigned id = word.first; id <= word.last; ++id) {
      const SettingRow* row = Find(static_cast<uint16_t>(id));
      ASSERT_NE(row, nullptr) << id;
      EXPECT_EQ(PlaceOf(row->id), word.place) << id;
      EXPECT_EQ(row->offset, word.offset) << id;
      EXPECT_EQ(row->stored, kTypeLong) << id;
      // Ten of the 160 ids report another type than the stored LONG. The other 150 are expected as
      // kTypeSame, so a new exception has to be added here and in the type counts.
      const int16_t reported = id == 1284                   ? kTypeDword
                               : (id >= 1296 && id <= 1302) ? kTypeByte
                               : (id == 1322 || id == 1332) ? kTypeWord
                                                            : kTypeSame;
      EXPECT_EQ(row->reported, reported) << id;
      ++bits;
    }
  }
  // Five words with 32 ids: 5 * 32 = 160. A word dropped from kBitWords would otherwise just
  // shorten the loop unnoticed.
  EXPECT_EQ(bits, 160);
  // The words of the DEVMODE bit settings are settings of their own.
  EXPECT_EQ(Find(260)->offset, 288u);
  EXPECT_EQ(Find(261)->offset, 292u);
  EXPECT_EQ(Find(462)->offset, 1516u);
}

bool IsBit(uint16_t id) {
  return std::any_of(std::begin(kBitWords), std::end(kBitWords),
                     [id](const BitWord& w) { return id >= w.first && id <= w.last; });
}

// Which ids read the same bytes on purpose: one bit per shared view (a
// LOGFONTW field can be in two views: its record and its angle).
unsigned ViewGroups(uint16_t id) {
  // An inclusive id span that belongs to one view; the number becomes a bit position, so it has to
  // stay below 32.
  struct Group {
    uint16_t first, last;
    int group;
  };
  static const Group kGroups[] = {
      {14, 14, 1},     {20, 21, 1},     {297, 298, 2},   {309, 309, 3},   {311, 311, 3},   {362, 362, 4},
      {364, 364, 4},   {304, 319, 5},   {357, 372, 6},   {260, 260, 7},   {1281, 1312, 7}, {261, 261, 8},
      {1313, 1344, 8}, {462, 462, 9},   {1345, 1376, 9}, {4097, 4128, 10}, {4609, 4640, 11},
  };
  unsigned groups = 0;
  // Goes on after a match because spans overlap: 309 lies in {309, 309, 3} and {304, 319, 5},
  // which gives 8 + 32 = 40. An id outside the spans gives 0 and so shares a view with nothing.
  for (const Group& g : kGroups)
    if (id >= g.first && id <= g.last) groups |= 1u << g.group;
  return groups;
}

TEST(SettingsTable, NoTwoRowsShareBytesOutsideTheNamedViews) {
  std::vector<std::pair<uint16_t, uint16_t>> unexpected;
  std::vector<int16_t> places;
  // Looked up once per row: PlaceOf scans the ranges, and the loops below visit about 250,000
  // pairs.
  for (const SettingRow& row : kSettingRows) places.push_back(PlaceOf(row.id));
  int shared = 0;
  for (std::size_t a = 0; a < kSettingRows.size(); ++a) {
    for (std::size_t b = a + 1; b < kSettingRows.size(); ++b) {
      const SettingRow& x = kSettingRows[a];
      const SettingRow& y = kSettingRows[b];
      // Equal offsets in different blocks are no overlap: 1 and 1793 both start at 0, one in the
      // DEVMODE and one in the extension.
      if (places[a] != places[b] || !Overlap(FootprintOf(x), FootprintOf(y))) continue;
      if ((ViewGroups(x.id) & ViewGroups(y.id)) != 0)
        ++shared;
      else
        unexpected.emplace_back(x.id, y.id);
    }
  }
  // The message is evaluated only on failure, when unexpected has a first element.
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected overlaps, first " << unexpected[0].first
                                  << " and " << unexpected[0].second;
  // The views overlap by design, so a count of 0 would mean that the overlap test itself finds
  // nothing.
  EXPECT_GT(shared, 0);
}

TEST(SettingsTable, EveryRowLiesInsideItsBuffer) {
  for (const SettingRow& row : kSettingRows) {
    const int16_t place = PlaceOf(row.id);
    uint64_t begin = 0, end = 0;
    switch (place) {
      case kPlaceDevmode:
        // The public fields 1-25 in the public DEVMODE, every other id in the private part.
        begin = row.id <= 25 ? 0 : kPublicDevmodeBytes;
        end = row.id <= 25 ? kPublicDevmodeBytes : kDevmodeBytes;
        break;
      case kPlaceExtension:
        end = kExtensionBytes;
        break;
      default:
        end = kPrinterDataBytes;
        break;
    }
    const uint64_t size = FieldBytes(row);
    EXPECT_GT(size, 0u) << row.id;
    EXPECT_GE(row.offset, begin) << row.id;
    EXPECT_LE(row.offset + size, end) << row.id;
    if (row.stored == kTypeText || row.stored == kTypeLogFont) {
      EXPECT_GT(row.length, 0u) << row.id;
    } else {
      EXPECT_EQ(row.length, 0u) << row.id;
    }
    // Outside the bit settings a reported type only ever widens.
    if (!IsBit(row.id) && row.reported != kTypeSame) {
      // A byte reported as a WORD, as 267 is, passes; bit settings are left out because some
      // report a LONG as a byte.
      EXPECT_GT(dma_TypeSize(row.reported), FieldBytes(row)) << row.id;
    }
  }
}

TEST(SettingsTable, ExternalIdMap) {
  std::map<int, int> per_list;
  std::set<uint16_t> externals;
  for (const ExternalIdRow& row : kExternalIds) {
    EXPECT_TRUE(externals.insert(row.external).second) << "external id " << row.external << " twice";
    EXPECT_NE(Find(row.setting), nullptr) << "external id " << row.external << " names " << row.setting;
    ++per_list[row.list];
  }
  EXPECT_EQ(kExternalIds.size(), 661u);
  const std::map<int, int> expected = {{0, 25}, {1, 47}, {2, 48},  {3, 48}, {4, 48},   {5, 14}, {6, 60},
                                       {7, 69}, {8, 39}, {9, 32}, {10, 67}, {11, 156}, {12, 8}};
  EXPECT_EQ(per_list, expected);

  // 0 can stand for an unmapped id because setting ids start at 1.
  auto setting_of = [](uint16_t external) -> int {
    for (const ExternalIdRow& row : kExternalIds)
      if (row.external == external) return row.setting;
    return 0;
  };
  // An external id cannot be computed from the setting id: 0x0130 is 304 and maps to 304, but
  // 0x0121 is 289 and maps to 1832. The zero cases are ids that must stay unmapped.
  const std::pair<uint16_t, int> kCases[] = {
      {0x0327, 4359}, {0x0545, 6153}, {0x0020, 0},    {0x0013, 19},   {0x0130, 304},  {0x0121, 1832},
      {0x040D, 456},  {0x0402, 1333}, {0x0613, 5948}, {0x9005, 1858}, {0x9008, 5185}, {0x1008, 455},
      {0x1009, 458},  {0x0320, 0},    {0x0501, 8201}, {0x0513, 0},
  };
  for (const auto& [external, setting] : kCases) EXPECT_EQ(setting_of(external), setting) << external;
}

}  // namespace
