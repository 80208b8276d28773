// The job and page controller.
#include "job-controller.h"

#include "bitmap/blt-output.h"
#include "escapes/escapes.h"
#include "fax/fax-cover.h"
#include "fax/fax-job.h"
#include "framing/stream-framing.h"
#include "imposition/layout-geometry.h"
#include "imposition/page-replay.h"
#include "output/output-channel.h"
#include "page-media.h"
#include "pdev-impl.h"
#include "renderer-helpers.h"
#include "text/download-cache.h"
#include "text/device-font-match.h"
#include "transform-tracker.h"
#include "colour/colour-correction.h"

#include <kemaro/drvcore/module-paths.h>

#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstring>

namespace {

constexpr DWORD kStartDocKeeps = 0xFFB03FFFu;
constexpr DWORD kEndDocKeeps = 0xFFEEBFFBu;
constexpr DWORD kModelTrackerTable = 6;
constexpr WORD kCollate = 18;

Pdev* PdevOf(SURFOBJ* surface) { return surface ? reinterpret_cast<Pdev*>(surface->dhpdev) : nullptr; }

BOOL InvalidParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

DWORD& Flags(Pdev* pdev) { return pdev->jobState.jobFlags; }
bool Aborted(Pdev* pdev) { return (Flags(pdev) & JOB_ABORTED) != 0; }
bool Started(Pdev* pdev) { return (Flags(pdev) & JOB_DOCUMENT_STARTED) != 0; }
bool PageBegun(Pdev* pdev) { return (Flags(pdev) & JOB_PAGE_BEGUN) != 0; }
bool SheetSetUp(Pdev* pdev) { return (Flags(pdev) & JOB_SHEET_SET_UP) != 0; }

TransformTracker* Tracker(Pdev* pdev) { return static_cast<TransformTracker*>(pdev->transformTracker); }

int Combine(int a, int b) { return a != 0 ? a : b; }

// The page colour mode of a sheet: the job's mode (the colour override of
// the application escapes comes with them).
int DecidePageColorMode(Pdev* pdev) {
  const AppEscapeState& escapes = pdev->escapeState;
  const SHORT overridden = escapes.overrides[6];
  pdev->jobState.pageColorMode = escapes.colorOverride && overridden >= 0 && overridden <= 2
                                     ? static_cast<DWORD>(overridden)
                                     : static_cast<DWORD>(pdev->jobOptions.colorMode);
  return JobResetGraphicsState(pdev, FALSE);
}

// Copies the driver would make itself (collated copies, forced driver
// copies) are made by replaying the recorded pages, so the header asks the
// printer for one copy of the job: asking it for every copy as well would
// print copies x copies. A job whose pages are not replayed (a poster, a
// job stored to a file) leaves the copies to the printer: its header is
// built without collation, so that it asks the printer for every copy
// instead of one, and no copy is lost.
constexpr WORD kCopiesSetting = 12;
int PrepareDriverCopies(Pdev* pdev) {
  JobOptions& o = pdev->jobOptions;
  if (!o.driverCopies) return 0;
  auto* snapshot = reinterpret_cast<PDEVMODEW>(pdev->settingsSnapshot);
  if (ImpositionReplaysAtEnd(pdev))
    return SetSettingAs(snapshot, pdev->printerData, kCopiesSetting, SETTING_TYPE_SHORT, 1) == 0 ? 0 : -1;
  o.driverCopies = o.driverCollation = o.forcedDriverCopies = 0;
  return SetSettingAs(snapshot, pdev->printerData, kCollate, SETTING_TYPE_SHORT, 0) == 0 ? 0 : -1;
}

// The direct-fax values of a job on a fax model.
// A job is a fax only with the destination list of escape 0x5024.
bool FaxJob(Pdev* pdev) { return pdev->jobValues.jobControl != 0 && PdevFaxState(pdev)->record != nullptr; }
bool FaxPerDestination(Pdev* pdev) { return FaxJob(pdev) && PdevFaxState(pdev)->perDestination; }
bool FaxCoverOnly(Pdev* pdev) { return FaxJob(pdev) && PdevFaxState(pdev)->coverOnly; }

bool StreamWriteFailed(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  return channel && OutputWriteFailed(channel);
}

}  // namespace

