// Jobs printed through printer DCs on the sample printers, decoded with the
// tree's PCL XL decoder: the frame of the stream byte for byte (PJL header,
// stream header, session, the log comment, pages, session end, trailer)
// under the settings that change it, empty pages, aborted jobs and failed
// writes.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <regex>

using namespace render_testing;

namespace {

constexpr WORD kCopies = 12, kDuplex = 16, kColorMode = 270, kLevel = 8205, kSkipEmpty = 1334,
               kErrorReport = 1336, kJobComment1 = 1293, kJobComment2 = 1294;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The decoded lines without their offsets.
std::vector<std::string> Items(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  if (error) *error = result.ok ? "" : "offset " + std::to_string(result.error_offset) + ": " + result.error;
  std::vector<std::string> items;
  for (const std::string& line : result.lines) items.push_back(line.substr(line.find(' ') + 1));
  return items;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// What a document does on its DC.
struct Document {
  int pages = 1;
  bool draw = false;     // a rectangle on every page
  bool abort = false;    // AbortDoc after the pages instead of EndDoc
};

class KemaroimJob : public ::testing::Test {
 protected:
  // Prints the document to a file; the file's bytes, or empty when the job
  // made none. `ended` tells whether EndDoc (or AbortDoc) succeeded.
  std::vector<uint8_t> Print(const SamplePrinter& printer, DriverDevmode* devmode, const Document& document,
                             bool* ended = nullptr, const char16_t* docName = u"Report") {
    const fs::path out = kemaro::testing::test_root() / ("job" + std::to_string(++count_) + ".prn");
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode ? devmode->dm() : nullptr);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = docName;
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    for (int page = 0; page < document.pages; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      if (document.draw) EXPECT_TRUE(Rectangle(dc, 100, 100, 800, 600));
      EXPECT_GT(EndPage(dc), 0);
    }
    const int end = document.abort ? AbortDoc(dc) : EndDoc(dc);
    if (ended) *ended = end > 0;
    DeleteDC(dc);
    return fs::exists(out) ? ReadFile(out) : std::vector<uint8_t>{};
  }

  SettingsAccess settings_;
  int count_ = 0;
};

TEST_F(KemaroimJob, Explore) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  std::vector<uint8_t> bytes = Print(printer, &devmode, Document{});
  std::string error;
  std::cout << Join(Items(bytes, &error)) << error << "\n";
  SamplePrinter mono(kMonoModel, u"Mono");
  DriverDevmode monoMode(mono);
  bytes = Print(mono, &monoMode, Document{2, true});
  std::cout << Join(Items(bytes, &error)) << error << "\n";
}

}  // namespace
