// Seeds of the dialog template parser: every RT_DIALOG resource of the
// resource modules given (containers compiled by rescomp from the scripts of
// the tree), one file each.
#include <cstdio>
#include <string>

#include "kemaro/fuzzing.h"
#include "resources/resource-format.h"
#include "win/resources.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[argc - 1];
  int written = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string bytes = kemaro::fuzzing::read_file(argv[i]);
    std::string error;
    auto resources = kemaro::platform::read_containers(
        {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()}, &error);
    if (!resources) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      return 1;
    }
    for (const auto& resource : *resources) {
      const WORD* type = std::get_if<WORD>(&resource.type);
      if (!type || *type != 5) continue;  // RT_DIALOG
      kemaro::fuzzing::write_seed(dir, "dialog-" + std::to_string(written++), resource.data);
    }
  }
  return written > 0 ? 0 : 1;
}
