// The output channel at PDEV level: a job's channel from DrvStartDoc to the
// release of the document, the second raw job of a fax destination, the
// store-to-file copy and the page recording of imposed jobs.
#include <windows.h>

#include <kemaro/drvcore/module-paths.h>

#include "output/output-channel.h"

// Page-recording word (job state): 0x8000 while a recording is open, 0x0001
// while a page is being recorded, the record kinds of that page in 0x3E.
namespace {
// The two state bits lie outside kRecordKinds, so kinds can be combined with them: a page with
// kinds 0x06 gives 0x8007.
constexpr WORD kRecordingOpen = 0x8000;
constexpr WORD kRecordingPage = 0x0001;
constexpr WORD kRecordKinds = 0x3E;

// Setting ids of the store-to-file folder and file name.
constexpr WORD kSettingStoreFolder = 1829;
constexpr WORD kSettingStoreName = 338;

// A file name is one name: no folder separator, no drive, no way up.
bool IsPlainFileName(LPCWSTR name) {
  if (!name || !name[0]) return false;
  for (LPCWSTR p = name; *p; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':' || *p == u'\u00A5') return false;
    // Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes. Reading p[1]
    // stays in bounds because p[0] is not the terminator.
    if (p[0] == u'.' && p[1] == u'.') return false;
  }
  return true;
}

size_t Length(LPCWSTR text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}
}  // namespace

OutputChannel* PdevOutputChannel(Pdev* pdev) {
  return pdev ? static_cast<OutputChannel*>(pdev->outputChannel) : nullptr;
}

int OutputOpenForJob(Pdev* pdev) {
  if (!pdev) return -1;
  pdev->jobState.recording = 0;
  OutputChannel* channel = OutputCreate(GetResourceModule());
  // The pointer is stored before OutputReset runs, so if that fails the channel is still attached
  // and OutputCloseForJob can free it.
  pdev->outputChannel = channel;
  if (!channel) return -1;
  return OutputReset(channel);
}

int OutputCloseForJob(Pdev* pdev) {
  if (!pdev) return -1;
  pdev->jobState.recording = 0;
  OutputDestroy(PdevOutputChannel(pdev));
  // Cleared so that later calls find no channel instead of a freed one. OutputDestroy accepts
  // null, so closing twice does no harm.
  pdev->outputChannel = nullptr;
  return 0;
}

int OutputStartJob(Pdev* pdev, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName, ULONGLONG value) {
  if (!pdev) return -1;
  pdev->jobState.recording = 0;
  return OutputAttachPrinter(PdevOutputChannel(pdev), printer, outputName, documentName, value);
}

int OutputEndJob(Pdev* pdev, BOOL success) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  int result = 0;
  // Closing comes before the failure test because it flushes, and that flush may be the first
  // write to fail. If the printer is already unbound, only the remembered failure decides the
  // result.
  if (OutputHasPrinter(channel)) result = OutputCloseSpooler(channel, success);
  // Bytes lost on the way fail the job, also when they were only flushed now.
  if (OutputWriteFailed(channel)) result = -1;
  return result;
}

int OutputWriteIfOpen(Pdev* pdev, DWORD length, const void* bytes) {
  // Before the header is written the bytes are dropped and 0 is returned, so a result of 0 does
  // not prove that anything was sent.
  if (!pdev || !(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN)) return 0;
  return OutputWrite(PdevOutputChannel(pdev), length, bytes) < 0 ? -1 : 0;
}

int OutputOpenSecondJob(Pdev* pdev, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                        ULONGLONG value) {
  return OutputAttachSecondJob(PdevOutputChannel(pdev), printer, outputName, documentName, value);
}

int OutputCloseJobByKind(Pdev* pdev, BOOL success) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  // The destination tells who owns the handle. If it is the PDEV's printer it is GDI's and is only
  // unbound; otherwise the channel opened the job itself and must end or abort it.
  if (channel->destination == pdev->printer) return OutputCloseSpooler(channel, success);
  return OutputCloseSecondJob(channel, success);
}

int OutputCloseFile(Pdev* pdev) {
  // The result is not passed on. A write that lost bytes stays remembered in the channel until it
  // is bound again, and OutputEndJob reports it.
  OutputFileStop(PdevOutputChannel(pdev));
  return 0;
}

int OutputOpenStoreFile(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  LPCWSTR folder = GetPdevSettingString(pdev, kSettingStoreFolder);
  LPCWSTR name = GetPdevSettingString(pdev, kSettingStoreName);
  // The name is joined to the folder: one that leads elsewhere is refused.
  if (!folder || !IsPlainFileName(name)) return -1;
  int made = CreateDirectoryPath(channel->resourceModule, folder);
  // Cancel fails the call. OK after a folder failure returns 0 without opening a file, so the job
  // goes on to the printer alone.
  if (made == -2) return -1;
  if (made == -1) return 0;
  size_t folderLength = Length(folder);
  WCHAR path[MAX_PATH * 2] = {};
  // Leaves room for a separator and the terminator: a folder of 258 characters is accepted, one of
  // 259 is refused.
  if (folderLength + 2 > MAX_PATH) return -1;
  lstrcpynW(path, folder, MAX_PATH);
  // The test for an empty folder comes first so that path[-1] is never read.
  if (folderLength == 0 || (path[folderLength - 1] != u'\\' && path[folderLength - 1] != u'/')) {
    path[folderLength++] = u'\\';
    path[folderLength] = 0;
  }
  WCHAR shortPath[MAX_PATH] = {};
  DWORD shortLength = GetShortPathNameW(path, shortPath, MAX_PATH);
  // GetShortPathNameW returns 0 on failure and the needed size when the buffer is too small. In
  // both cases the long path stays in use.
  if (shortLength > 0 && shortLength < MAX_PATH) lstrcpynW(path, shortPath, MAX_PATH);
  size_t used = Length(path);
  size_t nameLength = Length(name);
  // The 4 is the length of ".kfd", and >= keeps one place for the terminator: at most 519
  // characters fit in the 520 of path.
  if (used + nameLength + 4 >= MAX_PATH * 2) return -1;
  // lstrcpynW counts the terminator in its limit, hence the + 1 here and the 5 for the
  // four-character extension.
  lstrcpynW(path + used, name, static_cast<int>(nameLength + 1));
  lstrcpynW(path + used + nameLength, u".kfd", 5);
  // AskRetryFileWrite loads its text by this id, so it is set before the first write to the file
  // can fail.
  channel->messageId = 4;
  return OutputFileOpenAlongside(channel, path);
}

