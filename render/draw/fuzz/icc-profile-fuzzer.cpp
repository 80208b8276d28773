// libFuzzer target: the input as an ICC profile file, loaded into a colour
// table and applied to a row of pixels. Every read must stay inside the
// file and its tags; a refused profile must leave the table empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "colour/colour-engine.h"
#include "kemaro/fuzzing.h"

namespace {
std::string path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Inside the scratch root, which goes with the run.
  path = (kemaro::fuzzing::use_scratch_root() / "icc-profile-fuzzer.icc").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kemaro::fuzzing::write_file(path, std::span(data, size));
  ColorTable table;
  int rc = LoadIccProfile(&table, path.c_str());
  if (rc != 0 && table.kind != -1) {
    std::fprintf(stderr, "icc profile fuzzer: refused profile left a table\n");
    std::abort();
  }
  BYTE row[256 * 3];
  for (int i = 0; i < 256 * 3; ++i) row[i] = BYTE(i * 7);
  ApplyColorTable(&table, row, row, 256);
  FreeColorTable(&table);
  return 0;
}
