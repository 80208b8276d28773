// The printer DC against a real rendering library and a real printer
// interface DLL (both built from printer-dc-test-driver.cpp and
// printer-dc-test-ui.cpp), installed as a spooler printer's driver whose
// jobs go to a file: the DDI calls and document events in GDI's order, the
// answers that fail a call, the DEVMODE each PDEV gets, escapes, device
// capabilities, several DCs on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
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

// Printers refer to a driver by this name alone, so the two names let a test install both variants
// beside each other and pick one per printer.
constexpr char16_t kDriverName[] = u"Printer DC Test";
constexpr char16_t kDriverNoUi[] = u"Printer DC Test Without UI";

// Registers the rendering library as a version 3 driver. When with_ui is false the rendering
// library is named as the configuration file too, so no separate interface DLL is installed for
// it. A failed ASSERT returns from this helper alone; the caller's next statement still runs.
void install_driver(const char16_t* name, bool with_ui) {
  spooler_test::AsAdministrator admin;
  fs::path data = kemaro::testing::test_root() / "TEST.DDD";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before AddPrinterDriverW is given its path.
  std::ofstream(data) << "model data";
  std::u16string driver = to_utf16((kemaro::testing::bin_dir() / "printer_dc_test_driver.so").string());
  std::u16string ui = with_ui ? to_utf16((kemaro::testing::bin_dir() / "printer_dc_test_ui.so").string()) : driver;
  std::u16string data_file = to_utf16(data.string());
  // DRIVER_INFO_3W holds plain, non-const pointers, so each string gets a writable local copy that
  // has to live until the call below returns.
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
  // The file name comes from the printer's name, which is how delivered() finds the output again.
  // Two printers of different names therefore write to different files.
  std::string file = kemaro::platform::to_utf8(name) + ".prn";
  std::u16string port = spooler_test::windows_output_path(file);
  // The port comes before the printer because AddPrinterW names it in pPortName and expects it to
  // be known already.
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
  // This gives back the handle only; the printer itself stays installed for the test.
  ClosePrinter(handle);
}

// What the printer received; "<none>" when no job was delivered.
std::string delivered(const std::u16string& name) {
  fs::path file = spooler_test::output_file(kemaro::platform::to_utf8(name) + ".prn");
  // Existence is tested apart from the content, so a job that delivered an empty file is not
  // mistaken for one that delivered nothing.
  return fs::exists(file) ? spooler_test::read_file(file) : std::string("<none>");
}

// Joins the lists in the order given, and a list named twice is added twice. With start_doc (3
// lines), page (4) and end_doc (3), concat({start_doc, page, page, end_doc}) gives 14 expected
// lines.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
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
// The teardown runs against the order of kCreate: surface, PDEV, then driver, after the interface
// DLL has heard of it. The last line belongs here only while the DC is the last one on its driver;
// with another DC open the driver stays enabled.
const std::vector<std::string> kDelete = {
    "ui DELETEDC dc",
    "drv DrvDisableSurface",
    "drv DrvDisablePDEV",
    "drv DrvDisableDriver",
};

// Gives each test a printer "Office" on the full driver and an empty log. The expected line lists
// depend on that name, since both libraries write the device name into their lines.
class PrinterDcTest : public ::testing::Test {
 protected:
  // The driver must be installed before the printer that names it. The settings file is not
  // touched here, so a test that wants certain answers writes them itself.
  void SetUp() override {
    install_driver(kDriverName, true);
    add_printer(u"Office");
    // Clearing comes last, so that whatever the installation caused to be logged is not counted
    // among a test's own calls.
    clear_log();
  }

  // The printer goes in the device argument and the driver name is null. The result is null on
  // failure; otherwise the caller owns the DC and has to delete it, which also ends a document
  // left open and logs the lines of kDelete.
  static HDC create(const char16_t* printer = u"Office") {
    return CreateDCW(nullptr, printer, nullptr, nullptr);
  }

  // The structure keeps the pointer and not a copy, so the name must outlive the StartDocW call;
  // the tests pass literals. The null output name sends the job to the printer's own port.
  static DOCINFOW doc(const char16_t* name) { return DOCINFOW{sizeof(DOCINFOW), name, nullptr, nullptr, 0}; }
};

// ---- the document life cycle --------------------------------------------------------

enum class Call { start_doc, start_page, end_page, end_doc, abort_doc };

// Success means a result above zero. StartDocW returns the job number, not a fixed value, so the
// steps can't be compared with one constant.
struct Step {
  Call call;
  bool succeeds;
};

// Turns a table entry into the GDI call, so that a case can be written as plain data. The document
// name "Report" appears in the expected log lines and in the delivered output, so changing it here
// means changing them too.
int run(HDC hdc, Call call) {
  DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  switch (call) {
    case Call::start_doc: return StartDocW(hdc, &info);
    case Call::start_page: return StartPage(hdc);
    case Call::end_page: return EndPage(hdc);
    case Call::end_doc: return EndDoc(hdc);
    case Call::abort_doc: return AbortDoc(hdc);
  }
  // The switch covers the whole enumeration; this return serves a value outside it and would count
  // as a failed call.
  return 0;
}

struct DocumentCase {
  const char* name;
  // Written before the DC is created, so these answers also apply to the events of CreateDCW and
  // DeleteDC.
  std::map<std::string, std::string> settings;
  std::vector<Step> steps;
  std::vector<std::string> calls;  // the log between CreateDCW's and DeleteDC's lines
  std::string output;
};

// Compares the whole log, from creation to deletion, so an extra, absent or swapped line fails a
// case just as a wrong answer does.
TEST_F(PrinterDcTest, DocumentCallsReachTheDriverAndTheEventsInGdiOrder) {
  // The first event comes before the driver hears of the document and can stop it without leaving
  // a job. The second follows DrvStartDoc, when the job exists; refusing there therefore has to
  // abort the job.
  const std::vector<std::string> start_doc = {"ui STARTDOCPRE dc doc=Report",
                                              "drv DrvStartDoc doc=Report job=yes pdev=yes",
                                              "ui STARTDOCPOST dc job=yes"};
  // The ENDPAGE event precedes DrvSendPage. If the event fails, EndPage fails and the page stays
  // unsent; EndDoc then sends it after ENDDOCPRE, which is why that case still expects "sent 1" in
  // the output.
  const std::vector<std::string> page = {"ui STARTPAGE dc", "drv DrvStartPage", "ui ENDPAGE dc", "drv DrvSendPage"};
  // DrvEndDoc gets flags=0 for a finished document and flags=1 for an aborted one. An abort has
  // one event, before the driver call, and no closing event after it.
  const std::vector<std::string> end_doc = {"ui ENDDOCPRE dc", "drv DrvEndDoc flags=0", "ui ENDDOCPOST dc"};
  const std::vector<std::string> abort = {"ui ABORTDOC dc", "drv DrvEndDoc flags=1"};
  // Six calls that give 3 + 4 + 4 + 3 = 14 lines. With the 6 of kCreate and the 4 of kDelete, the
  // log compared for this case holds 24 lines.
  const std::vector<Step> two_pages = {{Call::start_doc, true}, {Call::start_page, true}, {Call::end_page, true},
                                       {Call::start_page, true}, {Call::end_page, true},  {Call::end_doc, true}};
  // An answer of -1 fails the call, while 0 lets it go on as 1 does. What follows a failure
  // depends on how far the call got: a refused STARTDOCPRE or DrvStartDoc is followed by no abort,
  // but a refused STARTDOCPOST or ENDDOCPRE brings ABORTDOC and DrvEndDoc flags=1. The page added
  // inside ENDDOCPRE is logged after that event's own line, because the DLL records the event
  // before it calls StartPage.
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
    // Rewrites the whole file, so a key set by the case before does not carry over.
    write_settings(c.settings);
    clear_log();
    fs::remove(spooler_test::output_file("Office.prn"));
    HDC hdc = create();
    ASSERT_NE(hdc, nullptr) << GetLastError();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      int result = run(hdc, c.steps[i].call);
      // EXPECT rather than ASSERT: a wrong step must not leave the loop, or the DC would stay open
      // and keep the driver enabled for what follows.
      EXPECT_EQ(result > 0, c.steps[i].succeeds) << "step " << i << " gave " << result;
    }
    // Must come before the log is read. The expected lines include the teardown, and the case that
    // leaves its document open gets its abort from this call.
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_EQ(read_log(), concat({kCreate, c.calls, kDelete}));
    EXPECT_EQ(delivered(u"Office"), c.output);
  }
}

