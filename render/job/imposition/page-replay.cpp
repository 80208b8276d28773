// Imposition control and page replay.
#include "imposition/page-replay.h"

#include "controller/job-controller.h"
#include "framing/stream-framing.h"
#include "imposition/layout-geometry.h"
#include "output/output-channel.h"
#include "page-media.h"
#include "store/work-file.h"
#include "transform-tracker.h"

#include <cstring>

namespace {

// Records the faces of a job in the page store and writes them out later, in another order, scaled
// onto other sheets or with a colour known only at the end. ImpositionStartSheet and
// ImpositionEndSheet choose a mode from the job options. Colour faces and posters without driver
// copies are replayed as soon as they end, while driver copies and most booklets wait for
// ImpositionEndDocument. Replays go through ReplayPage, which settles the colour, to
// ReplayRecordedPage, which walks the stored data. The recording bits in jobState and the
// channel's first page and page count tie the steps together, so each start needs its matching
// end.
constexpr DWORD kReplayChunk = 1024;
constexpr DWORD kEndPageCcLevel = 0x1020000;
constexpr DWORD kSecondInsertedLevel = 0x1010903;
// Handed to PageRecordingBegin for a recording that stays open over many faces; recordings of a
// single face pass 1.
constexpr WORD kRecordingCapacity = 80;
constexpr DWORD kCapBookletOrder = 0x400;
constexpr WORD kLevel = 8205;

TransformTracker* Tracker(Pdev* pdev) { return static_cast<TransformTracker*>(pdev->transformTracker); }
// Keeps the earlier failure. Both arguments are evaluated before the call, so a cleanup step
// written as the second one runs even when the first has failed: Combine(-1, 0) is -1.
int Combine(int a, int b) { return a != 0 ? a : b; }

bool Recording(Pdev* pdev) { return (pdev->jobState.recording & RECORDING_ACTIVE) != 0; }
// Both bits must be set: between two faces the recording is active but no page is open, and then
// this is false while Recording is true.
bool RecordingPage(Pdev* pdev) {
  return (pdev->jobState.recording & (RECORDING_ACTIVE | RECORDING_PAGE)) == (RECORDING_ACTIVE | RECORDING_PAGE);
}

// The number the next recorded face gets.
WORD NextRecordedPage(OutputChannel* channel) {
  // With first page 4 and two faces recorded, the next is 6. The start and end of a face use this
  // same sum, so the count may move only when a face is ended, not when it is started.
  return static_cast<WORD>(channel->recordingFirstPage + channel->recordingPageCount);
}

// The face being recorded.
WORD CurrentRecordedPage(OutputChannel* channel) { return NextRecordedPage(channel); }

// Booklets and posters with driver copies are left out because they have start functions of their
// own that ask for more record kinds.
bool DriverCopiesMode(const JobOptions& o) {
  return o.driverCopies && !o.booklet && !o.poster && !o.storeToFile;
}

bool PosterMode(const JobOptions& o) { return o.poster && !o.storeToFile; }

// A face of automatic colour that no other mode records: it is recorded
// from its BeginPage on and written at its end, when its colour is known
// (any page of the face that drew in colour makes it a colour face).
bool ColorRecordingMode(const JobOptions& o) {
  return o.colorMode == 0 && !o.storeToFile && !o.booklet && !PosterMode(o) && !DriverCopiesMode(o);
}

// The page's media block and landscape flag into its page entry.
int StorePageMedia(Pdev* pdev, WORD page) {
  OutputMedia media{};
  static_assert(sizeof media == sizeof pdev->layout.page, "the logical page block is a media block");
  // A bytewise copy, which holds only while both blocks have the same size and layout;
  // LayoutForPage does the reverse when the page is replayed.
  std::memcpy(&media, &pdev->layout.page, sizeof media);
  return PageStoreSetPageMedia(pdev, &media, static_cast<DWORD>(GetLayoutSettings(&pdev->layout)->pageLandscape),
                               page);
}

// The printer's level, unsigned.
DWORD PrinterLevel(Pdev* pdev) {
  // A negative value becomes 0. Cast directly, -1 would turn into 0xFFFFFFFF and pass every "at
  // least this level" test.
  const LONGLONG value = GetPdevEffective(pdev, kLevel);
  return value < 0 ? 0 : static_cast<DWORD>(value);
}

// An empty back face after a cover or inserted sheet of a duplex job, so
// that the next face starts a sheet of its own.
int EmitBlankBackFaceForCover(Pdev* pdev, WORD source) {
  if (pdev->jobOptions.duplex != 2) return 0;
  return EmitBlankPage(pdev, source);
}

// A copy of the layout whose logical page is a recorded page's block.
LayoutRecord LayoutForPage(Pdev* pdev, WORD page, bool* ok) {
  // Works on a copy, so the layout of the PDEV keeps its own logical page. When the lookup fails
  // the copy still holds that current page, so callers must test ok before using it.
  LayoutRecord copy = pdev->layout;
  OutputMedia media{};
  DWORD landscape = 0;
  *ok = PageStoreGetPageMedia(pdev, &media, &landscape, page) == 0;
  if (*ok) {
    std::memcpy(&copy.page, &media, sizeof copy.page);
    GetLayoutSettings(&copy)->pageLandscape = static_cast<LONG>(landscape);
  }
  return copy;
}

}  // namespace

