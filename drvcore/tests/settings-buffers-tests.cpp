// Settings buffers, the setting-id enumeration and group tables, and the
// comparison of two settings buffers.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <set>

#include "core-fixture.h"
#include "kemaro/devdata.h"
#include "kemaro/drvcore/setting-groups.h"
#include "kemaro/drvcore/settings-buffers.h"

using namespace drvcore_testing;

namespace {

TEST(SettingsBuffers, SizesByKind) {
  struct Case {
    int kind;
    DWORD size;
  };
  // Kind 1 is the DEVMODE alone. The other kinds tried, -1 among them, give the full size, so an
  // unexpected kind gets the larger buffer and not a failure.
  const Case cases[] = {{1, 1532}, {0, 5368}, {2, 5368}, {-1, 5368}};
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsBufferSize(c.kind), c.size);
    PDEVMODEW block = AllocSettingsBuffer(c.kind);
    ASSERT_NE(block, nullptr);
    // GlobalSize works only on a block from the global heap, so the buffer has to be released with
    // FreeSettingsBuffer and not with delete or free.
    EXPECT_EQ(GlobalSize(block), c.size);
    auto* bytes = reinterpret_cast<const BYTE*>(block);
    EXPECT_TRUE(std::all_of(bytes, bytes + c.size, [](BYTE b) { return b == 0; })) << "zero-filled";
    FreeSettingsBuffer(block);
  }
  FreeSettingsBuffer(nullptr);
}

TEST(SettingsBuffers, CopyAndClearTakeTheKindsSize) {
  // Both vectors are longer than the largest kind, so a copy or clear that runs too far changes a
  // byte that can be checked. Each pair of checks looks at the last byte inside the size and the
  // first one after it.
  std::vector<BYTE> source(6000, 0xAA), destination(6000, 0);
  CopySettingsBuffer(destination.data(), source.data(), 1);
  EXPECT_EQ(destination[1531], 0xAA);
  EXPECT_EQ(destination[1532], 0) << "the DEVMODE alone";
  CopySettingsBuffer(destination.data(), source.data(), 0);
  EXPECT_EQ(destination[5367], 0xAA);
  EXPECT_EQ(destination[5368], 0);
  ClearSettingsBuffer(destination.data(), 1);
  EXPECT_EQ(destination[1531], 0);
  // Clearing with kind 1 leaves what follows the DEVMODE as the full copy wrote it.
  EXPECT_EQ(destination[1532], 0xAA);
  // A null destination is ignored.
  ClearSettingsBuffer(nullptr, 0);
  CopySettingsBuffer(nullptr, source.data(), 0);
}

// ---- enumeration and group tables ---------------------------------------------

TEST(SettingGroups, Enumeration) {
  EXPECT_EQ(GetSettingGroupId(10, 0), 5633);
  EXPECT_EQ(GetSettingGroupId(10, 177), 8211);
  // An id of 0 marks the end of a group, and a group number that is too high gives 0 at once.
  // Callers can count up until they meet it, as the loop below does.
  EXPECT_EQ(GetSettingGroupId(10, 178), 0);
  EXPECT_EQ(GetSettingGroupId(0, 0), 257);
  EXPECT_EQ(GetSettingGroupId(11, 24), 25);
  EXPECT_EQ(GetSettingGroupId(12, 0), 0);
  // The places of groups 0 to 11 in this enumeration; group 12 does not exist.
  const WORD places[] = {0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 0};
  for (DWORD i = 0; i < 12; ++i) {
    WORD place = 0xFFFF;
    EXPECT_TRUE(GetSettingGroupPlace(i, &place));
    EXPECT_EQ(place, places[i]) << i;
  }
  WORD place = 7;
  EXPECT_FALSE(GetSettingGroupPlace(12, &place));
  size_t ids = 0;
  for (DWORD i = 0; i < 12; ++i)
    for (DWORD j = 0; GetSettingGroupId(i, j) != 0; ++j) ++ids;
  EXPECT_EQ(ids, 710u) << "the same rows as kemarodm's table";
}