// The value StartDocW returns must be the spooler's own job number, so the test looks the job up
// from the spooler's side while the document is open and again after the abort.
TEST_F(PrinterDcTest, StartDocGivesTheSpoolerJobAndAbortLeavesNoJob) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = doc(u"Queued");
  int job = StartDocW(hdc, &info);
  ASSERT_GT(job, 0);
  HANDLE printer = spooler_test::open_printer(u"Office", PRINTER_ACCESS_USE);
  // EnumJobsW puts the records at the front of this buffer and their strings in the same memory.
  // The entry's pointers are therefore valid only while the buffer lives and until the second call
  // writes over it.
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0, count = 0;
  ASSERT_TRUE(EnumJobsW(printer, 0, 10, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count));
  // An ASSERT, because the lines below read the first record and there has to be one.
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
  // Just the public part: dmDriverExtra stays zero, so the driver logs size=220 and no marker
  // after "devmode=". The interface DLL's own DEVMODEs add 16 private bytes that begin with the
  // marker, which makes 236.
  DEVMODEW app{};
  app.dmSize = sizeof(DEVMODEW);
  app.dmFields = DM_COPIES;
  app.dmCopies = 3;
  // The three strings are fragments of three log lines: what CREATEDCPRE is shown, what the PDEV
  // is enabled with, and whether a DEVMODE came back at CREATEDCPOST. In the last case they differ
  // on purpose: the event sees the caller's 3 copies, the PDEV gets the DLL's 5.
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
    // The interface DLL compares the value with "1", so "0" has the same effect as leaving the key
    // out.
    write_settings({{"ui.devmode", c.ui_devmode ? "1" : "0"}});
    clear_log();
    // This test names the driver as WINSPOOL where create() passes null; both ways lead to the
    // same printer.
    HDC hdc = CreateDCW(u"WINSPOOL", u"Office", nullptr, c.devmode);
    ASSERT_NE(hdc, nullptr) << GetLastError();
    EXPECT_TRUE(DeleteDC(hdc));
    auto log = read_log();
    // Guards the fixed indices below, the highest of which is 5: the six creation lines come
    // first, in the order of kCreate.
    ASSERT_GE(log.size(), 6u);
    // The cb=32 is the size of the event's structure on a 64-bit build: three pointers and a BOOL
    // make 28 bytes, padded to 32.
    EXPECT_EQ(log[0], "ui CREATEDCPRE nodc cb=32 device=Office " + c.pre + " ic=0");
    EXPECT_EQ(log[2], "drv DrvEnablePDEV " + c.pdev +
                          " device=Office printer=yes patterns=6 caps=320 devinfo=312");
    EXPECT_EQ(log[5], "ui CREATEDCPOST dc " + c.post);
  }
}

TEST_F(PrinterDcTest, CreateDcFailsCleanly) {
  // A size of 10 bytes cannot hold the public part of a DEVMODE. The event is raised before the
  // size is checked, so the log shows the event reading dmCopies as 0, and no driver call at all.
  DEVMODEW tiny{};
  tiny.dmSize = 10;
  // Each log shows how far creation got and what was undone. A refused DrvEnableDriver is not
  // disabled, a refused PDEV leaves only the driver to disable, and a refused surface leaves the
  // PDEV and then the driver. CREATEDCPOST comes before that undoing, with no DC, so that the
  // interface DLL can free what it handed out. If CREATEDCPRE itself answers -1, no CREATEDCPOST
  // follows.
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
    // Clears the thread's error code, so that one left by the case before cannot satisfy the
    // comparison below.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateDCW(nullptr, c.printer, nullptr, c.devmode), nullptr);
    // Read before the log is opened, because file access could replace the error code.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(read_log(), c.log);
  }
}

