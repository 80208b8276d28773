// The renderer's colour tables and tone pairs (see colour-engine.h).
#include "colour/colour-engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace colour_engine {
namespace {

// Rows give linear R, G, B; columns take X, Y, Z on the scale where white has Y = 1. It is the
// last factor in both matrix products that use it, so the vectors are columns and the order of
// multiplication matters.
constexpr double kXyzToSrgb[3][3] = {
    {3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}};

struct Tables {
  // Indexed by a 12-bit linear value, which is why ApplyColorTable shifts its results down to
  // 0..4095 before the lookup.
  uint8_t encoding[4096];
  uint16_t gamma[5][256];
  Tables() {
    for (int i = 0; i < 4096; ++i) {
      double x = i / 4095.0;
      // The sRGB curve is a straight line near black and a power above it. Entry 1 lies on the
      // line: 12.92 / 4095 * 255 = 0.80, which rounds to 1.
      double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
      encoding[i] = static_cast<uint8_t>(std::lround(255 * s));
    }
    // The order of these exponents must match the indices GammaCurve hands out.
    const double g[5] = {1.0, 1.4, 1.8, 2.2, 2.6};
    for (int t = 0; t < 5; ++t)
      for (int i = 0; i < 256; ++i)
        gamma[t][i] = static_cast<uint16_t>(std::lround(65535 * std::pow(i / 255.0, g[t])));
  }
};

// The tables are built on the first call, and C++ guards that initialisation against concurrent
// callers. The pointers handed out stay valid until the program's static objects are destroyed.
const Tables& Constants() {
  static const Tables tables;
  return tables;
}

// The bytes are widened to unsigned before the shift, because a first byte of 0x80 or more would
// not fit a signed int when moved up 24 bits.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
// Going through a signed integer keeps negative values: 0x00010000 reads as 1.0 and 0xFFFF0000 as
// -1.0.
double S15f16(const uint8_t* p) { return static_cast<int32_t>(Be32(p)) / 65536.0; }

// 16.16, truncated; values a damaged profile makes out of range saturate.
int32_t ToFixed(double v) {
  double f = v * 65536.0;
  // A NaN differs from itself. It has to be caught here, since the clamp would let it through and
  // converting it to an integer is undefined.
  if (!(f == f)) return 0;
  return static_cast<int32_t>(std::clamp(f, -2147483648.0, 2147483647.0));
}

// Tetrahedral interpolation of one output in a unit cube given its eight
// corners c[rgb bits] and fractions in 0..1 (doubles).
double Tetra(const double c[8], double fx, double fy, double fz) {
  // Corner index: x bit 4, y bit 2, z bit 1.
  if (fx >= fy) {
    // The sum walks from corner 0 to corner 7 along the cube's edges, taking the axis with the
    // largest fraction first; the six branches are the six possible orders. With fractions 0.75,
    // 0.5, 0.25 the path is 0, 4, 6, 7 and each of those corners ends up with weight 0.25.
    if (fy >= fz) return c[0] + fx * (c[4] - c[0]) + fy * (c[6] - c[4]) + fz * (c[7] - c[6]);
    if (fx >= fz) return c[0] + fx * (c[4] - c[0]) + fz * (c[5] - c[4]) + fy * (c[7] - c[5]);
    return c[0] + fz * (c[1] - c[0]) + fx * (c[5] - c[1]) + fy * (c[7] - c[5]);
  }
  if (fz >= fy) return c[0] + fz * (c[1] - c[0]) + fy * (c[3] - c[1]) + fx * (c[7] - c[3]);
  if (fz >= fx) return c[0] + fy * (c[2] - c[0]) + fz * (c[3] - c[2]) + fx * (c[7] - c[3]);
  return c[0] + fy * (c[2] - c[0]) + fx * (c[6] - c[2]) + fz * (c[7] - c[6]);
}

// The same in integers: fractions 0..4095, weights in 1/4096.
int64_t TetraInt(const int64_t c[8], int64_t fx, int64_t fy, int64_t fz) {
  // The edge sums of Tetra are regrouped here by corner. In each branch the four weights are
  // non-negative and add up to 4096, so the result is the interpolated value times 4096 and the
  // caller must shift those 12 bits out. Fractions 3072, 2048, 1024 give corners 0, 4, 6 and 7 a
  // weight of 1024 each.
  constexpr int64_t one = 4096;
  if (fx >= fy) {
    if (fy >= fz) return (one - fx) * c[0] + (fx - fy) * c[4] + (fy - fz) * c[6] + fz * c[7];
    if (fx >= fz) return (one - fx) * c[0] + (fx - fz) * c[4] + (fz - fy) * c[5] + fy * c[7];
    return (one - fz) * c[0] + (fz - fx) * c[1] + (fx - fy) * c[5] + fy * c[7];
  }
  if (fz >= fy) return (one - fz) * c[0] + (fz - fy) * c[1] + (fy - fx) * c[3] + fx * c[7];
  if (fz >= fx) return (one - fy) * c[0] + (fy - fz) * c[2] + (fz - fx) * c[3] + fx * c[7];
  return (one - fy) * c[0] + (fy - fx) * c[2] + (fx - fz) * c[6] + fz * c[7];
}

// Scale lifts the grid values to the 16-bit range, so both instantiations return results in the
// same units. The grid must hold n * n * n * 3 values.
template <typename T, int Scale>
void InterpolateLut(const T* grid, int n, double a, double b, double c, int out[3]) {
  const double in[3] = {a, b, c};
  int lo[3], hi[3];
  double f[3];
  for (int d = 0; d < 3; ++d) {
    // With n = 5 an input of 0.3 gives p = 1.2: cell 1, fraction 0.2.
    double p = (n - 1) * std::clamp(in[d], 0.0, 1.0);
    int cell = static_cast<int>(p);
    // An input of 1.0 lands on the last node, which has no neighbour above it. Using that node for
    // both ends keeps the reads inside the grid.
    if (cell >= n - 1) {
      lo[d] = hi[d] = n - 1;
      f[d] = 0;
    } else {
      lo[d] = cell;
      hi[d] = cell + 1;
      f[d] = p - cell;
    }
  }
  for (int o = 0; o < 3; ++o) {
    double corner[8];
    for (int k = 0; k < 8; ++k) {
      // The bits of k follow the corner numbering Tetra expects: 4 for the first input, 2 for the
      // second, 1 for the third.
      size_t i = (k & 4) ? hi[0] : lo[0], j = (k & 2) ? hi[1] : lo[1], l = (k & 1) ? hi[2] : lo[2];
      corner[k] = double(grid[((i * n + j) * n + l) * 3 + o]) * Scale;
    }
    // Adding 0.5 before the truncation rounds to nearest; this works because the grid values are
    // unsigned and the result cannot be negative.
    out[o] = static_cast<int>(Tetra(corner, f[0], f[1], f[2]) + 0.5);
  }
}

}  // namespace

