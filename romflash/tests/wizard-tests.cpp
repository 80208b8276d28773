// The update wizard driven as a person drives it: the method choice, the
// parallel-port pages against the configured device node, the USB pages
// against directory USB printers through the USB library beside the
// program, with the bidirectional switch on real printers of the spooler.
#include <gtest/gtest.h>

#include <fstream>

#include "bidi-switch.h"
#include "kemaro/base-config.h"
#include "kemaro/usb-config.h"
#include "kemaro/platform.h"
#include "win/spooler.h"
#include "wizard-test-support.h"

namespace fs = std::filesystem;
using namespace romflash;
using namespace romflash::testing;

namespace {

// Widens each byte by itself, so the text must be ASCII; a multi-byte character would turn into
// several wrong units.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(RomflashVersionCompare, LeadingZerosCountOnlyWhenTheLengthsDiffer) {
  struct Case {
    const char* reported;
    const char* file;
    bool equal;
  };
  // "1.10.02" has 7 characters and "01.10.02" has 8, so leading zeros are dropped and the rest
  // agrees. "10.10.02" and "01.10.02" both have 8 and are compared as they stand. "0" loses its
  // one zero and equals the empty text.
  const Case cases[] = {
      {"01.10.02", "01.10.02", true},  {"1.10.02", "01.10.02", true}, {"001.10.02", "1.10.02", true},
      {"01.10.03", "01.10.02", false}, {"10.10.02", "01.10.02", false},  // same length: exact
      {"", "01.10.02", false},         {"0", "", true},                  // only zeros against nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reported) + " / " + c.file);
    EXPECT_EQ(CompareFirmwareVersion(c.reported, c.file) != FALSE, c.equal);
  }
}

// What the countdown showed when the test looked at it.
std::string countdown_text;
// Globals, because the timer callback is passed as a plain function pointer and cannot capture
// locals. True at the start, so that the final check for false also fails when the callback did
// not run.
bool countdown_wizard_enabled = true;
UINT_PTR countdown_timer = 0;

class RomflashWizardTest : public WizardFixture {
 protected:
  void SetUp() override {
    // Has to come first, as it sets dir_. The two modules below differ in fill letter and length,
    // so a file comparison shows which was sent and in what order.
    WizardFixture::SetUp();
    write_file(dir_ / "ctl.bin", firmware("RELEASE", "01.10.02", "KM4800QX", std::string(3000, 'A')));
    write_file(dir_ / "boot.bin", firmware("BOOT", "2.00", "KM4800QX", std::string(9000, 'B')));
  }
  void TearDown() override {
    kemaro::platform::reset_os_identity();
    WizardFixture::TearDown();
  }
};

