// Makes the photograph the example page scripts print: a landscape at
// sunset (a sky from deep blue to orange, the sun with its glow, three
// ranges of hills, a lake that mirrors them, and a fine grain), drawn pixel
// by pixel and written as a PNG. The same picture every time.
//
//   make-picture OUTPUT.png [WIDTH HEIGHT]
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The top of a range of hills at x (0 to 1), as a height from 0 to 1.
double Ridge(double x, double base, double amplitude, double phase) {
  return base + amplitude * (0.55 * std::sin(6.1 * x + phase) + 0.3 * std::sin(13.7 * x + 2 * phase) +
                             0.15 * std::sin(31.3 * x + 3 * phase));
}

Rgb Scene(double x, double y, double horizon) {
  const Rgb zenith{0.10, 0.16, 0.42}, glow{0.98, 0.62, 0.30}, sunColour{1.0, 0.93, 0.70};
  Rgb colour = Mix(zenith, glow, std::pow(y / horizon, 1.8));
  // The sun, low over the hills, with a soft halo.
  const double sx = 0.68, sy = horizon * 0.72;
  const double d = std::hypot((x - sx) * 1.5, y - sy);
  colour = Mix(colour, sunColour, std::exp(-d * d / 0.004) + 0.35 * std::exp(-d / 0.08));
  if (d < 0.045) colour = sunColour;
  // Ranges of hills, farther ones paler.
  const struct {
    double base, amplitude, phase;
    Rgb colour;
  } ranges[] = {{0.30, 0.06, 0.4, {0.45, 0.33, 0.45}}, {0.22, 0.05, 1.9, {0.27, 0.22, 0.33}},
                {0.12, 0.04, 3.1, {0.12, 0.14, 0.17}}};
  for (const auto& range : ranges)
    if (horizon - y < Ridge(x, range.base, range.amplitude, range.phase) * horizon) colour = range.colour;
  return colour;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make-picture OUTPUT.png [WIDTH HEIGHT]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[2]) : 1200, height = argc == 4 ? std::atoi(argv[3]) : 800;
  if (width < 16 || height < 16 || width > 8000 || height > 8000) {
    std::fprintf(stderr, "make-picture: a size from 16 to 8000 pixels\n");
    return 2;
  }
  std::vector<unsigned char> rows(size_t(width) * size_t(height) * 3);
  const double horizon = 0.68;  // of the height, from the top
  unsigned seed = 12345;
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const double x = double(px) / width, y = double(py) / height;
      Rgb c;
      if (y < horizon) {
        c = Scene(x, y, horizon);
      } else {
        // The lake: the scene mirrored, rippled and darkened towards us.
        const double depth = (y - horizon) / (1 - horizon);
        const double ripple = 0.004 * std::sin(py * 0.9 + std::sin(px * 0.05) * 3);
        const double mirrored = std::max(0.0, horizon - (y - horizon) * 1.3);
        c = Mix(Scene(x + ripple, mirrored, horizon), Rgb{0.05, 0.08, 0.15}, 0.25 + 0.5 * depth);
      }
      seed = seed * 1103515245u + 12345u;
      const double grain = (double((seed >> 16) & 0xFF) / 255.0 - 0.5) * 0.05;
      unsigned char* p = &rows[(size_t(py) * size_t(width) + size_t(px)) * 3];
      p[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r + grain, 0.0, 1.0) * 255));
      p[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g + grain, 0.0, 1.0) * 255));
      p[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b + grain, 0.0, 1.0) * 255));
    }
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "make-picture: the PNG could not be written\n");
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return 1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int py = 0; py < height; ++py) png_write_row(png, &rows[size_t(py) * size_t(width) * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0 ? 0 : 1;
}
