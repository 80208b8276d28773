// Jobs: spooled to a file, delivered at EndDocPrinter to a file port, a
// device node, or a raw TCP port; a failed delivery is reported and keeps the
// job; AbortPrinter delivers nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/utf.h"
#include "kemaro/testing.h"
#include "spooler-fixture.h"
#include "spooler/spooler-delivery.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf16;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// The tests point a printer at a port, print a document through the Win32 print calls and then
// look at both ends: the bytes that reached the file, node or socket, and what remains in the job
// list and the spool directory. Delivery runs inside the call that ends the document, so results
// are checked right after print_job returns, without polling. A delivered job leaves the list and
// its spool file goes too; a failed one stays with error status and its bytes until it is
// restarted. Jobs on a paused printer wait for the resume, and closing a handle ends a document
// still open on it.
class JobsTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before the body of each JobsTest, so the driver is in place by the time
  // a test adds its printer.
  void SetUp() override { install_test_driver(); }
};

TEST_F(JobsTest, FilePortReceivesExactlyTheBytesWritten) {
  add_local_port(windows_output_path("job.prn"));
  add_printer(u"File Printer", windows_output_path("job.prn"));
  HANDLE printer = open_printer(u"File Printer", PRINTER_ACCESS_USE);
  std::string data = job_bytes(300000);
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer, data, error, 7000)) << error;
  // Read without waiting: the file must be complete once print_job has returned.
  EXPECT_EQ(read_file(output_file("job.prn")), data);
  EXPECT_TRUE(spool_files().empty());
  // The next job replaces the file, as a local port does.
  ASSERT_TRUE(print_job(printer, "second", error));
  // The second job has 6 bytes and the first had 300000. Writing over the old file without
  // truncating it would leave 299994 old bytes behind the new ones, and this comparison would
  // fail.
  EXPECT_EQ(read_file(output_file("job.prn")), "second");
  ClosePrinter(printer);
}

TEST_F(JobsTest, TcpPortSendsTheJobRawToTheListener) {
  TcpListener listener;
  add_tcp_port(u"IP_127.0.0.1", u"127.0.0.1", listener.port());
  add_printer(u"Net Printer", u"IP_127.0.0.1");
  HANDLE printer = open_printer(u"Net Printer", PRINTER_ACCESS_USE);
  std::string data = job_bytes(1500000);
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer, data, error, 1000000)) << error;
  std::string received = listener.received();
  // The size check gives a readable number on failure. The contents are compared with == inside
  // EXPECT_TRUE because EXPECT_EQ would print both 1.5 MB strings on a mismatch.
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
  EXPECT_TRUE(spool_files().empty());
  ClosePrinter(printer);
}

TEST_F(JobsTest, TcpPortByHostName) {
  TcpListener listener;
  // A host name is stored in the port's HostName value and leaves IPAddress empty, so delivery has
  // to resolve the name before it can connect.
  add_tcp_port(u"Printer_localhost", u"localhost", listener.port());
  add_printer(u"Named Host", u"Printer_localhost");
  HANDLE printer = open_printer(u"Named Host", PRINTER_ACCESS_USE);
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer, "by name", error)) << error;
  EXPECT_EQ(listener.received(), "by name");
  ClosePrinter(printer);
}

