// The renderer's own colour management: colour tables built from an ICC
// profile or from a colour temperature with a gamma, mapping 8-bit RGB to
// 8-bit sRGB, and the tone pairs of the colour adjustment. Building uses
// floating point; applying is integer arithmetic on precomputed tables, so
// the printed values depend on the exact shifts below.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

inline constexpr int kGridPoints = 17;
inline constexpr size_t kGridValues = 17 * 17 * 17 * 3;

struct ColorTable {
  // Linear value (0..0xFFFF) of an 8-bit red, green and blue component.
  uint16_t curves[3][256] = {};
  // Linear input RGB to linear sRGB, 16.16 fixed point, row by row (outputs
  // R, G, B; columns the inputs R, G, B).
  int32_t matrix[9] = {};
  // 17^3 nodes of three linear sRGB values, red the slowest index; empty
  // unless the table is a grid.
  std::vector<uint16_t> grid;
  int32_t kind = -1;  // -1 empty, 0 matrix, 1 grid
  // Outputs at the corners of the near-white cube (inputs 0xEFFF or 0xFFFF),
  // index corner * 3 + output row, corner = red bit 4, green 2, blue 1.
  int32_t corners[24] = {};
  int32_t nearWhite = 0;
};

struct TonePair {
  int32_t factor = 0;  // 16.16
  int32_t offset = 0;  // 16.16
};

// 0; -1 no table; -2 cannot open; -3 read error or short file; -4 close
// error; -5 not an ICC profile; -6 not RGB or a PCS other than XYZ and Lab;
// -7 class or tags not handled, or damaged contents; -8 out of memory.
int LoadIccProfile(ColorTable* table, const char* path);
// Temperature 5000, 6500 or 9300; gamma in tenths 10, 14, 18, 22, 26.
int BuildTemperatureTable(ColorTable* table, int temperature, int gammaTenths);
int BuildTonePair(TonePair* pair, int a, int b);
int FreeColorTable(ColorTable* table);
// Pixels of three bytes blue, green, red; without a table (or an empty one)
// they are copied. Source and destination may be the same buffer.
void ApplyColorTable(const ColorTable* table, const BYTE* src, BYTE* dst, DWORD count);
void ApplyTonePair(const TonePair* pair, const BYTE* src, BYTE* dst, DWORD count);

// Building blocks, exposed for the tests.
namespace colour_engine {
using Matrix3 = double[3][3];
// entry i = round(255 * sRGB(i / 4095))
const uint8_t* OutputEncoding();
// The gamma curve for 10, 14, 18, 22 or 26 tenths; nullptr otherwise.
const uint16_t* GammaCurve(int gammaTenths);
// A "curv" tag of `size` bytes into 256 entries; false when damaged.
bool BuildTrcCurve(const uint8_t* tag, size_t size, uint16_t out[256]);
void ResampleTable16(const uint16_t* src, size_t s, uint16_t* dst, size_t d);
bool InvertMatrix3(const Matrix3 m, Matrix3 out);
void MultiplyMatrix3(const Matrix3 a, const Matrix3 b, Matrix3 out);
// False for a white point that gives no chromaticity.
bool BuildAdaptationMatrix(double X, double Y, double Z, Matrix3 out);
void LabToXyz(double L, double a, double b, double Xn, double Yn, double Zn, double xyz[3]);
// Tetrahedral interpolation in a 3-input, 3-output grid of n points per
// input (first input slowest); 8-bit values count as value * 256.
void InterpolateLut16(const uint16_t* grid, int n, double a, double b, double c, int out[3]);
void InterpolateLut8(const uint8_t* grid, int n, double a, double b, double c, int out[3]);
}  // namespace colour_engine
