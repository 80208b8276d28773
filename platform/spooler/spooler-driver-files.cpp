// Getting a driver's files into the driver directory. AddPrinterDriver names
// each file by a path (a Windows path, or a Linux path of the build tree) or
// by a bare name already in the driver directory; the file is copied into the
// version directory ...\DRIVERS\x64\3 under its own name, so that the spooler
// reports it there and LoadLibrary finds it there, whatever happens to the
// place it came from. A library built as "<name>.so" is recorded under its
// Windows name "<name>.dll", which the module loader maps back to the .so.
#include "spooler/spooler-driver-files.h"

#include <unistd.h>

#include <system_error>

#include "core/utf.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "spooler/spooler-internal.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform::spooler {
namespace {

bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && equal_nocase(text.substr(text.size() - suffix.size()), suffix);
}

std::u16string file_name_of(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string with_extension(std::u16string_view name, std::u16string_view extension) {
  size_t dot = name.find_last_of(u'.');
  std::u16string stem(dot == std::u16string_view::npos ? name : name.substr(0, dot));
  return stem + std::u16string(extension);
}

std::optional<fs::path> existing(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  return std::nullopt;
}

// The file a name stands for, trying the built library for a ".dll" name.
std::optional<fs::path> find_source(std::u16string_view source, DWORD& error) {
  std::vector<std::u16string> candidates{std::u16string(source)};
  if (ends_with_nocase(source, u".dll")) candidates.push_back(with_extension(source, u".so"));
  bool bare = source.find_first_of(u"\\/") == std::u16string_view::npos;
  for (const auto& candidate : candidates) {
    if (bare) {
      for (auto directory : {kDriverDirectory, kDriverVersionDirectory}) {
        auto mapped = map_windows_path(std::u16string(directory) + u"\\" + candidate);
        if (mapped) {
          if (auto found = existing(*mapped)) return found;
        }
      }
      continue;
    }
    auto mapped = resolve_windows_path(candidate);
    if (!mapped) {
      error = GetLastError();
      return std::nullopt;
    }
    if (mapped->device) {
      error = ERROR_INVALID_PARAMETER;
      return std::nullopt;
    }
    if (auto found = existing(mapped->path)) return found;
  }
  error = ERROR_FILE_NOT_FOUND;
  return std::nullopt;
}

// Copies beside the target and renames over it: a library that a process
// has mapped keeps its old pages instead of changing under it.
bool copy_into(const fs::path& source, const fs::path& target, DWORD& error) {
  std::error_code ec;
  if (fs::equivalent(source, target, ec)) return true;
  fs::path temporary = target;
  temporary += ".new." + std::to_string(getpid());
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    error = ERROR_CANNOT_MAKE;
    return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> driver_version_directory() {
  auto mapped = map_windows_path(kDriverVersionDirectory);
  if (!mapped) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*mapped, ec);
  if (ec) return std::nullopt;
  return mapped;
}

std::optional<fs::path> driver_top_directory() {
  auto mapped = map_windows_path(kDriverDirectory);
  if (!mapped) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*mapped, ec);
  if (ec) return std::nullopt;
  return mapped;
}

std::optional<std::u16string> install_driver_file(std::u16string_view source, DWORD& error) {
  if (source.empty()) {
    error = ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  auto found = find_source(source, error);
  if (!found) return std::nullopt;
  auto directory = driver_version_directory();
  if (!directory) {
    error = ERROR_CANNOT_MAKE;
    return std::nullopt;
  }
  if (!copy_into(*found, *directory / found->filename(), error)) return std::nullopt;
  std::u16string name = file_name_of(source);
  if (ends_with_nocase(name, u".so")) name = with_extension(name, u".dll");
  return name;
}

}  // namespace kemaro::platform::spooler
