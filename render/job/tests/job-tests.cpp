// Jobs printed through printer DCs on the sample printers, decoded with the
// tree's PCL XL decoder: the frame of the stream byte for byte (PJL header,
// stream header, session, the log comment, pages, session end, trailer)
// under the settings that change it, empty pages, aborted jobs and failed
// writes.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <algorithm>
#include <regex>

#include <kemaro/drvcore/model-handle.h>
#include <kemaro/file-size-limit.h>

using namespace render_testing;

namespace {

constexpr WORD kCopies = 12, kDuplex = 16, kCollate = 18, kPagesPerSheet = 295, kLevel = 8205, kSkipEmpty = 1334,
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
      if (document.draw) {
        EXPECT_TRUE(Rectangle(dc, 100, 100, 800, 600));
      }
      EXPECT_GT(EndPage(dc), 0);
    }
    const int end = document.abort ? AbortDoc(dc) : EndDoc(dc);
    if (ended) *ended = end > 0;
    DeleteDC(dc);
    // Kept for looking at by hand (an interpreter, a viewer) when asked.
    if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"); keep && fs::exists(out))
      fs::copy_file(out, fs::path(keep) / (std::string(test_info()) + "-" + out.filename().string()),
                    fs::copy_options::overwrite_existing);
    return fs::exists(out) ? ReadFile(out) : std::vector<uint8_t>{};
  }

  static std::string test_info() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

  SettingsAccess settings_;
  int count_ = 0;
};


// The log comments of a job in stream order (the quoted comment texts).
std::vector<std::string> LogTexts(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> texts;
  const std::string all = Text(bytes);
  static const std::regex comment("\"(\\[[^\"]*)\"");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), comment); it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[1].str());
  return texts;
}

// The decoded items with every log comment shown as "Comment log".
std::vector<std::string> Frame(const std::vector<uint8_t>& bytes, std::string* error) {
  std::vector<std::string> items = Items(bytes, error);
  for (std::string& item : items)
    if (item.rfind("Comment CommentData=ubyte_array[", 0) == 0 && item.find("]{34,") != std::string::npos)
      item = "Comment log";
  return items;
}

// The printer's stored printer data block with one setting changed.
void SetPrinterSetting(const SamplePrinter& printer, WORD id, WORD type, int value) {
  kemaro::platform::set_administrator(true);
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name().c_str()), &handle, &access));
  ModelHandle* model = ModelOpen(handle);
  ASSERT_NE(model, nullptr);
  std::vector<BYTE> block(PRINTER_DATA_BLOCK_BYTES, 0), devmode(FULL_SETTINGS_BUFFER_BYTES, 0);
  ASSERT_TRUE(LoadPrinterDataBlock(handle, block.data(), model));
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(devmode.data()), block.data(), id, type, value), 0);
  EXPECT_TRUE(SavePrinterDataBlock(handle, block.data(), TRUE));
  ModelHandleFree(model);
  ClosePrinter(handle);
  kemaro::platform::reset_administrator();
}

struct FrameCase {
  const char* name;
  const char* model;
  short copies;
  short duplex;
  bool collate;
  DWORD level;        // 0: the printer's own
  bool errorReport;   // bit setting 1336
  int jobComment;     // bit settings 1293 | 1294 << 1
  int pages;
  // Expected.
  const char* pjlLine;     // a line the PJL header must hold
  const char* levelText;   // after "QVKPL2-"
  bool blankBackFace;      // a blank back face ends an odd duplex job
  int nup = 1;             // setting 295
};