// The page as the application draws it: landscape only when the document
// paper was turned for it (an orientation the DEVMODE does not name in its
// fields leaves the surface portrait).
static void SetLayoutPageLandscape(Pdev* pdev, LONG landscape) {
  GetLayoutSettings(&pdev->layout)->pageLandscape = landscape && pdev->documentPaper.landscape ? 1 : 0;
}

JobControl* PdevJobControl(Pdev* pdev) { return reinterpret_cast<JobControl*>(pdev->jobState.rest); }

// ---- DDI implementations -----------------------------------------------------------------------

BOOL StartDocImpl(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  Pdev* pdev = PdevOf(surface);
  if (!IsValidPdev(pdev)) return InvalidParameter();
  const bool carriedOver = (pdev->ddiFlags & DDI_DOCUMENT_CARRIED_OVER) != 0;
  // A document that failed before is over: this one starts afresh.
  pdev->ddiFlags &= ~DDI_DOCUMENT_FAILED;
  pdev->ddiFlags |= DDI_DOCUMENT_STARTED;
  if (carriedOver) return TRUE;
  // The face names that stand for one design, for device-font substitution.
  SelectFontAliasTable(2);
  const int begin = JobBeginDocument(pdev, pdev->printer);
  const int start = begin == 0 ? JobStartDocument(pdev, documentName, nullptr) : -1;
  const int id = JobSetSpoolerJobId(pdev, jobId);
  pdev->ddiFlags &= kStartDocKeeps;
  if (begin != 0 || start != 0 || id != 0) {
    // GDI drops the spooler job without a DrvEndDoc: what the document
    // took is given back now.
    JobReleaseDocument(pdev);
    pdev->ddiFlags &= ~DDI_DOCUMENT_STARTED;
    pdev->ddiFlags |= DDI_DOCUMENT_FAILED;
    return FALSE;
  }
  return TRUE;
}

BOOL StartPageImpl(SURFOBJ* surface) {
  Pdev* pdev = PdevOf(surface);
  if (!IsValidPdev(pdev)) return InvalidParameter();
  if (pdev->ddiFlags & DDI_DOCUMENT_FAILED) return FALSE;
  if (pdev->ddiFlags & DDI_INSIDE_PAGE) return TRUE;
  // An aborted job refuses every further page.
  if (Aborted(pdev) || !Started(pdev)) return FALSE;
  if (!IsJobHeaderWritten(pdev)) {
    // A new job: the printer holds none of the fonts of an earlier one.
    ResetDownloadFontCache(pdev);
    pdev->ddiFlags |= DDI_PAGE_IN_DOCUMENT;
  }
  pdev->ddiFlags |= DDI_INSIDE_PAGE;
  pdev->ddiFlags &= ~DDI_DOCUMENT_CARRIED_OVER;
  return TRUE;
}

BOOL SendPageImpl(SURFOBJ* surface) {
  Pdev* pdev = PdevOf(surface);
  if (!IsValidPdev(pdev)) return InvalidParameter();
  BOOL result = TRUE;
  // Downloaded fonts live for one page.
  if (!Aborted(pdev) && Started(pdev)) {
    if (FlushDownloadFonts(pdev) != 0) result = FALSE;
  } else {
    ResetDownloadFontCache(pdev);
  }
  if (JobSendPage(pdev) != 0) result = FALSE;
  pdev->ddiFlags &= ~DDI_INSIDE_PAGE;
  return result;
}

BOOL EndDocImpl(SURFOBJ* surface, FLONG flags) {
  Pdev* pdev = PdevOf(surface);
  if (!IsValidPdev(pdev)) return InvalidParameter();
  BOOL result = TRUE;
  DWORD error = ERROR_WRITE_FAULT;
  // Fonts still held go; a job given up or failed sends nothing more.
  if (!(flags & ED_ABORTDOC) && Started(pdev) && !Aborted(pdev) && IsJobHeaderWritten(pdev)) {
    if (FlushDownloadFonts(pdev) != 0) result = FALSE;
  } else {
    ResetDownloadFontCache(pdev);
  }
  if (flags & ED_ABORTDOC) {
    // The job is given up: no trailer, and the channel, the work files and
    // their records go with it.
    if (Started(pdev) && !Aborted(pdev)) JobAbort(pdev);
    JobReleaseDocument(pdev);
  } else {
    // A job whose end failed, or that was aborted on the way (a write that
    // failed), is not reported as printed: GDI then drops the spooler job.
    if ((pdev->ddiFlags & DDI_PAGE_IN_DOCUMENT) && JobEndDocument(pdev) != 0) result = FALSE;
    if (OutputChannel* channel = PdevOutputChannel(pdev); channel && OutputWriteFailed(channel)) {
      result = FALSE;
      if (OutputWriteError(channel) != 0) error = OutputWriteError(channel);
    }
    JobReleaseDocument(pdev);
  }
  pdev->ddiFlags &= kEndDocKeeps;
  if (!result) SetLastError(error);
  return result;
}

