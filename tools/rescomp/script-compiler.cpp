/*
 * Turns the text of a resource script into a list of binary resource items plus the list of files
 * that were read. The whole script is tokenized first, then a recursive descent parser walks the
 * tokens one statement at a time, with a cursor that moves only forward. Dialogs, bitmaps, icons
 * and raw data become items as soon as their statement is parsed, while strings are gathered by
 * language and turned into items after the last statement. A LANGUAGE statement changes the
 * language of the statements after it, so the order of statements matters.
 */
#include "script-compiler.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "core/utf.h"
#include "resource-builders.h"
#include "script-lexer.h"
#include "script-names.h"

namespace fs = std::filesystem;
using kemaro::platform::ResourceId;
using kemaro::platform::ResourceItem;

namespace rescomp {
namespace {

// The standard Windows resource type numbers. They are written into the output as type ids, so
// they cannot be renumbered.
constexpr uint16_t kBitmap = 2, kIcon = 3, kDialog = 5, kString = 6, kRcData = 10, kGroupIcon = 14;

// Only the token's side is upper-cased, so the word passed in must already be in capitals: "begin"
// in a script matches "BEGIN" here. A quoted string never matches, which lets a resource be called
// "LANGUAGE" if it is put in quotes.
bool keyword(const Token& token, std::string_view word) {
  if (token.kind != TokenKind::Name || token.text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(token.text[i])) != word[i]) return false;
  return true;
}

// One object compiles one script. The cursor, the current language, the icon counter and the
// gathered strings all carry over from one statement to the next.
class Compiler {
 public:
  Compiler(const fs::path& script, const std::vector<fs::path>& include_dirs)
      : script_(script), include_dirs_(include_dirs) {}

  // Call this once per object, because the result is moved out at the end. The script itself is
  // the first entry in the inputs, ahead of the files it names.
  Compiled run() {
    std::ifstream in(script_, std::ios::binary);
    if (!in) throw std::runtime_error(script_.string() + ": cannot open");
    std::stringstream text;
    text << in.rdbuf();
    result_.inputs.push_back(script_);
    tokens_ = tokenize(text.str());
    while (peek().kind != TokenKind::End) statement();
    // Strings wait until here because several STRINGTABLE statements may add to the same language,
    // and a block can only be built once its strings are all known.
    for (const auto& [language, strings] : strings_)
      for (auto& [block, bytes] : string_blocks(strings)) add(ResourceId{kString}, ResourceId{block}, language, bytes, {});
    return std::move(result_);
  }

