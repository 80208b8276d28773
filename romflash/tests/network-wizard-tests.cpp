// The network pages of the update wizard among real SNMP agents (Debian's
// snmpd in the network namespaces of agents/run-agents.sh): printers found
// by broadcast and at addresses typed into "Add", the firmware sent over
// TCP to a raw-port printer on loopback, and the version polled on the
// result page (the test clock moved on by 30 s at a time) from an agent
// whose description the test rewrites once the firmware has arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "tcp-printer.h"
#include "wizard-test-support.h"

namespace fs = std::filesystem;
using namespace romflash;
using namespace romflash::testing;

namespace {

// The agent of run-agents.sh at 127.0.0.3 answers from this file.
const char kUpdateAgent[] = "127.0.0.3";
const char kSilent[] = "127.0.0.9";   // nothing answers there
const char kBroadcastPrinter[] = "198.51.100.2";
// The middle of a list row. The tests put the state digit in front and the version and status
// behind.
const std::string kFirst = "198.51.100.2|Vosk Laser Printer 4800qx|";

// Each test queues its steps with then(), look_then() and on_modal_idle() and only afterwards
// calls run_wizard(), which works through them. The lambdas hold references to locals of the test,
// so what they collect can be checked once run_wizard() has returned.
class RomflashNetworkWizardTest : public WizardFixture {
 protected:
  void SetUp() override {
    if (!std::getenv("KEMARO_ROMFLASH_AGENTS")) GTEST_SKIP() << "runs among the agents of run-agents.sh";
    WizardFixture::SetUp();
    // Both files are newer than what the agent is made to report below: 01.10.02 against ESS
    // 01.00.00, and 3.05 against NIC 3.01.
    write_file(dir_ / "ctl.bin", firmware("RELEASE", "01.10.02", "KM4800QX", std::string(200000, 'C')));
    write_file(dir_ / "nic.bin", firmware("NICAPPL", "3.05", "KM4800QX", std::string(5000, 'N')));
    describe("Vosk Laser Printer 4800qx (ESS 01.00.00,IOT 2.05,NIC 3.01)");
  }
  // What the agent at 127.0.0.3 reports from now on.
  void describe(const std::string& sysDescr) {
    // The temporary stream is closed at the end of the statement, so the new text is in the file
    // before the next poll. The path comes from the environment, so this variable must be set
    // along with the one SetUp tests.
    std::ofstream(std::getenv("KEMARO_ROMFLASH_UPDATE_DESCR"), std::ios::trunc) << sysDescr << "\n";
  }
  // Looked up anew on each call because the current page changes as the wizard moves on.
  HWND list(HWND sheet) { return GetDlgItem(current_page(sheet), 1002); }
  // The rows in address order (the discovery lists printers in the order
  // their answers came).
  std::vector<std::string> rows(HWND sheet) {
    std::vector<std::string> all = list_rows(list(sheet));
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
    return all;
  }
  void click_address(HWND sheet, const std::string& address) {
    // The unsorted list is searched because the index has to be the control's own row, which
    // rows() would not give.
    std::vector<std::string> all = list_rows(list(sheet));
    for (size_t row = 0; row < all.size(); ++row)
      if (all[row].find("|" + address + "|") != std::string::npos) return click_check(list(sheet), static_cast<int>(row));
    ADD_FAILURE() << address << " is not listed";
  }
  // Types an address into "Add" as a person does: the first field's text
  // selected, the octets typed (a third digit or a dot moves on).
  void add_address(const std::u16string& typed) {
    // The click opens the dialog, and the two steps queued below run inside it. The second runs at
    // a later idle, when the typed digits have been handled, and closes the dialog with OK.
    then([](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(current_page(sheet), 1004))); });
    kemaro::platform::on_modal_idle(u"Add", [typed](HWND dialog) {
      HWND control = GetDlgItem(dialog, 1017);
      DWORD shown = 0;
      SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown));
      // IPM_GETADDRESS packs the first octet into the highest byte, so this is 11.22.33.44. It is
      // expected at each opening, even after another address was added.
      EXPECT_EQ(shown, (11u << 24) | (22u << 16) | (33u << 8) | 44u) << "the address offered first";
      HWND field = GetDlgItem(control, 0);
      ASSERT_TRUE(kemaro::platform::click(field));
      kemaro::platform::pump_until_idle();
      SendMessageW(field, EM_SETSEL, 0, -1);
      // In "1270.0.9" the third digit of 127 moves to the second field by itself. The rest then
      // fills 0, 0 and 9, and a dot after 127 is not needed.
      kemaro::platform::type_text(typed);
    });
    kemaro::platform::on_modal_idle(u"Add", [](HWND dialog) {
      kemaro::platform::screenshot(dialog, screenshot_path("romflash-add.png"));
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(dialog, IDOK)));
    });
  }
  // The result page waits for the poll timer: the test clock moves on.
  static void wait_polls(int polls) {
    for (int i = 0; i < polls; ++i) kemaro::platform::pump_for(30000);
  }
};