// ---- Document ----------------------------------------------------------------------------------

int JobBeginDocument(Pdev* pdev, HANDLE printer) {
  ResetJobOptions(&pdev->jobOptions);
  std::memset(pdev->jobOptionsRest, 0, sizeof pdev->jobOptionsRest);
  CapabilityFlags flags{};
  if (!ModelGetCapabilityFlags(pdev->modelStream, &flags)) return -1;
  const DWORD level = DeviceLevel(pdev);
  if (JobOptionsRead(pdev, &pdev->jobOptions, level, &flags) != 0) return -1;
  ResetLayoutRecord(&pdev->layout);
  ResetJobStateBlock(&pdev->jobState);
  Flags(pdev) = 0;
  pdev->jobState.recording = 0;
  pdev->jobOptions.printer = printer;
  pdev->jobOptions.value = 0;
  return OutputOpenForJob(pdev);
}

int JobStartDocument(Pdev* pdev, LPCWSTR documentName, LPCWSTR outputName) {
  if (Aborted(pdev)) return -1;
  TransformTracker* tracker = CreateTransformTracker(pdev);
  if (tracker) {
    const LONG mode = pdev->jobOptions.storeToFile
                          ? 0
                          : static_cast<LONG>(DddReadItemValue(pdev->modelStream, kModelTrackerTable, 4, 0));
    SetTransformTrackerModes(tracker, mode, tracker->secondMode);
    pdev->transformTracker = tracker;
  }
  EmitStreamLog(pdev, nullptr, STREAM_LOG_START_CLOCK);
  Flags(pdev) = JOB_DOCUMENT_STARTED;
  pdev->jobState.recording = 0;
  CopyWideBounded(pdev->jobOptions.documentName, documentName ? documentName : u"", 260);
  CopyWideBounded(pdev->jobOptions.outputName, outputName ? outputName : u"", 260);
  if (!tracker) return -1;
  // The job's colour correction: the tables of its colour settings and the
  // colour engine. A profile the user would not go on without fails the
  // document.
  if (pdev->colorCorrection) {
    // A document start without the end of the one before.
    ColorCorrection* previous = PdevColorCorrection(pdev);
    DestroyColorCorrection(&previous);
    pdev->colorCorrection = nullptr;
  }
  ColorCorrection* correction = nullptr;
  if (CreateColorCorrection(&correction, PdevDevmode(pdev), pdev->printerData, GetResourceModule(),
                            pdev->jobOptions.printer ? pdev->jobOptions.printer : pdev->printer) != 0)
    return -1;
  pdev->colorCorrection = correction;
  return OutputStartJob(pdev, pdev->jobOptions.printer, pdev->jobOptions.outputName, pdev->jobOptions.documentName,
                        pdev->jobOptions.value);
}

int JobSetSpoolerJobId(Pdev* pdev, DWORD jobId) { return StoreSpoolerJobId(&PdevJobControl(pdev)->jobId, jobId); }

int JobReleaseDocument(Pdev* pdev) {
  pdev->jobOptions.printer = nullptr;
  Flags(pdev) = 0;
  pdev->jobState.recording = 0;
  OutputCloseForJob(pdev);
  return JobReleaseResources(pdev);
}

