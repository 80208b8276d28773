// The frame of the job stream: PJL header, stream header, session, pages,
// log comments, session end and PJL trailer.
#include "stream-framing.h"

#include "controller/job-controller.h"
#include "escapes/escapes.h"
#include "fax/fax-job.h"
#include "framing/pjl-trailer.h"
#include "imposition/layout-geometry.h"
#include "output/output-channel.h"
#include "page-media.h"
#include "store/work-file.h"
#include "transform-tracker.h"

#include <kemaro/drvcore/job-owner-block.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/pjl-header.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/spooler-info.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr WORD kResolutionX = 20;
constexpr WORD kResolutionY = 21;
constexpr WORD kDeviceLevel = 8205;
constexpr WORD kErrorReportBit = 1336;
constexpr WORD kOwnerBlockBit = 8201;
constexpr WORD kOwnerBlockBit2 = 1321;
// The stream header prints the lower three bytes of a level, so these two limits appear there as
// 0.0.0 and 1.0.0.
constexpr DWORD kLevelLow = 0x2000000;
constexpr DWORD kLevelHigh = 0x2010000;
constexpr BYTE kCustomSize = 'Q';
constexpr int kLogTextBytes = 261;

// Both halves of a result: the first failure.
int Combine(int a, int b) { return a != 0 ? a : b; }

DWORD StreamLevel(Pdev* pdev) {
  const LONGLONG level = GetPdevEffective(pdev, kDeviceLevel);
  // A negative setting becomes 0 before the cast, otherwise it would turn into a huge unsigned
  // level and clamp to the top. So -1 gives 0x2000000, and 0x2020000 gives 0x2010000.
  return std::clamp(static_cast<DWORD>(level < 0 ? 0 : level), kLevelLow, kLevelHigh);
}

// A wide text in the ANSI code page, at most `limit` bytes.
std::string Ansi(LPCWSTR text, int limit) {
  if (!text || !*text) return {};
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), needed, nullptr, nullptr);
  // The length -1 made the conversion count and write the terminator too; this drops it, so that
  // the limit applies to the text alone and later joins have no zero in the middle.
  narrow.resize(std::strlen(narrow.c_str()));
  if (static_cast<int>(narrow.size()) > limit) narrow.resize(static_cast<size_t>(limit));
  return narrow;
}

// A comment carries a text in double quotes: a double quote or a control
// character of a document or port name must not change its shape.
void CleanCommentText(std::string& text) {
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') c = ' ';
  }
}

std::u16string PortNameOf(HANDLE printer) {
  auto* info = reinterpret_cast<PRINTER_INFO_5W*>(GetPrinterInfo(printer, 5));
  if (!info) return {};
  // The port name lies inside the block returned by `GetPrinterInfo`, so it is copied into the
  // string before the block is freed.
  std::u16string port = info->pPortName ? info->pPortName : u"";
  GlobalFree(info);
  return port;
}

// All of the given bits must be set. A page being recorded without, say, `RECORDING_END_PAGE`
// therefore has its EndPage written directly.
bool Recording(Pdev* pdev, WORD bits) { return (pdev->jobState.recording & bits) == bits; }

// Writes the bytes of a block raw and frees it.
int WriteBlock(Pdev* pdev, BYTE* block, int length) {
  // `length` may be a negative status straight from one of the PJL writers: nothing is written
  // then, but the block is still freed. Ownership passes to this function in every case, so a
  // caller must not free the block after the call, whatever the result.
  int result = length < 0 ? -1 : PxlPutBytes(pdev, static_cast<DWORD>(length), block);
  HeapFree(pdev->heap, 0, block);
  return result == 0 ? 0 : -1;
}