TEST_F(RomflashWizardTest, ChoicePageOffersTheRequestedMethodsThatCanBeUsed) {
  struct Case {
    const char* name;
    const char* port;
    DWORD major, minor;  // Windows identity (95 has no USB)
    // Per radio button Network, USB, Parallel: "-" hidden, "d" disabled,
    // "o" offered, "X" offered and chosen.
    std::string radios;
    std::string buttons;
    std::string text;
  };
  const std::string select = "Select a method for updating";
  const std::string none = "There are no available update methods for selection.\r\nProgram will be terminated.";
  // A method not named in PORT is hidden; one that is named but cannot be used is disabled. On 4.0
  // "USB/LPT1" gives "-dX": network hidden, USB greyed, parallel port chosen. The choice falls on
  // the first usable one in the order network, USB, parallel port. With none usable, the one
  // button left is Finish, labelled OK.
  const Case cases[] = {
      {"everything: the network is preferred", "LAN/USB/LPT1", 5, 1, "Xoo", "NC", select},
      {"the parallel port alone", "LPT1", 5, 1, "--X", "NC", select},
      {"USB before the parallel port", "USB/LPT1", 5, 1, "-Xo", "NC", select},
      {"USB that cannot be used, with the parallel port", "USB/LPT1", 4, 0, "-dX", "NC", select},
      {"USB that cannot be used alone", "USB", 4, 0, "-d-", "F(OK)", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTransportsForTesting();
    kemaro::platform::OsIdentity os;
    os.major = c.major;
    os.minor = c.minor;
    // The identity must be in place before configure, which works out the usable methods.
    kemaro::platform::set_os_identity(os);
    setenv("KEMARO_DEVICE_LPT1", (dir_ / "lpt1").c_str(), 1);
    ASSERT_TRUE(configure(std::string("PORT=") + c.port + "\r\nMDL=Vosk\r\nFILE1=ctl.bin\r\nID=KM48\r\n"));
    std::string radios, shown_buttons, text;
    // The step records what it sees in locals, and the comparisons follow after run_wizard; a step
    // that did not run leaves the strings empty and fails them.
    then([&](HWND sheet) {
      HWND page = current_page(sheet);
      for (int id : {1006, 1007, 1008}) {
        // The notes are not numbered in the order of the radio buttons: 1006 goes with 1035, 1007
        // with 1033 and 1008 with 1034.
        HWND radio = GetDlgItem(page, id), note = GetDlgItem(page, id == 1006 ? 1035 : id == 1007 ? 1033 : 1034);
        EXPECT_EQ(IsWindowVisible(radio), IsWindowVisible(note));
        EXPECT_EQ(IsWindowEnabled(radio), IsWindowEnabled(note));
        // Hidden is tested first and disabled second, because such a button can still hold a check
        // mark.
        radios += !IsWindowVisible(radio)                                     ? '-'
                  : !IsWindowEnabled(radio)                                   ? 'd'
                  : SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED ? 'X'
                                                                              : 'o';
      }
      shown_buttons = buttons(sheet);
      text = window_text(GetDlgItem(page, 1024));
      EXPECT_EQ(window_text(sheet_button(sheet, 12324)), "Next>");
      EXPECT_EQ(window_text(sheet_button(sheet, 12323)), "<Back");
      EXPECT_EQ(window_text(sheet_button(sheet, IDCANCEL)), "Cancel");
      EXPECT_EQ(GetDlgItem(sheet, IDHELP), nullptr);
      EXPECT_EQ(GetDlgItem(sheet, 12321), nullptr) << "no Apply";
      kemaro::platform::screenshot(sheet, screenshot_path(std::string("romflash-choice-") + c.port[0] + std::to_string(c.major) + ".png"));
      // The step has to close the wizard, or run_wizard would be left waiting: by Finish where it
      // is usable, else by Cancel.
      press(sheet, usable(sheet_button(sheet, 12325)) ? 12325 : IDCANCEL);
    });
    run_wizard();
    EXPECT_EQ(radios, c.radios);
    EXPECT_EQ(shown_buttons, c.buttons);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(box_texts().empty());
  }
}

// The printers of the spooler whose bidirectional support the wizard
// switches: one on LPT1, one on a USB port.
class RomflashWizardBidiTest : public RomflashWizardTest {
 protected:
  void SetUp() override {
    RomflashWizardTest::SetUp();
    // Installing a printer driver takes administrator rights, so this precedes AddPrinterDriverW.
    kemaro::platform::set_administrator(true);
    fs::path data = kemaro::testing::test_root() / "TESTMODEL.DDD";
    std::ofstream(data) << "model database of the test driver";
    std::u16string driver_file = wide((kemaro::testing::bin_dir() / "spooler_test_driver.so").string());
    std::u16string data_file = wide(data.string());
    std::u16string name = u"Kemaro Test Driver";
    // The structure takes non-const pointers into the strings above, so they have to be named
    // variables that live until the call returns. One library serves as both driver and
    // configuration file.
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = name.data();
    info.pDriverPath = driver_file.data();
    info.pConfigFile = driver_file.data();
    info.pDataFile = data_file.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    add("Vosk on USB", "USB001");
    add("Vosk on LPT1", "LPT1:");
    std::vector<std::string> none;
    RestorePortBidi(&none);
  }
  void TearDown() override {
    kemaro::platform::reset_administrator();
    RomflashWizardTest::TearDown();
  }
  // The printer starts with bidirectional support on, so that switching it off can be seen. A
  // failed ASSERT here leaves just this helper; SetUp goes on with its next line.
  void add(const std::string& printer, const std::string& port) {
    std::u16string name = wide(printer), port_name = wide(port), driver = u"Kemaro Test Driver", processor = u"winprint";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port_name.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
    HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(handle, nullptr) << GetLastError();
    ClosePrinter(handle);
  }
  // Reads the switch afresh from the spooler. False also stands for a printer that cannot be
  // opened or read, so a false says more beside a true from the same printer.
  static bool bidi(const std::string& printer) {
    std::string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterA(name.data(), &handle, nullptr)) return false;
    DWORD needed = 0;
    // The first call has no buffer and fails, but sets `needed`; the second fills a buffer of that
    // size. `ok` guards the cast, as a failed read leaves no record to look at.
    GetPrinterA(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    bool ok = GetPrinterA(handle, 2, buffer.data(), needed, &needed);
    ClosePrinter(handle);
    return ok && (reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0;
  }
  // The directory is the printer: creating it plugs the printer in, even while the wizard runs,
  // and removing it unplugs it. `extra` goes to the end of device.ini as further lines, each with
  // its own newline.
  void usb_printer(const std::string& dir, const std::string& serial, const std::string& model,
                   const std::string& extra = "") {
    fs::path path = kemaro::testing::test_root() / "usb" / dir;
    fs::create_directories(path);
    write_file(path / "device.ini", "vid=0d2f\npid=1001\nserial=" + serial + "\ndescription=USB Printing Support\n" +
                                        "location=" + model + "\ndevice_id=MFG:Vosk;MDL:" + model + ";\n" + extra);
  }
  std::string pipe(const std::string& dir) {
    fs::path path = kemaro::testing::test_root() / "usb" / dir / "pipe.bin";
    // Tells a printer without a file, which was sent nothing, from one whose file is empty.
    return fs::exists(path) ? read_file(path) : std::string("(nothing)");
  }
};

// Six queued steps match six pages: choice, send and result for ctl.bin, send and result for
// boot.bin, finish. look_then notes the page and its buttons before the action, so `seen` shows
// the state in which the wizard waited.
TEST_F(RomflashWizardBidiTest, ParallelPortSendsEveryModuleAndCountsDown) {
  fs::path node = dir_ / "lpt1";
  write_file(node, "");
  setenv("KEMARO_DEVICE_LPT1", node.c_str(), 1);
  ASSERT_TRUE(configure("PORT=LPT1\r\nMDL=Vosk\r\nFILE1=ctl.bin,ON\r\nFILE2=boot.bin\r\nID=KM48\r\n"));
  ASSERT_EQ(config_.fileCount, 2);
  std::vector<std::string> seen;
  std::vector<std::string> texts;
  std::vector<bool> bidi_seen;
  // Called before Next, so each entry shows the state on arrival at a page: on the first send page
  // bidirectional support is still on, and pressing Next there turns it off.
  auto look = [&](HWND sheet) {
    HWND page = current_page(sheet);
    texts.push_back(window_text(GetDlgItem(page, 1031)) + " / " + window_text(GetDlgItem(page, 1026)));
    bidi_seen.push_back(bidi("Vosk on LPT1"));
  };
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) {
    look(sheet);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(current_page(sheet), 1043))) << "the send page shows no icon";
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-parallel-send.png"));
    // A minute into the countdown (on the test clock) the "Updating" dialog
    // is looked at: the countdown handles the messages that are due.
    countdown_timer = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR id, DWORD) {
      // A timer repeats until it is killed; left running, it would fire again in the second
      // countdown and overwrite what was recorded. Without the dialog the text becomes "(no
      // countdown)", which fails the check for '%'.
      KillTimer(nullptr, id);
      HWND updating = kemaro::platform::find_top_level(u"Updating", u"#32770");
      countdown_text = updating ? window_text(GetDlgItem(updating, 1004)) : "(no countdown)";
      countdown_wizard_enabled = IsWindowEnabled(wizard_window()) != FALSE;
      if (updating) kemaro::platform::screenshot(updating, screenshot_path("romflash-countdown.png"));
    });
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    look(sheet);
    EXPECT_TRUE(read_file(node).starts_with(read_file(dir_ / "ctl.bin")));
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-parallel-result.png"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) { look(sheet), next(sheet); });
  look_then(&seen, [&](HWND sheet) {
    look(sheet);
    EXPECT_TRUE(read_file(node) == read_file(dir_ / "ctl.bin") + read_file(dir_ / "boot.bin"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    // The finish page has no module labels, so just the switch is recorded; it is on again before
    // Finish is pressed.
    bidi_seen.push_back(bidi("Vosk on LPT1"));
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-finish.png"));
    press(sheet, 12325);
  });
  auto started = GetTickCount64();
  run_wizard();
  // Back is offered on the first send page alone; once data has gone out, the module pages have
  // Next and Cancel.
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "parallel BNC", "parallel NC", "parallel NC", "parallel NC",
                                            "finish F(OK)"}));
  const std::string send = "Update data will be sent to the printer when you click Next.";
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Module Name:Printer F/W(01.10.02) / " + send,
                       "Module Name:Printer F/W(01.10.02) / Update data has been sent.\r\nPlease Check the Printer "
                       "[Ready to print] or [Completed. Restart Printer]  is displayed, and click Next.",
                       "Module Name:BOOT(2.00) / " + send,
                       "Module Name:BOOT(2.00) / Update data has been sent. \r\nCheck that update of the printer "
                       "program is complete. Switch on the power and click Next."}));
  // Off from the first send to the end of the wizard, on again afterwards.
  EXPECT_EQ(bidi_seen, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_TRUE(bidi("Vosk on USB"));
  // Two countdowns of 1,000 pauses of 300 ms passed on the test clock.
  EXPECT_GE(GetTickCount64() - started, 600000u);
  EXPECT_NE(countdown_timer, 0u);
  // About a fifth of 1,000 steps of 300 ms (the send before it took some of
  // the minute), shown as "<n>%".
  ASSERT_GE(countdown_text.size(), 2u);
  EXPECT_EQ(countdown_text.back(), '%');
  // atoi stops at the '%'. 60000 ms are 200 pauses of 300 ms, and 200 of 1000 make 20, the upper
  // bound. The lower bound, 10, leaves up to 30 s of the minute for the send.
  int percent = std::atoi(countdown_text.c_str());
  EXPECT_GE(percent, 10);
  EXPECT_LE(percent, 20);
  EXPECT_FALSE(countdown_wizard_enabled) << "the wizard is disabled while the countdown runs";
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(RomflashWizardBidiTest, ParallelPortThatCannotBeOpenedEndsTheWizard) {
  setenv("KEMARO_DEVICE_LPT1", (dir_ / "no-such-dir" / "lpt1").c_str(), 1);
  ASSERT_TRUE(configure("PORT=LPT1\r\nMDL=Vosk\r\nFILE1=ctl.bin\r\nID=KM48\r\n"));
  std::vector<std::string> seen;
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  // The directory of the node does not exist, so this Next fails and the wizard closes itself. No
  // closing step is queued, as run_wizard would report it as left over.
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  run_wizard();
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "parallel BNC"}));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Error occurs while updating|Printer Update failed.                    "
                                                  "\r\n\r\nCheck printer connection."});
  EXPECT_TRUE(bidi("Vosk on LPT1")) << "switched on again by the cancel";
}