int JobEndDocument(Pdev* pdev) {
  if (Aborted(pdev) || !Started(pdev)) return -1;
  int failure = 0;
  if (PageBegun(pdev)) {
    LogJobEvent(pdev, JOB_EVENT_END_WITHOUT_END_PAGE);
    JobEndLogicalPage(pdev);
    if (PageBegun(pdev)) failure = -1;
  }
  if (failure == 0 && SheetSetUp(pdev)) {
    JobEndPhysicalPage(pdev);
    LogJobEvent(pdev, JOB_EVENT_END_WITH_LEFT_NUP);
    if (SheetSetUp(pdev)) failure = -1;
  }
  if (failure == 0 && NeedsBlankBackFace(pdev, 1)) failure = SkipDuplexBackFace(pdev, TRUE);

  if (pdev->jobState.pagesEnded > 0 && IsJobHeaderWritten(pdev)) {
    bool trailer = true;
    if (pdev->jobState.recording & RECORDING_ACTIVE) {
      if (failure == 0 && FaxPerDestination(pdev)) {
        // Each destination's job gets its header, cover page, the pages
        // and its trailer.
        failure = FaxSendPerDestination(pdev);
        PageRecordingEnd(pdev);
        trailer = false;
      } else if (failure == 0) {
        failure = ImpositionEndDocument(pdev);
        // A stored job wrote its own trailer.
        if (pdev->jobOptions.storeToFile) trailer = false;
      } else {
        PageRecordingEnd(pdev);
      }
    }
    if (failure == 0 && trailer) failure = EmitJobTrailer(pdev);
    const int end = OutputEndJob(pdev, failure == 0);
    if (end != 0) failure = -1;
    if (failure == 0) ReleaseJobOwnerHandle(pdev);
  } else {
    if (OutputEndJob(pdev, failure == 0) != 0) failure = -1;
  }
  if (pdev->jobValues.jobControl) {
    // A job that reached the printer with its fax destinations sent a fax.
    FaxJobState* fax = PdevFaxState(pdev);
    fax->sent = failure == 0 && pdev->jobState.pagesEnded > 0 && fax->record && fax->recordCount > 0 ? 1 : 0;
    if (FaxDeleteTempFile(pdev) != 0) failure = -1;
  }
  JobReleaseResources(pdev);
  Flags(pdev) &= ~(JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN);
  return failure;
}

int JobAbort(Pdev* pdev) {
  if (Aborted(pdev) || !Started(pdev)) return -1;
  Flags(pdev) |= JOB_ABORTED;
  // Recorded pages and their work file go with the job, also with a page
  // open.
  if (pdev->jobState.recording & RECORDING_ACTIVE) {
    if (OutputChannel* channel = PdevOutputChannel(pdev)) PageStoreClose(channel);
    pdev->jobState.recording = 0;
  }
  OutputEndJob(pdev, FALSE);
  JobReleaseResources(pdev);
  Flags(pdev) &= ~(JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN);
  return 0;
}

int JobReleaseResources(Pdev* pdev) {
  int result = ReleaseJobOwnerHandle(pdev);
  // The escape overrides end with the document: the settings carry the
  // user's values again.
  if (RestoreOverriddenSettings(PdevDevmode(pdev), pdev->printerData, &pdev->escapeState) != 0) result = -1;
  ReleaseEscapeJobData(pdev);
  if (pdev->jobValues.jobControl) FaxFreeDestinations(pdev);
  pdev->jobStartMarker = 0;
  if (pdev->transformTracker) DestroyTransformTracker(Tracker(pdev));
  pdev->transformTracker = nullptr;
  DestroyImageWorkContext(pdev);
  if (pdev->colorCorrection) {
    ColorCorrection* correction = PdevColorCorrection(pdev);
    DestroyColorCorrection(&correction);
    pdev->colorCorrection = nullptr;
  }
  return result;
}

int ReleaseJobOwnerHandle(Pdev* pdev) {
  JobControl* control = PdevJobControl(pdev);
  if (control->jobId.companion == 0) return 0;
  // The job-owner hook of this package keeps nothing to release.
  control->jobId.companion = 0;
  return 0;
}

// ---- Stream and pages --------------------------------------------------------------------------

