// Setting ids by group: the enumeration copy of the setting table and the
// setting group table of descriptors.
#include "kemaro/drvcore/setting-groups.h"

#include <array>
#include <initializer_list>

#include "kemaro/devdata.h"

namespace {

using kemaro::devdata::kSettingRanges;
using kemaro::devdata::RangeRows;

// A run of setting ids, first to last.
struct IdRun {
  WORD first;
  WORD last;
};

// The descriptors of a group, run by run in the order given; N must be the
// number of ids the runs hold.
template <size_t N>
constexpr std::array<SettingDescriptor, N> Descriptors(std::initializer_list<IdRun> runs) {
  std::array<SettingDescriptor, N> descriptors{};
  size_t n = 0;
  // The runs keep their order in the array and need not ascend. The counter is wider than WORD, so
  // even a run up to 65535 would end.
  for (IdRun run : runs)
    for (unsigned id = run.first; id <= run.last; ++id) descriptors[n++] = {static_cast<WORD>(id), nullptr};
  // Reached while a constexpr table is built, the throw stops the build, so a changed run needs
  // its N changed too: {1, 19} and {22, 25} hold 19 + 4 = 23.
  if (n != N) throw "descriptor count differs from the runs";
  return descriptors;
}

// 4360 and 4359 come before 4353 to 4358, so a position in this array is not the id's rank.
constexpr auto kPrinterDataGroup0 = Descriptors<40>({{4097, 4128}, {4360, 4360}, {4359, 4359}, {4353, 4358}});
constexpr auto kPrinterDataGroup1 = Descriptors<32>({{4609, 4620}, {4622, 4622}, {4621, 4621}, {4623, 4640}});
constexpr auto kPrinterDataGroup2 = Descriptors<60>(
    {{5121, 5121}, {5123, 5123}, {5125, 5127}, {5129, 5132}, {5134, 5138}, {5141, 5150}, {5152, 5187}});
constexpr auto kPrinterDataGroup3 =
    Descriptors<126>({{8201, 8207}, {6145, 6189}, {6401, 6410}, {5889, 5948}, {8208, 8211}});
constexpr auto kPublicDevmodeGroup = Descriptors<23>({{1, 19}, {22, 25}});
constexpr auto kPrivateGroup5 = Descriptors<45>({{257, 288}, {291, 303}});
constexpr auto kPrivateGroup6 =
    Descriptors<34>({{305, 308}, {311, 311}, {320, 328}, {330, 336}, {338, 346}, {348, 351}});
constexpr auto kPrivateGroup7 = Descriptors<36>({{352, 361}, {373, 377}, {379, 399}});
constexpr auto kPrivateGroup8 = Descriptors<27>({{400, 414}, {435, 441}, {443, 447}});
constexpr auto kPrivateGroup9 = Descriptors<16>({{448, 463}});
constexpr auto kBitSettingsGroup = Descriptors<96>({{1281, 1376}});
constexpr auto kExtensionGroup = Descriptors<97>({{1793, 1889}});

template <size_t N>
constexpr SettingGroupRow Row(DWORD group, const std::array<SettingDescriptor, N>& descriptors, WORD place) {
  // The row keeps only a pointer into the array, so the array passed must outlive the table, as
  // the namespace-scope constants do.
  return {group, descriptors.data(), static_cast<WORD>(N), place};
}

// Which group holds a setting id, by the id bounds of the groups.
struct GroupBounds {
  WORD first;
  WORD last;
  DWORD group;
};
// The bounds do not overlap, so an id fits one row at most. They can be wider than the groups: 20
// lies in 1 to 25, yet group 4 has no such id.
constexpr GroupBounds kGroupBounds[] = {
    {1, 25, 4},       {257, 303, 5},     {304, 351, 6},     {352, 399, 7},     {400, 447, 8},   {448, 463, 9},
    {1281, 1376, 10}, {1793, 1889, 11},  {4097, 4360, 0},   {4609, 4640, 1},   {5121, 5187, 2}, {5633, 8211, 3},
};

}  // namespace

// Rows do not stand at the index of their group number (group 0 is the eighth), so they are found
// by scanning to the end row.
const SettingGroupRow SettingGroupTable[SETTING_GROUP_COUNT + 1] = {
    Row(5, kPrivateGroup5, 0),     Row(6, kPrivateGroup6, 0),     Row(7, kPrivateGroup7, 0),
    Row(8, kPrivateGroup8, 0),     Row(9, kPrivateGroup9, 0),     Row(10, kBitSettingsGroup, 0),
    Row(11, kExtensionGroup, 1),   Row(0, kPrinterDataGroup0, 2), Row(1, kPrinterDataGroup1, 2),
    Row(2, kPrinterDataGroup2, 2), Row(3, kPrinterDataGroup3, 2), Row(4, kPublicDevmodeGroup, 0),
    {SETTING_GROUP_END, nullptr, 0, 0},
};

BOOL GetSettingGroupPlace(DWORD group, PWORD pPlace) {
  if (group >= kSettingRanges.size()) return FALSE;
  if (pPlace) *pPlace = static_cast<WORD>(kSettingRanges[group].place);
  return TRUE;
}

// Takes the id from the shared range rows, not from the descriptor arrays above. 0 stands for an
// unknown group or an index past the last row.
WORD GetSettingGroupId(DWORD group, DWORD index) {
  if (group >= kSettingRanges.size()) return 0;
  auto rows = RangeRows(kSettingRanges[group]);
  return index < rows.size() ? rows[index].id : 0;
}

BOOL GetSettingGroup(DWORD group, const SettingDescriptor** pDescriptors, PWORD pCount, PWORD pPlace) {
  const SettingGroupRow* row = SettingGroupTable;
  while (row->group != SETTING_GROUP_END && row->group != group) ++row;
  // For an unknown group the scan stands on the end row, so the outputs become null, 0 and 0
  // before FALSE is returned.
  if (pDescriptors) *pDescriptors = row->descriptors;
  if (pCount) *pCount = row->count;
  if (pPlace) *pPlace = row->place;
  return row->group != SETTING_GROUP_END;
}

// Picks the group by its bounds, then scans its descriptors. An id in a gap of its group, such as
// 309, gives null.
const SettingDescriptor* FindSettingDescriptor(WORD settingId) {
  for (const GroupBounds& bounds : kGroupBounds) {
    if (settingId < bounds.first || settingId > bounds.last) continue;
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    if (!GetSettingGroup(bounds.group, &descriptors, &count, nullptr)) return nullptr;
    for (WORD i = 0; i < count; ++i)
      if (descriptors[i].id == settingId) return &descriptors[i];
    return nullptr;
  }
  return nullptr;
}

BOOL IsStampSettingId(WORD settingId) {
  return (settingId >= 297 && settingId <= 320) || (settingId >= 1286 && settingId <= 1288);
}