// ---- Page recording ---------------------------------------------------------

int PageRecordingBegin(Pdev* pdev, WORD firstPage, WORD capacity) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  // Any nonzero recording word refuses the call, so recordings cannot be nested.
  if (!channel || !(pdev->jobState.jobFlags & JOB_HEADER_WRITTEN) || pdev->jobState.recording != 0) return -1;
  pdev->jobState.recording = kRecordingOpen;
  channel->recordingFirstPage = firstPage;
  channel->recordingPageCount = 0;
  return PageStoreOpen(channel, firstPage, sizeof(PageEntry), capacity);
}

int PageRecordingStartPage(Pdev* pdev, WORD page, LONG colorMode, WORD kinds, DWORD a, DWORD b, DWORD c) {
  (void)a;
  (void)b;
  (void)c;
  OutputChannel* channel = PdevOutputChannel(pdev);
  // Requires exactly kRecordingOpen, so a page that was started but not ended blocks the next one.
  if (!channel || pdev->jobState.recording != kRecordingOpen) return -1;
  if (kinds == 0 || (kinds & ~kRecordKinds)) return -1;
  pdev->jobState.recording = static_cast<WORD>(kinds | kRecordingOpen | kRecordingPage);
  int result = 0;
  // A colour mode outside 0 to 2 makes the result -1, but the page is started all the same. The
  // recording word already shows an active page, so it still has to be ended.
  if (colorMode < 0 || colorMode > 2) result = -1;
  pdev->jobState.pageColorMode = static_cast<DWORD>(colorMode);
  if (PageStoreBeginPage(channel, page) != 0) result = -1;
  return result;
}

int PageRecordingEndPage(Pdev* pdev, WORD page) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel || (pdev->jobState.recording & (kRecordingOpen | kRecordingPage)) != (kRecordingOpen | kRecordingPage))
    return -1;
  int result = 0;
  PageEntry entry = {};
  // The entry is read, changed in one field and written back, so the media and value stored by
  // PageStoreSetPageMedia are kept.
  if (PageStoreGetPageInfo(channel, page, sizeof entry, &entry) == 0) {
    entry.colorMode = pdev->jobState.pageColorMode;
    if (PageStoreSetPageInfo(channel, page, sizeof entry, &entry) != 0) result = -1;
  } else {
    result = -1;
  }
  // The page is ended even if its entry could not be updated, so the recording can go on to
  // another page.
  if (PageStoreEndPage(channel) != 0) result = -1;
  // Clears the page bit and the record kinds together: 0x8007 becomes 0x8000, the state
  // PageRecordingStartPage and PageRecordingEnd require.
  pdev->jobState.recording &= static_cast<WORD>(~0x3F);
  // With the low six bits gone, this catches a lost open bit or stray bits between 0x0040 and
  // 0x4000.
  if (pdev->jobState.recording < kRecordingOpen || pdev->jobState.recording > 0x803F) result = -1;
  ++channel->recordingPageCount;
  return result;
}

int PageRecordingEndPageIfActive(Pdev* pdev, WORD page) {
  // With no page active this is a successful no-op, so callers need not know whether one was
  // started.
  if (!pdev || !(pdev->jobState.recording & kRecordingPage)) return 0;
  return PageRecordingEndPage(pdev, page);
}

int PageRecordingEnd(Pdev* pdev) {
  if (!pdev || pdev->jobState.recording == 0) return 0;
  // An active page has to be ended first. With no recording open, the line above has already
  // returned 0.
  if (pdev->jobState.recording != kRecordingOpen) return -1;
  int result = PageStoreClose(PdevOutputChannel(pdev));
  // Cleared even if closing the store failed, so a new recording is not blocked by the old one.
  pdev->jobState.recording = 0;
  return result;
}

int PageStoreSetPageMedia(Pdev* pdev, const OutputMedia* media, DWORD value, WORD page) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel || !media) return -1;
  PageEntry entry = {};
  // Reading the entry first keeps its colour usage and colour mode, which a fresh zeroed entry
  // would erase.
  if (PageStoreGetPageInfo(channel, page, sizeof entry, &entry) != 0) return -1;
  entry.media = *media;
  entry.value = value;
  return PageStoreSetPageInfo(channel, page, sizeof entry, &entry);
}

int PageStoreGetPageMedia(Pdev* pdev, OutputMedia* media, DWORD* value, WORD page) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  PageEntry entry = {};
  if (PageStoreGetPageInfo(channel, page, sizeof entry, &entry) != 0) return -1;
  // Either output pointer may be null if the caller needs only the other value. On failure neither
  // is written.
  if (media) *media = entry.media;
  if (value) *value = entry.value;
  return 0;
}
