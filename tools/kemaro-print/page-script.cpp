// The page script reader and writer.
#include "page-script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kemaro::print {
namespace {

// Parses a page script line by line into commands, and writes a command back as one canonical
// line. ReadPageScript splits the text and numbers the lines, Tokenize cuts a line into words and
// quoted texts, and ReadCommand checks them and builds a Command. The helpers below throw Fault on
// bad input; ReadPageScript catches it, adds the line number and gives up the whole script.
// WriteCommand is the reverse path and shares the style tables with the reader, so what it writes
// for a command that was read must read back as an equal one.
struct Token {
  std::string text;
  bool quoted = false;
};

struct Fault {
  std::string what;
};

// 1 when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool ValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. A stray continuation byte such as 0x80,
    // or a lead of 0xF8 and above, matches no pattern and yields 0, which is refused.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!length || i + length > text.size()) return false;
    uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // The least code point that needs each length, indexed by length. C0 AF decodes to 0x2F, below
    // the 0x80 that two bytes require, so it is refused as overlong.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Splits on spaces and tabs. A blank or comment line gives no tokens, while an empty pair of
// quotes gives a quoted token with empty text. A quote only opens a quoted text at the start of a
// word; inside a bare word it is an ordinary character.
std::vector<Token> Tokenize(std::string_view line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // A line whose first word starts with '#' is a comment (colours, the
    // only other words starting with '#', never come first).
    if (c == '#' && tokens.empty()) break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // Only a quote or a backslash may be escaped, so a single backslash in a quoted file
          // name is a fault and must be doubled. Quoted writes exactly these two escapes.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) throw Fault{"a backslash in quotes takes \\\" or \\\\"};
          token.text += line[i++];
          continue;
        }
        token.text += d;
      }
      if (!closed) throw Fault{"quotes not closed"};
      // Keeps "a"b from being read as two tokens with nothing between them.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') throw Fault{"no space after the closing quote"};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') token.text += line[i++];
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Reads the whole token as a finite number within plus or minus kMaxCoordinate. std::from_chars
// ignores the locale, so the decimal sign is a point everywhere, and it takes no leading plus.
double Number(const Token& token, const char* what) {
  double value = 0;
  const char* first = token.text.data();
  const char* last = first + token.text.size();
  auto [end, error] = std::from_chars(first, last, value);
  // The end check refuses trailing text, as in 12mm, and isfinite is needed because from_chars
  // accepts inf and nan.
  if (token.quoted || error != std::errc() || end != last || !std::isfinite(value)) {
    throw Fault{std::string(what) + " is not a number: \"" + token.text + "\""};
  }
  if (std::fabs(value) > kMaxCoordinate) throw Fault{std::string(what) + " is out of range: " + token.text};
  return value;
}

struct NamedColor {
  const char* name;
  uint32_t rgb;
};
constexpr NamedColor kColors[] = {
    {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},  {"green", 0x008000}, {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF}, {"magenta", 0xFF00FF}, {"gray", 0x808080},
};

// Gives the colour as 0xRRGGBB, so #FF8000 becomes 0xFF8000. Hex digits may be of either case, but
// names must be lower case. A malformed value such as #12345G stops short of the end, falls
// through to the names and is refused there.
uint32_t Color(const Token& token) {
  const std::string& t = token.text;
  if (!token.quoted && t.size() == 7 && t[0] == '#') {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(t.data() + 1, t.data() + 7, value, 16);
    if (error == std::errc() && end == t.data() + 7) return value;
  }
  for (const auto& named : kColors) {
    if (!token.quoted && t == named.name) return named.rgb;
  }
  throw Fault{"\"" + t + "\" is not a colour (#RRGGBB, black, white, red, green, blue, yellow, cyan, magenta, gray)"};
}

struct StyleName {
  const char* name;
  int style;
};
constexpr StyleName kPenStyles[] = {{"solid", static_cast<int>(PenStyle::Solid)},
                                    {"dash", static_cast<int>(PenStyle::Dash)},
                                    {"dot", static_cast<int>(PenStyle::Dot)},
                                    {"dashdot", static_cast<int>(PenStyle::DashDot)},
                                    {"dashdotdot", static_cast<int>(PenStyle::DashDotDot)}};
constexpr StyleName kHatchStyles[] = {{"horizontal", static_cast<int>(BrushStyle::Horizontal)},
                                      {"vertical", static_cast<int>(BrushStyle::Vertical)},
                                      {"fdiagonal", static_cast<int>(BrushStyle::FDiagonal)},
                                      {"bdiagonal", static_cast<int>(BrushStyle::BDiagonal)},
                                      {"cross", static_cast<int>(BrushStyle::Cross)},
                                      {"diagcross", static_cast<int>(BrushStyle::DiagCross)}};