// Both printers are installed with the same driver name, so their DCs share one enabled driver but
// have a PDEV each.
TEST_F(PrinterDcTest, TheDriverIsEnabledOnceForAllItsDcsAndDisabledWithTheLast) {
  add_printer(u"Annex");
  clear_log();
  HDC first = create(u"Office");
  HDC second = create(u"Annex");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(DeleteDC(first));
  // Reads the log afresh on each call and counts lines equal to the whole text, so the same
  // question can be asked before and after a DC is deleted.
  auto count = [](const std::string& line) {
    auto log = read_log();
    return std::count(log.begin(), log.end(), line);
  };
  EXPECT_EQ(count("drv DrvEnableDriver version=0x30100 size=16"), 1);
  // Deleting the first DC takes down its own PDEV and nothing shared. The driver's line appears
  // only after the second deletion, further down.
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
  // The handle value is still in the variable but names no DC any more. The error code is read
  // directly after this call because a later one could change it.
  EXPECT_EQ(StartPage(first), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterDcTest, AnInformationContextDescribesThePrinterAndPrintsNothing) {
  HDC ic = CreateICW(nullptr, u"Office", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  // The ic=1 is the event's bIC flag, which tells the interface DLL that no printing DC is being
  // made.
  EXPECT_EQ(read_log().front(), "ui CREATEDCPRE nodc cb=32 device=Office pdm=none ic=1");
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 600);
  DOCINFOW info = doc(u"Never");
  EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);
  // This escape number is one the test driver reports as supported. Querying it shows that an
  // information context still reaches the driver, even though StartDocW is refused.
  DWORD asked = 0x5001;
  EXPECT_EQ(ExtEscape(ic, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 1);
  EXPECT_TRUE(DeleteDC(ic));
  EXPECT_EQ(delivered(u"Office"), "<none>");
}

TEST_F(PrinterDcTest, APrinterWithoutDocumentEventsPrintsWithoutThem) {
  // Installs a second driver beside the one from SetUp, under its own name, so the printer "Plain"
  // is the one without an interface DLL.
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
  // rfind with position 0 can match at the start of the line only, so a "ui " further along does
  // not count.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("ui ", 0) == 0; }));
  // No interface DLL to ask for a default DEVMODE: the PDEV gets none.
  EXPECT_EQ(log[1], "drv DrvEnablePDEV devmode=none device=Plain printer=yes patterns=6 caps=320 devinfo=312");
  EXPECT_EQ(delivered(u"Plain"), "doc Quiet\npage 1 at 600\nsent 1\nend\n");
}

// ---- escapes --------------------------------------------------------------------------------

TEST_F(PrinterDcTest, ExtEscapeAsksTheDriverFirstAndPassesSizesAndAnswersThrough) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  // Three bytes without a terminating zero: an escape's input is measured by its size and not as a
  // string.
  const char input[] = {'a', 'b', 'c'};
  // For QUERYESCSUPPORT the input is the number asked about, lowest byte first: {0x01, 0x50, 0, 0}
  // is 0x5001 and {0x08, 0, 0, 0} is QUERYESCSUPPORT itself. For another escape GDI raises the
  // event, puts the query to the driver on its own account (the line with in=4 and asked=), and
  // passes the escape on only if the driver says yes. So 0x7000 logs three lines and the refused
  // 0x6000 two.
  struct Case {
    const char* name;
    int escape;
    std::vector<char> in;
    int out_size;
    // A driver's answer has to come back unchanged, so 3005 is expected as it is and not reduced
    // to success or failure.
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
    // The DC is shared by the cases; clearing the log is what separates them.
    clear_log();
    std::string out(static_cast<size_t>(c.out_size), '\0');
    int result = ExtEscape(hdc, c.escape, static_cast<int>(c.in.size()), c.in.data(), c.out_size,
                           c.out_size ? out.data() : nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(read_log(), c.log);
    // The output buffer may be larger than the answer: five bytes are offered and "cba" fills
    // three, so just the expected length is compared.
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
  }
  // Sizes that do not fit their buffers are refused before anyone sees them.
  clear_log();
  // A negative input size, an input size without a buffer, and an output size without a buffer.
  // The log is cleared once before the three, so the single check after them covers them together.
  EXPECT_EQ(ExtEscape(hdc, 0x7000, -1, input, 0, nullptr), -1);
  EXPECT_EQ(ExtEscape(hdc, 0x7000, 3, nullptr, 0, nullptr), -1);
  EXPECT_EQ(ExtEscape(hdc, 0x7000, 0, nullptr, 4, nullptr), -1);
  EXPECT_TRUE(read_log().empty());
  // An ESCAPE event answering -1 fails the escape.
  write_settings({{"ui.answer.ESCAPE", "-1"}});
  // The interface DLL reads its settings at each event, so the new answer applies to a DC that is
  // already open. The log then shows the event alone: the driver was not even asked whether it
  // supports 0x5100.
  EXPECT_EQ(ExtEscape(hdc, 0x5100, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(read_log(), std::vector<std::string>{"ui ESCAPE dc esc=0x5100 in=0 out=0"});
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, EscapeRunsTheOldDocumentEscapesThroughTheDocumentCalls) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  const char name[] = "Old style";
  // STARTDOC takes the name as bytes with a length, not as a DOCINFOW. The size is given without
  // the terminating zero, 9 for "Old style".
  EXPECT_GT(Escape(hdc, STARTDOC, sizeof name - 1, name, nullptr), 0);
  EXPECT_GT(StartPage(hdc), 0);
  // NEWFRAME ends the current page and starts the next one. StartPage opens page 1, this sends it
  // and opens page 2, and EndPage sends that, so one StartPage gives two pages in the output.
  EXPECT_GT(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 0);
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_GT(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 0);
  // The query takes a four-byte number, here one of the escapes GDI handles itself. The same
  // variable is used again below, where the display answers 0 to it.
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
  // The figures depend on each other. 4800 pixels at 600 per inch are 8 inches, or 203.2 mm, given
  // as 203; 6300 are 10.5 inches, or 266.7 mm, given as 266. The physical page adds the 150-pixel
  // offset on both sides: 4800 + 300 = 5100 and 6300 + 300 = 6600. ASPECTXY is the diagonal of 600
  // by 600, 848.5, cut to 848.
  const std::pair<int, int> expected[] = {
      {TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 203},        {VERTSIZE, 266},        {HORZRES, 4800},
      {VERTRES, 6300},             {BITSPIXEL, 24},        {PLANES, 1},            {NUMCOLORS, 16},
      {LOGPIXELSX, 600},           {LOGPIXELSY, 600},      {ASPECTX, 600},         {ASPECTXY, 848},
      {PHYSICALWIDTH, 5100},       {PHYSICALHEIGHT, 6600}, {PHYSICALOFFSETX, 150}, {PHYSICALOFFSETY, 150},
      {TEXTCAPS, 0x19F7},          {NUMFONTS, 0},          {DRIVERVERSION, 0x400}, {SIZEPALETTE, 0},
  };
  for (auto [index, value] : expected) EXPECT_EQ(GetDeviceCaps(hdc, index), value) << "index " << index;
  // Tests one bit of the mask, so other raster capabilities may change without failing this.
  EXPECT_NE(GetDeviceCaps(hdc, RASTERCAPS) & RC_STRETCHDIB, 0);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, ResetDcHandsTheJobToANewPdevBetweenPages) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = doc(u"Mixed");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(StartPage(hdc), 0);
  // Carries no private bytes, so the new PDEV is logged with size=220 and nothing after the arrow
  // in the DrvResetPDEV line. dmCopies is zero as well, which gives the pdm=0 in the event.
  DEVMODEW fine{};
  fine.dmSize = sizeof(DEVMODEW);
  fine.dmFields = DM_PRINTQUALITY;
  fine.dmPrintQuality = 1200;
  // Not while a page is drawn.
  EXPECT_EQ(ResetDCW(hdc, &fine), nullptr);
  ASSERT_GT(EndPage(hdc), 0);
  // Drops the lines of the document's start and first page, so that the list below is ResetDCW's
  // work alone.
  clear_log();
  // The handle stays the same: the DC lives on and its PDEV is exchanged underneath it.
  EXPECT_EQ(ResetDCW(hdc, &fine), hdc);
  // The new PDEV is complete before the old one is given up. DrvResetPDEV gets both, so the job
  // can pass from one to the other; then the old surface and PDEV go, and the new surface is
  // enabled last. A refusal at DrvResetPDEV thus still finds the old PDEV whole. There is no
  // DrvStartDoc here, since the document simply continues.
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
  // Page numbers run on across the exchange, and the resolution shows which PDEV drew which page:
  // 600 before the reset, 1200 after it.
  EXPECT_EQ(delivered(u"Office"), "doc Mixed\npage 1 at 600\nsent 1\npage 2 at 1200\nsent 2\nend\n");
}

// Tries both refusals on one DC and then prints with it, which shows that a failed reset leaves
// the DC usable.
TEST_F(PrinterDcTest, AResetTheDriverOrTheEventRefusesKeepsTheOldPdev) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DEVMODEW fine{};
  fine.dmSize = sizeof(DEVMODEW);
  fine.dmFields = DM_PRINTQUALITY;
  fine.dmPrintQuality = 300;
  for (const char* key : {"drv.fail.DrvResetPDEV", "ui.answer.RESETDCPRE"}) {
    SCOPED_TRACE(key);
    // The two settings mean different things: "1" makes a driver call fail, while an event fails
    // with the answer -1. The key's first letter selects the value.
    write_settings({{key, key[0] == 'd' ? "1" : "-1"}});
    EXPECT_EQ(ResetDCW(hdc, &fine), nullptr);
    // Still the 600 of the PDEV made at creation, not the 300 that was asked for.
    EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
  }
  // Takes the refusals away; the event answer is read again at each call.
  write_settings({});
  DOCINFOW info = doc(u"Kept");
  EXPECT_GT(StartDocW(hdc, &info), 0);
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(delivered(u"Office"), "doc Kept\nend\n");
}

