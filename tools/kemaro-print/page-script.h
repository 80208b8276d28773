// Page scripts: a small line-based format that says exactly what to draw on
// each page (docs/kemaro-print.md). The reader turns a script into commands
// and refuses anything it does not understand with the line and the reason;
// the writer gives a command back as its canonical line, which reads back
// as the same command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemaro::print {

enum class CommandKind {
  Page,       // starts a page
  Units,      // mm, pt, in or dots for the numbers that follow
  Pen,        // width colour style, or none
  Brush,      // colour, hatch style colour, or none
  Font,       // face size [bold] [italic]
  TextColor,  // colour
  Line,       // x1 y1 x2 y2
  Polyline,   // x y x y ... (2 points or more)
  Polygon,    // x y x y ... (3 points or more)
  Rect,       // x1 y1 x2 y2
  RoundRect,  // x1 y1 x2 y2 w h
  Ellipse,    // x1 y1 x2 y2
  Bezier,     // x0 y0, then 3 points per curve
  Text,       // x y "text"
  Image,      // "file" x y w h
  Clip,       // x1 y1 x2 y2, or none
};

enum class Unit { Millimetre, Point, Inch, Dot };

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, None };
enum class BrushStyle { Solid, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross, None };

struct Command {
  CommandKind kind = CommandKind::Page;
  int line = 0;                  // 1-based line of the script
  std::vector<double> numbers;   // coordinates and sizes in the current unit; pen width; font size
  std::string text;              // text, image file or font face (UTF-8)
  uint32_t color = 0;            // 0x00RRGGBB
  Unit unit = Unit::Millimetre;  // Units
  PenStyle pen = PenStyle::Solid;
  BrushStyle brush = BrushStyle::Solid;
  bool none = false;             // Clip none
  bool bold = false, italic = false;

  bool operator==(const Command&) const = default;
};

struct Script {
  std::vector<Command> commands;
  int pages = 0;  // pages the script prints
};

// Limits that keep a hostile script from asking for unbounded work.
inline constexpr size_t kMaxLineBytes = 65536;
inline constexpr size_t kMaxPoints = 16384;       // per command
inline constexpr double kMaxCoordinate = 100000;  // in any unit
inline constexpr size_t kMaxTextBytes = 4096;

// Reads a script. On a fault: nullopt and `error` "line N: what was wrong".
std::optional<Script> ReadPageScript(std::string_view text, std::string& error);

// The canonical line of a command (no line break); ReadPageScript of it
// gives the same command (but for the line number).
std::string WriteCommand(const Command& command);

}  // namespace kemaro::print