const FrameCase kFrameCases[] = {
    {"quoted model, one page", kColorModel, 1, 1, false, 0, false, 0, 1, "@PJL SET COPIES=1", "0.0.0", false},
    {"bare model, two pages", kMonoModel, 1, 1, false, 0, false, 0, 2, "@PJL SET DUPLEX=OFF", "0.0.0", false},
    {"three copies", kColorModel, 3, 1, false, 0, false, 0, 1, "@PJL SET COPIES=3", "0.0.0", false},
    {"duplex, even faces", kColorModel, 1, 2, false, 0, false, 0, 2, "@PJL SET DUPLEX=ON", "0.0.0", false},
    {"level 2.1", kColorModel, 1, 1, false, 0x2010000, false, 0, 1, "@PJL SET COPIES=1", "1.0.0", false},
    {"error report", kMonoModel, 1, 1, false, 0, true, 0, 1, "@PJL SET COPIES=1", "0.0.0", false},
    {"job option comment 5", kMonoModel, 1, 1, false, 0, false, 3, 1, "@PJL SET COPIES=1", "0.0.0", false},
};

TEST_F(KemaroimJob, TheFrameOfTheStreamFollowsTheSettings) {
  for (const FrameCase& c : kFrameCases) {
    SCOPED_TRACE(c.name);
    SamplePrinter printer(c.model, u"Frame " + Wide(std::to_string(&c - kFrameCases)));
    if (c.level) SetPrinterSetting(printer, kLevel, SETTING_TYPE_DWORD, static_cast<int>(c.level));
    DriverDevmode devmode(printer);
    devmode.Set(kCopies, SETTING_TYPE_SHORT, c.copies);
    devmode.Set(kDuplex, SETTING_TYPE_SHORT, c.duplex);
    devmode.Set(kCollate, SETTING_TYPE_SHORT, c.collate ? 1 : 0);
    devmode.Set(kErrorReport, SETTING_TYPE_LONG, c.errorReport ? 1 : 0);
    devmode.Set(kJobComment1, SETTING_TYPE_LONG, c.jobComment & 1);
    devmode.Set(kJobComment2, SETTING_TYPE_LONG, (c.jobComment >> 1) & 1);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_BYTE, c.nup);
    bool ended = false;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, Document{c.pages, true}, &ended);
    EXPECT_TRUE(ended);
    std::string error;
    const std::vector<std::string> items = Frame(bytes, &error);
    ASSERT_EQ(error, "");

    // The PJL header comes from the core's builder, up to ENTER LANGUAGE.
    auto header = std::find_if(items.begin(), items.end(), [](const std::string& i) { return i.rfind("HEADER ", 0) == 0; });
    ASSERT_NE(header, items.end());
    const std::vector<std::string> pjl(items.begin(), header);
    ASSERT_GE(pjl.size(), 3u);
    EXPECT_EQ(pjl.front(), "UEL");
    EXPECT_EQ(pjl.back(), "PJL @PJL ENTER LANGUAGE=PCLXL");
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), std::string("PJL ") + c.pjlLine), pjl.end()) << Join(pjl);
    EXPECT_NE(std::find(pjl.begin(), pjl.end(), "PJL @PJL COMMENT DNAME=Report"), pjl.end());

    // The stream, item by item.
    const bool quoted = std::string(c.model) == kColorModel;
    const std::string mediaSize = quoted ? "2" : "0";  // A4 / Letter by the models' defaults
    std::vector<std::string> expected = {
        std::string("HEADER ) HP-PCL XL;2;1;QVKPL2-") + c.levelText + ",WINNT-5.1,KPL2DRV-1.0.16.0",
        std::string("BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=") + (c.errorReport ? "3" : "0"),
        "OpenDataSource SourceType=0 DataOrg=1",
        "Comment log",
    };
    const std::string option = "Comment CommentData=ubyte_array[7]\"QVSR=0" +
                               std::to_string((c.jobComment & 1) | (((c.jobComment >> 1) & 1) << 2)) + "\"";
    for (int page = 0; page < c.pages; ++page) {
      for (const char* item : {"Comment CommentData=ubyte_array[7]\"QVPC=01\"", "BeginPage"})
        expected.push_back(item);
      expected.back() += " Orientation=0 MediaSource=1 MediaSize=" + mediaSize;
      for (const std::string& item : std::vector<std::string>{
               "Comment log", "SetPageDefaultCTM",
               // The page's printable corner at its place on the paper (4.2 mm).
               "SetPageOrigin PageOrigin=(99,99)", "SetPageRotation PageAngle=0",
               "SetPageScale PageScale=(1,1)", option})
        expected.push_back(item);
      // The page's rectangle (black cosmetic pen, white brush), drawn by
      // the drawing layer as one Rectangle.
      for (const std::string& item : std::vector<std::string>{
               "SetClipToPage", "SetPenWidth PenWidth=1", "SetLineDash SolidLine=0", "SetROP ROP3=240",
               "SetPatternTxMode TxMode=0", "SetSourceTxMode TxMode=0", "SetColorSpace ColorSpace=2",
               "SetPenSource RGBColor=ubyte_array[3]{0,0,0}", "SetBrushSource RGBColor=ubyte_array[3]{255,255,255}",
               "SetFillMode FillMode=1", "Rectangle BoundingBox=(100,100,799,599)"})
        expected.push_back(item);
      for (const std::string& item : std::vector<std::string>{"Comment log", "EndPage", "Comment log"})
        expected.push_back(item);
    }
    if (c.blankBackFace) {
      for (const std::string& item : std::vector<std::string>{
               "Comment CommentData=ubyte_array[7]\"QVPC=01\"",
               "BeginPage Orientation=0 MediaSource=1 MediaSize=" + mediaSize, "EndPage", "Comment log"})
        expected.push_back(item);
    }
    for (const char* item : {"Comment log", "CloseDataSource", "EndSession", "UEL"}) expected.push_back(item);
    expected.push_back(quoted ? "PJL @PJL EOJ" : "PJL @EOJO");
    EXPECT_EQ(Join(std::vector<std::string>(header, items.end())), Join(expected));

    // The trailer's bytes end the job.
    const std::string trailer = quoted ? "\x1b%-12345X@PJL EOJ\n" : "\x1b%-12345X@EOJO\n";
    const std::string all = Text(bytes);
    ASSERT_GE(all.size(), trailer.size());
    EXPECT_EQ(all.substr(all.size() - trailer.size()), trailer);

    // The log: date, time, document and port first; then the page events
    // with the milliseconds since the job started.
    const std::vector<std::string> logs = LogTexts(bytes);
    ASSERT_FALSE(logs.empty());
    EXPECT_TRUE(std::regex_match(logs[0], std::regex("\\[\\d{4},\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d\\]\\[Report\\]\\[FILE:\\]")))
        << logs[0];
    std::vector<std::string> events;
    for (size_t i = 1; i < logs.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(logs[i], m, std::regex("\\[\\d+ms\\](.*)"))) << logs[i];
      events.push_back(m[1].str());
    }
    std::vector<std::string> expectedEvents;
    for (int page = 0; page < c.pages; ++page)
      for (const char* e : {"StartPage", "EndPage of Logical", "EndPage of Physical"}) expectedEvents.push_back(e);
    if (c.blankBackFace) expectedEvents.push_back("skip backface of duplex");
    expectedEvents.push_back("EndJob");
    EXPECT_EQ(Join(events), Join(expectedEvents));
  }
}