const uint8_t* OutputEncoding() { return Constants().encoding; }

const uint16_t* GammaCurve(int gammaTenths) {
  // Exact matches only, with no nearest choice: BuildTemperatureTable turns the null result into
  // -1.
  switch (gammaTenths) {
    case 10: return Constants().gamma[0];
    case 14: return Constants().gamma[1];
    case 18: return Constants().gamma[2];
    case 22: return Constants().gamma[3];
    case 26: return Constants().gamma[4];
    default: return nullptr;
  }
}

// The entry count sits at byte 8 and the entries follow from byte 12, two bytes each, big-endian.
// The count selects the form of the curve: none is the identity, one is a gamma exponent, more are
// samples.
bool BuildTrcCurve(const uint8_t* tag, size_t size, uint16_t out[256]) {
  if (size < 12) return false;
  // The size test above keeps size - 12 from wrapping, and dividing the room by two instead of
  // doubling the count keeps a huge count from overflowing.
  uint32_t count = Be32(tag + 8);
  // The entries must lie inside the tag.
  if (count > (size - 12) / 2) return false;
  const uint8_t* v = tag + 12;
  if (count == 0) {
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535.
    for (int i = 0; i < 256; ++i) out[i] = static_cast<uint16_t>(i * 257);
  } else if (count == 1) {
    // The single entry is an exponent with 8 fractional bits: 0x0200 means 2.0.
    double g = Be16(v) / 256.0;
    for (int i = 0; i < 256; ++i) {
      double y = std::clamp(std::pow(i / 255.0, g), 0.0, 1.0);
      out[i] = static_cast<uint16_t>(y * 65535);
    }
  } else if (count == 256) {
    for (int i = 0; i < 256; ++i) out[i] = Be16(v + 2 * i);
  } else {
    // The two ends are copied so that black and white stay exact. In between, position i is
    // stretched over count - 1 intervals: with 1024 entries, i = 1 gives p = 4.012, just past
    // entry 4 on the way to entry 5.
    out[0] = Be16(v);
    out[255] = Be16(v + 2 * (count - 1));
    for (int i = 1; i < 255; ++i) {
      double p = i * double(count - 1) / 255.0;
      size_t k = static_cast<size_t>(p);
      double lo = Be16(v + 2 * k), hi = Be16(v + 2 * std::min<size_t>(k + 1, count - 1));
      out[i] = static_cast<uint16_t>(lo + (hi - lo) * (p - k));
    }
  }
  return true;
}

