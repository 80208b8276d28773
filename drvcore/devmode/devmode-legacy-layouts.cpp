// The old DEVMODE layouts, built at compile time from the steps below and
// the setting table (for each setting's stored type and field size).
//
// Family 1 (versions 0x0100-0x4007): the public fields where they are
// today, 257 at 220, 258 at 222, 259 at 224 (64 bytes), the bit words at
// 288 and 292, then the first step's fields packed from 296; the fields of
// the later steps follow one another in step order behind byte 1008 (295 at
// 1012, 304 as a 92-byte record at 1236, 320 at 1340, 1794 at 2060).
//
// Family 2 (versions 0x5000-0x5002): close to the current private layout.
// The fields that end before byte 1272 lie where they lie today; the
// extension settings lie inside the DEVMODE (1829 at 1272, 1830 at 2316),
// and the later private fields follow them.
#include "devmode-legacy-layouts.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "kemaro/devdata.h"

namespace {

using namespace kemaro::devdata;

// A run of setting ids of a step: laid out one after another from the
// cursor, from byte `at` when it is given, or where the current layout has
// them (`current`).
struct Segment {
  WORD first;
  WORD last;
  WORD at = 0;
  bool current = false;
};

struct StepPlan {
  WORD firstVersion;
  std::initializer_list<Segment> segments;
};

// A setting's field in the current layout.
struct Field {
  bool found = false;
  int place = 0;
  WORD type = 0;
  DWORD offset = 0;
  DWORD size = 0;
  SHORT bit = -1;
};

constexpr DWORD FieldSize(const SettingRow& row) {
  switch (row.stored) {
    case kTypeText:
    case kTypeLogFont:
      return row.length;
    case kTypeByte:
      return 1;
    case kTypeShort:
    case kTypeWord:
      return 2;
    default:
      return 4;
  }
}

constexpr Field CurrentField(WORD id) {
  for (const SettingRange& range : kSettingRanges) {
    if (id < range.first || id > range.last) continue;
    for (const SettingRow& row : RangeRows(range)) {
      if (row.id != id) continue;
      Field field{true, range.place, row.stored, static_cast<DWORD>(row.offset), FieldSize(row), -1};
      for (const BitWord& word : kBitWords)
        if (word.place == range.place && id >= word.first && id <= word.last)
          field.bit = static_cast<SHORT>(id - word.first);
      return field;
    }
    return {};
  }
  return {};
}

constexpr DWORD Align(DWORD cursor, DWORD size, WORD type) {
  DWORD alignment = type == kTypeText ? 2 : size >= 4 ? 4 : size;
  return alignment > 1 ? (cursor + alignment - 1) / alignment * alignment : cursor;
}

template <size_t Rows, size_t Steps>
struct BuiltFamily {
  std::array<LegacyRow, Rows> rows{};
  std::array<WORD, Steps> firstVersion{};
  std::array<WORD, Steps + 1> stepBegin{};
};

// Lays the steps out. Views (a field whose current bytes lie inside those of
// a field placed before: 298 inside 297, the byte lanes of 392-403) take the
// same old bytes as their base.
template <size_t Rows, size_t Steps>
constexpr BuiltFamily<Rows, Steps> Build(std::initializer_list<StepPlan> plan) {
  BuiltFamily<Rows, Steps> built;
  std::array<Field, Rows> current{};
  size_t n = 0, s = 0;
  DWORD cursor = 0;
  for (const StepPlan& step : plan) {
    built.firstVersion[s] = step.firstVersion;
    built.stepBegin[s] = static_cast<WORD>(n);
    ++s;
    for (const Segment& segment : step.segments) {
      if (segment.at) {
        if (segment.at < cursor) throw "a segment starts inside the fields before it";
        cursor = segment.at;
      }
      for (unsigned id = segment.first; id <= segment.last; ++id) {
        Field field = CurrentField(static_cast<WORD>(id));
        if (!field.found) continue;
        if (field.place == kPlacePrinterData) throw "a printer data setting in a DEVMODE layout";
        LegacyRow row{static_cast<WORD>(id), field.type, 0, static_cast<WORD>(field.size), field.bit};
        if (field.bit >= 0) {
          // The bit words stay at their places of the DEVMODE.
          if (field.place != kPlaceDevmode) throw "a bit word outside the DEVMODE";
          row.offset = static_cast<WORD>(field.offset);
        } else if (segment.current) {
          if (field.place != kPlaceDevmode) throw "only DEVMODE fields keep their current place";
          row.offset = static_cast<WORD>(field.offset);
        } else {
          bool view = false;
          for (size_t b = 0; b < n && !view; ++b) {
            const Field& base = current[b];
            if (base.bit >= 0 || base.place != field.place) continue;
            if (field.offset >= base.offset && field.offset + field.size <= base.offset + base.size) {
              row.offset = static_cast<WORD>(built.rows[b].offset + (field.offset - base.offset));
              view = true;
            }
          }
          if (!view) {
            cursor = Align(cursor, field.size, field.type);
            row.offset = static_cast<WORD>(cursor);
            cursor += field.size;
          }
        }
        if (n == Rows) throw "more rows than the family holds";
        current[n] = field;
        built.rows[n++] = row;
      }
      if (segment.current) {
        for (size_t r = built.stepBegin[s - 1]; r < n; ++r)
          if (built.rows[r].offset + built.rows[r].length > cursor) cursor = built.rows[r].offset + built.rows[r].length;
      }
    }
  }
  if (n != Rows || s != Steps) throw "row or step count differs from the plan";
  built.stepBegin[s] = static_cast<WORD>(n);
  return built;
}

// Family 1, versions 0x0100-0x4007.
constexpr auto kFamily1 = Build<251, 12>({
    {0x0100,
     {{1, 25, 0, true},
      {257, 259, 0, true},
      {262, 288, 296},
      {291, 294},
      {388, 403},
      {1281, 1283},
      {1303, 1311},
      {1313, 1321},
      {1323, 1324},
      {1832, 1833}}},
    {0x2000, {{295, 303, 1012}, {304, 304, 1236}, {1284, 1289}}},
    {0x3000, {{320, 330, 1340}, {1290, 1295}}},
    {0x3002, {{331, 336}, {338, 345}, {1322, 1322}, {1829, 1829}}},
    {0x4000, {{346, 346}, {348, 348}, {1831, 1831}}},
    {0x4001, {{349, 349}}},
    {0x4002, {{350, 350}, {1302, 1302}}},
    {0x4003, {{404, 414}, {1834, 1853}}},
    {0x4004,
     {{1794, 1828, 2060},
      {1830, 1830},
      {351, 357},
      {373, 377},
      {379, 387},
      {1296, 1301}}},
    {0x4005, {{435, 436}}},
    {0x4006, {}},
    {0x4007, {}},
});

// Family 2, versions 0x5000-0x5002.
constexpr auto kFamily2 = Build<189, 3>({
    {0x5000,
     {{1, 25, 0, true},
      {257, 288, 0, true},
      {291, 304, 0, true},
      {320, 336, 0, true},
      {338, 346, 0, true},
      {348, 357, 0, true},
      {373, 374, 0, true},
      {388, 414, 0, true},
      {1829, 1829, 1272},
      {1830, 1853, 2316},
      {375, 377},
      {379, 387},
      {435, 443}}},
    {0x5001, {}},
    {0x5002, {{444, 450}}},
});

constexpr const LegacyRow* FindRowIn(const auto& family, WORD id) {
  for (const LegacyRow& row : family.rows)
    if (row.id == id) return &row;
  return nullptr;
}

// The places the layouts promise.
static_assert(FindRowIn(kFamily1, 257)->offset == 220 && FindRowIn(kFamily1, 258)->offset == 222);
static_assert(FindRowIn(kFamily1, 259)->offset == 224 && FindRowIn(kFamily1, 259)->length == 64);
static_assert(FindRowIn(kFamily1, 295)->offset == 1012);
static_assert(FindRowIn(kFamily1, 304)->offset == 1236 && FindRowIn(kFamily1, 304)->length == 92);
static_assert(FindRowIn(kFamily1, 320)->offset == 1340);
static_assert(FindRowIn(kFamily1, 1794)->offset == 2060);
static_assert(FindRowIn(kFamily1, 1833)->offset + FindRowIn(kFamily1, 1833)->length <= 1008,
              "the first step ends before byte 1008");
static_assert(FindRowIn(kFamily1, 298)->offset == FindRowIn(kFamily1, 297)->offset);
static_assert(FindRowIn(kFamily2, 1829)->offset == 1272 && FindRowIn(kFamily2, 1830)->offset == 2316);
static_assert(FindRowIn(kFamily2, 257)->offset == 220 && FindRowIn(kFamily2, 259)->offset == 224);

// The steps as spans over the rows.
template <size_t Rows, size_t Steps>
struct FamilySteps {
  std::array<LegacyStep, Steps> steps{};
  constexpr explicit FamilySteps(const BuiltFamily<Rows, Steps>& family) {
    for (size_t s = 0; s < Steps; ++s)
      steps[s] = {family.firstVersion[s],
                  std::span<const LegacyRow>(family.rows.data() + family.stepBegin[s],
                                             family.stepBegin[s + 1] - family.stepBegin[s])};
  }
};

constexpr FamilySteps<251, 12> kFamily1Steps(kFamily1);
constexpr FamilySteps<189, 3> kFamily2Steps(kFamily2);

}  // namespace

const LegacyFamily OldDevmodeLayouts[2] = {
    {1, 0x0100, 0x4007, kFamily1Steps.steps},
    {2, 0x5000, 0x5002, kFamily2Steps.steps},
};

const LegacyFamily* FindLegacyFamily(WORD version) {
  const LegacyFamily* found = nullptr;
  for (const LegacyFamily& family : OldDevmodeLayouts)
    if (version >= family.firstVersion && version <= family.lastVersion) found = &family;
  return found;
}

const LegacyRow* FindLegacyRow(const LegacyFamily& family, WORD version, WORD id) {
  for (const LegacyStep& step : family.steps) {
    if (step.firstVersion > version) break;
    for (const LegacyRow& row : step.rows)
      if (row.id == id) return &row;
  }
  return nullptr;
}

DWORD LegacyDevmodeBytes(const LegacyFamily& family, WORD version) {
  DWORD end = kPublicDevmodeBytes;
  for (const LegacyStep& step : family.steps) {
    if (step.firstVersion > version) break;
    for (const LegacyRow& row : step.rows) {
      DWORD rowEnd = static_cast<DWORD>(row.offset) + (row.bit >= 0 ? 4 : row.length);
      if (rowEnd > end) end = rowEnd;
    }
  }
  return end;
}
