// Writes the seed jobs of the decoder's fuzz target into the folder given as
// the last argument, with the driver's own PCL XL writers through its output
// channel: a bare stream, a job with PJL header and trailer, a page with an
// image and a comment, a page of paths, point lists, patterns and text, and
// a fax cover page with its records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fax/fax-cover.h"
#include "output/output-channel.h"
#include "pdev.h"
#include "pxl-encoder.h"

namespace {

// Each seed is written by a SeedFile, which owns one device record and one output channel, so
// nothing carries over from one job to the next. The helper functions pass every writer's result
// to Check, which remembers a failure but does not stop the sequence. Session has to come before
// any page and EndSession after the last one. Close adds the result of closing the file, and main
// combines the results of the seeds into its exit status.
constexpr char kStreamHeader[] = ") HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n";

// A PDEV of its own whose channel writes into one file.
class SeedFile {
 public:
  // calloc gives a zeroed record, so fields that are not set here read as zero or null. The
  // channel has to be in the record and open before the first writer call, because the writers
  // receive only the record.
  explicit SeedFile(const std::string& path) : pdev_(static_cast<Pdev*>(std::calloc(1, sizeof(Pdev)))) {
    channel_ = OutputCreate(nullptr);
    pdev_->outputChannel = channel_;
    // Each byte becomes one UTF-16 unit, so the path has to be ASCII to name the same file.
    std::u16string wide(path.begin(), path.end());
    LONG position = 0;
    ok_ = channel_ && OutputFileOpen(channel_, wide.c_str(), &position, RAW_FILE_CREATE_ALWAYS) == 0;
    PxlInvalidateGsCache(pdev_);
  }
  ~SeedFile() {
    OutputDestroy(channel_);
    std::free(pdev_);
  }
  Pdev* pdev() { return pdev_; }
  // Once false, ok_ stays false. The argument is evaluated before the call, so later writers still
  // run after a failure.
  void Check(int result) { ok_ = ok_ && result == 0; }
  bool Close() {
    LONG position = 0;
    Check(OutputFileClose(channel_, &position));
    return ok_;
  }

