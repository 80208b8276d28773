// Writes the DIB fuzzer's seeds into the directory named by the argument:
// small DIBs of 1, 4, 8 and 24 bits per pixel, bottom-up and top-down.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Dib(LONG width, LONG height, WORD bits, DWORD colors) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biClrUsed = colors;
  const size_t table = (colors ? colors : (bits <= 8 ? 1u << bits : 0)) * 4;
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  std::vector<unsigned char> dib(sizeof header + table + stride * static_cast<size_t>(height < 0 ? -height : height));
  std::memcpy(dib.data(), &header, sizeof header);
  for (size_t i = sizeof header; i < dib.size(); ++i) dib[i] = static_cast<unsigned char>(i * 37);
  return dib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } seeds[] = {
      {"mono.dib", Dib(9, 3, 1, 0)},       {"sixteen.dib", Dib(5, 2, 4, 0)},
      {"palette.dib", Dib(4, 2, 8, 256)},  {"true-colour.dib", Dib(3, 2, 24, 0)},
      {"top-down.dib", Dib(3, -2, 32, 0)},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
  }
  return 0;
}