// A job belongs to its printer, not to the port it was first sent to. After the failure the
// printer is given another port, and restarting the same job id sends the spooled bytes there.
TEST_F(JobsTest, RefusedConnectionFailsEndDocAndKeepsTheJob) {
  uint16_t port = closed_port();
  add_tcp_port(u"IP_Dead", u"127.0.0.1", port);
  add_printer(u"Dead Printer", u"IP_Dead");
  HANDLE printer = open_printer(u"Dead Printer", PRINTER_ACCESS_USE);
  DWORD error = 0;
  EXPECT_FALSE(print_job(printer, "kept bytes", error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_CONNECTION_REFUSED));
  auto jobs = enum_jobs(printer);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_ERROR);
  // Pages are counted while the job is spooled, at EndPagePrinter, so the count stands even though
  // nothing was delivered.
  EXPECT_EQ(jobs[0].pages, 1u);
  EXPECT_EQ(jobs[0].document, "test document");
  EXPECT_NE(jobs[0].status_text.find("127.0.0.1"), std::string::npos) << jobs[0].status_text;
  // The spool file still holds the job...
  bool kept = false;
  for (const auto& file : spool_files()) kept = kept || read_file(file) == "kept bytes";
  EXPECT_TRUE(kept);
  // ...so a restart delivers it once the printer listens. The port moves to
  // a listener; the job is the same.
  TcpListener listener;
  add_tcp_port(u"IP_Alive", u"127.0.0.1", listener.port());
  {
    AsAdministrator admin;
    HANDLE admin_printer = open_printer(u"Dead Printer", PRINTER_ALL_ACCESS);
    // SetPrinterW at level 2 takes a whole PRINTER_INFO_2W, so the current one is read first and
    // just its port name is replaced. The other strings point into this buffer and pPortName
    // points into alive, so both have to live until SetPrinterW returns.
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(admin_printer, 2, info.data(), 4096, &needed));
    std::u16string alive(u"IP_Alive");
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPortName = alive.data();
    ASSERT_TRUE(SetPrinterW(admin_printer, 2, info.data(), 0));
    ClosePrinter(admin_printer);
  }
  // The restart goes through the first handle, which was opened with PRINTER_ACCESS_USE; full
  // access was needed just for changing the port.
  EXPECT_TRUE(SetJobW(printer, jobs[0].id, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ(listener.received(), "kept bytes");
  EXPECT_TRUE(enum_jobs(printer).empty());
  ClosePrinter(printer);
}

// A printer that takes the first few kilobytes and closes resets the
// connection: the job was not printed, so the delivery fails and the job
// stays with its spool file, ready to be restarted.
TEST_F(JobsTest, PrinterResettingBeforeTheEndFailsTheDeliveryAndKeepsTheJob) {
  TcpListener listener(TcpPeer{.read_limit = 4096, .pause_ms = 300});
  add_tcp_port(u"IP_Reset", u"127.0.0.1", listener.port());
  add_printer(u"Resetting", u"IP_Reset");
  HANDLE printer = open_printer(u"Resetting", PRINTER_ACCESS_USE);
  // 600 KiB is 614400 bytes against a read limit of 4096, so the peer closes with most of the job
  // still to come. Closing a TCP socket with unread data sends a reset instead of an orderly
  // close.
  std::string data = job_bytes(600 * 1024);
  DWORD error = 0;
  EXPECT_FALSE(print_job(printer, data, error, 64 * 1024));
  // A connection lost during the transfer has its own error, distinct from the
  // ERROR_CONNECTION_REFUSED of a printer that never accepted.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NETNAME_DELETED));
  EXPECT_EQ(listener.received().size(), 4096u);
  auto jobs = enum_jobs(printer);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_ERROR);
  EXPECT_FALSE(jobs[0].status_text.empty());
  bool kept = false;
  // The spool file must equal the full 614400 bytes, not just what followed the 4096 that arrived,
  // because a restart sends the job from its beginning.
  for (const auto& file : spool_files()) kept = kept || read_file(file) == data;
  EXPECT_TRUE(kept);
  ClosePrinter(printer);
}