// ---- several threads ---------------------------------------------------------------------------------

TEST_F(PrinterDcTest, SeveralThreadsPrintOnTheirOwnDcsAtOnce) {
  // Each thread has its own printer and so its own output file, which lets every job be checked
  // separately. A thread raises 15 events: 2 at creation, 2 at StartDoc, 6 for three pages,
  // ENDDOCPRE with 2 more inside it, ENDDOCPOST and DELETEDC. At 2 ms each that is at least 30 ms
  // in which the others can get in between.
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
  // Sized before the first thread starts and not resized later. Each thread writes its own element
  // alone, so no lock is needed, and the main thread reads them after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while threads are running. The
    // rest is captured by reference and outlives the threads, since they are joined before the
    // function ends.
    threads.emplace_back([&, i] {
      HDC hdc = CreateDCW(nullptr, printers[static_cast<size_t>(i)].c_str(), nullptr, nullptr);
      if (!hdc) {
        ++failures[static_cast<size_t>(i)];
        return;
      }
      // DOCINFOW points into this string, so it has to stay in scope until StartDocW has returned.
      std::u16string name = u"Job" + to_utf16(std::to_string(i));
      DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
      if (StartDocW(hdc, &info) <= 0) ++failures[static_cast<size_t>(i)];
      for (int page = 0; page < 3; ++page) {
        // EndPage is skipped if StartPage fails, so a broken page counts as one failure.
        if (StartPage(hdc) <= 0 || EndPage(hdc) <= 0) ++failures[static_cast<size_t>(i)];
      }
      if (EndDoc(hdc) <= 0) ++failures[static_cast<size_t>(i)];
      if (!DeleteDC(hdc)) ++failures[static_cast<size_t>(i)];
    });
  }
  // The counters and the output files are final only once every thread has ended.
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[static_cast<size_t>(i)], 0) << "thread " << i;
    // Three pages come from the thread's own loop; page 4 is the one the interface DLL adds from
    // inside ENDDOCPRE, on the same DC.
    EXPECT_EQ(delivered(printers[static_cast<size_t>(i)]),
              "doc Job" + std::to_string(i) +
                  "\npage 1 at 600\nsent 1\npage 2 at 600\nsent 2\npage 3 at 600\nsent 3\npage 4 at 600\nsent 4\nend\n");
  }
}


// ---- drawing ---------------------------------------------------------------------------------

// The DDI calls each drawing call becomes, with the objects as the driver
// reads them (see the test driver: path records with their flags and
// points in pixels, the clip, the brush's device colour or realized
// pattern, the line attributes, the mix or ROP4).
struct DrawCase {
  const char* name;
  // Includes drv.hooks where a case needs it, which decides what the driver is given to draw
  // itself and what the engine has to draw for it.
  std::map<std::string, std::string> settings;
  // Runs on a fresh DC with a page open. Objects it creates are its own to delete, before it
  // returns.
  std::function<void(HDC)> draw;
  std::vector<std::string> calls;
};

// All the drawing hooks but DrvStrokeAndFillPath.
constexpr char kNoStrokeAndFill[] = "246F";  // BITBLT STRETCHBLT TEXTOUT STROKEPATH FILLPATH COPYBITS STRETCHBLTROP

// Makes a bitmap filled with one colour. Three bytes are written per pixel, so bpp has to be 24 or
// 32. The caller deletes the bitmap, and the memory handed out through bits_out belongs to the
// bitmap and goes with it.
HBITMAP dib_section(int width, int height, WORD bpp, COLORREF fill, void** bits_out = nullptr) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down, so row 0 is the first in memory.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bpp;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* bytes = static_cast<BYTE*>(bits);
  // Rows are padded to whole 32-bit units. For 4 pixels of 24 bits that is (96 + 31) / 32 = 3
  // units, or 12 bytes; for 5 pixels it is 4 units, or 16 bytes, of which 15 are used.
  const int stride = ((width * bpp + 31) / 32) * 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* p = bytes + y * stride + x * (bpp / 8);
      // A DIB stores blue first, while a COLORREF has red in its lowest byte, so the parts are
      // taken out and stored one by one.
      p[0] = GetBValue(fill);
      p[1] = GetGValue(fill);
      p[2] = GetRValue(fill);
    }
  if (bits_out) *bits_out = bits;
  return bitmap;
}

