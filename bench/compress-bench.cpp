// Raster compression speed: the run-length and delta-row coders on typical
// image rows (vector art, a screenshot, a photograph), in MB/s and as a
// ratio to memcpy of the same rows in the same run; and the JPEG band coder
// (staged in the job's work file and read back) against a bare libjpeg-turbo
// compression of the same rows into memory, as an overhead in per cent.
//
//   compress_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>

#include "raster/image-work-file.h"
#include "raster/jpeg-band.h"
#include "store/work-file.h"
#include "raster/raster-coding.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

// Rows of one image: width x 3 bytes each, blue, green, red.
struct Image {
  const char* name;
  // Rows lie end to end in data without padding: row y starts at y * rowBytes, and data holds
  // rowBytes * rows bytes.
  size_t rowBytes;
  size_t rows;
  Bytes data;
};

// On a white ground, a black stroke of four pixels moves seven pixels right per row and wraps at
// the width: row 10 has it at pixels 70 to 73. std::min cuts a stroke that would pass the right
// edge.
Image VectorArt(size_t width, size_t height) {
  Image image{"vector art", width * 3, height, Bytes(width * 3 * height, 255)};
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &image.data[y * image.rowBytes];
    // A few strokes and a filled shape per row.
    for (size_t x = (y * 7) % width; x < std::min(width, (y * 7) % width + 4); ++x)
      std::memset(row + 3 * x, 0, 3);
    // At 2400 x 800 this fills pixels 800 to 1199 of rows 201 to 399. It comes after the strokes
    // and so covers them there.
    if (y > height / 4 && y < height / 2)
      for (size_t x = width / 3; x < width / 2; ++x) {
        row[3 * x] = 200;
        row[3 * x + 1] = 40;
        row[3 * x + 2] = 30;
      }
  }
  return image;
}

Image Screenshot(size_t width, size_t height) {
  Image image{"screenshot", width * 3, height, Bytes(width * 3 * height, 240)};
  // A fixed seed gives the same rows in each run, so sizes can be compared between runs.
  std::mt19937 random(3);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &image.data[y * image.rowBytes];
    if (y % 20 < 12)  // text lines: dark glyph pixels scattered
      for (size_t x = 0; x < width; x += 1 + random() % 5) std::memset(row + 3 * x, 30, 3);
    // Only the blue byte changes, so glyph pixels already drawn in these rows stay visible as 180,
    // 30, 30.
    if (y % 200 < 30)
      for (size_t x = 0; x < width; ++x) row[3 * x] = 180;  // a title bar
  }
  return image;
}

// Smooth waves plus a grain of 0 to 6, shared by a pixel's three bytes, which breaks up runs of
// equal bytes. The largest values are 116, 176 and 196 and the smallest 10, 50 and 110, so the
// casts to a byte cannot overflow.
Image Photograph(size_t width, size_t height) {
  Image image{"photograph", width * 3, height, Bytes(width * 3 * height)};
  std::mt19937 random(5);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = &image.data[y * image.rowBytes + 3 * x];
      const int noise = static_cast<int>(random() % 7);
      p[0] = static_cast<uint8_t>(60 + 50 * std::sin(x / 40.0) + noise);
      p[1] = static_cast<uint8_t>(110 + 60 * std::cos(y / 55.0) + noise);
      p[2] = static_cast<uint8_t>(150 + 40 * std::sin((x + y) / 70.0) + noise);
    }
  return image;
}

// Needs at least one round, since times[0] must exist. For an even count it takes the upper of the
// two middle values: with 4 rounds, the third smallest.
double MedianSeconds(int rounds, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    call();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
  return times[static_cast<size_t>(rounds / 2)];
}

