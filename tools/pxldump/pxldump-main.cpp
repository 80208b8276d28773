// pxldump FILE: prints a printer job decoded, one item a line
// (docs/pxldump.md); a malformed job is refused with the offset of the fault.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "pxl-decoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pxldump FILE\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "pxldump: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    std::fprintf(stderr, "pxldump: cannot read %s\n", argv[1]);
    return 1;
  }
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (!result.ok) {
    std::fprintf(stderr, "pxldump: offset %zu: %s\n", result.error_offset, result.error.c_str());
    return 1;
  }
  return 0;
}