// Linear resampling that keeps both end values exact. Both lengths must be at least 1 and the
// buffers must not overlap, because source entries are read while the destination is being
// written. When shrinking, source entries between the sampled positions are skipped, not averaged.
void ResampleTable16(const uint16_t* src, size_t s, uint16_t* dst, size_t d) {
  dst[0] = src[0];
  dst[d - 1] = src[s - 1];
  for (size_t k = 1; k + 1 < d; ++k) {
    double p = k * double(s - 1) / double(d - 1);
    size_t i = static_cast<size_t>(p);
    double lo = src[i], hi = src[std::min(i + 1, s - 1)];
    dst[k] = static_cast<uint16_t>(lo + (hi - lo) * (p - i));
  }
}

bool InvertMatrix3(const Matrix3 m, Matrix3 out) {
  double c[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the next two rows and columns cyclically gives each cofactor its sign, so no
      // separate alternation of plus and minus is needed.
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
    }
  double det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
  // Only an exact zero is refused, and out is still untouched at this point. By now m has been
  // read completely, so out may be the same matrix as m.
  if (det == 0) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = c[j][i] / det;
  return true;
}

void MultiplyMatrix3(const Matrix3 a, const Matrix3 b, Matrix3 out) {
  // The product is collected in a local array so that out may be the same matrix as a or b.
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::memcpy(out, r, sizeof r);
}

// Builds the matrix from XYZ under the given white to linear sRGB. It goes into the space defined
// by the inverse of P, scales each of its three channels by target white over source white,
// returns through P and ends with kXyzToSrgb. The given white, brought to Y = 1, therefore comes
// out close to (1, 1, 1). On failure out is left unchanged.
bool BuildAdaptationMatrix(double X, double Y, double Z, Matrix3 out) {
  static constexpr double P[3][3] = {
      {0.7465, -5.9428, 0.1748}, {0.2535, 6.914, 0.0044}, {0, 0.0288, 0.8208}};
  double A[3][3];
  if (!InvertMatrix3(P, A)) return false;
  double sum = X + Y + Z;
  if (!(sum != 0)) return false;
  // Only the proportions of X, Y and Z count: both whites are rebuilt from their chromaticities
  // with Y = 1, so the brightness of the white point has no effect.
  double xw = X / sum, yw = Y / sum;
  // The chromaticity of D65, the white of sRGB.
  const double xt = 0.3127035830618893, yt = 0.32902313032606195;
  if (yw == 0) return false;
  for (int i = 0; i < 3; ++i) {
    // Both responses have to be taken from row i before the loop below scales that row in place.
    double target = (A[i][0] * xt + A[i][1] * yt + A[i][2] * (1 - xt - yt)) / yt;
    double source = (A[i][0] * xw + A[i][1] * yw + A[i][2] * (1 - xw - yw)) / yw;
    if (source == 0 || !std::isfinite(source)) return false;
    for (int j = 0; j < 3; ++j) A[i][j] *= target / source;
  }
  double PA[3][3];
  MultiplyMatrix3(P, A, PA);
  MultiplyMatrix3(kXyzToSrgb, PA, out);
  return true;
}

void LabToXyz(double L, double a, double b, double Xn, double Yn, double Zn, double xyz[3]) {
  // The two forms meet at L = 8, where both give about 0.2069, the threshold at which the lambda
  // changes from the cube to the straight line. Y is computed from L directly; gy serves as the
  // base for X and Z.
  double gy = L >= 8 ? (L + 16) / 116 : (L / 903.29) * 7.787 + 16.0 / 116;
  double gx = gy + a / 500, gz = gy - b / 200;
  auto f = [](double g) { return g > 0.206893 ? g * g * g : (g - 16.0 / 116) / 7.787; };
  xyz[0] = Xn * f(gx);
  xyz[1] = L >= 8 ? Yn * std::pow((L + 16) / 116, 3) : Yn * L / 903.29;
  xyz[2] = Zn * f(gz);
}

