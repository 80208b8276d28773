// The whole printing path, timed: a fixed set of pages (empty pages, a page
// of 2,000 lines and rectangles, a page of vector art, a page of patterns,
// a page of text, a full-page photograph, four pages of 4,000 glyphs of
// body text and a page of mixed text sizes)
// printed with kemaro-print's code through a printer DC of the sample
// printer into a file, reported as ms per page and bytes per page; the
// photograph also with the image compressions of setting 330 (delta row,
// JPEG). In the
// same run the same pages are written as one PDF with cairo and converted
// with Ghostscript's pxlcolor device (the PCL XL path a Linux user has
// today); our time and bytes are reported as ratios to it.
//
//   print_bench [rounds]        (default 3; each figure is the median)
//
// The program works in a data root of its own (removed at the end); the
// sample printer's driver files come from the build's bin directory.
// Without gs on the PATH the Ghostscript columns stay empty.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "kemaro/platform.h"
#include "print-job.h"
#include "print-settings.h"
#include "sample-printer.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kemaro::print;

namespace {

// A4's printable area of the sample model, in millimetres.
constexpr double kWidthMm = 201.6, kHeightMm = 288.6;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A small generator of repeatable numbers.
struct Random {
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
};

// One kind of page: its script (the photograph's is empty: its picture is
// drawn directly).
struct PageSet {
  std::string name;
  int pages = 1;
  Script script;
  const Picture* picture = nullptr;
  const DEVMODEW* devmode = nullptr;  // settings of its own, else the common ones
};

// The common DEVMODE with the image compression (setting 330: 0 none, 1
// run-length and delta row, 2 JPEG) of a page set's own.
std::vector<BYTE> WithImageCompression(const DEVMODEW* common, int value) {
  std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(common),
                            reinterpret_cast<const BYTE*>(common) + FULL_SETTINGS_BUFFER_BYTES);
  std::vector<BYTE> printerData(PRINTER_DATA_BLOCK_BYTES, 0);
  auto* dm = reinterpret_cast<PDEVMODEW>(devmode.data());
  WORD type = 0;
  DWORD length = 0;
  BYTE slot[8] = {};
  if (DeviceDataGetValue(330, dm, printerData.data(), &type, &length, slot) != DEVICE_DATA_OK ||
      SetSettingAs(dm, printerData.data(), 330, type, value) != 0) {
    std::fprintf(stderr, "print_bench: setting 330 cannot be written\n");
    std::exit(1);
  }
  return devmode;
}

Script ReadOrDie(const std::string& text) {
  std::string error;
  auto script = ReadPageScript(text, error);
  if (!script) {
    std::fprintf(stderr, "print_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return *script;
}

std::string Colour(Random& random) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>(random.Next() * 255), static_cast<int>(random.Next() * 255),
                static_cast<int>(random.Next() * 255));
  return text;
}

std::string LinesAndRectangles() {
  Random random;
  std::string text = "page\n";
  char line[160];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(line, sizeof line, "pen %.2f %s\nline %.1f %.1f %.1f %.1f\n", 0.1 + random.Next() * 0.5,
                  Colour(random).c_str(), random.Next() * kWidthMm, random.Next() * kHeightMm, random.Next() * kWidthMm,
                  random.Next() * kHeightMm);
    text += line;
    const double x = random.Next() * (kWidthMm - 20), y = random.Next() * (kHeightMm - 20);
    std::snprintf(line, sizeof line, "brush %s\nrect %.1f %.1f %.1f %.1f\n", Colour(random).c_str(), x, y,
                  x + 2 + random.Next() * 18, y + 2 + random.Next() * 18);
    text += line;
  }
  return text;
}

