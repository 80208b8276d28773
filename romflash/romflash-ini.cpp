// romflash-ini: turns a readable ROMFLASH.INI into the stored (scrambled)
// form the firmware update tool reads, and back: the scramble is its own
// inverse. Usage: romflash-ini <in> <out>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "config.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: romflash-ini <in> <out>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "romflash-ini: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  romflash::ScrambleBytes(bytes.data(), bytes.size());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "romflash-ini: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
