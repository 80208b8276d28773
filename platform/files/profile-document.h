// An INI file as lines, read the way the profile functions read it and
// written back with every line it did not change left as it was (comments,
// blank lines, spacing, line ends).
//
//   [Section]        a section; the name is trimmed, matched without case
//   key = value      an entry; key and value trimmed
//   word             an entry without a value (listed as a key, value "")
//   ; text           a comment: never read, kept on writing
// Entries before the first section belong to no section and are never read.
// When a section or a key appears twice, the first one counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemaro::platform {

class ProfileDocument {
 public:
  static ProfileDocument parse(std::u16string_view text);
  std::u16string text() const;

  std::vector<std::u16string> section_names() const;
  bool has_section(std::u16string_view section) const;
  // Key names of the section, in file order, each once.
  std::vector<std::u16string> key_names(std::u16string_view section) const;
  // The trimmed value of the first matching key, quotes still on.
  std::optional<std::u16string> value(std::u16string_view section, std::u16string_view key) const;
  // "key=value" for every entry of the section (a key alone for entries
  // without a value), in file order.
  std::vector<std::u16string> section_lines(std::u16string_view section) const;

  void set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  void remove_key(std::u16string_view section, std::u16string_view key);
  void remove_section(std::u16string_view section);

 private:
  enum class Kind { blank, comment, section, entry };
  struct Line {
    std::u16string raw;
    std::u16string ending;  // "\r\n", "\n", "\r", or "" for a last line without one
    Kind kind = Kind::blank;
    std::u16string name;    // section or key name
    std::u16string value;
    bool has_value = false;
  };
  static Line classify(std::u16string raw, std::u16string ending);
  // Index of the first header of the section, or npos.
  size_t find_section(std::u16string_view section) const;
  // One past the last line that belongs to the section starting at `header`.
  size_t section_end(size_t header) const;
  size_t find_key(size_t header, std::u16string_view key) const;
  void ensure_last_line_ended();

  std::vector<Line> lines_;
};

// Value with matching surrounding quotes (" or ') taken off.
std::u16string strip_quotes(std::u16string value);

}  // namespace kemaro::platform