// Looks a word up in a style table and returns the enum value as an int, which the caller casts
// back. The array's size is deduced, so one function serves both tables, and the fault lists the
// names straight from the table.
template <size_t N>
int Style(const Token& token, const StyleName (&names)[N], const char* what) {
  for (const auto& entry : names) {
    if (!token.quoted && token.text == entry.name) return entry.style;
  }
  std::string valid;
  for (const auto& entry : names) valid += (valid.empty() ? "" : ", ") + std::string(entry.name);
  throw Fault{"\"" + token.text + "\" is not a " + what + " (" + valid + ")"};
}

// The reverse of Style. A value that is not in the table is written as the table's first name.
template <size_t N>
const char* StyleText(int style, const StyleName (&names)[N]) {
  for (const auto& entry : names) {
    if (entry.style == style) return entry.name;
  }
  return names[0].name;
}

struct Shape {
  const char* name;
  CommandKind kind;
  // ReadCommand takes 0 as the sign to apply the minimum and grouping rules for points in place of
  // an exact count.
  size_t numbers;   // fixed count, or 0 for point lists
  const char* form;
};
constexpr Shape kShapes[] = {
    {"line", CommandKind::Line, 4, "x1 y1 x2 y2"},
    {"rect", CommandKind::Rect, 4, "x1 y1 x2 y2"},
    {"roundrect", CommandKind::RoundRect, 6, "x1 y1 x2 y2 w h"},
    {"ellipse", CommandKind::Ellipse, 4, "x1 y1 x2 y2"},
    {"polyline", CommandKind::Polyline, 0, "x y x y ... (2 points or more)"},
    {"polygon", CommandKind::Polygon, 0, "x y x y ... (3 points or more)"},
    {"bezier", CommandKind::Bezier, 0, "x0 y0 then 3 points per curve"},
};

// Applied to each text a command stores. The limit counts bytes, not characters, and is written
// out in the message, so the two change together. Tabs are allowed; other bytes below 0x20 are
// refused, since Quoted has no escape for them.
std::string CheckedText(const Token& token, const char* what) {
  if (token.text.empty()) throw Fault{std::string(what) + " is empty"};
  if (token.text.size() > kMaxTextBytes) throw Fault{std::string(what) + " is longer than 4096 bytes"};
  if (!ValidUtf8(token.text)) throw Fault{std::string(what) + " is not UTF-8"};
  for (char c : token.text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') throw Fault{std::string(what) + " holds a control character"};
  }
  return token.text;
}

