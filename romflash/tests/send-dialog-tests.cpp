// The "Sending" dialog run modally as the send pages run it, against
// printers on loopback and the parallel port's configured node; questions
// are the real message boxes, answered by script.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "kemaro/testing.h"
#include "kemaro/usb-config.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "romflash-test-support.h"
#include "send-dialog.h"
#include "tcp-printer.h"

namespace fs = std::filesystem;
using namespace romflash;
using romflash::testing::TcpPrinter;
using romflash::testing::TcpPrinterBehaviour;

namespace {

// Copies each 16-bit unit into one char, so the result is exact for ASCII text such as the
// dialog's messages.
std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // The i / 251 term shifts the sequence, so it does not repeat every 256 bytes: byte 0 is 0, byte
  // 256 is (1792 + 1) & 0xff = 1. The pattern repeats after 251 * 256 = 64256 bytes, so a lost or
  // doubled 64 KiB piece still shows in a comparison.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

class RomflashSendDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(20000);
    ResetTransportsForTesting();
    // The returned mask must equal the requested one, or the tests would run without a transport
    // they need. USB is left out here; the USB test initialises it itself.
    ASSERT_EQ(InitTransports(kMethodNetwork | kMethodParallel), kMethodNetwork | kMethodParallel);
    file_ = kemaro::testing::test_root() / "update.bin";
    data_ = pattern(300000);
    romflash::testing::write_file(file_, data_);
  }
  void TearDown() override {
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    ResetTransportsForTesting();
    // ParallelPort sets this variable in the test process, where it would otherwise last into
    // later tests.
    unsetenv("KEMARO_DEVICE_LPT1");
  }

  // Appends a printer to the linked list the dialog walks. The nodes are held by unique_ptr, so
  // their addresses stay put when the vector grows and the raw next pointers remain valid.
  SendTarget* add(const std::string& address, const std::string& name = "Vosk Laser Printer 4800qx") {
    auto target = std::make_unique<SendTarget>();
    std::snprintf(target->address, sizeof target->address, "%s", address.c_str());
    std::snprintf(target->printerName, sizeof target->printerName, "%s", name.c_str());
    // Neither 0 nor 1, the values the tests expect afterwards, so a target the dialog never marked
    // shows up in sent().
    target->sent = 7;
    target->next = nullptr;
    if (!targets_.empty()) targets_.back()->next = target.get();
    targets_.push_back(std::move(target));
    return targets_.back().get();
  }
  // Runs the dialog as a page does; answers its sendResult.
  int run(int transportIndex, const fs::path& file, const std::function<void(CSendDlg&)>& prepare = {}) {
    CSendDlg dialog;
    dialog.job.transportIndex = transportIndex;
    // The dialog borrows the list; the fixture keeps ownership, which is why sent() can still read
    // the nodes after the dialog is gone.
    dialog.targetList = targets_.empty() ? nullptr : targets_.front().get();
    std::snprintf(dialog.filePath, sizeof dialog.filePath, "%s", file.c_str());
    // Runs after the fields are filled and before the modal loop, so it may override them or keep
    // a pointer to the dialog. Such a pointer is valid until run() returns.
    if (prepare) prepare(dialog);
    dialog.DoModal();
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
    return dialog.sendResult;
  }
  std::vector<int> sent() {
    std::vector<int> out;
    for (auto& t : targets_) out.push_back(t->sent);
    return out;
  }
  // The boxes shown since the last reset, in order, as "caption|text". A test that runs the dialog
  // twice resets the history in between.
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& box : kemaro::platform::message_box_history())
      out.push_back(narrow(box.caption) + "|" + narrow(box.text));
    return out;
  }
  std::vector<UINT> box_flags() {
    std::vector<UINT> out;
    for (const auto& box : kemaro::platform::message_box_history()) out.push_back(box.flags);
    return out;
  }

  fs::path file_;
  // Must match the content of file_, since the received jobs are compared with it; tests that need
  // a larger file replace both in one statement.
  std::string data_;
  std::vector<std::unique_ptr<SendTarget>> targets_;
};

