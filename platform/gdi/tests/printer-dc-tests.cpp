// The printer DC against a real rendering library and a real printer
// interface DLL (both built from printer-dc-test-driver.cpp and
// printer-dc-test-ui.cpp), installed as a spooler printer's driver whose
// jobs go to a file: the DDI calls and document events in GDI's order, the
// answers that fail a call, the DEVMODE each PDEV gets, escapes, device
// capabilities, several DCs on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../spooler/tests/spooler-fixture.h"
#include "core/utf.h"
#include "kemaro/testing.h"
#include "printer-dc-test-log.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/spooler.h"

namespace fs = std::filesystem;
using kemaro::platform::to_utf16;
using namespace printer_dc_test;

namespace {

constexpr char16_t kDriverName[] = u"Printer DC Test";
constexpr char16_t kDriverNoUi[] = u"Printer DC Test Without UI";

void install_driver(const char16_t* name, bool with_ui) {
  spooler_test::AsAdministrator admin;
  fs::path data = kemaro::testing::test_root() / "TEST.DDD";
  std::ofstream(data) << "model data";
  std::u16string driver = to_utf16((kemaro::testing::bin_dir() / "printer_dc_test_driver.so").string());
  std::u16string ui = with_ui ? to_utf16((kemaro::testing::bin_dir() / "printer_dc_test_ui.so").string()) : driver;
  std::u16string data_file = to_utf16(data.string());
  std::u16string driver_name(name);
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = driver_name.data();
  info.pDriverPath = driver.data();
  info.pConfigFile = ui.data();
  info.pDataFile = data_file.data();
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
}

// A printer whose jobs land in c:\out\<name>.prn.
void add_printer(const std::u16string& name, const char16_t* driver = kDriverName) {
  std::string file = kemaro::platform::to_utf8(name) + ".prn";
  std::u16string port = spooler_test::windows_output_path(file);
  spooler_test::add_local_port(port);
  spooler_test::AsAdministrator admin;
  std::u16string printer(name), driver_name(driver), processor(u"winprint");
  PRINTER_INFO_2W info{};
  info.pPrinterName = printer.data();
  info.pPortName = port.data();
  info.pDriverName = driver_name.data();
  info.pPrintProcessor = processor.data();
  HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(handle, nullptr) << GetLastError();
  ClosePrinter(handle);
}

// What the printer received; "<none>" when no job was delivered.
std::string delivered(const std::u16string& name) {
  fs::path file = spooler_test::output_file(kemaro::platform::to_utf8(name) + ".prn");
  return fs::exists(file) ? spooler_test::read_file(file) : std::string("<none>");
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The calls of CreateDCW on "Office" with the printer's default DEVMODE,
// and of its DeleteDC.
const std::vector<std::string> kCreate = {
    "ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=0",
    "drv DrvEnableDriver version=0x30100 size=16",
    "drv DrvEnablePDEV devmode=DEFAULT copies=1 size=236 device=Office printer=yes patterns=6 caps=320 devinfo=312",
    "drv DrvCompletePDEV same-device=yes",
    "drv DrvEnableSurface",
    "ui CREATEDCPOST dc none",
};
const std::vector<std::string> kDelete = {
    "ui DELETEDC dc",
    "drv DrvDisableSurface",
    "drv DrvDisablePDEV",
    "drv DrvDisableDriver",
};

class PrinterDcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_driver(kDriverName, true);
    add_printer(u"Office");
    clear_log();
  }

  static HDC create(const char16_t* printer = u"Office") {
    return CreateDCW(nullptr, printer, nullptr, nullptr);
  }

  static DOCINFOW doc(const char16_t* name) { return DOCINFOW{sizeof(DOCINFOW), name, nullptr, nullptr, 0}; }
};

// ---- the document life cycle --------------------------------------------------------

enum class Call { start_doc, start_page, end_page, end_doc, abort_doc };