// Builds the PJL header in one heap block sized by `PjlHeaderLength` and hands it to `WriteBlock`.
// Each failure before that point has to free the block itself.
int BuildHeader(Pdev* pdev, int headerIndex) {
  const int bound = PjlHeaderLength(pdev->modelStream, pdev->partnerStream);
  if (bound < 0) return -1;
  const DWORD capacity = static_cast<DWORD>(bound) + 1;
  auto* block = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, capacity));
  if (!block) return -1;

  JobControl* control = PdevJobControl(pdev);
  WCHAR user[JOB_OWNER_NAME_CHARS + 1] = {};
  // Without an owner name no header is written, and the job start fails with it.
  if (GetJobOwnerName(pdev->jobOptions.printer, control->jobId.jobId, user) != 0) {
    HeapFree(pdev->heap, 0, block);
    return -1;
  }
  auto* snapshot = reinterpret_cast<PDEVMODEW>(pdev->settingsSnapshot);
  // Both settings must be exactly 1 for an owner block to be built; otherwise the companion handle
  // keeps its earlier value.
  if (GetEffectiveSetting(snapshot, pdev->printerData, kOwnerBlockBit) == 1 &&
      GetEffectiveSetting(snapshot, pdev->printerData, kOwnerBlockBit2) == 1) {
    ModelHandle* model = ModelHandleFromStreams(pdev->modelStream, pdev->partnerStream);
    JobOwnerContext owner{};
    owner.resourceModule = GetResourceModule();
    owner.stringSet = JOB_OWNER_STRINGS_RENDERER;
    owner.hPrinter = pdev->jobOptions.printer;
    owner.model = model;
    owner.settings = snapshot;
    owner.printerData = pdev->printerData;
    owner.faxFlag = static_cast<WORD>(pdev->jobValues.jobControl);
    owner.userName = user;
    owner.documentName = pdev->jobOptions.documentName;
    // The handle is kept beside the spooler job id, in the pair that `StoreSpoolerJobId` resets.
    // The model handle was made for this call alone and is released right after it.
    control->jobId.companion = static_cast<DWORD>(BuildJobOwnerBlock(&owner, pdev));
    if (model) ModelHandleFree(model);
  }

  JobHeaderContext context{};
  context.settings = snapshot;
  context.printerData = pdev->printerData;
  context.documentName = pdev->jobOptions.documentName;
  context.tjclOn = 1;
  context.printer = pdev->jobOptions.printer;
  context.bookletSheets = 0;
  // A fax job's header names its destinations: all of them, or the one of
  // this header when each destination gets a job of its own.
  FaxDestinationRange range{};
  const FaxJobState* fax = PdevFaxState(pdev);
  if (pdev->jobValues.jobControl && fax->record && fax->recordCount > 0) {
    // The smaller of the two counts is taken, so the range cannot name a record beyond either of
    // them.
    const DWORD count = fax->count < fax->recordCount ? fax->count : fax->recordCount;
    if (count > 0) {
      const DWORD index = headerIndex > 0 ? static_cast<DWORD>(headerIndex) : 0;
      range.record = fax->record;
      // With three destinations, a job per destination and header index 2, the range is 2 to 2;
      // with one job for all it is 0 to 2.
      range.first = static_cast<WORD>(fax->perDestination ? index : 0);
      range.last = static_cast<WORD>(fax->perDestination ? index : count - 1);
      // An index past the last destination leaves `faxRange` null, and the header is built without
      // a range. The context keeps the address of `range`, which is why that variable is declared
      // outside this block: it must live until `BuildPjlHeader` returns.
      if (range.first < count) context.faxRange = &range;
    }
  }
  const int length = BuildPjlHeader(pdev->modelStream, pdev->partnerStream, &context, block, capacity);
  if (length < 0) {
    HeapFree(pdev->heap, 0, block);
    return -1;
  }
  return WriteBlock(pdev, block, length);
}

