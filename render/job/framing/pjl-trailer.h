// The PJL trailer that ends every job, the booklet attribute written into a
// prepared PJL header, the job owner's name and the spooler job id.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-file.h>

// Capability bit 18 of the model: quoted job attributes and "@PJL EOJ".
#define PJL_CAPABILITY_EOJ 0xFFFF0012u
#define PJL_EOJ_TEXT u"@PJL EOJ"
#define PJL_EOJO_TEXT u"@EOJO"
#define PJL_BOOKLET_KEYWORD u"@BKTP="
#define PJL_JOBATTR_KEYWORD "@PJL SET JOBATTR="
// The booklet placeholder of the header builder: 20 spaces bare, 38 quoted.
#define PJL_BOOKLET_ROOM_BARE 20u
#define PJL_BOOKLET_ROOM_QUOTED 38u

#define JOB_OWNER_NAME_CHARS 64

// Upper bound of the whole trailer in bytes.
int PjlTrailerLength(DddStream* model);
// The trailer (UEL, EOJ line, line end) into `capacity` bytes: the bytes
// written or a negative PJL status.
int WritePjlTrailer(DddStream* model, BYTE* buffer, DWORD capacity);
// The two-part form: the UEL alone, then the EOJ line with its line end.
int PjlUelLength();
int WritePjlUel(BYTE* buffer, DWORD capacity);
int PjlEojLength(DddStream* model);
int WritePjlEoj(DddStream* model, BYTE* buffer, DWORD capacity);

// Writes the booklet sheet count over the placeholder at `offset` of a
// prepared header of `length` bytes. The copy never leaves the placeholder
// (20 bytes bare, 38 quoted) nor the header; the placeholder's remaining
// spaces stay. 1 done (also for offset 0), 0 when no block could be had or
// the placeholder does not lie inside the header.
int WriteJobAttrLine(DddStream* model, WORD number, DWORD offset, BYTE* buffer, DWORD length);

// The name of the user who owns the job: the submitting user of spooler job
// `jobId` on `printer` (GetJobW), else the account name unless it is the
// system account, else as a last resort the Winlogon default user. At most
// 64 characters and a zero into `name` (65 characters). 0, or -1 when no
// name could be found or memory ran out.
int GetJobOwnerName(HANDLE printer, DWORD jobId, LPWSTR name);

struct SpoolerJobIdPair {
  DWORD jobId;
  DWORD companion;  // the job-owner block's handle, 0 at the job start
};
int StoreSpoolerJobId(SpoolerJobIdPair* pair, DWORD jobId);