// Lets the dialog run (its timer and its worker's news) until `done`, for
// at most 20 s.
void pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A timeout returns quietly; the caller's later expectations are what fail then.
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    kemaro::platform::pump_for(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Ends the message when another printer follows in the list; for the last printer the text stops
// before it.
const std::string kMore = "\r\n\r\nClick OK to update the next printer or Cancel to end all processing.";
const std::string kFailed = "Printer Update failed.                      \r\nPrinter:";

TEST_F(RomflashSendDialogTest, EveryPrinterGetsTheWholeFile) {
  TcpPrinter a, b;
  add(a.address());
  add(b.address());
  EXPECT_EQ(run(kTransportNetwork, file_), 1);
  EXPECT_EQ(sent(), (std::vector<int>{1, 1}));
  EXPECT_TRUE(boxes().empty());
  // The dialog can finish before the printer's thread has seen the connection close and filed the
  // job, so wait before reading jobs().
  ASSERT_TRUE(a.wait_jobs(1, 5000));
  ASSERT_TRUE(b.wait_jobs(1, 5000));
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
  EXPECT_TRUE(a.jobs()[0] == data_);
  EXPECT_TRUE(b.jobs()[0] == data_);
}

TEST_F(RomflashSendDialogTest, RefusedPrinterAsksAndGoesOn) {
  TcpPrinter a, c;
  std::string refusing = TcpPrinter::refusing_address();
  add(a.address());
  add(refusing);
  add(c.address());
  // One answer for the one question expected: OK moves on to the third printer. The overall result
  // is still 1 although the second printer failed.
  kemaro::platform::script_message_box_answers({IDOK});
  EXPECT_EQ(run(kTransportNetwork, file_), 1);
  EXPECT_EQ(sent(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error occurs while updating|" + kFailed + refusing +
                                              "\r\nCheck printer connection." + kMore});
  // The low four bits of the flags hold the button set; the rest are icon and modality bits.
  EXPECT_EQ(box_flags()[0] & 0xF, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_NE(box_flags()[0] & MB_TASKMODAL, 0u);
}

TEST_F(RomflashSendDialogTest, ResetOnTheLastPrinterShowsOkOnlyAndKeepsTheOthers) {
  // 8 MiB with small reads and a small receive buffer keeps the sender still writing when the
  // reset comes after 100000 bytes. A short file could fit into the socket buffers and appear
  // sent.
  romflash::testing::write_file(file_, data_ = pattern(8 << 20));
  TcpPrinter a;
  TcpPrinterBehaviour reset;
  reset.reset_after = 100000;
  reset.read_size = 4096;
  reset.receive_buffer = 8192;
  TcpPrinter b(reset);
  add(a.address());
  add(b.address());
  EXPECT_EQ(run(kTransportNetwork, file_), 1);
  EXPECT_EQ(sent(), (std::vector<int>{1, 0}));
  EXPECT_EQ(boxes(),
            std::vector<std::string>{"Error occurs while updating|" + kFailed + b.address() + "\r\nCommunication error."});
  EXPECT_EQ(box_flags()[0] & 0xF, static_cast<UINT>(MB_OK));
}

TEST_F(RomflashSendDialogTest, CancelDuringASendAsksAboutTheNextPrinter) {
  romflash::testing::write_file(file_, data_ = pattern(8 << 20));
  TcpPrinterBehaviour slow;
  // At 2048 bytes per 20 ms, 8 MiB would take at least 4096 reads, about 82 s, while the 200000
  // bytes awaited below arrive after about 98 reads, or 2 s. Cancel therefore falls well inside
  // the transfer.
  slow.read_delay_ms = 20;
  slow.read_size = 2048;
  slow.receive_buffer = 4096;
  TcpPrinter a(slow), b;
  add(a.address());
  add(b.address());
  // Cancel once the printer has taken some of the file, as a person would
  // press it while the bar moves.
  kemaro::platform::on_modal_idle(u"Sending", [&](HWND dialog) {
    pump_until([&] { return a.received() > 200000; });
    kemaro::platform::click(GetDlgItem(dialog, IDCANCEL));
  });
  kemaro::platform::script_message_box_answers({IDCANCEL});
  EXPECT_EQ(run(kTransportNetwork, file_), 1);
  // The second printer was never contacted, yet its mark is 0 and no longer the initial 7.
  EXPECT_EQ(sent(), (std::vector<int>{0, 0}));
  EXPECT_EQ(boxes(), std::vector<std::string>{"Cancel Updating|Printer Update interrupted.\r\nPrinter:" + a.address() +
                                              kMore});
  EXPECT_LT(a.received(), data_.size());
  EXPECT_EQ(b.received(), 0u);
}

TEST_F(RomflashSendDialogTest, CancelAfterTheLastPieceKeepsThePrinterSent) {
  TcpPrinter a, b;
  add(a.address());
  add(b.address());
  // Cancel pressed when the first printer has taken the whole file and its
  // worker has ended, before the dialog has looked: the first printer stays
  // sent, and the question is about the second one.
  CSendDlg* running = nullptr;
  kemaro::platform::on_modal_idle(u"Sending", [&](HWND) {
    // The printer has the whole job once its connection is closed; the
    // worker is then in its close, not yet ended.
    pump_until([&] { return !a.jobs().empty(); });
    // Calls the handler directly through the pointer that prepare stored; the callback runs inside
    // DoModal, after prepare, so the pointer is set by then.
    running->OnCancel();
  });
  kemaro::platform::script_message_box_answers({IDCANCEL});
  EXPECT_EQ(run(kTransportNetwork, file_, [&](CSendDlg& d) { running = &d; }), 1);
  EXPECT_EQ(sent(), (std::vector<int>{1, 0}));
  // The second printer is the last one, so the text has no offer to go on.
  EXPECT_EQ(boxes(), std::vector<std::string>{"Cancel Updating|Printer Update interrupted.\r\nPrinter:" + b.address()});
  EXPECT_TRUE(b.jobs().empty());
}

TEST_F(RomflashSendDialogTest, MissingOrEmptyFileStopsTheUpdate) {
  TcpPrinter a;
  add(a.address());
  romflash::testing::write_file(kemaro::testing::test_root() / "empty.bin", "");
  for (fs::path file : {kemaro::testing::test_root() / "missing.bin", kemaro::testing::test_root() / "empty.bin"}) {
    SCOPED_TRACE(file);
    // Clears the box of the previous file, so each pass compares just its own.
    kemaro::platform::reset_message_boxes();
    // A file that is missing or empty ends the update with 0, whereas a network printer that fails
    // leaves the result at 1.
    EXPECT_EQ(run(kTransportNetwork, file), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error occurs while updating|Please check update file.                    "
                                                "\r\nProgram will be terminated."});
  }
  EXPECT_TRUE(a.jobs().empty());
}

TEST_F(RomflashSendDialogTest, ParallelPort) {
  // A parallel port has no address, and the failure text accordingly carries no "Printer:" line.
  add("", "");
  // Not configured: the open fails, and any stop ends the whole update.
  EXPECT_EQ(run(kTransportParallel, file_), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error occurs while updating|Printer Update failed.                    "
                                              "\r\n\r\nCheck printer connection."});
  kemaro::platform::reset_message_boxes();
  fs::path node = kemaro::testing::test_root() / "lpt1.out";
  // Set after SetUp has initialised the transports, so the second run passes only if the port's
  // node is looked up when it is opened.
  setenv("KEMARO_DEVICE_LPT1", node.c_str(), 1);
  EXPECT_EQ(run(kTransportParallel, file_), 1);
  EXPECT_EQ(sent(), std::vector<int>{1});
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(romflash::testing::read_file(node) == data_);
}

