// Replaying a page recorded into the work file: its raw bytes copied, its
// recorded transform combined with the placement, and every kind of damage
// to its records failing the replay instead of cutting the page short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder-fixture.h"
#include "framing/stream-framing.h"
#include "imposition/layout-geometry.h"
#include "imposition/page-replay.h"
#include "store/work-file.h"
#include "transform-tracker.h"

namespace {

using namespace encoder_testing;

// A PDEV writing into a file, with one page recorded: a comment, a page
// transform record, another comment.
class RecordedPage : public FileCapture {
 public:
  RecordedPage() : FileCapture("replay.pxl") {
    Pdev* p = pdev();
    p->jobState.jobFlags |= JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
    tracker_ = CreateTransformTracker(p);
    p->transformTracker = tracker_;
    EXPECT_EQ(PageRecordingBegin(p, 0, 1), 0);
    EXPECT_EQ(PageRecordingStartPage(p, 0, 1, RECORD_KEPT | RECORD_TRANSFORM, 0, 0, 0), 0);
    EXPECT_EQ(PxlComment(p, "before"), 0);
    const PageTransform scaled{0.5f, 0, 0, 0.5f, 10, 20};
    EXPECT_EQ(EmitOrRecordPageTransform(p, &scaled), 0);
    EXPECT_EQ(PxlComment(p, "after"), 0);
    EXPECT_EQ(PageRecordingEndPage(p, 0), 0);
    // The replay writes to the capture file again.
    channel()->mode = OUTPUT_FILE;
    record_ = channel()->index[0].firstRecord;
  }
  ~RecordedPage() {
    PageRecordingEnd(pdev());
    DestroyTransformTracker(tracker_);
  }
  LONG record() const { return record_; }
  // Overwrites bytes of the work file.
  void Damage(LONG offset, const std::vector<BYTE>& bytes) {
    WorkFile* file = channel()->workFile;
    ASSERT_GE(WorkFileSeek(file, offset), 0);
    ASSERT_EQ(WorkFileWrite(file, bytes.data(), static_cast<DWORD>(bytes.size())), static_cast<int>(bytes.size()));
  }