int WriteTrailer(Pdev* pdev) {
  if (pdev->jobOptions.capability40000) {
    // The exit sequence and the EOJ line go out as two writes.
    int length = PjlUelLength();
    auto* uel = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(length) + 1));
    if (!uel) return -1;
    // The writer fills the block while the arguments are evaluated, then `WriteBlock` sends and
    // frees it. If the UEL fails, the EOJ line is not attempted.
    if (WriteBlock(pdev, uel, WritePjlUel(uel, static_cast<DWORD>(length) + 1)) != 0) return -1;
    length = PjlEojLength(pdev->modelStream);
    auto* eoj = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(length) + 1));
    if (!eoj) return -1;
    return WriteBlock(pdev, eoj, WritePjlEoj(pdev->modelStream, eoj, static_cast<DWORD>(length) + 1));
  }
  const int length = PjlTrailerLength(pdev->modelStream);
  if (length < 0) return -1;
  auto* block = static_cast<BYTE*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(length) + 1));
  if (!block) return -1;
  // The block is one byte larger than the bound, and the writer is told the same size. Allocation
  // and capacity have to change together.
  return WriteBlock(pdev, block, WritePjlTrailer(pdev->modelStream, block, static_cast<DWORD>(length) + 1));
}

// The tracker may be null; the code that applies or remembers a transform checks for it.
TransformTracker* Tracker(Pdev* pdev) { return static_cast<TransformTracker*>(pdev->transformTracker); }

}  // namespace

std::string StreamHeaderText(DWORD level, DWORD osMajor, DWORD osMinor) {
  level = std::clamp(level, kLevelLow, kLevelHigh);
  char first[64];
  std::snprintf(first, sizeof first, ") HP-PCL XL;2;1;QVKPL2-%d.%d.%d,", static_cast<int>((level >> 16) & 0xFF),
                static_cast<int>((level >> 8) & 0xFF), static_cast<int>(level & 0xFF));
  char second[96];
  std::snprintf(second, sizeof second, "%s%x.%x,%s%d.%d.%d.%d%c", "WINNT-", static_cast<unsigned>(osMajor),
                static_cast<unsigned>(osMinor), "KPL2DRV-", 1, 0, 16, 0, 10);
  return std::string(first) + second;
}

// The order is that of the stream: PJL, stream header, session with its data source, then the
// first log comment. The first failure stops the rest, so later parts do not follow a broken
// start. The log text is empty because the date and the names are its content.
int EmitJobHeader(Pdev* pdev, int headerIndex) {
  int result = EmitPjlHeaderOrTrailer(pdev, TRUE, headerIndex);
  if (result != 0) return result;
  if ((result = EmitStreamHeader(pdev)) != 0) return result;
  if ((result = EmitBeginSession(pdev)) != 0) return result;
  return EmitStreamLog(pdev, u"", STREAM_LOG_DATE_AND_NAMES);
}

int EmitPjlHeaderOrTrailer(Pdev* pdev, BOOL header, int headerIndex) {
  if (!pdev) return -1;
  if (header) {
    // The user-interface library's ready header for this copy or fax
    // destination (escape 0x5025) is written as it is.
    const BYTE* bytes = nullptr;
    DWORD length = 0;
    // A negative index must skip the lookup, since the cast would turn it into a very large one.
    // The entry's bytes are sent without being freed here, unlike the block of `BuildHeader`.
    if (headerIndex >= 0 && GetJobHeaderEntry(pdev, static_cast<DWORD>(headerIndex), &bytes, &length, nullptr))
      return PxlPutBytes(pdev, length, bytes) == 0 ? 0 : -1;
    return BuildHeader(pdev, headerIndex);
  }
  return WriteTrailer(pdev);
}

int EmitStreamHeader(Pdev* pdev) {
  OSVERSIONINFOW version{};
  // `GetVersionExW` fails unless the size is set first. On a failure the header reports 5.0.
  version.dwOSVersionInfoSize = sizeof version;
  DWORD major = 5, minor = 0;
  if (GetVersionExW(&version)) {
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
  }
  const std::string text = StreamHeaderText(StreamLevel(pdev), major, minor);
  // The two pieces are written one after the other; the first failure stops.
  const size_t comma = text.find(',') + 1;
  if (PxlPutBytes(pdev, static_cast<DWORD>(comma), text.data()) != 0) return -1;
  return PxlPutBytes(pdev, static_cast<DWORD>(text.size() - comma), text.data() + comma) == 0 ? 0 : -1;
}