TEST_F(PrinterDcTest, DrawingCallsBecomeTheDdiCallsWithTheirObjects) {
  // A new DC per case means the state left by one drawing function does not reach the next.
  // "clip=trivial" stands where the drawing lies wholly inside the surface; a pen that touches the
  // edge at 0,0 brings the surface's rectangle, 0,0,4800,6300, instead.
  const DrawCase cases[] = {
      {"a line with the default pen", {},
       [](HDC dc) {
         // Moving sets the current position and is not a call to the driver, so the pair gives one
         // log line.
         MoveToEx(dc, 100, 100, nullptr);
         LineTo(dc, 300, 120);
       },
       {"drv DrvStrokePath [BE 100,100 300,120] clip=trivial brush=0x0 cosmetic width=1 xform=no mix=0xD0D"}},
      {"a rectangle stroked and filled at once, right and bottom edges excluded", {},
       [](HDC dc) { Rectangle(dc, 100, 100, 200, 150); },
       {"drv DrvStrokeAndFillPath [BEC 100,100 199,100 199,149 100,149] clip=trivial pen=0x0 cosmetic width=1 "
        "fill=0xFFFFFF xform=no mix=0xD0D mode=1"}},
      {"a rectangle without a pen is only filled, in the brush's device colour", {},
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         // A COLORREF for red is 0x0000FF, but the brush arrives as 0xFF0000: the driver gets the
         // colour in its device's order, with red on top.
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         SelectObject(dc, red);
         Rectangle(dc, 10, 20, 30, 40);
         // A brush must not be deleted while it is selected into a DC, so a stock brush takes its
         // place first. The other cases do the same with their pens.
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         DeleteObject(red);
       },
       {"drv DrvFillPath [BEC 10,20 29,20 29,39 10,39] clip=trivial brush=0xFF0000 mix=0xD0D mode=1"}},
      {"without DrvStrokeAndFillPath a polygon is filled, then stroked", {{"drv.hooks", kNoStrokeAndFill}},
       [](HDC dc) {
         // The fill mode travels with the fill: the default shows as mode=1 in the other cases,
         // WINDING as mode=2.
         SetPolyFillMode(dc, WINDING);
         const POINT points[] = {{0, 0}, {40, 0}, {20, 30}};
         Polygon(dc, points, 3);
       },
       // The pen reaches over the surface's edge: the driver is told to clip.
       {"drv DrvFillPath [BEC 0,0 40,0 20,30] clip=rect 0,0,4800,6300 brush=0xFFFFFF mix=0xD0D mode=2",
        "drv DrvStrokePath [BEC 0,0 40,0 20,30] clip=rect 0,0,4800,6300 brush=0x0 cosmetic width=1 xform=no "
        "mix=0xD0D"}},
      {"a geometric pen with its caps, joins, dashes and the world transform", {},
       [](HDC dc) {
         LOGBRUSH blue{BS_SOLID, RGB(0, 0, 255), 0};
         // The dash lengths follow the pen's width: at width 10 the style is a dash of 60 and a
         // gap of 20. A geometric pen's width is subject to the world transform, so the driver is
         // given one (xform=yes); the cosmetic pens show xform=no.
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 10, &blue, 0, nullptr);
         SelectObject(dc, pen);
         const POINT points[] = {{0, 0}, {100, 0}, {100, 100}};
         Polyline(dc, points, 3);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(pen);
       },
       {"drv DrvStrokePath [BE 0,0 100,0 100,100] clip=rect 0,0,4800,6300 brush=0xFF geometric width=10 join=2 cap=2 style 60 "
        "20 xform=yes mix=0xD0D"}},
      {"a dotted cosmetic pen and an XOR mix", {},
       [](HDC dc) {
         HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 255, 0));
         SelectObject(dc, pen);
         // The mix holds the ROP2 code twice, for foreground and background: R2_XORPEN is 7, hence
         // 0x707, and the default R2_COPYPEN is 13, hence 0xD0D.
         SetROP2(dc, R2_XORPEN);
         MoveToEx(dc, 5, 5, nullptr);
         LineTo(dc, 5, 50);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         DeleteObject(pen);
       },
       {"drv DrvStrokePath [BE 5,5 5,50] clip=trivial brush=0xFF00 cosmetic width=1 style 1 1 xform=no mix=0x707"}},
      {"metric units: a tenth of a millimetre, y upwards", {},
       [](HDC dc) {
         SetMapMode(dc, MM_LOMETRIC);
         MoveToEx(dc, 0, 0, nullptr);
         // 254 units are 25.4 mm, one inch, so 600 pixels to the right. Upwards is positive in
         // this mode, so -127 is half an inch down, 300 pixels.
         LineTo(dc, 254, -127);
       },
       {"drv DrvStrokePath [BE 0,0 600,300] clip=rect 0,0,4800,6300 brush=0x0 cosmetic width=1 xform=no mix=0xD0D"}},
      {"a world transform scales and moves, the advanced mode keeping the edges", {},
       [](HDC dc) {
         // Has to come before SetWorldTransform, which fails in the compatible graphics mode.
         SetGraphicsMode(dc, GM_ADVANCED);
         // A point becomes 2x + 10, 2y + 20, so the corner 10,10 lands on 30,40. In the advanced
         // mode the right and bottom edges belong to the rectangle; without it the corner 9,9
         // would land on 28,38.
         XFORM scale{2, 0, 0, 2, 10, 20};
         SetWorldTransform(dc, &scale);
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 0, 0, 10, 10);
       },
       {"drv DrvStrokePath [BEC 10,20 30,20 30,40 10,40] clip=trivial brush=0x0 cosmetic width=1 xform=no "
        "mix=0xD0D"}},
      {"a clip rectangle, then a hole in it", {},
       [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 150, 150);
         MoveToEx(dc, 10, 10, nullptr);
         LineTo(dc, 20, 10);
         // What remains is four rectangles around the hole: the strip above, the parts left and
         // right of it, and the strip below. The next line does not touch the hole, yet the driver
         // still gets the whole clip.
         ExcludeClipRect(dc, 50, 50, 100, 100);
         LineTo(dc, 20, 20);
       },
       {"drv DrvStrokePath [BE 10,10 20,10] clip=rect 0,0,150,150 brush=0x0 cosmetic width=1 xform=no mix=0xD0D",
        "drv DrvStrokePath [BE 20,10 20,20] clip=complex 0,0,150,50 0,50,50,100 100,50,150,100 0,100,150,150 "
        "brush=0x0 cosmetic width=1 xform=no mix=0xD0D"}},
      {"a clip region selected, and everything outside it dropped", {},
       [](HDC dc) {
         HRGN region = CreateRectRgn(0, 0, 40, 40);
         SelectClipRgn(dc, region);
         // SelectClipRgn copies the region into the DC, so the handle can be deleted straight
         // away.
         DeleteObject(region);
         MoveToEx(dc, 100, 100, nullptr);
         // Lies outside the clip and is dropped, but the current position still moves. That is why
         // the next line starts at 200,100.
         LineTo(dc, 200, 100);
         LineTo(dc, 10, 10);
         // A null region takes the clip away, and the following line is back to clip=trivial.
         SelectClipRgn(dc, nullptr);
         LineTo(dc, 10, 20);
       },
       {"drv DrvStrokePath [BE 200,100 10,10] clip=rect 0,0,40,40 brush=0x0 cosmetic width=1 xform=no mix=0xD0D",
        "drv DrvStrokePath [BE 10,10 10,20] clip=trivial brush=0x0 cosmetic width=1 xform=no mix=0xD0D"}},
      {"a path: figures collected, closed and drawn once", {},
       [](HDC dc) {
         // From here to EndPath the calls add to the path and nothing reaches the driver.
         BeginPath(dc);
         MoveToEx(dc, 10, 10, nullptr);
         LineTo(dc, 100, 10);
         LineTo(dc, 100, 100);
         CloseFigure(dc);
         MoveToEx(dc, 200, 200, nullptr);
         LineTo(dc, 210, 220);
         EndPath(dc);
         // Filling needs closed figures, so the second one is closed here as well, without a
         // CloseFigure of its own; both records carry the C flag.
         StrokeAndFillPath(dc);
         EXPECT_FALSE(StrokePath(dc));  // the path is used up
       },
       {"drv DrvStrokeAndFillPath [BEC 10,10 100,10 100,100][BEC 200,200 210,220] clip=trivial pen=0x0 cosmetic "
        "width=1 fill=0xFFFFFF xform=no mix=0xD0D mode=1"}},
      {"SaveDC and RestoreDC bring the pen and the modes back", {},
       [](HDC dc) {
         int saved = SaveDC(dc);
         HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
         SelectObject(dc, red);
         SetROP2(dc, R2_NOT);
         SetViewportOrgEx(dc, 1000, 1000, nullptr);
         // Puts back the pen, the mix and the origin together. The red pen is then no longer
         // selected and can be deleted, and the line is drawn at 1,1 rather than 1001,1001.
         RestoreDC(dc, saved);
         DeleteObject(red);
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 2, 2);
       },
       {"drv DrvStrokePath [BE 1,1 2,2] clip=trivial brush=0x0 cosmetic width=1 xform=no mix=0xD0D"}},
      {"PatBlt and FillRect with solid and hatched brushes", {},
       [](HDC dc) {
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         SelectObject(dc, red);
         // PatBlt takes a width and a height while the driver gets corners: 10 + 100 and 10 + 50
         // give 110,60.
         PatBlt(dc, 10, 10, 100, 50, PATCOPY);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         DeleteObject(red);
         HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 255));
         RECT area{0, 0, 16, 8};
         // FillRect uses the brush it is passed, without selecting it into the DC, so the hatch
         // can be deleted directly afterwards.
         FillRect(dc, &area, hatch);
         DeleteObject(hatch);
         // DSTINVERT works on the destination alone, so the driver is given neither a brush nor a
         // source.
         PatBlt(dc, 0, 0, 10, 10, DSTINVERT);
       },
       {"drv DrvBitBlt 10,10,110,60 src=none clip=trivial brush=0xFF0000 rop4=0xF0F0",
        "drv DrvBitBlt 0,0,16,8 src=none clip=trivial brush=pattern 8x8 hatch=2 c0=0xFF rop4=0xF0F0",
        "drv DrvBitBlt 0,0,10,10 src=none clip=trivial brush=none rop4=0x5555"}},
      {"BitBlt and StretchBlt from a memory DC", {},
       [](HDC dc) {
         HDC memory = CreateCompatibleDC(nullptr);
         HBITMAP green = dib_section(4, 4, 24, RGB(0, 255, 0));
         SelectObject(memory, green);
         BitBlt(dc, 50, 50, 4, 4, memory, 0, 0, SRCCOPY);
         // A stretched copy goes to DrvStretchBlt; the next call combines with SRCAND and so needs
         // DrvStretchBltROP, which also takes a ROP4. The same size on both sides, as in the call
         // above, is a plain DrvBitBlt.
         StretchBlt(dc, 50, 50, 8, 8, memory, 0, 0, 4, 4, SRCCOPY);
         StretchBlt(dc, 50, 50, 8, 8, memory, 1, 1, 2, 2, SRCAND);
         // The memory DC goes first, because a bitmap cannot be deleted while it is selected into
         // a DC.
         DeleteDC(memory);
         DeleteObject(green);
       },
       {"drv DrvBitBlt 50,50,54,54 src=4x4 bmf5 at 0,0 pixel=0xFF00 clip=trivial brush=none rop4=0xCCCC",
        "drv DrvStretchBlt 50,50,58,58 from 0,0,4,4 src=4x4 bmf5 pixel=0xFF00 clip=trivial mode=1",
        "drv DrvStretchBltROP 50,50,58,58 from 1,1,3,3 src=4x4 bmf5 clip=trivial brush=none mode=1 rop4=0x8888"}},
      {"a source reaching past its bitmap is cut to it, and the destination with it", {},
       [](HDC dc) {
         HDC memory = CreateCompatibleDC(nullptr);
         HBITMAP green = dib_section(4, 4, 24, RGB(0, 255, 0));
         SelectObject(memory, green);
         // From 2,2 a 4x4 bitmap has 2 columns and 2 rows left, so the destination shrinks to
         // 50,50,52,52. In the next call the column at -1 does not exist, so the destination
         // starts one pixel later, at 51.
         BitBlt(dc, 50, 50, 4, 4, memory, 2, 2, SRCCOPY);
         BitBlt(dc, 50, 50, 4, 4, memory, -1, 0, SRCCOPY);
         // The scale is 16 / 4 = 4. Columns 2 to 6 are cut to 2 to 4, two of them, so the
         // destination is 8 wide and ends at 58. The rows are all there and keep the full height,
         // up to 66.
         StretchBlt(dc, 50, 50, 16, 16, memory, 2, 0, 4, 4, SRCCOPY);
         BitBlt(dc, 50, 50, 4, 4, memory, 10, 10, SRCCOPY);  // nothing of it is inside
         DeleteDC(memory);
         DeleteObject(green);
       },
       {"drv DrvBitBlt 50,50,52,52 src=4x4 bmf5 at 2,2 pixel=0xFF00 clip=trivial brush=none rop4=0xCCCC",
        "drv DrvBitBlt 51,50,54,54 src=4x4 bmf5 at 0,0 pixel=0xFF00 clip=trivial brush=none rop4=0xCCCC",
        "drv DrvStretchBlt 50,50,58,66 from 2,0,4,4 src=4x4 bmf5 pixel=0xFF00 clip=trivial mode=1"}},
      {"StretchDIBits of a bottom-up DIB with a colour table", {},
       [](HDC dc) {
         // BITMAPINFO has room for one colour, and this DIB has two. The local structure lays the
         // table directly behind the header, where GDI looks for it.
         struct {
           BITMAPINFOHEADER header;
           RGBQUAD colours[2];
         } info{};
         info.header.biSize = sizeof(BITMAPINFOHEADER);
         info.header.biWidth = 2;
         info.header.biHeight = 2;
         info.header.biPlanes = 1;
         info.header.biBitCount = 8;
         info.header.biClrUsed = 2;
         info.colours[0] = {0, 0, 0xFF, 0};  // red
         info.colours[1] = {0xFF, 0, 0, 0};  // blue
         // Rows bottom-up: the bottom row red, the top row blue.
         const BYTE bits[] = {0, 0, 0, 0, 1, 1, 0, 0};
         // In a bottom-up DIB the source row counts from the bottom, so row 1 is the top one,
         // which is blue: the driver sees it at 0,0 with pixel=0xFF. The return value is the
         // number of rows copied.
         EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 1, 0, 1, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(&info),
                                 DIB_RGB_COLORS, SRCCOPY),
                   1);
       },
       {"drv DrvBitBlt 0,0,2,1 src=2x2 bmf3 at 0,0 pixel=0xFF clip=trivial brush=none rop4=0xCCCC"}},
      {"what the driver does not hook is drawn by the engine and handed over with DrvCopyBits",
       {{"drv.hooks", "401"}},
       [](HDC dc) {
         // The fill and the outline are drawn separately, each by copying an area from the device,
         // drawing in it and copying it back. The fill's area is 99,99 to 201,151, which is 102 by
         // 52; the outline's is 96,96 to 204,154, which is 108 by 58. Both are a little larger
         // than the rectangle.
         HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         SelectObject(dc, red);
         Rectangle(dc, 100, 100, 200, 150);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         DeleteObject(red);
       },
       {"drv DrvCopyBits from device 0,0,102,52", "drv DrvCopyBits to device 99,99,201,151 marked=1 clip=trivial",
        "drv DrvCopyBits from device 0,0,108,58", "drv DrvCopyBits to device 96,96,204,154 marked=1 clip=trivial"}},
  };
  HDC hdc = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the DC is created, so the driver is enabled with this case's hooks.
    write_settings(c.settings);
    hdc = create();
    ASSERT_NE(hdc, nullptr);
    DOCINFOW info = doc(u"Drawing");
    ASSERT_GT(StartDocW(hdc, &info), 0);
    ASSERT_GT(StartPage(hdc), 0);
    // Leaves out the lines of CreateDCW, StartDocW and StartPage, so the expected lists hold the
    // drawing alone. The log is compared before EndPage for the same reason.
    clear_log();
    c.draw(hdc);
    EXPECT_EQ(read_log(), c.calls);
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));
  }
}

