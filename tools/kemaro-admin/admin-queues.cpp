// What the spooler holds for everybody: list-forms and list-jobs.
#include <cstdio>

#include "admin.h"
#include "win/spooler.h"

namespace kemaro::admin {
namespace {

struct JobStatusName {
  DWORD bit;
  const char* name;
};
// The order here is the order of the words in the output, whatever the values of the bits.
constexpr JobStatusName kJobStatusNames[] = {
    {JOB_STATUS_PAUSED, "paused"},     {JOB_STATUS_ERROR, "error"},     {JOB_STATUS_DELETING, "deleting"},
    {JOB_STATUS_SPOOLING, "spooling"}, {JOB_STATUS_PRINTING, "printing"}, {JOB_STATUS_PRINTED, "printed"},
};

// Joins the names of the set bits with commas: error and printing together give "error,printing".
// A status of 0, or one with only bits that the table lacks, reads "waiting".
std::string job_status(DWORD status) {
  std::string text;
  for (const auto& entry : kJobStatusNames) {
    if (status & entry.bit) text += text.empty() ? entry.name : std::string(",") + entry.name;
  }
  return text.empty() ? "waiting" : text;
}

std::vector<std::string> printer_names() {
  DWORD needed = 0, count = 0;
  // Level 4 is enough here, since only the names are wanted.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (needed && !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) {
    fail_with("cannot list the printers", GetLastError());
  }
  std::vector<std::string> names;
  auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.push_back(narrow(info[i].pPrinterName));
  return names;
}

// Prints one tab-separated line for each job, and nothing for an empty queue. The printer is
// opened with default access, as reading the queue needs no administrator.
void print_jobs_of(const std::string& name) {
  std::u16string wide_name = wide(name);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide_name.data(), &printer, nullptr)) fail_with("cannot open \"" + name + "\"", GetLastError());
  DWORD needed = 0, count = 0;
  // Starting at position 0 with the largest possible count asks for the whole queue.
  EnumJobsW(printer, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  BOOL ok = !needed || EnumJobsW(printer, 0, 0xFFFFFFFF, 1, buffer.data(), needed, &needed, &count);
  // The error is saved before ClosePrinter, which may change the last error. Closing first means
  // the handle is released before fail_with throws.
  DWORD error = GetLastError();
  ClosePrinter(printer);
  if (!ok) fail_with("cannot list the jobs of \"" + name + "\"", error);
  auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const JOB_INFO_1W& job = jobs[i];
    std::printf("%u\t%s\t%s\t%s\t%u pages\t%s", static_cast<unsigned>(job.JobId), name.c_str(),
                narrow(job.pDocument).c_str(), job_status(job.Status).c_str(), static_cast<unsigned>(job.TotalPages),
                narrow(job.pUserName).c_str());
    // The status text is a further column at the end, there only when the job has one.
    if (job.pStatus && *job.pStatus) std::printf("\t%s", narrow(job.pStatus).c_str());
    std::printf("\n");
  }
}

}  // namespace

void list_forms(const Arguments&) {
  HANDLE server = nullptr;
  // A null name opens the print server itself, through which the forms are listed.
  if (!OpenPrinterW(nullptr, &server, nullptr)) fail_with("cannot reach the print server", GetLastError());
  DWORD needed = 0, count = 0;
  EnumFormsW(server, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  BOOL ok = EnumFormsW(server, 1, buffer.data(), needed, &needed, &count);
  DWORD error = GetLastError();
  ClosePrinter(server);
  if (!ok) fail_with("cannot list the forms", error);
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const FORM_INFO_1W& form = forms[i];
    // Form sizes are in thousandths of a millimetre, so a width of 215900 prints as 215.900. The
    // number in front is the position in the listing, counted from 1.
    std::printf("%u\t%s\t%.3f x %.3f mm\t%s\n", static_cast<unsigned>(i + 1), narrow(form.pName).c_str(),
                form.Size.cx / 1000.0, form.Size.cy / 1000.0, form.Flags == FORM_BUILTIN ? "built-in" : "user");
  }
}

void list_jobs(const Arguments& args) {
  if (args.count() > 0) {
    print_jobs_of(args.at(0, "printer name"));
    return;
  }
  // A printer that cannot be read throws and ends the listing, after the jobs of the printers
  // before it have been printed.
  for (const auto& name : printer_names()) print_jobs_of(name);
}

}  // namespace kemaro::admin
