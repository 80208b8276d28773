// The renderer's colour tables and tone pairs: the documented values, an
// independent computation of the same integer arithmetic over a grid of
// pixels, and real ICC profiles from the system's profile folder, with
// scanner and damaged profiles written by the tests themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colour/colour-engine.h"
#include "kemaro/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the renderer's colour conversion with Google Test: tables built from a temperature and
// gamma, tone pairs, curve tags, ICC profiles and the adaptation helpers. Expected values are
// fixed numbers or come from ReferenceTemperature, which redoes the temperature arithmetic in
// doubles. Profiles are read from KEMARO_ICC_DIR or assembled as big-endian bytes by BuildProfile
// and its tag writers, then saved by WriteTemp, because LoadIccProfile takes a path. Tests fill a
// ColorTable first, then push pixels through Convert, which hides the blue-first byte order.
// Return codes are checked together with table.kind, where -1 marks an empty table, 0 a matrix and
// 1 a grid.
std::string Profile(const char* name) { return std::string(KEMARO_ICC_DIR) + "/" + name; }

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The process id and the static counter keep names apart between parallel test processes and
// between calls in one process. The stream is a temporary that closes at the end of its statement,
// so the bytes are on disk before the path is returned.
std::string WriteTemp(const Bytes& data) {
  static int serial = 0;
  std::string path = ::testing::TempDir() + "/colour-engine-" + std::to_string(getpid()) + "-" +
                     std::to_string(serial++) + ".icc";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
  return path;
}

// Converts one pixel given as red, green, blue; answers red, green, blue.
std::array<int, 3> Convert(const ColorTable& table, int r, int g, int b) {
  // Pixels are stored blue, green, red. Source and destination are the same buffer, so each call
  // also exercises conversion in place.
  BYTE px[3] = {BYTE(b), BYTE(g), BYTE(r)};
  ApplyColorTable(&table, px, px, 1);
  return {px[2], px[1], px[0]};
}

// --- an independent model of the documented arithmetic ----------------------

double SrgbEncode(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

// Turns a 12-bit linear value into an sRGB byte. Sums can fall outside the range because the
// matrix has negative coefficients, so they are clamped first. For example 12 gives 12.92 * 12 /
// 4095 * 255 = 9.65, which rounds to 10, and 4095 gives 255.
int ReferenceEncode(int64_t v) {
  if (v < 0) v = 0;
  if (v > 4095) v = 4095;
  return int(std::floor(255 * SrgbEncode(v / 4095.0) + 0.5));
}

// Uses floor and trunc on doubles where the engine's arithmetic is in integers. The products here
// stay far below 2^53, so the doubles hold them exactly. The constructor prepares curve, matrix
// and corners, and Apply then reads them without changing anything.
struct ReferenceTemperature {
  int64_t curve[256];
  int64_t m[3][3];
  bool nearWhite;
  int64_t corner[2][2][2][3];  // [r hi][g hi][b hi][row]

  ReferenceTemperature(int temperature, int gamma) {
    const double xyzToSrgb[3][3] = {
        {3.241, -1.5374, -0.4986}, {-0.9692, 1.876, 0.0416}, {0.0556, -0.204, 1.057}};
    double t[3][3];
    if (temperature == 5000) {
      const double v[3][3] = {{0.4333, 0.3961, 0.1349}, {0.2178, 0.7125, 0.0697}, {0.0147, 0.0911, 0.7236}};
      std::memcpy(t, v, sizeof t);
    } else if (temperature == 6500) {
      const double v[3][3] = {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};
      std::memcpy(t, v, sizeof t);
    } else {
      const double v[3][3] = {{0.3918, 0.3208, 0.2368}, {0.2074, 0.7177, 0.0749}, {0.0249, 0.1534, 1.2275}};
      std::memcpy(t, v, sizeof t);
    }
    nearWhite = temperature != 6500;
    // Gamma is given in tenths, so 22 means 2.2. The curve spans 16 bits, with byte 0 at 0 and
    // byte 255 at 65535 for each gamma used.
    for (int i = 0; i < 256; ++i)
      curve[i] = int64_t(std::floor(65535 * std::pow(i / 255.0, gamma / 10.0) + 0.5));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += xyzToSrgb[i][k] * t[k][j];
        // Coefficients are 16.16 fixed point, cut toward zero. The top left one at 6500 K is 3.241
        // * 0.4124 - 1.5374 * 0.2126 - 0.4986 * 0.0193 = 1.000114, stored as 65543.
        m[i][j] = int64_t(std::trunc(s * 65536));
      }
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c)
          for (int row = 0; row < 3; ++row) {
            // The two ends of each axis lie 4096 apart, so the low 12 bits of a curve value can
            // serve as the fraction between them.
            const int64_t in[3] = {a ? 0xFFFF : 0xEFFF, b ? 0xFFFF : 0xEFFF, c ? 0xFFFF : 0xEFFF};
            double s = 0;
            // The quarter coefficient is cut toward zero here but floored in Apply. The two differ
            // for negative values: -5 / 4 becomes -1 here and -2 there. Using one rule for both
            // would shift results by a small amount and break the exact comparison.
            for (int k = 0; k < 3; ++k) s += double(std::trunc(m[row][k] / 4.0)) * double(in[k]);
            // The all-high corner is set to full scale in each row instead of being computed,
            // which is what pulls white to neutral at 5000 and 9300. The other corners divide by
            // 16384, the quarter scale of 1.0, and so stay on the 16-bit scale.
            corner[a][b][c][row] = (a && b && c) ? 0xFFFF : int64_t(std::floor(s / 16384));
          }
  }

  // Tetrahedral interpolation written as steps along the cube's edges.
  int64_t NearWhite(int row, int64_t fr, int64_t fg, int64_t fb) const {
    // Walks from the low corner to the high one along three edges, largest fraction first, which
    // picks the tetrahedron holding the point. With fractions 2048, 1024 and 0 it adds 2048 times
    // the red step, then 1024 times the green step taken from the red corner, then nothing for
    // blue.
    struct Axis { int64_t f; int index; } ax[3] = {{fr, 0}, {fg, 1}, {fb, 2}};
    // Largest fraction first; ties keep red before green before blue.
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (ax[j].f > ax[i].f) std::swap(ax[i], ax[j]);
    int at[3] = {0, 0, 0};
    int64_t value = corner[0][0][0][row] * 4096;
    for (auto& a : ax) {
      // The corner must be read before this axis is raised, since the step is the difference
      // between the two ends of one edge.
      int64_t before = corner[at[0]][at[1]][at[2]][row];
      at[a.index] = 1;
      value += a.f * (corner[at[0]][at[1]][at[2]][row] - before);
    }
    // Corners have 16 bits and the fractions 12, so dividing by 65536 leaves the 12-bit value that
    // ReferenceEncode expects.
    return int64_t(std::floor(double(value) / 65536));
  }

  std::array<int, 3> Apply(int r, int g, int b) const {
    const int64_t in[3] = {curve[r], curve[g], curve[b]};
    std::array<int, 3> out{};
    for (int row = 0; row < 3; ++row) {
      int64_t v;
      // All three channels must be above 0xEFFF, otherwise the plain matrix applies. At gamma 2.2
      // byte 248 is the first to qualify, with 61642 against 61439, while 247 falls short. The
      // remainder by 4096 is then the distance above 0xF000, so 0xF800 gives 2048, half way.
      if (nearWhite && in[0] > 0xEFFF && in[1] > 0xEFFF && in[2] > 0xEFFF) {
        v = NearWhite(row, in[0] % 4096, in[1] % 4096, in[2] % 4096);
      } else {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += double(in[k]) * std::floor(m[row][k] / 4.0);
        // A 16-bit input times a coefficient scaled to 2^14 has 2^18 too many for 12 bits. Full
        // scale times 1.0 is 65535 * 16384 / 262144 = 4095.94, floored to 4095.
        v = int64_t(std::floor(s / 262144));
      }
      out[row] = ReferenceEncode(v);
    }
    return out;
  }
};

