// The job-owner block: who prints what, where and how, gathered at the start
// of a job into one fixed-size ANSI block with a small job information
// record, and handed to a hook. In this package the hook does nothing and
// the build reports 0 to its callers.
#pragma once

#include <windows.h>

struct ModelHandle;

#define JOB_OWNER_BLOCK_BYTES 1056

// The block: zero-filled, texts in the ANSI code page with terminators.
struct JobOwnerBlock {
  CHAR jobText[81];        // at most 80 bytes, by job kind
  CHAR portName[261];
  CHAR documentName[261];
  CHAR printerName[257];
  CHAR userName[65];
  CHAR zero[65];
  CHAR faxRecipient[33];
  CHAR faxNumber[33];
};
static_assert(sizeof(JobOwnerBlock) == JOB_OWNER_BLOCK_BYTES, "the job-owner block is 1,056 bytes");
static_assert(offsetof(JobOwnerBlock, portName) == 81 && offsetof(JobOwnerBlock, documentName) == 342 &&
                  offsetof(JobOwnerBlock, printerName) == 603 && offsetof(JobOwnerBlock, userName) == 860 &&
                  offsetof(JobOwnerBlock, zero) == 925 && offsetof(JobOwnerBlock, faxRecipient) == 990 &&
                  offsetof(JobOwnerBlock, faxNumber) == 1023,
              "job-owner block fields sit at their offsets");

// Which library's string ids the caller's resource module holds.
#define JOB_OWNER_STRINGS_UI 0        // the user interface library's (kemaroir.xrs)
#define JOB_OWNER_STRINGS_RENDERER 1  // the rendering library's own

// The caller's input.
struct JobOwnerContext {
  HMODULE resourceModule;  // for the string ids below
  WORD stringSet;          // JOB_OWNER_STRINGS_*
  HANDLE hPrinter;
  ModelHandle* model;
  PDEVMODEW settings;      // settings buffer
  LPVOID printerData;      // printer data block
  WORD faxFlag;
  LPCWSTR userName;        // each text may be null
  LPCWSTR documentName;
  LPCWSTR portName;
  LPCWSTR printerName;
  const BYTE* faxRecord;   // DFAX001 record, or null
  WORD destinationIndex;
  WORD destinationCount;
};

// Job kind codes (the first condition that holds):
// | condition                                          | code | job text                |
// |----------------------------------------------------|------|-------------------------|
// | fax flag, setting 381 not 1, setting 1800 = 1      | 6    | none (fax texts)        |
// | fax flag, setting 381 not 1                        | 1    | none (fax texts)        |
// | setting 336 = 1                                    | 8    | setting 338             |
// | setting 334 = 1 / 2                                | 3/4  | option text of 266      |
// | setting 334 = 3                                    | 9    | box text                |
// | setting 334 = 4                                    | 5    | option text of 266; 451, 452 in the record |
// | any other                                          | 0    | option text of 266      |

// The job information record handed to the hook; every pointer points into
// the block.
struct JobOwnerInfo {
  WORD faxFlag;
  DWORD nupFlag;       // 1 when setting 320 is not 0 (0 for the fax kinds and 8)
  DWORD zero;
  WORD jobKind;
  LPCSTR portName;
  LPCSTR documentName;
  LPCSTR jobText;      // or null
  LPCSTR printerName;
  LPCSTR userName;
  LPCSTR zeroField;
  LPCSTR faxRecipient; // or null
  LPCSTR faxNumber;    // or null
  BYTE setting451;
  BYTE setting452;
};

// Builds the block and the record, calls JobOwnerInfoHook, frees the block
// and returns the result the hook left (0 when it leaves it untouched, as
// the hook of this package does); 0 without caller's data, without memory or
// when a job text or fax text cannot be made.
int BuildJobOwnerBlock(const JobOwnerContext* context, LPVOID callerData);

// The block and record of BuildJobOwnerBlock, into the caller's places: 1,
// or 0 when a job text or fax text cannot be made.
BOOL FillJobOwnerBlock(const JobOwnerContext* context, JobOwnerBlock* block, JobOwnerInfo* info);

// Returns 1 and changes nothing.
BOOL JobOwnerInfoHook(int* result, LPVOID callerData, const JobOwnerInfo* info);

// Returns 1; both libraries use it as a condition that is always on.
BOOL AlwaysOne();

// The parts of the block.
// The user name (65 bytes): by setting 5127 (1 or 4: setting 5121; 5 or 6:
// setting 5150), else the context's, else the account name, asked up to
// three more times 1 ms apart while it is "SYSTEM"; "UnknownUser" when it
// stays "SYSTEM" or cannot be read. Cut to 64 bytes.
BOOL GetOwnerUserName(const JobOwnerContext* context, LPSTR userName);
// The printer and port names (257 and 261 bytes): the context's, else the
// printer information of level 2; empty when neither has them.
BOOL GetJobPrinterAndPort(const JobOwnerContext* context, LPSTR printerName, LPSTR portName);
// The box text (81 bytes): the name of setting 435's feature, string 5144
// (or 12), the value of setting 435.
BOOL BuildBoxJobText(const JobOwnerContext* context, LPSTR text);
// The option text of setting 266 (81 bytes), cut at its first carriage
// return.
BOOL BuildJobTypeText(const JobOwnerContext* context, LPSTR text);
// String `id` of `module` in the ANSI code page, cut to `size` bytes with
// its terminator: 1 when the string exists.
BOOL LoadAnsiString(HMODULE module, UINT id, LPSTR buffer, int size);
// The fax texts of destination `index` of `count` (33 bytes each).
BOOL BuildFaxDestTexts(HMODULE module, WORD stringSet, const BYTE* faxRecord, WORD index, WORD count,
                       LPSTR recipient, LPSTR number);
