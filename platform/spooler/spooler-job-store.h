// Spooled jobs on disk, in spool/ of the data root: the job's bytes in
// "<id>.SPL" and its description (printer, document, owner, status) in
// "<id>.SHD", a small text file replaced atomically on every change, so that
// other processes listing the jobs never see half a record. Job ids come from
// one counter shared by every process of the data root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

struct JobRecord {
  DWORD id = 0;
  std::u16string printer;
  std::u16string document;
  std::u16string user;
  std::u16string machine;
  std::u16string datatype;
  std::u16string output_file;  // DOC_INFO_1 pOutputFile: replaces the port
  std::u16string status_text;  // why the last delivery failed
  DWORD status = 0;            // JOB_STATUS_*
  DWORD error = 0;             // the Windows error of the last delivery
  DWORD priority = 1;
  DWORD pages = 0;
  uint64_t size = 0;
  SYSTEMTIME submitted{};  // UTC
};

std::filesystem::path spool_directory();  // created on demand
std::filesystem::path job_data_path(DWORD id);
std::filesystem::path job_shadow_path(DWORD id);

// A new job id (never 0), or 0 with the last error set.
DWORD allocate_job_id();

// Writes the description; false with the last error set.
bool save_job(const JobRecord& job);
std::optional<JobRecord> load_job(DWORD id);
// The jobs of one printer (name compared without regard to case), by id.
std::vector<JobRecord> jobs_of(std::u16string_view printer);
// Removes both files of the job.
void remove_job(DWORD id);

// The right to spool or deliver one job, held across processes: an
// exclusive lock on the job's spool file, taken by StartDocPrinter and kept
// until the job has been delivered, and taken by whoever delivers a waiting
// or restarted job. The system lets it go when the holder ends, also when it
// crashes, so a job left "spooling" or "printing" whose lock is free has no
// owner any more and may be restarted.
class JobLock {
 public:
  // The job's lock, or nullopt when another holder has it (`busy` true) or
  // the job has no spool file (`busy` false).
  static std::optional<JobLock> try_take(DWORD id, bool* busy = nullptr);
  JobLock(JobLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  JobLock& operator=(JobLock&& other) noexcept;
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  ~JobLock();

 private:
  explicit JobLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Filled in for a new job: owner, machine and submission time.
void stamp_new_job(JobRecord& job);

}  // namespace kemaro::platform::spooler