struct Step {
  Call call;
  bool succeeds;
};

int run(HDC hdc, Call call) {
  DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  switch (call) {
    case Call::start_doc: return StartDocW(hdc, &info);
    case Call::start_page: return StartPage(hdc);
    case Call::end_page: return EndPage(hdc);
    case Call::end_doc: return EndDoc(hdc);
    case Call::abort_doc: return AbortDoc(hdc);
  }
  return 0;
}

struct DocumentCase {
  const char* name;
  std::map<std::string, std::string> settings;
  std::vector<Step> steps;
  std::vector<std::string> calls;  // the log between CreateDCW's and DeleteDC's lines
  std::string output;
};

TEST_F(PrinterDcTest, DocumentCallsReachTheDriverAndTheEventsInGdiOrder) {
  const std::vector<std::string> start_doc = {"ui STARTDOCPRE dc doc=Report",
                                              "drv DrvStartDoc doc=Report job=yes pdev=yes",
                                              "ui STARTDOCPOST dc job=yes"};
  const std::vector<std::string> page = {"ui STARTPAGE dc", "drv DrvStartPage", "ui ENDPAGE dc", "drv DrvSendPage"};
  const std::vector<std::string> end_doc = {"ui ENDDOCPRE dc", "drv DrvEndDoc flags=0", "ui ENDDOCPOST dc"};
  const std::vector<std::string> abort = {"ui ABORTDOC dc", "drv DrvEndDoc flags=1"};
  const std::vector<Step> two_pages = {{Call::start_doc, true}, {Call::start_page, true}, {Call::end_page, true},
                                       {Call::start_page, true}, {Call::end_page, true},  {Call::end_doc, true}};
  const DocumentCase cases[] = {
      {"two pages", {}, two_pages, concat({start_doc, page, page, end_doc}),
       "doc Report\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\nend\n"},
      {"a document without pages", {}, {{Call::start_doc, true}, {Call::end_doc, true}},
       concat({start_doc, end_doc}), "doc Report\nend\n"},
      {"aborted after a page", {},
       {{Call::start_doc, true}, {Call::start_page, true}, {Call::end_page, true}, {Call::abort_doc, true}},
       concat({start_doc, page, abort}), "<none>"},
      {"deleted with its document open", {}, {{Call::start_doc, true}, {Call::start_page, true}},
       concat({start_doc, {"ui STARTPAGE dc", "drv DrvStartPage"}, abort}), "<none>"},
      {"calls out of order fail and reach nobody", {},
       {{Call::start_page, false}, {Call::end_doc, false}, {Call::abort_doc, false}, {Call::start_doc, true},
        {Call::end_page, false}, {Call::start_doc, false}, {Call::end_doc, true}},
       concat({start_doc, end_doc}), "doc Report\nend\n"},
      {"STARTDOCPRE failing fails StartDoc before any job", {{"ui.answer.STARTDOCPRE", "-1"}},
       {{Call::start_doc, false}, {Call::start_page, false}}, {"ui STARTDOCPRE dc doc=Report"}, "<none>"},
      {"STARTDOCPOST failing aborts the job", {{"ui.answer.STARTDOCPOST", "-1"}},
       {{Call::start_doc, false}, {Call::start_page, false}},
       {"ui STARTDOCPRE dc doc=Report", "drv DrvStartDoc doc=Report job=yes pdev=yes", "ui STARTDOCPOST dc job=yes",
        "ui ABORTDOC dc", "drv DrvEndDoc flags=1"},
       "<none>"},
      {"STARTPAGE failing fails StartPage", {{"ui.answer.STARTPAGE", "-1"}},
       {{Call::start_doc, true}, {Call::start_page, false}, {Call::end_page, false}, {Call::end_doc, true}},
       concat({start_doc, {"ui STARTPAGE dc"}, end_doc}), "doc Report\nend\n"},
      {"ENDPAGE failing fails EndPage and keeps the page", {{"ui.answer.ENDPAGE", "-1"}},
       {{Call::start_doc, true}, {Call::start_page, true}, {Call::end_page, false}, {Call::end_doc, true}},
       concat({start_doc,
               {"ui STARTPAGE dc", "drv DrvStartPage", "ui ENDPAGE dc", "ui ENDDOCPRE dc", "drv DrvSendPage",
                "drv DrvEndDoc flags=0", "ui ENDDOCPOST dc"}}),
       "doc Report\npage 1 at 600\nsent 1\nend\n"},
      {"ENDDOCPRE failing aborts the job", {{"ui.answer.ENDDOCPRE", "-1"}},
       {{Call::start_doc, true}, {Call::end_doc, false}}, concat({start_doc, {"ui ENDDOCPRE dc"}, abort}),
       "<none>"},
      {"unsupported answers change nothing",
       {{"ui.answer.STARTDOCPRE", "0"}, {"ui.answer.STARTPAGE", "0"}, {"ui.answer.ENDDOCPRE", "0"}}, two_pages,
       concat({start_doc, page, page, end_doc}), "doc Report\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\nend\n"},
      {"the driver refusing DrvStartDoc fails StartDoc", {{"drv.fail.DrvStartDoc", "1"}},
       {{Call::start_doc, false}, {Call::start_page, false}},
       {"ui STARTDOCPRE dc doc=Report", "drv DrvStartDoc doc=Report job=yes pdev=yes"}, "<none>"},
      {"the driver refusing a page fails it", {{"drv.fail.DrvStartPage", "1"}},
       {{Call::start_doc, true}, {Call::start_page, false}, {Call::end_doc, true}},
       concat({start_doc, {"ui STARTPAGE dc", "drv DrvStartPage"}, end_doc}), "doc Report\nend\n"},
      {"a page the interface DLL adds inside ENDDOCPRE", {{"ui.enddocpre", "addpage"}}, two_pages,
       concat({start_doc, page, page,
               {"ui ENDDOCPRE dc", "ui STARTPAGE dc", "drv DrvStartPage", "ui ENDPAGE dc", "drv DrvSendPage",
                "ui added page start=1 end=1", "drv DrvEndDoc flags=0", "ui ENDDOCPOST dc"}}),
       "doc Report\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\npage 3 at 600\nsent 3\nend\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings(c.settings);
    clear_log();
    fs::remove(spooler_test::output_file("Office.prn"));
    HDC hdc = create();
    ASSERT_NE(hdc, nullptr) << GetLastError();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      int result = run(hdc, c.steps[i].call);
      EXPECT_EQ(result > 0, c.steps[i].succeeds) << "step " << i << " gave " << result;
    }
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(read_log(), concat({kCreate, c.calls, kDelete}));
    EXPECT_EQ(delivered(u"Office"), c.output);
  }
}

