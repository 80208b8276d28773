// The bidirectional switch on real printers of the spooler (with the test
// printer driver of the build): which are switched, the restore, and what
// the user is told when printers cannot be changed.
#include <gtest/gtest.h>

#include <fstream>

#include "bidi-switch.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "win/spooler.h"

using namespace romflash;
namespace fs = std::filesystem;

namespace {

// Runs the driver setup dialog against four spooler printers and checks which of them lose and
// regain their bidirectional attribute. The fixture installs the test driver and adds the printers
// on two USB and two LPT ports, one of them with the attribute already off. A test runs one dialog
// to switch off and a second one to restore, and reads the attributes back from the spooler. The
// list of remembered printers links the two runs, so their order matters.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class RomflashBidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_administrator(true);
    fs::path data = kemaro::testing::test_root() / "TESTMODEL.DDD";
    // The temporary stream is closed at the end of this statement, so the data file is complete
    // before the driver is installed from it.
    std::ofstream(data) << "model database of the test driver";
    std::u16string driver_file = wide((kemaro::testing::bin_dir() / "spooler_test_driver.so").string());
    std::u16string data_file = wide(data.string());
    std::u16string name = u"Kemaro Test Driver";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pDriverPath = driver_file.data();
    info.pConfigFile = driver_file.data();
    info.pDataFile = data_file.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    add("On USB", "USB001", true);
    add("On USB without bidi", "USB002", false);
    add("On LPT1", "LPT1:", true);
    add("On LPT2", "LPT2:", true);
    std::vector<std::string> none;
    RestorePortBidi(&none);  // nothing left from an earlier test
  }
  void TearDown() override {
    kemaro::platform::reset_administrator();
    kemaro::platform::reset_message_boxes();
  }
  void add(const std::string& printer, const std::string& port, bool bidi) {
    std::u16string name = wide(printer), port_name = wide(port), driver = u"Kemaro Test Driver", processor = u"winprint";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port_name.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL | (bidi ? PRINTER_ATTRIBUTE_ENABLE_BIDI : 0);
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(handle, nullptr) << GetLastError();
    ClosePrinter(handle);
  }
  bool bidi(const std::string& printer) {
    std::string name = printer;
    HANDLE handle = nullptr;
    EXPECT_TRUE(OpenPrinterA(name.data(), &handle, nullptr));
    DWORD needed = 0;
    // Called without a buffer to learn the size; the second call then fills one that has room for
    // the structure and the strings behind it.
    GetPrinterA(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetPrinterA(handle, 2, buffer.data(), needed, &needed));
    ClosePrinter(handle);
    return (reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
  }
  std::vector<bool> states() { return {bidi("On USB"), bidi("On USB without bidi"), bidi("On LPT1"), bidi("On LPT2")}; }
  // DoModal returns after the dialog has ended, so its result fields can be read right away. An
  // entry in the stall history fails the test.
  CDriverSetupDlg& run(CDriverSetupDlg& dialog) {
    dialog.DoModal();
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
    return dialog;
  }
};

TEST_F(RomflashBidiTest, SwitchesThePortsPrintersOffAndOnAgain) {
  // The order in off is that of states(), which starts as true, false, true, true. Switching the
  // USB ports off clears the first entry; the second was off before.
  struct Case {
    int kind;
    std::vector<bool> off;
  };
  const Case cases[] = {
      {kBidiUsbPorts, {false, false, true, true}},
      {kBidiParallelPort, {true, false, false, true}},  // LPT2: is not touched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CDriverSetupDlg off;
    off.portKind = c.kind;
    run(off);
    EXPECT_EQ(off.outOfMemory, 0);
    EXPECT_EQ(states(), c.off);
    CDriverSetupDlg on;
    on.switchOff = 0;
    run(on);
    // The printer that had the attribute off at the start must stay off: the restore touches what
    // the first dialog switched, not all printers of the port.
    EXPECT_EQ(states(), (std::vector<bool>{true, false, true, true}));
    // A second restore has nothing left to switch.
    EXPECT_TRUE(RememberedBidiPrinters().empty());
  }
  EXPECT_TRUE(kemaro::platform::message_box_history().empty());
}

TEST_F(RomflashBidiTest, PrintersThatCannotBeChangedAreNamedAndTheUserDecides) {
  // Withdrawn after SetUp has installed driver and printers, so just the dialogs meet the missing
  // rights.
  kemaro::platform::set_administrator(false);
  // IDNO answers the question of the switch-off run and leads to stopUpdate; IDOK closes the
  // message of the restore run.
  kemaro::platform::script_message_box_answers({IDNO, IDOK});
  CDriverSetupDlg off;
  off.portKind = kBidiUsbPorts;
  run(off);
  EXPECT_EQ(off.stopUpdate, 1);
  EXPECT_EQ(off.outOfMemory, 0);
  // The name stays remembered, so the restore tries it again.
  EXPECT_EQ(RememberedBidiPrinters(), std::vector<std::string>{"On USB"});
  CDriverSetupDlg on;
  on.switchOff = 0;
  run(on);
  auto boxes = kemaro::platform::message_box_history();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(narrow(boxes[0].text), "The bidirectional support of these printers could not be switched off:\r\nOn USB"
                                   "\r\n\r\nDo you want to continue updating?");
  // The low four bits hold the button set; icon and other flags are left out of the comparison.
  EXPECT_EQ(boxes[0].flags & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(narrow(boxes[1].caption), "Modifying print driver setup...");
  EXPECT_NE(narrow(boxes[1].text).find("could not be switched on again"), std::string::npos);
  // The restore forgets the name even though it failed, so a later run does not report this
  // printer again.
  EXPECT_TRUE(RememberedBidiPrinters().empty());
}

}  // namespace
