// kemaro-admin run as a process on the test's data root: its main paths and
// how it reports errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kemaro/testing.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kemaro::testing::ProgramRun;

// Runs kemaro-admin with the arguments; the data root is the test's own
// through $KEMARO_ROOT, the user an administrator unless `admin` says no.
Outcome admin(std::vector<std::string> args, bool administrator = true) {
  // The variable is set in both cases, so that the rights come from the test and not from the
  // account that runs it.
  return kemaro::testing::run_program("kemaro-admin", std::move(args),
                                      {administrator ? "KEMARO_ADMIN=1" : "KEMARO_ADMIN=0"});
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A model database whose header names a partner file, with the partner and
// its preset file beside it.
fs::path make_model(const fs::path& dir) {
  fs::create_directories(dir);
  // 224 bytes is the least that the tool accepts: it reads the 64 bytes from offset 160. A shorter
  // header would count as having no partner, and the dependent file checks would fail.
  std::string header(224, '\0');
  std::string partner = "TESTPART.DAT";
  // Replaces as many bytes as the name has, so the length stays 224 and the zeros after the 12
  // characters end the name.
  header.replace(160, partner.size(), partner);
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the tool runs.
  std::ofstream(dir / "TESTMODEL.DDD", std::ios::binary) << header;
  std::ofstream(dir / partner) << "partner";
  // The extension is in lower case because the tool builds it that way, which matters on a
  // case-sensitive file system.
  std::ofstream(dir / "TESTPART.cfg") << "[default]\n";
  return dir / "TESTMODEL.DDD";
}

// Gives each test a data file and a driver library for add-driver. The data file is no real model
// database: add-driver hands it on without reading its header, so a few bytes do.
class KemaroAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path root = kemaro::testing::test_root();
    data_file_ = (root / "MODEL.DDD").string();
    std::ofstream(data_file_) << "model";
    driver_ = (kemaro::testing::bin_dir() / "spooler_test_driver.so").string();
  }
  std::string data_file_;
  std::string driver_;
};

