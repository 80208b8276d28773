/*
 * Gives a fuzz process one scratch data root and reads and writes whole files for it. The first
 * use_scratch_root call makes the directory, points the platform and the environment at it and
 * registers its removal; later calls return the same path. Seed files go through write_file, so a
 * seed that cannot be written ends the process.
 */
#include "kemaro/fuzzing.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "kemaro/platform.h"

namespace kemaro::fuzzing {
namespace {

std::filesystem::path root;

void remove_root() {
  // The error code overload keeps a failed removal from throwing while the process exits.
  std::error_code ec;
  if (!root.empty()) std::filesystem::remove_all(root, ec);
}

}  // namespace

std::filesystem::path use_scratch_root() {
  if (!root.empty()) return root;
  std::string pattern = (std::filesystem::temp_directory_path() / "kemaro-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real path from here on.
  if (!mkdtemp(pattern.data())) std::abort();
  root = pattern;
  setenv("KEMARO_ROOT", pattern.c_str(), 1);
  kemaro::platform::set_data_root(root);
  std::atexit(remove_root);
  return root;
}

std::filesystem::path scratch_root() { return root; }

void write_file(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, because buffered bytes may fail only when they are flushed.
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzzing: cannot write %s\n", file.c_str());
    std::abort();
  }
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_seed(const std::filesystem::path& dir, std::string_view name, std::span<const uint8_t> bytes) {
  write_file(dir / name, bytes);
}

void write_seed(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  write_file(dir / name, bytes);
}

}  // namespace kemaro::fuzzing
