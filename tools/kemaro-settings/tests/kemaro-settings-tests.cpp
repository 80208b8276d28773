// kemaro-settings run as a process on the test's data root: it works the
// sample printer's Printing Preferences through the sheet's own controls,
// and a following kemaro-print job (decoded with the tree's decoder) prints
// with what it stored; a change the printer's rules refuse is shown in a
// message box and stores nothing; screenshots of each page; errors are one
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/testing.h"
#include "win/spooler.h"
#include "pxl-decoder.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kemaro::testing::ProgramRun;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a program of the bin directory on the test's data root, with its
// message boxes logged to a file; killed when it runs longer than 90 s.
Outcome RunTool(const std::string& program, std::vector<std::string> args, bool admin = true) {
  const fs::path root = kemaro::testing::test_root();
  return kemaro::testing::run_program(program, std::move(args),
                                      {admin ? "KEMARO_ADMIN=1" : "KEMARO_ADMIN=0", "KEMARO_MESSAGEBOX_*",
                                       "KEMARO_DISPLAY=headless",
                                       "KEMARO_MESSAGEBOX_LOG=" + (root / "boxes.log").string()});
}

Outcome Settings(std::vector<std::string> args, bool admin = true) {
  return RunTool("kemaro-settings", std::move(args), admin);
}