// The test checks where a curve starts and how many points it has, not the control points of the
// ellipses and arcs, which depend on how the curve is approximated.
TEST_F(PrinterDcTest, CurvesBecomeBezierRecords) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::string start;  // the call and its first record's start
    // A path has one starting point and three more for each curve: an ellipse of four curves has 1
    // + 4 * 3 = 13, a quarter arc 1 + 3 = 4. The pie adds its centre: 2 + 3 = 5.
    size_t points;      // points of the whole path
  } cases[] = {
      {"an ellipse: four curves from its right end", [](HDC dc) { Ellipse(dc, 0, 0, 101, 51); },
       "drv DrvStrokeAndFillPath [BECZ 100,25 ", 13},
      {"an arc: a quarter is one curve", [](HDC dc) { Arc(dc, 0, 0, 101, 101, 100, 50, 50, 0); },
       "drv DrvStrokePath [BEZ 100,50 ", 4},
      {"a pie: the centre, a line, the curve, closed", [](HDC dc) { Pie(dc, 0, 0, 101, 101, 100, 50, 50, 0); },
       "drv DrvStrokeAndFillPath [B 50,50 100,50][ECZ ", 5},
      {"PolyBezier: the start and three points a curve",
       [](HDC dc) {
         const POINT p[] = {{0, 0}, {10, 20}, {30, 20}, {40, 0}};
         PolyBezier(dc, p, 4);
       },
       "drv DrvStrokePath [BEZ 0,0 10,20 30,20 40,0]", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_log();
    c.draw(hdc);
    auto log = read_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, c.start.size()), c.start) << log[0];
    // A point is written as "x,y", so the commas count the points. The line is cut before the
    // clip, whose rectangle has commas of its own.
    const std::string path = log[0].substr(0, log[0].find(" clip="));
    EXPECT_EQ(static_cast<size_t>(std::count(path.begin(), path.end(), ',')), c.points) << log[0];
  }
  // Bad point counts reach nobody.
  clear_log();
  const POINT three[] = {{0, 0}, {1, 1}, {2, 2}};
  // PolyBezier needs one point plus a multiple of three, so 3 is refused where 4 would do;
  // Polyline needs at least two points. The log is cleared once, and the check below covers the
  // three refusals.
  EXPECT_FALSE(PolyBezier(hdc, three, 3));
  EXPECT_FALSE(Polyline(hdc, three, 1));
  EXPECT_FALSE(Polygon(hdc, nullptr, 3));
  EXPECT_TRUE(read_log().empty());
  EXPECT_TRUE(DeleteDC(hdc));
}