// ---- Recording ---------------------------------------------------------------------------

bool ImpositionReplaysAtEnd(Pdev* pdev) {
  // False for posters without driver copies and for automatic colour faces, which are written as
  // each face ends.
  const JobOptions& o = pdev->jobOptions;
  return !o.storeToFile && (o.driverCopies || o.booklet);
}

// The order of the tests is the precedence: storing to a file wins over booklet and poster, and
// those win over plain driver copies. A job that matches no mode is not recorded and gets 0.
int ImpositionStartSheet(Pdev* pdev) {
  const JobOptions& o = pdev->jobOptions;
  // A job stored to a file records its faces as driver copies do; its
  // header and the stored face go out when the job ends.
  if (o.storeToFile) return CopiesStartPage(pdev);
  if (o.booklet) {
    int result = 0;
    // The recording is opened by the first face, and again after BookletEndPage has printed a full
    // sub-booklet and closed the previous one.
    if (!Recording(pdev)) result = BookletBeginRecording(pdev);
    return Combine(result, BookletStartPage(pdev));
  }
  if (PosterMode(o)) return PosterStartPage(pdev);
  if (DriverCopiesMode(o)) return CopiesStartPage(pdev);
  if (ColorRecordingMode(o)) return ColorStartSheet(pdev);
  return 0;
}

// Does nothing for a face that was not recorded. Driver copies are tested first, so a booklet or
// poster with copies only closes its face here and is replayed at the end of the document. The
// last line takes what remains, such as a plain job stored to a file.
int ImpositionEndSheet(Pdev* pdev) {
  if (!RecordingPage(pdev)) return 0;
  const JobOptions& o = pdev->jobOptions;
  if (o.driverCopies) return CopiesEndPage(pdev);
  if (o.booklet) return BookletEndPage(pdev);
  if (o.poster) return PosterEndPage(pdev);
  if (ColorRecordingMode(o)) return ColorEndSheet(pdev);
  return CopiesEndPage(pdev);
}

int ColorStartSheet(Pdev* pdev) {
  if (RecordingPage(pdev)) return -1;
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  // Each face has a recording of its own, written when it ends.
  if (!Recording(pdev) && PageRecordingBegin(pdev, pdev->jobState.facesOutput, 1) != 0) return -1;
  const WORD page = NextRecordedPage(channel);
  // Only the BeginPage is held back as a record, since it carries the colour that is not known
  // until the face is complete.
  if (PageRecordingStartPage(pdev, page, static_cast<LONG>(pdev->jobState.pageColorMode),
                             RECORD_BEGIN_PAGE, 0, 0, 0) != 0)
    return -1;
  return StorePageMedia(pdev, page);
}

int ColorEndSheet(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  // Taken before the face is ended, because the number is computed from the channel's running page
  // count.
  const WORD page = CurrentRecordedPage(channel);
  int result = PageRecordingEndPage(pdev, page);
  // The BeginPage goes out with the face's colour.
  if (result == 0) result = ReplayPage(pdev, page, REPLAY_BEGIN_PAGE, nullptr, REPLAY_NO_PAGE, 0, -1);
  // The recording is closed after a failed replay too; ColorStartSheet opens a new one for the
  // next face.
  return Combine(result, PageRecordingEnd(pdev));
}

