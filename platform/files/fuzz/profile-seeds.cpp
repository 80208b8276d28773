// Seeds of the profile reader: the sample models' preset files in each
// encoding the reader knows (ANSI, UTF-8, UTF-16 of either byte order, each
// marked by its byte-order mark), and a few files of odd shape.
#include <string>

#include "kemaro/fuzzing.h"

namespace {

std::string utf16(const std::string& ascii, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    out += big_endian ? '\0' : c;
    out += big_endian ? c : '\0';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[argc - 1];
  for (int i = 1; i + 1 < argc; ++i) {
    std::string text = kemaro::fuzzing::read_file(argv[i]);
    if (text.empty()) return 1;
    std::string stem = std::filesystem::path(argv[i]).stem().string();
    kemaro::fuzzing::write_seed(dir, stem + "-ansi", text);
    kemaro::fuzzing::write_seed(dir, stem + "-utf8", "\xEF\xBB\xBF" + text);
    kemaro::fuzzing::write_seed(dir, stem + "-utf16le", utf16(text, false));
    kemaro::fuzzing::write_seed(dir, stem + "-utf16be", utf16(text, true));
  }
  kemaro::fuzzing::write_seed(dir, "shapes",
                              "top=before any section\r\n[ Spaced Name ]\r\nkey = \"quoted\" \r\nword\r\n; note\r\n"
                              "[spaced name]\rsecond=ignored\r[Numbers]\nhex=0x1F\nneg=-12\nbig=99999999999\n"
                              "[Empty]\n[Unclosed\nk=v");
  return 0;
}