TEST_F(RomflashNetworkWizardTest, FoundByBroadcastAndByAddressSentAndPolledUntilTheNewVersion) {
  TcpPrinterBehaviour at;
  at.address = kUpdateAgent;
  // The TCP printer shares its address with the SNMP agent: the agent answers discovery and polls
  // over UDP, while this one takes the firmware.
  TcpPrinter printer(at);
  ASSERT_EQ(printer.address(), kUpdateAgent);
  ASSERT_TRUE(configure("PORT=LAN\r\nMDL=Vosk Laser Printer 4800qx, Vosk 9000\r\nFILE1=ctl.bin,ON\r\nID=KM48\r\n"
                        "TIMEOUT=300\r\n"));
  std::vector<std::string> seen;
  std::vector<std::vector<std::string>> lists;
  std::string result_text;
  look_then(&seen, [&](HWND sheet) { next(sheet); });
  look_then(&seen, [&](HWND sheet) { lists.push_back(rows(sheet)); });
  // The silent address goes in first. It is still listed, which lets the next step try to check
  // it.
  add_address(u"1270.0.9");
  add_address(u"1270.0.3");
  look_then(&seen, [&](HWND sheet) {
    lists.push_back(rows(sheet));
    click_address(sheet, kSilent);  // locked: it never answered
  });
  // This is a step of its own so that `seen` records the page after the click on the silent row.
  // It still reads "network BC", so that click checked nothing. The N appears only after this
  // click.
  look_then(&seen, [&](HWND sheet) { click_address(sheet, kUpdateAgent); });
  look_then(&seen, [&](HWND sheet) {
    lists.push_back(rows(sheet));
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-network-send.png"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) {
    // Taken before the description is rewritten, so this list shows the state between the send and
    // the first poll.
    lists.push_back(rows(sheet));
    result_text = window_text(GetDlgItem(current_page(sheet), 1024));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(current_page(sheet), 1004))) << "no Add on the result page";
    // The job has to be complete before its bytes are compared, and before the agent reports the
    // new version as a restarted printer would.
    ASSERT_TRUE(printer.wait_jobs(1, 10000));
    EXPECT_TRUE(printer.jobs()[0] == read_file(dir_ / "ctl.bin"));
    // The printer restarts with the new firmware.
    describe("Vosk Laser Printer 4800qx (ESS 01.10.02,IOT 2.05,NIC 3.01)");
    wait_polls(1);
    lists.push_back(rows(sheet));
  });
  // Another step, because the page changes from "network C" to "network NC" only once the poll has
  // settled the printer's result.
  look_then(&seen, [&](HWND sheet) {
    kemaro::platform::screenshot(sheet, screenshot_path("romflash-network-result.png"));
    next(sheet);
  });
  look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
  run_wizard();
  EXPECT_EQ(seen, (std::vector<std::string>{"choice NC", "network BC", "network BC", "network BC", "network BNC",
                                            "network C", "network NC", "finish F(OK)"}));
  // The checks below index `lists`, so a missing entry has to end the test here.
  ASSERT_EQ(lists.size(), 5u);
  EXPECT_EQ(lists[0], std::vector<std::string>{"1|" + kFirst + "01.20.00|Not complete"});
  const std::string agent = "127.0.0.3|Vosk Laser Printer 4800qx|", silent = "4|127.0.0.9|-|-|Not complete";
  EXPECT_EQ(lists[1], (std::vector<std::string>{"1|" + agent + "01.00.00|Not complete", silent,
                                                "1|" + kFirst + "01.20.00|Not complete"}));
  EXPECT_EQ(lists[2], (std::vector<std::string>{"2|" + agent + "01.00.00|Not complete", silent,
                                                "1|" + kFirst + "01.20.00|Not complete"}));
  // Sending locks the rows and blanks both known versions. The poll brings them back, also for the
  // printer that was not chosen, whose status stays "Not complete".
  EXPECT_EQ(lists[3], (std::vector<std::string>{"3|" + agent + "-|Updating", silent, "4|" + kFirst + "-|Not complete"}));
  EXPECT_EQ(lists[4], (std::vector<std::string>{"3|" + agent + "01.10.02|Completed", silent,
                                                "4|" + kFirst + "01.20.00|Not complete"}));
  EXPECT_EQ(result_text, "Update data has been sent.\r\nDo not switch off the power until [Completed. Restart "
                         "Printer] or [Ready to Print] is displayed. ");
  // One job in total: the printer that was listed but not checked got nothing here.
  EXPECT_EQ(printer.jobs().size(), 1u);
  EXPECT_TRUE(box_texts().empty());
}

