// dma_SetValue: type and length checks, texts and records, the special
// writes, mirrors and dependent writes.
#include <gtest/gtest.h>

#include <string>

#include "buffers.h"

using namespace kemaro::devdata;
using kemaro::devdata::testing::Buffers;

namespace {

// Each call has one thing wrong and is otherwise well formed, so the status names the cause. Ids 0
// and 8300 lie in no range, while 289 lies inside a range that has no row for it and so counts as
// failed, not as outside. The calls for 8201 and 1794 leave out the buffer their place needs.
TEST(DmaSetValue, Statuses) {
  Buffers b;
  const WORD v = 1;
  EXPECT_EQ(dma_SetValue(12, b.dm(), b.pd(), kTypeShort, 2, nullptr), kStatusFailed);
  EXPECT_EQ(dma_SetValue(0, b.dm(), b.pd(), kTypeShort, 2, &v), kStatusOutsideRanges);
  EXPECT_EQ(dma_SetValue(8300, b.dm(), b.pd(), kTypeWord, 2, &v), kStatusOutsideRanges);
  EXPECT_EQ(dma_SetValue(289, b.dm(), b.pd(), kTypeWord, 2, &v), kStatusFailed);
  EXPECT_EQ(dma_SetValue(8201, b.dm(), nullptr, kTypeLong, 4, &v), kStatusFailed);
  EXPECT_EQ(dma_SetValue(1794, nullptr, b.pd(), kTypeWord, 2, &v), kStatusFailed);
}

// One write of the number 1: type and length are what the caller declares, and status is the
// answer expected for that pair.
struct TypeCase {
  const char* what;
  WORD id;
  WORD type;
  DWORD length;
  WORD status;
};

// An ordinary setting takes its stored or its reported type, each with exactly that type's size.
// Bit settings such as 1290 ignore the length, but 1296 does check it, even when given as stored.
TEST(DmaSetValue, TypeAndLengthChecks) {
  const TypeCase kCases[] = {
      {"16-bit as stored", 12, kTypeShort, 2, kStatusOk},
      {"16-bit given 4 bytes", 12, kTypeShort, 4, kStatusWrongLength},
      {"16-bit given as 32-bit", 12, kTypeDword, 4, kStatusWrongType},
      {"byte as stored", 267, kTypeByte, 1, kStatusOk},
      {"byte as its reported 16-bit", 267, kTypeWord, 2, kStatusOk},
      {"byte as reported with 1 byte", 267, kTypeWord, 1, kStatusWrongLength},
      {"byte as something else", 267, kTypeDword, 4, kStatusWrongType},
      {"bit setting, length 0", 1290, kTypeLong, 0, kStatusOk},
      {"bit setting, any length", 1290, kTypeLong, 77, kStatusOk},
      {"bit setting, wrong type", 1290, kTypeWord, 2, kStatusWrongType},
      {"1296 as its byte", 1296, kTypeByte, 1, kStatusOk},
      {"1296 as its byte, 2 bytes", 1296, kTypeByte, 2, kStatusWrongLength},
      {"1296 as stored needs 4", 1296, kTypeLong, 1, kStatusWrongLength},
      {"1296 as stored", 1296, kTypeLong, 4, kStatusOk},
      {"1322 as its 16-bit", 1322, kTypeWord, 2, kStatusOk},
      {"1284 as its 32-bit", 1284, kTypeDword, 4, kStatusOk},
  };
  for (const TypeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Buffers b;
    // Eight bytes wide, so whatever width a case declares reads as 1 on a little-endian machine.
    // The value 1 also has a row in kPageOrderMap; without one, the accepted writes to 267 would
    // end in kStatusFailed.
    const uint64_t value = 1;
    EXPECT_EQ(dma_SetValue(c.id, b.dm(), b.pd(), c.type, c.length, &value), c.status);
  }
}

// A 16-bit value is accepted for a one-byte field and its high byte is dropped without an error:
// 0x1234 is stored as 0x34. The marker in the next byte shows that the write is one byte wide.
TEST(DmaSetValue, NarrowsToTheStoredWidth) {
  Buffers b;
  b.devmode_bytes()[1447] = 0xEE;
  EXPECT_EQ(b.Set<WORD>(376, kTypeWord, 2, 0x1234), kStatusOk);  // byte 1446
  EXPECT_EQ(b.devmode_bytes()[1446], 0x34);
  EXPECT_EQ(b.devmode_bytes()[1447], 0xEE);
  EXPECT_EQ(b.Get(376).value, 0x34u);
}

// The high half goes to offset 90 and the low half to 96, the same bytes that settings 20 and 21
// read.
TEST(DmaSetValue, QualityAndResolution) {
  Buffers b;
  EXPECT_EQ(b.Set<DWORD>(14, kTypeDword, 4, 600u * 65536 + 1200), kStatusOk);
  EXPECT_EQ(b.Dm<int16_t>(90), 600);
  EXPECT_EQ(b.Dm<int16_t>(96), 1200);
  EXPECT_EQ(b.Dm<int16_t>(92), 0);  // dmColor untouched
  EXPECT_EQ(b.Get(20).value, 600u);
  EXPECT_EQ(b.Get(21).value, 1200u);
}

// Lengths are in bytes and include the terminating zero: 5 characters need 12 bytes, 32 fill the
// 66-byte field exactly, and 33 would need 68. A declared length of 70 is refused even though the
// text itself would fit.
TEST(DmaSetValue, TextsAndTheirLengths) {
  struct Case {
    const char* what;
    std::u16string text;
    DWORD length;
    WORD status;
  };
  const Case kCases[] = {
      {"fits", u"ABCDE", 12, kStatusOk},
      {"fits, generous length", u"ABCDE", 66, kStatusOk},
      {"33 characters in 66 bytes", std::u16string(33, u'x'), 66, kStatusTooLong},
      {"32 characters in 66 bytes", std::u16string(32, u'x'), 66, kStatusOk},
      {"length above the field", u"ABCDE", 70, kStatusTooLong},
      {"text above the length", u"ABCDE", 10, kStatusTooLong},
      {"empty", u"", 2, kStatusOk},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Buffers b;
    std::memset(b.devmode_bytes() + 382, 0x55, 66);
    EXPECT_EQ(b.SetText(297, c.text.c_str(), c.length), c.status);
    if (c.status == kStatusOk) {
      EXPECT_EQ(std::memcmp(b.devmode_bytes() + 382, c.text.c_str(), (c.text.size() + 1) * 2), 0);
      EXPECT_EQ(b.Get(298).length, (c.text.size() + 1) * 2);  // 298 reads the same bytes
    } else {
      EXPECT_EQ(b.devmode_bytes()[382], 0x55) << "a refused text writes nothing";
    }
  }
  Buffers b;
  // SetText passes the address of its pointer variable, so here the value pointer is valid and the
  // text pointer inside it is null.
  EXPECT_EQ(b.SetText(297, nullptr, 12), kStatusFailed);
  EXPECT_EQ(b.Set<WORD>(297, kTypeWord, 2, 1), kStatusWrongType);
}

// A record goes in through a pointer to a pointer, like a text. Settings 358, 359 and 360 then
// read single fields out of the stored record, so writing 357 changes them too.
TEST(DmaSetValue, Records) {
  Buffers b;
  LOGFONTW font{};
  font.lfHeight = -40;
  font.lfWeight = 700;
  std::memcpy(font.lfFaceName, u"Arial", 12);
  const LOGFONTW* record = &font;
  EXPECT_EQ(dma_SetValue(357, b.dm(), b.pd(), kTypeLogFont, 93, &record), kStatusTooLong);
  EXPECT_EQ(dma_SetValue(357, b.dm(), b.pd(), kTypeLogFont, 92, &record), kStatusOk);
  EXPECT_EQ(static_cast<LONG>(b.Get(359).value), -40);
  EXPECT_EQ(b.Get(360).value, 700u);
  EXPECT_EQ(b.Get(358).length, 12u);
  const LOGFONTW* none = nullptr;
  EXPECT_EQ(dma_SetValue(357, b.dm(), b.pd(), kTypeLogFont, 92, &none), kStatusFailed);
}

// The bit number is the id minus the first id of its word, so 1296 - 1281 gives bit 15. The value
// passed is a single byte even where the type is kTypeLong, so the write must not read beyond it.
// The first word ends as 0xF0F0F0E1.
TEST(DmaSetValue, BitSettings) {
  Buffers b;
  b.PutDm<DWORD>(292, 0xF0F0F0F0u);
  EXPECT_EQ(b.Set<BYTE>(1313, kTypeLong, 0, 1), kStatusOk);   // bit 0 set
  EXPECT_EQ(b.Set<BYTE>(1317, kTypeLong, 0, 0), kStatusOk);   // bit 4 cleared
  EXPECT_EQ(b.Set<BYTE>(1344, kTypeLong, 0, 2), kStatusOk);   // any non-zero first byte sets
  EXPECT_EQ(b.Dm<DWORD>(292), (0xF0F0F0F0u | 1u) & ~(1u << 4));
  EXPECT_EQ(b.Set<BYTE>(1296, kTypeByte, 1, 1), kStatusOk);
  EXPECT_EQ(b.Dm<DWORD>(288), 1u << 15);
  EXPECT_EQ(b.Set<BYTE>(4640, kTypeLong, 4, 1), kStatusOk);
  EXPECT_EQ(b.Pd<DWORD>(2988), 0x80000000u);
}

// Setting 1284 is stored negated in bit 3, and just the lowest bit of the value counts. Writing 2
// therefore acts as 0 and sets the bit, whereas 2 written to 1344 counts as on.
TEST(DmaSetValue, InvertedBit) {
  Buffers b;
  b.PutDm<DWORD>(288, 0xFFFFFFFFu);
  EXPECT_EQ(b.Set<DWORD>(1284, kTypeLong, 4, 1), kStatusOk);
  EXPECT_EQ(b.Dm<DWORD>(288), ~(1u << 3));
  EXPECT_EQ(b.Get(1284).value, 1u);
  EXPECT_EQ(b.Set<DWORD>(1284, kTypeLong, 4, 2), kStatusOk);  // lowest bit 0: the bit is set
  EXPECT_EQ(b.Dm<DWORD>(288), 0xFFFFFFFFu);
  EXPECT_EQ(b.Get(1284).value, 0u);
}

// The new byte is taken from the lane's own position in the value, not from its low end:
// 0x12345678 gives 0x56 to bits 8 to 15, and the other three bytes stay.
TEST(DmaSetValue, ByteLane) {
  Buffers b;
  b.PutDm<DWORD>(356, 0xA1B2C3D4u);
  EXPECT_EQ(b.Set<DWORD>(393, kTypeDword, 4, 0x12345678u), kStatusOk);
  EXPECT_EQ(b.Dm<DWORD>(356), 0xA1B256D4u);
  EXPECT_EQ(b.Get(393).value, 0x5600u);
  EXPECT_EQ(b.Set<DWORD>(403, kTypeDword, 4, 0x00AB0000u), kStatusOk);
  EXPECT_EQ(b.Dm<BYTE>(370), 0xAB);
}

// Reading 311 needs equal words at 596 and 600, so writing it fills both; 364 does the same at 824
// and 828.
TEST(DmaSetValue, AnglesMirrorIntoOrientation) {
  Buffers b;
  b.PutDm<LONG>(600, 111);
  EXPECT_EQ(b.Get(311).status, kStatusFailed);
  EXPECT_EQ(b.Set<LONG>(311, kTypeFontLong, 4, 450), kStatusOk);
  EXPECT_EQ(b.Dm<LONG>(596), 450);
  EXPECT_EQ(b.Dm<LONG>(600), 450);
  EXPECT_EQ(b.Get(311).status, kStatusOk);
  EXPECT_EQ(b.Set<LONG>(364, kTypeFontLong, 4, -900), kStatusOk);
  EXPECT_EQ(b.Dm<LONG>(824), -900);
  EXPECT_EQ(b.Dm<LONG>(828), -900);
  // Writing the escapement alone does not mirror.
  EXPECT_EQ(b.Set<LONG>(309, kTypeFontLong, 4, 10), kStatusOk);
  // The words now hold 10 and 450, so 311 would be refused again until they agree.
  EXPECT_EQ(b.Dm<LONG>(600), 450);
}

TEST(DmaSetValue, PageOrderDerivesBaseOrder) {
  struct Case {
    WORD order267;
    WORD status;
    BYTE order325;
  };
  const Case kCases[] = {
      {0, kStatusOk, 0}, {1, kStatusOk, 3}, {2, kStatusOk, 4}, {3, kStatusOk, 3}, {4, kStatusOk, 2},
      {5, kStatusOk, 1}, {6, kStatusOk, 1}, {7, kStatusOk, 4}, {8, kStatusOk, 2}, {9, kStatusFailed, 0xEE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.order267);
    Buffers b;
    // No row of kPageOrderMap yields 0xEE, so finding it afterwards proves that no derived value
    // was written.
    b.devmode_bytes()[686] = 0xEE;
    EXPECT_EQ(b.Set<WORD>(267, kTypeWord, 2, c.order267), c.status);
    EXPECT_EQ(b.Dm<BYTE>(308), c.order267) << "267 stays written";
    EXPECT_EQ(b.Dm<BYTE>(686), c.order325);
  }
  Buffers b;
  EXPECT_EQ(b.Set<BYTE>(267, kTypeByte, 1, 7), kStatusOk);
  EXPECT_EQ(b.Dm<BYTE>(686), 4);
}

// Order 3 of setting 320 is search row 1, whose codes are 1 upright and 3 turned, giving 0x0101 or
// 0x0303. Portrait is upright for 4, 9 and 16 pages per sheet, landscape for 2, 6 and 8. Rows 0, 9
// and 10 skip this choice, so they succeed even with orientation 0 or 3 pages.
TEST(DmaSetValue, NupOrderDerivesPackedOrder) {
  struct Case {
    const char* what;
    WORD id;
    int16_t orientation;
    BYTE pages_per_sheet;
    WORD order;
    WORD status;
    std::size_t derived_offset;
    WORD derived;
  };
  const WORD kUnchanged = 0xEEEE;
  const Case kCases[] = {
      {"portrait 4-up", 320, 1, 4, 3, kStatusOk, 688, 0x0101},
      {"landscape 4-up", 320, 2, 4, 3, kStatusOk, 688, 0x0303},
      {"portrait 2-up", 320, 1, 2, 3, kStatusOk, 688, 0x0303},
      {"landscape 2-up", 320, 2, 2, 3, kStatusOk, 688, 0x0101},
      {"portrait 16-up row 6", 320, 1, 16, 2, kStatusOk, 688, 0x0103},
      {"landscape 16-up row 6", 320, 2, 16, 2, kStatusOk, 688, 0x0203},
      {"portrait 6-up is turned like 2-up", 320, 1, 6, 3, kStatusOk, 688, 0x0303},
      {"portrait 9-up is upright like 4-up", 320, 1, 9, 3, kStatusOk, 688, 0x0101},
      {"3 pages per sheet", 320, 1, 3, 3, kStatusFailed, 688, kUnchanged},
      {"orientation 0", 320, 0, 4, 3, kStatusFailed, 688, kUnchanged},
      {"row 0 whatever the layout", 320, 0, 3, 0, kStatusOk, 688, 0},
      {"row 10 whatever the layout", 320, 0, 3, 10, kStatusOk, 688, 0x0707},
      {"value not in the table", 320, 1, 4, 11, kStatusFailed, 688, kUnchanged},
      {"341 = 5, portrait 4-up", 341, 1, 4, 5, kStatusOk, 794, 0x0606},
      {"341 = 5, landscape 6-up", 341, 2, 6, 5, kStatusOk, 794, 0x0606},
      {"341 = 2, landscape 8-up", 341, 2, 8, 2, kStatusOk, 794, 0x0101},
      {"341 = 6 does not exist", 341, 1, 4, 6, kStatusFailed, 794, kUnchanged},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Buffers b;
    b.PutDm<int16_t>(76, c.orientation);
    b.devmode_bytes()[379] = c.pages_per_sheet;
    b.PutDm<WORD>(c.derived_offset, kUnchanged);
    EXPECT_EQ(b.Set<WORD>(c.id, kTypeWord, 2, c.order), c.status);
    EXPECT_EQ(b.Dm<BYTE>(c.id == 320 ? 680 : 790), c.order) << "the setting stays written";
    EXPECT_EQ(b.Dm<WORD>(c.derived_offset), c.derived);
  }
}

// Order 2 needs a layout, but the orientation is still 0, so no packed order can be derived. A
// caller that gets kStatusFailed must therefore expect the setting itself to have changed.
TEST(DmaSetValue, NothingIsRolledBack) {
  Buffers b;
  b.devmode_bytes()[379] = 6;
  EXPECT_EQ(b.Set<BYTE>(341, kTypeByte, 1, 2), kStatusFailed);
  EXPECT_EQ(b.Get(341).value, 2u);
}

// Setting 1793 sits at offset 0 of the extension, 1532 bytes into the buffer, so a write that
// mixed up the places would show at the start of the DEVMODE.
TEST(DmaSetValue, ExtensionNeedsTheFullSettingsBuffer) {
  Buffers b;
  EXPECT_EQ(b.Set<WORD>(1793, kTypeWord, 2, 0x5010), kStatusOk);
  EXPECT_EQ(b.At<WORD>(b.extension_bytes(), 0), 0x5010);
  EXPECT_EQ(b.Dm<WORD>(0), 0) << "nothing lands in the DEVMODE";
}

// Reason 1 is DLL_PROCESS_ATTACH, where Windows takes a zero result as a failed load.
TEST(DllMain, ReturnsOne) { EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1); }

}  // namespace