int PosterStartPage(Pdev* pdev) {
  const JobOptions& o = pdev->jobOptions;
  // A poster enlarges one logical page, so it cannot be combined with a booklet or with several
  // pages per sheet.
  if (o.booklet || o.nup > 1 || RecordingPage(pdev)) return -1;
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  // With driver copies one recording holds every face; otherwise each
  // poster page has a recording of its own, replayed when it ends.
  if (!Recording(pdev) &&
      PageRecordingBegin(pdev, pdev->jobState.facesOutput, o.driverCopies ? kRecordingCapacity : 1) != 0)
    return -1;
  const WORD page = NextRecordedPage(channel);
  // Transforms are kept as records so that the replay can multiply each of them by the matrix of a
  // tile.
  const WORD mask = RECORD_KEPT | RECORD_BEGIN_PAGE | RECORD_TRANSFORM;
  if (PageRecordingStartPage(pdev, page, static_cast<LONG>(pdev->jobState.pageColorMode), mask, 0, 0, 0) != 0)
    return -1;
  return StorePageMedia(pdev, page);
}

// Reached for posters without driver copies; with them the face ends in CopiesEndPage and
// ReplayPages prints the tiles later.
int PosterEndPage(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  const WORD page = CurrentRecordedPage(channel);
  int result = PageRecordingEndPage(pdev, page);
  if (result == 0) result = ReplayPosterTiles(pdev, page);
  return Combine(result, PageRecordingEnd(pdev));
}

// Replays the same recorded page once per tile, each time with a BeginPage of its own and another
// matrix. A poster of 3 columns and 2 rows gives 6 sheets. The geometry comes from the media block
// stored with the page, not from the page the job is at now.
int ReplayPosterTiles(Pdev* pdev, WORD page) {
  TransformTracker* tracker = Tracker(pdev);
  if (!tracker) return -1;
  bool ok = false;
  const LayoutRecord layout = LayoutForPage(pdev, page, &ok);
  PosterTiles poster{};
  if (!ok || PosterSetup(&layout, &poster) != 0) return -1;
  const int tiles = poster.columns * poster.rows;
  const bool reverse = pdev->jobOptions.forcedDriverCopies != 0;
  int result = 0;
  for (int k = 0; k < tiles && result == 0; ++k) {
    PageTransform tile{};
    // In reverse, 6 tiles run from 5 (k = 0) down to 0 (k = 5).
    result = PosterTileTransform(&poster, reverse ? tiles - 1 - k : k, &tile);
    if (result == 0)
      result = ReplayPage(pdev, page, REPLAY_BEGIN_PAGE | REPLAY_TRANSFORMS, &tile, REPLAY_NO_PAGE,
                          pdev->jobOptions.colorMode, -1);
  }
  // The tracker is reset even after a failed tile, since its last transform belonged to a tile and
  // not to the page.
  return Combine(result, ResetTransformTracker(tracker) == 0 ? 0 : -1);
}

int CopiesStartPage(Pdev* pdev) {
  const JobOptions& o = pdev->jobOptions;
  // Booklets and posters are refused because they need transform records, but a job stored to a
  // file is let through with those options set, as ImpositionStartSheet sends it here first.
  if (((o.booklet || o.poster) && !o.storeToFile) || RecordingPage(pdev)) return -1;
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  // One recording holds every face of the job.
  if (!Recording(pdev) && PageRecordingBegin(pdev, pdev->jobState.facesOutput, kRecordingCapacity) != 0) return -1;
  const WORD page = NextRecordedPage(channel);
  // A face of automatic colour keeps its BeginPage as a record: the replay
  // writes it with the colour the face turned out to have.
  const WORD kinds = o.colorMode == 0 ? RECORD_KEPT | RECORD_BEGIN_PAGE : RECORD_KEPT;
  if (PageRecordingStartPage(pdev, page, static_cast<LONG>(pdev->jobState.pageColorMode), kinds, 0, 0, 0) != 0)
    return -1;
  return StorePageMedia(pdev, page);
}

// Closes the face only. The recording stays open for the following faces until
// ImpositionEndDocument or StoreJobToFile ends it.
int CopiesEndPage(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  return PageRecordingEndPage(pdev, CurrentRecordedPage(channel));
}