int EmitBeginSession(Pdev* pdev) {
  const WORD x = static_cast<WORD>(GetPdevSettingShort(pdev, kResolutionX));
  const WORD y = static_cast<WORD>(GetPdevSettingShort(pdev, kResolutionY));
  // Only the exact value 1 turns error reporting on; any other setting sends 0.
  const BYTE errorReport = GetPdevEffective(pdev, kErrorReportBit) == 1 ? 3 : 0;
  const int session = PxlBeginSession(pdev, x, y, 0, errorReport);
  // The data source is opened even when the session failed; the session's error is then the one
  // returned.
  const int source = PxlOpenDataSource(pdev, 0, 1);
  return Combine(session, source);
}

// Closes in the reverse order of `EmitBeginSession`: the data source lies inside the session. Both
// operators are attempted, and the first error is reported.
int EmitEndSession(Pdev* pdev) {
  const int source = PxlCloseDataSource(pdev);
  const int session = PxlEndSession(pdev);
  return Combine(source, session);
}

int EmitJobTrailer(Pdev* pdev) {
  // The log comment has to come while the session is still open. Its result is dropped, so a
  // failed log line does not fail the job.
  LogJobEvent(pdev, JOB_EVENT_END_JOB);
  const int session = EmitEndSession(pdev);
  // The trailer is attempted even if closing the session failed, so that the device still gets the
  // UEL that ends the job.
  const int trailer = EmitPjlHeaderOrTrailer(pdev, FALSE, 0);
  return Combine(session, trailer);
}

int EmitStreamLog(Pdev* pdev, LPCWSTR text, DWORD flags) {
  if (!pdev) return -1;
  JobControl* control = PdevJobControl(pdev);
  // The clock is set before the elapsed time is taken, so a call with both flags logs about 0 ms.
  // With a null text the call can start the clock and write nothing.
  if (flags & STREAM_LOG_START_CLOCK) control->logClock = GetTickCount();
  if (!text) return 0;
  std::string stamp, names, elapsed;
  if (flags & STREAM_LOG_DATE_AND_NAMES) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    stamp = buffer;
    names = "[" + Ansi(pdev->jobOptions.documentName, kLogTextBytes) + "][" +
            Ansi(PortNameOf(pdev->jobOptions.printer).c_str(), kLogTextBytes) + "]";
    // The document and port names are each limited already; this limits the two together. A
    // document name of 261 bytes leaves "[" and its first 260 bytes, and the port name drops out.
    if (static_cast<int>(names.size()) > kLogTextBytes) names.resize(kLogTextBytes);
  }
  if (flags & STREAM_LOG_ELAPSED) {
    char buffer[32];
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    std::snprintf(buffer, sizeof buffer, "[%ldms]", static_cast<long>(GetTickCount() - control->logClock));
    elapsed = buffer;
  }
  std::string message = Ansi(text, kLogTextBytes);
  // Only the parts that carry outside text are cleaned; the stamp and the elapsed time are made of
  // digits and fixed characters. This must come before the outer quotes are added, which would
  // otherwise be blanked too.
  CleanCommentText(names);
  CleanCommentText(message);
  const std::string comment = "\"" + stamp + names + elapsed + message + "\"";
  return PxlComment(pdev, comment.c_str()) == 0 ? 0 : -1;
}

// Maps an event to its fixed text and logs it with the time since the clock was last started. An
// unknown event writes nothing and returns -1.
int LogJobEvent(Pdev* pdev, int event) {
  LPCWSTR text = nullptr;
  switch (event) {
    case JOB_EVENT_START_PAGE: text = u"StartPage"; break;
    case JOB_EVENT_END_PHYSICAL: text = u"EndPage of Physical"; break;
    case JOB_EVENT_END_LOGICAL: text = u"EndPage of Logical"; break;
    case JOB_EVENT_END_JOB: text = u"EndJob"; break;
    case JOB_EVENT_END_WITHOUT_END_PAGE: text = u"EndJob without EndPage"; break;
    case JOB_EVENT_END_WITH_LEFT_NUP: text = u"EndJob with left Nup"; break;
    case JOB_EVENT_SKIP_BACK_FACE: text = u"skip backface of duplex"; break;
    default: return -1;
  }
  return EmitStreamLog(pdev, text, STREAM_LOG_ELAPSED);
}