// --- temperature tables ----------------------------------------------------

TEST(TemperatureTable, WhiteAndNearWhite) {
  struct Case {
    int temperature, gamma, r, g, b;
    std::array<int, 3> expected;  // {-1, ...}: only the tint is checked
    int tint;                     // +1 red above blue, -1 blue above red, 0 none
  };
  const Case cases[] = {
      {6500, 22, 255, 255, 255, {255, 255, 255}, 0},
      {5000, 22, 255, 255, 255, {255, 255, 255}, 0},  // the near-white corner
      {9300, 22, 255, 255, 255, {255, 255, 255}, 0},
      {6500, 22, 0, 0, 0, {0, 0, 0}, 0},
      {5000, 22, 240, 240, 240, {-1, 0, 0}, +1},  // warm below the corner
      {9300, 22, 240, 240, 240, {-1, 0, 0}, -1},  // cold
      {6500, 22, 240, 240, 240, {-1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.temperature << " K, gamma " << c.gamma << ", " << c.r);
    ColorTable table;
    ASSERT_EQ(BuildTemperatureTable(&table, c.temperature, c.gamma), 0);
    EXPECT_EQ(table.kind, 0);
    EXPECT_EQ(table.nearWhite, c.temperature == 6500 ? 0 : 1);
    auto out = Convert(table, c.r, c.g, c.b);
    if (c.expected[0] >= 0) EXPECT_EQ(out, c.expected);
    if (c.tint > 0) EXPECT_GT(out[0], out[2]);
    if (c.tint < 0) EXPECT_LT(out[0], out[2]);
    // Untinted greys may differ by one step, because the rows of the matrix are cut and rounded
    // separately.
    if (c.tint == 0 && c.expected[0] < 0) EXPECT_LE(std::abs(out[0] - out[2]), 1);
  }
}

TEST(TemperatureTable, RefusedValuesLeaveTheTableEmpty) {
  const int bad[][2] = {{6000, 22}, {5000, 20}, {0, 0}, {9300, 27}};
  for (auto& b : bad) {
    ColorTable table;
    // The table is filled first, so that the refusal has to clear it. The pairs include a good
    // temperature with a bad gamma and the reverse, so each argument is checked by itself.
    ASSERT_EQ(BuildTemperatureTable(&table, 6500, 22), 0);
    EXPECT_EQ(BuildTemperatureTable(&table, b[0], b[1]), -1);
    EXPECT_EQ(table.kind, -1);
    BYTE px[3] = {10, 20, 30};
    // An empty table leaves the pixels as they were, so a refused setting shows uncorrected
    // colours.
    ApplyColorTable(&table, px, px, 1);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 30);
  }
  EXPECT_EQ(BuildTemperatureTable(nullptr, 6500, 22), -1);
  EXPECT_EQ(FreeColorTable(nullptr), -1);
}