// Needs at least one token; ReadPageScript skips lines without any. Each branch checks the
// argument count before it indexes the tokens, and fields that a command does not use keep their
// defaults.
Command ReadCommand(const std::vector<Token>& tokens) {
  const Token& head = tokens[0];
  const std::string& name = head.text;
  const size_t args = tokens.size() - 1;
  Command command;
  // Builds the fault from the command's name and its form, for example "rect takes x1 y1 x2 y2".
  auto expect = [&](bool ok, const char* form) {
    if (!ok) throw Fault{name + " takes " + form};
  };
  if (head.quoted) throw Fault{"a line starts with a command, not a quoted text"};
  if (name == "page") {
    expect(args == 0, "nothing");
    command.kind = CommandKind::Page;
  } else if (name == "units") {
    expect(args == 1, "mm, pt, in or dots");
    command.kind = CommandKind::Units;
    const std::string& u = tokens[1].text;
    if (u == "mm") command.unit = Unit::Millimetre;
    else if (u == "pt") command.unit = Unit::Point;
    else if (u == "in") command.unit = Unit::Inch;
    else if (u == "dots") command.unit = Unit::Dot;
    else throw Fault{"\"" + u + "\" is not a unit (mm, pt, in, dots)"};
  } else if (name == "pen") {
    command.kind = CommandKind::Pen;
    if (args == 1 && tokens[1].text == "none") {
      command.pen = PenStyle::None;
    } else {
      // A width of 0 passes. Without a third argument the style stays at the default of Command.
      expect(args == 2 || args == 3, "a width, a colour and a style (solid, dash, dot, dashdot, dashdotdot), or none");
      double width = Number(tokens[1], "the pen width");
      if (width < 0) throw Fault{"the pen width is negative"};
      command.numbers.push_back(width);
      command.color = Color(tokens[2]);
      if (args == 3) command.pen = static_cast<PenStyle>(Style(tokens[3], kPenStyles, "pen style"));
    }
  } else if (name == "brush") {
    command.kind = CommandKind::Brush;
    if (args == 1 && tokens[1].text == "none") {
      command.brush = BrushStyle::None;
    } else if (args == 3 && tokens[1].text == "hatch") {
      command.brush = static_cast<BrushStyle>(Style(tokens[2], kHatchStyles, "hatch style"));
      command.color = Color(tokens[3]);
    } else {
      expect(args == 1, "a colour, hatch STYLE COLOUR, or none");
      command.color = Color(tokens[1]);
    }
  } else if (name == "font") {
    command.kind = CommandKind::Font;
    expect(args >= 2 && args <= 4, "a face, a size in points, and bold or italic");
    command.text = CheckedText(tokens[1], "the face name");
    // Counts bytes: 93 at most, so a face name of 31 three-byte characters still fits.
    if (command.text.size() > 31 * 3) throw Fault{"the face name is too long"};
    double size = Number(tokens[2], "the font size");
    if (size < 1 || size > 1000) throw Fault{"the font size must lie between 1 and 1000 points"};
    command.numbers.push_back(size);
    for (size_t i = 3; i < tokens.size(); ++i) {
      // The two words may come in either order but only once each: a second bold fails this test
      // and ends in the fault below. WriteCommand puts bold first.
      if (tokens[i].text == "bold" && !command.bold) command.bold = true;
      else if (tokens[i].text == "italic" && !command.italic) command.italic = true;
      else throw Fault{"\"" + tokens[i].text + "\" is not bold or italic"};
    }
  } else if (name == "textcolor") {
    expect(args == 1, "a colour");
    command.kind = CommandKind::TextColor;
    command.color = Color(tokens[1]);
  } else if (name == "text") {
    // The quotes are required here, so text 10 20 Hello is refused even though its count is right.
    expect(args == 3 && tokens[3].quoted, "x y \"text\"");
    command.kind = CommandKind::Text;
    command.numbers = {Number(tokens[1], "x"), Number(tokens[2], "y")};
    command.text = CheckedText(tokens[3], "the text");
  } else if (name == "image") {
    expect(args == 5, "\"file\" x y w h (w or h 0 keeps the picture's proportions)");
    command.kind = CommandKind::Image;
    command.text = CheckedText(tokens[1], "the file name");
    for (size_t i = 2; i <= 5; ++i) command.numbers.push_back(Number(tokens[i], "a coordinate"));
    // The numbers are stored as x, y, w, h, so indexes 2 and 3 are the size. 80 by 0 passes; 0 by
    // 0 leaves nothing to scale from.
    if (command.numbers[2] < 0 || command.numbers[3] < 0 || (command.numbers[2] == 0 && command.numbers[3] == 0)) {
      throw Fault{"image needs a positive width or height (the other may be 0)"};
    }
  } else if (name == "clip") {
    command.kind = CommandKind::Clip;
    if (args == 1 && tokens[1].text == "none") {
      command.none = true;
    } else {
      expect(args == 4, "x1 y1 x2 y2, or none");
      for (size_t i = 1; i <= 4; ++i) command.numbers.push_back(Number(tokens[i], "a coordinate"));
    }
  } else {
    const Shape* shape = nullptr;
    for (const auto& s : kShapes) {
      if (name == s.name) shape = &s;
    }
    if (!shape) {
      throw Fault{"unknown command \"" + name +
                  "\" (page, units, pen, brush, font, textcolor, line, polyline, polygon, rect, roundrect, ellipse, "
                  "bezier, text, image, clip)"};
    }
    command.kind = shape->kind;
    if (shape->numbers) {
      expect(args == shape->numbers, shape->form);
    } else {
      // The minimum is in numbers, two for each point: three points for a polygon, four for a
      // bezier (the start and one curve), two for a polyline.
      const size_t least = shape->kind == CommandKind::Polygon ? 6 : shape->kind == CommandKind::Bezier ? 8 : 4;
      bool ok = args % 2 == 0 && args >= least;
      // After the start point, each curve takes three more. 14 numbers are 7 points, and 6 divides
      // by 3, so they make two curves; 10 numbers are 5 points, and 4 does not.
      if (shape->kind == CommandKind::Bezier) ok = ok && (args / 2 - 1) % 3 == 0;
      expect(ok, shape->form);
      if (args / 2 > kMaxPoints) throw Fault{name + " takes at most 16384 points"};
    }
    for (size_t i = 1; i < tokens.size(); ++i) command.numbers.push_back(Number(tokens[i], "a coordinate"));
  }
  return command;
}

// Tells which commands need an open page. A new drawing command must be listed here, or it would
// not start the first page by itself; pen, font, clip and the other settings do not start one.
bool Draws(CommandKind kind) {
  switch (kind) {
    case CommandKind::Line:
    case CommandKind::Polyline:
    case CommandKind::Polygon:
    case CommandKind::Rect:
    case CommandKind::RoundRect:
    case CommandKind::Ellipse:
    case CommandKind::Bezier:
    case CommandKind::Text:
    case CommandKind::Image:
      return true;
    default:
      return false;
  }
}

