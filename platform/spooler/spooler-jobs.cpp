// Jobs: StartDocPrinter, StartPagePrinter, WritePrinter, EndPagePrinter,
// EndDocPrinter, AbortPrinter, EnumJobsW, GetJobW and SetJobW.
//
// A document is spooled to a file in spool/ while it is written; at
// EndDocPrinter the spooler delivers it to the printer's port and the caller
// learns the outcome: a delivery that fails makes EndDocPrinter fail with the
// Windows error of the failure, and the job stays in the queue (status
// JOB_STATUS_ERROR, its spool file kept) until it is restarted or deleted.
// While a printer is paused its jobs wait in the queue and are delivered
// when it is resumed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/utf.h"
#include "files/name-case.h"
#include "spooler/spooler-delivery.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-job-store.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-ports.h"
#include "spooler/spooler-text.h"
#include "win/base.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

bool write_all(int fd, const BYTE* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A record that could not be written after a delivery's outcome was known:
// the caller hears the outcome, the debug output hears about the record.
void report_lost_record(const JobRecord& job) {
  std::string line = "spooler: the record of job " + std::to_string(job.id) + " (" + to_utf8(job.document) +
                     ") could not be written: error " + std::to_string(GetLastError()) + "\n";
  OutputDebugStringA(line.c_str());
}

// Sends one job to its printer's port and records the outcome. The caller
// holds the job's lock. A job whose state cannot be recorded is not sent
// (its lock released, it can be restarted), and a delivered job whose
// record cannot be updated is reported as failed: the caller never hears
// of success that the queue does not show.
BOOL deliver_job(JobRecord& job, const PrinterRecord& printer) {
  if ((printer.status & PRINTER_STATUS_PAUSED) || (job.status & JOB_STATUS_PAUSED)) {
    return save_job(job) ? TRUE : FALSE;  // waits in the queue
  }
  job.status = JOB_STATUS_PRINTING;
  job.error = ERROR_SUCCESS;
  job.status_text.clear();
  if (!save_job(job)) return FALSE;
  DWORD error = ERROR_SUCCESS;
  DeliveryResult result;
  if (auto target = delivery_target(printer.port, job.output_file, error)) {
    result = deliver(*target, job_data_path(job.id));
  } else {
    result.error = error;
    result.message = "the port " + to_utf8(printer.port) + " cannot take the job";
  }
  if (result.error != ERROR_SUCCESS) {
    job.status = JOB_STATUS_ERROR;
    job.error = result.error;
    job.status_text = to_utf16(result.message);
    if (!save_job(job)) report_lost_record(job);
    return fail(result.error);
  }
  if (printer.attributes & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) {
    job.status = JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE;
    if (!save_job(job)) return FALSE;
  } else {
    remove_job(job.id);
  }
  return TRUE;
}

// Takes the lock of a job that is not the caller's own document, and reads
// its record again under it (another process may have changed or delivered
// it meanwhile). nullopt with ERROR_INVALID_PRINTER_STATE when another
// holder has the job, ERROR_INVALID_PARAMETER when it is gone.
struct LockedJob {
  JobLock lock;
  JobRecord job;
};

std::optional<LockedJob> lock_job(DWORD id) {
  bool busy = false;
  auto lock = JobLock::try_take(id, &busy);
  if (!lock) {
    SetLastError(busy ? ERROR_INVALID_PRINTER_STATE : ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto job = load_job(id);
  if (!job) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  return LockedJob{std::move(*lock), std::move(*job)};
}

std::shared_ptr<SpoolerHandle> printing_handle(HANDLE hPrinter) {
  auto object = find_printer_handle(hPrinter);
  if (object && !check_access(*object, PRINTER_ACCESS_USE)) return nullptr;
  return object;
}

void fill_job(Packer& packer, size_t index, const JobRecord& job, DWORD position) {
  auto* info = packer.record<JOB_INFO_1W>(index);
  info->JobId = job.id;
  info->pPrinterName = packer.text(job.printer);
  info->pMachineName = packer.text(job.machine);
  info->pUserName = packer.text(job.user);
  info->pDocument = packer.text(job.document);
  info->pDatatype = packer.text(job.datatype);
  info->pStatus = job.status_text.empty() ? nullptr : packer.text(job.status_text);
  info->Status = job.status;
  info->Priority = job.priority;
  info->Position = position;
  info->TotalPages = job.pages;
  info->PagesPrinted = (job.status & JOB_STATUS_PRINTED) ? job.pages : 0;
  info->Submitted = job.submitted;
}

DWORD start_document(HANDLE hPrinter, const DOC_INFO_1W& doc) {
  auto object = printing_handle(hPrinter);
  if (!object) return 0;
  std::lock_guard guard(object->lock);
  if (object->document) return fail(ERROR_INVALID_PRINTER_STATE);
  auto printer = printer_of(*object);
  if (!printer) return 0;
  std::u16string datatype = doc.pDatatype                ? std::u16string(wide_view(doc.pDatatype))
                            : !object->datatype.empty() ? object->datatype
                                                         : printer->datatype;
  if (!equal_nocase(datatype, u"RAW")) return fail(ERROR_INVALID_DATATYPE);
  std::u16string_view output = wide_view(doc.pOutputFile);
  // FILE: asks for a file name; without one the document has nowhere to go.
  if (output.empty() && equal_nocase(printer->port, u"FILE:")) return fail(ERROR_INVALID_PARAMETER);

  DWORD id = allocate_job_id();
  if (!id) return 0;
  OpenDocument document;
  JobRecord& job = document.job;
  job.id = id;
  job.printer = printer->name;
  job.document = wide_view(doc.pDocName);
  job.datatype = datatype;
  job.output_file = output;
  job.status = JOB_STATUS_SPOOLING;
  job.priority = printer->default_priority ? printer->default_priority : 1;
  stamp_new_job(job);
  document.fd = ::open(job_data_path(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (document.fd < 0) return fail(windows_error_from_errno(errno));
  document.lock = JobLock::try_take(id);
  if (!document.lock || !save_job(job)) {
    if (!document.lock) SetLastError(ERROR_CANNOT_MAKE);
    DWORD error = GetLastError();
    ::close(document.fd);
    remove_job(id);
    return fail(error);
  }
  object->document = std::move(document);
  SetLastError(ERROR_SUCCESS);
  return id;
}

}  // namespace

namespace kemaro::platform::spooler {

BOOL finish_document(SpoolerHandle& handle) {
  OpenDocument document = std::move(*handle.document);
  handle.document.reset();
  JobRecord& job = document.job;
  int close_status = ::close(document.fd);
  int close_error = errno;
  if (!load_job(job.id)) {
    // Deleted while it was being written (SetJob, a purge).
    remove_job(job.id);
    return fail(ERROR_CANCELLED);
  }
  if (close_status != 0) {
    job.status = JOB_STATUS_ERROR;
    job.error = windows_error_from_errno(close_error);
    job.status_text = u"the spool file could not be written";
    if (!save_job(job)) report_lost_record(job);
    return fail(job.error);
  }
  job.status = 0;
  auto printer = load_printer(job.printer);
  if (!printer) {
    remove_job(job.id);
    return fail(ERROR_PRINTER_DELETED);
  }
  return deliver_job(job, *printer);
}

void purge_printer_jobs(std::u16string_view printer) {
  for (const auto& job : jobs_of(printer)) remove_job(job.id);
}

BOOL deliver_waiting_jobs(std::u16string_view printer_name) {
  auto printer = load_printer(printer_name);
  if (!printer) return fail(ERROR_PRINTER_DELETED);
  BOOL all = TRUE;
  DWORD first_error = ERROR_SUCCESS;
  for (const auto& listed : jobs_of(printer_name)) {
    if (listed.status != 0) continue;  // spooling, printing, failed, paused or kept
    // Another process resuming the printer may be delivering it, or may
    // have delivered it since the list was read.
    auto locked = lock_job(listed.id);
    if (!locked || locked->job.status != 0) continue;
    if (!deliver_job(locked->job, *printer) && all) {
      all = FALSE;
      first_error = GetLastError();
    }
  }
  if (!all) return fail(first_error);
  return TRUE;
}

}  // namespace kemaro::platform::spooler

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pDocInfo) return fail(ERROR_INVALID_PARAMETER);
  return start_document(hPrinter, *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo));
}

DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pDocInfo) return fail(ERROR_INVALID_PARAMETER);
  const auto& ansi = *reinterpret_cast<const DOC_INFO_1A*>(pDocInfo);
  auto document = from_ansi(ansi.pDocName);
  auto output = from_ansi(ansi.pOutputFile);
  auto datatype = from_ansi(ansi.pDatatype);
  DOC_INFO_1W wide{document ? document->data() : nullptr, output ? output->data() : nullptr,
                   datatype ? datatype->data() : nullptr};
  return start_document(hPrinter, wide);
}

BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  auto object = printing_handle(hPrinter);
  if (!object) return FALSE;
  std::lock_guard guard(object->lock);
  if (!object->document) return fail(ERROR_SPL_NO_STARTDOC);
  object->document->in_page = true;
  return TRUE;
}

BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  auto object = printing_handle(hPrinter);
  if (!object) return FALSE;
  if (!pcWritten || (!pBuf && cbBuf)) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard guard(object->lock);
  if (!object->document) return fail(ERROR_SPL_NO_STARTDOC);
  int error = 0;
  if (!write_all(object->document->fd, static_cast<const BYTE*>(pBuf), cbBuf, error)) {
    return fail(windows_error_from_errno(error));
  }
  object->document->job.size += cbBuf;
  *pcWritten = cbBuf;
  return TRUE;
}

BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
  auto object = printing_handle(hPrinter);
  if (!object) return FALSE;
  std::lock_guard guard(object->lock);
  if (!object->document) return fail(ERROR_SPL_NO_STARTDOC);
  OpenDocument& document = *object->document;
  document.in_page = false;
  ++document.job.pages;
  return save_job(document.job) ? TRUE : FALSE;  // others listing the queue see the progress
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
  auto object = printing_handle(hPrinter);
  if (!object) return FALSE;
  std::lock_guard guard(object->lock);
  if (!object->document) return fail(ERROR_SPL_NO_STARTDOC);
  return finish_document(*object);
}

