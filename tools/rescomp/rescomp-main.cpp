// rescomp: compiles a resource script into a resource module file (a
// container, e.g. kemaroir.xrs) or, with --embed, into a C++ source that
// carries the container in the ".kemaro.rsrc" section of the library or
// program it is built into.
//
//   rescomp [--embed] [-I dir]... [--depfile file] -o output script
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resources/resource-format.h"
#include "script-compiler.h"
#include "script-lexer.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: rescomp [--embed] [-I dir]... [--depfile file] -o output script\n";
  return 2;
}

std::string embedded_source(const std::vector<BYTE>& container, const fs::path& script) {
  std::string out;
  out += "// Resources compiled by rescomp from " + script.filename().string() + "; generated, do not edit.\n";
  out += "// The module loader finds them in this section of the library or program.\n";
  // The array is padded to 16 bytes, so that the container of the next
  // object the linker puts into the section starts right after it, and it is
  // kept free of AddressSanitizer's red zones (clang would put them after the
  // array, inside the section, where the reader walks from one container to
  // the next; gcc leaves globals of named sections alone).
  size_t padded = (container.size() + 15) / 16 * 16;
  out += "__attribute__((section(\"" + std::string(kemaro::platform::kResourceSection) +
         "\"), used, aligned(16)))\n"
         "#if defined(__clang__)\n"
         "__attribute__((no_sanitize(\"address\")))\n"
         "#endif\n"
         "static const unsigned char kemaro_resources[" +
         std::to_string(padded) + "] = {\n";
  char hex[8];
  for (size_t i = 0; i < padded; ++i) {
    std::snprintf(hex, sizeof hex, "0x%02x,", i < container.size() ? container[i] : 0);
    out += (i % 16 == 0) ? "  " : " ";
    out += hex;
    if (i % 16 == 15 || i + 1 == padded) out += '\n';
  }
  out += "};\n";
  return out;
}

// Make-style dependencies, spaces escaped, for the build to rerun rescomp
// when the script or a picture changes.
std::string depfile_text(const fs::path& output, const std::vector<fs::path>& inputs) {
  auto escape = [](const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == ' ' || c == '#') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string out = escape(output.string()) + ":";
  for (const auto& input : inputs) out += " \\\n  " + escape(fs::absolute(input).lexically_normal().string());
  return out + "\n";
}

bool write_file(const fs::path& path, const std::string& bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  bool embed = false;
  std::vector<fs::path> include_dirs;
  fs::path output, depfile, script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--embed") {
      embed = true;
    } else if ((arg == "-o" || arg == "-I" || arg == "--depfile") && i + 1 < argc) {
      fs::path value = argv[++i];
      if (arg == "-o") output = value;
      else if (arg == "-I") include_dirs.push_back(value);
      else depfile = value;
    } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
      script = arg;
    } else {
      return usage();
    }
  }
  if (output.empty() || script.empty()) return usage();

  rescomp::Compiled compiled;
  try {
    compiled = rescomp::compile_script(script, include_dirs);
  } catch (const rescomp::ScriptError& fault) {
    std::cerr << script.string() << ":" << fault.line << ":" << fault.column << ": error: " << fault.what() << "\n";
    return 1;
  } catch (const std::exception& fault) {
    std::cerr << "rescomp: " << fault.what() << "\n";
    return 1;
  }
  std::vector<BYTE> container = kemaro::platform::build_container(compiled.items);
  std::string bytes = embed ? embedded_source(container, script) : std::string(container.begin(), container.end());
  if (!write_file(output, bytes)) {
    std::cerr << "rescomp: cannot write " << output.string() << "\n";
    return 1;
  }
  if (!depfile.empty() && !write_file(depfile, depfile_text(output, compiled.inputs))) {
    std::cerr << "rescomp: cannot write " << depfile.string() << "\n";
    return 1;
  }
  return 0;
}
