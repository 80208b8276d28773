// The job and page controller: GDI's document and page calls and the first
// drawing call of each page become the job's structure. It reads the job
// options, binds the output channel to GDI's spooler job, starts the stream
// on the first page that is really drawn (or sent empty), sets up sheets and
// logical pages, ends them, and closes the job with its trailer, or without
// one when the job was aborted.
//
// Job functions take the PDEV and answer 0 for success and -1 for failure,
// unless said otherwise.
#pragma once

#include "pdev.h"

#include "framing/pjl-trailer.h"

#include <kemaro/drvcore/model-handle.h>

// Event codes of LogJobEvent.
enum JobEvent : int {
  JOB_EVENT_START_PAGE = 1,
  JOB_EVENT_END_PHYSICAL = 2,
  JOB_EVENT_END_LOGICAL = 3,
  JOB_EVENT_END_JOB = 4,
  JOB_EVENT_END_WITHOUT_END_PAGE = 6,
  JOB_EVENT_END_WITH_LEFT_NUP = 7,
  JOB_EVENT_SKIP_BACK_FACE = 8,
};

// The page-recording word.
#define RECORDING_ACTIVE 0x8000u
#define RECORDING_PAGE 0x0001u
#define RECORDING_BEGIN_PAGE 0x0004u
#define RECORDING_END_PAGE 0x0008u
#define RECORDING_SHEET_MARK 0x0010u
#define RECORDING_TRANSFORM 0x0020u

// What the controller keeps of a job beyond the named fields of the
// job-state block, in the block's free room (zeroed with it).
struct JobControl {
  DWORD logClock;            // GetTickCount when the stream log started
  SpoolerJobIdPair jobId;    // the spooler job and the job-owner handle
  DWORD pageRotation;        // the page's image-rotation flag
  DWORD overlayPageBegun;    // the page began while an overlay draws in front
  LONG jobFailed;            // a step of the job end failed
  LONG bookletReverse;       // booklet faces from the outer sheet in
};
static_assert(sizeof(JobControl) <= sizeof(JobState::rest), "the controller's values live in the job state");

JobControl* PdevJobControl(Pdev* pdev);

// ---- DDI implementations (each tests the PDEV first) ---------------------------------------

BOOL StartDocImpl(SURFOBJ* surface, LPWSTR documentName, DWORD jobId);
BOOL StartPageImpl(SURFOBJ* surface);
BOOL SendPageImpl(SURFOBJ* surface);
BOOL EndDocImpl(SURFOBJ* surface, FLONG flags);

// ---- Job functions -----------------------------------------------------------------------

int JobBeginDocument(Pdev* pdev, HANDLE printer);
int JobStartDocument(Pdev* pdev, LPCWSTR documentName, LPCWSTR outputName);
int JobSetSpoolerJobId(Pdev* pdev, DWORD jobId);
int JobReleaseDocument(Pdev* pdev);
int JobEndDocument(Pdev* pdev);
int JobAbort(Pdev* pdev);
int JobOpenStream(Pdev* pdev);
int JobStartPage(Pdev* pdev);
int JobSendPage(Pdev* pdev);
// Called by every drawing call on the device surface: the page starts with
// the first of them.
int JobEnsurePage(Pdev* pdev);
int JobPreparePage(Pdev* pdev);
int JobStartSheet(Pdev* pdev);
int JobStartPageLogic(Pdev* pdev);
int JobEndLogicalPage(Pdev* pdev);
int JobEndPhysicalPage(Pdev* pdev);
int SkipDuplexBackFace(Pdev* pdev, BOOL emitBlank);
int NeedsBlankBackFace(Pdev* pdev, int kind);
int JobResetGraphicsState(Pdev* pdev, BOOL force);
int JobReleaseResources(Pdev* pdev);
int ReleaseJobOwnerHandle(Pdev* pdev);

// The job options from the PDEV's settings; -1 for a value the job cannot
// take (an unlisted N-up, duplex, poster grid, booklet kind, colour mode or
// first-page source mode).
int JobOptionsRead(Pdev* pdev, JobOptions* options, DWORD level, const CapabilityFlags* flags);
int JobOptionsReread(Pdev* pdev);

bool IsJobHeaderWritten(Pdev* pdev);
bool IsStampDrawing(Pdev* pdev);
bool IsOverlayDrawingInFront(Pdev* pdev);

bool IsStampScreened(Pdev* pdev);
// Needs the document started, the header written and a sheet set up (else
// -1); turning the stamp pass on fails (-1) when the job has no stamp, the
// pass flag staying set.
int SetOverlayDrawingMode(Pdev* pdev, BOOL stamp, BOOL annotation);

// The page colour mode of the sheet: 0 undecided, 1 mono, 2 colour, 3 the
// fourth mode.
int SetColorMode(Pdev* pdev, DWORD mode);
bool IsPageColorDecided(Pdev* pdev);
bool IsPageColorOpenWithoutDetection(Pdev* pdev);
// The drawing found colour on the sheet: mode 2; -1 when already decided or
// no sheet is set up.
int MarkPageColor(Pdev* pdev);
int JobResetGraphicsStateIfSet(Pdev* pdev, BOOL force);
int CopySixValues(const DWORD* source, DWORD* destination);
int PdevNullCheck(const Pdev* pdev);

int CountLogicalPage(Pdev* pdev);
int CountPhysicalPage(Pdev* pdev);
int ResetPageCounters(Pdev* pdev);

int ResetJobOptions(JobOptions* options);
int ResetLayoutRecord(LayoutRecord* layout);
int ResetJobStateBlock(JobState* state);
