// Image output read back from a real stream file with the tree's decoder:
// the operators and attributes of each image, its blocks and padding, the
// coded rows decoded again, and JPEG blocks decoded with djpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bitmap/image-output.h"
#include "encoder-fixture.h"
#include "gdi/ddi-objects.h"
#include "paths/path-output.h"

namespace ddi = kemaro::platform::ddi;

namespace {

using namespace encoder_testing;
using Bytes = std::vector<uint8_t>;

// A bitmap surface of the engine's layout: rows top-down, `delta` apart.
struct Surface {
  // Owns the pixels that so points into. Moving a Surface keeps the vector's heap buffer, so
  // pvScan0 stays valid; a copy would get its own bits while its so still pointed at the
  // original's buffer.
  Bytes bits;
  SURFOBJ so{};
  Surface(ULONG format, LONG width, LONG height, int bitsPerPixel) {
    // Rows are rounded up to whole 32-bit words, as GDI bitmaps need: 301 pixels of 8 bits give
    // (2408 + 31) / 32 = 76 words, or 304 bytes, and 30 pixels of 24 bits give 92 bytes instead of
    // 90.
    const LONG delta = ((width * bitsPerPixel + 31) / 32) * 4;
    // Zero filling gives tests that set only a few pixels known values everywhere else, row
    // padding included.
    bits.assign(static_cast<size_t>(delta) * height, 0);
    so.sizlBitmap = SIZEL{width, height};
    so.iBitmapFormat = format;
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = delta;
    so.cjBits = static_cast<ULONG>(bits.size());
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
  }
  // Multiplies in size_t by the padded row length, so callers can index pixels without knowing the
  // padding.
  BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * so.lDelta; }
};

// Fills a 24-bit surface with a pattern computed from the coordinates, so a test can compare any
// output byte with the source. Blue changes along x (10 to 110), green along y (50 to 170) and red
// along both (151 to 200). The ranges stay inside a byte, so no cast wraps, and the three channels
// differ enough to show a swapped order.
Surface Photograph(LONG width, LONG height) {
  Surface s(BMF_24BPP, width, height, 24);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      BYTE* p = s.Row(y) + 3 * x;
      p[0] = static_cast<BYTE>(60 + 50 * std::sin(x / 17.0));   // blue
      p[1] = static_cast<BYTE>(110 + 60 * std::cos(y / 23.0));  // green
      p[2] = static_cast<BYTE>(200 - (x + y) % 50);             // red
    }
  return s;
}

// The embedded data of the item at `index` (its header skipped).
Bytes DataOf(const Bytes& stream, const Item& item) {
  // Tag 0xFB is followed by a one-byte length, so its header is 2 bytes; the other data tag has a
  // four-byte length and a header of 5. The item's size counts the header too, which is why the
  // end below is offset + size.
  const size_t header = stream[item.offset] == 0xFB ? 2 : 5;
  return Bytes(stream.begin() + item.offset + header, stream.begin() + item.offset + item.size);
}

// Returns indexes into items, not stream offsets, so a caller can step from an operator to its
// neighbours: the data of a ReadImage is the item at index + 1. An empty result means no text
// starts with the prefix.
std::vector<size_t> Find(const std::vector<Item>& items, const std::string& prefix) {
  std::vector<size_t> at;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].text.rfind(prefix, 0) == 0) at.push_back(i);
  return at;
}

// eDeltaRowCompression of a block, decoded as the printer does.
Bytes DeltaDecodeBlock(const Bytes& code, size_t rowBytes, size_t rows, Bytes& seed) {
  // The seed is both input and output: it holds the row above, and each command overwrites part of
  // it. A row with length 0 therefore repeats the previous row. The caller sizes the seed to one
  // row and zeroes it before the first row of a block.
  Bytes out;
  size_t i = 0;
  for (size_t r = 0; r < rows; ++r) {
    // Each row starts with its code length in two bytes, low byte first; the length does not count
    // those two bytes. The at() calls throw on a truncated block instead of reading past it.
    const size_t length = code.at(i) | (code.at(i + 1) << 8);
    const size_t end = i + 2 + length;
    i += 2;
    size_t position = 0;
    while (i < end) {
      // The top three bits hold the count less one (1 to 8 bytes) and the low five the offset. An
      // offset of 31 continues in the following bytes until one is below 255: 0x3F 0x05 means skip
      // 31 + 5 = 36 bytes, then replace 2.
      const uint8_t command = code[i++];
      const size_t count = (command >> 5) + 1;
      size_t offset = command & 31;
      if (offset == 31) {
        uint8_t more;
        do offset += (more = code.at(i++));
        while (more == 255);
      }
      // Offsets count from the end of the bytes last replaced, not from the start of the row, so
      // position runs on between commands and goes back to 0 only with a new row.
      position += offset;
      for (size_t k = 0; k < count; ++k) seed.at(position++) = code.at(i++);
    }
    // The seed now equals the finished row, so it is appended whole and stays in place as the
    // reference for the next row.
    out.insert(out.end(), seed.begin(), seed.end());
  }
  // Code left over, or a row whose commands ran past its stated length, shows up here as a wrong
  // final position.
  EXPECT_EQ(i, code.size());
  return out;
}