int BookletBeginRecording(Pdev* pdev) {
  const JobOptions& o = pdev->jobOptions;
  if (o.poster || o.nup > 1 || Recording(pdev)) return -1;
  if (PageRecordingBegin(pdev, pdev->jobState.facesOutput, kRecordingCapacity) != 0) return -1;
  // Starts as FALSE, so a printer not reported to have the capability gets its booklet faces in
  // reverse order.
  BOOL has = FALSE;
  PdevTestCapability(pdev, kCapBookletOrder, &has);
  PdevJobControl(pdev)->bookletReverse = has ? 0 : 1;
  return 0;
}

int BookletStartPage(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel || RecordingPage(pdev)) return -1;
  const WORD page = NextRecordedPage(channel);
  // Booklet planning treats recorded numbers as page numbers of the job, page 0 being the first,
  // so the recording must stay in step with the count of faces output.
  if (pdev->jobState.facesOutput != page) return -1;
  // Two pages share a booklet face: one supplies the BeginPage, the other the EndPage, and both
  // need their transforms changed. All of these must therefore be separate records that a replay
  // can leave out or alter.
  const WORD mask = RECORD_KEPT | RECORD_BEGIN_PAGE | RECORD_END_PAGE | RECORD_SHEET_MARK | RECORD_TRANSFORM;
  if (PageRecordingStartPage(pdev, page, static_cast<LONG>(pdev->jobState.pageColorMode), mask, 0, 0, 0) != 0)
    return -1;
  return StorePageMedia(pdev, page);
}

int BookletEndPage(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  int result = PageRecordingEndPage(pdev, CurrentRecordedPage(channel));
  const JobOptions& o = pdev->jobOptions;
  // With driver copies the sub-booklets must stay recorded for the further copies, and
  // BookletPlanSheets divides them at the end of the document.
  if (result == 0 && o.bookletKind == 2 && !o.driverCopies) {
    // A full sub-booklet is printed at once.
    const int first = channel->recordingFirstPage;
    // The count already includes the face just ended and the range is inclusive: first 8 and 8
    // faces give last 15.
    const int last = first + channel->recordingPageCount - 1;
    if (BookletIsFull(first, last, o.bookletValue, o.firstSourceUnusable != 0) == 1) {
      result = ReplayBookletSheets(pdev, first, last);
      result = Combine(result, PageRecordingEnd(pdev));
    }
  }
  return result;
}

// ---- Replay ------------------------------------------------------------------------------