void InterpolateLut16(const uint16_t* grid, int n, double a, double b, double c, int out[3]) {
  InterpolateLut<uint16_t, 1>(grid, n, a, b, c, out);
}
void InterpolateLut8(const uint8_t* grid, int n, double a, double b, double c, int out[3]) {
  InterpolateLut<uint8_t, 256>(grid, n, a, b, c, out);
}

}  // namespace colour_engine

using namespace colour_engine;

namespace {

// Clearing alone would keep the grid's capacity, hence the request to shrink. Curves, matrix and
// corners keep their old contents, which is harmless to ApplyColorTable because a kind of -1 makes
// it copy the pixels.
void MakeEmpty(ColorTable* table) {
  table->grid.clear();
  table->grid.shrink_to_fit();
  table->kind = -1;
  table->nearWhite = 0;
}

void StoreMatrix(ColorTable* table, const double m[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) table->matrix[i * 3 + j] = ToFixed(m[i][j]);
}

// Limits on what a profile may declare, so that a damaged or hostile file
// cannot ask for unbounded memory or work.
constexpr uint32_t kMaxTags = 1024;
// At 64 points the grid has 64 * 64 * 64 * 3 = 786432 values.
constexpr int kMaxLutPoints = 64;
constexpr uint32_t kMaxLutEntries = 4096;

// The tag is kept whole and unconverted; BuildGridFromLut decodes it later, relying on the sizes
// ParseLut has checked.
struct Lut {
  bool present = false;
  bool wide = false;  // mft2
  int points = 0;
  uint32_t inEntries = 256, outEntries = 256;
  std::vector<uint8_t> data;  // the whole tag
};

// Reads `size` bytes at `offset`; -3 when the file ends first. What lies
// beyond the file's end is refused before any memory is taken for it.
int ReadAt(HANDLE f, uint32_t offset, uint32_t size, std::vector<uint8_t>& out) {
  LARGE_INTEGER end{};
  // The sum is formed in 64 bits. In 32 bits, offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10
  // and pass.
  if (!GetFileSizeEx(f, &end) || end.QuadPart < 0 || uint64_t(offset) + size > uint64_t(end.QuadPart)) return -3;
  try {
    out.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return -8;
  }
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  if (!SetFilePointerEx(f, at, nullptr, FILE_BEGIN)) return -3;
  size_t done = 0;
  // A read may deliver less than was asked, so the loop goes on from where it stopped. Zero bytes
  // count as a failure, otherwise a file that shrinks meanwhile would keep it running forever.
  while (done < size) {
    DWORD n = 0;
    if (!ReadFile(f, out.data() + done, static_cast<DWORD>(size - done), &n, nullptr) || n == 0) return -3;
    done += n;
  }
  return 0;
}

// Checks the layout of an "mft1" or "mft2" tag against its size; -7 when it
// declares more than it holds or what is not handled.
int ParseLut(std::vector<uint8_t>&& tag, Lut& lut) {
  // Covers the fixed header and the two table lengths at bytes 48 and 50, so the reads below stay
  // inside the tag.
  if (tag.size() < 52) return -7;
  const uint8_t* p = tag.data();
  bool wide;
  if (std::memcmp(p, "mft1", 4) == 0) wide = false;
  else if (std::memcmp(p, "mft2", 4) == 0) wide = true;
  else return 0;  // another type is ignored
  if (p[8] != 3 || p[9] != 3) return -7;
  int points = p[10];
  if (points < 2 || points > kMaxLutPoints) return -7;
  uint64_t gridValues = uint64_t(points) * points * points * 3;
  uint64_t need;
  uint32_t n = 256, m = 256;
  if (wide) {
    n = Be16(p + 48);
    m = Be16(p + 50);
    if (n < 2 || m < 2 || n > kMaxLutEntries || m > kMaxLutEntries) return -7;
    // Header, input tables, grid and output tables, in file order. With 33 points and 1024 entries
    // per table this is 52 + 2 * (3072 + 107811 + 3072) = 227962 bytes.
    need = 52 + 2 * (3 * uint64_t(n) + gridValues + 3 * uint64_t(m));
  } else {
    need = 48 + 3 * 256 + gridValues + 3 * 256;
  }
  if (need > tag.size()) return -7;
  lut.present = true;
  lut.wide = wide;
  lut.points = points;
  lut.inEntries = n;
  lut.outEntries = m;
  // The tag is taken over only after the checks have passed, so a refused one leaves lut as it
  // was.
  lut.data = std::move(tag);
  return 0;
}

// Fills the grid from the profile's lookup table; false on a white point that
// cannot be adapted.
bool BuildGridFromLut(ColorTable* table, const Lut& lut, bool lab, const double wtpt[3]) {
  const uint8_t* p = lut.data.data();
  const int n = lut.points;
  const size_t gridValues = size_t(n) * n * n * 3;
  std::vector<uint16_t> in(lut.inEntries), outTables[3], grid16;
  std::vector<uint8_t> grid8;
  for (auto& t : outTables) t.resize(4096);
  std::vector<uint16_t> src(std::max(lut.inEntries, lut.outEntries));
  const uint8_t* cursor = p + (lut.wide ? 52 : 48);
  // Reads the next table and moves the cursor past it. The calls must follow the tag's order:
  // three input tables, the grid, three output tables.
  auto take = [&](uint32_t count, std::vector<uint16_t>& into) {
    into.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      into[i] = lut.wide ? Be16(cursor + 2 * i) : static_cast<uint16_t>(cursor[i] * 256);
    }
    cursor += lut.wide ? 2 * count : count;
  };
  for (int c = 0; c < 3; ++c) {
    take(lut.inEntries, src);
    ResampleTable16(src.data(), lut.inEntries, table->curves[c], 256);
  }
  if (lut.wide) {
    grid16.resize(gridValues);
    for (size_t i = 0; i < gridValues; ++i) grid16[i] = Be16(cursor + 2 * i);
    cursor += 2 * gridValues;
  } else {
    grid8.assign(cursor, cursor + gridValues);
    cursor += gridValues;
  }
  for (int c = 0; c < 3; ++c) {
    take(lut.outEntries, src);
    // Stretched to 4096 entries so that a 16-bit grid result divided by 16 is a direct index.
    ResampleTable16(src.data(), lut.outEntries, outTables[c].data(), 4096);
  }
  double adapt[3][3];
  if (!BuildAdaptationMatrix(wtpt[0], wtpt[1], wtpt[2], adapt)) return false;
  table->grid.assign(kGridValues, 0);
  for (int i = 0; i < kGridPoints; ++i)
    for (int j = 0; j < kGridPoints; ++j)
      for (int k = 0; k < kGridPoints; ++k) {
        int v[3];
        if (lut.wide) InterpolateLut16(grid16.data(), n, i / 16.0, j / 16.0, k / 16.0, v);
        else InterpolateLut8(grid8.data(), n, i / 16.0, j / 16.0, k / 16.0, v);
        double e[3];
        for (int c = 0; c < 3; ++c) e[c] = outTables[c][std::clamp(v[c] / 16, 0, 4095)];
        double xyz[3];
        if (lab) {
          // L is stored with 65280 as 100, and a and b are offset by 128, so 32768 means 0. The
          // white passed here is divided out again below.
          LabToXyz(e[0] / 652.8, e[1] / 256 - 128, e[2] / 256 - 128, 0.9642, 1.0, 0.8294, xyz);
        } else {
          // In this encoding 32768 stands for 1.0, so values reach just under 2.
          for (int c = 0; c < 3; ++c) xyz[c] = e[c] / 32768;
        }
        // Replaces the connection space's white by the profile's own, the white that adapt maps to
        // sRGB white.
        xyz[0] = xyz[0] * wtpt[0] / 0.9642;
        xyz[1] = xyz[1] * wtpt[1];
        xyz[2] = xyz[2] * wtpt[2] / 0.8294;
        uint16_t* node = &table->grid[((size_t(i) * 17 + j) * 17 + k) * 3];
        for (int r = 0; r < 3; ++r) {
          double o = (adapt[r][0] * xyz[0] + adapt[r][1] * xyz[1] + adapt[r][2] * xyz[2]) * 0xFFFF;
          // Limiting the value while it is still a double keeps the conversion defined. A result
          // of 70000 becomes 65536 here and 65535 in the next step; an infinite one or a NaN
          // becomes 0.
          int64_t t = std::isfinite(o) ? static_cast<int64_t>(std::clamp(o, -1.0, 65536.0)) : 0;
          node[r] = static_cast<uint16_t>(std::clamp<int64_t>(t, 0, 0xFFFF));
        }
      }
  table->kind = 1;
  return true;
}