// Sets the compression mode alone. Tests add the work file, queue, clip, rotation buffer or
// downscale record they need on top of this context, so each one exercises a single path.
ImageOutputContext PlainContext(LONG mode = kImageCompressionNone) {
  ImageOutputContext context;
  context.compressionMode = mode;
  return context;
}

TEST(ImageOutput, A24BitCopyIsOneBlockOfRedGreenBlueRows) {
  FileCapture capture("image-24.pxl");
  // 100 pixels of 3 bytes make rows of 300, already a multiple of 4, so the data is 100 * 300 =
  // 30000 bytes with no padding to account for in the offsets below.
  Surface source = Photograph(100, 100);
  const RECTL destination{10, 20, 110, 120};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{100, 100}, POINTL{0, 0}, &destination,
                      nullptr, true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
  // Asserted, not just expected, because the checks below index the lines directly.
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "SetCursor Point=(10,20)");
  EXPECT_EQ(lines[1], "SetColorSpace ColorSpace=2");
  EXPECT_EQ(lines[2],
            "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=100 SourceHeight=100 DestinationSize=(100,100)");
  EXPECT_EQ(lines[3], "ReadImage StartLine=0 BlockHeight=100 CompressMode=0");
  EXPECT_EQ(lines[4], "data 30000 bytes (image)");
  EXPECT_EQ(lines[5], "EndImage");
  const Bytes data = DataOf(stream, items[4]);
  ASSERT_EQ(data.size(), 30000u);
  // Red first on the wire.
  EXPECT_EQ(data[0], source.Row(0)[2]);
  EXPECT_EQ(data[2], source.Row(0)[0]);
  // Pixel 57 of the last row, green channel. Green is the middle byte in both orders, so the
  // offset within the pixel is 1 on both sides; a wrong row length or a lost row would move this
  // byte.
  EXPECT_EQ(data[3 * 100 * 99 + 3 * 57 + 1], source.Row(99)[3 * 57 + 1]);
}

TEST(ImageOutput, LargeImagesGoOutInBlocksOfAtMost350000Bytes) {
  FileCapture capture("image-blocks.pxl");
  Surface source = Photograph(1000, 200);
  const RECTL destination{0, 0, 1000, 200};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{1000, 200}, POINTL{0, 0}, &destination,
                      nullptr, true),
            1);
  const std::vector<Item> items = capture.Items();
  const std::vector<size_t> reads = Find(items, "ReadImage");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(items[reads[0]].text, "ReadImage StartLine=0 BlockHeight=116 CompressMode=0");
  EXPECT_EQ(items[reads[0] + 1].text, "data 348000 bytes (image)");
  EXPECT_EQ(items[reads[1]].text, "ReadImage StartLine=116 BlockHeight=84 CompressMode=0");
}

TEST(ImageOutput, PaletteImagesCarryTheirPaletteAndPaddedRows) {
  // 8-bit rows of 301 bytes are padded with 3 zero bytes.
  FileCapture capture("image-palette.pxl");
  Surface source(BMF_8BPP, 301, 2, 8);
  // Row 0 cycles through the three entries, while row 1 is all 2, so its first byte can be told
  // from the zero padding before it.
  for (LONG x = 0; x < 301; ++x) source.Row(0)[x] = static_cast<BYTE>(x % 3), source.Row(1)[x] = 2;
  ULONG table[3] = {0x0000FF /* blue */, 0x00FF00, 0xFF0000 /* red */};
  XLATEOBJ xlate{};
  xlate.flXlate = XO_TABLE;
  // The three entries are expected to go out as a palette of 48 bytes, which is 16 entries of 3
  // bytes.
  xlate.cEntries = 3;
  xlate.pulXlate = table;
  const RECTL destination{0, 0, 602, 4};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{301, 2}, POINTL{0, 0}, &destination, &xlate,
                      true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
  ASSERT_GE(lines.size(), 6u);
  // Entries go out red, green, blue.
  EXPECT_EQ(lines[1], "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[48]{0,0,255,0,255,0,255,0,...}");
  EXPECT_EQ(lines[2],
            "BeginImage ColorMapping=1 ColorDepth=2 SourceWidth=301 SourceHeight=2 DestinationSize=(602,4)");
  EXPECT_EQ(lines[4], "data 608 bytes (image)");
  const Bytes data = DataOf(stream, items[4]);
  // Row 0 ends at byte 300, the pad fills bytes 301 to 303, and row 1 starts at byte 304 with its
  // value 2. The total of 608 is two rows of 304.
  EXPECT_EQ(data[300], 300 % 3);
  EXPECT_EQ(data[301], 0);
  EXPECT_EQ(data[303], 0);
  EXPECT_EQ(data[304], 2);
}

