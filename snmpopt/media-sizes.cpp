// Media sizes from a tray's reported dimensions, and tray levels.
#include <cstdlib>
#include <iterator>

#include "snmpopt.h"

namespace {

// {short edge, long edge, code}, micrometres, searched in this order.
struct MediaSizeRow {
  // Each row keeps the shorter edge first. The lookup sorts the reported edges the same way, so a
  // row entered the other way round would not match its own size.
  int32_t short_edge;
  int32_t long_edge;
  int32_t code;
};
// Order matters where rows lie within tolerance of each other: 104775 by 241300 yields 10017,
// because that row stands before code 5 and is only 25 off.
constexpr MediaSizeRow media_size_table[] = {
    {215900, 279400, 1},     {215900, 355600, 2},     {254000, 330200, 3},     {228600, 304800, 4},
    {104800, 241300, 10017}, {104775, 241300, 5},     {177800, 228600, 6},     {228600, 279400, 7},
    {254000, 355600, 8},     {152400, 228600, 10},    {254000, 381000, 11},    {98400, 190500, 12},
    {431800, 558800, 15},    {558800, 863600, 16},    {863600, 1117600, 17},
    // ISO 216 A0 to A10
    {841000, 1189000, 21},   {594000, 841000, 22},    {420000, 594000, 23},    {297000, 420000, 24},
    {210000, 297000, 25},    {148000, 210000, 26},    {105000, 148000, 27},    {74000, 105000, 28},
    {52000, 74000, 29},      {37000, 52000, 30},      {26000, 37000, 31},
    // ISO 216 B0 to B10
    {1000000, 1414000, 41},  {707000, 1000000, 42},   {500000, 707000, 43},    {353000, 500000, 44},
    {250000, 353000, 45},    {176000, 250000, 46},    {125000, 176000, 47},    {88000, 125000, 48},
    {62000, 88000, 49},      {44000, 62000, 50},      {31000, 44000, 51},
    // ISO 269 C0 to C8, and DL
    {917000, 1297000, 61},   {648000, 917000, 62},    {458000, 648000, 63},    {324000, 458000, 64},
    {229000, 324000, 65},    {162000, 229000, 66},    {114000, 162000, 67},    {81000, 114000, 68},
    {57000, 81000, 69},      {110000, 220000, 70},
    // JIS B0 to B10
    {1030000, 1456000, 81},  {728000, 1030000, 82},   {515000, 728000, 83},    {364000, 515000, 84},
    {257000, 364000, 85},    {182000, 257000, 86},    {128000, 182000, 87},    {91000, 128000, 88},
    {64000, 91000, 89},      {45000, 64000, 90},      {32000, 45000, 91},
    // the maker's own sizes
    {279400, 431800, 10001}, {215900, 330200, 10002}, {100000, 148000, 10003}, {267000, 388000, 10005},
    {194000, 267000, 10006}, {140000, 215900, 10007}, {203200, 254000, 10008}, {304800, 457200, 10009},
    {304800, 482600, 10010}, {320000, 457200, 10011}, {320000, 450000, 10012}, {120000, 235000, 10013},
    {184200, 266700, 10014}, {270000, 390000, 10015}, {195000, 270000, 10016}, {223000, 297000, 10018},
    {226000, 310000, 10019}, {328000, 453000, 10020}, {148000, 200000, 10021}, {320000, 487700, 10022},
    {330200, 457200, 10023}, {330200, 482600, 10024}, {215000, 351000, 10025},
};
// Adding or removing a row means changing this count too.
static_assert(std::size(media_size_table) == 81);

// Both unit codes act as gates: dimensions or capacities reported in another unit are not
// converted, and the outputs stay as they were.
constexpr int32_t micrometres = 4;
constexpr int32_t sheets = 8;
// Allowed difference per edge, inclusive, in micrometres: 2 mm either way.
constexpr int32_t tolerance = 2000;

}  // namespace

// Leaves both outputs untouched when the input is refused or no row fits, so the caller must set
// its defaults first. A feed of 297000 and a cross feed of 210000 sort to 210000 by 297000 and
// give code 25, direction 3; swapped, they give code 25, direction 2.
void CQTNDevCommOption::MediaDimensionToMediumSize(int32_t dimension_unit, int32_t feed_dimension,
                                                   int32_t cross_feed_dimension, int32_t* size_code,
                                                   int32_t* direction) const {
  if (!size_code || !direction) return;
  // With negatives refused here, the subtractions in the search cannot overflow.
  if (dimension_unit != micrometres || feed_dimension < 0 || cross_feed_dimension < 0) return;
  int32_t short_edge = feed_dimension < cross_feed_dimension ? feed_dimension : cross_feed_dimension;
  int32_t long_edge = feed_dimension < cross_feed_dimension ? cross_feed_dimension : feed_dimension;
  // The first row within tolerance wins, not the closest.
  for (const auto& row : media_size_table) {
    // Both edges must fit the same row; one matching edge is not enough.
    if (std::abs(short_edge - row.short_edge) <= tolerance && std::abs(long_edge - row.long_edge) <= tolerance) {
      *size_code = row.code;
      *direction = feed_dimension >= cross_feed_dimension ? 3 : 2;
      return;
    }
  }
}

// Writes the capacity through unchanged, even when it is zero or negative, and the level as a
// percentage, or -1 when the level is negative or the capacity not positive. For 250 of 500
// sheets, 25050 / 500 gives 50. A level above the capacity is not capped: 600 of 500 gives 120.
void CQTNDevCommOption::ConvertMediumLevel(int32_t capacity_unit, int32_t max_capacity, int32_t current_level,
                                           int32_t* max_out, int32_t* level_out) const {
  if (!max_out || !level_out || capacity_unit != sheets) return;
  *max_out = max_capacity;
  // 64-bit arithmetic: a large reported level must not overflow.
  *level_out = current_level < 0 || max_capacity <= 0
                   ? -1
                   : static_cast<int32_t>((int64_t{current_level} * 100 + 50) / max_capacity);
}
