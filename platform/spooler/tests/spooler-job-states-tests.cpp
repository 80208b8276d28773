// Job states: kept printed jobs, paused jobs and printers, failures on
// resume and restart, records that cannot be written, and jobs shared by
// processes (a job is one process's while it delivers it; a job left
// printing by a process that ended can be restarted).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "core/utf.h"
#include "kemaro/testing.h"
#include "spooler-fixture.h"
#include "win/spooler.h"

extern char** environ;

using namespace spooler_test;
namespace fs = std::filesystem;

namespace {

class JobStates : public ::testing::Test {
 protected:
  void SetUp() override { install_test_driver(); }
};

// Changes a printer through SetPrinterW level 2, as an administrator.
void change_printer(const std::u16string& name, const std::function<void(PRINTER_INFO_2W&)>& change) {
  AsAdministrator admin;
  HANDLE printer = open_printer(name, PRINTER_ALL_ACCESS);
  std::vector<BYTE> info(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), static_cast<DWORD>(info.size()), &needed));
  change(*reinterpret_cast<PRINTER_INFO_2W*>(info.data()));
  ASSERT_TRUE(SetPrinterW(printer, 2, info.data(), 0)) << GetLastError();
  ClosePrinter(printer);
}

void control_printer(const std::u16string& name, DWORD command, bool expect_ok = true) {
  AsAdministrator admin;
  HANDLE printer = open_printer(name, PRINTER_ALL_ACCESS);
  EXPECT_EQ(SetPrinterW(printer, 0, nullptr, command), expect_ok ? TRUE : FALSE) << GetLastError();
  ClosePrinter(printer);
}

// A file port printer: its output file and its handle for the test.
struct FilePrinter {
  explicit FilePrinter(const std::u16string& printer_name, const std::string& file) : name(printer_name) {
    add_local_port(windows_output_path(file));
    add_printer(name, windows_output_path(file));
    output = output_file(file);
    handle = open_printer(name, PRINTER_ACCESS_USE);
  }
  ~FilePrinter() { ClosePrinter(handle); }
  std::u16string name;
  fs::path output;
  HANDLE handle = nullptr;
};

TEST_F(JobStates, KeptPrintedJobStaysPrintedAndCanBeDeliveredAgain) {
  FilePrinter printer(u"Keeper", "kept.prn");
  change_printer(printer.name, [](PRINTER_INFO_2W& info) { info.Attributes |= PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS; });
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer.handle, "kept job", error)) << error;
  EXPECT_EQ(read_file(printer.output), "kept job");
  auto jobs = enum_jobs(printer.handle);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE));
  // A kept job is not delivered again when the printer resumes...
  fs::remove(printer.output);
  control_printer(printer.name, PRINTER_CONTROL_RESUME);
  EXPECT_FALSE(fs::exists(printer.output));
  // ...but a restart prints it again, and it stays kept.
  ASSERT_TRUE(SetJobW(printer.handle, jobs[0].id, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ(read_file(printer.output), "kept job");
  jobs = enum_jobs(printer.handle);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE));
  EXPECT_TRUE(SetJobW(printer.handle, jobs[0].id, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_TRUE(enum_jobs(printer.handle).empty());
  EXPECT_TRUE(spool_files().empty());
}

TEST_F(JobStates, PausedJobWaitsThroughThePrintersResumeUntilItIsResumed) {
  FilePrinter printer(u"Pauser", "paused-job.prn");
  control_printer(printer.name, PRINTER_CONTROL_PAUSE);
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer.handle, "held", error));
  ASSERT_TRUE(print_job(printer.handle, "free", error));
  auto jobs = enum_jobs(printer.handle);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].status, 0u);
  ASSERT_TRUE(SetJobW(printer.handle, jobs[0].id, 0, nullptr, JOB_CONTROL_PAUSE));
  control_printer(printer.name, PRINTER_CONTROL_RESUME);
  EXPECT_EQ(read_file(printer.output), "free");
  jobs = enum_jobs(printer.handle);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_PAUSED));
  // Resuming the job on a running printer delivers it.
  ASSERT_TRUE(SetJobW(printer.handle, jobs[0].id, 0, nullptr, JOB_CONTROL_RESUME)) << GetLastError();
  EXPECT_EQ(read_file(printer.output), "held");
  EXPECT_TRUE(enum_jobs(printer.handle).empty());
}