// Takes a printer through its whole life, from driver and port to deletion. The order matters
// because add-printer names the driver and the port, so both must exist. The ASSERT lines stop at
// the first step that fails and show its stderr.
TEST_F(KemaroAdmin, AddsListsAndDeletesPrinters) {
  Outcome driver = admin({"add-driver", "Test Driver", "--driver-file", driver_, "--config-file", driver_, "--data-file",
                      data_file_});
  ASSERT_EQ(driver.status, 0) << driver.err;
  // The port number differs from the default 9100, so the listing below proves that the option was
  // stored.
  Outcome port = admin({"add-port", "IP_10.9.8.7", "--host", "10.9.8.7", "--port-number", "9101"});
  ASSERT_EQ(port.status, 0) << port.err;
  Outcome printer = admin({"add-printer", "Front Desk", "--driver", "Test Driver", "--port", "IP_10.9.8.7", "--location",
                       "hall", "--default"});
  ASSERT_EQ(printer.status, 0) << printer.err;

  Outcome list = admin({"list-printers"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_TRUE(contains(list.out, "Front Desk (default)\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "  driver: Test Driver\n")) << list.out;
  // The listing shows where the spooler keeps its copy of the data file, not the path that was
  // given to add-driver.
  EXPECT_TRUE(contains(list.out, "  model: C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3\\MODEL.DDD\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "  port: IP_10.9.8.7\n")) << list.out;
  EXPECT_TRUE(contains(list.out, "  location: hall\n")) << list.out;

  Outcome ports = admin({"list-ports"});
  // The address is read back from the monitor's registry key, so this checks what add-port really
  // stored.
  EXPECT_TRUE(contains(ports.out, "IP_10.9.8.7\tStandard TCP/IP Port\t10.9.8.7:9101\n")) << ports.out;
  // The test never adds LPT1:, so this port must be there from the start.
  EXPECT_TRUE(contains(ports.out, "LPT1:\tLocal Port\n")) << ports.out;

  Outcome remove = admin({"delete-printer", "Front Desk"});
  ASSERT_EQ(remove.status, 0) << remove.err;
  // With no printers left the listing is completely empty, without even a heading.
  EXPECT_EQ(admin({"list-printers"}).out, "");
}

TEST_F(KemaroAdmin, SetsAndShowsPrinterData) {
  ASSERT_EQ(admin({"add-driver", "Test Driver", "--driver-file", driver_, "--config-file", driver_, "--data-file",
                   data_file_})
                .status,
            0);
  // LPT1: exists already, so this test needs no add-port.
  ASSERT_EQ(admin({"add-printer", "Office", "--driver", "Test Driver", "--port", "LPT1:"}).status, 0);
  // The value goes in as hexadecimal and comes back in both forms: 0x2A is 2 * 16 + 10 = 42.
  ASSERT_EQ(admin({"set-data", "Office", "Counter", "--dword", "0x2A"}).status, 0);
  // Spaces between the bytes and digits in either case are accepted, while the output below is
  // always in upper case.
  ASSERT_EQ(admin({"set-data", "Office", "Blob", "--binary", "00 01 fe FF"}).status, 0);
  ASSERT_EQ(admin({"set-data", "Office", "printDuplexSupported", "--binary", "01", "--key", "DsDriver"}).status, 0);

  Outcome all = admin({"show-data", "Office"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(contains(all.out, "Counter (REG_DWORD, 4 bytes) = 42 (0x0000002A)\n")) << all.out;
  EXPECT_TRUE(contains(all.out, "Blob (REG_BINARY, 4 bytes) = 00 01 FE FF\n")) << all.out;
  // What the driver left at its initialisation is there too.
  EXPECT_TRUE(contains(all.out, "Initialized (REG_DWORD, 4 bytes) = 1")) << all.out;
  // Without --key the listing covers only the default key, so the value stored under DsDriver must
  // not appear.
  EXPECT_FALSE(contains(all.out, "printDuplexSupported")) << all.out;

  Outcome keyed = admin({"show-data", "Office", "printDuplexSupported", "--key", "DsDriver"});
  EXPECT_EQ(keyed.out, "printDuplexSupported (REG_BINARY, 1 bytes) = 01\n") << keyed.err;
  ASSERT_EQ(admin({"delete-data", "Office", "Blob"}).status, 0);
  // The value was listed above, so its absence now proves the deletion. The message is compared in
  // full to fix its form: program, command, what failed, then the Windows error text.
  Outcome missing = admin({"show-data", "Office", "Blob"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kemaro-admin: show-data: no value \"Blob\": not found\n");
}

TEST_F(KemaroAdmin, ListsFormsAndJobs) {
  Outcome forms = admin({"list-forms"});
  ASSERT_EQ(forms.status, 0) << forms.err;
  // Cuts out the first two lines: the inner find gives the end of line one, the outer one the end
  // of line two, and the + 1 keeps that line break.
  EXPECT_EQ(forms.out.substr(0, forms.out.find('\n', forms.out.find('\n') + 1) + 1),
            "1\tLetter\t215.900 x 279.400 mm\tbuilt-in\n2\tLetter Small\t215.900 x 279.400 mm\tbuilt-in\n");
  // A4 must come ninth, which agrees with its Windows paper number DMPAPER_A4, as Letter does with
  // 1.
  EXPECT_TRUE(contains(forms.out, "9\tA4\t210.000 x 297.000 mm\tbuilt-in\n"));

  ASSERT_EQ(admin({"add-driver", "Test Driver", "--driver-file", driver_, "--config-file", driver_, "--data-file",
                   data_file_})
                .status,
            0);
  // A printer on a device port without a node: the job stays with an error.
  ASSERT_EQ(admin({"add-printer", "Parallel", "--driver", "Test Driver", "--port", "LPT2:"}).status, 0);
  // A printer without jobs adds no line, so the job found below can only be the one made here.
  EXPECT_EQ(admin({"list-jobs"}).out, "");
  // The job is made in the test process through the spooler API, as kemaro-admin has no command
  // for printing. The tool then has to find it from another process.
  HANDLE printer = nullptr;
  std::u16string name(u"Parallel"), document(u"kept job");
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  DOC_INFO_1W info{document.data(), nullptr, nullptr};
  // StartDocPrinterW returns the job number, and 0 means failure.
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 0;
  // One page is started and ended, which gives the "1 pages" expected below.
  StartPagePrinter(printer);
  WritePrinter(printer, const_cast<char*>("data"), 4, &written);
  EndPagePrinter(printer);
  // The failure to reach the port shows only here, when the document ends, and it leaves the job
  // in the queue with its error.
  EXPECT_FALSE(EndDocPrinter(printer));
  ClosePrinter(printer);
  Outcome jobs = admin({"list-jobs"});
  ASSERT_EQ(jobs.status, 0) << jobs.err;
  EXPECT_TRUE(contains(jobs.out, "\tParallel\tkept job\terror\t1 pages\t")) << jobs.out;
  // None of the fixed columns contains the port name, so this match comes from the status text at
  // the end of the line.
  EXPECT_TRUE(contains(jobs.out, "LPT2:")) << jobs.out;
}

TEST_F(KemaroAdmin, InstallsTheDriverOfAModel) {
  fs::path files = kemaro::testing::test_root() / "build";
  fs::create_directories(files);
  // The tool looks for fixed library names in the --files directory, so the links offer the test
  // driver under both of them.
  fs::create_symlink(driver_, files / "kemaroim.so");
  fs::create_symlink(driver_, files / "kemaroiu.so");
  // This is the only companion file present; the other two are missing on purpose or not, and the
  // installation must still succeed.
  std::ofstream(files / "kemaroir.xrs") << "resources";
  fs::path model = make_model(kemaro::testing::test_root() / "models");
  Outcome add = admin({"add-printer", "Model Printer", "--driver", "Kemaro Model", "--model", model.string(), "--files",
                   files.string(), "--port", "LPT1:"});
  ASSERT_EQ(add.status, 0) << add.err;
  Outcome drivers = admin({"list-drivers"});
  const std::string dir = "C:\\WINDOWS\\system32\\spool\\DRIVERS\\x64\\3\\";
  // The spooler reports the libraries in its driver directory with the extension .dll, although
  // the files given were .so.
  EXPECT_TRUE(contains(drivers.out, "  driver file: " + dir + "kemaroim.dll\n")) << drivers.out;
  EXPECT_TRUE(contains(drivers.out, "  configuration file: " + dir + "kemaroiu.dll\n")) << drivers.out;
  EXPECT_TRUE(contains(drivers.out, "  data file: " + dir + "TESTMODEL.DDD\n")) << drivers.out;
  EXPECT_TRUE(contains(drivers.out, "  dependent file: " + dir + "kemaroir.xrs\n")) << drivers.out;
  // Neither this file nor the preset is named on the command line: the partner comes from the
  // model's header and the preset from the partner's name.
  EXPECT_TRUE(contains(drivers.out, "  dependent file: " + dir + "TESTPART.DAT\n")) << drivers.out;
  EXPECT_TRUE(contains(drivers.out, "  dependent file: " + dir + "TESTPART.cfg\n")) << drivers.out;

  // The directory "empty" is never created, which the tool treats like one without the libraries.
  // The model does exist, so the check for the rendering library is the first to fail.
  Outcome without = admin({"add-printer", "Other", "--driver", "Kemaro Model", "--model", model.string(), "--files",
                       (kemaro::testing::test_root() / "empty").string(), "--port", "LPT1:"});
  EXPECT_EQ(without.status, 1);
  EXPECT_TRUE(contains(without.err, "kemaroim.so is not in")) << without.err;
}

TEST_F(KemaroAdmin, RootOptionChoosesTheDataRoot) {
  fs::path other = kemaro::testing::test_root() / "other-root";
  ASSERT_EQ(admin({"--root", other.string(), "add-port", "IP_1.2.3.4", "--host", "1.2.3.4"}).status, 0);
  // The registry file in the other directory shows that the port was stored there.
  EXPECT_TRUE(fs::exists(other / "registry.db"));
  EXPECT_TRUE(contains(admin({"--root", other.string(), "list-ports"}).out, "IP_1.2.3.4"));
  // Without --root the tool is back on the test's own root, which must not have changed.
  EXPECT_FALSE(contains(admin({"list-ports"}).out, "IP_1.2.3.4"));
}

TEST_F(KemaroAdmin, ErrorsAreOneLineAndANonZeroExit) {
  // One failing command line with the rights it runs under, the expected exit status and the exact
  // text on stderr.
  struct Case {
    std::vector<std::string> args;
    bool administrator;
    int status;
    std::string message;
  } cases[] = {
      {{"delete-printer", "Nope"}, true, 1, "kemaro-admin: delete-printer: cannot open \"Nope\": no such printer\n"},
      {{"add-port", "IP_X", "--host", "10.0.0.1"},
       false,
       1,
       "kemaro-admin: add-port: cannot reach the port monitor: access denied (an administrator may do this: run as "
       "root or with KEMARO_ADMIN=1)\n"},
      {{"add-printer", "P", "--driver", "D"}, true, 1, "kemaro-admin: add-printer: missing --port\n"},
      {{"add-printer", "P", "--driver", "No Driver", "--port", "LPT1:"},
       true,
       1,
       "kemaro-admin: add-printer: cannot add the printer \"P\": unknown printer driver\n"},
      {{"frobnicate"}, true, 2, "kemaro-admin: unknown command \"frobnicate\" (kemaro-admin --help lists them)\n"},
      {{"set-data", "P", "V", "--dword", "many"}, true, 1, "kemaro-admin: set-data: --dword takes a 32-bit number\n"},
  };
  // The cases share one data root and none of them creates anything, so their order does not
  // matter. The printer "P" never exists, so the set-data case also shows that the number is
  // checked before the printer is looked up.
  for (const auto& c : cases) {
    Outcome run = admin(c.args, c.administrator);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.err, c.message);
    // Errors go to stderr alone, so a script that reads stdout gets nothing from a failed command.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