TEST(TemperatureTable, MatchesAnIndependentComputationOnAGrid) {
  for (int temperature : {5000, 6500, 9300}) {
    for (int gamma : {10, 14, 18, 22, 26}) {
      ColorTable table;
      ASSERT_EQ(BuildTemperatureTable(&table, temperature, gamma), 0);
      ReferenceTemperature ref(temperature, gamma);
      // A coarse grid over the cube and every value of the near-white corner.
      std::vector<int> levels;
      for (int v = 0; v < 256; v += 15) levels.push_back(v);
      // The coarse loop has already supplied 240, which at gamma 1.0 is the lowest byte in the
      // near-white corner (240 * 257 = 61680). Starting at 241 therefore leaves no gap.
      for (int v = 241; v < 256; ++v) levels.push_back(v);
      Bytes src, dst;
      std::vector<std::array<int, 3>> inputs;
      for (int r : levels)
        for (int g : levels)
          for (int b : levels) {
            inputs.push_back({r, g, b});
            src.insert(src.end(), {BYTE(b), BYTE(g), BYTE(r)});
          }
      dst.resize(src.size());
      // The last argument counts pixels, not bytes. Converting the whole grid in one call into a
      // second buffer also covers long runs, which Convert does not.
      ApplyColorTable(&table, src.data(), dst.data(), DWORD(inputs.size()));
      int mismatches = 0;
      // Stops after five mismatches for one table, since a single wrong coefficient could
      // otherwise report thousands of pixels.
      for (size_t i = 0; i < inputs.size() && mismatches < 5; ++i) {
        auto want = ref.Apply(inputs[i][0], inputs[i][1], inputs[i][2]);
        std::array<int, 3> got = {dst[3 * i + 2], dst[3 * i + 1], dst[3 * i]};
        if (got != want) {
          ++mismatches;
          ADD_FAILURE() << temperature << " K gamma " << gamma << " at (" << inputs[i][0] << ","
                        << inputs[i][1] << "," << inputs[i][2] << "): got " << got[0] << ","
                        << got[1] << "," << got[2] << " want " << want[0] << "," << want[1]
                        << "," << want[2];
        }
      }
    }
  }
}

TEST(TemperatureTable, DaylightWithSrgbLikeGammaIsNearlyTheIdentity) {
  ColorTable table;
  ASSERT_EQ(BuildTemperatureTable(&table, 6500, 22), 0);
  // Gamma 2.2 against the sRGB curve differs most in the shadows.
  for (int v = 64; v < 256; v += 16) {
    // The three inputs stay out of the shadows: red climbs from 64 to 240 while green falls from
    // 255 to 79 and blue runs from 159 to 247. They are mostly unequal, so swapped channels would
    // show.
    auto out = Convert(table, v, 319 - v, (v + 255) / 2);
    EXPECT_NEAR(out[0], v, 6) << v;
    EXPECT_NEAR(out[1], 319 - v, 6) << v;
    EXPECT_NEAR(out[2], (v + 255) / 2, 6) << v;
  }
}

// --- tone pairs -------------------------------------------------------------

TEST(TonePair, StoredValuesAndEveryByte) {
  struct Case { int a, b, clampedA, clampedB; };
  const Case cases[] = {{0, 0, 0, 0},     {50, 0, 50, 0},     {0, 100, 0, 100}, {-100, -100, -100, -100},
                        {150, -300, 100, -100}, {-7, 33, -7, 33}, {100, 100, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b);
    TonePair pair;
    ASSERT_EQ(BuildTonePair(&pair, c.a, c.b), 0);
    // Both settings are limited to -100..100 before use. At b = 100 the factor is 1.3 and the
    // offset (1 - 1.3) * 255 = -76.5, so the contrast turns about white and not about mid grey.
    double factor = 1 + c.clampedB * 0.003;
    double offset = c.clampedA * 0.5 + (1 - factor) * 255;
    EXPECT_EQ(pair.factor, int32_t(std::trunc(factor * 65536)));
    EXPECT_EQ(pair.offset, int32_t(std::trunc(offset * 65536)));
    Bytes src(256), dst(256);
    for (int v = 0; v < 256; ++v) src[v] = BYTE(v);
    ApplyTonePair(&pair, src.data(), dst.data(), 256);
    for (int v = 0; v < 256; ++v) {
      double whole = std::trunc(pair.offset / 65536.0);
      // The byte is widened by 257 to 16 bits and multiplied by a quarter of the factor. For 255
      // at factor 1.3 that is 65535 * 21299 / 4194304 = 332. The offset -76.5 contributes -76,
      // since it is cut toward zero, and the sum 256 is clamped to 255.
      double scaled = std::floor(double(v) * 257 * std::floor(pair.factor / 4.0) / 4194304.0);
      int want = int(std::fmin(255, std::fmax(0, whole + scaled)));
      ASSERT_EQ(dst[v], want) << v;
    }
    // The neutral pair must change nothing: v * 257 / 256 is v plus v / 256, and that remainder is
    // below one for each byte.
    if (c.a == 0 && c.b == 0)
      for (int v = 0; v < 256; ++v) EXPECT_EQ(dst[v], std::min(255, v * 257 / 256));
  }
  EXPECT_EQ(BuildTonePair(nullptr, 0, 0), -1);
  BYTE bytes[2] = {3, 250};
  ApplyTonePair(nullptr, bytes, bytes, 2);
  EXPECT_EQ(bytes[1], 250);
}

