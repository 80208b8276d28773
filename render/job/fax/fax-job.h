// Direct fax jobs, the rendering library's side: the fax settings of the
// job, the destination list escape 0x5024 hands over, and the deletion of
// the user interface's temporary fax file at the end of a job that sent a
// fax.
#pragma once

#include "pdev.h"

#include <kemaro/drvcore/fax-data.h>

// The job's fax values, kept in the PDEV's job values block (4-byte
// aligned there).
#pragma pack(push, 4)
struct FaxJobState {
  DWORD coverOnly;       // setting 381 = 1: the job is its cover page
  DWORD coverKind;       // 0 no cover page, 1 the cover sheet file, 2 the document-name record
  DWORD count;           // setting 380
  DWORD perDestination;  // one raw job per destination
  BYTE* record;          // the DFAX001 record of 0x5024 (ReadFaxRecord's block)
  DWORD recordCount;     // destinations the record holds
  DWORD sent;            // the job's end delivered it as a fax
  DWORD coverMediaKept;  // a job per destination keeps the output media of its start
  OutputMedia coverMedia;
};
#pragma pack(pop)
static_assert(sizeof(FaxJobState) <= sizeof(JobValues::fax), "the fax values live in the job values block");

FaxJobState* PdevFaxState(Pdev* pdev);

// The fax settings of the job into the PDEV.
void FaxReadSettings(Pdev* pdev);
// Escape 0x5024: nothing (0) unless the model sends fax; the previous list
// is freed; -1 when the data hold no DFAX001 record.
int FaxLoadDestinations(Pdev* pdev, DWORD length, const BYTE* data);
// Destination `index` with the record's texts A and B; 0, or -1.
int FaxGetDestination(Pdev* pdev, DWORD index, FaxDestination* destination, FaxRecordHeader* header);
// Frees the list (0).
int FaxFreeDestinations(Pdev* pdev);
// Copies the fax settings of a running job into new settings.
int FaxCopySettings(PDEVMODEW target, LPVOID targetData, PDEVMODEW source, LPVOID sourceData);
// The end of a job on a fax model: the file named by setting 375 is deleted
// only when the job sent a fax and the file is the user interface's own
// direct-fax temporary file (recorded by it, directly in the driver's
// temporary directory, named as it names them). 0 when nothing was to be
// deleted or the delete succeeded, -1 when the delete failed.
int FaxDeleteTempFile(Pdev* pdev);
// Whether a path has the form of the user interface's direct-fax temporary
// files ("QVF" and hexadecimal digits with ".tmp", any case).
bool IsFaxTempFileName(LPCWSTR path);
