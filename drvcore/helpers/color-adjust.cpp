// Grey conversion and the colour adjustment matrix.
#include "kemaro/drvcore/color-adjust.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Luminance weights of red, green and blue.
constexpr double kWeights[3] = {0.3, 0.59, 0.11};

// One in 16.16 fixed point, the form of both matrix entries and offsets.
constexpr double kFixedOne = 65536.0;

LONG ToFixed(double value) { return static_cast<LONG>(value * kFixedOne); }  // truncates toward zero

// Pixel byte order: blue, green, red. Matrix rows and columns: red, green, blue.
constexpr int kByteOfChannel[3] = {2, 1, 0};

}  // namespace

void RgbRowToGrey(const BYTE* pixels, BYTE* grey, DWORD width, DWORD rows) {
  if (!pixels || !grey) return;
  const size_t count = size_t{width} * rows;
  for (size_t i = 0; i < count; ++i) {
    const BYTE b = pixels[3 * i], g = pixels[3 * i + 1], r = pixels[3 * i + 2];
    // The weights 85 + 86 + 85 add up to 256, hence the shift by 8; pure red 255 gives 21675 >> 8
    // = 84.
    grey[i] = (b == g && g == r) ? b : static_cast<BYTE>(((b + r) * 85 + g * 86) >> 8);
  }
}

int BuildColorAdjustMatrix(ColorAdjustMatrix* matrix, SHORT brightness, SHORT saturation, SHORT contrast) {
  if (!matrix) return -1;
  const double x = std::clamp<int>(brightness, COLOR_ADJUST_MIN, COLOR_ADJUST_MAX);
  const double y = std::clamp<int>(saturation, COLOR_ADJUST_MIN, COLOR_ADJUST_MAX);
  const double z = std::clamp<int>(contrast, COLOR_ADJUST_MIN, COLOR_ADJUST_MAX);

  // The contrast gain pivots on white: contrast 10 gives s = 1.03 and an offset of -7.65, so 255
  // stays 255 while darker values fall.
  const double s = 1.0 + 0.003 * z;
  const double t = y < 0 ? 1.0 + 0.005 * y : 1.0 + 0.01 * y;
  const double offset = 0.5 * x + 255.0 * (1.0 - s);

  // S x L + T x (I - L): every row of L is the weights.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const double identity = row == column ? 1.0 : 0.0;
      // Each row adds up to s, because the t terms cancel, so saturation leaves greys unchanged.
      matrix->entries[row * 3 + column] = ToFixed(s * kWeights[column] + t * (identity - kWeights[column]));
    }
  }
  for (LONG& o : matrix->offsets) o = ToFixed(offset);
  return 0;
}

void ApplyColorAdjust(const ColorAdjustMatrix* matrix, const BYTE* pixels, BYTE* output, DWORD count) {
  if (!pixels || !output) return;
  if (!matrix) {
    std::memmove(output, pixels, size_t{count} * 3);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    int64_t wide[3];
    // Times 257 spreads 0..255 over 0..65535.
    for (int channel = 0; channel < 3; ++channel) wide[channel] = int64_t{pixels[3 * i + kByteOfChannel[channel]]} * 257;
    BYTE adjusted[3];
    for (int row = 0; row < 3; ++row) {
      int64_t sum = 0;
      for (int column = 0; column < 3; ++column) sum += int64_t{matrix->entries[row * 3 + column] >> 2} * wide[column];
      // The entries keep 14 fraction bits after their shift, and 8 more undo the widening: entry
      // 65536 with input 128 gives 16384 x 32896 >> 22 = 128. The offset rounds down, -7.65 to -8.
      const int64_t value = (sum >> 22) + (matrix->offsets[row] >> 16);
      adjusted[row] = static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
    }
    // Written only after the whole pixel is read, so output may be the same buffer as pixels.
    for (int channel = 0; channel < 3; ++channel) output[3 * i + kByteOfChannel[channel]] = adjusted[channel];
  }
}
