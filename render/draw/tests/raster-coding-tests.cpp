// Run-length and delta-row coding: the codes of known rows byte for byte,
// and random rows decoded again by an independent decoder of each form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/raster-coding.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }
// Neighbours differ by 7 modulo 256, also where the value wraps, so the coder finds no repeat in
// these bytes however long the row is.
Bytes Distinct(size_t count) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);  // no equal neighbours
  return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The extra byte keeps the buffer non-empty for empty input. An empty vector may hand out a null
// data pointer, and a null destination asks RleCompress for the size alone.
Bytes Rle(const Bytes& input) {
  Bytes out(RleWorstCase(input.size()) + 1);
  const size_t n = RleCompress(out.data(), input.data(), input.size());
  out.resize(n);
  return out;
}

// PackBits as the printer reads it.
Bytes RleDecode(const Bytes& code) {
  Bytes out;
  for (size_t i = 0; i < code.size();) {
    // Read as signed, 0 to 127 announces control + 1 literal bytes, and a negative control
    // announces 1 - control copies of one byte. FE is -2, so FE 41 gives three bytes 41.
    const int control = static_cast<int8_t>(code[i++]);
    if (control >= 0) {
      // at() throws when the code ends inside a group, so a truncated code fails the test instead
      // of reading past the vector.
      for (int k = 0; k <= control; ++k) out.push_back(code.at(i++));
    } else {
      // PackBits gives -128 no data. The check only records the failure; the loop then goes on and
      // reads the byte as a repeat of 129.
      EXPECT_NE(control, -128) << "no-op control byte";
      const uint8_t value = code.at(i++);
      for (int k = 0; k < 1 - control; ++k) out.push_back(value);
    }
  }
  return out;
}

// eDeltaRowCompression as the printer reads it: one row after its seed.
Bytes DeltaDecode(const Bytes& code, const Bytes& seed) {
  // Starting from the seed gives every byte that no command touches its value from the row before.
  Bytes row = seed;
  EXPECT_GE(code.size(), 2u);
  // The first two bytes hold the length of the commands, low byte first, and do not count
  // themselves.
  const size_t length = code[0] | (code[1] << 8);
  EXPECT_EQ(length, code.size() - 2);
  size_t position = 0;
  for (size_t i = 2; i < code.size();) {
    const uint8_t command = code[i++];
    // The top three bits hold the count less one and the low five the offset. 22 hex is 001 00010,
    // which skips 2 bytes and replaces 2.
    const size_t count = (command >> 5) + 1;
    size_t offset = command & 31;
    if (offset == 31) {
      uint8_t more;
      // An offset field of 31 says that more bytes follow; each is added, and the first one below
      // 255 ends the offset. 1F FF 00 gives 31 + 255 + 0 = 286.
      do {
        more = code.at(i++);
        offset += more;
      } while (more == 255);
    }
    // The position is kept from command to command, so each offset counts from the byte after the
    // last one replaced.
    position += offset;
    for (size_t k = 0; k < count; ++k) row.at(position++) = code.at(i++);
  }
  return row;
}

// Takes two hex digits per byte and skips spaces between the pairs; empty text gives an empty
// vector.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); ) {
    if (text[i] == ' ') { ++i; continue; }
    out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

struct RleCase {
  const char* name;
  Bytes input;
  Bytes expected;
};

TEST(RunLength, CodesKnownRowsByteForByte) {
  // A repeat holds at most 127 bytes here. 300 bytes become 127 + 127 + 46, with controls 82
  // (-126), 82 and D3 (-45). 128 bytes leave one over after the first group, and it goes out as
  // the literal 00 C0.
  const RleCase cases[] = {
      {"empty", {}, {}},
      {"single byte", Hex("41"), Hex("00 41")},
      {"two equal bytes", Hex("41 41"), Hex("FF 41")},
      {"repeat then literal", Hex("41 41 41 42"), Hex("FE 41 00 42")},
      {"literal", Hex("41 42 43 44"), Hex("03 41 42 43 44")},
      {"literal then pair", Hex("41 42 43 44 44"), Hex("02 41 42 43 FF 44")},
      {"300 equal bytes", Repeat(0xC0, 300), Hex("82 C0 82 C0 D3 C0")},
      {"repeat of 128 leaves one byte", Repeat(0xC0, 128), Hex("82 C0 00 C0")},
  };
  for (const auto& c : cases) EXPECT_EQ(Rle(c.input), c.expected) << c.name;
}