// Vector art: filled and stroked polygons, Bézier curves, ellipses and
// rounded rectangles, with dashed and wide pens.
std::string VectorArt() {
  Random random;
  std::string text = "page\n";
  char line[512];
  const char* styles[] = {"solid", "dash", "dot", "dashdot"};
  for (int i = 0; i < 300; ++i) {
    const double x = random.Next() * (kWidthMm - 40), y = random.Next() * (kHeightMm - 40);
    const double w = 5 + random.Next() * 35, h = 5 + random.Next() * 35;
    std::snprintf(line, sizeof line, "pen %.2f %s %s\nbrush %s\n", 0.1 + random.Next() * 1.5, Colour(random).c_str(),
                  styles[i % 4], i % 3 == 0 ? "none" : Colour(random).c_str());
    text += line;
    switch (i % 5) {
      case 0:
        std::snprintf(line, sizeof line, "polygon %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", x, y, x + w, y + h / 3,
                      x + w / 2, y + h, x + w / 4, y + h / 2, x + w / 3, y + h / 5);
        break;
      case 1:
        std::snprintf(line, sizeof line, "bezier %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", x,
                      y, x + w, y - h / 2, x + w, y + h, x + w / 2, y + h / 2, x, y + h, x - w / 3, y + h / 2, x, y);
        break;
      case 2:
        std::snprintf(line, sizeof line, "ellipse %.1f %.1f %.1f %.1f\n", x, y, x + w, y + h);
        break;
      case 3:
        std::snprintf(line, sizeof line, "roundrect %.1f %.1f %.1f %.1f %.1f %.1f\n", x, y, x + w, y + h, w / 5, h / 5);
        break;
      default:
        std::snprintf(line, sizeof line, "polyline %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", x, y, x + w, y, x, y + h,
                      x + w, y + h);
        break;
    }
    text += line;
  }
  return text;
}

// Patterns: shapes filled with every hatch style and colour.
std::string Patterns() {
  Random random;
  std::string text = "page\npen 0.2 #000000 solid\n";
  const char* hatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
  char line[256];
  for (int row = 0; row < 14; ++row)
    for (int column = 0; column < 9; ++column) {
      const double x = 4 + column * 22, y = 4 + row * 20;
      std::snprintf(line, sizeof line, "brush hatch %s %s\n%s %.1f %.1f %.1f %.1f\n", hatches[(row + column) % 6],
                    Colour(random).c_str(), (row + column) % 2 ? "ellipse" : "rect", x, y, x + 19, y + 17);
      text += line;
    }
  return text;
}

std::string TextPage() {
  std::string text = "page\nfont \"DejaVu Sans\" 10\n";
  const char* words[] = {"printer", "page", "stream", "driver", "colour", "paper", "tray", "duplex", "job", "font"};
  Random random;
  char line[64];
  for (int row = 0; row < 62; ++row) {
    std::string sentence;
    while (sentence.size() < 100) sentence += std::string(words[static_cast<int>(random.Next() * 10)]) + " ";
    std::snprintf(line, sizeof line, "text 0 %.1f \"", 5 + row * 4.6);
    text += line + sentence + "\"\n";
  }
  return text;
}

// A page of body text: 50 lines of 80 characters (4,000 glyphs) in a serif
// font at 10 points, words from a fixed generator.
std::string BodyTextPage() {
  std::string text = "page\nfont \"DejaVu Serif\" 10\n";
  const char* words[] = {"the", "printer", "takes", "each", "page", "of", "a", "stream", "and", "its",
                         "fonts", "once", "downloaded", "glyphs", "print", "in", "colour", "on", "paper", "duplex"};
  Random random;
  char line[64];
  for (int row = 0; row < 50; ++row) {
    std::string sentence;
    while (sentence.size() < 80) sentence += std::string(words[static_cast<int>(random.Next() * 20)]) + " ";
    sentence.resize(80);
    std::snprintf(line, sizeof line, "text 0 %.1f \"", 5 + row * 5.0);
    text += line + sentence + "\"\n";
  }
  return text;
}

// A page of headings and text in mixed sizes (6 to 36 points), two faces,
// bold and regular.
std::string MixedSizesPage() {
  std::string text = "page\n";
  const int sizes[] = {36, 24, 18, 14, 12, 10, 9, 8, 7, 6};
  const char* faces[] = {"DejaVu Sans", "DejaVu Serif"};
  double y = 15;
  char line[96];
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(sizes) && y < 270; ++i) {
      std::snprintf(line, sizeof line, "font \"%s\" %d%s\n", faces[(i + round) % 2], sizes[i], i % 3 == 0 ? " bold" : "");
      text += line;
      std::snprintf(line, sizeof line, "text 0 %.1f \"", y);
      text += std::string(line) + "Mixed sizes: " + std::to_string(sizes[i]) + " points, the quick brown fox\"\n";
      y += sizes[i] * 0.3528 * 1.25 + 1;
    }
  return text;
}

