// Chunked printer data values against the platform spooler: chunk
// boundaries, the five named values, torn and mismatched values, deletion,
// and the spooler information helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/spooler-info.h"
#include "store-fixture.h"

using store_testing::Pattern;
using store_testing::TestPrinter;

namespace {

// Builds the name of a stored chunk: the base name followed by the decimal number, counted from 1,
// as in N_Dev1.
std::u16string Chunk(const char16_t* base, int n) { return base + store_testing::Wide(std::to_string(n)); }

struct BoundaryCase {
  DWORD length;
  DWORD chunks;     // stored chunks; 0 with `refused`
  DWORD lastChunk;  // bytes of the last chunk
  bool refused;
};

class ChunkBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ChunkBoundaries, WritesChunksOfAtMost768BytesAndReadsThemBack) {
  const BoundaryCase& c = GetParam();
  TestPrinter printer;
  const std::vector<BYTE> value = Pattern(c.length);
  const BOOL written = WriteChunkedPrinterData(printer.handle(), value.data(), c.length, u"N_Dev", u"N_DevSize");
  // A refused value must leave no trace, neither its size value nor a first chunk. The length
  // therefore has to be checked before anything is written.
  if (c.refused) {
    EXPECT_FALSE(written);
    EXPECT_FALSE(printer.HasData(u"N_DevSize"));
    EXPECT_FALSE(printer.HasData(u"N_Dev1"));
    return;
  }
  ASSERT_TRUE(written);
  // Every chunk but the last must be full: 769 bytes are stored as 768 and 1.
  for (DWORD n = 1; n <= c.chunks; ++n)
    EXPECT_EQ(printer.Data(Chunk(u"N_Dev", n)).size(), n == c.chunks ? c.lastChunk : 768u) << "chunk " << n;
  // For a value of length 0 the loop above doesn't run, and this line checks that not even chunk 1
  // exists.
  EXPECT_FALSE(printer.HasData(Chunk(u"N_Dev", c.chunks + 1)));

  LPBYTE read = nullptr;
  // Starts at a length no case uses, so the empty value passes only if the reader really writes 0.
  DWORD length = 12345;
  ASSERT_TRUE(ReadChunkedPrinterData(printer.handle(), &read, &length, u"N_Dev", u"N_DevSize"));
  EXPECT_EQ(length, c.length);
  if (c.length) {
    EXPECT_EQ(std::memcmp(read, value.data(), c.length), 0);
  }
  // The reader allocates the buffer, and the caller must release it with GlobalFree.
  GlobalFree(read);
}

// The lengths sit on both sides of each limit: one byte, a full chunk, one byte more, and the
// largest value of 99 * 768 = 76032 bytes. One byte beyond that would need a 100th chunk and is
// refused.
INSTANTIATE_TEST_SUITE_P(Lengths, ChunkBoundaries,
                         ::testing::Values(BoundaryCase{0, 0, 0, false}, BoundaryCase{1, 1, 1, false},
                                           BoundaryCase{768, 1, 768, false}, BoundaryCase{769, 2, 1, false},
                                           BoundaryCase{99 * 768, 99, 768, false},
                                           BoundaryCase{99 * 768 + 1, 0, 0, true}));

