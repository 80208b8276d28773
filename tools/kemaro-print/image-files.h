// PNG and JPEG files read into 24-bit pixels (blue, green, red; rows top
// down, each padded to 4 bytes), as a DIB holds them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kemaro::print {

struct Picture {
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes per row
  std::vector<uint8_t> bgr;
};

// Pictures larger than this many pixels are refused (a file is outside
// input: its header alone must not ask for unbounded memory).
inline constexpr uint64_t kMaxPicturePixels = 150ull * 1000 * 1000;

enum class PictureKind { Png, Jpeg, Unknown };
PictureKind PictureKindOf(const std::filesystem::path& file);

// Reads the file; nullopt and `error` on a fault.
std::optional<Picture> ReadPicture(const std::filesystem::path& file, std::string& error);

}  // namespace kemaro::print
