// The binary forms rescomp builds, in Windows' own layouts: dialog
// templates, string-table blocks, packed DIBs and icon groups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace rescomp {

using Bytes = std::vector<uint8_t>;
using NameOrOrdinal = std::variant<uint16_t, std::u16string>;  // 0: none

struct Control {
  NameOrOrdinal text = std::u16string();
  uint32_t id = 0;
  NameOrOrdinal window_class = uint16_t{0};
  uint32_t style = 0;
  uint32_t ex_style = 0;
  uint32_t help_id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  bool extended = false;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t help_id = 0;
  uint32_t style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU unless STYLE says otherwise
  uint32_t ex_style = 0;
  NameOrOrdinal menu = uint16_t{0};
  NameOrOrdinal window_class = uint16_t{0};
  std::u16string caption;
  bool has_font = false;
  uint16_t point_size = 0;
  uint16_t weight = 0;
  uint8_t italic = 0;
  uint8_t charset = 1;  // DEFAULT_CHARSET
  std::u16string face;
  std::vector<Control> controls;
};

// DLGTEMPLATE or DLGTEMPLATEEX with its items.
Bytes dialog_bytes(const Dialog& dialog);

// The RT_STRING blocks (block id -> 16 counted strings) of a string table.
std::map<uint16_t, Bytes> string_blocks(const std::map<uint16_t, std::u16string>& strings);

// A picture read from PNG, PPM (P3 or P6) or PGM (P2 or P5): rows top down,
// four bytes a pixel (red, green, blue, alpha).
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  bool alpha = false;  // some pixel is not opaque
};

Image read_image(const std::filesystem::path& file);

// RT_BITMAP: a .bmp file without its file header, or a PNG/PPM picture as a
// bottom-up DIB: 24-bit, 32-bit when it has alpha, or with `bits_per_pixel`
// 1, 4 or 8 a palette DIB whose colour table holds the picture's colours.
Bytes bitmap_bytes(const std::filesystem::path& file, int bits_per_pixel);

struct IconImage {
  uint8_t width = 0;  // 0 means 256
  uint8_t height = 0;
  uint8_t colors = 0;
  uint16_t planes = 1;
  uint16_t bit_count = 32;
  Bytes data;  // the RT_ICON resource
};

// The images of an .ico file, or one 32-bit image made from a PNG/PPM
// picture (colour rows, then the AND mask from its alpha).
std::vector<IconImage> icon_images(const std::filesystem::path& file);

// RT_GROUP_ICON naming each image by its RT_ICON id.
Bytes group_icon(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);

// Files are read whole; a missing file throws.
Bytes read_file(const std::filesystem::path& file);

}  // namespace rescomp