int ReplayRecordedPage(Pdev* pdev, WORD page, DWORD flags, LONG colorValue, const PageTransform* matrix,
                       LONG mediaSource) {
  // The stored page is a run of plain data, then a record, then data again, up to the page's end.
  // Data is copied to the output unchanged; records are written, altered or skipped according to
  // the flags.
  OutputChannel* channel = PdevOutputChannel(pdev);
  TransformTracker* tracker = Tracker(pdev);
  if (!channel || !tracker) return -1;
  if (PageStoreSeekPage(channel, page) != 0) return -1;
  // The mark is cleared for the replay and its old value put back at the end. Errors inside the
  // loop leave by break, not return, so that the restoring call is reached.
  const LONG valid = SetTransformValid(tracker, 0);
  int result = 0;
  BYTE chunk[kReplayChunk];
  for (;;) {
    const LONG read = PageStoreReadData(channel, kReplayChunk, chunk);
    if (read < 0) {
      result = -1;
      break;
    }
    if (read > 0 && OutputWrite(channel, static_cast<DWORD>(read), chunk) != read) {
      result = -1;
      break;
    }
    // A full chunk may have more data behind it; a shorter one, or none, means a record or the
    // page's end comes next. A run of 2500 bytes is read as 1024, 1024 and 452; one of 2048 needs
    // a third read that gives 0.
    if (read == static_cast<LONG>(kReplayChunk)) continue;
    PageRecordHeader header{};
    const int next = PageStoreReadRecordHeader(channel, &header);
    if (next == PAGE_RECORD_PAGE_END) break;
    // A record whose header cannot be read before the page's end fails the
    // replay like any other broken step: the page would be cut short.
    if (next != 0) {
      result = -1;
      break;
    }
    if (header.type == PAGE_RECORD_BEGIN_PAGE) {
      BeginPageRecord record{};
      // The body is read even when the flags leave the BeginPage out, because the next read must
      // start behind it.
      if (header.length != sizeof record || PageStoreReadRecordBody(channel, header.length, &record) != 0) {
        result = -1;
        break;
      }
      if (flags & REPLAY_BEGIN_PAGE) {
        // The job may have moved on to other media since the page was recorded. The recorded
        // values stay in the PDEV after the replay, so a blank sheet emitted next takes its size
        // from this medium.
        std::memcpy(&pdev->layout.media, record.outputMedia, sizeof pdev->layout.media);
        pdev->jobState.beginPageSource = record.mediaSourceInUse;
        pdev->jobState.beginPageColor = static_cast<DWORD>(record.beginPageColor);
        // A negative argument means no override, and the source recorded with the page is used.
        const BYTE source = mediaSource >= 0 ? static_cast<BYTE>(mediaSource) : record.mediaSource;
        // A fixed colour mode (3) keeps the page colour code the page was
        // recorded with; a sheet whose colour was merged takes the merge.
        const LONG color = colorValue == 3 ? record.colorKind : colorValue;
        if (EmitBeginPageNow(pdev, color, source, record.mediaSize, record.customWidth, record.customHeight) !=
            0) {
          result = -1;
          break;
        }
      }
    } else if (header.type == PAGE_RECORD_END_PAGE || header.type == PAGE_RECORD_SHEET_MARK) {
      if (header.length != 0) {
        result = -1;
        break;
      }
      // An EndPage without REPLAY_END_PAGE is passed over, which keeps a booklet face open for its
      // second page. Sheet marks write nothing in a replay.
      if (header.type == PAGE_RECORD_END_PAGE && (flags & REPLAY_END_PAGE) && PxlEndPage(pdev, 0) != 0) {
        result = -1;
        break;
      }
    } else if (header.type == PAGE_RECORD_TRANSFORM) {
      PageTransform recorded{};
      if (header.length != sizeof recorded || PageStoreReadRecordBody(channel, header.length, &recorded) != 0) {
        result = -1;
        break;
      }
      if (flags & REPLAY_TRANSFORMS) {
        PageTransform combined = recorded;
        // The recorded transform acts first, then the placement: a recorded shift of 10 followed
        // by a scale of one half ends as a shift of 5. Without a matrix the recorded transform is
        // used as it is.
        if (matrix) MatrixProduct(&combined, &recorded, matrix);
        if (ApplyTransformIfChanged(tracker, &combined) != 0) {
          result = -1;
          break;
        }
      }
    } else {
      // An unknown record type ends the replay as a failure, since neither its meaning nor its
      // body can be handled here.
      result = -1;
      break;
    }
  }
  SetTransformValid(tracker, valid);
  return result;
}

int ReplayPage(Pdev* pdev, WORD page, DWORD flags, const PageTransform* matrix, DWORD otherPage, LONG colorState,
               LONG mediaSource) {
  // The job header must be out before any page. An empty page store counts as success with nothing
  // written, and a page cannot share a face with itself.
  if (!IsJobHeaderWritten(pdev)) return -1;
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  if (channel->pageCount == 0) return 0;
  if (page == otherPage) return -1;
  // The sheet's colour: a fixed colour mode, else colour when either page
  // of the face is.
  LONG value = 1;
  // The value 3 tells ReplayRecordedPage to use the colour code in the page's own BeginPage
  // record.
  if (colorState != 0) {
    value = 3;
  } else {
    // Starts at 1 and becomes 2 as soon as one page is in colour; a page whose entry cannot be
    // read does not change it. Both pages of a face are looked up whichever is being replayed, so
    // the two calls for one face agree on its colour.
    DWORD mode = 1;
    for (DWORD p : {static_cast<DWORD>(page), otherPage}) {
      if (p & REPLAY_NO_PAGE) continue;
      PageEntry entry{};
      if (PageStoreGetPageInfo(channel, static_cast<WORD>(p), sizeof entry, &entry) == 0 && entry.colorMode == 2)
        mode = 2;
    }
    value = static_cast<LONG>(mode);
    pdev->jobState.pageColorMode = mode;
  }
  return ReplayRecordedPage(pdev, page, flags, value, matrix, mediaSource);
}