BOOL WINAPI AbortPrinter(HANDLE hPrinter) {
  auto object = printing_handle(hPrinter);
  if (!object) return FALSE;
  std::lock_guard guard(object->lock);
  if (!object->document) return fail(ERROR_SPL_NO_STARTDOC);
  ::close(object->document->fd);
  remove_job(object->document->job.id);
  object->document.reset();
  return TRUE;
}

BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (!printer_of(*object)) return FALSE;
  auto jobs = jobs_of(object->printer);
  size_t first = std::min<size_t>(FirstJob, jobs.size());
  size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
  BOOL ok = pack_into(pJob, cbBuf, pcbNeeded, count * sizeof(JOB_INFO_1W), [&](Packer& packer) {
    for (size_t i = 0; i < count; ++i) {
      fill_job(packer, i, jobs[first + i], static_cast<DWORD>(first + i + 1));
    }
  });
  if (ok) *pcReturned = static_cast<DWORD>(count);
  if (!ok && count == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return TRUE;
  return ok;
}

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  auto jobs = jobs_of(object->printer);
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].id != JobId) continue;
    return pack_into(pJob, cbBuf, pcbNeeded, sizeof(JOB_INFO_1W),
                     [&](Packer& packer) { fill_job(packer, 0, jobs[i], static_cast<DWORD>(i + 1)); });
  }
  return fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  auto object = find_printer_handle(hPrinter);
  if (!object) return FALSE;
  if (Level != 0) return fail(ERROR_INVALID_LEVEL);
  auto job = load_job(JobId);
  if (!job || !equal_nocase(job->printer, object->printer)) return fail(ERROR_INVALID_PARAMETER);
  // The owner of a job, or an administrator of the printer, manages it.
  JobRecord me;
  stamp_new_job(me);
  if (job->user != me.user && !check_access(*object, PRINTER_ACCESS_ADMINISTER)) return FALSE;
  auto printer = printer_of(*object);
  if (!printer) return FALSE;
  if (Command == JOB_CONTROL_CANCEL || Command == JOB_CONTROL_DELETE) {
    remove_job(JobId);
    return TRUE;
  }
  if (Command != JOB_CONTROL_PAUSE && Command != JOB_CONTROL_RESUME && Command != JOB_CONTROL_RESTART)
    return fail(ERROR_INVALID_PARAMETER);
  // The other commands change the job under its lock: a job being spooled
  // or delivered (by this process or another) is refused.
  auto locked = lock_job(JobId);
  if (!locked) return FALSE;
  JobRecord& held = locked->job;
  switch (Command) {
    case JOB_CONTROL_PAUSE:
      if (held.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) return fail(ERROR_INVALID_PRINTER_STATE);
      held.status |= JOB_STATUS_PAUSED;
      return save_job(held) ? TRUE : FALSE;
    case JOB_CONTROL_RESUME:
      if (!(held.status & JOB_STATUS_PAUSED)) return TRUE;
      held.status &= ~JOB_STATUS_PAUSED;
      if (held.status == 0) return deliver_job(held, *printer);
      return save_job(held) ? TRUE : FALSE;
    default:
      // Delivers the job again: after an error, a kept printed job, or one
      // left spooling or printing by a process that ended (its lock was
      // free).
      held.status = 0;
      return deliver_job(held, *printer);
  }
}