int LoadFromFile(ColorTable* table, HANDLE f) {
  std::vector<uint8_t> header;
  // 128 bytes of header plus the tag count that follows them.
  if (int rc = ReadAt(f, 0, 132, header)) return rc;
  const uint8_t* head = header.data();
  if (std::memcmp(head + 36, "acsp", 4) != 0) return -5;
  if (std::memcmp(head + 16, "RGB ", 4) != 0) return -6;
  bool lab = std::memcmp(head + 20, "Lab ", 4) == 0;
  bool xyzPcs = std::memcmp(head + 20, "XYZ ", 4) == 0;
  if (!lab && !xyzPcs) return -6;
  bool scanner = std::memcmp(head + 12, "scnr", 4) == 0;
  bool monitor = std::memcmp(head + 12, "mntr", 4) == 0;
  // A scanner profile may use either connection space, a monitor profile only XYZ.
  if (!scanner && !(monitor && xyzPcs)) return -7;

  uint32_t count = Be32(head + 128);
  if (count > kMaxTags) return -7;
  std::vector<uint8_t> tags;
  if (int rc = ReadAt(f, 132, count * 12, tags)) return rc;

  Lut lut;
  bool haveXyz[3] = {}, haveTrc[3] = {}, haveWhite = false;
  double colorant[3][3] = {}, wtpt[3] = {};
  uint16_t curves[3][256];
  for (uint32_t t = 0; t < count; ++t) {
    const uint8_t* rec = tags.data() + 12 * t;
    // The fifth byte stays zero and ends the string for strcmp.
    char sig[5] = {};
    std::memcpy(sig, rec, 4);
    uint32_t offset = Be32(rec + 4), size = Be32(rec + 8);
    int trc = -1, xyz = -1;
    static const char* const trcNames[3] = {"rTRC", "gTRC", "bTRC"};
    static const char* const xyzNames[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (int c = 0; c < 3; ++c) {
      if (std::strcmp(sig, trcNames[c]) == 0) trc = c;
      if (std::strcmp(sig, xyzNames[c]) == 0) xyz = c;
    }
    bool a2b0 = std::strcmp(sig, "A2B0") == 0, white = std::strcmp(sig, "wtpt") == 0;
    // Unused tags are skipped before their data is read, so a bad offset in one of them does not
    // refuse the profile. Where a used signature occurs twice, the later tag overwrites the
    // earlier.
    if (trc < 0 && xyz < 0 && !a2b0 && !white) continue;
    std::vector<uint8_t> data;
    if (int rc = ReadAt(f, offset, size, data)) return rc;
    if (a2b0) {
      if (int rc = ParseLut(std::move(data), lut)) return rc;
    } else if (trc >= 0) {
      if (!BuildTrcCurve(data.data(), data.size(), curves[trc])) return -7;
      haveTrc[trc] = true;
    } else {
      // Eight bytes of tag header and three 4-byte numbers.
      if (data.size() < 20) return -7;
      double* into = white ? wtpt : colorant[xyz];
      for (int c = 0; c < 3; ++c) into[c] = S15f16(data.data() + 8 + 4 * c);
      if (white) haveWhite = true;
      else haveXyz[xyz] = true;
    }
  }

  // A scanner's lookup table takes precedence over its matrix and curves. For a monitor an A2B0
  // tag is still parsed, and can refuse the profile, but its contents are not used.
  if (lut.present && haveWhite && scanner) {
    if (wtpt[0] == 0 && wtpt[1] == 0 && wtpt[2] == 0) return -7;
    try {
      if (!BuildGridFromLut(table, lut, lab, wtpt)) {
        MakeEmpty(table);
        return -7;
      }
    } catch (const std::bad_alloc&) {
      MakeEmpty(table);
      return -8;
    }
    return 0;
  }
  bool all = haveWhite;
  for (int c = 0; c < 3; ++c) all = all && haveXyz[c] && haveTrc[c];
  if (!all) return -7;
  double M[3][3];
  for (int i = 0; i < 3; ++i) {
    double sum = colorant[0][i] + colorant[1][i] + colorant[2][i];
    if (sum == 0) return -7;
    // Scales each row so that it sums to the white point; equal full inputs then give exactly that
    // white. If the X values of the colorants sum to 0.9643 and the white has X = 0.9505, a red X
    // of 0.4361 becomes 0.4299.
    for (int c = 0; c < 3; ++c) M[i][c] = colorant[c][i] * wtpt[i] / sum;
  }
  double adapt[3][3], out[3][3];
  if (!BuildAdaptationMatrix(wtpt[0], wtpt[1], wtpt[2], adapt)) return -7;
  // The rightmost factor acts first: RGB to XYZ through M, then XYZ to sRGB.
  MultiplyMatrix3(adapt, M, out);
  StoreMatrix(table, out);
  std::memcpy(table->curves, curves, sizeof curves);
  table->kind = 0;
  return 0;
}

}  // namespace

