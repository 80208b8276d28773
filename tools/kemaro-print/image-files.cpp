// PNG through libpng's simplified reader, JPEG through libjpeg.
#include "image-files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace kemaro::print {
namespace {

// Turns a PNG or JPEG file into one buffer of BGR pixels with padded rows. ReadPicture picks the
// decoder from the file's leading bytes. Both decoders read the header, pass its size through
// SizeAllowed before allocating, and then fill a Picture whose rows are StrideOf bytes long: 5
// pixels take 15 bytes, padded to 16. A fault comes back as nullopt with a message that starts
// with the file name; libpng reports it by return value, libjpeg by a jump back into ReadJpeg.
size_t StrideOf(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

// The arguments are 64-bit and each side is capped before the product is taken, so the
// multiplication cannot overflow. 15000 by 10000 is exactly at the limit and passes; 15000 by
// 10001 does not.
bool SizeAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= 1000000 && height <= 1000000 && width * height <= kMaxPicturePixels;
}

std::optional<Picture> ReadPng(const std::filesystem::path& file, std::string& error) {
  png_image image;
  // libpng's simplified reader wants a zeroed structure with the version set before its first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    error = file.string() + ": not a readable PNG file (" + image.message + ")";
    return std::nullopt;
  }
  if (!SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    error = file.string() + ": the picture is too large";
    return std::nullopt;
  }
  image.format = PNG_FORMAT_BGR;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.stride = StrideOf(picture.width);
  picture.bgr.assign(picture.stride * picture.height, 0xFF);
  // Transparent parts are laid on white paper.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, picture.bgr.data(), static_cast<png_int_32>(picture.stride), nullptr)) {
    error = file.string() + ": the PNG data is damaged (" + image.message + ")";
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

struct JpegError {
  // Must stay the first member: JpegFail gets a pointer to it and casts that to the whole
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// An error_exit handler must not return to libjpeg, and the default one ends the process. This one
// keeps the message and jumps to the setjmp in ReadJpeg, which cleans up.
void JpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

std::optional<Picture> ReadJpeg(const std::filesystem::path& file, std::string& error) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) {
    error = file.string() + ": cannot be opened";
    return std::nullopt;
  }
  jpeg_decompress_struct info;
  JpegError failure;
  info.err = jpeg_std_error(&failure.manager);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
  failure.manager.error_exit = JpegFail;
  failure.message[0] = 0;
  // Everything the jump can skip lives outside this frame's locals.
  auto picture = std::make_unique<Picture>();
  std::vector<uint8_t> row;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    error = file.string() + ": the JPEG data is damaged (" + failure.message + ")";
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, in);
  jpeg_read_header(&info, TRUE);
  if (!SizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    error = file.string() + ": the picture is too large";
    return std::nullopt;
  }
  // Goes after the header, which sets a default output space, and before decompression starts,
  // which fixes the output size and components.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  picture->width = static_cast<int>(info.output_width);
  picture->height = static_cast<int>(info.output_height);
  picture->stride = StrideOf(picture->width);
  picture->bgr.assign(picture->stride * picture->height, 0xFF);
  row.resize(static_cast<size_t>(info.output_width) * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // Taken before the read, because reading a row advances output_scanline.
    const JDIMENSION y = info.output_scanline;
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* out = picture->bgr.data() + picture->stride * y;
    for (JDIMENSION x = 0; x < info.output_width; ++x) {
      const uint8_t* in_pixel = row.data() + x * info.output_components;
      const bool grey = info.output_components == 1;
      out[x * 3 + 0] = grey ? in_pixel[0] : in_pixel[2];
      out[x * 3 + 1] = grey ? in_pixel[0] : in_pixel[1];
      out[x * 3 + 2] = in_pixel[0];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(in);
  return std::move(*picture);
}

}  // namespace

// Judges by content, not by extension. The byte counts are checked too, so a file shorter than its
// signature, or one that cannot be opened, is Unknown.
PictureKind PictureKindOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char magic[8] = {};
  in.read(reinterpret_cast<char*>(magic), sizeof magic);
  if (in.gcount() >= 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureKind::Png;
  if (in.gcount() >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return PictureKind::Jpeg;
  return PictureKind::Unknown;
}

std::optional<Picture> ReadPicture(const std::filesystem::path& file, std::string& error) {
  switch (PictureKindOf(file)) {
    case PictureKind::Png:
      return ReadPng(file, error);
    case PictureKind::Jpeg:
      return ReadJpeg(file, error);
    default:
      error = file.string() + ": not a PNG or JPEG file";
      return std::nullopt;
  }
}

}  // namespace kemaro::print