// Buttons are read at the start of a step, so a click shows its effect in the next one: nothing
// checked gives "usb BC", the click on row 1 "usb BNC", a second click "usb BC" again. The second
// module lists just the carried printer, already checked, so Next is offered at once.
TEST_F(RomflashWizardBidiTest, UsbSendsToTheCheckedPrintersAndCarriesThemToTheNextModule) {
  usb_printer("a", "SERA1", "Vosk Laser Printer 4800qx");
  usb_printer("b", "SERB2", "Vosk Laser Printer 4800qx");
  usb_printer("c", "SERC3", "Other Printer 12");
  ASSERT_TRUE(configure("PORT=USB\r\nMDL=Vosk Laser Printer 4800qx\r\nFILE1=ctl.bin,ON\r\nFILE2=boot.bin\r\nID=KM48\r\n"));
  ASSERT_EQ(config_.availableMethods, kMethodUsb);
  std::vector<std::string> seen;
  std::vector<std::vector<std::string>> lists;
  auto list = [&](HWND sheet) { lists.push_back(list_rows(GetDlgItem(current_page(sheet), 1002))); };
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) {
    list(sheet);
    click_check(GetDlgItem(current_page(sheet), 1002), 1);
  });
  look_then(&seen, [&](HWND sheet) {
    list(sheet);
    click_check(GetDlgItem(current_page(sheet), 1002), 1);  // unchecked again: Next goes
  });
  look_then(&seen, [&](HWND sheet) { click_check(GetDlgItem(current_page(sheet), 1002), 1); });
  look_then(&seen, [&](HWND sheet) {
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-usb-send.png"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    list(sheet);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(current_page(sheet), 1003))) << "no Refresh on the result page";
    EXPECT_FALSE(bidi("Vosk on USB"));
    // The switch follows the port of the chosen method, so the printer on LPT1 keeps its support.
    EXPECT_TRUE(bidi("Vosk on LPT1"));
    // Another printer of the model is plugged in, listed first from now on:
    // the carried printer is found again by its serial number.
    usb_printer("0", "SER00", "Vosk Laser Printer 4800qx");
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-usb-result.png"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    list(sheet);
    click_check(GetDlgItem(current_page(sheet), 1002), 0);  // carried: locked
  });
  look_then(&seen, [&](HWND sheet) {
    list(sheet);
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
  run_wizard();
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "usb BC", "usb BNC", "usb BC", "usb BNC", "usb NC", "usb NC",
                                            "usb NC", "usb NC", "finish F(OK)"}));
  // Serial numbers as the USB library lists them (the device path's spelling).
  const std::string a = "sera1|Vosk Laser Printer 4800qx|", b = "serb2|Vosk Laser Printer 4800qx|";
  ASSERT_EQ(lists.size(), 5u);
  // Each row begins with its state image: 1 is unchecked, 2 is checked. After the send the
  // unchosen printer has 4 and the chosen one 3, which a click no longer changes: lists[4], taken
  // after the click on row 0, equals lists[3]. The status is back at "Not complete" for the second
  // module, so it belongs to the module, not to the printer.
  EXPECT_EQ(lists[0], (std::vector<std::string>{"1|" + a + "Not complete", "1|" + b + "Not complete"}));
  EXPECT_EQ(lists[1], (std::vector<std::string>{"1|" + a + "Not complete", "2|" + b + "Not complete"}));
  EXPECT_EQ(lists[2], (std::vector<std::string>{"4|" + a + "Not complete", "3|" + b + "Sent"}));
  EXPECT_EQ(lists[3], (std::vector<std::string>{"3|" + b + "Not complete"}));
  EXPECT_EQ(lists[4], lists[3]);
  EXPECT_EQ(pipe("a"), "(nothing)");
  EXPECT_TRUE(pipe("b") == read_file(dir_ / "ctl.bin") + read_file(dir_ / "boot.bin"));
  EXPECT_EQ(pipe("c"), "(nothing)");
  EXPECT_EQ(pipe("0"), "(nothing)");
  EXPECT_TRUE(bidi("Vosk on USB")) << "switched on again at the end";
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(RomflashWizardBidiTest, UsbPrinterUnpluggedBeforeTheNextModuleLeavesItEmpty) {
  usb_printer("b", "SERB2", "Vosk Laser Printer 4800qx");
  ASSERT_TRUE(configure("PORT=USB\r\nMDL=4800qx\r\nFILE1=ctl.bin\r\nFILE2=boot.bin\r\nID=KM48\r\n"));
  std::vector<std::string> seen;
  // The placeholder row tells a list that was read and found empty from a step that did not run.
  std::vector<std::string> second = {"(not seen)"};
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) { click_check(GetDlgItem(current_page(sheet), 1002), 0); });
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) {
    fs::remove_all(kemaro::testing::test_root() / "usb" / "b");
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    second = list_rows(GetDlgItem(current_page(sheet), 1002));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
  run_wizard();
  // Next is usable on the empty send page and leads straight to the finish: a module that went to
  // no printer gets no result page, and no message box appears.
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "usb BC", "usb BNC", "usb NC", "usb NC", "finish F(OK)"}));
  EXPECT_TRUE(second.empty());
  EXPECT_TRUE(bidi("Vosk on USB"));
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(RomflashWizardBidiTest, UsbWhereEveryCheckedPrinterFailsEndsTheWizard) {
  // fail_write=1 lets the printer be listed and checked but makes the write to it fail. As it is
  // the one checked printer, the wizard ends after the message, without a result page or the
  // second module.
  usb_printer("a", "SERA1", "Vosk Laser Printer 4800qx", "fail_write=1\n");
  ASSERT_TRUE(configure("PORT=USB\r\nMDL=4800qx\r\nFILE1=ctl.bin\r\nFILE2=boot.bin\r\nID=KM48\r\n"));
  std::vector<std::string> seen;
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) { click_check(GetDlgItem(current_page(sheet), 1002), 0); });
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  run_wizard();
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "usb BC", "usb BNC"}));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Error occurs while updating|Printer Update failed.                 "
                                                  "     \r\nPrinter:sera1\r\nCommunication error."});
  EXPECT_TRUE(bidi("Vosk on USB")) << "switched on again by the cancel";
}

