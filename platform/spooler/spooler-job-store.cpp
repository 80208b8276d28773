/*
 * Keeps print jobs as pairs of files in the spool directory: the data in an .SPL file and the
 * job's record, as lines of key=value text, in an .SHD file. An id from allocate_job_id names both
 * files, save_job and load_job write and read the record, and jobs_of finds a printer's jobs by
 * scanning the directory. No list is held in memory, so the files are the only state, and
 * processes coordinate through file locks and an atomic rename.
 */
#include "spooler/spooler-job-store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/utf.h"
#include "files/name-case.h"
#include "kemaro/platform.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform::spooler {
namespace {

// A file descriptor closed when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Pads to at least five digits: 7 gives 00007, while 123456 stays as it is. jobs_of depends on
// this exact spelling.
std::string job_name(DWORD id) {
  char name[16];
  std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(id));
  return name;
}

// Texts are stored as UTF-8 on one line each; a backslash escapes line
// breaks and itself.
std::string escape(std::u16string_view text) {
  std::string out;
  // Working byte by byte is fine in UTF-8, where the bytes of a longer character never equal a
  // backslash or a line break.
  for (char c : to_utf8(text)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses escape. A backslash before any other character yields that character, and a lone one at
// the end of the text is kept.
std::u16string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return to_utf16(out);
}

// Reads the leading digits and ignores what follows, so 12x gives 12. Text without leading digits,
// or a number too large for 64 bits, gives 0.
uint64_t number(std::string_view text) {
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::u16string user_name() {
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return to_utf16(entry->pw_name);
  return u"UnknownUser";
}

std::u16string machine_name() {
  char name[256] = {};
  // The last byte is never handed out, so the name stays terminated even if it is cut short.
  if (gethostname(name, sizeof name - 1) != 0) return u"localhost";
  return to_utf16(name);
}

}  // namespace

// Creates the directory on each call if need be. A failure is not reported here; it shows when a
// file in it cannot be opened.
fs::path spool_directory() {
  fs::path dir = data_root() / "spool";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

fs::path job_data_path(DWORD id) { return spool_directory() / (job_name(id) + ".SPL"); }

fs::path job_shadow_path(DWORD id) { return spool_directory() / (job_name(id) + ".SHD"); }

// The counter file holds the next id to try. The exclusive lock spans reading, choosing and
// writing back, so two processes cannot draw the same number; it ends when Fd closes the file.
// Returns 0, which is never a valid id, with the last error set on failure.
DWORD allocate_job_id() {
  fs::path counter = spool_directory() / "next-job-id";
  Fd file{::open(counter.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (file.fd < 0 || flock(file.fd, LOCK_EX) != 0) {
    SetLastError(ERROR_CANNOT_MAKE);
    return 0;
  }
  char text[32] = {};
  ssize_t got = pread(file.fd, text, sizeof text - 1, 0);
  uint64_t next = got > 0 ? number(std::string_view(text, static_cast<size_t>(got))) : 0;
  // Ids stay within what JobId holds and skip ids whose files still exist
  // (a job kept after a failed delivery).
  for (int tries = 0; tries < 100000; ++tries) {
    // A new or unreadable counter reads as 0 and starts at 1. After 0x7FFFFFFF the numbering also
    // returns to 1.
    if (next == 0 || next > 0x7FFFFFFF) next = 1;
    DWORD id = static_cast<DWORD>(next++);
    std::error_code ec;
    // Either file alone keeps the id taken, so a new job cannot overwrite what remains of an old
    // one.
    if (fs::exists(job_shadow_path(id), ec) || fs::exists(job_data_path(id), ec)) continue;
    std::string stored = std::to_string(next);
    // Emptied first because a shorter number would leave old digits behind: 2 written over
    // 2147483648 would still read as 2147483648.
    if (ftruncate(file.fd, 0) != 0 || pwrite(file.fd, stored.data(), stored.size(), 0) !=
                                          static_cast<ssize_t>(stored.size())) {
      SetLastError(ERROR_WRITE_FAULT);
      return 0;
    }
    return id;
  }
  SetLastError(ERROR_CANNOT_MAKE);
  return 0;
}

// Writes the whole record to a temporary file and renames it over the old one, so a reader finds
// either the old record or the new one, never half of it. On failure the old record stays in
// place.
bool save_job(const JobRecord& job) {
  std::ostringstream out;
  const SYSTEMTIME& t = job.submitted;
  out << "printer=" << escape(job.printer) << '\n'
      << "document=" << escape(job.document) << '\n'
      << "user=" << escape(job.user) << '\n'
      << "machine=" << escape(job.machine) << '\n'
      << "datatype=" << escape(job.datatype) << '\n'
      << "output=" << escape(job.output_file) << '\n'
      << "status-text=" << escape(job.status_text) << '\n'
      << "status=" << job.status << '\n'
      << "error=" << job.error << '\n'
      << "priority=" << job.priority << '\n'
      << "pages=" << job.pages << '\n'
      << "size=" << job.size << '\n'
      << "submitted=" << t.wYear << ' ' << t.wMonth << ' ' << t.wDayOfWeek << ' ' << t.wDay << ' ' << t.wHour << ' '
      << t.wMinute << ' ' << t.wSecond << ' ' << t.wMilliseconds << '\n';
  std::string image = out.str();
  fs::path target = job_shadow_path(job.id);
  fs::path temporary = target;
  // The process id keeps two processes saving the same job from sharing a temporary file.
  temporary += ".new." + std::to_string(getpid());
  {
    Fd file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (file.fd < 0 || ::write(file.fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) {
      std::error_code ec;
      fs::remove(temporary, ec);
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::error_code ec;
    fs::remove(temporary, ec);
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// Lines without an equals sign and unknown keys are skipped, and keys that are absent leave the
// defaults of JobRecord. A key added to save_job needs a branch here too, or its value is lost on
// the next load and save.
std::optional<JobRecord> load_job(DWORD id) {
  std::ifstream in(job_shadow_path(id));
  if (!in) return std::nullopt;
  JobRecord job;
  job.id = id;
  bool has_printer = false;
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first equals sign only, so a document called a=b comes back whole.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view key(line.data(), eq);
    std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    if (key == "printer") {
      job.printer = unescape(value);
      has_printer = true;
    } else if (key == "document") {
      job.document = unescape(value);
    } else if (key == "user") {
      job.user = unescape(value);
    } else if (key == "machine") {
      job.machine = unescape(value);
    } else if (key == "datatype") {
      job.datatype = unescape(value);
    } else if (key == "output") {
      job.output_file = unescape(value);
    } else if (key == "status-text") {
      job.status_text = unescape(value);
    } else if (key == "status") {
      job.status = static_cast<DWORD>(number(value));
    } else if (key == "error") {
      job.error = static_cast<DWORD>(number(value));
    } else if (key == "priority") {
      job.priority = static_cast<DWORD>(number(value));
    } else if (key == "pages") {
      job.pages = static_cast<DWORD>(number(value));
    } else if (key == "size") {
      job.size = number(value);
    } else if (key == "submitted") {
      std::istringstream fields{std::string(value)};
      SYSTEMTIME& t = job.submitted;
      fields >> t.wYear >> t.wMonth >> t.wDayOfWeek >> t.wDay >> t.wHour >> t.wMinute >> t.wSecond >>
          t.wMilliseconds;
    }
  }
  // Without a printer the record cannot be matched to a queue, so it counts as no job.
  if (!has_printer) return std::nullopt;
  return job;
}

std::vector<JobRecord> jobs_of(std::u16string_view printer) {
  std::vector<JobRecord> jobs;
  std::error_code ec;
  // With the error code passed in, a directory that cannot be opened gives an empty list instead
  // of an exception.
  for (const auto& entry : fs::directory_iterator(spool_directory(), ec)) {
    const fs::path& path = entry.path();
    // This also passes over temporary files of save_job: 00007.SHD.new.123 has the extension .123.
    if (path.extension() != ".SHD") continue;
    std::string stem = path.stem().string();
    DWORD id = static_cast<DWORD>(number(stem));
    // Only names that job_name would produce count. 7.SHD parses as 7, but that job's name is
    // 00007, so it is skipped.
    if (id == 0 || job_name(id) != stem) continue;
    auto job = load_job(id);
    if (job && equal_nocase(job->printer, printer)) jobs.push_back(std::move(*job));
  }
  // Directory order is arbitrary; sorting by id gives the order in which ids were handed out,
  // until the numbering wraps.
  std::sort(jobs.begin(), jobs.end(), [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
  return jobs;
}

// Ignores errors, so a job with only one of its files left can be removed as well.
void remove_job(DWORD id) {
  std::error_code ec;
  fs::remove(job_data_path(id), ec);
  fs::remove(job_shadow_path(id), ec);
}

// Locks the job's data file without waiting. On nullopt, busy tells the cases apart: true means
// another holder has the lock, false that the file could not be opened or locked for another
// reason.
std::optional<JobLock> JobLock::try_take(DWORD id, bool* busy) {
  if (busy) *busy = false;
  int fd = ::open(job_data_path(id).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // errno has to be read before close, which may change it.
    if (busy) *busy = errno == EWOULDBLOCK;
    ::close(fd);
    return std::nullopt;
  }
  // The JobLock now owns the descriptor, and the lock lasts as long as it stays open.
  return JobLock(fd);
}

// Closing the old descriptor releases the lock held so far. The source is set to -1 so that its
// destructor does not close the descriptor taken over.
JobLock& JobLock::operator=(JobLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

JobLock::~JobLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Fills in the user, the machine and the submission time, which is in UTC.
void stamp_new_job(JobRecord& job) {
  job.user = user_name();
  job.machine = machine_name();
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Keeps the part below one second: 1700000000123 milliseconds leave 123.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. SYSTEMTIME puts
  // the weekday before the day of the month.
  job.submitted = SYSTEMTIME{static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                             static_cast<WORD>(utc.tm_wday),        static_cast<WORD>(utc.tm_mday),
                             static_cast<WORD>(utc.tm_hour),        static_cast<WORD>(utc.tm_min),
                             static_cast<WORD>(utc.tm_sec),         static_cast<WORD>(millis)};
}

}  // namespace kemaro::platform::spooler