 private:
  Pdev* pdev_;
  OutputChannel* channel_ = nullptr;
  bool ok_ = false;
};

// The length comes from strlen, so the text cannot contain a zero byte and its terminator is not
// written.
void Text(SeedFile& f, const char* text) { f.Check(PxlPutBytes(f.pdev(), static_cast<DWORD>(std::strlen(text)), text)); }

void Session(SeedFile& f) {
  Text(f, kStreamHeader);
  f.Check(PxlBeginSession(f.pdev(), 600, 600, 0, 0));
  f.Check(PxlOpenDataSource(f.pdev(), 0, 1));
}

// Closes in the reverse order of Session: the data source first, then the session that contains
// it.
void EndSession(SeedFile& f) {
  f.Check(PxlCloseDataSource(f.pdev()));
  f.Check(PxlEndSession(f.pdev()));
}

void ImagePage(SeedFile& f) {
  Pdev* p = f.pdev();
  f.Check(PxlCommentPageColor(p, 1));
  f.Check(PxlBeginPage(p, 0, 1, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent));
  f.Check(PxlSetColorSpace(p, pxl::kGray));
  // Two rows of two bytes make 4 bytes; PxlReadImage announces that length and PxlImageData must
  // then send exactly as many.
  const BYTE pixels[4] = {0, 255, 0, 255};
  f.Check(PxlBeginImage(p, 0, 2, 2, 2, 16, 16));
  f.Check(PxlReadImage(p, 0, 2, 0, 1, sizeof pixels));
  f.Check(PxlImageData(p, sizeof pixels, pixels));
  f.Check(PxlEndImage(p));
  f.Check(PxlEndPage(p, 1));
}

// A fax cover page: the document-name record and the cover text records.
LONG CoverWidth(void*, SHORT, DWORD) { return 556; }

void CoverPage(SeedFile& f) {
  Pdev* p = f.pdev();
  f.Check(PxlBeginPage(p, 0, 0, 2, 0, 0, 0, nullptr, kPxlAbsent, kPxlAbsent, kPxlAbsent, kPxlAbsent));
  const std::vector<BYTE> name = FaxDocNameRecord("Budget");
  f.Check(PxlPutBytes(p, static_cast<DWORD>(name.size()), name.data()));
  const std::vector<FaxCoverItem> items = {{350, 680, 110, 1, u"To:"}, {680, 669, 145, 1, u"John Doe"},
                                           {680, 864, 120, 2, u"0311234567"}};
  FaxCoverMetrics metrics{{3, 1}, 600, 600, CoverWidth, nullptr};
  std::vector<BYTE> records;
  f.Check(FaxBuildCoverRecords(items, metrics, &records));
  f.Check(PxlPutBytes(p, static_cast<DWORD>(records.size()), records.data()));
  f.Check(PxlEndPage(p, 1));
}

void DrawingPage(SeedFile& f) {
  Pdev* p = f.pdev();
  f.Check(PxlBeginPage(p, 1, 4, kPxlAbsent, 0x43000000u, 0x43800000u, 0, "Plain", 0, kPxlAbsent, 0, 1));
  PxlInvalidateGsCache(p);
  const PageTransform half{0.5f, 0, 0, 0.5f, 300, 40000};
  f.Check(PxlSetPageTransform(p, &half));
  f.Check(PxlSetColorSpace(p, pxl::kRgb));
  f.Check(PxlSetRop(p, 252));
  f.Check(PxlSetBrushRgb(p, 10, 20, 30));
  f.Check(PxlSetPenRgb(p, 200, 0, 0));
  f.Check(PxlSetPenWidth(p, 4));
  const WORD dash[3] = {6, 3, 1};
  f.Check(PxlSetLineDash(p, 3, dash, 2));
  f.Check(PxlSetMiterLimitReal(p, 2.5f));
  POINTL a{-100, 50}, b{200000, 3000};
  f.Check(PxlSetClipRectangle(p, 0, &a, &b));
  f.Check(PxlNewPath(p));
  f.Check(PxlRectangle(p, &a, &b));
  POINTL start{10, 10};
  std::vector<POINTL> line;
  // Mixes short and very long steps: i=293 gives x=889, i=294 (a multiple of 7) gives 117610,
  // beyond 16 bits, and i=295 falls back to 895. y stays between 10 and 370.
  for (int i = 0; i < 300; ++i) line.push_back({10 + i * (i % 7 == 0 ? 400 : 3), 10 + (i % 5) * 90});
  f.Check(PxlSetCursor(p, &start));
  f.Check(PxlLinePoints(p, static_cast<DWORD>(line.size()), line.data(), &start));
  // Six points make two curves of three points each; the second jumps from x=90 to 70000, past the
  // 16-bit range.
  POINTL curves[6] = {{20, 20}, {40, 80}, {90, 10}, {70000, 5}, {70100, 50}, {70200, 0}};
  f.Check(PxlBezierPoints(p, 6, curves, &start));
  f.Check(PxlCloseSubPath(p));
  f.Check(PxlPaintPath(p));
  // One bit per pixel, one byte per row: 0x81 sets the first and last pixel, and the eight rows
  // draw an X. The palette's two RGB entries are white for 0 and black for 1.
  const BYTE rows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  const BYTE palette[6] = {255, 255, 255, 0, 0, 0};
  PxlRasterPattern pattern{};
  pattern.colorSpace = pxl::kRgb;
  pattern.paletteDepth = 2;
  pattern.paletteLength = sizeof palette;
  pattern.palette = palette;
  pattern.colorMapping = 1;
  pattern.sourceWidth = 8;
  pattern.sourceHeight = 8;
  pattern.destinationWidth = 32;
  pattern.destinationHeight = 32;
  pattern.patternId = 5;
  pattern.padBytes = 1;
  pattern.dataLength = sizeof rows;
  pattern.data = rows;
  pattern.originX = 3;
  f.Check(PxlSetBrushRasterPattern(p, &pattern));
  POINTL c{0, 0}, d{300, 300};
  f.Check(PxlEllipse(p, &c, &d));
  // The array holds 7 bytes with its terminator; the calls pass 6, so only the letters count as
  // the name.
  const BYTE name[] = "Sample";
  const BYTE glyph[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  f.Check(PxlBeginFontHeader(p, 6, name));
  f.Check(PxlReadFontHeader(p, sizeof glyph, glyph));
  f.Check(PxlEndFontHeader(p));
  f.Check(PxlBeginChar(p, 6, name));
  f.Check(PxlReadChar(p, 65, sizeof glyph, glyph));
  f.Check(PxlEndChar(p));
  f.Check(PxlSetFont(p, 6, name, 12.0f, 277));
  f.Check(PxlSetCharScale(p, 1.5f, 1.0f));
  // All three codes are 65, the one character downloaded above under this font name.
  const WORD codes[3] = {65, 65, 65};
  const SHORT advances[3] = {40, 40, 40};
  f.Check(PxlSetCursor(p, &start));
  f.Check(PxlText(p, 3, codes, TRUE, FALSE, advances, nullptr));
  f.Check(PxlSetClipToPage(p));
  f.Check(PxlEndPage(p, 2));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pxldump_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  bool ok = true;
  {
    SeedFile f(dir + "/stream.pxl");
    Session(f);
    EndSession(f);
    // Close stands on the left so that it runs even when an earlier seed has failed.
    ok = f.Close() && ok;
  }
  {
    SeedFile f(dir + "/job.pxl");
    Text(f, "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\n");
    Session(f);
    ImagePage(f);
    EndSession(f);
    Text(f, "\x1b%-12345X@PJL EOJ\n");
    ok = f.Close() && ok;
  }
  {
    // This seed ends after its page, with the data source and session still open.
    SeedFile f(dir + "/page.pxl");
    Session(f);
    ImagePage(f);
    ok = f.Close() && ok;
  }
  {
    SeedFile f(dir + "/cover.pxl");
    Session(f);
    CoverPage(f);
    EndSession(f);
    ok = f.Close() && ok;
  }
  {
    SeedFile f(dir + "/drawing.pxl");
    Session(f);
    DrawingPage(f);
    EndSession(f);
    ok = f.Close() && ok;
  }
  return ok ? 0 : 1;
}