TEST_F(RomflashSendDialogTest, UsbPrinterWhosePipeCannotBeOpenedFailsWhileWriting) {
  kemaro::platform::set_real_usb_devices(false);
  // Must follow the switch away from real devices, so that the transport works with the folders
  // written below.
  ASSERT_EQ(InitTransports(kMethodUsb), kMethodUsb);
  for (const char* name : {"good", "nopipe"}) {
    fs::path dir = kemaro::testing::test_root() / "usb" / name;
    fs::create_directories(dir);
    // Each folder under "usb" describes one device. The serial is "ser" plus the folder name, and
    // add() below uses it as the printer's address; fail_pipe=1 goes to "nopipe" alone.
    romflash::testing::write_file(dir / "device.ini", std::string("vid=0d2f\npid=1001\nserial=ser") + name +
                                                          "\nlocation=Vosk 4800qx\ndevice_id=MDL:Vosk 4800qx;\n" +
                                                          (std::string(name) == "nopipe" ? "fail_pipe=1\n" : ""));
  }
  add("sernopipe", "Vosk 4800qx");
  add("sergood", "Vosk 4800qx");
  kemaro::platform::script_message_box_answers({IDOK});
  EXPECT_EQ(run(kTransportUsb, file_), 1);
  kemaro::platform::reset_real_usb_devices();
  EXPECT_EQ(sent(), (std::vector<int>{0, 1}));
  // The text is the one for a failed transfer, not "Check printer connection.", which the refused
  // network printer gets.
  EXPECT_EQ(boxes(), std::vector<std::string>{"Error occurs while updating|" + kFailed + "sernopipe" +
                                              "\r\nCommunication error." + kMore});
  EXPECT_TRUE(romflash::testing::read_file(kemaro::testing::test_root() / "usb" / "good" / "pipe.bin") == data_);
}

TEST_F(RomflashSendDialogTest, UnknownCodesAskAsCommunicationErrors) {
  BOOL goOn = TRUE;
  kemaro::platform::script_message_box_answers({IDOK});
  EXPECT_EQ(ReportSendError(nullptr, kTransferInvalidArgument, true, "10.0.0.1", true, &goOn), 1);
  EXPECT_TRUE(goOn);
  // goOn is still TRUE from the first call, so FALSE proves this call wrote it. The return value
  // is 1 even so: stopping at this printer and ending the program are separate outcomes.
  EXPECT_EQ(ReportSendError(nullptr, 99, false, "", false, &goOn), 1);
  EXPECT_FALSE(goOn);
  // Lack of memory is the case here that returns 0, and its box names no printer even though an
  // address is passed.
  EXPECT_EQ(ReportSendError(nullptr, kTransferNoMemory, true, "10.0.0.1", true, &goOn), 0);
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "Error occurs while updating|" + kFailed + "10.0.0.1\r\nCommunication error." + kMore,
                         "Error occurs while updating|Printer Update failed.                    \r\n\r\nCheck printer "
                         "connection.",
                         "Out of Memory|Out of Memory.\r\nProgram will be terminated."}));
}

}  // namespace