// A photograph-like picture: smooth colour fields with fine grain.
Picture Photograph(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  picture.bgr.assign(picture.stride * height, 0);
  Random random;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.bgr.data() + picture.stride * y;
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double grain = (random.Next() - 0.5) * 24;
      const double r = 128 + 100 * std::sin(6 * u + 2 * v) + grain;
      const double g = 128 + 90 * std::sin(4 * v - 3 * u + 1) + grain;
      const double b = 128 + 110 * std::cos(5 * u * v + 3 * v) + grain;
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp(b, 0.0, 255.0));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g, 0.0, 255.0));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    }
  }
  return picture;
}

// Our path: one job of the set to a file. Milliseconds, and the bytes.
bool PrintSet(const PageSet& set, PrinterSettings& settings, const fs::path& file, double& ms, uintmax_t& bytes) {
  fs::remove(file);
  const auto start = Clock::now();
  PrintJob job;
  JobRequest request;
  request.printer = kemaro::sample::kPrinterName;
  request.devmode = set.devmode ? set.devmode : settings.Devmode();
  request.output = file;
  request.title = u"print_bench";
  std::string error;
  bool ok = job.Start(request, error);
  if (ok && set.picture) {
    ok = job.BeginPage(error) &&
         DrawPicture(job.dc(), *set.picture, 0, 0, job.geometry().width, job.geometry().height, error) && job.EndPage(error);
  } else if (ok) {
    ok = PrintScript(job, set.script, fs::current_path(), error);
  }
  ok = ok && job.Finish(error);
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "print_bench: %s: %s\n", set.name.c_str(), error.c_str());
    return false;
  }
  std::error_code ec;
  bytes = fs::file_size(file, ec);
  return true;
}

// The same pages drawn with cairo into a PDF (points, the printable area's
// origin at the page's top left corner).
void DrawWithCairo(cairo_t* cr, const PageSet& set) {
  const double mm = 72 / 25.4;
  if (set.picture) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, set.picture->width, set.picture->height);
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < set.picture->height; ++y) {
      const uint8_t* in = set.picture->bgr.data() + set.picture->stride * y;
      uint32_t* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
      for (int x = 0; x < set.picture->width; ++x) out[x] = (in[x * 3 + 2] << 16) | (in[x * 3 + 1] << 8) | in[x * 3];
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_scale(cr, kWidthMm * mm / set.picture->width, kHeightMm * mm / set.picture->height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    cairo_show_page(cr);
    return;
  }
  bool open = false;
  double fill[3] = {1, 1, 1}, stroke[3] = {0, 0, 0}, width = 0.2;
  bool filled = true;
  auto rgb = [](uint32_t c, double* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.0;
    out[1] = ((c >> 8) & 0xFF) / 255.0;
    out[2] = (c & 0xFF) / 255.0;
  };
  for (const Command& c : set.script.commands) {
    switch (c.kind) {
      case CommandKind::Page:
        if (open) cairo_show_page(cr);
        open = true;
        break;
      case CommandKind::Pen:
        rgb(c.color, stroke);
        width = c.numbers.empty() ? 0.2 : c.numbers[0];
        break;
      case CommandKind::Brush:
        rgb(c.color, fill);
        filled = c.brush != BrushStyle::None;
        break;
      case CommandKind::Font:
        cairo_select_font_face(cr, c.text.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, c.numbers[0]);
        break;
      case CommandKind::Line:
        cairo_set_source_rgb(cr, stroke[0], stroke[1], stroke[2]);
        cairo_set_line_width(cr, std::max(width, 0.1) * mm);
        cairo_move_to(cr, c.numbers[0] * mm, c.numbers[1] * mm);
        cairo_line_to(cr, c.numbers[2] * mm, c.numbers[3] * mm);
        cairo_stroke(cr);
        break;
      case CommandKind::Rect:
        cairo_rectangle(cr, c.numbers[0] * mm, c.numbers[1] * mm, (c.numbers[2] - c.numbers[0]) * mm,
                        (c.numbers[3] - c.numbers[1]) * mm);
        cairo_set_source_rgb(cr, fill[0], fill[1], fill[2]);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, stroke[0], stroke[1], stroke[2]);
        cairo_set_line_width(cr, std::max(width, 0.1) * mm);
        cairo_stroke(cr);
        break;
      case CommandKind::Polygon:
      case CommandKind::Polyline:
      case CommandKind::Bezier:
      case CommandKind::Ellipse:
      case CommandKind::RoundRect: {
        // Near enough for the comparison: hatches are filled solid,
        // rounded corners are square and pens are not dashed.
        const std::vector<double>& n = c.numbers;
        if (c.kind == CommandKind::Ellipse) {
          cairo_save(cr);
          cairo_translate(cr, (n[0] + n[2]) / 2 * mm, (n[1] + n[3]) / 2 * mm);
          cairo_scale(cr, std::max(1e-3, (n[2] - n[0]) / 2 * mm), std::max(1e-3, (n[3] - n[1]) / 2 * mm));
          cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
          cairo_restore(cr);
        } else if (c.kind == CommandKind::RoundRect) {
          cairo_rectangle(cr, n[0] * mm, n[1] * mm, (n[2] - n[0]) * mm, (n[3] - n[1]) * mm);
        } else {
          cairo_move_to(cr, n[0] * mm, n[1] * mm);
          if (c.kind == CommandKind::Bezier)
            for (size_t i = 2; i + 5 < n.size(); i += 6)
              cairo_curve_to(cr, n[i] * mm, n[i + 1] * mm, n[i + 2] * mm, n[i + 3] * mm, n[i + 4] * mm, n[i + 5] * mm);
          else
            for (size_t i = 2; i + 1 < n.size(); i += 2) cairo_line_to(cr, n[i] * mm, n[i + 1] * mm);
          if (c.kind == CommandKind::Polygon) cairo_close_path(cr);
        }
        if (filled && c.kind != CommandKind::Polyline && c.kind != CommandKind::Bezier) {
          cairo_set_source_rgb(cr, fill[0], fill[1], fill[2]);
          cairo_fill_preserve(cr);
        }
        cairo_set_source_rgb(cr, stroke[0], stroke[1], stroke[2]);
        cairo_set_line_width(cr, std::max(width, 0.1) * mm);
        cairo_stroke(cr);
        break;
      }
      case CommandKind::Text:
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, c.numbers[0] * mm, c.numbers[1] * mm);
        cairo_show_text(cr, c.text.c_str());
        break;
      default:
        break;
    }
  }
  if (open) cairo_show_page(cr);
}

