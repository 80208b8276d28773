// dddc: compiles a model description (YAML) into the model database file
// and its partner file.
//
//   dddc [-o DIRECTORY] [--file-version N] DESCRIPTION.yaml
//
// --file-version writes both files with that file version instead of the
// description's, leaving out the fields the version does not have (the
// same model at several versions, as tests of the version gates need).
//
// A fault in the description is reported as "FILE:LINE:COLUMN: error: WHAT"
// and nothing is written (exit status 1).
#include "dddc.h"

#include <iostream>
#include <optional>

int main(int argc, char** argv) {
  std::string directory;
  std::string description;
  std::optional<uint32_t> fileVersion;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      directory = argv[++i];
    } else if (arg == "--file-version" && i + 1 < argc) {
      fileVersion = static_cast<uint32_t>(std::stoul(argv[++i], nullptr, 0));
    } else if (arg == "-h" || arg == "--help") {
      std::cout << "usage: dddc [-o DIRECTORY] [--file-version N] DESCRIPTION.yaml\n";
      return 0;
    } else if (description.empty() && !arg.empty() && arg[0] != '-') {
      description = arg;
    } else {
      std::cerr << "dddc: unexpected argument \"" << arg << "\"\nusage: dddc [-o DIRECTORY] [--file-version N] DESCRIPTION.yaml\n";
      return 2;
    }
  }
  if (description.empty()) {
    std::cerr << "usage: dddc [-o DIRECTORY] [--file-version N] DESCRIPTION.yaml\n";
    return 2;
  }
  try {
    dddc::CompiledModel model = dddc::CompileDescription(description, fileVersion);
    dddc::WriteModel(model, directory);
  } catch (const dddc::DescriptionError& e) {
    std::cerr << description;
    if (e.line > 0) {
      std::cerr << ':' << e.line << ':' << e.column;
    }
    std::cerr << ": error: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "dddc: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