TEST(SettingGroups, Table) {
  struct Row {
    DWORD group;
    WORD place;
    WORD count;
    WORD first;
    WORD last;
  };
  // These groups are numbered differently from the enumeration above: group 10 starts at 1281 here
  // and at 5633 there. The counts add up to 632, not 710, because some settings have no
  // descriptor. Group 4, for instance, runs from 1 to 25 with 23 entries, as 20 and 21 are left
  // out.
  const Row rows[] = {
      {0, 2, 40, 4097, 4358},  {1, 2, 32, 4609, 4640},  {2, 2, 60, 5121, 5187},  {3, 2, 126, 8201, 8211},
      {4, 0, 23, 1, 25},       {5, 0, 45, 257, 303},    {6, 0, 34, 305, 351},    {7, 0, 36, 352, 399},
      {8, 0, 27, 400, 447},    {9, 0, 16, 448, 463},    {10, 0, 96, 1281, 1376}, {11, 1, 97, 1793, 1889},
  };
  std::set<WORD> table_ids;
  for (const auto& row : kemaro::devdata::kSettingRows) table_ids.insert(row.id);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0, place = 0xFFFF;
    ASSERT_TRUE(GetSettingGroup(row.group, &descriptors, &count, &place));
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(place, row.place);
    EXPECT_EQ(descriptors[0].id, row.first);
    EXPECT_EQ(descriptors[count - 1].id, row.last);
    std::set<WORD> seen;
    for (WORD i = 0; i < count; ++i) {
      EXPECT_TRUE(table_ids.count(descriptors[i].id)) << descriptors[i].id << " is no setting";
      EXPECT_TRUE(seen.insert(descriptors[i].id).second) << descriptors[i].id << " twice";
      // Looking an id up has to lead back to this very entry. An id listed in two groups would
      // fail here for one of them, which the per-group set cannot notice.
      EXPECT_EQ(FindSettingDescriptor(descriptors[i].id), &descriptors[i]);
    }
  }
  // The outputs start with values that are not empty, so the checks show that a failed call clears
  // them. The pointer 1 is never followed.
  const SettingDescriptor* descriptors = reinterpret_cast<const SettingDescriptor*>(1);
  WORD count = 9, place = 9;
  EXPECT_FALSE(GetSettingGroup(12, &descriptors, &count, &place));
  EXPECT_EQ(descriptors, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(place, 0);
  // The outputs may be null.
  EXPECT_FALSE(GetSettingGroup(99, nullptr, nullptr, nullptr));
}

TEST(SettingGroups, OrderWithinGroups) {
  struct Case {
    DWORD group;
    WORD index;
    WORD id;
  };
  // Descriptors are not sorted by id: in group 0 the indexes 32, 33 and 34 hold 4360, 4359 and
  // 4353. Sorting a table or adding an entry in the middle moves these positions.
  const Case cases[] = {
      {0, 32, 4360}, {0, 33, 4359}, {0, 34, 4353}, {1, 12, 4622}, {1, 13, 4621}, {3, 7, 6145},
      {3, 52, 6401}, {3, 62, 5889}, {3, 122, 8208}, {4, 19, 22},  {6, 4, 311},
  };
  for (const Case& c : cases) {
    const SettingDescriptor* descriptors = nullptr;
    WORD count = 0;
    ASSERT_TRUE(GetSettingGroup(c.group, &descriptors, &count, nullptr));
    // Stops the test before an index past the end of the group is read.
    ASSERT_LT(c.index, count);
    EXPECT_EQ(descriptors[c.index].id, c.id) << "group " << c.group << " index " << c.index;
  }
}

TEST(SettingGroups, SettingsWithoutDescriptor) {
  // 5633 is listed by the enumeration and still has no descriptor, so code that walks the
  // enumeration has to expect null here.
  for (WORD id : {0, 20, 21, 289, 304, 337, 362, 442, 5122, 5633, 6190, 9000})
    EXPECT_EQ(FindSettingDescriptor(id), nullptr) << id;
}

TEST(SettingGroups, StampSettings) {
  // Both ranges include their ends, so 297, 320, 1286 and 1288 count as stamp settings.
  for (WORD id = 0; id < 2000; ++id)
    EXPECT_EQ(IsStampSettingId(id), (id >= 297 && id <= 320) || (id >= 1286 && id <= 1288)) << id;
}

// ---- comparing two settings buffers --------------------------------------------

struct CompareCase {
  const char* what;
  void (*change)(Buffers& a, Buffers& b);
  BOOL equal;
};