TEST(PrinterDataValues, NamedValuesUseTheirOwnNames) {
  // The order must match the PRINTER_VALUE_ indices, because the loop below uses the same index
  // for this array and for the calls. The array has to grow with PRINTER_VALUE_COUNT.
  const char16_t* const bases[] = {u"FontSubTable", u"SysTTFontList", u"PrinterData", u"UserSettingInfo",
                                   u"PaperMarginArray"};
  TestPrinter printer;
  for (int index = 0; index < PRINTER_VALUE_COUNT; ++index) {
    const std::vector<BYTE> value = Pattern(1000, static_cast<BYTE>(index));
    ASSERT_TRUE(WritePrinterDataValue(printer.handle(), value.data(), 1000, index)) << index;
    const std::u16string size = std::u16string(bases[index]) + u"Size";
    const std::vector<BYTE> stored = printer.Data(size);
    ASSERT_EQ(stored.size(), 4u);
    DWORD storedLength = 0;
    std::memcpy(&storedLength, stored.data(), 4);
    EXPECT_EQ(storedLength, 1000u);
    // 1000 bytes are one full chunk of 768 and a second one of 232.
    EXPECT_EQ(printer.Data(Chunk(bases[index], 2)).size(), 232u);

    LPVOID read = nullptr;
    DWORD length = 0;
    // With FALSE as the last argument the reader allocates the buffer itself and the size argument
    // 0 isn't a limit; the caller frees the result.
    ASSERT_TRUE(ReadPrinterDataValue(printer.handle(), &length, index, &read, 0, FALSE));
    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(std::memcmp(read, value.data(), 1000), 0);
    GlobalFree(read);
  }
  // The valid indices are 0 to 4; on either side of them the lookup gives null instead of reading
  // past its names.
  EXPECT_EQ(GetPrinterDataValueName(5), nullptr);
  EXPECT_EQ(GetPrinterDataValueName(-1), nullptr);
}

TEST(PrinterDataValues, RefusesAnEmptyValueAndAnUnknownIndex) {
  TestPrinter printer;
  BYTE byte = 1;
  // The named values are stricter than WriteChunkedPrinterData, which accepts a length of 0 and
  // stores it.
  EXPECT_FALSE(WritePrinterDataValue(printer.handle(), &byte, 0, PRINTER_VALUE_PRINTER_DATA));
  EXPECT_FALSE(WritePrinterDataValue(printer.handle(), &byte, 1, 5));
  EXPECT_FALSE(WritePrinterDataValue(nullptr, &byte, 1, PRINTER_VALUE_PRINTER_DATA));

  // A size value of 0 is no value for the named values.
  DWORD zero = 0;
  printer.SetData(u"PrinterDataSize", REG_DWORD, &zero, 4);
  LPVOID read = nullptr;
  DWORD length = 0;
  EXPECT_FALSE(ReadPrinterDataValue(printer.handle(), &length, PRINTER_VALUE_PRINTER_DATA, &read, 0, FALSE));
  // A failed read leaves the pointer null, so the caller has nothing to free.
  EXPECT_EQ(read, nullptr);
}

TEST(PrinterDataValues, CallersBufferMustHoldTheValue) {
  TestPrinter printer;
  const std::vector<BYTE> value = Pattern(900);
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), value.data(), 900, PRINTER_VALUE_PRINTER_DATA));
  std::vector<BYTE> buffer(900);
  // With TRUE as the last argument `place` is an input: it points to the caller's buffer, whose
  // size comes next. 899 bytes are one too few for the value and 900 are just enough.
  LPVOID place = buffer.data();
  DWORD length = 0;
  EXPECT_FALSE(ReadPrinterDataValue(printer.handle(), &length, PRINTER_VALUE_PRINTER_DATA, &place, 899, TRUE));
  ASSERT_TRUE(ReadPrinterDataValue(printer.handle(), &length, PRINTER_VALUE_PRINTER_DATA, &place, 900, TRUE));
  // The pointer must come back unchanged, which shows that the data went into the caller's buffer
  // and not into a new allocation.
  EXPECT_EQ(place, buffer.data());
  EXPECT_EQ(buffer, value);
}