int JobOpenStream(Pdev* pdev) {
  if (Aborted(pdev) || !Started(pdev)) return -1;
  if ((pdev->jobState.recording & (RECORDING_ACTIVE | RECORDING_PAGE)) == (RECORDING_ACTIVE | RECORDING_PAGE))
    return -1;
  Flags(pdev) |= JOB_HEADER_WRITTEN;
  // The application escapes' overrides take effect with the first page.
  int result = ApplyEscapeOverrides(PdevDevmode(pdev), pdev->printerData, &pdev->escapeState);
  if (result == 0) result = JobOptionsReread(pdev);
  std::memcpy(pdev->settingsSnapshot, pdev->settings, sizeof pdev->settingsSnapshot);
  if (result == 0) result = PrepareDriverCopies(pdev);
  if (result == 0) {
    result = JobResetGraphicsState(pdev, TRUE);
    if (result == 0) {
      if (pdev->jobOptions.storeToFile) {
        // Storing the job in a file goes through the page store, which
        // writes the header when the job ends.
        pdev->jobOptions.driverCopies = 1;
      } else if (FaxPerDestination(pdev)) {
        // Each destination gets a job of its own at the end, from the
        // recorded pages.
        result = FaxPrepareCoverMedia(pdev);
        pdev->jobOptions.driverCopies = 1;
      } else if (!pdev->jobOptions.bookletHeaderAtEnd) {
        result = EmitJobHeader(pdev, 0);
        FaxJobState* fax = PdevFaxState(pdev);
        if (result == 0 && FaxJob(pdev) && fax->coverKind != 0) {
          // The cover page of the first destination leads the job.
          FaxCoverRecord* record = static_cast<FaxCoverRecord*>(GlobalAlloc(GPTR, sizeof(FaxCoverRecord)));
          if (!record) {
            result = -1;
          } else {
            const int read = FaxBuildCoverRecord(pdev, 0, record);
            result = FaxWriteCoverPage(pdev, record);
            if (read != 0) result = -1;
            GlobalFree(record);
          }
          if (result == 0 && fax->coverOnly) ++pdev->jobState.pagesEnded;
        }
        // An inserted first sheet leads the job; with driver copies each
        // replayed copy has its own.
        const JobOptions& o = pdev->jobOptions;
        if (result == 0 && o.firstPageSourceMode == 2 && !o.driverCopies) {
          result = EmitBlankPage(pdev, o.firstPageSource);
          if (result == 0 && NeedsBlankBackFace(pdev, 2)) result = EmitBlankPage(pdev, o.firstPageSource);
        }
      }
    }
  }
  if (result != 0) JobAbort(pdev);
  return result;
}

int JobOptionsReread(Pdev* pdev) {
  CapabilityFlags flags{};
  if (!ModelGetCapabilityFlags(pdev->modelStream, &flags)) return -1;
  // What the document start put into the options stays.
  JobOptions kept = pdev->jobOptions;
  ResetJobOptions(&pdev->jobOptions);
  if (JobOptionsRead(pdev, &pdev->jobOptions, DeviceLevel(pdev), &flags) != 0) return -1;
  JobOptions& o = pdev->jobOptions;
  std::memcpy(o.documentName, kept.documentName, sizeof o.documentName);
  std::memcpy(o.outputName, kept.outputName, sizeof o.outputName);
  o.printer = kept.printer;
  o.value = kept.value;
  o.optionWord = kept.optionWord;
  o.storeToFileControl = kept.storeToFileControl;

  LONG landscape = 0, noMediaSizeCode = 0;
  if (ComputeLogicalPageGeometry(pdev, &o, EscapePageMargins(pdev), &pdev->layout.page, &landscape, &noMediaSizeCode) != 0) return -1;
  if (ComputeOutputMediaBlock(pdev, &o, &pdev->layout.media) != 0) return -1;
  SetLayoutPageLandscape(pdev, landscape);
  ResetPageCounters(pdev);
  if (SelectMediaSource(pdev, &o, &pdev->jobState, o.nup, &pdev->jobState.mediaSource) != 0) return -1;
  return LayoutReadSettings(&pdev->layout, &o, pdev);
}

int JobEnsurePage(Pdev* pdev) {
  if (Aborted(pdev) || !Started(pdev)) return -1;
  if (IsStampDrawing(pdev)) return 0;
  if (!PageBegun(pdev)) {
    const int result = JobStartPage(pdev);
    if (result != 0) return result;
  }
  const DWORD ready = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP | JOB_PAGE_BEGUN;
  if ((Flags(pdev) & ready) != ready) return -1;
  // A job whose stream already lost bytes draws nothing more.
  if (StreamWriteFailed(pdev)) {
    JobAbort(pdev);
    return -1;
  }
  return 0;
}