int ReplayPages(Pdev* pdev, WORD first, WORD count) {
  const bool reverse = pdev->jobOptions.forcedDriverCopies != 0;
  int result = 0;
  for (WORD k = 0; k < count && result == 0; ++k) {
    // For first page 4 and 3 pages the order is 4, 5, 6, or 6, 5, 4 in reverse. For posters the
    // same option also reverses the tiles within each page.
    const WORD page = static_cast<WORD>(reverse ? first + count - 1 - k : first + k);
    if (pdev->jobOptions.poster)
      result = ReplayPosterTiles(pdev, page);
    else
      result = ReplayPage(pdev, page, REPLAY_BEGIN_PAGE, nullptr, REPLAY_NO_PAGE, pdev->jobOptions.colorMode, -1);
  }
  return result;
}

int ReplayBookletSheets(Pdev* pdev, int first, int last) {
  if (!IsJobHeaderWritten(pdev) || last < first) return -1;
  TransformTracker* tracker = Tracker(pdev);
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!tracker || !channel) return -1;
  if (channel->pageCount == 0) return ResetTransformTracker(tracker) == 0 ? 0 : -1;
  const JobOptions& o = pdev->jobOptions;
  const bool cover = o.firstSourceUnusable != 0;
  // The two reversals cancel: when the booklet order and the forced copies both ask for reverse,
  // the faces run forward.
  const bool reverse = (PdevJobControl(pdev)->bookletReverse != 0) != (o.forcedDriverCopies != 0);
  const int binding = GetLayoutSettings(&pdev->layout)->binding;
  const int faces = BookletFaceCount(first, last, cover);
  int result = 0;
  for (int i = 0; i < faces && result == 0; ++i) {
    // The left and right entries are the two halves, given as page numbers of the job; a negative
    // number is a blank half.
    const int pages[2] = {BookletPageAt(first, last, i, binding, 0, reverse, cover),
                          BookletPageAt(first, last, i, binding, 1, reverse, cover)};
    // A first page from another source: the face that carries it.
    LONG source = -1;
    // Without a cover, page 1 counts as well as page 0. If the source cannot be looked up it stays
    // -1 and the recorded one is used.
    if (o.firstPageSourceMode == 1 && (pages[0] == 0 || pages[1] == 0 || (!cover && (pages[0] == 1 || pages[1] == 1)))) {
      BYTE code = 0;
      if (LookupMediaSource(pdev, o.firstPageSource, &code) == 0) source = code;
    }
    const bool blank0 = pages[0] < 0, blank1 = pages[1] < 0;
    if (blank0 && blank1) {
      // A face with two blank halves is written only in forward order; in reverse it is left out.
      if (!reverse) result = EmitBlankPage(pdev, pdev->jobState.mediaSource);
      continue;
    }
    // The higher-numbered page begins the face, the lower one ends it.
    int order[2] = {0, 1};
    // Pages {0, 7} are swapped so that 7 is replayed first; {7, 0} already has that order.
    if (!blank0 && !blank1 && pages[1] > pages[0]) order[0] = 1, order[1] = 0;
    for (int k = 0; k < 2 && result == 0; ++k) {
      const int half = order[k];
      const int page = pages[half];
      if (page < 0) continue;
      const int other = pages[1 - half];
      // A page alone on its face both begins and ends it. With two pages the first call leaves the
      // face open and the second adds to it and closes it; a second BeginPage would split them
      // over two faces.
      DWORD flags = REPLAY_BEGIN_PAGE | REPLAY_END_PAGE | REPLAY_TRANSFORMS;
      if (other >= 0) flags = k == 0 ? (REPLAY_BEGIN_PAGE | REPLAY_TRANSFORMS) : (REPLAY_END_PAGE | REPLAY_TRANSFORMS);
      bool ok = false;
      const LayoutRecord layout = LayoutForPage(pdev, static_cast<WORD>(page), &ok);
      PageTransform placement{};
      if (!ok || BookletPageTransform(&placement, &layout, half, page) != 0) {
        result = -1;
        break;
      }
      result = ReplayPage(pdev, static_cast<WORD>(page), flags, &placement,
                          other >= 0 ? static_cast<DWORD>(other) : REPLAY_NO_PAGE, o.colorMode, source);
    }
  }
  return Combine(result, ResetTransformTracker(tracker) == 0 ? 0 : -1);
}