int LoadIccProfile(ColorTable* table, const char* path) {
  if (!table) return -1;
  // Emptied before the path is looked at, so a null path also leaves an empty table.
  MakeEmpty(table);
  if (!path) return -2;
  // The name is the settings' (a Windows path such as the file dialogs
  // give): the platform's file functions map it; a POSIX path stays as it is.
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -2;
  // A name any document may carry: a device (LPT1, COM1 ...) is no profile.
  if (GetFileType(f) != FILE_TYPE_DISK) {
    CloseHandle(f);
    return -2;
  }
  int rc = LoadFromFile(table, f);
  // The handle is closed whatever the load returned, because the call stands first in the
  // condition. A load error takes precedence over a close error.
  if (!CloseHandle(f) && rc == 0) {
    MakeEmpty(table);
    return -4;
  }
  if (rc != 0) MakeEmpty(table);
  return rc;
}

int BuildTemperatureTable(ColorTable* table, int temperature, int gammaTenths) {
  if (!table) return -1;
  MakeEmpty(table);
  // Each matrix takes linear RGB to XYZ, and its row sums are the white: 0.9643, 1.0, 0.8294 for
  // this one. No adaptation follows, so for 5000 and 9300 full white would come out tinted;
  // nearWhite asks for the correction in the corner.
  static constexpr double k5000[3][3] = {
      {0.4333, 0.3961, 0.1349}, {0.2178, 0.7125, 0.0697}, {0.0147, 0.0911, 0.7236}};
  static constexpr double k6500[3][3] = {
      {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
  static constexpr double k9300[3][3] = {
      {0.3918, 0.3208, 0.2368}, {0.2074, 0.7177, 0.0749}, {0.0249, 0.1534, 1.2275}};
  const double(*rgbToXyz)[3];
  int nearWhite;
  switch (temperature) {
    case 5000: rgbToXyz = k5000; nearWhite = 1; break;
    case 6500: rgbToXyz = k6500; nearWhite = 0; break;
    case 9300: rgbToXyz = k9300; nearWhite = 1; break;
    default: return -1;
  }
  const uint16_t* curve = GammaCurve(gammaTenths);
  if (!curve) return -1;
  for (auto& c : table->curves) std::memcpy(c, curve, sizeof c);
  double m[3][3];
  MultiplyMatrix3(colour_engine::kXyzToSrgb, rgbToXyz, m);
  StoreMatrix(table, m);
  table->kind = 0;
  table->nearWhite = nearWhite;
  if (nearWhite) {
    for (int corner = 0; corner < 8; ++corner) {
      const int64_t in[3] = {(corner & 4) ? 0xFFFF : 0xEFFF, (corner & 2) ? 0xFFFF : 0xEFFF,
                             (corner & 1) ? 0xFFFF : 0xEFFF};
      for (int r = 0; r < 3; ++r) {
        int64_t sum = 0;
        // Dividing by 4 leaves 14 fractional bits, which the shift by 14 removes. The division
        // rounds towards zero, whereas the shift in ApplyColorTable rounds down, so the two can
        // differ by one for negative coefficients and are not interchangeable.
        for (int c = 0; c < 3; ++c) sum += int64_t(table->matrix[r * 3 + c] / 4) * in[c];
        // The corner where all three inputs are full is pinned to white; the other seven keep the
        // matrix result, unclamped. Interpolating between them fades the tint out towards white.
        table->corners[corner * 3 + r] = corner == 7 ? 0xFFFF : static_cast<int32_t>(sum >> 14);
      }
    }
  }
  return 0;
}

int BuildTonePair(TonePair* pair, int a, int b) {
  if (!pair) return -1;
  a = std::clamp(a, -100, 100);
  b = std::clamp(b, -100, 100);
  double factor = 1 + b * 0.003;
  double offset = a * 0.5 + (1 - factor) * 255;
  pair->factor = ToFixed(factor);
  pair->offset = ToFixed(offset);
  return 0;
}

int FreeColorTable(ColorTable* table) {
  if (!table) return -1;
  MakeEmpty(table);
  return 0;
}

void ApplyColorTable(const ColorTable* table, const BYTE* src, BYTE* dst, DWORD count) {
  const size_t bytes = size_t(count) * 3;
  // A grid of the wrong size is treated like an empty table, since the lookups below rely on its
  // full length.
  if (!table || (table->kind != 0 && table->kind != 1) ||
      (table->kind == 1 && table->grid.size() != kGridValues)) {
    if (src != dst) std::memmove(dst, src, bytes);
    return;
  }
  const uint8_t* encode = OutputEncoding();
  for (DWORD p = 0; p < count; ++p) {
    const BYTE* s = src + 3 * size_t(p);
    // All three components are read before the pixel is written, which is what allows src and dst
    // to be the same buffer. The curves are ordered red, green, blue, the bytes the other way
    // round.
    const int64_t in[3] = {table->curves[0][s[2]], table->curves[1][s[1]], table->curves[2][s[0]]};
    int64_t out[3];
    if (table->kind == 0) {
      // Above 0xEFFF the low 12 bits run from 0 to 4095 and serve directly as the fractions within
      // the near-white cube.
      bool corner = table->nearWhite && in[0] > 0xEFFF && in[1] > 0xEFFF && in[2] > 0xEFFF;
      for (int r = 0; r < 3; ++r) {
        if (corner) {
          int64_t c[8];
          for (int k = 0; k < 8; ++k) c[k] = table->corners[k * 3 + r];
          // Removes the 12 bits of the weights and 4 more, turning a 16-bit value into a 12-bit
          // index.
          out[r] = TetraInt(c, in[0] & 0xFFF, in[1] & 0xFFF, in[2] & 0xFFF) >> 16;
        } else {
          int64_t sum = 0;
          for (int c = 0; c < 3; ++c) sum += in[c] * (table->matrix[r * 3 + c] >> 2);
          // 14 fractional bits of the coefficient and 4 for the step from 16 to 12 bits. With a
          // coefficient of 1.0, 65535 * 16384 >> 18 = 4095.
          out[r] = sum >> 18;
        }
      }
    } else {
      // The cell number is at most 15, so the node above it is at most 16 and exists in the grid;
      // full input needs no special case.
      const size_t i = in[0] >> 12, j = in[1] >> 12, k = in[2] >> 12;
      for (int r = 0; r < 3; ++r) {
        int64_t c[8];
        for (int n = 0; n < 8; ++n) {
          size_t ii = i + ((n >> 2) & 1), jj = j + ((n >> 1) & 1), kk = k + (n & 1);
          c[n] = table->grid[((ii * 17 + jj) * 17 + kk) * 3 + r];
        }
        out[r] = TetraInt(c, in[0] & 0xFFF, in[1] & 0xFFF, in[2] & 0xFFF) >> 16;
      }
    }
    BYTE* d = dst + 3 * size_t(p);
    // The matrix can yield negative values or more than 4095 for colours outside sRGB, and the
    // table has just 4096 entries.
    d[2] = encode[std::clamp<int64_t>(out[0], 0, 4095)];
    d[1] = encode[std::clamp<int64_t>(out[1], 0, 4095)];
    d[0] = encode[std::clamp<int64_t>(out[2], 0, 4095)];
  }
}

// Here count is in bytes, not pixels; each byte is treated alike, whatever its component.
void ApplyTonePair(const TonePair* pair, const BYTE* src, BYTE* dst, DWORD count) {
  if (!pair) {
    if (src != dst) std::memmove(dst, src, count);
    return;
  }
  // The division drops the fraction towards zero: -28.25 becomes -28.
  const int64_t base = pair->offset / 65536;
  const int64_t scale = pair->factor >> 2;
  for (DWORD i = 0; i < count; ++i) {
    // Multiplying by 257 widens the byte to 16 bits, so the shift removes 14 fractional bits and 8
    // more. With factor 1.15 (scale 18841) and base -28, an input of 200 gives 230 - 28 = 202,
    // while 255 gives 266 and is cut to 255.
    int64_t v = base + ((int64_t(src[i]) * 257 * scale) >> 22);
    dst[i] = static_cast<BYTE>(std::clamp<int64_t>(v, 0, 255));
  }
}