int JobStartPage(Pdev* pdev) {
  if (Aborted(pdev) || !Started(pdev) || PageBegun(pdev)) return -1;
  if (!IsJobHeaderWritten(pdev)) {
    if (JobOpenStream(pdev) != 0 || Aborted(pdev)) return -1;
  }
  // A cover-only fax job is its cover page: no document page is begun.
  if (FaxCoverOnly(pdev)) return 0;
  int result = JobPreparePage(pdev);
  if (result == 0 && !SheetSetUp(pdev)) result = JobStartSheet(pdev);
  if (result == 0) result = JobStartPageLogic(pdev);
  if (result != 0) JobAbort(pdev);
  return result;
}

int JobPreparePage(Pdev* pdev) {
  if (PageBegun(pdev)) return -1;
  if (!(Flags(pdev) & JOB_PAGE_SETUP_PENDING)) return 0;
  LONG landscape = 0, noMediaSizeCode = 0;
  if (ComputeLogicalPageGeometry(pdev, &pdev->jobOptions, EscapePageMargins(pdev), &pdev->layout.page, &landscape,
                                 &noMediaSizeCode) != 0)
    return -1;
  SetLayoutPageLandscape(pdev, landscape);
  if (pdev->jobOptions.outputFollowsDocument &&
      ComputeOutputMediaBlock(pdev, &pdev->jobOptions, &pdev->layout.media) != 0)
    return -1;
  Flags(pdev) &= ~JOB_PAGE_SETUP_PENDING;
  return 0;
}

int JobStartSheet(Pdev* pdev) {
  if (SheetSetUp(pdev) || PageBegun(pdev)) return -1;
  Flags(pdev) |= JOB_SHEET_SET_UP;
  if (DecidePageColorMode(pdev) != 0) return -1;
  // The source of this face (a first page from another source changes it
  // after the first face).
  if (SelectMediaSource(pdev, &pdev->jobOptions, &pdev->jobState, pdev->jobOptions.nup,
                        &pdev->jobState.mediaSource) != 0)
    return -1;
  // An imposed face is recorded from its BeginPage on.
  if (ImpositionStartSheet(pdev) != 0) return -1;
  return EmitPageBegin(pdev);
}

int JobStartPageLogic(Pdev* pdev) {
  if (PageBegun(pdev)) return -1;
  Flags(pdev) |= JOB_PAGE_BEGUN;
  if (IsOverlayDrawingInFront(pdev)) PdevJobControl(pdev)->overlayPageBegun = 1;
  LogJobEvent(pdev, JOB_EVENT_START_PAGE);
  const int transform = ApplyLogicalPageTransform(pdev);
  const int comment = EmitJobOptionComment(pdev);
  const JobOptions& o = pdev->jobOptions;
  if (o.layoutFlag) {
    // Whether the page's images go out turned for its medium.
    const LayoutSettings* s = GetLayoutSettings(&pdev->layout);
    PageMediaRecord media{};
    media.landscape = s->pageLandscape;
    media.mediaSource = s->mediaSource;
    media.paperCode = pdev->layout.media.paperCode == 267 ? pdev->layout.page.paperCode : pdev->layout.media.paperCode;
    media.value438 = static_cast<BYTE>(GetPdevEffective(pdev, 438) == 1 ? 1 : 0);
    media.nupCount = o.booklet ? 2 : static_cast<WORD>(o.nup);
    media.nupOrders[0] = o.nupOrders[0];
    media.nupOrders[1] = o.nupOrders[1];
    PdevJobControl(pdev)->pageRotation = static_cast<DWORD>(NeedsPageRotation(pdev, &media));
  }
  return Combine(transform, comment);
}

int JobSendPage(Pdev* pdev) {
  if (Aborted(pdev)) return -1;
  if (FaxCoverOnly(pdev)) {
    // The document's pages are not printed; the first one opens the job
    // with its cover page.
    if (pdev->jobState.pagesEnded == 0 && Started(pdev) && !IsJobHeaderWritten(pdev)) return JobOpenStream(pdev);
    return 0;
  }
  int result = JobEndLogicalPage(pdev);
  // Bytes of this page that the channel could not deliver (a log comment,
  // a page operator whose own result is not looked at) fail the page too.
  if (result == 0 && StreamWriteFailed(pdev)) result = -1;
  if (result != 0 && !Aborted(pdev)) JobAbort(pdev);
  return result;
}