// Sizes the page gives itself: a size typed into the DEVMODE (paper 256
// with its width and length) and a user paper slot's spooler form both
// print on paper of that size (CustomMediaSize), not on the
// model's default paper.
TEST_F(KemaroimJob, CustomAndUserPaperSizesPrintAtTheirSize) {
  SamplePrinter printer(kColorModel);
  {
    kemaro::platform::set_administrator(true);
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name().c_str()), &handle, &access));
    std::u16string name = u"User Paper 1";
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = name.data();
    form.Size = {150000, 200000};
    form.ImageableArea = {0, 0, 150000, 200000};
    if (!SetFormW(handle, form.pName, 1, reinterpret_cast<LPBYTE>(&form)))
      EXPECT_TRUE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    ClosePrinter(handle);
    kemaro::platform::reset_administrator();
  }
  struct Case {
    const char* what;
    bool form;
  };
  for (const Case& c : {Case{"typed size", false}, Case{"user paper form", true}}) {
    SCOPED_TRACE(c.what);
    DriverDevmode devmode(printer);
    PDEVMODEW dm = devmode.dm();
    if (c.form) {
      const std::u16string name = u"User Paper 1";
      std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
      std::memcpy(dm->dmFormName, name.c_str(), name.size() * sizeof(char16_t));
      dm->dmFields = (dm->dmFields | DM_FORMNAME) & ~DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH);
    } else {
      dm->dmFields = (dm->dmFields | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~DWORD(DM_FORMNAME);
      dm->dmPaperSize = 256;
      dm->dmPaperWidth = 1500;
      dm->dmPaperLength = 2000;
    }
    bool ended = false;
    const std::vector<uint8_t> bytes = Print(printer, &devmode, Document{1, true}, &ended);
    EXPECT_TRUE(ended);
    std::string error;
    const std::vector<std::string> items = Frame(bytes, &error);
    ASSERT_EQ(error, "");
    auto begin = std::find_if(items.begin(), items.end(), [](const std::string& i) { return i.rfind("BeginPage", 0) == 0; });
    ASSERT_NE(begin, items.end());
    // 150 x 200 mm (units 1: millimetres).
    EXPECT_EQ(*begin, "BeginPage Orientation=0 MediaSource=1 CustomMediaSize=(150,200) CustomMediaSizeUnits=1");
  }
}