// With *out null and *size zero on entry, libjpeg allocates the buffer and the caller must free
// it. A fatal library error ends the program, as the standard error manager exits.
size_t BareJpeg(const Image& image, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(image.rowBytes / 3);
  cinfo.image_height = static_cast<JDIMENSION>(image.rows);
  cinfo.input_components = 3;
  // The rows can go in as they are, blue first. It must be set before jpeg_set_defaults, which
  // picks the JPEG colour space from it.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  // Set after jpeg_set_defaults, which would otherwise overwrite it.
  cinfo.dct_method = JDCT_IFAST;
  jpeg_set_quality(&cinfo, 83, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  for (size_t y = 0; y < image.rows; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(&image.data[y * image.rowBytes]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Valid only after jpeg_finish_compress, which stores the final size.
  return *size;
}

}  // namespace

int main(int argc, char** argv) {
  // The work file lives in a data root of the benchmark's own.
  const fs::path root = fs::temp_directory_path() / ("compress-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  setenv("KEMARO_ROOT", root.c_str(), 1);
  // Text that is not a number reads as 0 and becomes 1 round, which keeps MedianSeconds within its
  // precondition.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<Image> images = {VectorArt(2400, 800), Screenshot(2400, 800), Photograph(2400, 800)};

  // The 7,200 is fixed text for the width of 2400 pixels above; change both together.
  std::printf("Run-length and delta-row coding (%d rounds, median), rows of 7,200 bytes\n", rounds);
  std::printf("%-12s %10s %10s %8s %10s %8s %9s %9s\n", "rows", "memcpy", "RLE", "ratio", "delta", "ratio",
              "RLE size", "delta size");
  for (const Image& image : images) {
    const size_t total = image.data.size();
    Bytes copy(total);
    // Room for both coders' worst cases, although they run one after the other and each writes
    // from the start.
    Bytes coded(RleWorstCase(image.rowBytes) * image.rows + DeltaRowWorstCase(image.rowBytes) * image.rows);
    const double copySeconds = MedianSeconds(rounds, [&] {
      for (size_t y = 0; y < image.rows; ++y)
        std::memcpy(&copy[y * image.rowBytes], &image.data[y * image.rowBytes], image.rowBytes);
    });
    size_t rleSize = 0;
    const double rleSeconds = MedianSeconds(rounds, [&] {
      size_t codedTotal = 0;
      // Each call returns where the next row's output begins, so the coded rows are packed end to
      // end.
      uint8_t* out = coded.data();
      for (size_t y = 0; y < image.rows; ++y)
        out = RleCompressRow(out, &image.data[y * image.rowBytes], image.rowBytes, nullptr, 0, &codedTotal);
      rleSize = codedTotal;
    });
    size_t deltaSize = 0;
    Bytes seed(image.rowBytes);
    const double deltaSeconds = MedianSeconds(rounds, [&] {
      // Every round must start from a zero seed row, or its first row would be coded against what
      // the previous round left there.
      std::fill(seed.begin(), seed.end(), 0);
      size_t codedTotal = 0;
      uint8_t* out = coded.data();
      for (size_t y = 0; y < image.rows; ++y)
        out = DeltaRowCompressRow(out, &image.data[y * image.rowBytes], seed.data(), image.rowBytes, &codedTotal);
      deltaSize = codedTotal;
    });
    const double mb = total / 1e6;
    // The ratios divide times, so 2.00x means twice as long as memcpy; the sizes are per cent of
    // the uncoded rows.
    std::printf("%-12s %7.0f MB/s %7.0f MB/s %7.2fx %7.0f MB/s %7.2fx %8.1f%% %8.1f%%\n", image.name,
                mb / copySeconds, mb / rleSeconds, rleSeconds / copySeconds, mb / deltaSeconds,
                deltaSeconds / copySeconds, 100.0 * rleSize / total, 100.0 * deltaSize / total);
  }

  std::printf("\nJPEG bands (%d rounds, median): the band coder (work file, read back) against bare libjpeg-turbo\n",
              rounds);
  std::printf("%-12s %10s %10s %9s %10s\n", "rows", "bare", "band coder", "overhead", "JPEG size");
  // One work file, set up outside the timing, serves all the images.
  WorkFile workFile;
  WorkFileInit(&workFile, 0, nullptr);
  JobImageWorkFile file(&workFile);
  for (const Image& image : images) {
    unsigned char* memory = nullptr;
    unsigned long memorySize = 0;
    size_t bareSize = 0;
    const double bareSeconds = MedianSeconds(rounds, [&] {
      // A null pointer and a zero size make libjpeg allocate anew in each round, so the bare time
      // includes allocating and freeing the buffer.
      memorySize = 0;
      bareSize = BareJpeg(image, &memory, &memorySize);
      std::free(memory);
      memory = nullptr;
    });
    Bytes rows(image.data.size());
    int result = 0;
    size_t bandSize = 0;
    const double bandSeconds = MedianSeconds(rounds, [&] {
      // The coder gets the rows, colour type, marker and length by pointer, so each is set again
      // per round; a later round must not start from an earlier one's results.
      std::memcpy(rows.data(), image.data.data(), rows.size());
      uint8_t colourType = kColourTypeRgbDirect, marker = kCodingPlain;
      size_t length = rows.size();
      result = JpegCompressBand(&file, &colourType, static_cast<uint32_t>(image.rowBytes / 3),
                                static_cast<uint32_t>(image.rows), &marker, &length, rows.data());
      bandSize = length;
    });
    // The band coder's time includes the copy of the rows it works on, which
    // the image output makes anyway; take it off.
    const double copySeconds =
        MedianSeconds(rounds, [&] { std::memcpy(rows.data(), image.data.data(), rows.size()); });
    // With 10 ms bare, 13 ms for the band coder and 1 ms for the copy, this prints 12 ms and an
    // overhead of 20%. bandSize counts only if the band was coded as JPEG; otherwise the bare size
    // is shown with a note.
    std::printf("%-12s %8.1f ms %8.1f ms %8.1f%% %9zu%s\n", image.name, bareSeconds * 1e3,
                (bandSeconds - copySeconds) * 1e3, 100.0 * ((bandSeconds - copySeconds) / bareSeconds - 1.0),
                result == kJpegCoded ? bandSize : bareSize, result == kJpegCoded ? "" : " (not smaller)");
  }
  WorkFileDelete(&workFile);
  // With an error code, a failed removal neither throws nor changes the exit status.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