// A printer that keeps sending status bytes cannot hold the delivery open:
// the wait for its close has one deadline, and a printer that acknowledged
// every byte by then has the job.
TEST_F(JobsTest, TalkativePrinterCannotHoldTheDeliveryPastTheDeadline) {
  // The deadline is a setting of the whole process, so the destructor sets it to 10000 ms again
  // for the tests that run afterwards, however this one is left.
  struct Deadline {
    Deadline() { kemaro::platform::spooler::set_tcp_close_deadline(std::chrono::milliseconds(500)); }
    ~Deadline() { kemaro::platform::spooler::set_tcp_close_deadline(std::chrono::milliseconds(10000)); }
  } deadline;
  TcpListener listener(TcpPeer{.chatter_ms = 5000});
  add_tcp_port(u"IP_Chatty", u"127.0.0.1", listener.port());
  add_printer(u"Chatty", u"IP_Chatty");
  HANDLE printer = open_printer(u"Chatty", PRINTER_ACCESS_USE);
  DWORD error = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(print_job(printer, "status please", error)) << error;
  // The 3 s bound leaves a slow machine ample room above the 500 ms deadline, yet lies below the
  // peer's 5000 ms and the usual 10000 ms, so a wait that ignored the short deadline would show up
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(listener.received(), "status please");
  EXPECT_TRUE(enum_jobs(printer).empty());
  ClosePrinter(printer);
}

