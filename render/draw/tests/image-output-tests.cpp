// Image output read back from a real stream file with the tree's decoder:
// the operators and attributes of each image, its blocks and padding, the
// coded rows decoded again, and JPEG blocks decoded with djpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bitmap/image-output.h"
#include "encoder-fixture.h"

namespace {

using namespace encoder_testing;
using Bytes = std::vector<uint8_t>;

// A bitmap surface of the engine's layout: rows top-down, `delta` apart.
struct Surface {
  Bytes bits;
  SURFOBJ so{};
  Surface(ULONG format, LONG width, LONG height, int bitsPerPixel) {
    const LONG delta = ((width * bitsPerPixel + 31) / 32) * 4;
    bits.assign(static_cast<size_t>(delta) * height, 0);
    so.sizlBitmap = SIZEL{width, height};
    so.iBitmapFormat = format;
    so.pvBits = so.pvScan0 = bits.data();
    so.lDelta = delta;
    so.cjBits = static_cast<ULONG>(bits.size());
    so.iType = STYPE_BITMAP;
    so.fjBitmap = BMF_TOPDOWN;
  }
  BYTE* Row(LONG y) { return bits.data() + static_cast<size_t>(y) * so.lDelta; }
};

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
  const size_t header = stream[item.offset] == 0xFB ? 2 : 5;
  return Bytes(stream.begin() + item.offset + header, stream.begin() + item.offset + item.size);
}

std::vector<size_t> Find(const std::vector<Item>& items, const std::string& prefix) {
  std::vector<size_t> at;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].text.rfind(prefix, 0) == 0) at.push_back(i);
  return at;
}

// eDeltaRowCompression of a block, decoded as the printer does.
Bytes DeltaDecodeBlock(const Bytes& code, size_t rowBytes, size_t rows, Bytes& seed) {
  Bytes out;
  size_t i = 0;
  for (size_t r = 0; r < rows; ++r) {
    const size_t length = code.at(i) | (code.at(i + 1) << 8);
    const size_t end = i + 2 + length;
    i += 2;
    size_t position = 0;
    while (i < end) {
      const uint8_t command = code[i++];
      const size_t count = (command >> 5) + 1;
      size_t offset = command & 31;
      if (offset == 31) {
        uint8_t more;
        do offset += (more = code.at(i++));
        while (more == 255);
      }
      position += offset;
      for (size_t k = 0; k < count; ++k) seed.at(position++) = code.at(i++);
    }
    out.insert(out.end(), seed.begin(), seed.end());
  }
  EXPECT_EQ(i, code.size());
  return out;
}

ImageOutputContext PlainContext(LONG mode = kImageCompressionNone) {
  ImageOutputContext context;
  context.compressionMode = mode;
  return context;
}

TEST(ImageOutput, A24BitCopyIsOneBlockOfRedGreenBlueRows) {
  FileCapture capture("image-24.pxl");
  Surface source = Photograph(100, 100);
  const RECTL destination{10, 20, 110, 120};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{100, 100}, POINTL{0, 0}, &destination,
                      nullptr, true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  const std::vector<std::string> lines = Texts(items);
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
  for (LONG x = 0; x < 301; ++x) source.Row(0)[x] = static_cast<BYTE>(x % 3), source.Row(1)[x] = 2;
  ULONG table[3] = {0x0000FF /* blue */, 0x00FF00, 0xFF0000 /* red */};
  XLATEOBJ xlate{};
  xlate.flXlate = XO_TABLE;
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
  EXPECT_EQ(data[300], 300 % 3);
  EXPECT_EQ(data[301], 0);
  EXPECT_EQ(data[303], 0);
  EXPECT_EQ(data[304], 2);
}

TEST(ImageOutput, MirroredDestinationsReverseTheRows) {
  FileCapture capture("image-mirror.pxl");
  Surface source(BMF_24BPP, 4, 2, 24);
  for (LONG x = 0; x < 4; ++x) source.Row(0)[3 * x + 2] = static_cast<BYTE>(x + 1);  // red 1 2 3 4
  source.Row(1)[2] = 9;
  // Right edge left of the left edge, bottom above the top.
  const RECTL destination{40, 20, 0, 0};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(), &source.so, SIZEL{4, 2}, POINTL{0, 0}, &destination, nullptr,
                      true),
            1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  EXPECT_EQ(items[0].text, "SetCursor Point=(0,0)");
  const Bytes data = DataOf(stream, items[4]);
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
  for (LONG y = 0; y < 50; ++y) std::fill(art.Row(y) + 3 * (y * 3), art.Row(y) + 3 * (y * 3 + 5), 0);
  const RECTL destination{0, 0, 200, 50};
  ASSERT_EQ(EmitImage(capture.pdev(), PlainContext(kImageCompressionRows), &art.so, SIZEL{200, 50}, POINTL{0, 0},
                      &destination, nullptr, true),
            1);
  // Noise does not shrink: the whole image goes out uncoded.
  Surface noise(BMF_24BPP, 64, 8, 24);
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
  EXPECT_LT(code.size(), 200u * 3 * 50 / 10);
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
  RasterBlockRecord record{};
  record.compression = kRasterRunLength;
  ASSERT_EQ(EmitRasterBlocks(capture.pdev(), 5, 2, &record, rows.data()), 1);
  const Bytes stream = capture.Bytes();
  const std::vector<Item> items = Decode(stream);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "ReadImage StartLine=0 BlockHeight=2 CompressMode=1");
  EXPECT_EQ(DataOf(stream, items[1]), (Bytes{0xFC, 7, 0xFE, 0, 0xFC, 7, 0xFE, 0}));
}

// A work file on disk whose read back can be made to fall short.
class DiskWorkFile : public ImageWorkFile {
 public:
  explicit DiskWorkFile(fs::path path) : path_(std::move(path)) {}
  ~DiskWorkFile() override {
    if (file_) std::fclose(file_);
  }
  bool IsOpen() const override { return file_ != nullptr; }
  int Create() override {
    file_ = std::fopen(path_.c_str(), "w+b");
    return file_ ? 0 : -1;
  }
  long Seek(long position) override { return std::fseek(file_, position, SEEK_SET) == 0 ? position : -1; }
  long Write(const void* bytes, long count) override {
    return static_cast<long>(std::fwrite(bytes, 1, static_cast<size_t>(count), file_));
  }
  long Read(void* buffer, long count) override {
    return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count - shortBy_), file_));
  }
  fs::path path_;
  std::FILE* file_ = nullptr;
  long shortBy_ = 0;
};

TEST(ImageOutput, JpegBlocksDecodeWithDjpegAndAFailedReadBackSendsTheRows) {
  FileCapture capture("image-jpeg.pxl");
  DiskWorkFile work(kemaro::testing::test_root() / "image-work.tmp");
  ImageOutputContext context = PlainContext(kImageCompressionJpeg);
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
  EXPECT_EQ(items[reads[0] + 2].text, "EndImage");
  EXPECT_EQ(items[reads[1]].text, "ReadImage StartLine=0 BlockHeight=120 CompressMode=0");
  EXPECT_EQ(items[reads[1] + 1].text, "data 57600 bytes (image)");

  const Bytes jpeg = DataOf(stream, items[reads[0] + 1]);
  const fs::path jpegFile = kemaro::testing::test_root() / "block.jpg";
  const fs::path pnm = kemaro::testing::test_root() / "block.pnm";
  std::ofstream(jpegFile, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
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
  EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