int JobEndLogicalPage(Pdev* pdev) {
  // Images still waiting in the queue belong to this page.
  if (PageBegun(pdev) && FlushPendingImages(pdev, 1) != 0) return -1;
  // A JPEG image of the application escapes still open ends with its page.
  if (EscapeFinishOpenImage(pdev) != 0) return -1;
  if (!PageBegun(pdev)) {
    if (pdev->jobOptions.skipEmptyPages) {
      pdev->jobState.pageHasContent = 0;
      return 0;
    }
    // A page nothing was drawn on still prints, empty.
    const int result = JobEnsurePage(pdev);
    if (result != 0) return result;
  }
  LogJobEvent(pdev, JOB_EVENT_END_LOGICAL);
  Flags(pdev) &= ~(JOB_PAGE_BEGUN | JOB_PAGE_SETUP_PENDING);
  int result = 0;
  if (CountLogicalPage(pdev) == 1) result = JobEndPhysicalPage(pdev);
  pdev->jobState.pageHasContent = 0;
  return result;
}

int JobEndPhysicalPage(Pdev* pdev) {
  if (PageBegun(pdev)) return -1;
  int result = ImpositionSheetMarks(pdev);
  if (!pdev->jobOptions.storeToFile) result = Combine(result, EmitOrRecordEndPage(pdev));
  result = Combine(result, RecordSheetMark(pdev));
  LogJobEvent(pdev, JOB_EVENT_END_PHYSICAL);
  if (pdev->jobState.recording & RECORDING_PAGE) result = Combine(result, ImpositionEndSheet(pdev));
  CountPhysicalPage(pdev);
  Flags(pdev) &= ~JOB_SHEET_SET_UP;
  return result;
}

int SkipDuplexBackFace(Pdev* pdev, BOOL emitBlank) {
  if (pdev->jobState.sheetFaces == 0) return 0;
  int result = 0;
  if ((pdev->jobState.recording & RECORDING_ACTIVE) && pdev->jobOptions.driverCopies) {
    // The empty back face belongs to the recorded copy: every replayed copy
    // ends its last sheet with it.
    result = CopiesStartPage(pdev);
    if (result == 0) result = EmitBlankPage(pdev, pdev->jobState.mediaSource);
    result = Combine(result, CopiesEndPage(pdev));
    LogJobEvent(pdev, JOB_EVENT_SKIP_BACK_FACE);
    CountPhysicalPage(pdev);
    return result;
  }
  if (pdev->jobOptions.forcedDriverCopies || emitBlank) {
    // A blank back face from the current source.
    LONG color = 0;
    BYTE source = 0, size = 0;
    float width = 0, height = 0;
    if (InsertedSheetColorCode(pdev, &color) != 0 ||
        LookupMediaSource(pdev, pdev->jobState.mediaSource, &source) != 0 ||
        MediaSizeForBeginPage(pdev, &pdev->layout.media, &size, &width, &height) != 0)
      return -1;
    result = EmitBeginPageNow(pdev, color, source, size, width, height);
    result = Combine(result, PxlEndPage(pdev, 0));
  }
  LogJobEvent(pdev, JOB_EVENT_SKIP_BACK_FACE);
  CountPhysicalPage(pdev);
  return result;
}

int NeedsBlankBackFace(Pdev* pdev, int kind) {
  if (pdev->jobOptions.duplex != 2) return 0;
  if (kind == 2) return IsMediaSelectionValid(pdev, &pdev->layout.media, pdev->jobOptions.firstPageSource) ? 1 : 0;
  if (pdev->jobState.sheetFaces != 1 || pdev->jobOptions.booklet ||
      !IsMediaSelectionValid(pdev, &pdev->layout.media, pdev->jobState.mediaSource))
    return 0;
  if (pdev->jobOptions.forcedDriverCopies) return 1;
  return kind == 1 ? (pdev->jobOptions.driverCollation ? 1 : 0) : 0;
}