// --- curves ----------------------------------------------------------------

Bytes CurveTag(std::vector<uint16_t> values, uint32_t declared) {
  // The declared count is written separately from the values, so a test can make a tag claim more
  // entries than it carries. Numbers are big-endian, as ICC requires.
  Bytes tag = {'c', 'u', 'r', 'v', 0, 0, 0, 0, BYTE(declared >> 24), BYTE(declared >> 16),
               BYTE(declared >> 8), BYTE(declared)};
  for (uint16_t v : values) tag.insert(tag.end(), {BYTE(v >> 8), BYTE(v)});
  return tag;
}

TEST(TrcCurve, EntryCounts) {
  uint16_t out[256];
  // A curve without entries is the identity. Multiplying by 257 spreads a byte over 16 bits, so
  // 255 becomes 65535.
  auto none = CurveTag({}, 0);
  ASSERT_TRUE(colour_engine::BuildTrcCurve(none.data(), none.size(), out));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], i * 257);

  // A single entry is not a sample but a gamma with eight fraction bits: 0x0100 is 1.0 and 0x0200
  // is 2.0.
  auto linear = CurveTag({0x0100}, 1);
  ASSERT_TRUE(colour_engine::BuildTrcCurve(linear.data(), linear.size(), out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[255], 65535);

  auto gamma2 = CurveTag({0x0200}, 1);
  ASSERT_TRUE(colour_engine::BuildTrcCurve(gamma2.data(), gamma2.size(), out));
  // The result is cut, not rounded: 128 gives 16512.502, and 16512 is expected. Rounding would
  // yield 16513.
  EXPECT_EQ(out[128], uint16_t(std::pow(128 / 255.0, 2.0) * 65535));

  std::vector<uint16_t> full(256);
  // Falling values show that a full curve is copied entry by entry, without being sorted or forced
  // to rise.
  for (int i = 0; i < 256; ++i) full[i] = uint16_t(65535 - i * 3);
  auto copied = CurveTag(full, 256);
  ASSERT_TRUE(colour_engine::BuildTrcCurve(copied.data(), copied.size(), out));
  EXPECT_EQ(out[7], 65535 - 21);

  // Three entries: position i * 2 / 255 between 0, 1000 and 5000.
  auto three = CurveTag({0, 1000, 5000}, 3);
  ASSERT_TRUE(colour_engine::BuildTrcCurve(three.data(), three.size(), out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[255], 5000);
  // Position 51 * 2 / 255 is 0.4, in the first segment, giving 400. Entry 200 lies at 1.5686, in
  // the second, giving 1000 + 0.5686 * 4000, cut to 3274.
  EXPECT_EQ(out[51], uint16_t(51 * 2 / 255.0 * 1000));
  EXPECT_EQ(out[200], uint16_t(1000 + (200 * 2 / 255.0 - 1) * 4000));

  // A count beyond the tag's bytes is refused, never read past.
  auto lying = CurveTag({1, 2}, 4000);
  EXPECT_FALSE(colour_engine::BuildTrcCurve(lying.data(), lying.size(), out));
  // Eight bytes end just before the count field, so the length has to be checked before the count
  // is read.
  EXPECT_FALSE(colour_engine::BuildTrcCurve(lying.data(), 8, out));
}

// --- ICC profiles -------------------------------------------------------------

TEST(IccProfile, RealProfilesAndTheirCodes) {
  struct Case { const char* name; int rc; int kind; };
  const Case cases[] = {
      {"sRGB.icc", 0, 0},
      {"compatibleWithAdobeRGB1998.icc", 0, 0},
      {"ghostscript/srgb.icc", 0, 0},
      {"LStar-RGB.icc", 0, 0},
      {"Gray.icc", -6, -1},              // grey colour space
      {"ITULab.icc", -6, -1},            // Lab colour space
      {"ghostscript/default_cmyk.icc", -6, -1},
      {"no-such-profile.icc", -2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorTable table;
    // A 5000 K table has nearWhite set. Loading a profile over it must clear that flag whether it
    // succeeds or fails, or the profile's whites would go through the old corner.
    ASSERT_EQ(BuildTemperatureTable(&table, 5000, 22), 0);
    EXPECT_EQ(LoadIccProfile(&table, Profile(c.name).c_str()), c.rc);
    EXPECT_EQ(table.kind, c.kind);
    EXPECT_EQ(table.nearWhite, 0);
  }
  EXPECT_EQ(LoadIccProfile(nullptr, Profile("sRGB.icc").c_str()), -1);
}

TEST(IccProfile, SrgbProfileKeepsColoursAndAdobeRgbWidensThem) {
  ColorTable srgb, adobe;
  ASSERT_EQ(LoadIccProfile(&srgb, Profile("sRGB.icc").c_str()), 0);
  ASSERT_EQ(LoadIccProfile(&adobe, Profile("compatibleWithAdobeRGB1998.icc").c_str()), 0);
  // The profile's white is D65 while its colorants are D50-adapted: the
  // rows scaled to its white keep greys grey and each primary its channel.
  for (int v = 0; v < 256; v += 17) {
    auto out = Convert(srgb, v, v, v);
    EXPECT_LE(std::abs(out[0] - out[1]), 2) << v;
    EXPECT_LE(std::abs(out[2] - out[1]), 2) << v;
  }
  const int primaries[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int p = 0; p < 3; ++p) {
    auto out = Convert(srgb, primaries[p][0], primaries[p][1], primaries[p][2]);
    for (int o = 0; o < 3; ++o) {
      if (o == p) EXPECT_GE(out[o], 250) << p;
      else EXPECT_LT(out[o], 100) << p << "," << o;
    }
  }
  // Greys stay grey; Adobe RGB's green lies outside sRGB and clips.
  for (int v : {64, 128, 200, 255}) {
    auto out = Convert(adobe, v, v, v);
    EXPECT_LE(std::abs(out[0] - out[1]), 2) << v;
    EXPECT_LE(std::abs(out[2] - out[1]), 2) << v;
  }
  auto green = Convert(adobe, 0, 200, 0);
  EXPECT_EQ(green[0], 0);
  EXPECT_GE(green[1], 200);
  EXPECT_LT(green[2], 20);
}

// Edits a real profile's header.
Bytes Patched(const char* name, size_t at, const char* four) {
  // Overwrites four header bytes in a copy. The offsets used by the callers are 12 for the device
  // class, 16 for the colour space, 20 for the connection space and 36 for the signature.
  Bytes d = ReadAll(Profile(name));
  std::memcpy(d.data() + at, four, 4);
  return d;
}

// The names come from the settings as the colour sheet's file dialog gives
// them: Windows paths, which the platform maps (C: is the data root's
// drive_c, Z: the whole file system). A device's name is no profile, even
// when the device's node holds one.
TEST(IccProfile, WindowsPathsAreOpenedAndDevicesRefused) {
  namespace fs = std::filesystem;
  const fs::path root = kemaro::testing::test_root();
  fs::create_directories(root / "drive_c" / "profiles");
  fs::copy_file(Profile("sRGB.icc"), root / "drive_c" / "profiles" / "sRGB.icc");
  // The device's node holds a good profile, so opening it by mistake would return 0 and fail the
  // test. LPT1.icc must count as the device despite its folder and extension, and it gives the
  // same -2 as a missing file.
  fs::copy_file(Profile("sRGB.icc"), root / "lpt1-node");
  std::string zPath = "Z:" + Profile("sRGB.icc");
  for (char& c : zPath)
    if (c == '/') c = '\\';
  const kemaro::testing::ScopedEnv device("KEMARO_DEVICE_LPT1", (root / "lpt1-node").string());
  const struct {
    std::string path;
    int result;
  } cases[] = {
      {"C:\\profiles\\sRGB.icc", 0},
      {"c:\\PROFILES\\srgb.ICC", 0},
      {zPath, 0},
      {Profile("sRGB.icc"), 0},
      {"C:\\profiles\\missing.icc", -2},
      {"C:\\profiles\\LPT1.icc", -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ColorTable table;
    EXPECT_EQ(LoadIccProfile(&table, c.path.c_str()), c.result);
    EXPECT_EQ(table.kind, c.result == 0 ? 0 : -1);
    FreeColorTable(&table);
  }
}

TEST(IccProfile, DamagedOrRefusedHeaders) {
  Bytes srgb = ReadAll(Profile("sRGB.icc"));
  // The slices and patched offsets below need a file of at least this order of size, so the test
  // stops here if the profile could not be read.
  ASSERT_GT(srgb.size(), 400u);
  struct Case { const char* what; Bytes data; int rc; };
  // The header takes 128 bytes and the tag count 4, so 140 bytes end inside the first 12-byte tag
  // entry. That is a read error, -3, whereas an impossible count is a format error, -7.
  Bytes tagsCut(srgb.begin(), srgb.begin() + 140);
  Bytes manyTags = srgb;
  manyTags[128] = 0x7F;  // a tag count no file could hold
  const Case cases[] = {
      {"shorter than 132 bytes", Bytes(srgb.begin(), srgb.begin() + 131), -3},
      {"empty", Bytes(), -3},
      {"no signature", Patched("sRGB.icc", 36, "xxxx"), -5},
      {"CMYK data", Patched("sRGB.icc", 16, "CMYK"), -6},
      {"other PCS", Patched("sRGB.icc", 20, "RGB "), -6},
      {"monitor with Lab PCS", Patched("sRGB.icc", 20, "Lab "), -7},
      {"printer class", Patched("sRGB.icc", 12, "prtr"), -7},
      {"scanner without lookup table", Patched("sRGB.icc", 12, "scnr"), 0},
      {"tag table cut", tagsCut, -3},
      {"tag count beyond any file", manyTags, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorTable table;
    EXPECT_EQ(LoadIccProfile(&table, WriteTemp(c.data).c_str()), c.rc);
    if (c.rc != 0) EXPECT_EQ(table.kind, -1);
  }
}

TEST(IccProfile, EveryCutAndDamagedTagTableFailsCleanly) {
  // Under the address sanitizer a read past a tag or the file shows here.
  for (const char* name : {"sRGB.icc", "compatibleWithAdobeRGB1998.icc"}) {
    SCOPED_TRACE(name);
    Bytes full = ReadAll(Profile(name));
    auto be32 = [&](size_t at) {
      return (uint32_t(full[at]) << 24) | (full[at + 1] << 16) | (full[at + 2] << 8) | full[at + 3];
    };
    uint32_t tags = be32(128);
    // The end of the last tag the matrix path reads (colorants, curves, white).
    size_t needed = 132 + 12 * size_t(tags);
    for (uint32_t t = 0; t < tags; ++t) {
      std::string sig(reinterpret_cast<const char*>(&full[132 + 12 * t]), 4);
      // Each entry is a signature, an offset and a size of four bytes each, starting at 132.
      // Dropping the first letter matches the red, green and blue tags alike. The furthest end
      // among them is where a cut file starts to load.
      if (sig.substr(1) == "XYZ" || sig.substr(1) == "TRC" || sig == "wtpt")
        needed = std::max<size_t>(needed, be32(136 + 12 * t) + size_t(be32(140 + 12 * t)));
    }
    for (size_t cut = 0; cut < full.size(); cut += 5) {
      ColorTable table;
      int rc = LoadIccProfile(&table, WriteTemp(Bytes(full.begin(), full.begin() + cut)).c_str());
      // Loading must fail below that point and succeed from it on, even if tags the matrix does
      // not use are still cut off.
      EXPECT_EQ(rc < 0, cut < needed) << cut;
      EXPECT_EQ(table.kind, rc < 0 ? -1 : 0) << cut;
    }
    for (size_t at = 132; at < 132 + 12 * size_t(tags); ++at) {
      Bytes damaged = full;
      damaged[at] = 0xFF;
      ColorTable table;
      int rc = LoadIccProfile(&table, WriteTemp(damaged).c_str());
      // A damaged byte may belong to a tag the loader does not use, so success is allowed. The
      // rule checked is that a failure leaves the table empty.
      if (rc != 0) EXPECT_EQ(table.kind, -1) << at;
    }
  }
}

// --- profiles written by the tests ------------------------------------------

void Put32(Bytes& d, uint32_t v) { d.insert(d.end(), {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)}); }
void Put16(Bytes& d, uint32_t v) { d.insert(d.end(), {BYTE(v >> 8), BYTE(v)}); }
// Writes a signed number with 16 fraction bits. Going through int32_t first keeps negative values
// in two's complement; 0.9642 becomes 63190.
void PutS15(Bytes& d, double v) { Put32(d, uint32_t(int32_t(std::lround(v * 65536)))); }

struct Tag { std::string sig; Bytes data; };

Bytes XyzTag(double x, double y, double z) {
  Bytes d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
  PutS15(d, x);
  PutS15(d, y);
  PutS15(d, z);
  return d;
}

Bytes BuildProfile(const char* cls, const char* pcs, const std::vector<Tag>& tags) {
  Bytes d(128, 0);
  std::memcpy(d.data() + 12, cls, 4);
  std::memcpy(d.data() + 16, "RGB ", 4);
  std::memcpy(d.data() + 20, pcs, 4);
  std::memcpy(d.data() + 36, "acsp", 4);
  Put32(d, uint32_t(tags.size()));
  // Tag data begins right after the table, so the offsets are known before any data is written.
  // Both loops must go through the tags in the same order.
  uint32_t offset = uint32_t(132 + 12 * tags.size());
  for (const Tag& t : tags) {
    d.insert(d.end(), t.sig.begin(), t.sig.end());
    Put32(d, offset);
    Put32(d, uint32_t(t.data.size()));
    // The offset moves by the padded size while the table keeps the real one. A curve with one
    // entry has 14 bytes but takes up 16; the padding below must round the same way or later
    // offsets would miss their tags.
    offset += uint32_t((t.data.size() + 3) & ~size_t{3});
  }
  for (const Tag& t : tags) {
    d.insert(d.end(), t.data.begin(), t.data.end());
    while (d.size() % 4) d.push_back(0);
  }
  return d;
}

// The colorants of sRGB (D50-adapted, as in ICC profiles) and its white.
const double kRed[3] = {0.4361, 0.2225, 0.0139}, kGreen[3] = {0.3851, 0.7169, 0.0971},
             kBlue[3] = {0.1431, 0.0606, 0.7141}, kWhite[3] = {0.9642, 1.0, 0.8249};

// A 16-bit lookup table equal to the matrix profile: the input tables are
// the given curve, the grid holds the XYZ (u1.15) of its corners and the
// output tables are linear.
Bytes LutTag(const uint16_t* curve, int points, bool wide) {
  Bytes d = {'m', 'f', 't', BYTE(wide ? '2' : '1'), 0, 0, 0, 0, 3, 3, BYTE(points), 0};
  // An identity matrix: entries 0, 4 and 8 are the diagonal. It ends at byte 48, where the wide
  // form puts its two table entry counts.
  for (int i = 0; i < 9; ++i) PutS15(d, i % 4 == 0 ? 1.0 : 0.0);
  if (wide) {
    Put16(d, 256);
    Put16(d, 2);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) Put16(d, curve[i]);
  } else {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) d.push_back(BYTE(curve[i] >> 8));
  }
  for (int i = 0; i < points; ++i)
    for (int j = 0; j < points; ++j)
      for (int k = 0; k < points; ++k) {
        // Red varies slowest and blue fastest, the order in which an ICC lookup table stores its
        // grid.
        double rgb[3] = {i / double(points - 1), j / double(points - 1), k / double(points - 1)};
        for (int o = 0; o < 3; ++o) {
          double xyz = kRed[o] * rgb[0] + kGreen[o] * rgb[1] + kBlue[o] * rgb[2];
          // The engine scales by white / D50, so divide that out here.
          const double d50[3] = {0.9642, 1.0, 0.8294};
          xyz = xyz * d50[o] / kWhite[o];
          // 1.0 is stored as 32768 in the wide form. The narrow form keeps only the upper byte's
          // scale, so 1.0 becomes 128.
          if (wide) Put16(d, uint32_t(std::lround(xyz * 32768)));
          else d.push_back(BYTE(std::lround(xyz * 32768 / 256)));
        }
      }
  for (int c = 0; c < 3; ++c) {
    if (wide) {
      Put16(d, 0);
      Put16(d, 65535);
    } else {
      for (int i = 0; i < 256; ++i) d.push_back(BYTE(i));
    }
  }
  return d;
}

std::vector<Tag> MatrixTags() {
  Bytes trc = CurveTag({0x0233}, 1);  // gamma 2.2
  return {{"wtpt", XyzTag(kWhite[0], kWhite[1], kWhite[2])},
          {"rXYZ", XyzTag(kRed[0], kRed[1], kRed[2])},
          {"gXYZ", XyzTag(kGreen[0], kGreen[1], kGreen[2])},
          {"bXYZ", XyzTag(kBlue[0], kBlue[1], kBlue[2])},
          {"rTRC", trc}, {"gTRC", trc}, {"bTRC", trc}};
}

TEST(IccProfile, ScannerLookupTableAgreesWithTheMatrix) {
  ColorTable matrix;
  ASSERT_EQ(LoadIccProfile(&matrix, WriteTemp(BuildProfile("mntr", "XYZ ", MatrixTags())).c_str()), 0);
  ASSERT_EQ(matrix.kind, 0);
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "mft2" : "mft1");
    auto tags = MatrixTags();
    // The grid's input tables are the curves the matrix table has just computed, so the matrix
    // must be loaded first. Both paths then linearize alike and differ only in the grid's own
    // precision.
    tags.push_back({"A2B0", LutTag(matrix.curves[0], 9, wide)});
    ColorTable grid;
    // A scanner builds its grid even though the colorant tags are there.
    ASSERT_EQ(LoadIccProfile(&grid, WriteTemp(BuildProfile("scnr", "XYZ ", tags)).c_str()), 0);
    ASSERT_EQ(grid.kind, 1);
    ASSERT_EQ(grid.grid.size(), kGridValues);
    // The same profile as a monitor takes the matrix.
    ColorTable monitor;
    ASSERT_EQ(LoadIccProfile(&monitor, WriteTemp(BuildProfile("mntr", "XYZ ", tags)).c_str()), 0);
    EXPECT_EQ(monitor.kind, 0);
    for (int r = 64; r < 256; r += 48)
      for (int g = 64; g < 256; g += 48)
        for (int b = 64; b < 256; b += 48) {
          auto a = Convert(matrix, r, g, b), c = Convert(grid, r, g, b);
          // The grid quantizes its XYZ to 12 bits before the steep dark end
          // of the output encoding: dark components differ most.
          for (int o = 0; o < 3; ++o) EXPECT_NEAR(a[o], c[o], 10) << r << "," << g << "," << b;
        }
    EXPECT_EQ(FreeColorTable(&grid), 0);
    EXPECT_EQ(grid.kind, -1);
    EXPECT_TRUE(grid.grid.empty());
  }
}