int EmitPageBegin(Pdev* pdev) {
  if (!(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN)) return -1;
  // The result is ignored: a missing orientation comment does not stop the page.
  if (pdev->jobOptions.orientationComment) PxlComment(pdev, "InformOrientation");
  LONG color = 0;
  BYTE source = 0, size = 0;
  float width = 0, height = 0;
  // Colour, source and size are all settled before BeginPage is written or recorded, so a failed
  // lookup leaves no page open. The tests stop at the first failure.
  if (PageColorCode(pdev, &color) != 0 || LookupMediaSource(pdev, pdev->jobState.mediaSource, &source) != 0 ||
      MediaSizeForBeginPage(pdev, &pdev->layout.media, &size, &width, &height) != 0)
    return -1;
  return EmitOrRecordBeginPage(pdev, color, source, size, width, height);
}

int EmitOrRecordBeginPage(Pdev* pdev, LONG colorCode, BYTE mediaSource, BYTE mediaSize, float customWidth,
                          float customHeight) {
  if (!(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN)) return -1;
  if (Recording(pdev, RECORDING_ACTIVE | RECORDING_PAGE | RECORDING_BEGIN_PAGE)) {
    BeginPageRecord record{};
    // The cast keeps the low byte of the colour code, which includes the four bits that
    // `EmitBeginPageNow` looks at.
    record.colorKind = static_cast<BYTE>(colorCode);
    record.mediaSource = mediaSource;
    record.mediaSize = mediaSize;
    record.customWidth = customWidth;
    record.customHeight = customHeight;
    std::memcpy(record.outputMedia, &pdev->layout.media, sizeof record.outputMedia);
    record.mediaSourceInUse = pdev->jobState.beginPageSource;
    record.beginPageColor = static_cast<LONG>(pdev->jobState.beginPageColor);
    OutputChannel* channel = PdevOutputChannel(pdev);
    const int stored = PageStoreWriteRecord(channel, PAGE_RECORD_BEGIN_PAGE, sizeof record, &record);
    // A page the replay places with its own transforms keeps its state
    // apart; a face recorded only until its colour is known is written as
    // it would have been.
    return Combine(stored, Recording(pdev, RECORDING_TRANSFORM) ? PxlPushGS(pdev) : 0);
  }
  return EmitBeginPageNow(pdev, colorCode, mediaSource, mediaSize, customWidth, customHeight);
}

int EmitBeginPageNow(Pdev* pdev, LONG colorCode, BYTE mediaSource, BYTE mediaSize, float customWidth,
                     float customHeight) {
  int comment = 0;
  // Only the low four bits choose the comment: 1 is sent as 1, 2 as 3, and other values get no
  // comment. A code of 0x12 therefore sends 3. The comment goes ahead of BeginPage, and the page
  // is begun even if the comment fails.
  if ((colorCode & 0xF) == 1)
    comment = PxlCommentPageColor(pdev, 1);
  else if ((colorCode & 0xF) == 2)
    comment = PxlCommentPageColor(pdev, 3);
  DWORD width = 0, height = 0;
  WORD size = mediaSize;
  // For a custom size the bits of the floats are carried unchanged in DWORDs, not converted to
  // whole numbers: 8.5 travels as 0x41080000. The size code is marked absent so that the
  // dimensions take its place; for the other sizes both dimensions stay 0.
  if (mediaSize == kCustomSize) {
    std::memcpy(&width, &customWidth, sizeof width);
    std::memcpy(&height, &customHeight, sizeof height);
    size = kPxlAbsent;
  }
  const int page = PxlBeginPage(pdev, 0, mediaSource, size, width, height, 1, nullptr, kPxlAbsent, kPxlAbsent,
                                kPxlAbsent, kPxlAbsent);
  return Combine(comment, page);
}

