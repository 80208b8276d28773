/*
 * Finds the Linux file that a Windows library name stands for. The last component is first
 * normalised by windows_file_name() and turned into candidate names. These are looked for in the
 * one directory the name gives or, for a bare name, in each search directory in turn. The
 * directory ranks above the candidate: a foo.dll in an earlier directory beats a foo.so in a later
 * one.
 */
#include "modules/module-search.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/utf.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string_view last_component(std::u16string_view name) {
  size_t at = name.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? name : name.substr(at + 1);
}

bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && equal_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// The Linux file names that stand for a Windows file name, in the order
// they are tried.
std::vector<std::u16string> file_candidates(std::u16string_view windows_name) {
  // The suffix is matched in any case, so "Foo.DLL" gives "Foo.so" and then "Foo.DLL".
  if (ends_with_nocase(windows_name, u".dll")) {
    std::u16string stem(windows_name.substr(0, windows_name.size() - 4));
    return {stem + u".so", std::u16string(windows_name)};
  }
  return {std::u16string(windows_name)};
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Exact spellings of all names are tried before the directory is listed. An exact match on a later
// name thus beats an earlier name that differs in case: with FOO.so and foo.dll present, "foo.dll"
// finds foo.dll.
std::optional<fs::path> find_in_directory(const fs::path& directory, const std::vector<std::u16string>& names) {
  for (const auto& name : names) {
    fs::path exact = directory / to_utf8(name);
    if (is_file(exact)) return exact;
  }
  // The entries that match each name, in the directory's order; the first
  // that is a file wins, names in their order.
  std::vector<std::vector<std::string>> matches(names.size());
  bool listed = for_each_entry_name(directory, [&](std::string_view entry) {
    for (size_t i = 0; i < names.size(); ++i)
      if (equal_nocase_utf8(entry, names[i])) matches[i].emplace_back(entry);
  });
  if (!listed) return std::nullopt;
  for (const auto& found : matches)
    for (const auto& entry : found)
      if (is_file(directory / entry)) return directory / entry;
  return std::nullopt;
}

// Built anew for each search, so a changed environment or directory mapping takes effect at once.
// Windows directories that cannot be mapped are left out, and KEMARO_DLL_PATH comes last.
std::vector<fs::path> search_directories() {
  std::vector<fs::path> directories;
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) directories.push_back(program.parent_path());
  for (const char16_t* windows : {u"C:\\WINDOWS\\system32", u"C:\\WINDOWS\\system", u"C:\\WINDOWS", u"."}) {
    if (auto mapped = map_windows_path(std::u16string_view(windows))) directories.push_back(*mapped);
  }
  if (const char* extra = std::getenv("KEMARO_DLL_PATH")) {
    std::string_view list(extra);
    while (!list.empty()) {
      size_t colon = list.find(':');
      std::string_view entry = list.substr(0, colon);
      if (!entry.empty()) directories.emplace_back(entry);
      // Empty entries are dropped, so "/a::/b" gives /a and /b. The npos case needs its own
      // branch: npos + 1 wraps to 0, and the list would never get shorter.
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
  }
  return directories;
}

}  // namespace

// A drive prefix counts even without a separator, so "c:name" has a directory and skips the search
// list.
bool has_directory(std::u16string_view name) {
  for (char16_t c : name)
    if (is_separator(c)) return true;
  return name.size() >= 2 && name[1] == u':';
}

// "foo" becomes "foo.dll", "foo." becomes "foo", and "foo.drv" stays as it is. Blanks go before
// the dot is tested, so "foo. " also ends as "foo". The result can be empty, as for a name that
// ends in a separator, and the caller must check for that.
std::u16string windows_file_name(std::u16string_view name) {
  std::u16string_view file = last_component(name);
  if (file.size() >= 2 && file[1] == u':' && !has_directory(file.substr(2))) file = file.substr(2);
  // Trailing blanks never count; a trailing dot means "no extension".
  while (!file.empty() && file.back() == u' ') file.remove_suffix(1);
  if (!file.empty() && file.back() == u'.') {
    while (!file.empty() && file.back() == u'.') file.remove_suffix(1);
    return std::u16string(file);
  }
  if (file.find(u'.') == std::u16string_view::npos && !file.empty()) return std::u16string(file) + u".dll";
  return std::u16string(file);
}

// The way back from the first candidate of file_candidates(): "foo.so" is reported as "foo.dll",
// and other names are kept.
std::u16string module_windows_name(const fs::path& file) {
  std::u16string name = to_utf16(file.filename().string());
  if (ends_with_nocase(name, u".so")) name = name.substr(0, name.size() - 3) + u".dll";
  return name;
}

std::optional<fs::path> find_library_file(std::u16string_view name) {
  std::u16string file = windows_file_name(name);
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  auto candidates = file_candidates(file);
  if (has_directory(name)) {
    size_t at = name.find_last_of(u"\\/");
    // Drops the separator before the file name, except at a root, where it is the whole directory:
    // "\foo.dll" gives "\".
    std::u16string directory;
    if (at == std::u16string_view::npos)
      directory = std::u16string(name.substr(0, 2)) + u".";  // "c:name": the drive's current directory
    else if (at == 0)
      directory = std::u16string(name.substr(0, 1));
    else
      directory = std::u16string(name.substr(0, at));
    // "c:\foo.dll" was cut to "c:", which would mean the drive's current directory, so the root's
    // backslash is put back. "c:foo.dll" gave "c:." above, three characters long, and is not
    // touched.
    if (directory.size() == 2 && directory[1] == u':') directory += u'\\';
    auto mapped = map_windows_path(std::u16string_view(directory));
    if (!mapped) return std::nullopt;
    if (auto found = find_in_directory(*mapped, candidates)) return found;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  for (const auto& directory : search_directories())
    if (auto found = find_in_directory(directory, candidates)) return found;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return std::nullopt;
}

}  // namespace kemaro::platform