TEST(CompareSettingsBuffers, Cases) {
  // The device name and 266 never make a difference in these rows. Stamp settings count only once
  // a stamp is named in 297: a different 299 passes without a name and fails with one.
  const CompareCase cases[] = {
      {"the same", [](Buffers&, Buffers&) {}, TRUE},
      {"dmCopies differs", [](Buffers&, Buffers& b) { b.Set(12, SETTING_TYPE_SHORT, 2); }, FALSE},
      {"dmDeviceName differs", [](Buffers&, Buffers& b) { b.SetText(1, u"Other printer"); }, TRUE},
      {"266 differs", [](Buffers&, Buffers& b) { b.Set(266, SETTING_TYPE_WORD, 9); }, TRUE},
      {"a bit setting differs", [](Buffers&, Buffers& b) { b.Set(1281, SETTING_TYPE_LONG, 1); }, FALSE},
      {"an extension text differs", [](Buffers&, Buffers& b) { b.SetText(1795, u"x"); }, FALSE},
      {"no stamp named, stamp texts differ", [](Buffers&, Buffers& b) { b.SetText(299, u"Copy"); }, TRUE},
      {"a stamp named, stamp texts differ",
       [](Buffers& a, Buffers& b) {
         a.SetText(297, u"Confidential");
         b.SetText(297, u"Confidential");
         b.SetText(299, u"Copy");
       },
       FALSE},
      {"a stamp font field differs", [](Buffers& a, Buffers& b) {
         a.SetText(297, u"Confidential");
         b.SetText(297, u"Confidential");
         b.SetLong(307, SETTING_TYPE_FONTLONG, 700);
       },
       FALSE},
      // With 5186 or 5187 set, 270, 271 and 345 pass when A holds 1, 1025
      // and 1, whatever B holds.
      {"5186 set, A holds the fixed values", [](Buffers& a, Buffers& b) {
         a.Set(5186, SETTING_TYPE_BYTE, 1);
         a.Set(270, SETTING_TYPE_WORD, 1);
         a.Set(271, SETTING_TYPE_WORD, 1025);
         a.Set(345, SETTING_TYPE_WORD, 1);
         b.Set(271, SETTING_TYPE_WORD, 3);
       },
       TRUE},
      {"5186 set, A's 270 is 0", [](Buffers& a, Buffers& b) {
         // 270 is left at 0 in both buffers. Being equal does not help, because with 5186 set it
         // is A's value that has to be 1.
         a.Set(5186, SETTING_TYPE_BYTE, 1);
         a.Set(271, SETTING_TYPE_WORD, 1025);
         a.Set(345, SETTING_TYPE_WORD, 1);
       },
       FALSE},
      {"5187 set, A holds the fixed values", [](Buffers& a, Buffers& b) {
         a.Set(5187, SETTING_TYPE_BYTE, 1);
         a.Set(270, SETTING_TYPE_WORD, 1);
         a.Set(271, SETTING_TYPE_WORD, 1025);
         a.Set(345, SETTING_TYPE_WORD, 1);
         b.Set(345, SETTING_TYPE_WORD, 0);
       },
       TRUE},
      {"5187 set, A's 271 is not 1025", [](Buffers& a, Buffers& b) {
         a.Set(5187, SETTING_TYPE_BYTE, 1);
         a.Set(270, SETTING_TYPE_WORD, 1);
         // Both buffers hold 8 in 271 and still compare unequal, since A's value is not 1025.
         a.Set(271, SETTING_TYPE_WORD, 8);
         a.Set(345, SETTING_TYPE_WORD, 1);
         b.Set(271, SETTING_TYPE_WORD, 8);
       },
       FALSE},
      {"5186 clear, 270 differs", [](Buffers& a, Buffers&) { a.Set(270, SETTING_TYPE_WORD, 1); }, FALSE},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    Buffers a, b;
    c.change(a, b);
    // The printer data block is A's.
    EXPECT_EQ(CompareSettingsBuffers(a.dm(), b.dm(), a.pd()), c.equal);
  }
}

// A setting that cannot be read counts as a difference, so a failure never passes for equality.
TEST(CompareSettingsBuffers, FailedReadsCompareUnequal) {
  Buffers a, b;
  EXPECT_FALSE(CompareSettingsBuffers(a.dm(), b.dm(), nullptr)) << "5186 cannot be read";
  EXPECT_FALSE(CompareSettingsBuffers(a.dm(), nullptr, a.pd()));
  // The stamp angle cannot be read while escapement and orientation differ.
  a.SetText(297, u"Confidential");
  b.SetText(297, u"Confidential");
  // Only one of the two angle fields is changed in B, so they disagree there.
  b.SetLong(309, SETTING_TYPE_FONTLONG, 900);
  EXPECT_FALSE(CompareSettingsBuffers(a.dm(), b.dm(), a.pd()));
}

}  // namespace