// ---- text ---------------------------------------------------------------------------------------

struct TextCall {
  // One DrvTextOut line taken apart, so that positions can be compared as numbers, with a
  // tolerance where rounding matters, and the rest searched as text.
  std::string text;
  int glyphs = 0;
  std::vector<std::pair<long, long>> positions;  // the first three
  std::string rest;                               // from " truetype=" on
};

// Reads the test driver's DrvTextOut line.
TextCall parse_text_call(const std::string& line) {
  TextCall call;
  std::istringstream in(line);
  std::string word;
  in >> word >> word;  // "drv DrvTextOut"
  in >> word;
  // Words are split at spaces, so the drawn text must not contain one. The first five characters
  // are the field's label and are dropped; the glyph count below has a label of seven.
  call.text = word.substr(5);
  in >> word;
  call.glyphs = std::stoi(word.substr(7));
  // The line lists at most three positions however many glyphs there are; reading further would
  // take the words after them for numbers.
  for (int i = 0; i < std::min(call.glyphs, 3); ++i) {
    in >> word;
    auto comma = word.find(',');
    call.positions.emplace_back(std::stol(word.substr(0, comma)), std::stol(word.substr(comma + 1)));
  }
  // Takes everything left on the line, with the space in front, so the fragment compared later
  // begins with a space too.
  std::getline(in, call.rest);
  return call;
}

// A negative height asks for the size of the em, not of the whole line, so -100 is an em of 100
// units. The escapement is in tenths of a degree: 900 is a quarter turn. The caller deletes the
// font.
HFONT dejavu(LONG height, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfWeight = 400;
  const char16_t face[] = u"DejaVu Sans";
  // Copies the terminating zero as well: 12 characters, 24 bytes, which fits the 32 characters of
  // lfFaceName.
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return CreateFontIndirectW(&lf);
}

