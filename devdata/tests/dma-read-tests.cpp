// dma_GetValue: statuses, the special reads, widths, and texts bounded by
// their field.
#include <gtest/gtest.h>

#include "buffers.h"

using namespace kemaro::devdata;
using kemaro::devdata::testing::Buffers;
using kemaro::devdata::testing::Read;

namespace {

struct StatusCase {
  const char* what;
  WORD id;
  bool devmode;
  bool printer_data;
  WORD status;
  SHORT place;  // -1: not written
};

TEST(DmaGetValue, Statuses) {
  const StatusCase kCases[] = {
      {"id 0", 0, true, true, kStatusOutsideRanges, -1},
      {"id 26", 26, true, true, kStatusOutsideRanges, -1},
      {"id 256", 256, true, true, kStatusOutsideRanges, -1},
      {"between ranges", 1000, true, true, kStatusOutsideRanges, -1},
      {"id 8212", 8212, true, true, kStatusOutsideRanges, -1},
      {"id 65535", 65535, true, true, kStatusOutsideRanges, -1},
      {"289 not listed", 289, true, true, kStatusFailed, kPlaceDevmode},
      {"5122 not listed", 5122, true, true, kStatusFailed, kPlacePrinterData},
      {"8201 without printer data", 8201, true, false, kStatusFailed, kPlacePrinterData},
      {"1795 without DEVMODE", 1795, false, true, kStatusFailed, kPlaceExtension},
      {"12 without DEVMODE", 12, false, true, kStatusFailed, kPlaceDevmode},
      {"12", 12, true, false, kStatusOk, kPlaceDevmode},
      {"1795", 1795, true, false, kStatusOk, kPlaceExtension},
      {"8201", 8201, false, true, kStatusOk, kPlacePrinterData},
  };
  for (const StatusCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Buffers b;
    const Read r = Buffers::GetFrom(c.id, c.devmode ? b.dm() : nullptr, c.printer_data ? b.pd() : nullptr);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.place, c.place);
  }
}

TEST(DmaGetValue, RefusesMissingOutPointers) {
  Buffers b;
  WORD type;
  DWORD length;
  uint64_t value;
  SHORT place;
  EXPECT_EQ(dma_GetValue(12, b.dm(), b.pd(), nullptr, &length, &value, &place), kStatusFailed);
  EXPECT_EQ(dma_GetValue(12, b.dm(), b.pd(), &type, nullptr, &value, &place), kStatusFailed);
  EXPECT_EQ(dma_GetValue(12, b.dm(), b.pd(), &type, &length, nullptr, &place), kStatusFailed);
  EXPECT_EQ(dma_GetValue(12, b.dm(), b.pd(), &type, &length, &value, nullptr), kStatusFailed);
}

TEST(DmaGetValue, QualityAndResolutionTogether) {
  Buffers b;
  b.PutDm<int16_t>(90, 600);
  b.PutDm<int16_t>(96, 1200);
  b.PutDm<int16_t>(92, 0x7777);  // dmColor between them is not part of it
  const Read r = b.Get(14);
  EXPECT_EQ(r.status, kStatusOk);
  EXPECT_EQ(r.value, 39322800u);
  EXPECT_EQ(r.type, kTypeDword);
  EXPECT_EQ(r.length, 4u);

  b.PutDm<int16_t>(90, -3);  // a negative print quality (DMRES_HIGH is -4 .. -1)
  b.PutDm<int16_t>(96, 300);
  EXPECT_EQ(static_cast<int32_t>(b.Get(14).value), -3 * 65536 + 300);
}

// The value slot is pre-filled to show how many bytes a read writes.
struct WidthCase {
  WORD id;
  std::size_t offset;
  BYTE stored_byte;
  WORD type;
  DWORD length;
  uint64_t value;
};

TEST(DmaGetValue, WidthsAndZeroExtension) {
  const uint64_t kFill = 0xAAAAAAAAAAAAAAAAull;
  const WidthCase kCases[] = {
      {264, 300, 0x81, kTypeWord, 2, 0xAAAAAAAAAAAA0081ull},   // byte reported as 16-bit
      {346, 797, 0x81, kTypeByte, 1, 0xAAAAAAAAAAAAAA81ull},   // byte as byte
      {7, 76, 0x02, kTypeShort, 2, 0xAAAAAAAAAAAA0002ull},     // 16-bit
      {6, 72, 0x05, kTypeDword, 4, 0xAAAAAAAA00000005ull},     // 32-bit
  };
  for (const WidthCase& c : kCases) {
    SCOPED_TRACE(c.id);
    Buffers b;
    b.devmode_bytes()[c.offset] = c.stored_byte;
    const Read r = b.Get(c.id, kFill);
    EXPECT_EQ(r.status, kStatusOk);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.value, c.value);
  }
}