// Cuts the recorded pages into booklets by one of three ways: fixed sub-booklets when copies
// delayed their printing, the ranges of BookletSplit for kind 1, or else one booklet of all pages.
int BookletPlanSheets(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  const JobOptions& o = pdev->jobOptions;
  const int count = channel->recordingPageCount;
  const int a = channel->recordingFirstPage;
  if (count == 0) return 0;
  const bool cover = o.firstSourceUnusable != 0;
  const bool reverse = o.forcedDriverCopies != 0;
  const int S = o.bookletValue;
  if (o.driverCopies && o.bookletKind == 2 && S > 0) {
    const int b = 4 * S;
    // A sheet carries 4 pages, and the number of booklets is rounded up. Without a cover, 2 sheets
    // and 20 pages from page 0 give b = 8 and m = 27 / 8 = 3: pages 0 to 7, 8 to 15 and 16 to 19.
    const int m = (count + b + (cover ? 0 : 2) - 3) / b;
    int result = 0;
    for (int j = 0; j < m && result == 0; ++j) {
      const int slot = reverse ? m - 1 - j : j;
      int start = a + slot * b;
      if (cover && start != 0) start -= 2;
      int end = b + start - 1;
      if (cover && start == 0) end = b - 3;
      if (slot == m - 1) end = count + start - (m - 1) * b - 1;
      if (end < start) return -1;
      result = ReplayBookletSheets(pdev, start, end);
    }
    return result;
  }
  if (o.bookletKind == 1 && o.bookletValue > 0) {
    // The first call only counts, so that the array can be allocated; the second fills it.
    const int m = BookletSplit(count, reverse, o.bookletValue, nullptr);
    if (m <= 0 || m > 0xFFFF) return -1;
    BookletRange* ranges = static_cast<BookletRange*>(GlobalAlloc(GPTR, sizeof(BookletRange) * m));
    if (!ranges) return -1;
    BookletSplit(count, reverse, o.bookletValue, ranges);
    int result = 0;
    // The ranges count from 0, so the first recorded page is added to both ends.
    for (int j = 0; j < m && result == 0; ++j) result = ReplayBookletSheets(pdev, a + ranges[j].first, a + ranges[j].last);
    GlobalFree(ranges);
    return result;
  }
  return ReplayBookletSheets(pdev, a, a + count - 1);
}

int BookletEmitSheets(Pdev* pdev) { return BookletPlanSheets(pdev); }

int EmitInsertedSheetBeginPage(Pdev* pdev, WORD mediaSource) {
  LONG color = 0;
  BYTE source = 0, size = 0;
  float width = 0, height = 0;
  // All three lookups must succeed before anything is written, so a failure here leaves no
  // half-made BeginPage.
  if (InsertedSheetColorCode(pdev, &color) != 0 || LookupMediaSource(pdev, mediaSource, &source) != 0 ||
      MediaSizeForBeginPage(pdev, &pdev->layout.media, &size, &width, &height) != 0)
    return -1;
  return EmitBeginPageNow(pdev, color, source, size, width, height);
}

int EmitBlankPage(Pdev* pdev, WORD mediaSource) {
  DWORD& flags = pdev->jobState.jobFlags;
  // The sheet is marked as set up while the blank page is written, and the mark is removed only if
  // it was not there before, so a sheet already in progress keeps it.
  const bool wasSetUp = (flags & JOB_SHEET_SET_UP) != 0;
  flags |= JOB_SHEET_SET_UP;
  int result = EmitInsertedSheetBeginPage(pdev, mediaSource);
  const PageTransform identity{1, 0, 0, 1, 0, 0};
  // From here on each step runs even after a failure, and Combine reports the first one.
  result = Combine(result, EmitOrRecordPageTransform(pdev, &identity));
  if (PrinterLevel(pdev) >= kEndPageCcLevel)
    result = Combine(result, EmitEndPageWithCc(pdev));
  else
    result = Combine(result, EmitOrRecordEndPage(pdev));
  result = Combine(result, RecordSheetMark(pdev));
  if (!wasSetUp) flags &= ~JOB_SHEET_SET_UP;
  return result;
}