void WritePdf(const fs::path& file, const std::vector<const PageSet*>& sets) {
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 210 * 72 / 25.4, 297 * 72 / 25.4);
  cairo_t* cr = cairo_create(surface);
  for (const PageSet* set : sets) DrawWithCairo(cr, *set);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// gs on the PATH, converting the PDF at 600 dpi with pxlcolor. Milliseconds,
// or a negative number when it could not run.
double Ghostscript(const fs::path& pdf, const fs::path& out) {
  std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pxlcolor", "-r600",
                                   "-sOutputFile=" + out.string(), pdf.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  fs::remove(out);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char pattern[] = "/tmp/print-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  setenv("KEMARO_ROOT", root.c_str(), 1);
  kemaro::platform::set_data_root(root);
  auto installed = kemaro::sample::EnsureSamplePrinter(kemaro::sample::ProgramDirectory());
  if (installed.status == kemaro::sample::SampleStatus::Failed) {
    std::fprintf(stderr, "print_bench: %s\n", installed.error.c_str());
    return 1;
  }
  PrinterSettings settings;
  std::string error;
  if (!settings.Open(kemaro::sample::kPrinterName, error) || !settings.Apply("paper", "A4", error)) {
    std::fprintf(stderr, "print_bench: %s\n", error.c_str());
    return 1;
  }
  const Picture photo = Photograph(2400, 3432);
  const std::vector<BYTE> rowCoded = WithImageCompression(settings.Devmode(), 1);
  const std::vector<BYTE> jpeg = WithImageCompression(settings.Devmode(), 2);
  std::vector<PageSet> sets(10);
  sets[0] = {"empty pages", 4, ReadOrDie("page\npage\npage\npage\n"), nullptr};
  sets[1] = {"2,000 lines and rectangles", 1, ReadOrDie(LinesAndRectangles()), nullptr};
  sets[2] = {"vector art", 1, ReadOrDie(VectorArt()), nullptr};
  sets[3] = {"patterns", 1, ReadOrDie(Patterns()), nullptr};
  sets[4] = {"a page of text", 1, ReadOrDie(TextPage()), nullptr};
  sets[5] = {"a full-page photograph", 1, Script{}, &photo};
  sets[6] = {"photograph, delta row", 1, Script{}, &photo, reinterpret_cast<const DEVMODEW*>(rowCoded.data())};
  sets[7] = {"photograph, JPEG", 1, Script{}, &photo, reinterpret_cast<const DEVMODEW*>(jpeg.data())};
  // Text in downloaded soft fonts: each page downloads its fonts again.
  sets[8] = {"4,000 glyphs of body text", 4, ReadOrDie(BodyTextPage() + BodyTextPage() + BodyTextPage() + BodyTextPage()),
             nullptr};
  sets[9] = {"mixed text sizes", 1, ReadOrDie(MixedSizesPage()), nullptr};

  std::printf("%d rounds, medians; ratios are ours / Ghostscript's\n", rounds);
  std::printf("%-28s %6s %10s %12s %10s %12s %8s %8s\n", "page set", "pages", "ms/page", "bytes/page", "gs ms/pg",
              "gs bytes/pg", "time", "bytes");
  double ourTotal = 0, gsTotal = 0;
  uintmax_t ourBytes = 0, gsBytes = 0;
  int pages = 0;
  bool gsMissing = false;
  std::vector<const PageSet*> all;
  for (const auto& set : sets) {
    std::vector<double> ours, theirs;
    uintmax_t bytes = 0, gsSize = 0;
    const fs::path pdf = root / "set.pdf", gsOut = root / "set-gs.pxl";
    WritePdf(pdf, {&set});
    for (int r = 0; r < rounds; ++r) {
      double ms = 0;
      if (!PrintSet(set, settings, root / "set.pxl", ms, bytes)) return 1;
      ours.push_back(ms);
      const double gs = Ghostscript(pdf, gsOut);
      if (gs < 0) gsMissing = true;
      else theirs.push_back(gs);
    }
    std::error_code ec;
    gsSize = gsMissing ? 0 : fs::file_size(gsOut, ec);
    const double ourMs = Median(ours), gsMs = Median(theirs);
    ourTotal += ourMs;
    gsTotal += gsMs;
    ourBytes += bytes;
    gsBytes += gsSize;
    pages += set.pages;
    all.push_back(&set);
    if (gsMissing) {
      std::printf("%-28s %6d %10.1f %12.0f\n", set.name.c_str(), set.pages, ourMs / set.pages,
                  static_cast<double>(bytes) / set.pages);
    } else {
      std::printf("%-28s %6d %10.1f %12.0f %10.1f %12.0f %8.2f %8.2f\n", set.name.c_str(), set.pages, ourMs / set.pages,
                  static_cast<double>(bytes) / set.pages, gsMs / set.pages, static_cast<double>(gsSize) / set.pages,
                  ourMs / gsMs, gsSize ? static_cast<double>(bytes) / gsSize : 0.0);
    }
  }
  // The whole set as one PDF, as an application would print it.
  const fs::path pdf = root / "all.pdf", gsOut = root / "all-gs.pxl";
  WritePdf(pdf, all);
  std::vector<double> theirs;
  for (int r = 0; r < rounds && !gsMissing; ++r) {
    const double gs = Ghostscript(pdf, gsOut);
    if (gs < 0) gsMissing = true;
    else theirs.push_back(gs);
  }
  if (gsMissing) {
    std::printf("%-28s %6d %10.1f %12.0f   (gs with pxlcolor did not run: no comparison)\n", "all, one job each", pages,
                ourTotal / pages, static_cast<double>(ourBytes) / pages);
  } else {
    std::error_code ec;
    const uintmax_t size = fs::file_size(gsOut, ec);
    const double gsMs = Median(theirs);
    std::printf("%-28s %6d %10.1f %12.0f %10.1f %12.0f %8.2f %8.2f\n", "all (gs: one PDF)", pages, ourTotal / pages,
                static_cast<double>(ourBytes) / pages, gsMs / pages, static_cast<double>(size) / pages, ourTotal / gsMs,
                size ? static_cast<double>(ourBytes) / size : 0.0);
  }
  (void)gsTotal;
  (void)gsBytes;
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
