// Seeds of the jobstamp32 target: owner texts of the tests' kinds (plain,
// Latin-1, half-width katakana, code page 932 double-byte, spaces only, too
// long) behind a fixed head of choices (see the target's order of reading).
#include <string>

#include "kemaro/fuzzing.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[argc - 1];
  const char* texts[] = {"Administrator", "J\xf6rg M\xfcller", "\xb1\xb2\xb3", "\x83\x65\x83\x58\x83\x67",
                         "    ", "a-very-long-owner-name-beyond-thirty-two-bytes", "user@host"};
  int n = 0;
  for (const char* text : texts) {
    for (int form = 0; form < 10; form += 3) {
      // FuzzedDataProvider takes integers from the end of the input and the
      // strings from its front; the random-length strings end at "\\ ".
      std::string seed = std::string("192.0.2.7\\ PRINTHOST\\ ") + text;
      seed += std::string(1, static_cast<char>(form)) + "\x05\x00\x01\x19\x00\x40\x00\x01\x01\x01";
      kemaro::fuzzing::write_seed(dir, "owner-" + std::to_string(n++), seed);
    }
  }
  return 0;
}