int ReplayWithCopies(Pdev* pdev) {
  TransformTracker* tracker = Tracker(pdev);
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!tracker || !channel) return -1;
  const JobOptions& o = pdev->jobOptions;
  // The whole set is repeated only for collation by the driver: 3 copies then give three complete
  // sets, otherwise the loop runs once.
  const int copies = o.driverCollation && o.copies > 1 ? o.copies : 1;
  const bool reverse = o.forcedDriverCopies != 0;
  // Mode 2 puts a blank sheet from the first source before the pages; mode 1, handled in
  // ReplayBookletSheets, prints the first page itself from that source.
  const bool firstSheet = o.firstPageSourceMode == 2;
  // Covers the whole loop. ReplayRecordedPage saves and restores the same mark around each page,
  // so the old value returns only after the last copy.
  const LONG valid = SetTransformValid(tracker, 0);
  int result = 0;
  for (int copy = 0; copy < copies && result == 0; ++copy) {
    // In reverse the inserted sheets change places: the end sheet goes out before the pages and
    // the first sheet after them.
    if (reverse && o.insertedEndSheet) {
      result = Combine(result, JobResetGraphicsStateIfSet(pdev, FALSE));
      result = Combine(result, EmitBlankPage(pdev, o.insertedEndSource));
      result = Combine(result, EmitBlankBackFaceForCover(pdev, o.insertedEndSource));
    } else if (!reverse && firstSheet) {
      result = Combine(result, EmitBlankPage(pdev, o.firstPageSource));
      result = Combine(result, EmitBlankBackFaceForCover(pdev, o.firstPageSource));
    }
    if (result != 0) break;
    if (o.booklet)
      result = BookletEmitSheets(pdev);
    else
      result = ReplayPages(pdev, channel->recordingFirstPage, channel->recordingPageCount);
    if (result != 0) break;
    if (reverse && firstSheet) {
      result = Combine(result, EmitBlankPage(pdev, o.firstPageSource));
      // Below this level the back of the first sheet is written as a second blank page when one is
      // needed.
      if (PrinterLevel(pdev) < kSecondInsertedLevel && NeedsBlankBackFace(pdev, 2))
        result = Combine(result, EmitBlankPage(pdev, o.firstPageSource));
    } else if (!reverse && o.insertedEndSheet) {
      result = Combine(result, JobResetGraphicsStateIfSet(pdev, FALSE));
      result = Combine(result, EmitBlankPage(pdev, o.insertedEndSource));
    }
  }
  SetTransformValid(tracker, valid);
  return result;
}

// The order matters: the open face is ended so that it can be read back, the file is opened before
// the header so that it receives the job from its start, and the header precedes the page because
// ReplayPage refuses to run without it.
int StoreJobToFile(Pdev* pdev) {
  OutputChannel* channel = PdevOutputChannel(pdev);
  if (!channel) return -1;
  int result = RecordingPage(pdev) ? CopiesEndPage(pdev) : 0;
  // The copy in the file, unless the user interface keeps it from being
  // made (escape 0x502B).
  const bool copy = pdev->jobOptions.storeToFileControl == 0;
  if (result == 0 && copy) result = OutputOpenStoreFile(pdev);
  if (result == 0) result = EmitJobHeader(pdev, 0);
  if (result == 0)
    result = ReplayPage(pdev, channel->recordingFirstPage, REPLAY_BEGIN_PAGE, nullptr, REPLAY_NO_PAGE,
                        pdev->jobOptions.colorMode, -1);
  if (result == 0) result = EmitJobTrailer(pdev);
  // Reached after a failure in any earlier step as well, so the file does not stay open.
  if (copy) OutputCloseFile(pdev);
  return Combine(result, PageRecordingEnd(pdev));
}

int ImpositionEndDocument(Pdev* pdev) {
  if (!Recording(pdev)) return 0;
  if (pdev->jobOptions.storeToFile) return StoreJobToFile(pdev);
  int result = 0;
  // A header that waits for the end (the booklet's) goes first.
  if (pdev->jobOptions.bookletHeaderAtEnd) result = EmitJobHeader(pdev, 0);
  if (RecordingPage(pdev)) result = ImpositionEndSheet(pdev);
  const JobOptions& o = pdev->jobOptions;
  // Recording is tested again because ending the last face may already have replayed it and closed
  // the recording, as for a colour face, a poster or a full sub-booklet.
  if (result == 0 && Recording(pdev)) {
    // Tested before the booklet, because ReplayWithCopies prints booklets too and adds the copies
    // and inserted sheets around them.
    if (o.driverCopies)
      result = ReplayWithCopies(pdev);
    else if (o.booklet)
      result = BookletEmitSheets(pdev);
  }
  return Combine(result, PageRecordingEnd(pdev));
}