 private:
  TransformTracker* tracker_ = nullptr;
  LONG record_ = -1;
};

TEST(PageReplay, TheRecordedTransformIsPlacedAndTheBytesCopied) {
  RecordedPage page;
  ASSERT_GE(page.record(), 0);
  // Placement: moved by (100, 200) on the sheet.
  const PageTransform placement{1, 0, 0, 1, 100, 200};
  ASSERT_EQ(ReplayRecordedPage(page.pdev(), 0, REPLAY_TRANSFORMS, 1, &placement, -1), 0);
  const std::vector<std::string> lines = page.Lines();
  const std::vector<std::string> expected = {
      "Comment CommentData=ubyte_array[6]\"before\"",
      "SetPageDefaultCTM",
      "SetPageOrigin PageOrigin=(110,220)",
      "SetPageRotation PageAngle=0",
      "SetPageScale PageScale=(0.5,0.5)",
      "Comment CommentData=ubyte_array[5]\"after\"",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PageReplay, WithoutTheTransformFlagOnlyTheBytesArePlayed) {
  RecordedPage page;
  ASSERT_EQ(ReplayRecordedPage(page.pdev(), 0, REPLAY_BEGIN_PAGE, 1, nullptr, -1), 0);
  const std::vector<std::string> expected = {
      "Comment CommentData=ubyte_array[6]\"before\"",
      "Comment CommentData=ubyte_array[5]\"after\"",
  };
  EXPECT_EQ(page.Lines(), expected);
}

struct DamageCase {
  const char* name;
  LONG offset;  // from the record's header
  std::vector<BYTE> bytes;
  bool cutPage;  // the page ends inside the record's header instead
};

TEST(PageReplay, DamagedRecordsFailTheReplay) {
  const DamageCase cases[] = {
      {"a header cut by the page end", 0, {}, true},
      {"an unknown record type", 0, {7, 0}, false},
      {"a BeginPage of the wrong length", 0, {0, 0, 24, 0}, false},
      {"an EndPage with a body", 0, {1, 0, 24, 0}, false},
      {"a transform of the wrong length", 0, {3, 0, 20, 0}, false},
      {"a link past the page end", 4, {0xFF, 0xFF, 0, 0}, false},
      {"a body longer than the page", 2, {0xFF, 0x7F}, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedPage page;
    ASSERT_GE(page.record(), 0);
    if (c.cutPage) page.channel()->index[0].end = page.record() + 4;
    if (!c.bytes.empty()) page.Damage(page.record() + c.offset, c.bytes);
    const PageTransform placement{1, 0, 0, 1, 0, 0};
    EXPECT_EQ(ReplayRecordedPage(page.pdev(), 0, REPLAY_TRANSFORMS | REPLAY_BEGIN_PAGE | REPLAY_END_PAGE, 1,
                                 &placement, -1),
              -1);
  }
}

TEST(PageReplay, APageThatWasNotRecordedFails) {
  RecordedPage page;
  EXPECT_EQ(ReplayRecordedPage(page.pdev(), 1, REPLAY_BEGIN_PAGE, 1, nullptr, -1), -1);
  EXPECT_EQ(ReplayPage(page.pdev(), 0, REPLAY_BEGIN_PAGE, nullptr, 0, 0, -1), -1) << "a page given twice for a sheet";
}

// An overlay drawn on the sheet itself: at the sheet's printable corner,
// moved by its offset, turned with the sheet of a 2-up job.
TEST(Overlay, TheOverlayFollowsTheSheetAndItsOffset) {
  TestPdev pdev;
  Pdev* p = pdev.pdev();
  LayoutRecord& layout = p->layout;
  layout.page = {0, 2100, 2970, 2016, 2886, 42, 42, {0, 0}, 42, 42, 42, 42, 1};
  layout.media = {0, 2100, 2970, 2016, 2886, 42, 42, {0, 0}, 42, 42, 42, 42, 1};
  LayoutSettings* s = GetLayoutSettings(&layout);
  s->resolutionX = s->resolutionY = 600;
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->scale = 100;
  EXPECT_EQ(IsSheetTurned(p), 0);
  PageTransform t{};
  ASSERT_EQ(OverlayTransform(p, 0, 0, &t), 0);
  EXPECT_NEAR(t.m11, 1, 1e-4);
  EXPECT_NEAR(t.m22, 1, 1e-4);
  EXPECT_NEAR(t.dx, 42 * 600 / 254.0, 0.5);
  EXPECT_NEAR(t.dy, 42 * 600 / 254.0, 0.5);
  // 100 dots right and 200 down (whole tenths of a millimetre).
  ASSERT_EQ(OverlayTransform(p, 100, 200, &t), 0);
  EXPECT_NEAR(t.dx, (42 + 100 * 254 / 600) * 600 / 254.0, 0.5);
  EXPECT_NEAR(t.dy, (42 + 200 * 254 / 600) * 600 / 254.0, 0.5);
  // An application's offset may be any LONG: one whose tenths of a
  // millimetre pass the 32-bit range still moves the overlay that far.
  ASSERT_EQ(OverlayTransform(p, 1344345336, -1344345336, &t), 0);
  EXPECT_NEAR(t.dx, 1344345336.0, 1344345336.0 * 1e-5);
  EXPECT_NEAR(t.dy, -1344345336.0, 1344345336.0 * 1e-5);
  // Rotation kind 3 turns the overlay of a one-up sheet by half a turn.
  s->rotationKind = 3;
  ASSERT_EQ(OverlayTransform(p, 0, 0, &t), 0);
  EXPECT_NEAR(t.m11, -1, 1e-4);
  s->rotationKind = 0;
  // Two pages a sheet: the sheet is turned, and so is the overlay.
  s->nupCount = 2;
  EXPECT_EQ(IsSheetTurned(p), 1);
  ASSERT_EQ(OverlayTransform(p, 0, 0, &t), 0);
  EXPECT_NEAR(t.m11, 0, 1e-4);
  EXPECT_NEAR(t.m22, 0, 1e-4);
  EXPECT_EQ(IsSheetTurned(nullptr), 1);
}

}  // namespace