TEST_F(RomflashNetworkWizardTest, WhatThePollsMakeOfTheReportedVersion) {
  // `reported` and `rows` run in step: after each description there is one poll, and it must leave
  // the row at the same index.
  struct Case {
    const char* name;
    const char* file;
    std::string timeout;
    std::vector<std::string> reported;  // one description per poll
    std::vector<std::string> rows;      // the printer's row after each poll
  };
  const std::string vosk = "Vosk Laser Printer 4800qx";
  // The file's version decides the outcome. For ctl.bin with 01.10.02, a report of 01.05.00 fails,
  // 1.10.02 counts as equal, and 00.00.00 keeps the row at "Updating" until the time-out.
  const Case cases[] = {
      {"another version at the first poll fails at once", "ctl.bin", "300",
       {vosk + " (ESS 01.05.00,IOT 2.05,NIC 3.01)"}, {"3|127.0.0.3|" + vosk + "|01.05.00|Failed"}},
      {"the network application cannot be followed: sent, version hidden", "nic.bin", "300",
       {vosk + " (ESS 01.00.00,IOT 2.05,NIC 3.01)"}, {"3|127.0.0.3|" + vosk + "|-|Sent"}},
      // Failed at the first poll after the time-out: the one at 60 s (the
      // clock has moved 60 s, and real time a little more, since the send).
      {"a printer still starting (00.00.00) until the time-out", "ctl.bin", "60",
       {vosk + " (ESS 00.00.00)", vosk + " (ESS 00.00.00)"},
       {"3|127.0.0.3|" + vosk + "|-|Updating", "3|127.0.0.3|" + vosk + "|-|Failed"}},
      {"leading zeros of a shorter version", "ctl.bin", "300", {vosk + " (ESS 1.10.02)"},
       {"3|127.0.0.3|" + vosk + "|1.10.02|Completed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not once per case, so each pass clears the driver and the
    // transports itself.
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(20000);
    ResetTransportsForTesting();
    TcpPrinterBehaviour at;
    at.address = kUpdateAgent;
    // Created inside the loop, so the address is free again before the next case binds it.
    TcpPrinter printer(at);
    // The case before left its last report in the file. Without this line discovery would start
    // from that version.
    describe(vosk + " (ESS 01.00.00,IOT 2.05,NIC 3.01)");
    ASSERT_TRUE(configure("PORT=LAN\r\nMDL=" + vosk + "\r\nFILE1=" + c.file + ",ON\r\nID=KM48\r\nTIMEOUT=" + c.timeout +
                          "\r\n"));
    std::vector<std::string> rows, seen;
    // Steps queued with then() are not recorded, so `seen` starts at the result page.
    then([&](HWND sheet) { next(sheet); });
    add_address(u"1270.0.3");
    then([&](HWND sheet) { click_address(sheet, kUpdateAgent); });
    then([&](HWND sheet) { next(sheet); });
    look_then(&seen, [&](HWND sheet) {
      ASSERT_TRUE(printer.wait_jobs(1, 10000));
      for (const std::string& report : c.reported) {
        describe(report);
        wait_polls(1);
        // The local vector hides the fixture's rows(), so the list is read directly. The filter
        // drops the printer found by broadcast, which is listed as well.
        for (const std::string& row : list_rows(list(sheet)))
          if (row.find(kUpdateAgent) != std::string::npos) rows.push_back(row);
      }
    });
    look_then(&seen, [&](HWND sheet) { next(sheet); });
    look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
    run_wizard();
    EXPECT_EQ(rows, c.rows);
    // The page sequence is the same for each case: a failed or unfollowed update also lets the
    // user go on to the finish page.
    EXPECT_EQ(seen, (std::vector<std::string>{"network C", "network NC", "finish F(OK)"}));
    EXPECT_TRUE(box_texts().empty());
  }
}

TEST_F(RomflashNetworkWizardTest, OnlyPrintersThatCompletedAModuleGoOnToTheNext) {
  const std::string vosk = "Vosk Laser Printer 4800qx";
  struct Case {
    const char* name;
    std::string after_first;  // what the printer reports after the first module
    std::vector<std::string> seen;
    // Left out in the first two cases, where the default applies.
    bool gone = false;  // the printer no longer answers as the model by the second module
  };
  // The lengths of `seen` matter below: only the first case has more than four pages, and that is
  // what queues the steps of a second send.
  const Case cases[] = {
      {"completed: carried, checked and locked, to the second module", vosk + " (ESS 01.10.02,IOT 2.05,NIC 3.01)",
       {"network C", "network NC", "network NC", "network NC", "network C", "network NC", "finish F(OK)"}},
      {"failed: the second module is left out", vosk + " (ESS 01.09.00,IOT 2.05,NIC 3.01)",
       {"network C", "network NC", "finish F(OK)"}},
      {"completed, then gone: an empty second module, and Next to the end", vosk + " (ESS 01.10.02,IOT 2.05,NIC 3.01)",
       {"network C", "network NC", "network NC", "finish F(OK)"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(20000);
    ResetTransportsForTesting();
    TcpPrinterBehaviour at;
    at.address = kUpdateAgent;
    TcpPrinter printer(at);
    describe(vosk + " (ESS 01.00.00,IOT 2.05,NIC 3.01)");
    // Without a TIMEOUT line, unlike the tests above. Two FILE lines give the wizard two modules
    // to go through.
    ASSERT_TRUE(configure("PORT=LAN\r\nMDL=" + vosk + "\r\nFILE1=ctl.bin,ON\r\nFILE2=nic.bin,ON\r\nID=KM48\r\n"));
    std::vector<std::string> seen, second, titles;
    std::vector<bool> add_community;
    then([&](HWND sheet) { next(sheet); });
    add_address(u"1270.0.3");
    then([&](HWND sheet) { click_address(sheet, kUpdateAgent); });
    then([&](HWND sheet) { next(sheet); });
    look_then(&seen, [&](HWND sheet) {
      ASSERT_TRUE(printer.wait_jobs(1, 10000));
      describe(c.after_first);
      wait_polls(1);
    });
    look_then(&seen, [&](HWND sheet) {
      // Changed after the poll has completed the first module and before Next, so the printer
      // counts as completed but no longer matches when the second module's page is built.
      if (c.gone) describe("Other Printer 12 (ESS 01.10.02)");
      next(sheet);
    });
    // The second module's pages, when they come.
    look_then(&seen, [&](HWND sheet) {
      HWND page = current_page(sheet);
      // In the failed case the finish page comes here instead of a second module, so this step has
      // to end the wizard itself.
      if (page_kind(page) != "network") return press(sheet, 12325);
      // Kept to be compared after the click below. The same variable later takes the rows of the
      // second result page.
      second = rows(sheet);
      titles.push_back(window_text(GetDlgItem(page, 1029)));
      add_community = {IsWindowEnabled(GetDlgItem(page, 1004)) != FALSE, IsWindowEnabled(GetDlgItem(page, 1005)) != FALSE};
      if (c.gone) return next(sheet);
      click_address(sheet, kUpdateAgent);  // locked: stays checked
    });
    // With the printer gone, the step above only goes on from the empty page, so the finish page
    // needs one more step.
    if (c.gone) look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
    if (c.seen.size() > 4) {
      look_then(&seen, [&](HWND sheet) {
        // The click on the locked row changed nothing: the rows are the same as before it.
        EXPECT_EQ(rows(sheet), second);
        next(sheet);
      });
      look_then(&seen, [&](HWND sheet) {
        // The printer object lives through both modules, so its count includes the first job.
        ASSERT_TRUE(printer.wait_jobs(2, 10000));
        describe(vosk + " (ESS 01.10.02,IOT 2.05,NIC 3.05)");
        wait_polls(1);
        second = rows(sheet);
      });
      look_then(&seen, [&](HWND sheet) { next(sheet); });
      look_then(&seen, [&](HWND sheet) { press(sheet, 12325); });
    }
    run_wizard();
    EXPECT_EQ(seen, c.seen);
    if (c.gone) {
      // Empty means that the printer found by broadcast is missing too: it had completed no first
      // module.
      EXPECT_TRUE(second.empty());
      EXPECT_EQ(printer.jobs().size(), 1u);
    } else if (c.seen.size() > 4) {
      // The 3.05 is the version in the header of nic.bin, not the 3.01 the agent reports at that
      // moment.
      EXPECT_EQ(titles, std::vector<std::string>{"Module Name:NIC APPLICATION(3.05)"});
      EXPECT_EQ(add_community, (std::vector<bool>{false, false})) << "Add and Community are disabled";
      EXPECT_EQ(second, std::vector<std::string>{"3|127.0.0.3|" + vosk + "|3.05|Completed"});
      // Stops before the second job is indexed if it did not arrive.
      ASSERT_EQ(printer.jobs().size(), 2u);
      EXPECT_TRUE(printer.jobs()[1] == read_file(dir_ / "nic.bin"));
    } else {
      EXPECT_EQ(printer.jobs().size(), 1u);
    }
    EXPECT_TRUE(box_texts().empty());
  }
}

TEST_F(RomflashNetworkWizardTest, FailedSendsAreShownAndEndTheWizard) {
  const std::string vosk = "Vosk Laser Printer 4800qx";
  const std::string failed = "Error occurs while updating|Printer Update failed.                      \r\nPrinter:";
  struct Case {
    const char* name;
    std::string address;  // the printer checked
    // The address in here is overwritten in the loop, so the cases set only what goes wrong.
    TcpPrinterBehaviour behaviour;
    bool listen;
    bool cancel;  // Cancel pressed in "Sending"
    std::vector<std::string> boxes;
  };
  TcpPrinterBehaviour slow;
  // At 1024 bytes per 50 ms, the 8 MiB file would need 8192 reads, or nearly seven minutes, so
  // Cancel comes well before the end.
  slow.read_delay_ms = 50;
  slow.read_size = 1024;
  slow.receive_buffer = 4096;
  TcpPrinterBehaviour reset;
  // Far below the size of the file, so the connection breaks in the middle of the send.
  reset.reset_after = 20000;
  // In the refused case no TCP printer is started and the one found by broadcast is checked. Its
  // text asks to check the connection, while a reset after data has flowed is reported as a
  // communication error.
  const Case cases[] = {
      {"refused", kBroadcastPrinter, {}, false, false,
       {failed + kBroadcastPrinter + "\r\nCheck printer connection."}},
      {"reset while sending", kUpdateAgent, reset, true, false, {failed + kUpdateAgent + "\r\nCommunication error."}},
      {"cancelled while sending", kUpdateAgent, slow, true, true,
       {std::string("Cancel Updating|Printer Update interrupted.\r\nPrinter:") + kUpdateAgent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::set_stall_grace(20000);
    ResetTransportsForTesting();
    TcpPrinterBehaviour behaviour = c.behaviour;
    behaviour.address = kUpdateAgent;
    // Stays empty when the case does not listen. The cancel step uses it without a check, so a
    // case with `cancel` must also set `listen`.
    std::unique_ptr<TcpPrinter> printer;
    if (c.listen) printer = std::make_unique<TcpPrinter>(behaviour);
    describe(vosk + " (ESS 01.00.00)");
    // Large enough that the reset comes before the socket buffers took it all.
    write_file(dir_ / "ctl.bin", firmware("RELEASE", "01.10.02", "KM4800QX", std::string(8 << 20, 'C')));
    ASSERT_TRUE(configure("PORT=LAN\r\nMDL=" + vosk + "\r\nFILE1=ctl.bin,ON\r\nID=KM48\r\n"));
    std::vector<std::string> seen;
    then([&](HWND sheet) { next(sheet); });
    add_address(u"1270.0.3");
    then([&](HWND sheet) { click_address(sheet, c.address); });
    look_then(&seen, [&](HWND sheet) { next(sheet); });
    if (c.cancel) {
      kemaro::platform::on_modal_idle(u"Sending", [&](HWND dialog) {
        // Once some of the file is on its way.
        for (int i = 0; i < 400 && printer->received() == 0; ++i) Sleep(10);
        ASSERT_TRUE(kemaro::platform::click(GetDlgItem(dialog, IDCANCEL)));
      });
    }
    run_wizard();
    // No page follows the one where Next was pressed: after the message the wizard ends without a
    // result or finish page.
    EXPECT_EQ(seen, std::vector<std::string>{"network BNC"});
    EXPECT_EQ(box_texts(), c.boxes);
  }
}

TEST_F(RomflashNetworkWizardTest, PrintersOfAnotherModelAreNotOffered) {
  describe("Other Printer 12 (ESS 01.00.00)");
  ASSERT_TRUE(configure("PORT=LAN\r\nMDL=Vosk Laser Printer 4800qx\r\nFILE1=ctl.bin,ON\r\nID=KM48\r\n"));
  std::vector<std::string> found;
  then([&](HWND sheet) { next(sheet); });
  add_address(u"1270.0.3");
  then([&](HWND sheet) {
    found = rows(sheet);
    press(sheet, IDCANCEL);
  });
  run_wizard();
  // A printer that answers as another model gets the same row as a silent address: locked, with no
  // name and no version. The one found by broadcast can still be chosen.
  EXPECT_EQ(found, (std::vector<std::string>{"4|127.0.0.3|-|-|Not complete", "1|" + kFirst + "01.20.00|Not complete"}));
}

TEST_F(RomflashNetworkWizardTest, CommunityTakesOnlyLettersDigitsHyphensAndUnderscores) {
  ASSERT_TRUE(configure("PORT=LAN\r\nMDL=Vosk Laser Printer 4800qx\r\nFILE1=ctl.bin,ON\r\nID=KM48\r\n"));
  std::vector<std::vector<std::string>> lists;
  std::vector<std::string> edits;
  // Queues one visit to the dialog and a look at the list after it. The texts are captured by
  // value because the steps run inside run_wizard(), when these parameters are gone.
  auto community = [&](std::u16string first, std::u16string second) {
    then([&](HWND sheet) { ASSERT_TRUE(kemaro::platform::click(GetDlgItem(current_page(sheet), 1005))); });
    kemaro::platform::on_modal_idle(u"Community", [&, first](HWND dialog) {
      HWND edit = GetDlgItem(dialog, 1019);
      edits.push_back(window_text(edit));
      ASSERT_TRUE(kemaro::platform::click(edit));
      kemaro::platform::pump_until_idle();
      SendMessageW(edit, EM_SETSEL, 0, -1);
      kemaro::platform::type_text(first);
    });
    kemaro::platform::on_modal_idle(u"Community", [&, second](HWND dialog) {
      HWND edit = GetDlgItem(dialog, 1019);
      edits.push_back(window_text(edit));
      if (!second.empty()) {
        // Moves the caret to the end first, so the x is added to "pri-v_8" and does not land
        // inside it.
        kemaro::platform::press_key(VK_END);
        kemaro::platform::type_text(second);
      }
    });
    kemaro::platform::on_modal_idle(u"Community", [&](HWND dialog) {
      edits.push_back(window_text(GetDlgItem(dialog, 1019)));
      kemaro::platform::screenshot(dialog, screenshot_path("romflash-community.png"));
      ASSERT_TRUE(kemaro::platform::click(GetDlgItem(dialog, IDOK)));
    });
    then([&](HWND sheet) { lists.push_back(rows(sheet)); });
  };
  then([&](HWND sheet) { next(sheet); });
  community(u"pri-v_8!", u"x");  // the "!" is taken out with one message
  community(u"public", u"");
  then([&](HWND sheet) { press(sheet, IDCANCEL); });
  run_wizard();
  // Three texts per visit: on opening, after the first typing and before OK. The first visit goes
  // from "public" through "pri-v_8", with the "!" gone, to "pri-v_8x". The second opens with that
  // name, so OK had stored it.
  EXPECT_EQ(edits, (std::vector<std::string>{"public", "pri-v_8", "pri-v_8x", "pri-v_8x", "public", "public"}));
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_TRUE(lists[0].empty()) << "no agent knows the community pri-v_8x";
  // Going back to "public" finds the printer again, so each change of the community starts a new
  // search.
  EXPECT_EQ(lists[1], std::vector<std::string>{"1|" + kFirst + "01.20.00|Not complete"});
  const auto& boxes = kemaro::platform::message_box_history();
  // Exactly one message for the two visits: the "!" caused it, and typing the valid x afterwards
  // did not bring another.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(narrow(boxes[0].caption), "Confirm Community Name.");
  EXPECT_EQ(narrow(boxes[0].text), "The characters used in the Community Name are invalid. Only alphabets, numbers, "
                                   "\"-\" (hyphen) and \"_\" (underscore) can be used.");
  // The mask tests these two flags and ignores others that may be set.
  EXPECT_EQ(boxes[0].flags & (MB_ICONERROR | MB_TASKMODAL), static_cast<UINT>(MB_ICONERROR | MB_TASKMODAL));
}

}  // namespace