TEST_F(PrinterDcTest, StartDocGivesTheSpoolerJobAndAbortLeavesNoJob) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = doc(u"Queued");
  int job = StartDocW(hdc, &info);
  ASSERT_GT(job, 0);
  HANDLE printer = spooler_test::open_printer(u"Office", PRINTER_ACCESS_USE);
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(EnumJobsW(printer, 0, 10, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* entry = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
  EXPECT_EQ(entry->JobId, static_cast<DWORD>(job));
  EXPECT_EQ(std::u16string(entry->pDocument), u"Queued");
  EXPECT_GT(AbortDoc(hdc), 0);
  ASSERT_TRUE(EnumJobsW(printer, 0, 10, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count));
  EXPECT_EQ(count, 0u);
  ClosePrinter(printer);
  EXPECT_TRUE(DeleteDC(hdc));
}

// ---- creating the DC: the DEVMODE and the failures ------------------------------------

TEST_F(PrinterDcTest, ThePdevGetsTheDevmodeOfTheEventTheCallerOrThePrinter) {
  DEVMODEW app{};
  app.dmSize = sizeof(DEVMODEW);
  app.dmFields = DM_COPIES;
  app.dmCopies = 3;
  struct Case {
    const char* name;
    bool ui_devmode;
    const DEVMODEW* devmode;
    std::string pre, pdev, post;
  } cases[] = {
      {"the printer's default", false, nullptr, "pdm=none", "devmode=DEFAULT copies=1 size=236", "none"},
      {"the caller's", false, &app, "pdm=3", "devmode= copies=3 size=220", "none"},
      {"the one CREATEDCPRE hands back, freed at CREATEDCPOST", true, &app, "pdm=3",
       "devmode=FROMUI copies=5 size=236", "freed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings({{"ui.devmode", c.ui_devmode ? "1" : "0"}});
    clear_log();
    HDC hdc = CreateDCW(u"WINSPOOL", u"Office", nullptr, c.devmode);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    EXPECT_TRUE(DeleteDC(hdc));
    auto log = read_log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "ui CREATEDCPRE nodc cb=32 device=Office " + c.pre + " ic=0");
    EXPECT_EQ(log[2], "drv DrvEnablePDEV " + c.pdev +
                          " device=Office printer=yes patterns=6 caps=320 devinfo=312");
    EXPECT_EQ(log[5], "ui CREATEDCPOST dc " + c.post);
  }
}

TEST_F(PrinterDcTest, CreateDcFailsCleanly) {
  DEVMODEW tiny{};
  tiny.dmSize = 10;
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    const char16_t* printer;
    const DEVMODEW* devmode;
    DWORD error;
    std::vector<std::string> log;
  } cases[] = {
      {"an unknown printer", {}, u"Nowhere", nullptr, ERROR_INVALID_PRINTER_NAME, {}},
      {"CREATEDCPRE answering -1", {{"ui.answer.CREATEDCPRE", "-1"}}, u"Office", nullptr, ERROR_CANCELLED,
       {"ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=0"}},
      {"a DEVMODE too small to be one", {}, u"Office", &tiny, ERROR_INVALID_PARAMETER,
       {"ui CREATEDCPRE nodc cb=32 device=Office pdm=0 ic=0", "ui CREATEDCPOST nodc none"}},
      {"the driver refusing to be enabled", {{"drv.fail.DrvEnableDriver", "1"}}, u"Office", nullptr,
       ERROR_BAD_DRIVER_LEVEL,
       {"ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=0", "drv DrvEnableDriver version=0x30100 size=16",
        "ui CREATEDCPOST nodc none"}},
      {"the driver refusing the PDEV", {{"drv.fail.DrvEnablePDEV", "1"}}, u"Office", nullptr,
       ERROR_INVALID_PARAMETER,
       {"ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=0", "drv DrvEnableDriver version=0x30100 size=16",
        "drv DrvEnablePDEV devmode=DEFAULT copies=1 size=236 device=Office printer=yes patterns=6 caps=320 "
        "devinfo=312",
        "ui CREATEDCPOST nodc none", "drv DrvDisableDriver"}},
      {"the driver giving no surface", {{"drv.fail.DrvEnableSurface", "1"}}, u"Office", nullptr,
       ERROR_INVALID_PARAMETER,
       {"ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=0", "drv DrvEnableDriver version=0x30100 size=16",
        "drv DrvEnablePDEV devmode=DEFAULT copies=1 size=236 device=Office printer=yes patterns=6 caps=320 "
        "devinfo=312",
        "drv DrvCompletePDEV same-device=yes", "drv DrvEnableSurface", "ui CREATEDCPOST nodc none",
        "drv DrvDisablePDEV", "drv DrvDisableDriver"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_settings(c.settings);
    clear_log();
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateDCW(nullptr, c.printer, nullptr, c.devmode), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(read_log(), c.log);
  }
}

TEST_F(PrinterDcTest, TheDriverIsEnabledOnceForAllItsDcsAndDisabledWithTheLast) {
  add_printer(u"Annex");
  clear_log();
  HDC first = create(u"Office");
  HDC second = create(u"Annex");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(DeleteDC(first));
  auto count = [](const std::string& line) {
    auto log = read_log();
    return std::count(log.begin(), log.end(), line);
  };
  EXPECT_EQ(count("drv DrvEnableDriver version=0x30100 size=16"), 1);
  EXPECT_EQ(count("drv DrvDisablePDEV"), 1);
  EXPECT_EQ(count("drv DrvDisableDriver"), 0);
  // The second DC still prints.
  DOCINFOW info = doc(u"Still");
  EXPECT_GT(StartDocW(second, &info), 0);
  EXPECT_GT(EndDoc(second), 0);
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_EQ(count("drv DrvDisableDriver"), 1);
  EXPECT_EQ(delivered(u"Annex"), "doc Still\nend\n");
  // A deleted DC is gone for good.
  EXPECT_FALSE(DeleteDC(first));
  EXPECT_EQ(StartPage(first), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterDcTest, AnInformationContextDescribesThePrinterAndPrintsNothing) {
  HDC ic = CreateICW(nullptr, u"Office", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(read_log().front(), "ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=1");
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 600);
  DOCINFOW info = doc(u"Never");
  EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);
  DWORD asked = 0x5001;
  EXPECT_EQ(ExtEscape(ic, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 1);
  EXPECT_TRUE(DeleteDC(ic));
  EXPECT_EQ(delivered(u"Office"), "<none>");
}

TEST_F(PrinterDcTest, APrinterWithoutDocumentEventsPrintsWithoutThem) {
  install_driver(kDriverNoUi, false);
  add_printer(u"Plain", kDriverNoUi);
  clear_log();
  HDC hdc = create(u"Plain");
  ASSERT_NE(hdc, nullptr) << GetLastError();
  DOCINFOW info = doc(u"Quiet");
  EXPECT_GT(StartDocW(hdc, &info), 0);
  EXPECT_GT(StartPage(hdc), 0);
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  auto log = read_log();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("ui ", 0) == 0; }));
  // No interface DLL to ask for a default DEVMODE: the PDEV gets none.
  EXPECT_EQ(log[1], "drv DrvEnablePDEV devmode=none device=Plain printer=yes patterns=6 caps=320 devinfo=312");
  EXPECT_EQ(delivered(u"Plain"), "doc Quiet\npage 1 at 600\nsent 1\nend\n");
}

