// DOS device names (LPT1, COM1, PRN, ...) and the Linux nodes they are
// configured to.
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/utf.h"
#include "files/name-case.h"
#include "files/path-map.h"
#include "kemaro/platform.h"

namespace fs = std::filesystem;

namespace kemaro::platform {
namespace {

// The reserved names Windows recognises in any directory, and the device
// each stands for.
struct ReservedName {
  // The name as it must appear after upper-casing, since dos_device_name compares it exactly.
  std::u16string_view name;
  std::u16string_view device;
};

// PRN and AUX are aliases, so a port has one spelling when device_node looks it up: "prn" comes
// out as LPT1 and shares its configuration.
constexpr ReservedName kReservedNames[] = {
    {u"PRN", u"LPT1"},
    {u"AUX", u"COM1"},
    {u"NUL", u"NUL"},
    {u"CON", u"CON"},
};

// LPT1..LPT9 and COM1..COM9.
bool is_numbered_port(std::u16string_view upper) {
  // The size test comes first, so upper[3] exists when it is read; LPT0 and COM10 are both
  // refused.
  return upper.size() == 4 && (upper.substr(0, 3) == u"LPT" || upper.substr(0, 3) == u"COM") && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

// Each character outside A-Z and 0-9 becomes one underscore, so the result is a plain variable
// name; "lpt1" gives KEMARO_DEVICE_LPT1.
std::string environment_name(std::u16string_view device) {
  std::string name = "KEMARO_DEVICE_";
  for (char16_t c : upper_case(device)) {
    bool plain = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    name += plain ? static_cast<char>(c) : '_';
  }
  return name;
}

std::string trim(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  text.erase(0, start);
  // Quotes go after the outer blanks, so blanks inside the quotes survive. A lone quote is kept
  // because the pair needs two characters.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// [devices] NAME=/dev/node in devices.ini of the data root; names without
// regard to case, ';' starts a comment line. Relative nodes are taken from
// the data root.
std::optional<fs::path> configured_in_file(std::u16string_view device) {
  fs::path root = data_root();
  std::ifstream in(root / "devices.ini");
  if (!in) return std::nullopt;
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      auto close = line.find(']');
      // A header without its closing bracket ends the current section, just as a differently named
      // one does.
      in_section = close != std::string::npos && equal_nocase(to_utf16(trim(line.substr(1, close - 1))), u"devices");
      continue;
    }
    auto eq = line.find('=');
    if (!in_section || eq == std::string::npos) continue;
    if (!equal_nocase(to_utf16(trim(line.substr(0, eq))), device)) continue;
    std::string node = trim(line.substr(eq + 1));
    // The first matching line decides. An empty value ends the search as not configured, and later
    // lines for the device are not read.
    if (node.empty()) return std::nullopt;
    fs::path path(node);
    return path.is_absolute() ? path : root / path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::u16string> dos_device_name(std::u16string_view component) {
  // An extension or colon does not hide a device: "prn .log" is cut to "prn " and then "prn",
  // giving LPT1. Without either character the cut is npos and the whole component is kept.
  size_t cut = component.find_first_of(u".:");
  std::u16string_view base = component.substr(0, cut);
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  std::u16string upper = upper_case(base);
  if (is_numbered_port(upper)) return upper;
  for (const auto& reserved : kReservedNames) {
    if (upper == reserved.name) return std::u16string(reserved.device);
  }
  return std::nullopt;
}

std::optional<fs::path> device_node(std::u16string_view name) {
  // The environment wins over devices.ini, and an empty variable counts as unset. NUL falls back
  // to /dev/null last, so it too can be redirected.
  if (const char* env = std::getenv(environment_name(name).c_str()); env && *env) return fs::path(env);
  if (auto node = configured_in_file(name)) return node;
  if (equal_nocase(name, u"NUL")) return fs::path("/dev/null");
  return std::nullopt;
}

}  // namespace kemaro::platform