TEST(IccProfile, DamagedTagsFailCleanly) {
  uint16_t linear[256];
  for (int i = 0; i < 256; ++i) linear[i] = uint16_t(i * 257);
  Bytes lut = LutTag(linear, 5, true);
  // The input tables begin at byte 52, so 200 bytes end inside the first of them.
  Bytes cut(lut.begin(), lut.begin() + 200);
  Bytes bigGrid = lut;
  // Byte 8 holds the input channels, byte 10 the grid points and byte 48 the high half of the
  // input entry count. Each copy damages one field and leaves the rest valid, so a refusal points
  // to that field.
  bigGrid[10] = 200;  // more grid points than allowed and than the tag holds
  Bytes twoChannels = lut;
  twoChannels[8] = 2;
  Bytes manyEntries = lut;
  manyEntries[48] = 0xFF;  // 65,280 input entries
  struct Case { const char* what; std::vector<Tag> tags; const char* cls; int rc; };
  std::vector<Case> cases = {
      {"lookup table shorter than it declares", {{"wtpt", XyzTag(0.96, 1, 0.82)}, {"A2B0", cut}}, "scnr", -7},
      {"too many grid points", {{"wtpt", XyzTag(0.96, 1, 0.82)}, {"A2B0", bigGrid}}, "scnr", -7},
      {"two input channels", {{"wtpt", XyzTag(0.96, 1, 0.82)}, {"A2B0", twoChannels}}, "scnr", -7},
      {"too many table entries", {{"wtpt", XyzTag(0.96, 1, 0.82)}, {"A2B0", manyEntries}}, "scnr", -7},
      {"zero white point", {{"wtpt", XyzTag(0, 0, 0)}, {"A2B0", lut}}, "scnr", -7},
      {"lookup table without white point", {{"A2B0", lut}}, "scnr", -7},
      {"short colorant tag", {{"wtpt", Bytes(12, 0)}, {"A2B0", lut}}, "scnr", -7},
  };
  auto zeroRow = MatrixTags();
  // The indexes follow the order in MatrixTags: 1 to 3 are the colorants, 4 is the red curve, and
  // the last entry is the blue curve. Reordering that list would change what these cases test.
  zeroRow[1].data = XyzTag(0, 0, 0);
  zeroRow[2].data = XyzTag(0, 0, 0);
  zeroRow[3].data = XyzTag(0, 0, 0);
  cases.push_back({"colorants summing to zero", zeroRow, "mntr", -7});
  auto missing = MatrixTags();
  missing.pop_back();
  cases.push_back({"no blue curve", missing, "mntr", -7});
  auto lying = MatrixTags();
  lying[4].data = CurveTag({1, 2, 3}, 100000);
  cases.push_back({"curve longer than its tag", lying, "mntr", -7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorTable table;
    EXPECT_EQ(LoadIccProfile(&table, WriteTemp(BuildProfile(c.cls, "XYZ ", c.tags)).c_str()), c.rc);
    EXPECT_EQ(table.kind, -1);
  }
  // A tag that points past the end of the file is a read error.
  Bytes beyond = BuildProfile("mntr", "XYZ ", MatrixTags());
  beyond[132 + 4] = 0x10;  // first tag's offset + 256 MiB
  ColorTable table;
  EXPECT_EQ(LoadIccProfile(&table, WriteTemp(beyond).c_str()), -3);
}

// --- matrix helpers ------------------------------------------------------------

TEST(Adaptation, TargetWhiteIsLeftAloneAndLabWhiteIsTheWhite) {
  // D65 as the white point: the adaptation reduces to XYZ to sRGB, which maps
  // D65 to (1, 1, 1).
  double m[3][3];
  const double xt = 0.3127035830618893, yt = 0.32902313032606195;
  ASSERT_TRUE(colour_engine::BuildAdaptationMatrix(xt / yt, 1.0, (1 - xt - yt) / yt, m));
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(m[r][0] * xt / yt + m[r][1] + m[r][2] * (1 - xt - yt) / yt, 1.0, 2e-3);
  // A white of zero would mean dividing by zero, so it has to be refused.
  EXPECT_FALSE(colour_engine::BuildAdaptationMatrix(0, 0, 0, m));
  double xyz[3];
  colour_engine::LabToXyz(100, 0, 0, 0.9642, 1.0, 0.8294, xyz);
  EXPECT_NEAR(xyz[0], 0.9642, 1e-9);
  EXPECT_NEAR(xyz[1], 1.0, 1e-9);
  EXPECT_NEAR(xyz[2], 0.8294, 1e-9);
  // A lightness below 8 lies on the straight part of the Lab curve, where Y is L / 903.29 and not
  // a cube. At L = 4 that is about 0.00443, while L = 100 above uses the cubic part.
  colour_engine::LabToXyz(4, 0, 0, 1, 1, 1, xyz);
  EXPECT_NEAR(xyz[1], 4 / 903.29, 1e-12);
}

}  // namespace