TEST_F(KemaroimJob, ADocumentWithoutPagesWritesNothing) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  bool ended = false;
  EXPECT_TRUE(Print(printer, &devmode, Document{0}, &ended).empty());
  EXPECT_TRUE(ended);
}

TEST_F(KemaroimJob, EmptyPagesPrintUnlessTheyAreSkipped) {
  SamplePrinter printer(kMonoModel);
  DriverDevmode devmode(printer);
  std::string error;
  // Nothing drawn: the pages still print, started when they are sent.
  std::vector<std::string> items = Frame(Print(printer, &devmode, Document{2, false}), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(std::count(items.begin(), items.end(), "BeginPage Orientation=0 MediaSource=1 MediaSize=0"), 2);
  EXPECT_EQ(std::count(items.begin(), items.end(), "EndPage"), 2);

  devmode.Set(kSkipEmpty, SETTING_TYPE_LONG, 1);
  bool ended = false;
  EXPECT_TRUE(Print(printer, &devmode, Document{2, false}, &ended).empty()) << "empty pages skipped: no job at all";
  EXPECT_TRUE(ended);
}

// Temporary files of this driver in the data root's temporary directory.
std::vector<fs::path> WorkFiles() {
  std::vector<fs::path> files;
  const fs::path temp = kemaro::testing::test_root() / "tmp";
  if (!fs::exists(temp)) return files;
  for (const auto& entry : fs::directory_iterator(temp))
    if (entry.path().filename().string().rfind("DAZ", 0) == 0) files.push_back(entry.path());
  return files;
}

TEST_F(KemaroimJob, AnAbortedJobLeavesNothingBehind) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  bool ended = false;
  EXPECT_TRUE(Print(printer, &devmode, Document{2, true, true}, &ended).empty());
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WorkFiles().empty());
  HKEY records = nullptr;
  const std::u16string key = u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\TempFile";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &records) == ERROR_SUCCESS) {
    DWORD subkeys = 0;
    RegQueryInfoKeyW(records, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    EXPECT_EQ(subkeys, 0u);
    RegCloseKey(records);
  }
  // The DC prints the next job as if nothing had happened.
  std::string error;
  std::vector<std::string> items = Frame(Print(printer, &devmode, Document{1, true}), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(std::count(items.begin(), items.end(), "EndSession"), 1);
}

