/*
 * Turns INI text into a flat list of classified lines and answers queries and edits by scanning
 * that list, with no separate index of sections or keys. Parsing cuts the text at line ends and
 * classifies each piece, keeping the raw text beside the trimmed name and value. Lookups read the
 * trimmed fields, while output joins the raw ones, so an edit has to rebuild both together by
 * classifying the new line. Positions found by a search hold only until a line is inserted or
 * erased, so each operation searches afresh.
 */
#include "files/profile-document.h"

#include "files/name-case.h"

namespace kemaro::platform {
namespace {

constexpr size_t npos = std::u16string::npos;

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Only spaces and tabs go, and only at the two ends. For a text of nothing but blanks the first
// loop runs start up to end, and the result is empty.
std::u16string trim(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && is_blank(text[start])) ++start;
  while (end > start && is_blank(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

}  // namespace

// The size check keeps a lone quote whole: its front and back are the same character, and size - 2
// would wrap around. One pair is removed at most, so "a" in double quotes becomes a, while 'a"
// stays as it is.
std::u16string strip_quotes(std::u16string value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

ProfileDocument::Line ProfileDocument::classify(std::u16string raw, std::u16string ending) {
  Line line;
  line.ending = std::move(ending);
  std::u16string trimmed = trim(raw);
  // Moved only after trimming, which still needs to read the text. The untrimmed form is what gets
  // written back.
  line.raw = std::move(raw);
  if (trimmed.empty()) {
    line.kind = Kind::blank;
  } else if (trimmed[0] == u';') {
    line.kind = Kind::comment;
  } else if (trimmed[0] == u'[') {
    line.kind = Kind::section;
    size_t close = trimmed.find(u']');
    // Without a closing bracket the name runs to the end of the line, and text after the bracket
    // is ignored. For "[ab] x" close is 3, so two characters are taken from position 1.
    line.name = trim(std::u16string_view(trimmed).substr(1, close == npos ? npos : close - 1));
  } else {
    line.kind = Kind::entry;
    // The first equals sign divides the line, so "a=b=c" has the key a and the value "b=c".
    size_t eq = trimmed.find(u'=');
    if (eq == npos) {
      line.name = trimmed;
    } else {
      line.name = trim(std::u16string_view(trimmed).substr(0, eq));
      line.value = trim(std::u16string_view(trimmed).substr(eq + 1));
      line.has_value = true;
    }
  }
  return line;
}

// Text that ends with a line end yields no extra empty line, since the loop stops once start
// reaches the size. "a=1\r\n\r\nb" gives three lines: the entry, a blank one, and "b" with an
// empty ending.
ProfileDocument ProfileDocument::parse(std::u16string_view text) {
  ProfileDocument doc;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == npos) {
      doc.lines_.push_back(classify(std::u16string(text.substr(start)), u""));
      break;
    }
    // CR LF counts as one line end; a CR or LF alone also ends a line. Taking the pair as two
    // would add a blank line after every entry.
    size_t ending_size = (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
    doc.lines_.push_back(
        classify(std::u16string(text.substr(start, end - start)), std::u16string(text.substr(end, ending_size))));
    start = end + ending_size;
  }
  return doc;
}

// Gives back the parsed text exactly when nothing was edited, which update_profile relies on to
// tell whether a change altered anything.
std::u16string ProfileDocument::text() const {
  std::u16string out;
  for (const auto& line : lines_) {
    out += line.raw;
    out += line.ending;
  }
  return out;
}

// Names in the file are read without their surrounding blanks, so the
// caller's names are compared the same way: a section or key written with a
// trailing blank reads back under the name it was written with.
size_t ProfileDocument::find_section(std::u16string_view section) const {
  const std::u16string name = trim(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::section && equal_nocase(lines_[i].name, name)) return i;
  }
  return npos;
}

size_t ProfileDocument::section_end(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::section) ++i;
  return i;
}

size_t ProfileDocument::find_key(size_t header, std::u16string_view key) const {
  const std::u16string name = trim(key);
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    if (lines_[i].kind == Kind::entry && equal_nocase(lines_[i].name, name)) return i;
  }
  return npos;
}

