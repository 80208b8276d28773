// The printer DC's document and pages, pictures in bands, and page scripts
// played through GDI.
#include "print-job.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "win/gdi-draw.h"
#include "win/gdi-print.h"
#include "win/gdi.h"

namespace kemaro::print {
namespace {

// Reads the thread's last error when called, so it must come straight after the failed call,
// before another call can overwrite the code.
std::string Failure(const std::string& what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

// Turns UTF-8 into the UTF-16 units that the wide GDI calls take. For example the bytes E2 82 AC
// have a three-byte lead: E2 leaves 2, adding 82 gives 0x82, and adding AC gives 0x20AC, a single
// unit.
std::u16string Wide(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = c;
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (length > 1) {
      // Strips the length bits from the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three
      // or four bytes. The bound on the loop below keeps a sequence cut off by the end of the
      // string from reading past it.
      code = c & (0x3F >> (length - 1));
      for (size_t k = 1; k < length && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    }
    i += length;
    // Code points above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits
    // into 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// COLORREF keeps red in the low byte, the reverse of the script's 0x00RRGGBB, so the channels are
// taken apart and repacked: 0xFF8000 becomes 0x000080FF.
COLORREF ColorOf(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A GDI object owned by the player, deleted once the DC no longer holds it.
struct GdiObject {
  HGDIOBJ handle = nullptr;
  ~GdiObject() {
    if (handle) DeleteObject(handle);
  }
};

// Plays a script's commands on the job's DC.
class Player {
 public:
  Player(PrintJob& job, std::filesystem::path base) : job_(job), base_(std::move(base)) {}
  // This body runs before the members are destroyed. Selecting stock objects first releases the
  // player's pen, brush and font from the DC, so that the GdiObject destructors can then delete
  // them; GDI does not free an object properly while a DC still has it selected.
  ~Player() {
    if (job_.dc()) {
      SelectObject(job_.dc(), GetStockObject(BLACK_PEN));
      SelectObject(job_.dc(), GetStockObject(WHITE_BRUSH));
      SelectObject(job_.dc(), GetStockObject(SYSTEM_FONT));
    }
  }

  // Plays the commands in order and stops at the first that fails, putting the script line in
  // front of the reason. Pages finished before the failure stay in the document, so the caller has
  // to abort the job.
  bool Run(const Script& script, std::string& error) {
    for (const Command& command : script.commands) {
      if (!Play(command, error)) {
        error = "line " + std::to_string(command.line) + ": " + error;
        return false;
      }
    }
    // No command closes the last page, so it is closed here. A script that never started a page
    // succeeds without printing.
    return !page_ || job_.EndPage(error);
  }

 private:
  // How many of the current unit make an inch. Dots have no such number and give 0, so X and Y
  // must test for Dot before they divide.
  double PerInch() const {
    switch (unit_) {
      case Unit::Millimetre:
        return 25.4;
      case Unit::Point:
        return 72;
      case Unit::Inch:
        return 1;
      case Unit::Dot:
        break;
    }
    return 0;
  }
  // Horizontal and vertical resolution can differ, hence separate X and Y. At 600 dpi, 10 mm is 10
  // * 600 / 25.4 = 236.2, rounded to 236 dots.
  int X(double v) const { return unit_ == Unit::Dot ? static_cast<int>(std::lround(v)) : static_cast<int>(std::lround(v * job_.geometry().dpiX / PerInch())); }
  int Y(double v) const { return unit_ == Unit::Dot ? static_cast<int>(std::lround(v)) : static_cast<int>(std::lround(v * job_.geometry().dpiY / PerInch())); }

  std::vector<POINT> Points(const Command& c) const {
    std::vector<POINT> points;
    for (size_t i = 0; i + 1 < c.numbers.size(); i += 2) points.push_back({X(c.numbers[i]), Y(c.numbers[i + 1])});
    return points;
  }

  // Takes ownership of the object. The new one is selected first, which pushes the former one out
  // of the DC; only then does the local `old` delete the former one as it goes out of scope.
  // Deleting before selecting would hit an object still in use.
  void Select(GdiObject& slot, HGDIOBJ object) {
    SelectObject(job_.dc(), object);
    GdiObject old;
    old.handle = slot.handle;
    slot.handle = object;
  }

  bool Drawn(BOOL ok, const char* what, std::string& error) {
    if (ok) return true;
    error = Failure(std::string("the printer DC refused ") + what);
    return false;
  }

  bool Play(const Command& c, std::string& error) {
    HDC dc = job_.dc();
    // Units, pen, brush, font, text colour and clip only change state and may come before the
    // first page; everything else needs one. Since page_ is never cleared once set, this can only
    // refuse commands ahead of the first Page.
    if (c.kind != CommandKind::Page && c.kind != CommandKind::Units && !page_ &&
        (c.kind != CommandKind::Pen && c.kind != CommandKind::Brush && c.kind != CommandKind::Font &&
         c.kind != CommandKind::TextColor && c.kind != CommandKind::Clip)) {
      error = "drawing outside a page";
      return false;
    }
    switch (c.kind) {
      case CommandKind::Page:
        // A Page command also ends the page before it, so pages never nest.
        if (page_ && !job_.EndPage(error)) return false;
        if (!job_.BeginPage(error)) return false;
        page_ = true;
        // Transparent mode leaves what lies behind the letters untouched, and the alignment makes
        // the y of a Text command the baseline instead of the top of the letters.
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        return true;
      case CommandKind::Units:
        unit_ = c.unit;
        return true;
      case CommandKind::Pen: {
        HPEN pen = nullptr;
        // The null pen is a stock object and is not owned. Once it is selected, the former pen
        // passes to `old` for deletion and the slot stays empty, so nothing is deleted twice.
        if (c.pen == PenStyle::None) {
          SelectObject(dc, GetStockObject(NULL_PEN));
          GdiObject old;
          old.handle = pen_.handle;
          pen_.handle = nullptr;
          return true;
        }
        // Indexed by the value of PenStyle, so the two orders must agree. None has no entry
        // because it returned above.
        static constexpr int kStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
        const int style = kStyles[static_cast<int>(c.pen)];
        // The width is scaled by the horizontal resolution. At 300 dpi a dashed pen of 0.05 mm
        // rounds to 1 dot and takes the CreatePen branch, while 0.5 mm becomes 6 dots and takes
        // the geometric one.
        const int width = X(c.numbers.at(0));
        if (style != PS_SOLID && width > 1) {
          // CreatePen draws the dashed styles only one pixel wide (a wider
          // pen is solid, as on Windows); a styled pen of some width is a
          // geometric pen, whose dashes grow with its width. Flat ends keep
          // the gaps open (round ones would close the dots' gaps).
          const LOGBRUSH ink{BS_SOLID, ColorOf(c.color), 0};
          pen = ExtCreatePen(PS_GEOMETRIC | static_cast<DWORD>(style) | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
                             static_cast<DWORD>(width), &ink, 0, nullptr);
        } else {
          pen = CreatePen(style, width, ColorOf(c.color));
        }
        if (!pen) return Drawn(FALSE, "the pen", error);
        Select(pen_, pen);
        return true;
      }
      case CommandKind::Brush: {
        if (c.brush == BrushStyle::None) {
          SelectObject(dc, GetStockObject(NULL_BRUSH));
          GdiObject old;
          old.handle = brush_.handle;
          brush_.handle = nullptr;
          return true;
        }
        // Follows the order of BrushStyle. The first entry only fills the place of Solid, which
        // goes to CreateSolidBrush and never reads the table.
        static constexpr int kHatches[] = {0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
        HBRUSH brush = c.brush == BrushStyle::Solid ? CreateSolidBrush(ColorOf(c.color))
                                                    : CreateHatchBrush(kHatches[static_cast<int>(c.brush)], ColorOf(c.color));
        if (!brush) return Drawn(FALSE, "the brush", error);
        Select(brush_, brush);
        return true;
      }
      case CommandKind::Font: {
        LOGFONTW font{};
        // Font sizes are points whatever Units says. A negative height asks GDI for the character
        // height without internal leading: 12 pt at 600 dpi gives -100.
        font.lfHeight = -static_cast<LONG>(std::lround(c.numbers.at(0) * job_.geometry().dpiY / 72.0));
        font.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
        font.lfItalic = c.italic ? 1 : 0;
        // lfFaceName holds 32 units; copying at most 31 keeps the terminating zero from the
        // initialisation above.
        std::u16string face = Wide(c.text).substr(0, 31);
        std::copy(face.begin(), face.end(), font.lfFaceName);
        HFONT handle = CreateFontIndirectW(&font);
        if (!handle) return Drawn(FALSE, "the font", error);
        Select(font_, handle);
        return true;
      }
      case CommandKind::TextColor:
        SetTextColor(dc, ColorOf(c.color));
        return true;
      case CommandKind::Line:
        return Drawn(MoveToEx(dc, X(c.numbers[0]), Y(c.numbers[1]), nullptr) && LineTo(dc, X(c.numbers[2]), Y(c.numbers[3])),
                     "the line", error);
      case CommandKind::Polyline: {
        auto points = Points(c);
        return Drawn(Polyline(dc, points.data(), static_cast<int>(points.size())), "the polyline", error);
      }
      case CommandKind::Polygon: {
        auto points = Points(c);
        return Drawn(Polygon(dc, points.data(), static_cast<int>(points.size())), "the polygon", error);
      }
      case CommandKind::Bezier: {
        auto points = Points(c);
        return Drawn(PolyBezier(dc, points.data(), static_cast<DWORD>(points.size())), "the Bezier curve", error);
      }
      case CommandKind::Rect:
        return Drawn(Rectangle(dc, X(c.numbers[0]), Y(c.numbers[1]), X(c.numbers[2]), Y(c.numbers[3])), "the rectangle", error);
      case CommandKind::RoundRect:
        return Drawn(RoundRect(dc, X(c.numbers[0]), Y(c.numbers[1]), X(c.numbers[2]), Y(c.numbers[3]), X(c.numbers[4]),
                               Y(c.numbers[5])),
                     "the rounded rectangle", error);
      case CommandKind::Ellipse:
        return Drawn(Ellipse(dc, X(c.numbers[0]), Y(c.numbers[1]), X(c.numbers[2]), Y(c.numbers[3])), "the ellipse", error);
      case CommandKind::Text: {
        std::u16string text = Wide(c.text);
        return Drawn(TextOutW(dc, X(c.numbers[0]), Y(c.numbers[1]), text.c_str(), static_cast<int>(text.size())), "the text",
                     error);
      }
      case CommandKind::Image: {
        std::filesystem::path file = c.text;
        // A relative image name is looked up beside the script, not in the current directory.
        if (file.is_relative()) file = base_ / file;
        auto picture = ReadPicture(file, error);
        if (!picture) return false;
        int width = X(c.numbers[2]), height = Y(c.numbers[3]);
        // A zero width or height is worked out from the other side and the picture's proportions:
        // an 800 by 600 picture with width 0 and a height of 300 dots becomes 400 wide. If both
        // are zero, both stay zero and DrawPicture draws nothing.
        if (c.numbers[2] == 0) width = static_cast<int>(std::lround(static_cast<double>(height) * picture->width / picture->height));
        if (c.numbers[3] == 0) height = static_cast<int>(std::lround(static_cast<double>(width) * picture->height / picture->width));
        return DrawPicture(dc, *picture, X(c.numbers[0]), Y(c.numbers[1]), width, height, error);
      }
      case CommandKind::Clip: {
        // A null region removes the clip, so drawing reaches the whole page again.
        if (c.none) return Drawn(SelectClipRgn(dc, nullptr) != ERROR, "the clip", error);
        HRGN region = CreateRectRgn(X(c.numbers[0]), Y(c.numbers[1]), X(c.numbers[2]), Y(c.numbers[3]));
        if (!region) return Drawn(FALSE, "the clip", error);
        const int result = SelectClipRgn(dc, region);
        // SelectClipRgn works with a copy of the region, so this one can be deleted at once.
        DeleteObject(region);
        return Drawn(result != ERROR, "the clip", error);
      }
    }
    return true;
  }

  PrintJob& job_;
  std::filesystem::path base_;
  Unit unit_ = Unit::Millimetre;
  // Whether this script has started a page; apart from PrintJob's own flag, which tells whether a
  // page is open now.
  bool page_ = false;
  GdiObject pen_, brush_, font_;
};

}  // namespace

// A job destroyed before Finish is discarded. The abort has to come first because it still needs
// the DC.
PrintJob::~PrintJob() {
  if (document_) Abort();
  if (dc_) DeleteDC(dc_);
}

// After a failure the DC may already be open; it stays in dc_ and the destructor deletes it.
// document_ is set only once StartDocW has succeeded, so a refused document is never aborted.
bool PrintJob::Start(const JobRequest& request, std::string& error) {
  dc_ = CreateDCW(nullptr, request.printer.c_str(), nullptr, request.devmode);
  if (!dc_) {
    error = Failure("cannot open a printer DC on the printer");
    return false;
  }
  geometry_.width = GetDeviceCaps(dc_, HORZRES);
  geometry_.height = GetDeviceCaps(dc_, VERTRES);
  geometry_.dpiX = GetDeviceCaps(dc_, LOGPIXELSX);
  geometry_.dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
  if (geometry_.width <= 0 || geometry_.height <= 0 || geometry_.dpiX <= 0 || geometry_.dpiY <= 0) {
    error = "the printer DC describes no printable area";
    return false;
  }
  // Kept in a local because DOCINFOW only points at the text, which must live until StartDocW
  // returns.
  std::u16string output = request.output.empty() ? std::u16string() : Wide(request.output.string());
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = request.title.c_str();
  info.lpszOutput = output.empty() ? nullptr : output.c_str();
  if (StartDocW(dc_, &info) <= 0) {
    error = Failure("the printer refused the document");
    return false;
  }
  document_ = true;
  return true;
}

bool PrintJob::BeginPage(std::string& error) {
  if (::StartPage(dc_) <= 0) {
    // pages_ counts finished pages, so the one being started is one more.
    error = Failure("the printer refused page " + std::to_string(pages_ + 1));
    return false;
  }
  page_ = true;
  return true;
}

bool PrintJob::EndPage(std::string& error) {
  // Cleared before the call, so that a page that failed to end is not ended again by Finish. The
  // count and the callback follow only on success.
  page_ = false;
  // The leading colons pick the GDI function; without them the name would find this method.
  if (::EndPage(dc_) <= 0) {
    error = Failure("page " + std::to_string(pages_ + 1) + " failed");
    return false;
  }
  ++pages_;
  if (onPage) onPage(pages_);
  return true;
}

bool PrintJob::Finish(std::string& error) {
  if (page_ && !EndPage(error)) return false;
  // Cleared before EndDoc, so a failed delivery is not followed by an abort from the destructor.
  document_ = false;
  if (::EndDoc(dc_) <= 0) {
    error = Failure("the job was not delivered");
    return false;
  }
  return true;
}

void PrintJob::Abort() {
  // The flag makes a second call harmless, as when a caller aborts and the destructor runs later.
  if (document_) AbortDoc(dc_);
  document_ = false;
  page_ = false;
}

bool DrawPicture(HDC dc, const Picture& picture, int x, int y, int width, int height, std::string& error) {
  // An empty target counts as drawn, not as a failure.
  if (width <= 0 || height <= 0) return true;
  // About 4 MiB of source rows at a time.
  const int band = std::max(1, static_cast<int>((4u << 20) / std::max<size_t>(picture.stride, 1)));
  // A picture of 2480 by 3508 with a stride of 7440 bytes gets bands of 4194304 / 7440 = 563 rows,
  // so seven bands, the last one shorter.
  for (int top = 0; top < picture.height; top += band) {
    const int rows = std::min(band, picture.height - top);
    // Band edges from the same formula, so neighbouring bands meet.
    const int y0 = y + static_cast<int>(static_cast<long long>(top) * height / picture.height);
    // Scaling those 3508 rows to 1754 dots ends the first band at 281, where the next begins. The
    // product is taken in 64 bits because rows times height can exceed an int.
    const int y1 = y + static_cast<int>(static_cast<long long>(top + rows) * height / picture.height);
    // When a picture shrinks a lot, a band can round to no dots at all; it is skipped.
    if (y1 <= y0) continue;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -rows;  // top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Each band is passed as a small bitmap of its own, starting at its first row. StretchDIBits
    // expects 24-bit rows padded to four bytes, so the stride must be that padded width.
    const uint8_t* bits = picture.bgr.data() + picture.stride * top;
    if (StretchDIBits(dc, x, y0, width, y1 - y0, 0, 0, picture.width, rows, bits, &info, DIB_RGB_COLORS, SRCCOPY) == 0) {
      error = Failure("the printer DC refused the picture");
      return false;
    }
  }
  return true;
}

bool PrintScript(PrintJob& job, const Script& script, const std::filesystem::path& baseDirectory, std::string& error) {
  // The player ends with this function, which puts stock objects back in the DC before the next
  // input draws on it.
  Player player(job, baseDirectory);
  return player.Run(script, error);
}

bool PrintPictureFile(PrintJob& job, const std::filesystem::path& file, std::string& error) {
  // Read before the page begins, so an unreadable file does not open one.
  auto picture = ReadPicture(file, error);
  if (!picture) return false;
  // The picture fills the printable area as far as its proportions allow,
  // centred.
  const PageGeometry& page = job.geometry();
  // The smaller ratio fits both ways. A 1600 by 1200 picture on a page of 4800 by 6800 dots has
  // ratios 3 and 5.67, so it is drawn 4800 by 3600, starting 1600 dots down.
  const double scale = std::min(static_cast<double>(page.width) / picture->width, static_cast<double>(page.height) / picture->height);
  // At least one dot, because a very thin picture could round to zero and DrawPicture would then
  // leave the page blank.
  const int width = std::max(1, static_cast<int>(std::lround(picture->width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(picture->height * scale)));
  if (!job.BeginPage(error)) return false;
  if (!DrawPicture(job.dc(), *picture, (page.width - width) / 2, (page.height - height) / 2, width, height, error)) return false;
  return job.EndPage(error);
}

}  // namespace kemaro::print
