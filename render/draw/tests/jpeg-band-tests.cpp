// The JPEG band coder on real files: every JPEG it keeps is decoded again by
// djpeg, and the failures of the work file (a refused write, a short read
// back) end the way the image output relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "raster/image-work-file.h"
#include "raster/jpeg-band.h"
#include "store/work-file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// KEMARO_ROOT picks the root and the system's temporary directory stands in when it is not set. An
// existing directory is no error to create_directories, so each helper can call this again. The
// tests share the folder, which is why each work file below has a name of its own.
fs::path TestDirectory() {
  const char* root = std::getenv("KEMARO_ROOT");
  fs::path dir = fs::path(root ? root : fs::temp_directory_path().string()) / "jpeg-band";
  fs::create_directories(dir);
  return dir;
}

// A work file on disk, as the image work context keeps one.
class DiskWorkFile : public ImageWorkFile {
 public:
  // Keeps the path and opens nothing: IsOpen stays false until Create is called, and creates_
  // counts those calls.
  explicit DiskWorkFile(fs::path path) : path_(std::move(path)) {}
  ~DiskWorkFile() override {
    // The object owns the stream that Create opened, so it has to outlive the last use of the work
    // file.
    if (file_) std::fclose(file_);
  }
  bool IsOpen() const override { return file_ != nullptr; }
  int Create() override {
    ++creates_;
    // "w+b" empties a file left by an earlier run and allows reading as well as writing. Without
    // the truncation an old, longer file would upset the size check of the photograph test.
    file_ = std::fopen(path_.c_str(), "w+b");
    return file_ ? 0 : -1;
  }
  long Seek(long position) override {
    // C requires a positioning call or a flush between writing and reading on one update stream,
    // so this seek is also what makes a read back after writes valid.
    if (!file_ || std::fseek(file_, position, SEEK_SET) != 0) return -1;
    return position;
  }
  long Write(const void* bytes, long count) override {
    if (!file_) return -1;
    // Refuses the whole call before a byte goes out. With a limit of 4,096 a first write of 4,096
    // passes, since 0 + 4096 is not above the limit, and the next non-empty one fails. The count
    // covers bytes written since construction and a Seek does not turn it back.
    if (failWritesAfter_ >= 0 && written_ + count > failWritesAfter_) return -1;
    written_ += count;
    return static_cast<long>(std::fwrite(bytes, 1, static_cast<size_t>(count), file_));
  }
  long Read(void* buffer, long count) override {
    if (!file_) return -1;
    // Asks the stream for less than the caller wanted, so the returned count is short although the
    // file holds the bytes: with 1, a request for 500 returns 499.
    if (shortReadBy_) count -= shortReadBy_;
    return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
  }

  fs::path path_;
  std::FILE* file_ = nullptr;
  int creates_ = 0;
  // A negative value means no limit; 0 would refuse the first non-empty write.
  long failWritesAfter_ = -1;
  long written_ = 0;
  long shortReadBy_ = 0;
};

// A work file that cannot be opened: IsOpen says no and Create fails, which takes the coder into
// its work file error with otherwise valid arguments.
class NoFile : public ImageWorkFile {
 public:
  bool IsOpen() const override { return false; }
  int Create() override { return -1; }
  long Seek(long) override { return -1; }
  long Write(const void*, long) override { return -1; }
  long Read(void*, long) override { return -1; }
};

// A smooth picture (what JPEG is for), rows blue, green, red.
Bytes Photograph(uint32_t width, uint32_t height) {
  // Rows are packed with no padding at their ends, so the buffer size is exactly width * height *
  // 3, the raw length the coder is given. The cast widens the product before it is multiplied out.
  Bytes rows(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &rows[(static_cast<size_t>(y) * width + x) * 3];
      // The three ranges do not meet: blue stays within 10 to 70, green within 100 to 149 and red
      // within 160 to 240. Nothing wraps in the casts, and exchanged colours show up as a large
      // error.
      p[0] = static_cast<uint8_t>(40 + 30 * std::sin(x / 9.0));   // blue
      p[1] = static_cast<uint8_t>(100 + y % 50);                   // green
      p[2] = static_cast<uint8_t>(200 + 40 * std::cos(y / 13.0));  // red
    }
  return rows;
}