// Names differing only in case are listed once, in the spelling that comes first in the file.
std::vector<std::u16string> ProfileDocument::section_names() const {
  std::vector<std::u16string> names;
  for (const auto& line : lines_) {
    if (line.kind != Kind::section) continue;
    bool seen = false;
    for (const auto& name : names) seen = seen || equal_nocase(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

bool ProfileDocument::has_section(std::u16string_view section) const { return find_section(section) != npos; }

std::vector<std::u16string> ProfileDocument::key_names(std::u16string_view section) const {
  std::vector<std::u16string> names;
  size_t header = find_section(section);
  if (header == npos) return names;
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    if (lines_[i].kind != Kind::entry) continue;
    bool seen = false;
    for (const auto& name : names) seen = seen || equal_nocase(name, lines_[i].name);
    if (!seen) names.push_back(lines_[i].name);
  }
  return names;
}

// An entry without an equals sign answers an empty string, not nullopt; nullopt means that the
// section or the key is absent.
std::optional<std::u16string> ProfileDocument::value(std::u16string_view section, std::u16string_view key) const {
  size_t header = find_section(section);
  if (header == npos) return std::nullopt;
  size_t at = find_key(header, key);
  if (at == npos) return std::nullopt;
  return lines_[at].value;
}

std::vector<std::u16string> ProfileDocument::section_lines(std::u16string_view section) const {
  std::vector<std::u16string> out;
  size_t header = find_section(section);
  if (header == npos) return out;
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind != Kind::entry) continue;
    // has_value keeps "word" apart from "word=", whose values are both empty.
    out.push_back(line.has_value ? line.name + u"=" + line.value : line.name);
  }
  return out;
}

void ProfileDocument::ensure_last_line_ended() {
  if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = u"\r\n";
}

void ProfileDocument::set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  std::u16string raw = std::u16string(key) + u"=" + std::u16string(value);
  size_t header = find_section(section);
  if (header == npos) {
    // Without this the new header would be joined to an unterminated last line and no longer be
    // read as a section.
    ensure_last_line_ended();
    lines_.push_back(classify(u"[" + std::u16string(section) + u"]", u"\r\n"));
    lines_.push_back(classify(raw, u"\r\n"));
    return;
  }
  size_t at = find_key(header, key);
  if (at != npos) {
    // Keep the key as the file spells it; only the value changes.
    Line& line = lines_[at];
    std::u16string ending = line.ending;
    // The line is rebuilt whole, so blanks around the key and the equals sign go: "  Key = 1" set
    // to 2 becomes "Key=2". Its own line end stays, even an empty one on the last line.
    line = classify(line.name + u"=" + std::u16string(value), ending);
    return;
  }
  // After the section's last entry, before the blank lines and comments
  // that lead into the next section.
  size_t insert = header + 1;
  // With "[A]", "x=1", a blank line and "[B]" at 0 to 3, insert ends as 2, so the new entry lands
  // before the blank line. A section without entries gets it right below the header.
  for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
    if (lines_[i].kind == Kind::entry) insert = i + 1;
  }
  if (insert == lines_.size()) ensure_last_line_ended();
  else if (insert > 0 && lines_[insert - 1].ending.empty()) lines_[insert - 1].ending = u"\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), classify(raw, u"\r\n"));
}

void ProfileDocument::remove_key(std::u16string_view section, std::u16string_view key) {
  size_t header = find_section(section);
  if (header == npos) return;
  size_t at = find_key(header, key);
  if (at != npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Takes the header and everything up to the next header, comments and blank lines included.
void ProfileDocument::remove_section(std::u16string_view section) {
  size_t header = find_section(section);
  if (header == npos) return;
  size_t end = section_end(header);
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header), lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace kemaro::platform
