// Setting ids of older favorites files.
#include <gtest/gtest.h>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/legacy-ids.h"

namespace {

struct Mapping {
  WORD legacy;
  WORD version;
  WORD setting;  // 0: none
};

TEST(LegacyIds, MapLegacyId) {
  const Mapping cases[] = {
      {0x0203, 0x5010, 1795}, {0x0327, 0x5010, 4359}, {0x0001, 0x5010, 1},   {0x0613, 0x5010, 5948},
      {0x0020, 0x5010, 0},    {0x9001, 0x5010, 0},  // list 12 holds encoded texts, not older ids
      {448, 0x5002, 448},     {1281, 0x5002, 1281}, {1330, 0x5002, 1330},
      {448, 0x5010, 0},       // 0x1C0 is no older id
      {1331, 0x5002, 5929},   // 0x533 is one, also in a 0x5002 file
  };
  for (const Mapping& m : cases) {
    WORD setting = 0;
    EXPECT_EQ(MapLegacyId(m.legacy, &setting, m.version), m.setting != 0) << std::hex << m.legacy;
    if (m.setting != 0) {
      EXPECT_EQ(setting, m.setting) << std::hex << m.legacy;
    }
  }
  EXPECT_FALSE(MapLegacyId(0x0203, nullptr, 0x5010));
}

TEST(LegacyIds, CurrentIdsMapBack) {
  WORD legacy = 0;
  ASSERT_TRUE(MapCurrentIdToLegacy(1795, &legacy));
  EXPECT_EQ(legacy, 0x0203);
  EXPECT_FALSE(MapCurrentIdToLegacy(289, &legacy));  // no list names it
  EXPECT_FALSE(MapCurrentIdToLegacy(1795, nullptr));

  for (const auto& row : kemaro::devdata::kExternalIds) {
    if (row.list > 11) continue;
    ASSERT_TRUE(MapCurrentIdToLegacy(row.setting, &legacy)) << row.setting;
    WORD setting = 0;
    ASSERT_TRUE(MapLegacyId(legacy, &setting, 0x5010));
    EXPECT_EQ(setting, row.setting);
  }
}

}  // namespace