int JobResetGraphicsState(Pdev* pdev, BOOL force) {
  TransformTracker* tracker = Tracker(pdev);
  if (!tracker) return -1;
  const JobOptions& o = pdev->jobOptions;
  if (force || o.resetGraphicsPerPage) {
    ResetGsCache(tracker);
    SetTransformTrackerModes(tracker, 1, o.poster || o.booklet || o.forcedDriverCopies ? 1 : 0);
  }
  return ResetTransformTracker(tracker) == 0 ? 0 : -1;
}

// ---- Queries and counters ----------------------------------------------------------------------

bool IsJobHeaderWritten(Pdev* pdev) {
  const DWORD both = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN;
  return (Flags(pdev) & both) == both;
}

bool IsStampDrawing(Pdev* pdev) {
  return pdev->jobState.stampPass && (pdev->jobOptions.stampInFront || pdev->jobOptions.stampBehind);
}

bool IsOverlayDrawingInFront(Pdev* pdev) {
  if (!pdev->jobState.stampPass) return pdev->jobState.annotationPass != 0;
  if (!pdev->jobOptions.stampInFront && !pdev->jobOptions.stampBehind) return false;
  if (pdev->jobState.annotationPass) return true;
  return pdev->jobOptions.stampInFront != 0;
}

bool IsStampScreened(Pdev* pdev) {
  return IsStampDrawing(pdev) && pdev->jobOptions.stampScreened != 0;
}

int SetOverlayDrawingMode(Pdev* pdev, BOOL stamp, BOOL annotation) {
  const DWORD needed = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
  if ((Flags(pdev) & needed) != needed) return -1;
  int result = 0;
  if (stamp) {
    pdev->jobState.stampPass = 1;
    if (!pdev->jobOptions.stampInFront && !pdev->jobOptions.stampBehind) result = -1;
  } else {
    pdev->jobState.stampPass = 0;
  }
  pdev->jobState.annotationPass = annotation ? 1 : 0;
  return result;
}

int SetColorMode(Pdev* pdev, DWORD mode) {
  if (mode > 3) return -1;
  pdev->jobState.pageColorMode = mode;
  return 0;
}

bool IsPageColorDecided(Pdev* pdev) {
  const DWORD open = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
  return !((Flags(pdev) & open) == open && pdev->jobState.pageColorMode == 0);
}

bool IsPageColorOpenWithoutDetection(Pdev* pdev) {
  if (IsPageColorDecided(pdev)) return false;
  return !SheetSetUp(pdev) || !pdev->jobOptions.automaticColor;
}

int MarkPageColor(Pdev* pdev) {
  if (IsPageColorDecided(pdev) || !SheetSetUp(pdev)) return -1;
  pdev->jobState.pageColorMode = 2;
  return 0;
}

int JobResetGraphicsStateIfSet(Pdev* pdev, BOOL force) {
  if (!pdev) return -1;
  return JobResetGraphicsState(pdev, force);
}

int CopySixValues(const DWORD* source, DWORD* destination) {
  if (!source || !destination) return -1;
  std::memcpy(destination, source, 6 * sizeof(DWORD));
  return 0;
}

int PdevNullCheck(const Pdev* pdev) { return pdev ? 0 : -1; }

// The logical pages one sheet takes: the cells of an N-up sheet; one for
// posters and booklets, whose pages are recorded one by one.
WORD CellsPerSheet(Pdev* pdev) { return LayoutCellsPerSheet(&pdev->layout, &pdev->jobOptions); }

int CountLogicalPage(Pdev* pdev) {
  JobState& s = pdev->jobState;
  ++s.pagesEnded;
  ++s.cellsUsed;
  return s.cellsUsed >= CellsPerSheet(pdev) ? 1 : 0;
}

int CountPhysicalPage(Pdev* pdev) {
  JobState& s = pdev->jobState;
  s.cellsUsed = 0;
  ++s.facesOutput;
  ++s.sheetFaces;
  if (s.sheetFaces >= pdev->jobOptions.duplex) {
    ++s.sheetsCompleted;
    s.sheetFaces = 0;
  }
  return 1;
}

int ResetPageCounters(Pdev* pdev) {
  JobState& s = pdev->jobState;
  s.sheetsCompleted = s.facesOutput = s.pagesEnded = s.cellsUsed = s.sheetFaces = 0;
  s.mediaSource = s.beginPageSource = 0;
  s.beginPageColor = 0;
  s.pageHasContent = 0;
  return 0;
}
