// Windows path -> Linux path, and back. See path-map.h for the rules.
#include "files/path-map.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/utf.h"
#include "files/name-case.h"
#include "kemaro/platform.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

// The drive letter that stands for the whole Linux file system.
constexpr char16_t kLinuxDrive = u'z';

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

char16_t lower_letter(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The parts are views into `path`, which must outlive them. Empty parts are dropped, so "a\\b\"
// gives "a" and "b"; the loop runs one step past the end to close the last part.
std::vector<std::u16string_view> split_components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows drops trailing dots and blanks from a name ("foo." is "foo").
std::u16string_view trim_component(std::u16string_view name) {
  // Without this test both names would be trimmed to nothing, and `..` would no longer climb.
  if (name == u"." || name == u"..") return name;
  while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
  // May be empty: "..." loses all its characters, and parse_windows_path then skips it.
  return name;
}

// Takes a single component. Separators are not looked for, because split_components has already
// removed them.
bool valid_name(std::u16string_view name) {
  for (char16_t c : name) {
    if (c < 0x20) return false;
    switch (c) {
      case u'<': case u'>': case u'"': case u'|': case u'?': case u'*': case u':':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::optional<MappedPath> fail(DWORD error) {
  SetLastError(error);
  return std::nullopt;
}

// location_below compares paths by their text alone, so the root has to be absolute and free of
// `.` and `..` before it gets there.
fs::path absolute_root() {
  std::error_code ec;
  fs::path root = fs::absolute(data_root(), ec);
  return root.lexically_normal();
}

fs::path current_directory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // With no readable current directory, relative paths start at "/", which locate puts on the
  // Linux drive.
  return ec ? fs::path("/") : cwd;
}

// Where a Linux path lies: on a drive of the data root (letter and the
// components below the drive root) or, when it lies on none, on the Linux
// drive with all its components.
struct Location {
  char16_t drive;
  std::vector<std::u16string> components;
};

// Skips the root "/", "." and the empty last element that a trailing slash leaves when a path is
// iterated.
std::vector<std::u16string> components_of(const fs::path& relative) {
  std::vector<std::u16string> out;
  for (const auto& part : relative) {
    std::string name = part.string();
    if (name.empty() || name == "." || name == "/") continue;
    out.push_back(to_utf16(name));
  }
  return out;
}

// Works on the text of the paths. With root /r, /r/drive_c/A/b gives "drive_c/A/b", hence drive c
// with A and b. A path outside the root starts with "..", and the root itself gives "."; both
// yield nullopt.
std::optional<Location> location_below(const fs::path& path, const fs::path& root) {
  fs::path rel = path.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  auto it = rel.begin();
  std::string first = it->string();
  if (first.size() != 7 || first.compare(0, 6, "drive_") != 0) return std::nullopt;
  char16_t letter = static_cast<char16_t>(static_cast<unsigned char>(first[6]));
  // Only lower-case letters count, the form drive_root builds. `z` is left out because it stands
  // for the Linux root and has no directory in the data root.
  if (letter < u'a' || letter > u'y') return std::nullopt;
  Location where{letter, {}};
  for (++it; it != rel.end(); ++it) {
    std::string name = it->string();
    if (!name.empty() && name != ".") where.components.push_back(to_utf16(name));
  }
  return where;
}

// The textual comparison comes first, so a path already written below the root keeps the names it
// was given, even where a component is a link.
Location locate(const fs::path& linux_path) {
  std::error_code ec;
  fs::path path = fs::absolute(linux_path, ec).lexically_normal();
  fs::path root = absolute_root();
  if (auto where = location_below(path, root)) return *where;
  // The data root or the path may pass through symbolic links (/tmp on some
  // systems): compare the resolved forms too.
  fs::path real_root = fs::weakly_canonical(root, ec);
  fs::path real_path = fs::weakly_canonical(path, ec);
  if (!ec) {
    if (auto where = location_below(real_path, real_root)) return *where;
  }
  // Built from the unresolved path, so links outside the data root keep their own names in the
  // Windows form.
  return Location{kLinuxDrive, components_of(path.relative_path())};
}

// The existing entry of `dir` whose name equals `name` without regard to
// case; the exact name wins, then the first match in byte order.
std::optional<std::string> match_entry(const fs::path& dir, std::u16string_view name) {
  // Trying the exact name first spares listing the directory. symlink_status does not follow
  // links, so a dangling link still counts as an existing entry.
  std::string exact = to_utf8(name);
  std::error_code ec;
  if (fs::symlink_status(dir / exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::optional<std::string> best;
  for_each_entry_name(dir, [&](std::string_view entry) {
    if (!equal_nocase_utf8(entry, name)) return;
    // Taking the smallest name makes the choice independent of listing order: with "Foo" and "FOO"
    // present, "foo" finds "FOO". The view lasts only for this call, hence the copy.
    if (!best || entry < *best) best = std::string(entry);
  });
  return best;
}

// Takes the on-disk spelling as far as the path exists and the caller's spelling after that. If
// only DEBUG_LOG exists, debug_log\New\x becomes DEBUG_LOG/New/x, so a file about to be created
// keeps the name asked for.
fs::path join_matching_case(fs::path base, const std::vector<std::u16string>& components) {
  bool resolving = true;
  for (const auto& name : components) {
    if (resolving) {
      if (auto entry = match_entry(base, name)) {
        base /= *entry;
        continue;
      }
      // Nothing can exist below a missing component, so the remaining names are joined without
      // further lookups.
      resolving = false;
    }
    base /= to_utf8(name);
  }
  return base;
}

std::optional<MappedPath> map_device(std::u16string name) {
  auto node = device_node(name);
  if (!node) return fail(ERROR_FILE_NOT_FOUND);
  return MappedPath{*node, true, std::move(name)};
}

// A Windows path taken apart, before it meets the file system.
struct ParsedPath {
  enum class Kind { posix, device, drive } kind = Kind::drive;
  std::u16string text;  // the POSIX path or the device name
  char16_t drive = u'c';
  std::vector<std::u16string> components;
  bool trailing_separator = false;
};

std::optional<ParsedPath> parse_failure(DWORD error) {
  SetLastError(error);
  return std::nullopt;
}

// `\\.\NAME` and `\\?\NAME`: the device namespace.
std::optional<ParsedPath> parse_device_namespace(std::u16string_view rest) {
  if (rest.empty()) return parse_failure(ERROR_PATH_NOT_FOUND);
  ParsedPath parsed;
  parsed.kind = ParsedPath::Kind::device;
  // Only a lone component becomes a canonical DOS name; a longer one such as pipe\lpt1 is kept
  // whole, as "PIPE\LPT1".
  if (auto dos = dos_device_name(rest); dos && split_components(rest).size() == 1) {
    parsed.text = *dos;
  } else {
    parsed.text = upper_case(rest);
    // `rest` is not empty and upper_case keeps the length, so back() has a character to read.
    if (parsed.text.back() == u':') parsed.text.pop_back();
  }
  return parsed;
}

// Decides the kind of path from its first characters, then reduces a drive path to a letter and
// clean components. The order matters: the `\\?\` and `\\.\` prefixes must be recognised before
// the test for two leading separators, which would refuse them as UNC paths. The file system is
// asked only for the current directory.
std::optional<ParsedPath> parse_windows_path(std::u16string_view path) {
  if (path.empty()) return parse_failure(ERROR_PATH_NOT_FOUND);

  // POSIX absolute paths are how Linux tools and tests hand real paths in.
  if (path[0] == u'/') {
    // Any path starting with '/' ends here, "//server/share" included, so the prefix and UNC tests
    // below meet only a leading backslash.
    ParsedPath parsed;
    parsed.kind = ParsedPath::Kind::posix;
    parsed.text = path;
    return parsed;
  }

  // \\?\ and \\.\ prefixes: a drive path behind them, or the device namespace.
  std::u16string_view rest = path;
  bool prefixed = false;
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == u'?' || path[2] == u'.') &&
      is_separator(path[3])) {
    rest = path.substr(4);
    prefixed = true;
    // "\\?\C:\x" and "\\?\C:" go on as drive paths, while "\\.\C:x" is left to the device
    // namespace.
    bool drive_follows = rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == u':' &&
                         (rest.size() == 2 || is_separator(rest[2]));
    if (!drive_follows) {
      // The separator test lets a device whose name merely begins with these letters, such as
      // "UNCLE", through.
      if (rest.size() >= 3 && equal_nocase(rest.substr(0, 3), u"UNC") && (rest.size() == 3 || is_separator(rest[3])))
        return parse_failure(ERROR_BAD_NETPATH);
      return parse_device_namespace(rest);
    }
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return parse_failure(ERROR_BAD_NETPATH);
  }

  // Where the path starts; `..` may not climb above the drive's root.
  ParsedPath parsed;
  // `rest` has at least one character here, since an empty path and a bare prefix have already
  // returned; rest[0] below relies on that.
  std::u16string_view tail = rest;
  // A lambda, so that only paths which depend on the current directory pay for locating it.
  auto cwd = [] { return locate(current_directory()); };

  if (rest.size() >= 2 && rest[1] == u':') {
    if (!is_ascii_letter(rest[0])) return parse_failure(ERROR_INVALID_NAME);
    parsed.drive = lower_letter(rest[0]);
    tail = rest.substr(2);
    // "c:name" is relative to the current directory when that lies on c:.
    if (!(tail.size() && is_separator(tail[0]))) {
      // From C:\work, "c:a" is C:\work\a; from a directory on another drive the components stay
      // empty and it is C:\a.
      Location here = cwd();
      if (here.drive == parsed.drive) parsed.components = std::move(here.components);
    }
  } else if (is_separator(rest[0])) {
    char16_t drive = cwd().drive;
    parsed.drive = drive == kLinuxDrive ? u'c' : drive;
  } else {
    Location here = cwd();
    parsed.drive = here.drive;
    // The current directory's components go in first, so a leading `..` removes its last one.
    parsed.components = std::move(here.components);
  }

  auto parts = split_components(tail);
  // Looks at the last component before any is validated, so "c:\x\PRN.txt" is a device whatever
  // the directories are called. A prefix turns this off, and "\\?\c:\x\PRN.txt" names a file.
  if (!prefixed && !parts.empty()) {
    if (auto device = dos_device_name(parts.back())) {
      ParsedPath dev;
      dev.kind = ParsedPath::Kind::device;
      dev.text = *device;
      return dev;
    }
  }
  for (auto raw : parts) {
    auto name = trim_component(raw);
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      // In "c:\a\..\..\b" the first `..` removes "a", and the second finds the list empty and is
      // refused.
      if (parsed.components.empty()) return parse_failure(ERROR_ACCESS_DENIED);
      parsed.components.pop_back();
      continue;
    }
    if (!valid_name(name)) return parse_failure(ERROR_INVALID_NAME);
    parsed.components.emplace_back(name);
  }
  // A bare root does not count, because full_windows_path already writes "C:\" and would otherwise
  // add a second backslash.
  parsed.trailing_separator = !tail.empty() && is_separator(tail.back()) && !parsed.components.empty();
  return parsed;
}

}  // namespace

std::optional<fs::path> drive_root(char16_t letter) {
  if (!is_ascii_letter(letter)) return std::nullopt;
  letter = lower_letter(letter);
  if (letter == kLinuxDrive) return fs::path("/");
  fs::path root = absolute_root() / (std::string("drive_") + static_cast<char>(letter));
  std::error_code ec;
  // Only c: is created on demand; other letters yield a path that may not exist. The error code is
  // not looked at, so the path is returned even if creation fails.
  if (letter == u'c') fs::create_directories(root, ec);
  return root;
}

// The view given to `visit` points into the directory stream's own entry, so a visitor that keeps
// a name must copy it.
bool for_each_entry_name(const fs::path& dir, const std::function<void(std::string_view)>& visit) {
  DIR* stream = opendir(dir.c_str());
  if (!stream) return false;
  while (const dirent* entry = readdir(stream)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    visit(name);
  }
  closedir(stream);
  return true;
}

std::optional<MappedPath> resolve_windows_path(std::u16string_view path) {
  auto parsed = parse_windows_path(path);
  if (!parsed) return std::nullopt;
  switch (parsed->kind) {
    case ParsedPath::Kind::posix:
      // No case matching and no removal of `..` here: the text is used as it stands.
      return MappedPath{fs::path(to_utf8(parsed->text)), false, {}};
    case ParsedPath::Kind::device:
      return map_device(std::move(parsed->text));
    case ParsedPath::Kind::drive:
      break;
  }
  // The dereference relies on parse_windows_path and locate yielding only letters as drives, the
  // one thing drive_root refuses.
  return MappedPath{join_matching_case(*drive_root(parsed->drive), parsed->components), false, {}};
}

std::optional<std::u16string> full_windows_path(std::u16string_view path) {
  auto parsed = parse_windows_path(path);
  if (!parsed) return std::nullopt;
  switch (parsed->kind) {
    case ParsedPath::Kind::posix:
      return to_windows_path(fs::path(to_utf8(parsed->text)).lexically_normal());
    case ParsedPath::Kind::device:
      return u"\\\\.\\" + parsed->text;
    case ParsedPath::Kind::drive:
      break;
  }
  std::u16string out;
  // The parsed drive is lower case, and 32 is the ASCII distance to upper case: 'c' (0x63) gives
  // 'C' (0x43).
  out += static_cast<char16_t>(parsed->drive - 32);
  out += u":\\";
  for (size_t i = 0; i < parsed->components.size(); ++i) {
    if (i) out += u'\\';
    out += parsed->components[i];
  }
  if (parsed->trailing_separator) out += u'\\';
  return out;
}

// Drops the device flag; a caller that must tell a device node from a file needs
// resolve_windows_path.
std::optional<fs::path> map_windows_path(std::u16string_view path) {
  auto mapped = resolve_windows_path(path);
  if (!mapped) return std::nullopt;
  return std::move(mapped->path);
}

std::optional<fs::path> map_windows_path(std::string_view utf8_path) { return map_windows_path(to_utf16(utf8_path)); }

std::u16string to_windows_path(const fs::path& path) {
  // An empty path stands for the current directory.
  Location where = locate(path.empty() ? current_directory() : path);
  std::u16string out;
  out += static_cast<char16_t>(where.drive - 32);
  out += u":\\";
  for (size_t i = 0; i < where.components.size(); ++i) {
    if (i) out += u'\\';
    out += where.components[i];
  }
  return out;
}

}  // namespace kemaro::platform