TEST(RunLength, LongLiteralsSplitAt127AndTakeALastByte) {
  // 200 bytes without equal neighbours: groups of 127 and 73.
  const Bytes two = Rle(Distinct(200));
  // Each group costs one control byte: 1 + 127 + 1 + 73 = 202. The first group fills indices 0 to
  // 127, so the second control byte is at 128 and holds 73 - 1 = 72.
  ASSERT_EQ(two.size(), 202u);
  EXPECT_EQ(two[0], 126);
  EXPECT_EQ(two[128], 72);
  // 128 such bytes: a group reaching the end takes the last byte (128).
  const Bytes one = Rle(Distinct(128));
  ASSERT_EQ(one.size(), 129u);
  EXPECT_EQ(one[0], 127);
  EXPECT_EQ(RleDecode(one), Distinct(128));
}

TEST(RunLength, SizeAloneMatchesTheCode) {
  // The input joins a literal, a repeat longer than one group, a short literal and a closing pair,
  // so the counting pass has to take the same branches as the writing pass.
  const Bytes input = Concat({Distinct(50), Repeat(9, 400), Distinct(3), Repeat(1, 2)});
  EXPECT_EQ(RleCompress(nullptr, input.data(), input.size()), Rle(input).size());
}

TEST(RunLength, RandomRowsDecodeToThemselvesWithinTheWorstCase) {
  // The fixed seed makes every run use the same rows, so the round number in a failure message is
  // enough to find the row again.
  std::mt19937 random(16);
  for (int round = 0; round < 300; ++round) {
    const size_t length = random() % 2000;
    Bytes row(length);
    // The alphabet is 1 to 4 values or 257. One value gives a row of zeros, few values give many
    // short repeats, and 257 gives nearly pure literals, with 256 wrapping to 0 in the cast.
    const int alphabet = 1 + static_cast<int>(random() % 4 == 0 ? 256 : random() % 4);
    for (auto& b : row) b = static_cast<uint8_t>(random() % alphabet);
    const Bytes code = Rle(row);
    ASSERT_LE(code.size(), RleWorstCase(length));
    ASSERT_EQ(RleDecode(code), row) << "round " << round;
  }
}

// Each group of three bytes, such as 02 03 03, costs four: two for the lone byte as a literal and
// two for the pair. The row of 901 bytes thus grows to 4 * 300 + 2 = 1202, the last 2 for the
// closing 7.
TEST(RunLength, LoneBytesBetweenPairsStayWithinTheWorstCase) {
  Bytes row;
  for (int i = 0; i < 300; ++i) {
    row.push_back(static_cast<uint8_t>(2 * i));
    row.push_back(static_cast<uint8_t>(2 * i + 1));
    row.push_back(static_cast<uint8_t>(2 * i + 1));
  }
  row.push_back(7);
  const Bytes code = Rle(row);
  EXPECT_EQ(code.size(), 4 * 300 + 2u);
  EXPECT_LE(code.size(), RleWorstCase(row.size()));
  EXPECT_EQ(RleDecode(code), row);
}

// The pad is coded once and its code is appended after the row's own code. The total is added to,
// not set: it starts at 5 and ends at 5 + 6 = 11.
TEST(RunLength, RowsCarryTheirCodedPad) {
  const Bytes pad = Repeat(0, 3);
  const Bytes codedPad = Rle(pad);
  ASSERT_EQ(codedPad, Hex("FE 00"));
  const Bytes row = Hex("41 42 43");
  Bytes out(32);
  size_t total = 5;
  uint8_t* end = RleCompressRow(out.data(), row.data(), row.size(), codedPad.data(), codedPad.size(), &total);
  out.resize(end - out.data());
  EXPECT_EQ(out, Hex("02 41 42 43 FE 00"));
  EXPECT_EQ(total, 5 + out.size());
}

struct DeltaCase {
  const char* name;
  Bytes seed;
  Bytes row;
  Bytes expected;
};

