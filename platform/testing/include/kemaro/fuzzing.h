// What the fuzz targets and their seed makers share: a scratch data root for
// the whole run, the places of the build, and writing seed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kemaro::fuzzing {

// Makes a fresh data root for this process (removed at exit) and points the
// platform and $KEMARO_ROOT at it. Call once, from LLVMFuzzerInitialize.
std::filesystem::path use_scratch_root();
std::filesystem::path scratch_root();

// The directory holding every built deliverable, program and sample model.
inline std::filesystem::path bin_dir() { return KEMARO_BIN_DIR; }
// The root of the source tree.
inline std::filesystem::path source_dir() { return KEMARO_SOURCE_DIR; }

// Writes `bytes` to `file` whole (aborts when it cannot: a fuzz run without
// its input on disk would test nothing).
void write_file(const std::filesystem::path& file, std::span<const uint8_t> bytes);
void write_file(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// A hash of an input's bytes (FNV-1a), for a target that makes a share of
// its costly calls at each input: the share follows from the bytes, so an
// input always makes the same calls and a run makes them all.
inline uint32_t input_hash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// Which of `parts` shares of its costly calls an input makes (the rest are
// made by other inputs). It leaves out the hash's low five bits, which
// choose the inputs that run a target's whole path one time in 32.
inline unsigned input_share(const uint8_t* data, size_t size, unsigned parts) {
  return (input_hash(data, size) / 32) % parts;
}

// Writes one seed `name` into the seed folder `dir`.
void write_seed(const std::filesystem::path& dir, std::string_view name, std::span<const uint8_t> bytes);
void write_seed(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

}  // namespace kemaro::fuzzing