TEST_F(JobStates, FailureOnResumeIsReportedTheOtherJobsAreDeliveredAndARestartRecovers) {
  FilePrinter printer(u"Resumer", "resumed.prn");
  control_printer(printer.name, PRINTER_CONTROL_PAUSE);
  // The first job goes to a file whose directory is not there yet.
  std::u16string missing = u"c:\\later\\first.prn";
  DWORD error = 0;
  ASSERT_TRUE(print_job(printer.handle, "first", error, 4096, missing.c_str()));
  ASSERT_TRUE(print_job(printer.handle, "second", error));
  {
    AsAdministrator admin;
    HANDLE admin_handle = open_printer(printer.name, PRINTER_ALL_ACCESS);
    EXPECT_FALSE(SetPrinterW(admin_handle, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    ClosePrinter(admin_handle);
  }
  EXPECT_EQ(read_file(printer.output), "second");
  auto jobs = enum_jobs(printer.handle);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_ERROR));
  // A failed job is not retried by the next resume, only by a restart.
  fs::create_directories(kemaro::testing::test_root() / "drive_c" / "later");
  control_printer(printer.name, PRINTER_CONTROL_RESUME);
  EXPECT_FALSE(fs::exists(kemaro::testing::test_root() / "drive_c" / "later" / "first.prn"));
  ASSERT_TRUE(SetJobW(printer.handle, jobs[0].id, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ(read_file(kemaro::testing::test_root() / "drive_c" / "later" / "first.prn"), "first");
  EXPECT_TRUE(enum_jobs(printer.handle).empty());
}

// Makes every write of the job's record fail: the record is written to a
// temporary file first, and a directory stands where that file goes.
fs::path block_record(DWORD job) {
  char name[64];
  std::snprintf(name, sizeof name, "%05u.SHD.new.%d", static_cast<unsigned>(job), static_cast<int>(getpid()));
  fs::path blocker = kemaro::testing::test_root() / "spool" / name;
  fs::create_directories(blocker);
  return blocker;
}

TEST_F(JobStates, RecordThatCannotBeWrittenIsReportedNeverSpooledOrDelivered) {
  enum class Step { end_page, end_doc };
  struct Case {
    const char* what;
    Step blocked_at;
    bool paused;
  };
  const Case cases[] = {
      {"EndPagePrinter records the page count", Step::end_page, false},
      {"EndDocPrinter records the job as printing before it is sent", Step::end_doc, false},
      {"EndDocPrinter on a paused printer records the waiting job", Step::end_doc, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string name = u"Blocked " + kemaro::platform::to_utf16(std::to_string(++n));
    std::string file = "blocked" + std::to_string(n) + ".prn";
    FilePrinter printer(name, file);
    if (c.paused) control_printer(name, PRINTER_CONTROL_PAUSE);
    std::u16string document(u"blocked");
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    DWORD job = StartDocPrinterW(printer.handle, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(StartPagePrinter(printer.handle));
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(printer.handle, const_cast<char*>("page"), 4, &written));
    fs::path blocker;
    if (c.blocked_at == Step::end_page) {
      blocker = block_record(job);
      SetLastError(0);
      EXPECT_FALSE(EndPagePrinter(printer.handle));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
      fs::remove(blocker);
      AbortPrinter(printer.handle);
      continue;
    }
    ASSERT_TRUE(EndPagePrinter(printer.handle));
    blocker = block_record(job);
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(printer.handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_FALSE(fs::exists(printer.output)) << "nothing is sent without its record";
    // The job is still there and, once its record can be written, a
    // restart delivers it.
    fs::remove(blocker);
    if (c.paused) control_printer(name, PRINTER_CONTROL_RESUME);
    ASSERT_TRUE(SetJobW(printer.handle, job, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
    EXPECT_EQ(read_file(printer.output), "page");
    EXPECT_TRUE(enum_jobs(printer.handle).empty());
  }
}

// A printer that takes a first connection and reads nothing of it (the job
// hangs in delivery), then a second one whose bytes it keeps.
class HoldingPrinter {
 public:
  HoldingPrinter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 2), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int first = accept_within(20000);
      if (first < 0) return;
      first_taken_ = true;
      int second = accept_within(20000);
      if (second >= 0) {
        char buffer[4096];
        for (;;) {
          pollfd entry{second, POLLIN, 0};
          if (::poll(&entry, 1, 20000) <= 0) break;
          ssize_t got = ::recv(second, buffer, sizeof buffer, 0);
          if (got <= 0) break;
          second_data_.append(buffer, static_cast<size_t>(got));
        }
        ::close(second);
      }
      ::close(first);
    });
  }
  ~HoldingPrinter() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  bool first_taken() const { return first_taken_; }
  std::string second() {
    if (thread_.joinable()) thread_.join();
    return second_data_;
  }

 private:
  int accept_within(int ms) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> first_taken_{false};
  std::string second_data_;
  std::thread thread_;
};

pid_t start_child(const std::vector<std::string>& arguments) {
  std::string program = (kemaro::testing::bin_dir() / "spooler-job-child").string();
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies(arguments);
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

TEST_F(JobStates, JobIsItsDeliverersUntilThatProcessEndsThenItCanBeRestarted) {
  HoldingPrinter holder;
  add_tcp_port(u"IP_Holder", u"127.0.0.1", holder.port());
  add_printer(u"Holder", u"IP_Holder");
  HANDLE printer = open_printer(u"Holder", PRINTER_ACCESS_USE);
  pid_t child = start_child({"Holder", "the held job"});
  ASSERT_GT(child, 0);
  // Wait (bounded) until the other process is delivering the job.
  std::vector<JobSeen> jobs;
  for (int i = 0; i < 400; ++i) {
    jobs = enum_jobs(printer);
    if (holder.first_taken() && jobs.size() == 1 && jobs[0].status == JOB_STATUS_PRINTING) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_PRINTING));
  // While it delivers the job, nobody else may restart, pause or resume it.
  for (DWORD command : {JOB_CONTROL_RESTART, JOB_CONTROL_PAUSE}) {
    SetLastError(0);
    EXPECT_FALSE(SetJobW(printer, jobs[0].id, 0, nullptr, command)) << command;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  }
  // The process ends in the middle of the delivery: the job is left
  // "printing" with nobody delivering it, and a restart sends it.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  jobs = enum_jobs(printer);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, static_cast<DWORD>(JOB_STATUS_PRINTING));
  EXPECT_TRUE(SetJobW(printer, jobs[0].id, 0, nullptr, JOB_CONTROL_RESTART)) << GetLastError();
  EXPECT_EQ(holder.second(), "the held job");
  EXPECT_TRUE(enum_jobs(printer).empty());
  ClosePrinter(printer);
}

TEST_F(JobStates, JobsOfAnotherProcessArriveWhole) {
  TcpListener listener;
  add_tcp_port(u"IP_Child", u"127.0.0.1", listener.port());
  add_printer(u"Child Printer", u"IP_Child");
  pid_t child = start_child({"Child Printer", "from the other process"});
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(listener.received(), "from the other process");
}

}  // namespace