TEST_F(PrinterDcTest, TextReachesTheDriverWithTheRealFontAndGlyphPositions) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW info = doc(u"Text");
  ASSERT_GT(StartDocW(hdc, &info), 0);
  ASSERT_GT(StartPage(hdc), 0);
  HFONT font = dejavu(-100);
  // The font selected before is kept, because it has to be selected again at the end before this
  // one can be deleted.
  HGDIOBJ old = SelectObject(hdc, font);
  ASSERT_NE(old, nullptr);

  // Top alignment: the baseline is an ascender below the point; the second
  // glyph follows by the first one's advance.
  clear_log();
  ASSERT_TRUE(TextOutW(hdc, 100, 200, u"Hi", 2));
  auto log = read_log();
  ASSERT_EQ(log.size(), 1u);
  TextCall top = parse_text_call(log[0]);
  EXPECT_EQ(top.text, "Hi");
  EXPECT_EQ(top.glyphs, 2);
  ASSERT_EQ(top.positions.size(), 2u);
  EXPECT_EQ(top.positions[0].first, 100);
  // DejaVu Sans: ascender 1901 of 2048 units, 'H' advances 1532 units.
  EXPECT_NEAR(top.positions[0].second, 200 + 93, 1);
  // 1532 of 2048 units at an em of 100 are 74.8 pixels, and the ascender's 1901 units are 92.8.
  // The tolerance of 1 allows for the rounding of both.
  EXPECT_NEAR(top.positions[1].first, 100 + 75, 1);
  EXPECT_EQ(top.positions[1].second, top.positions[0].second);
  // The 26 characters end inside the word "clip", so the clip itself is left open here.
  EXPECT_EQ(top.rest.substr(0, 26), " truetype=yes ifi=yes clip");
  EXPECT_NE(top.rest.find("fore=0x0 opaque="), std::string::npos) << top.rest;  // OPAQUE background

  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::vector<std::pair<long, long>> positions;
    std::string has;  // a fragment of the rest of the line
  } cases[] = {
      {"baseline alignment, transparent background, the caller's spacing",
       [](HDC dc) {
         SetTextAlign(dc, TA_BASELINE | TA_LEFT);
         SetBkMode(dc, TRANSPARENT);
         SetTextColor(dc, RGB(255, 0, 0));
         // An entry is the distance from one glyph to the next: 300, then 300 + 40 = 340, then 340
         // + 50 = 390. The last entry moves only the point after the text, so 60 shows nowhere in
         // the positions.
         const INT dx[] = {40, 50, 60};
         ExtTextOutW(dc, 300, 400, 0, nullptr, u"abc", 3, dx);
       },
       {{300, 400}, {340, 400}, {390, 400}}, "fore=0xFF0000 opaque=none"},
      {"right alignment ends the text at the point",
       [](HDC dc) {
         SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
         // The spacing adds up to 90, so the text starts at 300 - 90 = 210 and the second glyph is
         // at 250.
         const INT dx[] = {40, 50};
         ExtTextOutW(dc, 300, 400, 0, nullptr, u"ab", 2, dx);
       },
       {{210, 400}, {250, 400}}, ""},
      {"clipped to the caller's rectangle, opaque in it",
       [](HDC dc) {
         SetTextAlign(dc, TA_BASELINE);
         RECT box{0, 300, 500, 500};
         const INT dx[] = {10};
         // One rectangle does two jobs: ETO_CLIPPED makes it the clip and ETO_OPAQUE has it filled
         // with the background colour, so it appears twice in the line.
         ExtTextOutW(dc, 10, 400, ETO_CLIPPED | ETO_OPAQUE, &box, u"x", 1, dx);
       },
       {{10, 400}}, "clip=rect 0,300,500,500 fore=0x0 opaque=0,300,500,500 0xFFFFFF"},
      {"a font turned 90 degrees writes upwards",
       [](HDC dc) {
         // The advance of 40 now runs along the turned baseline: x stays at 1000 and y drops to
         // 960, which is upwards on the page.
         HFONT up = dejavu(-100, 900);
         HGDIOBJ previous = SelectObject(dc, up);
         SetTextAlign(dc, TA_BASELINE);
         const INT dx[] = {40, 40};
         ExtTextOutW(dc, 1000, 1000, 0, nullptr, u"up", 2, dx);
         SelectObject(dc, previous);
         DeleteObject(up);
       },
       {{1000, 1000}, {1000, 960}}, ""},
      {"the logical units of the map mode", 
       [](HDC dc) {
         // A unit is a hundredth of an inch with y upwards, so 100,-100 is one inch right and one
         // inch down: 600,600 at this resolution.
         SetMapMode(dc, MM_LOENGLISH);
         SetTextAlign(dc, TA_BASELINE);
         const INT dx[] = {100};
         ExtTextOutW(dc, 100, -100, 0, nullptr, u"i", 1, dx);
       },
       {{600, 600}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one DC and one page. Saving and restoring keeps the alignment, colours and
    // map mode of one case out of the next.
    int saved = SaveDC(hdc);
    clear_log();
    c.draw(hdc);
    RestoreDC(hdc, saved);
    log = read_log();
    ASSERT_EQ(log.size(), 1u);
    TextCall call = parse_text_call(log[0]);
    EXPECT_EQ(call.positions, c.positions) << log[0];
    EXPECT_NE(call.rest.find(c.has), std::string::npos) << log[0];
  }
  // Lets go of the font, so that DeleteObject on the next line can succeed.
  SelectObject(hdc, old);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, TextTheDriverDoesNotHookIsDrawnByTheEngine) {
  // Has to be written before create(), since it governs the driver this DC is made with.
  write_settings({{"drv.hooks", "467"}});  // no HOOK_TEXTOUT
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  HFONT font = dejavu(-100);
  SelectObject(hdc, font);
  clear_log();
  ASSERT_TRUE(TextOutW(hdc, 100, 100, u"E", 1));
  auto log = read_log();
  // Both checks are needed: the driver was not asked to draw text, and the picture of it did
  // arrive. The number and size of the copies are left open.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.find("DrvTextOut") != l.npos; }));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("DrvCopyBits to device") != l.npos; }))
      << ::testing::PrintToString(log);
  SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST_F(PrinterDcTest, TextIsMeasuredWithTheFontAtTheDcsSize) {
  HDC hdc = create();
  ASSERT_NE(hdc, nullptr);
  HFONT font = dejavu(-100);
  SelectObject(hdc, font);
  clear_log();
  // DejaVu Sans at an em of 100 pixels: 93 above the baseline, 24 below.
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(hdc, &tm));
  // The two values are 1901 units of ascender and the descender, scaled to the em of 100 and
  // rounded; together they give a tmHeight of 117.
  EXPECT_EQ(tm.tmAscent, 93);
  EXPECT_EQ(tm.tmDescent, 24);
  SIZE one{}, two{};
  ASSERT_TRUE(GetTextExtentPoint32W(hdc, u"E", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32W(hdc, u"EE", 2, &two));
  // Two equal letters are exactly twice as wide as one, so the extent is the plain sum of the
  // advances, with nothing added between them.
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(one.cy, tm.tmHeight);
  RECT box{0, 0, 1000, 0};
  // DT_CALCRECT measures and draws nothing. The length of -1 means that the text ends at its zero,
  // and for a single line the returned height is that of the font.
  EXPECT_EQ(DrawTextW(hdc, u"&Print", -1, &box, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
  EXPECT_TRUE(read_log().empty()) << "measuring reaches no driver";
  SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  EXPECT_TRUE(DeleteDC(hdc));
}

// Covers the two DCs that send nothing to a printer driver, with opposite results: an information
// context refuses to draw, while the display draws and succeeds.
TEST_F(PrinterDcTest, DrawingNeedsADcThatCanDraw) {
  HDC ic = CreateICW(nullptr, u"Office", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  clear_log();
  EXPECT_FALSE(Rectangle(ic, 0, 0, 10, 10));
  EXPECT_FALSE(LineTo(ic, 5, 5));
  EXPECT_TRUE(read_log().empty());
  EXPECT_TRUE(DeleteDC(ic));
  // The display draws on its own surface, nothing reaches a driver.
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // Cleared again, so that the lines from deleting the information context are not taken for the
  // display's.
  clear_log();
  EXPECT_TRUE(Rectangle(display, 0, 0, 10, 10));
  EXPECT_TRUE(read_log().empty());
  DeleteDC(display);
}

}  // namespace