TEST_F(KemaroimJob, NamesInTheLogCommentCannotBreakIt) {
  SamplePrinter printer(kMonoModel);
  DriverDevmode devmode(printer);
  const std::vector<uint8_t> bytes = Print(printer, &devmode, Document{1, true}, nullptr, u"Q\"4\"\r\nreport");
  std::string error;
  Items(bytes, &error);
  EXPECT_EQ(error, "");
  const std::vector<std::string> logs = LogTexts(bytes);
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs[0].find("][Q 4   report][FILE:]"), std::string::npos) << logs[0];
}


// A spool file that cannot grow (a full disk as the writer sees it): the
// pages written after it filled fail, the job is aborted, and the document
// is not reported as printed.
TEST_F(KemaroimJob, AFailedWriteFailsThePageAndTheJob) {
  SamplePrinter printer(kMonoModel);
  DriverDevmode devmode(printer);
  const fs::path out = kemaro::testing::test_root() / "full.prn";
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
  ASSERT_NE(dc, nullptr);
  const std::u16string output = Wide(out.string());
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Full";
  doc.lpszOutput = output.c_str();
  ASSERT_GT(StartDocW(dc, &doc), 0);

  kemaro::testing::FileSizeLimit fullDisk(1024);
  int failedPages = 0;
  for (int page = 0; page < 40; ++page) {
    if (StartPage(dc) <= 0) {
      ++failedPages;
      continue;
    }
    if (EndPage(dc) <= 0) ++failedPages;
  }
  const int ended = EndDoc(dc);
  fullDisk.Lift();
  DeleteDC(dc);

  EXPECT_GT(failedPages, 0) << "the pages after the failed write fail";
  EXPECT_LE(ended, 0) << "a job that lost bytes is not printed";
  EXPECT_FALSE(fs::exists(out) && fs::file_size(out) > 0) << "nothing is delivered";
}


// ResetDC between pages hands the running job to the new PDEV: the second
// page follows in the same stream.
TEST_F(KemaroimJob, ResetDcBetweenPagesKeepsTheJob) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  const fs::path out = kemaro::testing::test_root() / "reset.prn";
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
  ASSERT_NE(dc, nullptr);
  const std::u16string output = Wide(out.string());
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Reset";
  doc.lpszOutput = output.c_str();
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(Rectangle(dc, 10, 10, 100, 100));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_NE(ResetDCW(dc, devmode.dm()), nullptr) << GetLastError();
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_TRUE(Rectangle(dc, 10, 10, 100, 100));
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  std::string error;
  const std::vector<std::string> items = Frame(ReadFile(out), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(std::count(items.begin(), items.end(), "EndPage"), 2);
  EXPECT_EQ(std::count(items.begin(), items.end(), "BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0"), 1);
  EXPECT_EQ(std::count(items.begin(), items.end(), "SetPageDefaultCTM"), 2);
}


// A setting the job cannot take (three pages per sheet) fails the document
// at its start: nothing is written, and the DC prints the next document
// with good settings.
TEST_F(KemaroimJob, AnUnusableSettingFailsTheDocumentAtItsStart) {
  SamplePrinter printer(kColorModel);
  DriverDevmode bad(printer);
  bad.Set(kPagesPerSheet, SETTING_TYPE_BYTE, 3);
  const fs::path out = kemaro::testing::test_root() / "bad.prn";
  HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, bad.dm());
  ASSERT_NE(dc, nullptr);
  const std::u16string output = Wide(out.string());
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Bad";
  doc.lpszOutput = output.c_str();
  EXPECT_LE(StartDocW(dc, &doc), 0);
  EXPECT_LE(StartPage(dc), 0);
  EXPECT_FALSE(fs::exists(out) && fs::file_size(out) > 0);

  DriverDevmode good(printer);
  ASSERT_NE(ResetDCW(dc, good.dm()), nullptr);
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  std::string error;
  const std::vector<std::string> items = Frame(ReadFile(out), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(std::count(items.begin(), items.end(), "EndPage"), 1);
}

}  // namespace