TEST(DeltaRow, CodesKnownRowsByteForByte) {
  // The offset 40 does not fit in five bits, so it is sent as 31 and an extra byte of 9: 1F 09.
  Bytes byte40 = Repeat(0, 64);
  byte40[40] = 0x77;
  // A command carries at most 8 bytes, so ten take two: E0 with eight bytes and 20 with two, the
  // second at offset 0. The length is 1 + 8 + 1 + 2 = 12, or 0C.
  Bytes tenFromStart = Repeat(0, 16);
  for (int i = 0; i < 10; ++i) tenFromStart[i] = static_cast<uint8_t>(i + 1);
  // 31 itself is the mark for extension bytes, so an offset of exactly 31 still needs a following
  // 0.
  Bytes offset31 = Repeat(0, 40);
  offset31[31] = 5;
  Bytes offset286 = Repeat(0, 300);
  offset286[286] = 6;
  // The first command ends after byte 3. Byte 6 is 2 bytes beyond that, so its command is 02 and
  // not 06.
  Bytes twoRuns = Repeat(0, 20);
  twoRuns[2] = 1;
  twoRuns[3] = 2;
  twoRuns[6] = 3;
  const DeltaCase cases[] = {
      {"row equal to its seed", Repeat(4, 10), Repeat(4, 10), Hex("00 00")},
      {"byte 40 differs", Repeat(0, 64), byte40, Hex("03 00 1F 09 77")},
      {"ten bytes from the start", Repeat(0, 16), tenFromStart,
       Hex("0C 00 E0 01 02 03 04 05 06 07 08 20 09 0A")},
      {"offset of exactly 31", Repeat(0, 40), offset31, Hex("03 00 1F 00 05")},
      {"offset needing a 255 byte", Repeat(0, 300), offset286, Hex("04 00 1F FF 00 06")},
      {"offset counts from the previous command", Repeat(0, 20), twoRuns, Hex("05 00 22 01 02 02 03")},
  };
  for (const auto& c : cases) {
    Bytes out(DeltaRowWorstCase(c.row.size()));
    out.resize(DeltaRowCompress(out.data(), c.row.data(), c.seed.data(), c.row.size()));
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// The count field has three bits and holds the count less one, so only 1 to 8 can be expressed.
// Offset 3 with 8 bytes gives 111 00011, E3, and a size of 1 + 8 = 9.
TEST(DeltaRow, CommandCountsOutsideOneToEightWriteNothing) {
  uint8_t out[16];
  const uint8_t bytes[9] = {};
  EXPECT_EQ(DeltaRowCommand(out, bytes, 0, 0), 0u);
  EXPECT_EQ(DeltaRowCommand(out, bytes, 0, 9), 0u);
  EXPECT_EQ(DeltaRowCommand(out, bytes, 3, 8), 9u);
  EXPECT_EQ(out[0], 0xE3);
}

TEST(DeltaRow, ImagesOfRandomRowsDecodeRowAfterRow) {
  std::mt19937 random(4);
  for (int image = 0; image < 40; ++image) {
    const size_t length = 1 + random() % 1500;
    Bytes seed(length, 0);
    // The printer's seed is kept apart from the coder's and is built only from decoded rows, so an
    // error in one row shows up there or in the rows after it. Both start as zeros.
    Bytes printerSeed(length, 0);
    Bytes row(length, 0);
    for (int line = 0; line < 20; ++line) {
      // Change a few stretches of the previous row, of every length.
      const int changes = random() % 6;
      for (int k = 0; k < changes; ++k) {
        const size_t at = random() % length;
        // Stretches run up to 20 bytes, so some need several commands; the minimum keeps them
        // inside the row. With no changes at all the row equals its seed.
        const size_t span = std::min<size_t>(1 + random() % 20, length - at);
        for (size_t i = 0; i < span; ++i) row[at + i] = static_cast<uint8_t>(random());
      }
      Bytes out(DeltaRowWorstCase(length));
      size_t total = 0;
      uint8_t* end = DeltaRowCompressRow(out.data(), row.data(), seed.data(), length, &total);
      out.resize(end - out.data());
      ASSERT_LE(out.size(), DeltaRowWorstCase(length));
      ASSERT_EQ(total, out.size());
      ASSERT_EQ(seed, row) << "the row becomes the seed";
      printerSeed = DeltaDecode(out, printerSeed);
      ASSERT_EQ(printerSeed, row) << "image " << image << " line " << line;
    }
  }
}

// The delta-row code as the rules put it, a byte at a time: skip the bytes
// equal to the seed; a command takes the differing bytes that follow, at
// most 8; its offset counts from the end of the previous command, with 31
// and 255 bytes extending it.
Bytes ReferenceDeltaRow(const Bytes& row, const Bytes& seed) {
  Bytes code;
  size_t position = 0, commandEnd = 0;
  while (position < row.size()) {
    if (row[position] == seed[position]) {
      ++position;
      continue;
    }
    // A run of more than 8 differing bytes stops here at 8. The next pass starts at its ninth byte
    // with offset 0.
    size_t count = 0;
    while (count < 8 && position + count < row.size() && row[position + count] != seed[position + count]) ++count;
    const size_t offset = position - commandEnd;
    code.push_back(static_cast<uint8_t>(((count - 1) << 5) | std::min<size_t>(offset, 31)));
    if (offset >= 31) {
      size_t rest = offset - 31;
      // A rest of exactly 255 sends FF and then 00, because the closing byte must be below 255 for
      // the decoder to stop.
      for (; rest >= 255; rest -= 255) code.push_back(255);
      code.push_back(static_cast<uint8_t>(rest));
    }
    code.insert(code.end(), row.begin() + position, row.begin() + position + count);
    position += count;
    commandEnd = position;
  }
  Bytes out{static_cast<uint8_t>(code.size() & 0xFF), static_cast<uint8_t>(code.size() >> 8)};
  out.insert(out.end(), code.begin(), code.end());
  return out;
}

TEST(DeltaRow, PhotographAndArtRowsCodeAsTheRulesSay) {
  // Rows of every kind of likeness to their seed: photographs (small noise,
  // many bytes equal by chance), art (long equal stretches), noise, and
  // lengths around the 64-byte steps of the coder.
  std::mt19937 random(11);
  struct Kind {
    const char* name;
    int equalOneIn;  // a byte equals its seed with chance 1 in this
    int stretch;     // bytes change in stretches of up to this many
  } kinds[] = {{"photograph", 7, 1}, {"art", 1, 40}, {"noise", 256, 1}, {"alternating", 2, 1}};
  for (const Kind& kind : kinds)
    for (size_t length : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 127u, 128u, 130u, 700u, 7200u}) {
      Bytes seed(length), row(length);
      for (auto& b : seed) b = static_cast<uint8_t>(random());
      row = seed;
      for (size_t i = 0; i < length;) {
        const size_t span = 1 + random() % kind.stretch;
        // equalOneIn counts only for kinds with a stretch of 1. Where the stretch is longer, one
        // stretch in four changes as a whole and the others stay equal to the seed.
        const bool change = kind.stretch > 1 ? random() % 4 == 0 : random() % kind.equalOneIn != 0;
        // A changed byte has 1 to 255 added modulo 256, so it can never land on its seed value by
        // chance.
        for (size_t k = 0; k < span && i < length; ++k, ++i)
          if (change) row[i] = static_cast<uint8_t>(seed[i] + 1 + random() % 255);
      }
      Bytes out(DeltaRowWorstCase(length));
      out.resize(DeltaRowCompress(out.data(), row.data(), seed.data(), length));
      ASSERT_EQ(out, ReferenceDeltaRow(row, seed)) << kind.name << ", " << length << " bytes";
    }
}

TEST(DeltaRow, WorstCaseHoldsForAlternatingRows) {
  const size_t length = 1001;
  Bytes seed(length, 0), row(length, 0);
  // The row has 501 differing bytes, none next to another, so each needs its own command byte: 501
  // * 2 + 2 length bytes = 1004, more than the row itself.
  for (size_t i = 0; i < length; i += 2) row[i] = 1;  // every other byte differs
  Bytes out(DeltaRowWorstCase(length));
  const size_t n = DeltaRowCompress(out.data(), row.data(), seed.data(), length);
  EXPECT_LE(n, DeltaRowWorstCase(length));
  out.resize(n);
  EXPECT_EQ(DeltaDecode(out, seed), row);
}

TEST(PixelShuffles, SwapRedBlueAndTakeAComponent) {
  Bytes rows = Hex("01 02 03 04 05 06");
  RgbSwapRedBlue(rows.data(), 1, 2);
  EXPECT_EQ(rows, Hex("03 02 01 06 05 04"));
  Bytes first(2);
  // The rows were swapped in place above, so the first bytes of the two pixels are now 03 and 06.
  RgbTakeComponent(first.data(), rows.data(), 2, 1);
  EXPECT_EQ(first, Hex("03 06"));
  Bytes appended(8);
  const Bytes pad = Hex("00 00");
  // Three bytes of the rows are followed by the two pad bytes, and the returned pointer stands
  // just past the pad.
  uint8_t* end = AppendBytes(appended.data(), rows.data(), 3, pad.data(), pad.size());
  EXPECT_EQ(end - appended.data(), 5);
  EXPECT_EQ(Bytes(appended.begin(), appended.begin() + 5), Hex("03 02 01 00 00"));
}

}  // namespace
