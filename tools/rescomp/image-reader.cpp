// Pictures for bitmaps and icons: PNG through libpng, and the text-friendly
// PPM/PGM formats (P2, P3, P5, P6) for fixtures that stay readable.
#include <png.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "resource-builders.h"

namespace rescomp {
namespace {

// Decodes picture files into top-down RGBA with 8 bits a channel. read_image loads the whole file,
// picks the decoder from its first bytes and returns a filled Image or throws. Both decoders check
// the sides against the limit below before sizing the pixel buffer from them, so a damaged header
// cannot ask for a huge allocation.
constexpr uint32_t kMaxSide = 16384;

std::runtime_error bad(const std::filesystem::path& file, const std::string& what) {
  return std::runtime_error(file.string() + ": " + what);
}

Image read_png(const std::filesystem::path& file, const Bytes& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw bad(file, std::string("not a readable PNG: ") + image.message);
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    // Stopping between the begin and finish calls leaves libpng's state allocated, so it is
    // released here; the failing calls release it themselves.
    png_image_free(&image);
    throw bad(file, "picture size out of range");
  }
  // Asks libpng to convert whatever the file holds to 8-bit RGBA, so the buffer size depends only
  // on width and height.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(size_t{out.width} * out.height * 4);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    throw bad(file, std::string("damaged PNG: ") + image.message);
  // Judged from the pixels: a PNG with an alpha channel that is 255 throughout still counts as
  // opaque.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.alpha = out.alpha || out.rgba[i] != 255;
  return out;
}

// PNM header fields and ASCII samples: numbers separated by blanks, with #
// comments to the end of a line.
class PnmReader {
 public:
  // Keeps references only, so the path and the bytes must outlive the reader.
  PnmReader(const std::filesystem::path& file, const Bytes& bytes) : file_(file), bytes_(bytes) {}

  uint32_t number() {
    skip_blanks();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) throw bad(file_, "bad PNM number");
    uint64_t value = 0;
    while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
      // The 64-bit value is checked after each digit, so it cannot wrap however long the number
      // is.
      value = value * 10 + (bytes_[at_++] - '0');
      if (value > 0xFFFFFFFF) throw bad(file_, "PNM number too large");
    }
    return static_cast<uint32_t>(value);
  }

  // After the header of a binary PNM exactly one blank precedes the samples.
  size_t binary_start() { return at_ + 1; }

 private:
  void skip_blanks() {
    while (at_ < bytes_.size()) {
      // Stops at the newline, which the next turn skips as a blank.
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }
  const std::filesystem::path& file_;
  const Bytes& bytes_;
  // Starts past the two-byte magic, such as P6.
  size_t at_ = 2;
};

Image read_pnm(const std::filesystem::path& file, const Bytes& bytes) {
  char kind = static_cast<char>(bytes[1]);
  bool gray = kind == '2' || kind == '5';
  bool ascii = kind == '2' || kind == '3';
  PnmReader reader(file, bytes);
  Image out;
  out.width = reader.number();
  out.height = reader.number();
  // Each call to number() moves the reader on, so width, height and maximum must be read in this
  // order, and before the samples.
  uint32_t max = reader.number();
  if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide)
    throw bad(file, "picture size out of range");
  if (max == 0 || max > 255) throw bad(file, "only PNM samples up to 255 are read");
  size_t samples = size_t{out.width} * out.height * (gray ? 1 : 3);
  std::vector<uint32_t> values(samples);
  if (ascii) {
    for (auto& value : values) value = reader.number();
  } else {
    size_t start = reader.binary_start();
    // The start may lie one past the end when the file stops after the maximum; testing it first
    // keeps the subtraction from wrapping.
    if (start > bytes.size() || bytes.size() - start < samples) throw bad(file, "PNM data ends early");
    for (size_t i = 0; i < samples; ++i) values[i] = bytes[start + i];
  }
  out.rgba.resize(size_t{out.width} * out.height * 4);
  for (size_t pixel = 0; pixel < size_t{out.width} * out.height; ++pixel) {
    for (int channel = 0; channel < 3; ++channel) {
      // Grey pictures use one sample for all three channels.
      uint32_t value = values[gray ? pixel : pixel * 3 + channel];
      if (value > max) throw bad(file, "PNM sample above its maximum");
      // Scales to the full byte range: with a maximum of 15, sample 7 becomes 7 * 255 / 15 = 119
      // and 15 becomes 255.
      out.rgba[pixel * 4 + channel] = static_cast<uint8_t>(value * 255 / max);
    }
    out.rgba[pixel * 4 + 3] = 255;
  }
  return out;
}

}  // namespace

Bytes read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Image read_image(const std::filesystem::path& file) {
  Bytes bytes = read_file(file);
  if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return read_png(file, bytes);
  // strchr also matches the terminating zero of its string, so a zero second byte has to be
  // excluded separately.
  if (bytes.size() >= 3 && bytes[0] == 'P' && std::strchr("2356", bytes[1]) && bytes[1] != 0)
    return read_pnm(file, bytes);
  throw bad(file, "not a PNG, PPM or PGM picture");
}

}  // namespace rescomp