TEST(ImageOutput, MirroredDestinationsReverseTheRows) {
  FileCapture capture("image-mirror.pxl");
  Surface source(BMF_24BPP, 4, 2, 24);
  // Only red is set, at offset 2 of each source pixel. On the wire red moves to offset 0, so the
  // marks are found at multiples of 3.
  for (LONG x = 0; x < 4; ++x) source.Row(0)[3 * x + 2] = static_cast<BYTE>(x + 1);  // red 1 2 3 4
  source.Row(1)[2] = 9;
  // Right edge left of the left edge, bottom above the top.
  const RECTL destination{40, 20, 0, 0};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{4, 2}, POINTL{0, 0}, &destination, nullptr,
                      true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  // The cursor goes to the upper left corner of the rectangle after its edges are put in order,
  // not to the (40,20) that the caller gave as left and top.
  EXPECT_EQ(items[0].text, "SetCursor Point=(0,0)");
  const Bytes data = DataOf(stream, items[4]);
  // Two rows of 4 pixels, 12 bytes each. Source row 1 goes first and backwards, so its leftmost
  // red, 9, lands in the last pixel at byte 9; source row 0 follows as 4 3 2 1 from byte 12, with
  // the 1 at byte 21.
  ASSERT_EQ(data.size(), 24u);
  EXPECT_EQ(data[0], 0) << "the bottom row comes first";
  EXPECT_EQ(data[9], 9);
  EXPECT_EQ(data[12], 4) << "and each row runs backwards";
  EXPECT_EQ(data[21], 1);
}

TEST(ImageOutput, RowCodingDeltaRowsDecodeAndNoiseGoesOutUncoded) {
  FileCapture capture("image-delta.pxl");
  // Vector art: white rows with a stroke moving across.
  Surface art(BMF_24BPP, 200, 50, 24);
  std::fill(art.bits.begin(), art.bits.end(), 255);
  // Black strokes of 5 pixels start 3 pixels further right on each row, ending at pixels 147 to
  // 151 on row 49. Neighbouring rows thus differ in a few pixels only, which is what delta rows
  // code well.
  for (LONG y = 0; y < 50; ++y) std::fill(art.Row(y) + 3 * (y * 3), art.Row(y) + 3 * (y * 3 + 5), 0);
  const RECTL destination{0, 0, 200, 50};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(kImageCompressionRows), &art.so, SIZEL{200, 50}, POINTL{0, 0},
                      &destination, nullptr, true),
            1);
  // Noise does not shrink: the whole image goes out uncoded.
  Surface noise(BMF_24BPP, 64, 8, 24);
  // A fixed seed makes the noise the same on every run, so whether it shrinks does not vary.
  std::mt19937 random(7);
  for (auto& b : noise.bits) b = static_cast<BYTE>(random());
  const RECTL small{0, 0, 64, 8};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(kImageCompressionRows), &noise.so, SIZEL{64, 8}, POINTL{0, 0},
                      &small, nullptr, true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<size_t> reads = Find(items, "ReadImage");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(items[reads[0]].text, "ReadImage StartLine=0 BlockHeight=50 CompressMode=3");
  const Bytes code = DataOf(stream, items[reads[0] + 1]);
  // Less than a tenth of the 30000 raw bytes. Without this bound, a coder that resent whole rows
  // would still pass the decoding check below.
  EXPECT_LT(code.size(), 200u * 3 * 50 / 10);
  // The first row of a block is coded against a row of zeros, so the decoder must start from one
  // as well. White pixels in row 0 are therefore real changes, not repeats.
  Bytes seed(600, 0);
  const Bytes decoded = DeltaDecodeBlock(code, 600, 50, seed);
  ASSERT_EQ(decoded.size(), 600u * 50);
  for (LONG y = 0; y < 50; ++y)
    for (LONG x = 0; x < 200; ++x) {
      // Decoded rows are red, green, blue; the surface holds blue, green, red.
      ASSERT_EQ(decoded[y * 600 + 3 * x], art.Row(y)[3 * x + 2]) << x << "," << y;
    }
  EXPECT_EQ(items[reads[1]].text, "ReadImage StartLine=0 BlockHeight=8 CompressMode=0");
}