TEST_F(JobsTest, AbortPrinterDeliversNothing) {
  TcpListener listener;
  add_tcp_port(u"IP_127.0.0.1", u"127.0.0.1", listener.port());
  add_printer(u"Net Printer", u"IP_127.0.0.1");
  HANDLE printer = open_printer(u"Net Printer", PRINTER_ACCESS_USE);
  std::u16string document(u"aborted");
  DOC_INFO_1W info{document.data(), nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 0;
  // The length is 10 characters without the terminating null. The cast is needed because
  // WritePrinter takes a non-const pointer, though it just reads the buffer.
  ASSERT_TRUE(WritePrinter(printer, const_cast<char*>("never sent"), 10, &written));
  EXPECT_EQ(enum_jobs(printer).size(), 1u);  // spooling, visible to others
  EXPECT_TRUE(AbortPrinter(printer));
  EXPECT_TRUE(enum_jobs(printer).empty());
  EXPECT_TRUE(spool_files().empty());
  // The abort has ended the document, so the handle is back in the state before StartDocPrinterW
  // and there is nothing left to end.
  EXPECT_FALSE(EndDocPrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // The listener takes one connection: the next job is the first it sees.
  DWORD error = 0;
  // Had the abort sent anything, its connection would have used up the listener and "after" would
  // not be what it received. This also shows that the handle can print again after an abort.
  ASSERT_TRUE(print_job(printer, "after", error)) << error;
  EXPECT_EQ(listener.received(), "after");
  ClosePrinter(printer);
}

// One handle is taken through its states: no document, a refused start, an open document, and none
// again after the abort. The order of the calls matters, as each expected error depends on the
// state left by the calls before it.
TEST_F(JobsTest, CallsOutOfOrderAreRefused) {
  add_printer(u"Office", u"LPT1:");
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  // Starts at 5 so that the check for 0 proves the refused write cleared the count.
  DWORD written = 5;
  EXPECT_FALSE(WritePrinter(printer, const_cast<char*>("x"), 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(StartPagePrinter(printer));
  EXPECT_FALSE(EndPagePrinter(printer));
  EXPECT_FALSE(AbortPrinter(printer));
  // A data type that is not supported is refused before a document is opened, which is why the
  // next StartDocPrinterW on the same handle succeeds.
  std::u16string emf(u"NT EMF 1.008");
  DOC_INFO_1W wrong_type{nullptr, nullptr, emf.data()};
  EXPECT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&wrong_type)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  DOC_INFO_1W doc{nullptr, nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  // The second start is refused without disturbing the first document: the write below fails for
  // its null buffer, not with ERROR_SPL_NO_STARTDOC, and AbortPrinter still finds a document to
  // abort.
  EXPECT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  EXPECT_FALSE(WritePrinter(printer, nullptr, 4, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without this, ClosePrinter would end the open document and try to deliver it.
  EXPECT_TRUE(AbortPrinter(printer));
  ClosePrinter(printer);
}

TEST_F(JobsTest, DevicePortWritesToItsConfiguredNode) {
  std::filesystem::path node = output_file("lpt1.bin");
  std::filesystem::create_directories(node.parent_path());
  // The temporary stream creates the file and closes it at the end of the statement; the resize
  // then drops the one byte, leaving an existing, empty file.
  std::ofstream(node).put('\0');  // a device node exists before anyone writes
  std::filesystem::resize_file(node, 0);
  add_printer(u"Parallel", u"LPT1:");
  HANDLE printer = open_printer(u"Parallel", PRINTER_ACCESS_USE);
  DWORD error = 0;
  {
    // The printer was added and opened before this variable was set, so the node is looked up at
    // delivery. When the block ends the setting is gone, and the next job finds no node.
    kemaro::testing::ScopedEnv device("KEMARO_DEVICE_LPT1", node.string());
    ASSERT_TRUE(print_job(printer, "to the parallel port", error)) << error;
    EXPECT_EQ(read_file(node), "to the parallel port");
  }
  // Without a configured node the delivery fails and the job stays.
  EXPECT_FALSE(print_job(printer, "nowhere", error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(enum_jobs(printer).size(), 1u);
  ClosePrinter(printer);
}

TEST_F(JobsTest, OutputFileOfTheDocumentReplacesThePort) {
  // Nothing listens on this port, so a job sent to it would fail. The successful print therefore
  // shows that the document's output file was used instead.
  add_tcp_port(u"IP_127.0.0.1", u"127.0.0.1", closed_port());
  add_printer(u"Net Printer", u"IP_127.0.0.1");
  HANDLE printer = open_printer(u"Net Printer", PRINTER_ACCESS_USE);
  std::u16string path = windows_output_path("to-file.prn");
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer, "printed to a file", error, 4096, path.c_str())) << error;
  EXPECT_EQ(read_file(output_file("to-file.prn")), "printed to a file");
  ClosePrinter(printer);
}

TEST_F(JobsTest, PausedPrinterKeepsJobsUntilResumed) {
  add_local_port(windows_output_path("paused.prn"));
  add_printer(u"Paused", windows_output_path("paused.prn"));
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Paused", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DWORD error = 0;
  // On a paused printer, ending the document succeeds once the job is spooled; success here does
  // not mean delivered.
  ASSERT_TRUE(print_job(printer, "one ", error));
  ASSERT_TRUE(print_job(printer, "two", error));
  EXPECT_FALSE(std::filesystem::exists(output_file("paused.prn")));
  EXPECT_EQ(enum_jobs(printer).size(), 2u);
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), 4096, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->cJobs, 2u);
  EXPECT_TRUE(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->Status & PRINTER_STATUS_PAUSED);
  // The resume delivers the waiting jobs before it returns. Appending would leave "one two" in the
  // file and the reverse order would leave "one ".
  ASSERT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME)) << GetLastError();
  // Delivered in order; each job replaced the file, so the last one is left.
  EXPECT_EQ(read_file(output_file("paused.prn")), "two");
  EXPECT_TRUE(enum_jobs(printer).empty());
  ClosePrinter(printer);
}

TEST_F(JobsTest, ClosingWithAnOpenDocumentDeliversIt) {
  add_local_port(windows_output_path("closed.prn"));
  add_printer(u"Closer", windows_output_path("closed.prn"));
  HANDLE printer = open_printer(u"Closer", PRINTER_ACCESS_USE);
  DOC_INFO_1W doc{nullptr, nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(printer, const_cast<char*>("unfinished"), 10, &written));
  // Neither EndPagePrinter nor EndDocPrinter was called, so closing the handle has to finish the
  // document and deliver its 10 bytes.
  EXPECT_TRUE(ClosePrinter(printer));
  EXPECT_EQ(read_file(output_file("closed.prn")), "unfinished");
}

}  // namespace