TEST_F(RomflashWizardBidiTest, BackToTheChoiceRemovesThePagesOfTheMethod) {
  usb_printer("a", "SERA1", "Vosk Laser Printer 4800qx");
  setenv("KEMARO_DEVICE_LPT1", (dir_ / "lpt1").c_str(), 1);
  write_file(dir_ / "lpt1", "");
  ASSERT_TRUE(configure("PORT=USB/LPT1\r\nMDL=4800qx\r\nFILE1=ctl.bin\r\nID=KM48\r\n"));
  std::vector<std::string> seen;
  std::vector<int> pages;
  auto count = [&](HWND sheet) {
    // PSM_INDEXTOPAGE answers 0 for an index past the last page, so n ends as the number of pages.
    int n = 0;
    while (SendMessageW(sheet, PSM_INDEXTOPAGE, n, 0)) ++n;
    pages.push_back(n);
  };
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) {
    count(sheet);
    press(sheet, 12323);
  });
  look_then(&seen, [&](HWND sheet) {
    count(sheet);
    // Moves the check mark without a click, so the page has to read the radio buttons when Next is
    // pressed.
    CheckRadioButton(current_page(sheet), 1006, 1008, 1008);
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    count(sheet);
    press(sheet, IDCANCEL);
  });
  run_wizard();
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "usb BC", "choice NC", "parallel BNC"}));
  // The choice and two USB pages make 3, Back leaves the choice alone, and the parallel port adds
  // its own two: 3 again. USB pages left in place would make it 5.
  EXPECT_EQ(pages, (std::vector<int>{3, 1, 3}));
  EXPECT_EQ(pipe("a"), "(nothing)");
}

}  // namespace