 private:
  // ---- tokens ----
  const Token& peek(size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
  // The End token is never stepped over, so peek() stays valid however often this is called. The
  // returned reference also stays valid, since the token list does not change while parsing;
  // callers keep such references to report places later.
  const Token& next() {
    const Token& token = peek();
    if (at_ < tokens_.size() - 1) ++at_;
    return token;
  }
  [[noreturn]] void error(const Token& token, const std::string& message) const {
    throw ScriptError(token.line, token.column, message);
  }
  bool accept_punct(std::string_view mark) {
    if (peek().kind == TokenKind::Punct && peek().text == mark) {
      next();
      return true;
    }
    return false;
  }
  // Commas between fields are optional: a missing one is not an error.
  void comma() { accept_punct(","); }
  bool accept_keyword(std::string_view word) {
    if (keyword(peek(), word)) {
      next();
      return true;
    }
    return false;
  }
  // Braces and BEGIN/END are interchangeable, and the opening mark is not remembered, so a block
  // opened with '{' may be closed with END.
  bool block_open() { return accept_punct("{") || accept_keyword("BEGIN"); }
  bool block_close() { return accept_punct("}") || accept_keyword("END"); }
  void expect_block_open() {
    if (!block_open()) error(peek(), "expected '{' or BEGIN");
  }
  std::u16string string_value() {
    const Token& token = next();
    if (token.kind != TokenKind::String && token.kind != TokenKind::WideString) error(token, "expected a string");
    return kemaro::platform::to_utf16(token.text);
  }

  // ---- expressions: numbers and named constants joined by |, NOT clears ----
  int64_t primary() {
    const Token& token = next();
    if (token.kind == TokenKind::Number) return token.number;
    if (token.kind == TokenKind::Punct && token.text == "(") {
      int64_t value = expression();
      if (!accept_punct(")")) error(peek(), "expected ')'");
      return value;
    }
    if (token.kind == TokenKind::Name)
      if (auto value = named_constant(token.text)) return *value;
    error(token, token.kind == TokenKind::Name ? "unknown constant " + token.text : "expected a number");
  }
  // Terms apply strictly from left to right. WS_CAPTION | NOT WS_BORDER gives 0x00C00000 with
  // 0x00800000 cleared, which is 0x00400000. A leading NOT clears bits from 0 and leaves 0, and a
  // later term can set a bit again that an earlier NOT cleared.
  int64_t expression() {
    int64_t value = 0;
    bool first = true;
    do {
      bool negate = accept_keyword("NOT");
      int64_t term = primary();
      if (negate)
        value &= ~term;
      else if (first)
        value = term;
      else
        value |= term;
      first = false;
    } while (accept_punct("|"));
    return value;
  }
  // The place is taken before the expression is parsed, so the error points at its first token and
  // not at what follows it.
  int64_t ranged(int64_t low, int64_t high, const char* what) {
    const Token& place = peek();
    int64_t value = expression();
    if (value < low || value > high) error(place, std::string(what) + " out of range");
    return value;
  }
  // Accepts both the signed and the unsigned reading of 32 bits, so -1 and 0xFFFFFFFF give the
  // same value.
  uint32_t dword_value() { return static_cast<uint32_t>(ranged(-0x80000000LL, 0xFFFFFFFFLL, "value")); }
  int16_t coordinate() { return static_cast<int16_t>(ranged(-32768, 32767, "coordinate")); }

  // ---- names, files, languages ----
  ResourceId name_or_id(const char* what) {
    const Token& token = next();
    if (token.kind == TokenKind::Number) {
      if (token.number < 0 || token.number > 0xFFFF) error(token, std::string(what) + " number out of range");
      return ResourceId{static_cast<uint16_t>(token.number)};
    }
    if (token.kind == TokenKind::Name || token.kind == TokenKind::String) {
      std::u16string text = kemaro::platform::to_utf16(token.text);
      if (text.empty()) error(token, std::string("empty ") + what);
      // A quoted "#123" means the number 123, as in the Windows resource functions. At most five
      // digits are let through, so stoul cannot overflow, and the 0xFFFF limit is then checked on
      // the result.
      if (text[0] == u'#') {
        auto digits = token.text.substr(1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(digits) > 0xFFFF)
          error(token, std::string("bad ") + what + " " + token.text);
        return ResourceId{static_cast<uint16_t>(std::stoul(digits))};
      }
      if (text.size() > 0x7FFF) error(token, std::string(what) + " too long");
      // Windows keeps names in upper case; the loader compares them without
      // regard to case in any script.
      for (auto& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      return ResourceId{std::move(text)};
    }
    error(token, std::string("expected a ") + what);
  }
  // A relative name is tried beside the script first, then in the include directories in the order
  // given; an absolute name is tried only as it stands. The file found is recorded as an input, so
  // each statement that reads a file should get its path here.
  fs::path input_file() {
    const Token& token = peek();
    fs::path name = kemaro::platform::to_utf8(string_value());
    std::vector<fs::path> places{name.is_absolute() ? name : script_.parent_path() / name};
    if (!name.is_absolute())
      for (const auto& dir : include_dirs_) places.push_back(dir / name);
    for (const auto& place : places) {
      // With an error code, a place that cannot be examined counts as not found and the search
      // goes on, where the other overload would throw.
      std::error_code ec;
      if (fs::is_regular_file(place, ec)) {
        result_.inputs.push_back(place);
        return place;
      }
    }
    error(token, "file not found: " + name.string());
  }
  // LANGUAGE primary, sub (both needed, as MAKELANGID takes them) or one LANGID.
  uint16_t language_value() {
    const Token& place = peek();
    int64_t first = ranged(0, 0xFFFF, "language");
    if (!accept_punct(",")) return static_cast<uint16_t>(first);
    int64_t sub = ranged(0, 0x3F, "sublanguage");
    if (first > 0x3FF) error(place, "primary language out of range");
    return static_cast<uint16_t>((sub << 10) | first);
  }

  // ---- output ----
  void add(ResourceId type, ResourceId name, uint16_t language, Bytes data, const Token& place) {
    for (const auto& item : result_.items)
      if (item.type == type && item.name == name && item.language == language)
        throw ScriptError(place.line, place.column, "resource defined twice");
    result_.items.push_back(ResourceItem{std::move(type), std::move(name), language, std::move(data)});
  }
  // Gives faults from reading or converting a file the place of the statement. ScriptError derives
  // from std::runtime_error, so it has to be caught first; otherwise the second handler would
  // replace its own, more exact place.
  template <typename Build>
  Bytes from_file(const Token& place, Build build) {
    try {
      return build();
    } catch (const ScriptError&) {
      throw;
    } catch (const std::exception& fault) {
      throw ScriptError(place.line, place.column, fault.what());
    }
  }

  // ---- statements ----
  void statement() {
    const Token& start = peek();
    if (accept_keyword("LANGUAGE")) {
      language_ = language_value();
      return;
    }
    if (accept_keyword("STRINGTABLE")) return string_table();
    ResourceId name = name_or_id("resource name");
    const Token& type = peek();
    if (accept_keyword("DIALOG")) return dialog(name, false, start);
    if (accept_keyword("DIALOGEX")) return dialog(name, true, start);
    if (accept_keyword("BITMAP")) return bitmap(name, start);
    if (accept_keyword("ICON")) return icon(name, start);
    if (accept_keyword("RCDATA")) return raw(ResourceId{kRcData}, name, start);
    if (type.kind == TokenKind::End) error(type, "expected a resource type");
    return raw(name_or_id("resource type"), name, start);
  }

  void string_table() {
    // A LANGUAGE clause inside the table affects this table only; the script's current language is
    // left alone.
    uint16_t language = language_;
    if (accept_keyword("LANGUAGE")) language = language_value();
    expect_block_open();
    auto& strings = strings_[language];
    while (!block_close()) {
      const Token& place = peek();
      if (place.kind == TokenKind::End) error(place, "string table not closed");
      auto id = static_cast<uint16_t>(ranged(0, 0xFFFF, "string id"));
      comma();
      std::u16string text = string_value();
      // Ids must be unique within a language across all its tables, not just within one table.
      if (!strings.emplace(id, std::move(text)).second) error(place, "string " + std::to_string(id) + " defined twice");
    }
  }

  // Parses position and size, then options in any order up to the opening brace, then the
  // controls. A repeated option replaces the earlier value; STYLE lines are not merged.
  void dialog(const ResourceId& name, bool extended, const Token& start) {
    Dialog d;
    d.extended = extended;
    d.x = coordinate();
    comma();
    d.y = coordinate();
    comma();
    d.cx = coordinate();
    comma();
    d.cy = coordinate();
    if (extended && accept_punct(",")) d.help_id = dword_value();
    uint16_t language = language_;
    while (!block_open()) {
      const Token& option = peek();
      if (accept_keyword("CAPTION")) {
        d.caption = string_value();
      } else if (accept_keyword("STYLE")) {
        d.style = dword_value();
      } else if (accept_keyword("EXSTYLE")) {
        d.ex_style = dword_value();
      } else if (accept_keyword("FONT")) {
        d.has_font = true;
        d.point_size = static_cast<uint16_t>(ranged(0, 0xFFFF, "point size"));
        comma();
        d.face = string_value();
        // A comma after the face name commits the script to all three further values: weight,
        // italic and charset.
        if (accept_punct(",")) {
          if (!extended) error(option, "weight, italic and charset need DIALOGEX");
          d.weight = static_cast<uint16_t>(ranged(0, 1000, "weight"));
          comma();
          d.italic = static_cast<uint8_t>(ranged(0, 1, "italic"));
          comma();
          d.charset = static_cast<uint8_t>(ranged(0, 255, "charset"));
        }
      } else if (accept_keyword("MENU")) {
        d.menu = ordinal_or_text(name_or_id("menu"));
      } else if (accept_keyword("CLASS")) {
        d.window_class = ordinal_or_text(name_or_id("class"));
      } else if (accept_keyword("LANGUAGE")) {
        language = language_value();
      } else {
        error(option, "expected a dialog option or '{'");
      }
    }
    // The end of the script is caught here too, as the End token is not CONTROL.
    while (!block_close()) {
      const Token& place = peek();
      if (!accept_keyword("CONTROL")) error(place, "expected CONTROL or '}'");
      d.controls.push_back(control(extended));
    }
    // A dialog template holds its number of controls in 16 bits.
    if (d.controls.size() > 0xFFFF) error(start, "too many controls");
    add(ResourceId{kDialog}, name, language, dialog_bytes(d), start);
  }

  static NameOrOrdinal ordinal_or_text(const ResourceId& id) {
    if (const uint16_t* number = std::get_if<uint16_t>(&id)) return *number;
    return std::get<std::u16string>(id);
  }

  Control control(bool extended) {
    Control c;
    const Token& text = peek();
    // The text is either a lone number, taken as the ordinal of a resource, or a string. A named
    // constant or an expression is not accepted in this position.
    if (text.kind == TokenKind::Number) {
      next();
      if (text.number < 1 || text.number > 0xFFFF) error(text, "control text ordinal out of range");
      c.text = static_cast<uint16_t>(text.number);
    } else {
      c.text = string_value();
    }
    comma();
    const Token& id_place = peek();
    int64_t id = expression();
    // IDC_STATIC is -1, so that one negative id is allowed and becomes all ones in the width the
    // template uses: 0xFFFF for DIALOG, 0xFFFFFFFF for DIALOGEX.
    if (id < -1 || id > (extended ? 0xFFFFFFFFLL : 0xFFFFLL)) error(id_place, "control id out of range");
    c.id = id == -1 ? (extended ? 0xFFFFFFFFu : 0xFFFFu) : static_cast<uint32_t>(id);
    comma();
    c.window_class = control_class();
    comma();
    c.style = dword_value();
    comma();
    c.x = coordinate();
    comma();
    c.y = coordinate();
    comma();
    c.cx = coordinate();
    comma();
    c.cy = coordinate();
    // The last two values are optional and so are commas, so without a comma the next token
    // decides. CONTROL, END and '}' do not start a value, which is how the next control or the end
    // of the block is recognized.
    if (accept_punct(",") || starts_value()) {
      c.ex_style = dword_value();
      if (accept_punct(",") || starts_value()) {
        if (!extended) error(peek(), "a help id needs DIALOGEX");
        c.help_id = dword_value();
      }
    }
    return c;
  }

  bool starts_value() const {
    const Token& token = peek();
    return token.kind == TokenKind::Number || keyword(token, "NOT") ||
           (token.kind == TokenKind::Name && named_constant(token.text)) ||
           (token.kind == TokenKind::Punct && token.text == "(");
  }

  // The predefined classes are tried first, quoted or not, and become atoms. A bare name may then
  // be a class constant such as WC_LISTVIEW; any other text is used as the class name itself.
  NameOrOrdinal control_class() {
    const Token& token = next();
    if (token.kind != TokenKind::Name && token.kind != TokenKind::String) error(token, "expected a window class");
    if (auto atom = class_atom(token.text)) return *atom;
    if (token.kind == TokenKind::Name)
      if (auto name = named_class(token.text)) return kemaro::platform::to_utf16(*name);
    if (token.text.empty()) error(token, "empty window class");
    return kemaro::platform::to_utf16(token.text);
  }

  void bitmap(const ResourceId& name, const Token& start) {
    fs::path file = input_file();
    int bits = 0;
    // The range starts at 1, so 0 bits means that the script gave no BPP.
    if (accept_keyword("BPP")) bits = static_cast<int>(ranged(1, 8, "bits per pixel"));
    add(ResourceId{kBitmap}, name, language_, from_file(start, [&] { return bitmap_bytes(file, bits); }), start);
  }

  void icon(const ResourceId& name, const Token& start) {
    fs::path file = input_file();
    std::vector<IconImage> images;
    try {
      images = icon_images(file);
    } catch (const std::exception& fault) {
      throw ScriptError(start.line, start.column, fault.what());
    }
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < images.size(); ++i) {
      // The counter runs from 1 and wraps to 0 after 65535, so 0 marks that every id has been
      // used.
      if (next_icon_id_ == 0) error(start, "too many icon images");
      ids.push_back(next_icon_id_++);
    }
    // The group refers to its images by id, in the same order. It is built before the loop below
    // moves the image data away.
    Bytes group = group_icon(images, ids);
    for (size_t i = 0; i < images.size(); ++i)
      add(ResourceId{kIcon}, ResourceId{ids[i]}, language_, std::move(images[i].data), start);
    add(ResourceId{kGroupIcon}, name, language_, std::move(group), start);
  }

  // The body is either one quoted file name, whose bytes are taken unchanged, or a block of mixed
  // data. A wide string cannot name the file here, though it can after FILE.
  void raw(const ResourceId& type, const ResourceId& name, const Token& start) {
    if (peek().kind == TokenKind::String) {
      fs::path file = input_file();
      add(type, name, language_, from_file(start, [&] { return read_file(file); }), start);
      return;
    }
    expect_block_open();
    Bytes data;
    // The width applies to all numbers that follow until another width keyword. It has no effect
    // on strings.
    int width = 1;
    while (!block_close()) {
      const Token& token = peek();
      if (token.kind == TokenKind::End) error(token, "data block not closed");
      if (accept_punct(",")) continue;
      if (accept_keyword("BYTES")) {
        width = 1;
      } else if (accept_keyword("WORDS")) {
        width = 2;
      } else if (accept_keyword("DWORDS")) {
        width = 4;
      } else if (accept_keyword("QWORDS")) {
        width = 8;
      } else if (accept_keyword("ALIGN")) {
        // Pads with zeros, counted from the start of this resource: 5 bytes with ALIGN 4 become 8.
        // The lower limit of 1 keeps the remainder from dividing by zero.
        auto boundary = static_cast<size_t>(ranged(1, 4096, "alignment"));
        while (data.size() % boundary) data.push_back(0);
      } else if (accept_keyword("FILE")) {
        fs::path file = input_file();
        Bytes part = from_file(token, [&] { return read_file(file); });
        data.insert(data.end(), part.begin(), part.end());
      } else if (token.kind == TokenKind::String) {
        next();
        // The bytes go in as the lexer made them, with no terminating zero; a script that needs
        // one writes \0.
        data.insert(data.end(), token.text.begin(), token.text.end());
      } else if (token.kind == TokenKind::WideString) {
        for (char16_t unit : string_value()) {
          // Low byte first, as UTF-16 is stored on Windows, and again without a terminator.
          data.push_back(static_cast<uint8_t>(unit));
          data.push_back(static_cast<uint8_t>(unit >> 8));
        }
      } else {
        int64_t value = expression();
        // A number may use the signed or the unsigned range of its width, so one byte takes -128
        // to 255. Eight bytes are handled apart because shifting a 64-bit value by 64 is
        // undefined.
        int64_t low = width == 8 ? INT64_MIN : -(int64_t{1} << (8 * width - 1));
        uint64_t high = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
        if (value < low || (value > 0 && static_cast<uint64_t>(value) > high))
          error(token, "value does not fit in " + std::to_string(width) + " bytes");
        // Little-endian: 0x1234 under WORDS gives 34 12, and -1 gives FF FF.
        for (int i = 0; i < width; ++i) data.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
      }
    }
    add(type, name, language_, std::move(data), start);
  }

  fs::path script_;
  std::vector<fs::path> include_dirs_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
  // Starts as 0, the neutral language, until the script sets another.
  uint16_t language_ = 0;
  // Shared by all icons of the script, so images of different groups never get the same id.
  uint16_t next_icon_id_ = 1;
  // Language, then string id, then text. The ordered maps make the output independent of the order
  // in which tables appear.
  std::map<uint16_t, std::map<uint16_t, std::u16string>> strings_;
  Compiled result_;
};

}  // namespace

Compiled compile_script(const fs::path& script, const std::vector<fs::path>& include_dirs) {
  return Compiler(script, include_dirs).run();
}

}  // namespace rescomp