int EmitOrRecordEndPage(Pdev* pdev) {
  if (!(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN)) return -1;
  if (Recording(pdev, RECORDING_ACTIVE | RECORDING_PAGE | RECORDING_END_PAGE)) {
    // The graphics state saved at the start of a page recorded with its transforms is restored
    // here, ahead of the end record, so that the pop still belongs to the page.
    const int pop = PxlPopGS(pdev);
    return Combine(pop, PageStoreWriteRecord(PdevOutputChannel(pdev), PAGE_RECORD_END_PAGE, 0, nullptr));
  }
  return PxlEndPage(pdev, 0);
}

// A sheet mark exists only in the page store. When it is not being recorded, nothing is written
// and the answer is 0; before the job header it is an error.
int RecordSheetMark(Pdev* pdev) {
  if (!(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN)) return -1;
  if (Recording(pdev, RECORDING_ACTIVE | RECORDING_PAGE | RECORDING_SHEET_MARK))
    return PageStoreWriteRecord(PdevOutputChannel(pdev), PAGE_RECORD_SHEET_MARK, 0, nullptr);
  return 0;
}

int EmitOrRecordPageTransform(Pdev* pdev, const PageTransform* transform) {
  const DWORD needed = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
  // Unlike the page functions, this answers 0 when the job or the sheet is not set up yet: the
  // transform is skipped, not treated as an error.
  if ((pdev->jobState.jobFlags & needed) != needed) return 0;
  TransformTracker* tracker = Tracker(pdev);
  if (Recording(pdev, RECORDING_ACTIVE | RECORDING_PAGE | RECORDING_TRANSFORM)) {
    // A null transform is recorded as the identity but leaves the tracker alone. When written
    // directly, a null transform does nothing.
    PageTransform body = transform ? *transform : PageTransform{1, 0, 0, 1, 0, 0};
    PageStoreWriteRecord(PdevOutputChannel(pdev), PAGE_RECORD_TRANSFORM, sizeof body, &body);
    // While recording, the tracker is told of the transform without applying it, because the
    // stored record already carries it; on the direct path `ApplyTransformIfChanged` handles it.
    if (transform && tracker) RememberTransform(tracker, transform);
  } else if (transform && tracker) {
    ApplyTransformIfChanged(tracker, transform);
  }
  return 0;
}

int ApplyLogicalPageTransform(Pdev* pdev) {
  // The logical page's place on the sheet: its cell, face, scale and shifts.
  // A page recorded with its transforms (a booklet page) keeps its own
  // coordinates: the replay places it.
  PageTransform transform{1, 0, 0, 1, 0, 0};
  // The transform is computed only for a page that is not recorded with its transforms and whose
  // layout settings have been read. In the other cases the identity goes on to
  // `EmitOrRecordPageTransform`.
  if (!Recording(pdev, RECORDING_ACTIVE | RECORDING_PAGE | RECORDING_TRANSFORM) &&
      GetLayoutSettings(&pdev->layout)->read && CurrentLogicalPageTransform(pdev, &transform) != 0)
    return -1;
  return EmitOrRecordPageTransform(pdev, &transform);
}

int EmitJobOptionComment(Pdev* pdev) {
  const DWORD a = pdev->jobOptions.jobCommentValues[0];
  const DWORD b = pdev->jobOptions.jobCommentValues[1];
  // All ones in either value means that it was not set. Leaving the comment out then counts as
  // success.
  if (a == 0xFFFFFFFFu || b == 0xFFFFFFFFu) return 0;
  return PxlCommentJobOption(pdev, static_cast<BYTE>(a), static_cast<BYTE>(b));
}

// Writes straight to the stream without looking at the recording bits, unlike
// `EmitOrRecordEndPage`. The page is ended even if the comment fails.
int EmitEndPageWithCc(Pdev* pdev) {
  const int comment = PxlCommentCc(pdev);
  return Combine(comment, PxlEndPage(pdev, 0));
}

bool IsDeviceLevelAtLeast(Pdev* pdev, DWORD level) {
  const LONGLONG value = GetPdevEffective(pdev, kDeviceLevel);
  // Compares the setting as it is, without the clamping of `StreamLevel`. A negative value means
  // no level is known and fails the test even for level 0.
  return value >= 0 && static_cast<DWORD>(value) >= level;
}