// A job of the example page script, decoded.
std::vector<std::string> PrintJob(bool admin = true) {
  const fs::path job = kemaro::testing::test_root() / "job.pxl";
  Outcome printed = RunTool("kemaro-print", {"-q", "-o", job.string(), (kemaro::testing::bin_dir().parent_path() /
                                                                          "examples" / "shapes.kps").string()},
                            admin);
  EXPECT_EQ(printed.status, 0) << printed.err;
  std::string bytes = Slurp(job);
  auto result = kemaro::pxl::DecodeJob({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(result.ok) << result.error;
  return result.lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& item) {
  for (const auto& line : lines)
    if (Contains(line, " " + item)) return true;
  return false;
}

bool IsPng(const fs::path& path) {
  std::string bytes = Slurp(path);
  return bytes.size() > 1000 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST(KemaroSettings, StoresPaperAndOrientationThatTheNextJobUses) {
  std::vector<std::string> before = PrintJob();
  ASSERT_TRUE(HasLine(before, "PJL @PJL SET PAPER=A4"));
  ASSERT_TRUE(HasLine(before, "PJL @PJL SET ORIENTATION=PORTRAIT"));

  Outcome run = Settings({"--set", "paper=letter", "-s", "Orientation=Landscape"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "stored paper=Letter, Orientation=Landscape for \"Kemaro Sample Printer\"\n");
  EXPECT_EQ(run.err, "");

  std::vector<std::string> after = PrintJob();
  EXPECT_TRUE(HasLine(after, "PJL @PJL SET PAPER=LETTER"));
  EXPECT_TRUE(HasLine(after, "PJL @PJL SET ORIENTATION=LANDSCAPE"));
  EXPECT_TRUE(HasLine(after, "BeginPage Orientation=0 MediaSource=1 MediaSize=0")) << "Letter on the page";

  // The sheet opens with what was stored: setting them again changes nothing
  // and stores the same.
  Outcome again = Settings({"--set", "paper=Letter"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(HasLine(PrintJob(), "PJL @PJL SET ORIENTATION=LANDSCAPE"));
}

// The paper of the DEVMODE GetPrinterW answers for the sample printer at
// level 8 (the printer's default) or 9 (the current user's own); 0 when
// there is none.
short StoredPaper(DWORD level) {
  std::u16string name = u"Kemaro Sample Printer";
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return -1;
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  short paper = -1;
  if (needed && GetPrinterW(printer, level, buffer.data(), needed, &needed)) {
    const DEVMODEW* devmode = reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
    paper = devmode ? devmode->dmPaperSize : 0;
  }
  ClosePrinter(printer);
  return paper;
}

// The paper a job of the current user starts from, as kemaro-print asks.
short JobPaper() {
  std::u16string name = u"Kemaro Sample Printer";
  LONG size = DocumentPropertiesW(nullptr, nullptr, name.data(), nullptr, nullptr, 0);
  if (size <= 0) return -1;
  std::vector<BYTE> devmode(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, nullptr, name.data(), reinterpret_cast<PDEVMODEW>(devmode.data()), nullptr,
                          DM_OUT_BUFFER) != 1)
    return -1;
  return reinterpret_cast<PDEVMODEW>(devmode.data())->dmPaperSize;
}

TEST(KemaroSettings, AUserWithoutTheAdministerRightSetsTheirOwnPaper) {
  constexpr short kLetter = 1, kA4 = 9;
  ASSERT_TRUE(HasLine(PrintJob(), "PJL @PJL SET PAPER=A4"));  // installs the sample printer

  Outcome run = Settings({"--set", "paper=letter"}, false);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "stored paper=Letter for \"Kemaro Sample Printer\"\n");
  EXPECT_TRUE(HasLine(PrintJob(false), "PJL @PJL SET PAPER=LETTER")) << "the user's next job";
  EXPECT_EQ(StoredPaper(9), kLetter);
  EXPECT_EQ(StoredPaper(8), kA4) << "the printer's default for everybody stays";

  // Another user starts from the printer's default.
  kemaro::platform::set_user_name(u"another-user");
  EXPECT_EQ(StoredPaper(9), 0);
  EXPECT_EQ(JobPaper(), kA4);
  kemaro::platform::reset_user_name();
  EXPECT_EQ(JobPaper(), kLetter);
}

TEST(KemaroSettings, AChangeThePrintersRulesRefuseIsShownAndStoresNothing) {
  // The sample printer has no finisher, so it cannot staple.
  Outcome run = Settings({"--set", "orientation=landscape", "--set", "staple=top left"});
  EXPECT_EQ(run.status, 1);
  // The box nobody answered is reported on standard error before the
  // tool's own line.
  const std::string line =
      "kemaro-settings: staple \"top left\": the printer refused it (a conflicting setting; the sheet shows why)\n";
  ASSERT_GE(run.err.size(), line.size()) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << run.err;
  EXPECT_EQ(run.err.rfind("message box \"Printer Settings\": Staple cannot be set to \"Top Left\"", 0), 0u) << run.err;
  std::string boxes = Slurp(kemaro::testing::test_root() / "boxes.log");
  EXPECT_TRUE(Contains(boxes, "Printer Settings\t")) << boxes;
  // The conflict names what stands in the way.
  EXPECT_TRUE(Contains(boxes, "together with these settings:")) << boxes;
  EXPECT_TRUE(Contains(boxes, "Finisher: Not Installed")) << boxes;
  std::vector<std::string> job = PrintJob();
  EXPECT_TRUE(HasLine(job, "PJL @PJL SET PAPER=A4"));
  EXPECT_TRUE(HasLine(job, "PJL @PJL SET ORIENTATION=PORTRAIT")) << "the sheet was cancelled: nothing stored";
}

TEST(KemaroSettings, ASmallPaperIsChosenWhileStaplingIsOff) {
  // Stapling is off on the sample printer (it has no finisher): a small
  // paper is no conflict.
  Outcome run = Settings({"--set", "paper=a5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "stored paper=A5 for \"Kemaro Sample Printer\"\n");
  EXPECT_EQ(run.err, "") << "no conflict to show";
  EXPECT_TRUE(HasLine(PrintJob(), "PJL @PJL SET PAPER=A5"));

  // Choosing stapling off explicitly keeps the paper choosable.
  Outcome off = Settings({"--set", "staple=off"});
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(off.out, "stored staple=Off for \"Kemaro Sample Printer\"\n");
  Outcome envelope = Settings({"--set", "paper=Envelope DL"});
  ASSERT_EQ(envelope.status, 0) << envelope.err;
  EXPECT_EQ(envelope.out, "stored paper=Envelope DL for \"Kemaro Sample Printer\"\n");
  EXPECT_EQ(envelope.err, "");
}

TEST(KemaroSettings, ScreenshotsOfEachPage) {
  const fs::path shot = kemaro::testing::test_root() / "sheet.png";
  Outcome run = Settings({"--screenshot", shot.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path first = kemaro::testing::test_root() / "sheet-1.png";
  const fs::path second = kemaro::testing::test_root() / "sheet-2.png";
  const fs::path third = kemaro::testing::test_root() / "sheet-3.png";
  const fs::path fourth = kemaro::testing::test_root() / "sheet-4.png";
  const fs::path fifth = kemaro::testing::test_root() / "sheet-5.png";
  EXPECT_EQ(run.out, "saved " + first.string() + "\nsaved " + second.string() + "\nsaved " + third.string() +
                         "\nsaved " + fourth.string() + "\nsaved " + fifth.string() + "\n");
  EXPECT_TRUE(IsPng(first));
  EXPECT_TRUE(IsPng(second));
  EXPECT_TRUE(IsPng(third));
  EXPECT_TRUE(IsPng(fourth));
  EXPECT_TRUE(IsPng(fifth));
  EXPECT_NE(Slurp(first), Slurp(second)) << "different pages";
  EXPECT_NE(Slurp(second), Slurp(third)) << "different pages";

  // The device sheet: its configuration and options pages.
  const fs::path device = kemaro::testing::test_root() / "device.png";
  Outcome properties = Settings({"--printer", "--screenshot", device.string()});
  ASSERT_EQ(properties.status, 0) << properties.err;
  const fs::path configuration = kemaro::testing::test_root() / "device-1.png";
  const fs::path options = kemaro::testing::test_root() / "device-2.png";
  EXPECT_EQ(properties.out, "saved " + configuration.string() + "\nsaved " + options.string() + "\n");
  EXPECT_TRUE(IsPng(configuration)) << properties.out;
  EXPECT_TRUE(IsPng(options)) << properties.out;
  EXPECT_NE(Slurp(configuration), Slurp(options)) << "different pages";
}

TEST(KemaroSettings, ErrorsAreOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string start;
  } const cases[] = {
      {{"--set", "sparkle=on"}, 1, "kemaro-settings: unknown setting \"sparkle\" (the printer's settings: "},
      {{"--set", "paper=A9"}, 1, "kemaro-settings: unknown paper \"A9\" (valid: \"Letter\""},
      {{"--set", "paper"}, 2, "kemaro-settings: --set needs NAME=VALUE, not \"paper\""},
      {{"--printer", "--set", "paper=A4"}, 2, "kemaro-settings: --set changes document settings"},
      {{"No Such Printer"}, 1, "kemaro-settings: no printer \"No Such Printer\""},
      {{"--frobnicate"}, 2, "kemaro-settings: unknown option \"--frobnicate\""},
  };
  for (const Case& c : cases) {
    Outcome run = Settings(c.args);
    EXPECT_EQ(run.status, c.status) << c.start;
    EXPECT_EQ(run.err.rfind(c.start, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
