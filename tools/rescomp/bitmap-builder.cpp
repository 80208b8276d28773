// Packed DIBs for RT_BITMAP and the images and group of an icon.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "resource-builders.h"
#include "win/resources.h"

namespace rescomp {
namespace {

// Turns picture files into the bytes of bitmap, icon and icon group resources. A BMP keeps its own
// header, table and pixels, and an icon file is split into its stored images; other pictures are
// decoded by read_image into top-down RGBA and rebuilt as bottom-up DIBs. Output is appended to a
// byte buffer, so the order of the writes is the layout. group_icon then describes the images that
// icon_images returned, one id for each. Input that fails a check throws an error starting with
// the file name.
std::runtime_error bad(const std::filesystem::path& file, const std::string& what) {
  return std::runtime_error(file.string() + ": " + what);
}

// Copies the value as it lies in memory, so a struct's own layout and the host's byte order become
// the resource's layout.
template <typename T>
void put(Bytes& out, const T& value) {
  size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// The caller must have checked that the value lies inside the buffer. Copying, rather than casting
// a pointer, allows unaligned offsets such as 14, where the DIB header starts.
template <typename T>
T get(const Bytes& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Bytes in a row rounded up to a whole DWORD: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
// 4 DWORDs, so 16 bytes with one of padding.
size_t stride(uint32_t width, int bits) { return (size_t{width} * bits + 31) / 32 * 4; }

bool is_bmp(const Bytes& bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

// A .bmp file is a file header, the DIB header with its colour table, and
// the pixels at bfOffBits: the packed DIB puts the pixels right after the
// table.
Bytes dib_from_bmp(const std::filesystem::path& file, const Bytes& bytes) {
  constexpr size_t file_header = sizeof(BITMAPFILEHEADER);
  if (bytes.size() < file_header + sizeof(BITMAPINFOHEADER)) throw bad(file, "BMP file too short");
  auto header = get<BITMAPINFOHEADER>(bytes, file_header);
  DWORD pixels_at = get<DWORD>(bytes, 10);
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > 124) throw bad(file, "unsupported BMP header");
  // A biClrUsed of 0 means a full table up to 8 bits per pixel and no table above that.
  size_t colors = header.biClrUsed ? header.biClrUsed : (header.biBitCount <= 8 ? 1u << header.biBitCount : 0);
  if (colors > 256) throw bad(file, "BMP colour table too large");
  size_t table = colors * sizeof(RGBQUAD);
  // With the plain 40-byte header the three colour masks follow it as separate DWORDs; larger
  // headers hold the masks themselves.
  if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER)) table += 12;
  // For 4 bits per pixel and biClrUsed 0 this is 14 + 40 + 16 * 4 = 118. Pixels may start later
  // than that, and the gap is then dropped, but not earlier.
  size_t head_end = file_header + header.biSize + table;
  if (head_end > bytes.size() || pixels_at < head_end || pixels_at > bytes.size())
    throw bad(file, "BMP offsets out of range");
  Bytes dib(bytes.begin() + file_header, bytes.begin() + static_cast<ptrdiff_t>(head_end));
  dib.insert(dib.end(), bytes.begin() + pixels_at, bytes.end());
  return dib;
}

BITMAPINFOHEADER info_header(uint32_t width, uint32_t height, int bits, size_t image_size) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = static_cast<LONG>(width);
  header.biHeight = static_cast<LONG>(height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(image_size);
  return header;
}

Bytes true_color_dib(const Image& image) {
  int bits = image.alpha ? 32 : 24;
  size_t row = stride(image.width, bits);
  Bytes out;
  put(out, info_header(image.width, image.height, bits, row * image.height));
  // The test comes before the decrement, so the unsigned y runs from height - 1 down to 0 and the
  // loop ends after row 0.
  for (uint32_t y = image.height; y-- > 0;) {
    size_t start = out.size();
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
      if (bits == 32) out.push_back(p[3]);
    }
    // Pads the row with zeros to its DWORD boundary, counted from where this row began.
    out.resize(start + row, 0);
  }
  return out;
}

// Colours get table entries in the order they are first met, scanning from the top left. Alpha is
// left out of the comparison, so pixels that differ only in alpha share an entry.
Bytes palette_dib(const std::filesystem::path& file, const Image& image, int bits) {
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indexes(size_t{image.width} * image.height);
  for (size_t i = 0; i < indexes.size(); ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    uint32_t color = p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16);
    auto it = std::find(palette.begin(), palette.end(), color);
    if (it == palette.end()) {
      // Tested only when a new colour turns up: with 4 bits, 16 colours pass and the 17th throws.
      // This also keeps every index within a byte.
      if (palette.size() == (size_t{1} << bits))
        throw bad(file, "more colours than " + std::to_string(bits) + " bits per pixel hold");
      palette.push_back(color);
      it = palette.end() - 1;
    }
    indexes[i] = static_cast<uint8_t>(it - palette.begin());
  }
  size_t row = stride(image.width, bits);
  Bytes out;
  // The whole table of 2^bits entries: biClrUsed 0 says so.
  put(out, info_header(image.width, image.height, bits, row * image.height));
  for (size_t i = 0; i < (size_t{1} << bits); ++i) {
    uint32_t color = i < palette.size() ? palette[i] : 0;
    // The key holds red in its low byte, while RGBQUAD starts with blue, hence the shift by 16
    // first.
    RGBQUAD quad{static_cast<BYTE>(color >> 16), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color), 0};
    put(out, quad);
  }
  for (uint32_t y = image.height; y-- > 0;) {
    Bytes line(row, 0);
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t index = indexes[size_t{y} * image.width + x];
      size_t bit = size_t{x} * bits;
      // The leftmost pixel takes the highest bits of a byte. With 4 bits, x = 0 shifts by 4 and x
      // = 1 by 0; with 1 bit, x = 10 lands in byte 1 shifted by 5.
      line[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace

// A bits_per_pixel of 0 means none was asked for, which gives true colour. BMP files are told
// apart by content, not by extension.
Bytes bitmap_bytes(const std::filesystem::path& file, int bits_per_pixel) {
  Bytes bytes = read_file(file);
  if (is_bmp(bytes)) {
    if (bits_per_pixel) throw bad(file, "BPP applies to PNG and PPM pictures, not to BMP files");
    return dib_from_bmp(file, bytes);
  }
  Image image = read_image(file);
  if (bits_per_pixel == 0) return true_color_dib(image);
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8) throw bad(file, "BPP must be 1, 4 or 8");
  return palette_dib(file, image, bits_per_pixel);
}

std::vector<IconImage> icon_images(const std::filesystem::path& file) {
  Bytes bytes = read_file(file);
  if (bytes.size() >= 6 && get<uint16_t>(bytes, 0) == 0 && get<uint16_t>(bytes, 2) == 1) {
    // An .ico file: ICONDIR, 16-byte entries, the images at their offsets.
    uint16_t count = get<uint16_t>(bytes, 4);
    // Guarantees that the loop can read every 16-byte entry: two images need at least 38 bytes.
    if (count == 0 || bytes.size() < 6 + size_t{count} * 16) throw bad(file, "damaged icon directory");
    std::vector<IconImage> images;
    for (uint16_t i = 0; i < count; ++i) {
      size_t entry = 6 + size_t{i} * 16;
      IconImage image;
      image.width = bytes[entry];
      image.height = bytes[entry + 1];
      image.colors = bytes[entry + 2];
      image.planes = get<uint16_t>(bytes, entry + 4);
      image.bit_count = get<uint16_t>(bytes, entry + 6);
      uint32_t size = get<uint32_t>(bytes, entry + 8);
      uint32_t offset = get<uint32_t>(bytes, entry + 12);
      // The offset is checked first so that the subtraction cannot wrap; adding offset and size in
      // 32 bits could.
      if (offset > bytes.size() || bytes.size() - offset < size || size == 0)
        throw bad(file, "icon image out of the file");
      image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
      images.push_back(std::move(image));
    }
    return images;
  }
  Image picture = read_image(file);
  if (picture.width > 256 || picture.height > 256) throw bad(file, "icons are at most 256 pixels a side");
  IconImage icon;
  // The directory stores a side in one byte, so 256 is written as 0.
  icon.width = static_cast<uint8_t>(picture.width == 256 ? 0 : picture.width);
  icon.height = static_cast<uint8_t>(picture.height == 256 ? 0 : picture.height);
  size_t color_row = stride(picture.width, 32);
  size_t mask_row = stride(picture.width, 1);
  // A 32 by 32 picture has 128-byte colour rows and 4-byte mask rows: (128 + 4) * 32 = 4224 bytes,
  // under a header height of 64.
  size_t image_size = (color_row + mask_row) * picture.height;
  // The height counts the colour rows and the mask rows.
  put(icon.data, info_header(picture.width, picture.height * 2, 32, image_size));
  for (uint32_t y = picture.height; y-- > 0;) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
      // Four bytes a pixel always end on a DWORD boundary, so colour rows need no padding.
      icon.data.insert(icon.data.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  // A set mask bit marks a pixel whose alpha is exactly 0; partly transparent pixels keep a 0 bit.
  // The mask runs bottom-up like the colour rows, leftmost pixel in the top bit.
  for (uint32_t y = picture.height; y-- > 0;) {
    Bytes line(mask_row, 0);
    for (uint32_t x = 0; x < picture.width; ++x)
      if (picture.rgba[(size_t{y} * picture.width + x) * 4 + 3] == 0) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    icon.data.insert(icon.data.end(), line.begin(), line.end());
  }
  return {std::move(icon)};
}

// Needs at least as many ids as images, in the same order, since ids[i] is read for every image.
Bytes group_icon(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  Bytes out;
  put(out, GRPICONDIR{0, 1, static_cast<WORD>(images.size())});
  for (size_t i = 0; i < images.size(); ++i) {
    GRPICONDIRENTRY entry{images[i].width, images[i].height, images[i].colors, 0, images[i].planes,
                          images[i].bit_count, static_cast<DWORD>(images[i].data.size()), ids[i]};
    put(out, entry);
  }
  return out;
}

}  // namespace rescomp