TEST(ImageOutput, RunLengthBlocksCarryTheCodedPadAfterEveryRow) {
  FileCapture capture("image-rle.pxl");
  Bytes rows(2 * 5, 7);  // two rows of 5 bytes: each pads with 3 zeros
  // Zeroed so that the compression kind is the only field the test chooses.
  RasterBlockRecord record{};
  record.compression = kRasterRunLength;
  // Called without EmitImage around it, so the stream holds just the ReadImage and its data, with
  // no cursor, colour space or BeginImage.
  ASSERT_EQ(EmitRasterBlocks(capture.pdev(), 5, 2, &record, rows.data()), 1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "ReadImage StartLine=0 BlockHeight=2 CompressMode=1");
  // A control byte above 128 repeats the next byte 257 less control times: 0xFC (252) gives five
  // 7s and 0xFE (254) gives the three pad zeros. The pad is a run of its own after each row.
  EXPECT_EQ(DataOf(stream, items[1]), (Bytes{0xFC, 7, 0xFE, 0, 0xFC, 7, 0xFE, 0}));
}

// A work file on disk whose read back can be made to fall short.
class DiskWorkFile : public ImageWorkFile {
 public:
  explicit DiskWorkFile(fs::path path) : path_(std::move(path)) {}
  // Closes the handle only if Create succeeded. The file itself stays on disk in the test
  // directory.
  ~DiskWorkFile() override {
    if (file_) std::fclose(file_);
  }
  bool IsOpen() const override { return file_ != nullptr; }
  // Opens with w+b because the same handle is written first and read back afterwards; the mode
  // also empties a file left by an earlier run. Returns 0 on success and -1 on failure, when
  // IsOpen stays false.
  int Create() override {
    file_ = std::fopen(path_.c_str(), "w+b");
    return file_ ? 0 : -1;
  }
  // Positions count from the start of the file, and the position asked for is returned on success.
  // The seek is also required by stdio between a write and a read on the same stream.
  long Seek(long position) override { return std::fseek(file_, position, SEEK_SET) == 0 ? position : -1; }
  long Write(const void* bytes, long count) override {
    return static_cast<long>(std::fwrite(bytes, 1, static_cast<size_t>(count), file_));
  }
  // Asks for shortBy_ bytes fewer than wanted, so with shortBy_ at 1 the caller gets a count below
  // its request, as from a truncated file. With 0 the read is an ordinary one.
  long Read(void* buffer, long count) override {
    return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count - shortBy_), file_));
  }
  fs::path path_;
  std::FILE* file_ = nullptr;
  // Set by the test between two images to make the second read back fall short.
  long shortBy_ = 0;
};