// The same seed gives the same bytes on every run, because the standard fixes the sequence of
// mt19937. Noise compresses badly, which makes the coder produce more output than one buffer
// holds.
Bytes Noise(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(count);
  for (auto& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Decodes a JPEG with djpeg into a PNM and returns its pixels (R, G, B or
// grey), the size and the number of components.
struct Decoded {
  // Stays false on each early way out, so a test has to check it before it trusts the size or the
  // pixels.
  bool ok = false;
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

Decoded Djpeg(const Bytes& jpeg, const std::string& name) {
  Decoded out;
  const fs::path in = TestDirectory() / (name + ".jpg");
  const fs::path pnm = TestDirectory() / (name + ".pnm");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before djpeg opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string command =
      std::string("timeout 30 ") + KEMARO_DJPEG + " -pnm -outfile '" + pnm.string() + "' '" + in.string() + "'";
  // A non-zero status covers a JPEG that djpeg rejects as well as a run that timeout stopped after
  // 30 seconds.
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream file(pnm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  file >> magic >> out.width >> out.height >> maxValue;
  // Exactly one whitespace byte separates the header from the samples, and the extraction above
  // leaves it in the stream. Without this get the pixels would be shifted by one byte.
  file.get();
  out.components = magic == "P6" ? 3 : 1;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
  file.read(reinterpret_cast<char*>(out.pixels.data()), out.pixels.size());
  // A read that ends early sets the fail state, so good() also proves that the pixel data was
  // complete. The comparisons need samples on the 0 to 255 scale, hence the check of the maximum.
  out.ok = file.good() && maxValue == 255;
  return out;
}

// Mean absolute difference per sample, taken over the length of a. b must be at least as long and
// a must not be empty.
double MeanError(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

TEST(JpegBand, PhotographIsCodedIntoTheWorkFileAndDecodesWithItsColours) {
  const uint32_t width = 333, height = 201;  // neither a multiple of 8 nor the buffer
  const Bytes original = Photograph(width, height);
  Bytes rows = original;
  DiskWorkFile file(TestDirectory() / "work-photo");
  uint8_t colourType = kColourTypeRgbDirect;
  uint8_t marker = kCodingPlain;
  // Goes in as the raw length, here 333 * 201 * 3 = 200,799, and comes back as the JPEG's length
  // when the band is coded.
  size_t length = rows.size();
  ASSERT_EQ(JpegCompressBand(&file, &colourType, width, height, &marker, &length, rows.data()), kJpegCoded);
  EXPECT_EQ(file.creates_, 1);
  EXPECT_EQ(colourType, kColourTypeJpeg);
  EXPECT_EQ(marker, kCodingJpeg);
  // An ASSERT, since the code below cuts the first length bytes out of rows.
  ASSERT_LT(length, original.size());
  EXPECT_GT(length, 4096u) << "the photograph needs more than one destination buffer";
  EXPECT_EQ(fs::file_size(file.path_), length) << "everything written went to the work file";

  // The coder puts the JPEG over the start of the rows, so what lies beyond length is not part of
  // it.
  const Decoded decoded = Djpeg(Bytes(rows.begin(), rows.begin() + length), "photo");
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, int(width));
  EXPECT_EQ(decoded.height, int(height));
  ASSERT_EQ(decoded.components, 3);
  // djpeg gives red, green, blue; our rows hold blue, green, red.
  Bytes expected = original;
  for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
  // JPEG is lossy, so a small mean error is allowed. Red and blue differ by at least 90 in this
  // picture, so exchanging them would give a mean of at least 60, far above the limit.
  EXPECT_LT(MeanError(decoded.pixels, expected), 3.0);
}

TEST(JpegBand, GreyRowsAreOneComponentAndAWorkFileIsReused) {
  const uint32_t width = 120, height = 90;
  Bytes grey(width * height);
  // A diagonal ramp: x + y reaches 119 + 89 = 208, which gives 208 * 255 / 210 = 252, so the
  // values fit a byte without wrapping.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) grey[y * width + x] = static_cast<uint8_t>((x + y) * 255 / 210);
  DiskWorkFile file(TestDirectory() / "work-grey");
  // Both passes use the same work file, so the second one meets a file that is already open and
  // already holds the first JPEG.
  for (const uint8_t type : {kColourTypeGreyDirect, kColourTypeGreyPalette}) {
    // Rows, type, marker and length are set up afresh, because a coded band changes them.
    Bytes rows = grey;
    uint8_t colourType = type, marker = kCodingPlain;
    size_t length = rows.size();
    ASSERT_EQ(JpegCompressBand(&file, &colourType, width, height, &marker, &length, rows.data()), kJpegCoded);
    const Decoded decoded = Djpeg(Bytes(rows.begin(), rows.begin() + length), "grey");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.components, 1);
    EXPECT_LT(MeanError(decoded.pixels, grey), 3.0);
  }
  EXPECT_EQ(file.creates_, 1) << "an open work file is not created again";
}

TEST(JpegBand, AJpegNoSmallerLeavesTheRowsAlone) {
  // A small image: the tables and headers alone are larger than its rows.
  const Bytes original = Photograph(24, 8);
  Bytes rows = original;
  DiskWorkFile file(TestDirectory() / "work-noise");
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = rows.size();
  EXPECT_EQ(JpegCompressBand(&file, &colourType, 24, 8, &marker, &length, rows.data()), kJpegNotSmaller);
  // The result is all or nothing: unless the band is coded, rows, length, type and marker keep
  // their values and the caller can go on with the raw band.
  EXPECT_EQ(rows, original);
  EXPECT_EQ(length, original.size());
  EXPECT_EQ(colourType, kColourTypeRgbDirect);
  EXPECT_EQ(marker, kCodingPlain);
}

TEST(JpegBand, ARefusedWriteReturnsToTheCoderWithTheRowsIntact) {
  // The first buffer goes out, the second is refused: libjpeg's error exit
  // must come back to the coder rather than return into the library.
  const Bytes original = Noise(200 * 200 * 3, 2);
  Bytes rows = original;
  DiskWorkFile file(TestDirectory() / "work-refused");
  // Room for exactly one of the coder's 4,096-byte buffers. The 120,000 bytes of noise give a
  // longer JPEG than that, so a second write is certain to come.
  file.failWritesAfter_ = 4096;
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = rows.size();
  EXPECT_EQ(JpegCompressBand(&file, &colourType, 200, 200, &marker, &length, rows.data()), kJpegWorkFileError);
  EXPECT_EQ(rows, original);
  EXPECT_EQ(length, original.size());
  EXPECT_EQ(colourType, kColourTypeRgbDirect);

  // The coder is usable again afterwards.
  DiskWorkFile next(TestDirectory() / "work-after");
  Bytes photo = Photograph(100, 100);
  // Only the length is set again, as the new picture has another size. The colour type was left at
  // direct RGB by the failed call, as checked above, and is used once more.
  length = photo.size();
  EXPECT_EQ(JpegCompressBand(&next, &colourType, 100, 100, &marker, &length, photo.data()), kJpegCoded);
}

TEST(JpegBand, AShortReadBackIsReportedAsSuch) {
  Bytes rows = Photograph(100, 100);
  DiskWorkFile file(TestDirectory() / "work-short");
  // Writing works as usual here; the failure comes only when the finished JPEG is fetched from the
  // work file.
  file.shortReadBy_ = 1;
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = rows.size();
  EXPECT_EQ(JpegCompressBand(&file, &colourType, 100, 100, &marker, &length, rows.data()), kJpegReadBackFailed);
  // The rows themselves are not compared, so this test promises nothing about their content after
  // a failed read back.
  EXPECT_EQ(length, rows.size()) << "the length stays the raw length";
  EXPECT_EQ(colourType, kColourTypeRgbDirect);
}

TEST(JpegBand, BadArgumentsAndAMissingWorkFile) {
  // 900 bytes match 30 x 10 pixels of three bytes, so each refused call below has a single thing
  // wrong with it.
  Bytes rows(30 * 10 * 3, 128);
  uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
  size_t length = rows.size();
  DiskWorkFile file(TestDirectory() / "work-bad");
  EXPECT_EQ(JpegCompressBand(nullptr, &colourType, 30, 10, &marker, &length, rows.data()), kJpegBadArguments);
  EXPECT_EQ(JpegCompressBand(&file, &colourType, 0, 10, &marker, &length, rows.data()), kJpegBadArguments);
  // 899 instead of 900: the length must agree with the size and the colour type.
  size_t wrongLength = length - 1;
  EXPECT_EQ(JpegCompressBand(&file, &colourType, 30, 10, &marker, &wrongLength, rows.data()), kJpegBadArguments);
  uint8_t palette = kColourTypeRgbPalette;
  // A colour palette type is refused here, while the grey palette type is coded in the test above.
  EXPECT_EQ(JpegCompressBand(&file, &palette, 30, 10, &marker, &length, rows.data()), kJpegBadArguments);
  // The arguments are valid this time, so the result has to be the work file error and not the
  // argument error.
  NoFile none;
  EXPECT_EQ(JpegCompressBand(&none, &colourType, 30, 10, &marker, &length, rows.data()), kJpegWorkFileError);
}

struct ChoiceCase {
  const char* name;
  CompressionChoiceInput image;
  int method;
};

TEST(JpegChoice, OnlyLargeDirectAndGreyPaletteCopiesAreJpegCoded) {
  // The refused rows cover size, colour type, source and ROP one by one. For the size, 1,024 bytes
  // are accepted for RGB and 1,000 refused for grey.
  const ChoiceCase cases[] = {
      {"24-bit RGB", {true, kColourTypeRgbDirect, 1024, 2, 0xCC}, 4},
      {"8-bit grey", {true, kColourTypeGreyDirect, 5000, 2, 0xCC}, 4},
      {"grey palette", {true, kColourTypeGreyPalette, 5000, 2, 0xCC}, 4},
      {"grey image of 1,000 bytes", {true, kColourTypeGreyDirect, 1000, 2, 0xCC}, 0},
      {"RGB palette", {true, kColourTypeRgbPalette, 5000, 2, 0xCC}, 0},
      {"no source", {false, kColourTypeRgbDirect, 5000, 2, 0xCC}, 0},
      {"another ROP", {true, kColourTypeRgbDirect, 5000, 2, 0x88}, 0},
  };
  // A single byte stands for images said to be thousands of bytes long, so for these cases the
  // choice must not read further into the rows.
  const uint8_t rows[1] = {0};
  for (const auto& c : cases) {
    // -1 is not an expected method, so a call that leaves the method unset fails the comparison.
    int method = -1;
    const int result = ChooseCompression(c.image, rows, &method);
    EXPECT_EQ(method, c.method) << c.name;
    // The return value mirrors the method: 0 when one was chosen, 1 when the image stays at method
    // 0.
    EXPECT_EQ(result, c.method ? 0 : 1) << c.name;
  }
}

// The job's own work file behind the coder: the coder's 4,096-byte buffers
// are gathered before they reach the file, and what is read back is what
// was written, for one image after another in the same file.
TEST(JpegBand, TheJobsWorkFileGathersTheCodersBuffersAndReadsThemBack) {
  WorkFile work;
  WorkFileInit(&work, 0, nullptr);
  {
    // The adapter only points at work, so the inner block ends its life before WorkFileDelete
    // removes the file behind it.
    JobImageWorkFile file(&work);
    struct Image {
      uint32_t width, height;
    } images[] = {{800, 600}, {333, 201}, {1200, 900}};
    // The sizes go from large to small to larger: the middle JPEG must come back whole although
    // the file already held a longer one, and the last has to grow beyond it.
    for (const Image& image : images) {
      const Bytes original = Photograph(image.width, image.height);
      Bytes rows = original;
      uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
      size_t length = rows.size();
      ASSERT_EQ(JpegCompressBand(&file, &colourType, image.width, image.height, &marker, &length, rows.data()),
                kJpegCoded)
          << image.width;
      const Decoded decoded = Djpeg(Bytes(rows.begin(), rows.begin() + length), "job-" + std::to_string(image.width));
      ASSERT_TRUE(decoded.ok) << image.width;
      EXPECT_EQ(decoded.width, int(image.width));
      Bytes expected = original;
      for (size_t i = 0; i < expected.size(); i += 3) std::swap(expected[i], expected[i + 2]);
      EXPECT_LT(MeanError(decoded.pixels, expected), 3.0) << image.width;
    }
    // Bytes written at the end and read back straight away.
    const Bytes tail = Noise(10000, 4);
    ASSERT_EQ(file.Seek(123), 123);
    ASSERT_EQ(file.Write(tail.data(), static_cast<long>(tail.size())), static_cast<long>(tail.size()));
    // No flush is asked for between the write and this seek, so the read must also return bytes
    // that are still gathered in memory. 123 is an odd starting point, so the 10,000 bytes do not
    // line up with 4,096-byte blocks.
    ASSERT_EQ(file.Seek(123), 123);
    Bytes back(tail.size());
    ASSERT_EQ(file.Read(back.data(), static_cast<long>(back.size())), static_cast<long>(back.size()));
    EXPECT_EQ(back, tail);
  }
  EXPECT_EQ(WorkFileDelete(&work), 0);
}

}  // namespace