// std::to_chars gives the shortest text that reads back as the same double, so 0.50 is written as
// 0.5 and no precision is lost on a round trip.
std::string Num(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Escapes just what Tokenize unescapes, so any text that CheckedText accepted comes back
// unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Pads to six digits, because Color accepts a hex colour only at exactly seven characters:
// 0x008000 gives #008000.
std::string Hex(uint32_t rgb) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buffer;
}

}  // namespace

// Stops at the first fault and returns no partial script. Empty text is a valid script with no
// commands and no pages, and error is left untouched on success.
std::optional<Script> ReadPageScript(std::string_view text, std::string& error) {
  Script script;
  int number = 0;
  bool open = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline. After the last line this passes the end of the text and stops the
    // loop, so a final newline adds no extra line.
    at = end + 1;
    // Counted before anything is skipped, so blank and comment lines keep later line numbers
    // right.
    ++number;
    // Lets files with CRLF line ends read the same as those with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    try {
      if (line.size() > kMaxLineBytes) throw Fault{"the line is longer than 65536 bytes"};
      if (line.find('\0') != std::string_view::npos) throw Fault{"a NUL byte"};
      std::vector<Token> tokens = Tokenize(line);
      if (tokens.empty()) continue;
      Command command = ReadCommand(tokens);
      command.line = number;
      if (Draws(command.kind) && !open) {
        // Drawing before the first "page" starts the first page.
        Command page;
        // Pushed with its default kind, which has to be Page, and given the line of the drawing
        // that caused it. For a pen, a line and then a page command, the result is pen, page,
        // line, page, with two pages counted.
        page.line = number;
        script.commands.push_back(page);
        ++script.pages;
      }
      if (command.kind == CommandKind::Page) ++script.pages;
      // Once set it stays set, so a page is started implicitly at most once, and not at all when
      // an explicit page comes before the first drawing.
      open = open || command.kind == CommandKind::Page || Draws(command.kind);
      script.commands.push_back(std::move(command));
    } catch (const Fault& fault) {
      error = "line " + std::to_string(number) + ": " + fault.what;
      return std::nullopt;
    }
  }
  return script;
}

// Writes one line without a newline. Colour names become hex, so pen 0.50 red dash comes out as
// pen 0.5 #FF0000 dash. The source line number is not written, so a comparison after reading back
// must set it aside.
std::string WriteCommand(const Command& c) {
  // Puts a space before each number, so the callers add none between the command word and the
  // list.
  auto numbers = [&](size_t from = 0) {
    std::string out;
    for (size_t i = from; i < c.numbers.size(); ++i) out += " " + Num(c.numbers[i]);
    return out;
  };
  switch (c.kind) {
    case CommandKind::Page:
      return "page";
    case CommandKind::Units:
      return std::string("units ") + (c.unit == Unit::Millimetre ? "mm" : c.unit == Unit::Point ? "pt" : c.unit == Unit::Inch ? "in" : "dots");
    case CommandKind::Pen:
      if (c.pen == PenStyle::None) return "pen none";
      // at() throws std::out_of_range if a pen built elsewhere has a style but no width;
      // ReadCommand stores one for each pen other than none.
      return "pen " + Num(c.numbers.at(0)) + " " + Hex(c.color) + " " + StyleText(static_cast<int>(c.pen), kPenStyles);
    case CommandKind::Brush:
      if (c.brush == BrushStyle::None) return "brush none";
      if (c.brush == BrushStyle::Solid) return "brush " + Hex(c.color);
      return std::string("brush hatch ") + StyleText(static_cast<int>(c.brush), kHatchStyles) + " " + Hex(c.color);
    case CommandKind::Font:
      return "font " + Quoted(c.text) + " " + Num(c.numbers.at(0)) + (c.bold ? " bold" : "") + (c.italic ? " italic" : "");
    case CommandKind::TextColor:
      return "textcolor " + Hex(c.color);
    case CommandKind::Line:
      return "line" + numbers();
    case CommandKind::Polyline:
      return "polyline" + numbers();
    case CommandKind::Polygon:
      return "polygon" + numbers();
    case CommandKind::Rect:
      return "rect" + numbers();
    case CommandKind::RoundRect:
      return "roundrect" + numbers();
    case CommandKind::Ellipse:
      return "ellipse" + numbers();
    case CommandKind::Bezier:
      return "bezier" + numbers();
    case CommandKind::Text:
      return "text" + numbers() + " " + Quoted(c.text);
    case CommandKind::Image:
      // The file name goes before the numbers, while text has its string last; both follow the
      // argument order that ReadCommand expects.
      return "image " + Quoted(c.text) + numbers();
    case CommandKind::Clip:
      return c.none ? "clip none" : "clip" + numbers();
  }
  return "";
}

}  // namespace kemaro::print