TEST(PrinterDataValues, AShorterValueLeavesOldChunksUnread) {
  TestPrinter printer;
  const std::vector<BYTE> longer = Pattern(2000, 1), shorter = Pattern(800, 2);
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), longer.data(), 2000, PRINTER_VALUE_PRINTER_DATA));
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), shorter.data(), 800, PRINTER_VALUE_PRINTER_DATA));
  // 2000 bytes took three chunks (768, 768, 464), while 800 take two (768, 32). The third chunk of
  // the longer value stays in the store, and the reader must stop where the size value tells it
  // to.
  EXPECT_TRUE(printer.HasData(u"PrinterData3"));
  LPVOID read = nullptr;
  DWORD length = 0;
  ASSERT_TRUE(ReadPrinterDataValue(printer.handle(), &length, PRINTER_VALUE_PRINTER_DATA, &read, 0, FALSE));
  EXPECT_EQ(length, 800u);
  EXPECT_EQ(std::memcmp(read, shorter.data(), 800), 0);
  GlobalFree(read);
}

// States a reader may meet after an interrupted write or beside a size value
// that belongs to another write: each reads as a missing value.
struct TornCase {
  const char* what;
  // A plain function pointer is enough, because the lambdas in the table capture nothing. Each one
  // damages a complete value of 2000 bytes.
  void (*damage)(TestPrinter& printer);
};

class TornValues : public ::testing::TestWithParam<TornCase> {};

TEST_P(TornValues, ReadAsMissing) {
  TestPrinter printer;
  const std::vector<BYTE> value = Pattern(2000);
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), value.data(), 2000, PRINTER_VALUE_PRINTER_DATA));
  GetParam().damage(printer);
  LPVOID read = nullptr;
  DWORD length = 0;
  EXPECT_FALSE(ReadPrinterDataValue(printer.handle(), &length, PRINTER_VALUE_PRINTER_DATA, &read, 0, FALSE))
      << GetParam().what;
  EXPECT_EQ(read, nullptr);
  // The general reader must refuse the same states when given the names directly, so the check
  // can't live in the named reader alone.
  LPBYTE chunked = nullptr;
  EXPECT_FALSE(ReadChunkedPrinterData(printer.handle(), &chunked, &length, u"PrinterData", u"PrinterDataSize"));
}

INSTANTIATE_TEST_SUITE_P(
    States, TornValues,
    ::testing::Values(
        TornCase{"a middle chunk shorter than its place",
                 [](TestPrinter& p) {
                   // Chunk 2 of a 2000-byte value must have the full 768 bytes. With only 100, the
                   // bytes after it would have no valid source.
                   const std::vector<BYTE> piece = Pattern(100);
                   p.SetData(u"PrinterData2", REG_BINARY, piece.data(), 100);
                 }},
        TornCase{"the last chunk longer than the rest of the value",
                 [](TestPrinter& p) {
                   // Only 2000 - 2 * 768 = 464 bytes remain for chunk 3. Copying 768 would end at
                   // byte 2304, past a buffer sized for 2000.
                   const std::vector<BYTE> piece = Pattern(768);
                   p.SetData(u"PrinterData3", REG_BINARY, piece.data(), 768);
                 }},
        TornCase{"a chunk missing",
                 [](TestPrinter& p) { DeletePrinterDataW(p.handle(), const_cast<LPWSTR>(u"PrinterData2")); }},
        TornCase{"a size value naming more chunks than were written",
                 [](TestPrinter& p) {
                   // 3000 bytes call for four chunks, but only three exist, and the third holds
                   // 464 bytes where a full one is due.
                   DWORD size = 3000;
                   p.SetData(u"PrinterDataSize", REG_DWORD, &size, 4);
                 }},
        TornCase{"a size value naming more than 99 chunks",
                 [](TestPrinter& p) {
                   // 76033 bytes would need a 100th chunk, which the writer never produces, so
                   // such a size is refused on reading too.
                   DWORD size = 99 * 768 + 1;
                   p.SetData(u"PrinterDataSize", REG_DWORD, &size, 4);
                 }},
        TornCase{"a write that stopped after its chunks, before its size value",
                 [](TestPrinter& p) {
                   // The size value is written after the chunks, so its absence marks a write that
                   // didn't finish. Changing that order would let a reader take a half-written
                   // value for a whole one.
                   DeletePrinterDataW(p.handle(), const_cast<LPWSTR>(u"PrinterDataSize"));
                 }}));