TEST(ImageOutput, JpegBlocksDecodeWithDjpegAndAFailedReadBackSendsTheRows) {
  FileCapture capture("image-jpeg.pxl");
  DiskWorkFile work(kemaro::testing::test_root() / "image-work.tmp");
  ImageOutputContext context = PlainContext(kImageCompressionJpeg);
  // The context only borrows the work file; it is declared before the context and outlives both
  // EmitImage calls.
  context.workFile = &work;
  Surface photo = Photograph(160, 120);
  const RECTL destination{100, 100, 420, 340};
  ASSERT_EQ(EmitImage(capture.pdev(), context, &photo.so, SIZEL{160, 120}, POINTL{0, 0}, &destination, nullptr, true),
            1);
  // The same image with a read back that falls short goes out uncompressed.
  work.shortBy_ = 1;
  ASSERT_EQ(EmitImage(capture.pdev(), context, &photo.so, SIZEL{160, 120}, POINTL{0, 0}, &destination, nullptr, true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<size_t> reads = Find(items, "ReadImage");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(items[reads[0]].text, "ReadImage StartLine=0 BlockHeight=120 CompressMode=2 PadBytesMultiple=3");
  // The operator two items after ReadImage is EndImage, so the whole JPEG stream sits in a single
  // data item.
  EXPECT_EQ(items[reads[0] + 2].text, "EndImage");
  EXPECT_EQ(items[reads[1]].text, "ReadImage StartLine=0 BlockHeight=120 CompressMode=0");
  // 160 * 3 = 480 bytes a row, times 120 rows: the complete uncoded image, with nothing left of
  // the failed JPEG attempt between ReadImage and its rows.
  EXPECT_EQ(items[reads[1] + 1].text, "data 57600 bytes (image)");

  const Bytes jpeg = DataOf(stream, items[reads[0] + 1]);
  const fs::path jpegFile = kemaro::testing::test_root() / "block.jpg";
  const fs::path pnm = kemaro::testing::test_root() / "block.pnm";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before djpeg opens it.
  std::ofstream(jpegFile, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  // The timeout turns a decoder that hangs on bad data into a failed test, and the quotes keep a
  // path with spaces in one argument.
  const std::string command = std::string("timeout 30 ") + KEMARO_DJPEG + " -pnm -outfile '" + pnm.string() +
                              "' '" + jpegFile.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream decoded(pnm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  decoded >> magic >> width >> height >> maximum;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  // One whitespace byte separates the PNM header from the pixels. Extraction stops in front of it,
  // so it has to be taken here or every channel would be read one byte off.
  decoded.get();
  Bytes pixels(3 * 160 * 120);
  decoded.read(reinterpret_cast<char*>(pixels.data()), pixels.size());
  // Pixel (80, 60) red within a few levels of the source.
  EXPECT_NEAR(pixels[3 * (60 * 160 + 80)], photo.Row(60)[3 * 80 + 2], 6);
}

TEST(ImageOutput, SourcesItCannotReadFailTheImage) {
  FileCapture capture("image-refused.pxl");
  Surface palette(BMF_8BPP, 4, 4, 8);
  const RECTL destination{0, 0, 4, 4};
  EXPECT_EQ(EmitImage(capture.pdev(), PlainContext(), &palette.so, SIZEL{4, 4}, POINTL{0, 0}, &destination, nullptr,
                      true),
            0)
      << "a palette source without translation";
  Surface outside(BMF_24BPP, 4, 4, 24);
  EXPECT_EQ(EmitImage(capture.pdev(), PlainContext(), &outside.so, SIZEL{4, 4}, POINTL{9, 9}, &destination, nullptr,
                      true),
            0)
      << "an origin beyond the surface";
  // A refused image must leave no trace: the refusal has to come before the first operator, or the
  // page would hold a half-written image.
  EXPECT_TRUE(capture.Lines().empty());
}

// ---- The image queue ------------------------------------------------------------------

// A capture whose clip the encoder knows to be the whole page.
class QueuePage : public FileCapture {
 public:
  explicit QueuePage(const std::string& name) : FileCapture(name) {
    // A non-fatal check, because the fatal ASSERT macros return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(QueueCreate(&queue_), 0);
    PdevDrawing(pdev())->clipKind = kClipNone;
    PxlCache(pdev())->clipState = kClipPage;
  }
  // Runs before the base destructor, so the pdev is still alive when its clip state is reset.
  ~QueuePage() {
    QueueDestroy(&queue_);
    ResetClipState(pdev());
  }
  // Hands out a fresh context that points at this page's queue. The tests set the clip themselves
  // before each image, since the clip is stored per queued item.
  ImageOutputContext Queueing() {
    ImageOutputContext context = PlainContext();
    context.queue = queue_;
    context.queueing = true;
    return context;
  }
  ImageQueue* queue() { return queue_; }

 private:
  ImageQueue* queue_ = nullptr;
};

TEST(ImageQueueOutput, QueuedImagesWaitAndGoOutInOrderWithTheirOwnClips) {
  QueuePage page("queue.pxl");
  Surface first = Photograph(20, 10), second = Photograph(30, 5);
  // A clip of two rectangles (a clip path) and a clip of one.
  ddi::ClipPtr twoBands = ddi::make_clip({RECTL{0, 0, 50, 8}, RECTL{0, 8, 25, 20}});
  ddi::ClipPtr band = ddi::make_clip({RECTL{100, 100, 120, 104}});
  ImageOutputContext context = page.Queueing();
  context.clip = ddi::get(twoBands);
  const RECTL at1{0, 0, 20, 10}, at2{100, 100, 130, 105};
  ASSERT_EQ(EmitImage(page.pdev(), context, &first.so, SIZEL{20, 10}, POINTL{0, 0}, &at1, nullptr, true), 1);
  context.clip = ddi::get(band);
  ASSERT_EQ(EmitImage(page.pdev(), context, &second.so, SIZEL{30, 5}, POINTL{0, 0}, &at2, nullptr, true), 1);
  // The clip objects die with their blts; the queue keeps its own copies.
  twoBands.reset();
  band.reset();
  // Both images were accepted with result 1, yet they are only stored so far; the single
  // EmitQueuedImage call below sends both and leaves the queue empty.
  EXPECT_EQ(page.queue()->count, 2);
  ASSERT_EQ(EmitQueuedImage(page.pdev(), context), 1);
  EXPECT_EQ(page.queue()->count, 0);

  const Bytes stream = page.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
  const std::vector<size_t> begins = Find(items, "BeginImage");
  ASSERT_EQ(begins.size(), 2u) << ::testing::PrintToString(lines);
  // Gives the index of the first line with the prefix, or the number of lines if there is none. A
  // missing line thus fails a less-than check but passes a greater-than one, so the exact
  // rectangle is also counted below.
  const auto at = [&](const std::string& prefix) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
           lines.begin();
  };
  // First image: ROP, its clip path, then the image.
  EXPECT_EQ(lines[0], "SetROP ROP3=204");
  EXPECT_LT(at("SetClipReplace"), static_cast<ptrdiff_t>(begins[0]));
  EXPECT_EQ(items[begins[0]].text,
            "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=20 SourceHeight=10 DestinationSize=(20,10)");
  // Second image: its rectangle after the page clip comes back.
  EXPECT_GT(at("SetClipRectangle"), static_cast<ptrdiff_t>(begins[0]));
  EXPECT_TRUE(std::count(lines.begin(), lines.end(), "SetClipRectangle ClipRegion=0 BoundingBox=(100,100,120,104)"))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(items[begins[1]].text,
            "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=30 SourceHeight=5 DestinationSize=(30,5)");
  // The cursor comes directly before BeginImage here, so no SetColorSpace is sent between them for
  // the second image.
  EXPECT_EQ(items[begins[1] - 1].text, "SetCursor Point=(100,100)");
  // The rows as queued, red first.
  const Bytes data = DataOf(stream, items[begins[1] + 2]);
  ASSERT_EQ(data.size(), 30u * 3 * 5 + 2 * 5);  // rows of 90 bytes padded to 92
  EXPECT_EQ(data[0], second.Row(0)[2]);
  // Last pixel of the second row: 92 bytes for the padded first row, 29 pixels of 3 bytes, then
  // blue, which is byte 2 on the wire and byte 0 in the surface.
  EXPECT_EQ(data[92 + 3 * 29 + 2], second.Row(1)[3 * 29]);
}

TEST(ImageQueueOutput, AnImageTheQueueDoesNotTakeGoesAfterTheImagesThatWait) {
  QueuePage page("queue-palette.pxl");
  Surface photo = Photograph(8, 8);
  Surface palette(BMF_8BPP, 4, 4, 8);
  ULONG table[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ xlate{};
  xlate.flXlate = XO_TABLE;
  xlate.cEntries = 2;
  xlate.pulXlate = table;
  ImageOutputContext context = page.Queueing();
  const RECTL a{0, 0, 8, 8}, b{50, 50, 54, 54};
  ASSERT_EQ(EmitImage(page.pdev(), context, &photo.so, SIZEL{8, 8}, POINTL{0, 0}, &a, nullptr, true), 1);
  EXPECT_EQ(page.queue()->count, 1) << "the photograph waits";
  // A palette image is not queued even though queueing is on. Sending it at once would put it
  // under the photograph that was drawn first, so the waiting images must go out before it, which
  // empties the queue.
  ASSERT_EQ(EmitImage(page.pdev(), context, &palette.so, SIZEL{4, 4}, POINTL{0, 0}, &b, &xlate, true), 1);
  EXPECT_EQ(page.queue()->count, 0);
  const std::vector<Item> items = page.Items();
  const std::vector<size_t> begins = Find(items, "BeginImage");
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(items[begins[0]].text,
            "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=8 SourceHeight=8 DestinationSize=(8,8)");
  EXPECT_EQ(items[begins[1]].text,
            "BeginImage ColorMapping=1 ColorDepth=2 SourceWidth=4 SourceHeight=4 DestinationSize=(4,4)");
}

TEST(ImageQueueOutput, AClipTheQueueCannotKeepFailsTheImage) {
  QueuePage page("queue-bad-clip.pxl");
  Surface photo = Photograph(8, 8);
  // Zeroed, so the complexity value set next is the only unusual thing about the clip.
  CLIPOBJ odd{};
  odd.iDComplexity = 7;  // no complexity GDI knows
  ImageOutputContext context = page.Queueing();
  context.clip = &odd;
  const RECTL a{0, 0, 8, 8};
  EXPECT_EQ(EmitImage(page.pdev(), context, &photo.so, SIZEL{8, 8}, POINTL{0, 0}, &a, nullptr, true), 0);
  // The failed image must not leave an item behind, or a later flush would send it without the
  // clip it needs.
  EXPECT_EQ(page.queue()->count, 0);
}

// ---- Rotation ----------------------------------------------------------------------------

struct RotationCase {
  // Used in both the output file name and the test name, so it has to be unique among the cases.
  const char* name;
  LONG width, height;
  RECTL destination;
  // The expected outcome: true only where both source sides exceed 64.
  bool rotated;
};

class ImageRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(ImageRotation, PagesThatTurnTheirImagesSendThemTurnedWhenLargerThan64) {
  const RotationCase& c = GetParam();
  FileCapture capture(std::string("rotate-") + c.name + ".pxl");
  Surface photo = Photograph(c.width, c.height);
  RotationBuffer* buffer = CreateRotationBuffer();
  ASSERT_NE(buffer, nullptr);
  ImageOutputContext context = PlainContext();
  // Turning needs both the page flag and a buffer to turn into. The caller creates the buffer and
  // destroys it once EmitImage is done with it.
  context.rotatePage = true;
  context.rotation = buffer;
  ASSERT_EQ(EmitImage(capture.pdev(), context, &photo.so, SIZEL{c.width, c.height}, POINTL{0, 0}, &c.destination,
                      nullptr, true),
            1);
  DestroyRotationBuffer(buffer);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
  // The destination size on the unturned page. For the 80x66 case it is 160 by 132, and the turned
  // cursor is (-(20 + 132), 10) = (-152,10).
  const LONG dw = c.destination.right - c.destination.left, dh = c.destination.bottom - c.destination.top;
  // With one side at 64 or less the image goes out upright: no rotation operator, and the cursor
  // at the plain upper left corner.
  if (!c.rotated) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Rotation") != std::string::npos; }), 0);
    EXPECT_EQ(lines[0], "SetCursor Point=(" + std::to_string(c.destination.left) + "," + std::to_string(c.destination.top) + ")");
    return;
  }
  // Eight items: the turn, cursor, colour space, BeginImage, ReadImage, data, EndImage and the
  // turn back. The angles 90 and 270 add up to a full turn, so the page is upright again for what
  // follows.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines.front(), "SetPageRotation PageAngle=90");
  EXPECT_EQ(lines.back(), "SetPageRotation PageAngle=270");
  // In the turned page the image's bottom left corner is its origin.
  EXPECT_EQ(lines[1], "SetCursor Point=(" + std::to_string(-(c.destination.top + dh)) + "," +
                          std::to_string(c.destination.left) + ")");
  // Width and height change places in the source and the destination alike: 80 x 66 pixels into
  // 160 x 132 dots are sent as 66 x 80 into 132 x 160.
  EXPECT_EQ(lines[3], "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=" + std::to_string(c.height) +
                          " SourceHeight=" + std::to_string(c.width) + " DestinationSize=(" + std::to_string(dh) +
                          "," + std::to_string(dw) + ")");
  // Turned row i is source column i, read from the bottom row up.
  const Bytes data = DataOf(stream, items[5]);
  // Padding follows the turned width, which is the source height: 66 pixels take 198 bytes and are
  // padded to 200.
  const size_t rowBytes = (3 * static_cast<size_t>(c.height) + 3) / 4 * 4;
  ASSERT_EQ(data.size(), rowBytes * c.width);
  // The first, an inner and the last position in both directions catch an error of one at either
  // edge. The braces make every element a LONG, as a braced list in a range loop needs a single
  // type.
  for (LONG i : {LONG{0}, LONG{7}, c.width - 1})
    for (LONG k : {LONG{0}, LONG{5}, c.height - 1}) {
      const BYTE* source = photo.Row(c.height - 1 - k) + 3 * i;
      ASSERT_EQ(data[i * rowBytes + 3 * k], source[2]) << i << "," << k;  // red first
      ASSERT_EQ(data[i * rowBytes + 3 * k + 2], source[0]) << i << "," << k;
    }
}

// 65 by 65 is the smallest image that turns, and the two cases with a side of exactly 64 show that
// both sides must pass the limit. The 80x66 case is also enlarged twofold, so source and
// destination sizes cannot be confused.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageRotation,
    ::testing::Values(RotationCase{"65x65", 65, 65, RECTL{10, 20, 75, 85}, true},
                      RotationCase{"80x66", 80, 66, RECTL{10, 20, 170, 152}, true},
                      RotationCase{"64x200", 64, 200, RECTL{10, 20, 74, 220}, false},
                      RotationCase{"200x64", 200, 64, RECTL{0, 0, 200, 64}, false}),
    [](const auto& info) { return std::string(info.param.name).replace(std::string(info.param.name).find('x'), 1, "by"); });

// ---- Downscaling ------------------------------------------------------------------------

TEST(ImageDownscale, APreparedDownscalerReducesTheRowsByAreaAveraging) {
  // 1,200 pixels into 600 dots at 600 dpi with a target of 300: 300 pixels.
  FileCapture capture("downscale.pxl");
  Surface source(BMF_24BPP, 1200, 8, 24);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 1200; ++x) {
      BYTE* p = source.Row(y) + 3 * x;
      p[0] = static_cast<BYTE>(x % 4 * 40);  // blue: 0 40 80 120, average 60
      p[1] = static_cast<BYTE>(y % 2 ? 200 : 100);  // green: rows average 150
      p[2] = static_cast<BYTE>(x < 600 ? 255 : 0);  // red: left half only
    }
  // In order: the switch, the target resolution, then the device resolution in both directions.
  const DownscaleSettings settings{1, 300, 600, 600};
  DownscaleRecord record{};
  const RECTL destination{0, 0, 600, 16};
  // The decision stores the target size and a downscaler in the record. It must come first, since
  // PrepareDownscale below takes both from there and EmitImage gets the record through the
  // context.
  ASSERT_EQ(DecideDownscale(settings, &record, BMF_24BPP, 1200, 8, &destination, 2, 0xCC), 1);
  EXPECT_EQ(record.targetWidth, 300);
  EXPECT_EQ(record.targetHeight, 8);  // 16 dots at 300 of 600: 8, the source's own height
  ASSERT_EQ(PrepareDownscale(record.downscaler, 1200, 8, record.targetWidth, record.targetHeight), 0);
  ImageOutputContext context = PlainContext();
  context.downscale = &record;
  // Mirrored across: the reduced rows are reversed over their own length.
  const RECTL mirrored{600, 0, 0, 16};
  ASSERT_EQ(EmitImage(capture.pdev(), context, &source.so, SIZEL{1200, 8}, POINTL{0, 0}, &mirrored, nullptr, true),
            1);
  // The downscaler belongs to the caller, who may release it only after the image has been sent.
  DestroyDownscaler(record.downscaler);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(items[2].text,
            "BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=300 SourceHeight=8 DestinationSize=(600,16)");
  const Bytes data = DataOf(stream, items[4]);
  ASSERT_EQ(data.size(), 900u * 8);
  EXPECT_EQ(data[0], 0) << "the right half (no red) comes first";
  // The last reduced pixel of the mirrored row is the first of the source, where red is 255.
  // Reversing over the 1200 source pixels instead of the 300 reduced ones would miss this
  // position.
  EXPECT_EQ(data[3 * 299], 255);
  EXPECT_EQ(data[2], 60) << "four blues averaged";
  // Eight rows stay eight, so no rows are merged: green is 100 in row 0 and 200 in row 1, found
  // 900 bytes further on.
  EXPECT_EQ(data[1], 100);
  EXPECT_EQ(data[900 + 1], 200);
}

TEST(ImageDownscale, TheDecisionTakesOnlyPlainCopiesOfDirectSourcesWithTheSettingOn) {
  struct Case {
    const char* name;
    DownscaleSettings settings;
    ULONG format;
    WORD width;
    BYTE rop3;
    // Expected return value: 1 when the image is to be reduced, 0 when it goes out at its own
    // size.
    int decided;
    // For a refused image this is the source width, so the record still holds a usable size.
    WORD targetWidth;
  } cases[] = {
      {"on", {1, 300, 600, 600}, BMF_24BPP, 1200, 0xCC, 1, 300},
      {"a ratio above 14", {1, 300, 600, 600}, BMF_32BPP, 6000, 0xCC, 1, 429},
      {"setting 1302 off", {0, 300, 600, 600}, BMF_24BPP, 1200, 0xCC, 0, 1200},
      {"no target resolution", {1, 0, 600, 600}, BMF_24BPP, 1200, 0xCC, 0, 1200},
      {"a palette source", {1, 300, 600, 600}, BMF_8BPP, 1200, 0xCC, 0, 1200},
      {"another ROP", {1, 300, 600, 600}, BMF_24BPP, 1200, 0x88, 0, 1200},
      {"not smaller", {1, 300, 600, 600}, BMF_24BPP, 200, 0xCC, 0, 200},
  };
  for (const Case& c : cases) {
    DownscaleRecord record{};
    // 20 dots high at 300 of 600 dpi: the source's own 10 rows.
    const RECTL destination{0, 0, c.width == 6000 ? 100 : 600, 20};
    // The 6000-pixel case would need 50 pixels for 100 dots, a ratio of 120; the limit of 14 gives
    // 6000 / 14 + 1 = 429. The 200-pixel case would need 300 for 600 dots, more than it has, so it
    // is left alone.
    EXPECT_EQ(DecideDownscale(c.settings, &record, c.format, c.width, 10, &destination, 2, c.rop3), c.decided)
        << c.name;
    EXPECT_EQ(record.targetWidth, c.targetWidth) << c.name;
    DestroyDownscaler(record.downscaler);
  }
}

}  // namespace