// ---- escapes --------------------------------------------------------------------------------

TEST_F(PrinterDcTest, ExtEscapeAsksTheDriverFirstAndPassesSizesAndAnswersThrough) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  const char input[] = {'a', 'b', 'c'};
  struct Case {
    const char* name;
    int escape;
    std::vector<char> in;
    int out_size;
    int result;
    std::vector<std::string> log;
    std::string out;
  } cases[] = {
      {"a supported escape, asked for", QUERYESCSUPPORT, {0x01, 0x50, 0, 0}, 0, 1,
       {"ui ESCAPE dc esc=0x8 in=4 out=0", "drv DrvEscape 0x8 in=4 out=0 asked=0x5001"}, ""},
      {"an unsupported escape, asked for", QUERYESCSUPPORT, {0x00, 0x60, 0, 0}, 0, 0,
       {"ui ESCAPE dc esc=0x8 in=4 out=0", "drv DrvEscape 0x8 in=4 out=0 asked=0x6000"}, ""},
      {"QUERYESCSUPPORT itself, answered by GDI", QUERYESCSUPPORT, {0x08, 0, 0, 0}, 0, 1,
       {"ui ESCAPE dc esc=0x8 in=4 out=0"}, ""},
      {"QUERYESCSUPPORT without its input", QUERYESCSUPPORT, {0x01}, 0, -1, {"ui ESCAPE dc esc=0x8 in=1 out=0"}, ""},
      {"an escape with input and output", 0x7000, {input, input + 3}, 5, 3005,
       {"ui ESCAPE dc esc=0x7000 in=3 out=5", "drv DrvEscape 0x8 in=4 out=0 asked=0x7000",
        "drv DrvEscape 0x7000 in=3 out=5"},
       "cba"},
      {"an escape the driver does not support never reaches it", 0x6000, {input, input + 3}, 0, 0,
       {"ui ESCAPE dc esc=0x6000 in=3 out=0", "drv DrvEscape 0x8 in=4 out=0 asked=0x6000"}, ""},
      {"a private escape of the package", 0x5100, {0x02, 0x00}, 0, 1,
       {"ui ESCAPE dc esc=0x5100 in=2 out=0", "drv DrvEscape 0x8 in=4 out=0 asked=0x5100",
        "drv DrvEscape 0x5100 in=2 out=0"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_log();
    std::string out(static_cast<size_t>(c.out_size), '\0');
    int result = ExtEscape(hdc, c.escape, static_cast<int>(c.in.size()), c.in.data(), c.out_size,
                           c.out_size ? out.data() : nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(read_log(), c.log);
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
  }
  // Sizes that do not fit their buffers are refused before anyone sees them.
  clear_log();
  EXPECT_EQ(ExtEscape(hdc, 0x7000, -1, input, 0, nullptr), -1);
  EXPECT_EQ(ExtEscape(hdc, 0x7000, 3, nullptr, 0, nullptr), -1);
  EXPECT_EQ(ExtEscape(hdc, 0x7000, 0, nullptr, 4, nullptr), -1);
  EXPECT_TRUE(read_log().empty());
  // An ESCAPE event answering -1 fails the escape.
  write_settings({{"ui.answer.ESCAPE", "-1"}});
  EXPECT_EQ(ExtEscape(hdc, 0x5100, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(read_log(), std::vector<std::string>{"ui ESCAPE dc esc=0x5100 in=0 out=0"});
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, EscapeRunsTheOldDocumentEscapesThroughTheDocumentCalls) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  const char name[] = "Old style";
  EXPECT_GT(Escape(hdc, STARTDOC, sizeof name - 1, name, nullptr), 0);
  EXPECT_GT(StartPage(hdc), 0);
  EXPECT_GT(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_GT(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 0);
  DWORD asked = NEWFRAME;
  EXPECT_EQ(Escape(hdc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(delivered(u"Office"), "doc Old style\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\nend\n");
  // The display has no escapes.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(ExtEscape(display, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 0);
  DeleteDC(display);
}

// ---- device capabilities and ResetDCW ----------------------------------------------------------

TEST_F(PrinterDcTest, GetDeviceCapsAnswersFromTheDriversDescription) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  const std::pair<int, int> expected[] = {
      {TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 203},        {VERTSIZE, 266},        {HORZRES, 4800},
      {VERTRES, 6300},             {BITSPIXEL, 24},        {PLANES, 1},            {NUMCOLORS, 16},
      {LOGPIXELSX, 600},           {LOGPIXELSY, 600},      {ASPECTX, 600},         {ASPECTXY, 848},
      {PHYSICALWIDTH, 5100},       {PHYSICALHEIGHT, 6600}, {PHYSICALOFFSETX, 150}, {PHYSICALOFFSETY, 150},
      {TEXTCAPS, 0x19F7},          {NUMFONTS, 0},          {DRIVERVERSION, 0x400}, {SIZEPALETTE, 0},
  };
  for (auto [index, value] : expected) EXPECT_EQ(GetDeviceCaps(hdc, index), value) << "index " << index;
  EXPECT_NE(GetDeviceCaps(hdc, RASTERCAPS) & RC_STRETCHDIB, 0);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, ResetDcHandsTheJobToANewPdevBetweenPages) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = doc(u"Mixed");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(StartPage(hdc), 0);
  DEVMODEW fine{};
  fine.dmSize = sizeof(DEVMODEW);
  fine.dmFields = DM_PRINTQUALITY;
  fine.dmPrintQuality = 1200;
  // Not while a page is drawn.
  EXPECT_EQ(ResetDCW(hdc, &fine), nullptr);
  ASSERT_GT(EndPage(hdc), 0);
  clear_log();
  EXPECT_EQ(ResetDCW(hdc, &fine), hdc);
  EXPECT_EQ(read_log(), (std::vector<std::string>{
                            "ui RESETDCPRE dc pdm=0",
                            "drv DrvEnablePDEV devmode= copies=0 size=220 device=Office printer=yes patterns=6 "
                            "caps=320 devinfo=312",
                            "drv DrvCompletePDEV same-device=yes",
                            "drv DrvResetPDEV DEFAULT -> ",
                            "drv DrvDisableSurface",
                            "drv DrvDisablePDEV",
                            "drv DrvEnableSurface",
                            "ui RESETDCPOST dc none",
                        }));
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 1200);
  ASSERT_GT(StartPage(hdc), 0);
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(delivered(u"Office"), "doc Mixed\npage 1 at 600\nsent 1\npage 2 at 1200\nsent 2\nend\n");
}

TEST_F(PrinterDcTest, AResetTheDriverOrTheEventRefusesKeepsTheOldPdev) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DEVMODEW fine{};
  fine.dmSize = sizeof(DEVMODEW);
  fine.dmFields = DM_PRINTQUALITY;
  fine.dmPrintQuality = 300;
  for (const char* key : {"drv.fail.DrvResetPDEV", "ui.answer.RESETDCPRE"}) {
    SCOPED_TRACE(key);
    write_settings({{key, key[0] == 'd' ? "1" : "-1"}});
    EXPECT_EQ(ResetDCW(hdc, &fine), nullptr);
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
  }
  write_settings({});
  DOCINFOW info = doc(u"Kept");
  EXPECT_GT(StartDocW(hdc, &info), 0);
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(delivered(u"Office"), "doc Kept\nend\n");
}

// ---- several threads ---------------------------------------------------------------------------------

TEST_F(PrinterDcTest, SeveralThreadsPrintOnTheirOwnDcsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::u16string> printers;
  for (int i = 0; i < kThreads; ++i) {
    printers.push_back(u"Desk" + to_utf16(std::to_string(i)));
    add_printer(printers.back());
  }
  // Slow events, so that the threads' calls interleave; each thread's
  // interface DLL adds a page from inside ENDDOCPRE.
  write_settings({{"ui.sleep_ms", "2"}, {"ui.enddocpre", "addpage"}});
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      HDC hdc = CreateDCW(nullptr, printers[static_cast<size_t>(i)].c_str(), nullptr, nullptr);
      if (!hdc) {
        ++failures[static_cast<size_t>(i)];
        return;
      }
      std::u16string name = u"Job" + to_utf16(std::to_string(i));
      DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
      if (StartDocW(hdc, &info) <= 0) ++failures[static_cast<size_t>(i)];
      for (int page = 0; page < 3; ++page) {
        if (StartPage(hdc) <= 0 || EndPage(hdc) <= 0) ++failures[static_cast<size_t>(i)];
      }
      if (EndDoc(hdc) <= 0) ++failures[static_cast<size_t>(i)];
      if (!DeleteDC(hdc)) ++failures[static_cast<size_t>(i)];
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[static_cast<size_t>(i)], 0) << "thread " << i;
    EXPECT_EQ(delivered(printers[static_cast<size_t>(i)]),
              "doc Job" + std::to_string(i) +
                  "\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\npage 3 at 600\nsent 3\npage 4 at 600\nsent 4\nend\n");
  }
}

}  // namespace