TEST(PrinterDataValues, AWriteWithoutRightsLeavesTheValueAsItWas) {
  TestPrinter printer;
  const std::vector<BYTE> value = Pattern(1000, 3);
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), value.data(), 1000, PRINTER_VALUE_PRINTER_DATA));
  // A second handle with use rights only: enough to read printer data, not to set it.
  HANDLE reader = printer.Open(PRINTER_ACCESS_USE);
  const std::vector<BYTE> other = Pattern(1000, 4);
  EXPECT_FALSE(WritePrinterDataValue(reader, other.data(), 1000, PRINTER_VALUE_PRINTER_DATA));
  LPVOID read = nullptr;
  DWORD length = 0;
  ASSERT_TRUE(ReadPrinterDataValue(reader, &length, PRINTER_VALUE_PRINTER_DATA, &read, 0, FALSE));
  // Both values are 1000 bytes long, so a length check alone would miss an overwritten chunk; the
  // content has to be compared.
  EXPECT_EQ(std::memcmp(read, value.data(), 1000), 0);
  GlobalFree(read);
  ClosePrinter(reader);
}

TEST(PrinterDataValues, DeleteRemovesEveryChunkAndTheSizeValue) {
  TestPrinter printer;
  const std::vector<BYTE> value = Pattern(1600);
  // 1600 bytes make three chunks (768, 768, 64), so the names checked below are all that this
  // write stored.
  ASSERT_TRUE(WritePrinterDataValue(printer.handle(), value.data(), 1600, PRINTER_VALUE_PAPER_MARGIN_ARRAY));
  EXPECT_TRUE(DeletePrinterDataValue(printer.handle(), PRINTER_VALUE_PAPER_MARGIN_ARRAY));
  for (const char16_t* name : {u"PaperMarginArraySize", u"PaperMarginArray1", u"PaperMarginArray2",
                               u"PaperMarginArray3"})
    EXPECT_FALSE(printer.HasData(name));
  // Nothing stored: nothing to do.
  EXPECT_TRUE(DeletePrinterDataValue(printer.handle(), PRINTER_VALUE_PAPER_MARGIN_ARRAY));

  // A size value of 0 is not the same as none: without one the deletion above succeeds with
  // nothing to do, while a stored 0 makes it fail.
  DWORD zero = 0;
  printer.SetData(u"PaperMarginArraySize", REG_DWORD, &zero, 4);
  EXPECT_FALSE(DeletePrinterDataValue(printer.handle(), PRINTER_VALUE_PAPER_MARGIN_ARRAY));
}

TEST(SpoolerInfo, FetchesPrinterAndDriverInformation) {
  TestPrinter printer(u"Info Printer");
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer.handle(), 2));
  ASSERT_NE(info, nullptr);
  // The strings lie in the same block as the structure, so they must be read before the GlobalFree
  // below.
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Info Printer");
  EXPECT_EQ(std::u16string(info->pPortName), u"FILE:");
  GlobalFree(info);

  auto* driver = reinterpret_cast<DRIVER_INFO_2W*>(GetDriverInfo(printer.handle(), 2));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(std::u16string(driver->pName), TestPrinter::kDriverName);
  // The spooler reports the data file with its directory, so only the file name is searched for.
  EXPECT_NE(std::u16string(driver->pDataFile).find(u"STORE.DDD"), std::u16string::npos);
  GlobalFree(driver);

  EXPECT_EQ(GetPrinterInfo(nullptr, 2), nullptr);
  // There is no information level 77, and the helper turns the spooler's refusal into null.
  EXPECT_EQ(GetPrinterInfo(printer.handle(), 77), nullptr);
  EXPECT_EQ(GetDriverInfo(nullptr, 2), nullptr);
}

}  // namespace