TEST(DmaGetValue, BitSettingsCopyFourBytes) {
  Buffers b;
  b.PutDm<DWORD>(288, 1u << (1296 - 1281));
  // 1296 reports a byte but the read writes all four bytes of its work value.
  const Read r = b.Get(1296, 0xAAAAAAAAAAAAAAAAull);
  EXPECT_EQ(r.status, kStatusOk);
  EXPECT_EQ(r.type, kTypeByte);
  EXPECT_EQ(r.length, 1u);
  EXPECT_EQ(r.value, 0xAAAAAAAA00000001ull);

  EXPECT_EQ(b.Get(1297).value, 0u);
  b.PutPd<DWORD>(2988, 0x80000800u);
  EXPECT_EQ(b.Get(4620).value, 1u);  // bit 11
  EXPECT_EQ(b.Get(4640).value, 1u);  // bit 31
  EXPECT_EQ(b.Get(4619).value, 0u);
}

TEST(DmaGetValue, TextGivesItsOffsetAndLength) {
  Buffers b;
  std::memcpy(b.devmode_bytes() + 382, u"ABCDE", 12);
  const Read r = b.Get(297);
  EXPECT_EQ(r.status, kStatusOk);
  EXPECT_EQ(r.type, kTypeText);
  EXPECT_EQ(r.length, 12u);
  EXPECT_EQ(r.value, 382u);

  // An extension text: its offset counts from the start of the extension.
  std::memcpy(b.extension_bytes() + 4, u"xyz", 8);
  const Read e = b.Get(1795);
  EXPECT_EQ(e.value, 4u);
  EXPECT_EQ(e.length, 8u);
  EXPECT_EQ(e.place, kPlaceExtension);

  const Read font = b.Get(304);
  EXPECT_EQ(font.type, kTypeLogFont);
  EXPECT_EQ(font.length, 92u);
  EXPECT_EQ(font.value, 588u);
}

// A text field without its zero ends at the field's end: the count never runs
// into the bytes behind it.
TEST(DmaGetValue, UnterminatedTextEndsAtTheFieldEnd) {
  struct Case {
    WORD id;
    std::size_t offset;
    DWORD field;
  };
  for (const Case& c : {Case{297, 382, 66}, Case{329, 693, 49}, Case{1, 0, 64}}) {
    SCOPED_TRACE(c.id);
    Buffers b;
    std::memset(b.devmode_bytes() + c.offset, 'A', 200);  // the field and well past it
    const Read r = b.Get(c.id);
    EXPECT_EQ(r.status, kStatusOk);
    EXPECT_EQ(r.length, c.field);
  }
  // Same at the end of the printer data block.
  Buffers b;
  std::memset(b.printer_bytes() + 4394, 'B', 34);
  EXPECT_EQ(b.Get(5185).length, 34u);
}

TEST(DmaGetValue, ByteLanesStayInPlace) {
  Buffers b;
  b.PutDm<DWORD>(356, 0x44332211u);
  EXPECT_EQ(b.Get(392).value, 0x11u);
  EXPECT_EQ(b.Get(393).value, 0x2200u);
  EXPECT_EQ(b.Get(394).value, 0x330000u);
}

TEST(DmaGetValue, InvertedBitReadsOneWhenClear) {
  Buffers b;
  EXPECT_EQ(b.Get(1284).value, 1u);
  EXPECT_EQ(b.Get(1284).type, kTypeDword);
  b.PutDm<DWORD>(288, 1u << 3);
  EXPECT_EQ(b.Get(1284).value, 0u);
}

TEST(DmaGetValue, StampAngleNeedsEqualWords) {
  Buffers b;
  b.PutDm<LONG>(596, 450);
  b.PutDm<LONG>(600, 900);
  EXPECT_EQ(b.Get(311).status, kStatusFailed);
  EXPECT_EQ(b.Get(309).value, 450u);  // the single fields still read
  b.PutDm<LONG>(600, 450);
  EXPECT_EQ(b.Get(311).status, kStatusOk);
  EXPECT_EQ(b.Get(311).value, 450u);
  // The annotation angle has no such check.
  b.PutDm<LONG>(824, 10);
  b.PutDm<LONG>(828, 20);
  EXPECT_EQ(b.Get(364).status, kStatusOk);
}

}  // namespace
