// The graphics-state cache: a writer asked for the value already in force
// writes nothing, a change or an invalidation writes again; and the page
// transform tracker, which writes a page transform only when it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "encoder-fixture.h"
#include "transform-tracker.h"

namespace {

using namespace encoder_testing;

// The calls of write run on one fresh capture, and lines is its whole output in order. The
// comparison is exact, so a redundant write fails a row just as a missing one does.
struct CacheCase {
  const char* name;
  std::function<void(Pdev*)> write;
  std::vector<std::string> lines;
};

TEST(PxlCache, RepeatedStateIsWrittenOnce) {
  // Static, so that the lambdas below can use the arrays without capturing them.
  static const WORD shortDash[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  static WORD longDash[25];
  // The 25 entries are more than the cache remembers, while the 10 of shortDash fit.
  for (int i = 0; i < 25; ++i) longDash[i] = static_cast<WORD>(i + 1);
  static const BYTE arial[] = "Arial";
  static const WORD codes[1] = {65};
  const std::vector<CacheCase> cases = {
      {"same RGB brush twice",
       [](Pdev* p) {
         PxlSetBrushRgb(p, 10, 20, 30);
         PxlSetBrushRgb(p, 10, 20, 30);
       },
       {"SetBrushSource RGBColor=ubyte_array[3]{10,20,30}"}},
      {"another colour space makes the brush colour go again",
       [](Pdev* p) {
         PxlSetColorSpace(p, pxl::kRgb);
         PxlSetBrushRgb(p, 10, 20, 30);
         // Silent, as the space is unchanged. The switch to gray that follows drops the remembered
         // brush colour, so the same three RGB values have to be written again after it.
         PxlSetColorSpace(p, pxl::kRgb);
         PxlSetColorSpace(p, pxl::kGray);
         PxlSetBrushRgb(p, 10, 20, 30);
       },
       {"SetColorSpace ColorSpace=2", "SetBrushSource RGBColor=ubyte_array[3]{10,20,30}", "SetColorSpace ColorSpace=1",
        "SetBrushSource RGBColor=ubyte_array[3]{10,20,30}"}},
      {"brush and pen are apart",
       [](Pdev* p) {
         PxlSetBrushGray(p, 5);
         PxlSetPenGray(p, 5);
         // Still silent: setting the pen to the same gray in between has not touched what is known
         // of the brush.
         PxlSetBrushGray(p, 5);
         PxlSetPenNull(p);
         PxlSetPenNull(p);
       },
       {"SetBrushSource GrayLevel=5", "SetPenSource GrayLevel=5", "SetPenSource NullPen=0"}},
      {"a pattern brush ends the remembered colour",
       [](Pdev* p) {
         PxlSetBrushRgb(p, 1, 2, 3);
         // The pattern takes the place of the colour in the stream. If the cache still held 1, 2,
         // 3 from before, the next call would be skipped and the pattern would stay selected.
         PxlSetBrushPattern(p, 4, 0, 0, 0, 0);
         PxlSetBrushRgb(p, 1, 2, 3);
       },
       {"SetBrushSource RGBColor=ubyte_array[3]{1,2,3}", "SetBrushSource PatternSelectID=4",
        "SetBrushSource RGBColor=ubyte_array[3]{1,2,3}"}},
      {"palette compared byte for byte",
       [](Pdev* p) {
         BYTE palette[6] = {0, 0, 0, 255, 255, 255};
         PxlSetColorSpacePalette(p, pxl::kRgb, 2, 6, palette);
         PxlSetColorSpacePalette(p, pxl::kRgb, 2, 6, palette);
         // The same array is changed in place by one byte. The cache must hold its own copy of the
         // palette; with only the pointer kept, old and new would look equal and the change would
         // be lost.
         palette[5] = 254;
         PxlSetColorSpacePalette(p, pxl::kRgb, 2, 6, palette);
         PxlSetColorSpace(p, pxl::kRgb);  // a palette is in force: written
       },
       {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{0,0,0,255,255,255}",
        "SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{0,0,0,255,255,254}",
        "SetColorSpace ColorSpace=2"}},
      {"dash of 10 entries once, of 25 every time",
       [](Pdev* p) {
         PxlSetLineDash(p, 10, shortDash, 0);
         PxlSetLineDash(p, 10, shortDash, 0);
         // A dash too long to remember cannot be compared later, so it is written on each call,
         // even when nothing has changed.
         PxlSetLineDash(p, 25, longDash, 0);
         PxlSetLineDash(p, 25, longDash, 0);
       },
       {"SetLineDash LineDashStyle=uint16_array[10]{1,2,3,4,5,6,7,8,...}",
        "SetLineDash LineDashStyle=uint16_array[25]{1,2,3,4,5,6,7,8,...}",
        "SetLineDash LineDashStyle=uint16_array[25]{1,2,3,4,5,6,7,8,...}"}},
      {"dash offset counts",
       [](Pdev* p) {
         PxlSetLineDash(p, 10, shortDash, 0);
         // Same entries, but the offset goes from 0 to 3, and it is compared along with them.
         PxlSetLineDash(p, 10, shortDash, 3);
         PxlSetSolidLine(p);
         PxlSetSolidLine(p);
       },
       {"SetLineDash LineDashStyle=uint16_array[10]{1,2,3,4,5,6,7,8,...}",
        "SetLineDash LineDashStyle=uint16_array[10]{1,2,3,4,5,6,7,8,...} DashOffset=3", "SetLineDash SolidLine=0"}},
      {"line and raster state",
       [](Pdev* p) {
         // The first round writes all eight settings and the second none, which also shows that no
         // setting disturbs another.
         for (int i = 0; i < 2; ++i) {
           PxlSetRop(p, 252);
           PxlSetPenWidth(p, 3);
           PxlSetLineCap(p, 1);
           PxlSetLineJoin(p, 1);
           PxlSetFillMode(p, 0);
           PxlSetClipMode(p, 0);
           PxlSetPatternTxMode(p, 1);
           PxlSetSourceTxMode(p, 1);
         }
       },
       {"SetROP ROP3=252", "SetPenWidth PenWidth=3", "SetLineCap LineCapStyle=1", "SetLineJoin LineJoinStyle=1",
        "SetFillMode FillMode=0", "SetClipMode ClipMode=0", "SetPatternTxMode TxMode=1", "SetSourceTxMode TxMode=1"}},
      {"miter limits in both forms",
       [](Pdev* p) {
         PxlSetMiterLimit(p, 4);
         // Both forms share one remembered value: after the integer 4 the real 4.0 is no change,
         // and after the real 4.5 the integer 4 is one.
         PxlSetMiterLimitReal(p, 4.0f);
         PxlSetMiterLimitReal(p, 4.5f);
         PxlSetMiterLimitReal(p, 4.5f);
         PxlSetMiterLimit(p, 4);
       },
       {"SetMiterLimit MiterLength=4", "SetMiterLimit MiterLength=4.5", "SetMiterLimit MiterLength=4"}},
      {"clip rectangle until the page transform moves",
       [](Pdev* p) {
         POINTL a{0, 0}, b{100, 100};
         PxlSetClipRectangle(p, 0, &a, &b);
         PxlSetClipRectangle(p, 0, &a, &b);
         // The corners are the same, but the region went from 0 to 1 and counts as part of the
         // state.
         PxlSetClipRectangle(p, 1, &a, &b);
         // The corners are relative to the page origin, so once that moves, equal numbers mean
         // another place on the page and the rectangle has to go out again.
         PxlSetPageOrigin(p, 10, 10);
         PxlSetClipRectangle(p, 1, &a, &b);
       },
       {"SetClipRectangle ClipRegion=0 BoundingBox=(0,0,100,100)",
        "SetClipRectangle ClipRegion=1 BoundingBox=(0,0,100,100)", "SetPageOrigin PageOrigin=(10,10)",
        "SetClipRectangle ClipRegion=1 BoundingBox=(0,0,100,100)"}},
      {"clip to page only while clipped",
       [](Pdev* p) {
         // Written although no clip was set, because a new cache does not know the clip state. The
         // next call is silent, since from then on the clip is known to be the page.
         PxlSetClipToPage(p);
         PxlSetClipToPage(p);
         PxlSetClipReplace(p, 0);
         PxlSetClipToPage(p);
       },
       {"SetClipToPage", "SetClipReplace ClipRegion=0", "SetClipToPage"}},
      {"font state unknown until text is drawn",
       [](Pdev* p) {
         PxlSetFont(p, 5, arial, 10.0f, 277);
         // Written again although nothing changed: until text has gone out the font counts as
         // unknown. After the Text call the same font is skipped, and only the size of 11 brings a
         // new line.
         PxlSetFont(p, 5, arial, 10.0f, 277);
         PxlText(p, 1, codes, FALSE, FALSE, nullptr, nullptr);
         PxlSetFont(p, 5, arial, 10.0f, 277);
         PxlSetFont(p, 5, arial, 11.0f, 277);
       },
       {"SetFont FontName=ubyte_array[5]\"Arial\" CharSize=10 SymbolSet=277",
        "SetFont FontName=ubyte_array[5]\"Arial\" CharSize=10 SymbolSet=277", "Text TextData=uint16_array[1]{65}",
        "SetFont FontName=ubyte_array[5]\"Arial\" CharSize=11 SymbolSet=277"}},
      {"character scale writes the angle again once the state is known",
       [](Pdev* p) {
         PxlSetCharAngle(p, 90);
         PxlText(p, 1, codes, FALSE, FALSE, nullptr, nullptr);
         // Silent, because the Text call has made the character state known.
         PxlSetCharAngle(p, 90);
         // A new scale is followed by the angle, although that is still 90. The repeated scale
         // writes neither, while the shear brings the angle along once more.
         PxlSetCharScale(p, 2.0f, 2.0f);
         PxlSetCharScale(p, 2.0f, 2.0f);
         PxlSetCharShear(p, 0.5f, 0.0f);
       },
       {"SetCharAngle CharAngle=90", "Text TextData=uint16_array[1]{65}", "SetCharScale CharScale=(2,2)",
        "SetCharAngle CharAngle=90", "SetCharShear CharShear=(0.5,0)", "SetCharAngle CharAngle=90"}},
      {"invalidation writes everything again",
       [](Pdev* p) {
         PxlSetRop(p, 204);
         PxlSetBrushGray(p, 0);
         PxlSetClipToPage(p);
         // Forgets the values without writing anything itself. The three calls after it repeat
         // those before it and must all come out again.
         PxlInvalidateGsCache(p);
         PxlSetRop(p, 204);
         PxlSetBrushGray(p, 0);
         PxlSetClipToPage(p);
       },
       {"SetROP ROP3=204", "SetBrushSource GrayLevel=0", "SetClipToPage", "SetROP ROP3=204",
        "SetBrushSource GrayLevel=0", "SetClipToPage"}},
  };
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each row keeps the cache of one case from silencing the writes of the
    // next.
    FileCapture capture;
    c.write(capture.pdev());
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

TEST(PxlCache, RasterPatternIsDownloadedOnceUntilItChanges) {
  // Eight rows of one byte, a diagonal. With a pad of 1 nothing is added to a row, so the data
  // length is 8 x 1 = 8 bytes, as the download line below shows.
  BYTE rows[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  PxlRasterPattern pattern{};
  pattern.colorSpace = pxl::kGray;
  pattern.colorDepth = 0;
  pattern.sourceWidth = 8;
  pattern.sourceHeight = 8;
  pattern.destinationWidth = 8;
  pattern.destinationHeight = 8;
  pattern.patternId = 1;
  pattern.persistence = 0;
  pattern.padBytes = 1;
  pattern.dataLength = sizeof rows;
  pattern.data = rows;
  FileCapture capture;
  EXPECT_EQ(PxlSetBrushRasterPattern(capture.pdev(), &pattern), 0);
  // An equal pattern is already selected on the brush, so this call writes neither the download
  // nor the selection.
  EXPECT_EQ(PxlSetBrushRasterPattern(capture.pdev(), &pattern), 0);
  // The pen is apart from the brush.
  EXPECT_EQ(PxlSetPenRasterPattern(capture.pdev(), &pattern), 0);
  rows[7] = 0xFF;
  pattern.patternId = 2;
  // Bits and id both differ from the brush's pattern now, so the whole download goes out under id
  // 2.
  EXPECT_EQ(PxlSetBrushRasterPattern(capture.pdev(), &pattern), 0);
  const std::vector<std::string> download = {
      "BeginRastPattern ColorMapping=0 ColorDepth=0 SourceWidth=8 SourceHeight=8 DestinationSize=(8,8) "
      "PatternDefineID=1 PatternPersistence=0",
      "ReadRastPattern StartLine=0 BlockHeight=8 CompressMode=0 PadBytesMultiple=1", "data 8 bytes (pattern)",
      "EndRastPattern"};
  // The gray colour space is written once, ahead of the first download; the pen and the second
  // pattern find it in force. The pen still needs a download of its own, although the brush has
  // already sent the same bitmap.
  std::vector<std::string> expected = {"SetColorSpace ColorSpace=1"};
  expected.insert(expected.end(), download.begin(), download.end());
  expected.push_back("SetBrushSource PatternSelectID=1");
  expected.insert(expected.end(), download.begin(), download.end());
  expected.push_back("SetPenSource PatternSelectID=1");
  std::vector<std::string> second = download;
  // Only this line names the pattern id; the remaining lines of the download do not depend on it.
  second[0] = "BeginRastPattern ColorMapping=0 ColorDepth=0 SourceWidth=8 SourceHeight=8 DestinationSize=(8,8) "
              "PatternDefineID=2 PatternPersistence=0";
  expected.insert(expected.end(), second.begin(), second.end());
  expected.push_back("SetBrushSource PatternSelectID=2");
  EXPECT_EQ(capture.Lines(), expected);
}

// ---- Page transform tracker ------------------------------------------------------------

const std::vector<std::string> kHalfScale = {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(100,200)",
                                             "SetPageRotation PageAngle=0", "SetPageScale PageScale=(0.5,0.5)"};

// Repeats the lines n times in order, so Times(2, kHalfScale) is the eight lines of two complete
// writes.
std::vector<std::string> Times(int n, const std::vector<std::string>& lines) {
  std::vector<std::string> all;
  for (int i = 0; i < n; ++i) all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

// The steps drive the tracker and check its return values on the way; lines is again the whole
// output expected at the end.
struct TrackerCase {
  const char* name;
  std::function<void(TransformTracker*, const PageTransform&)> steps;
  std::vector<std::string> lines;
};

TEST(TransformTracker, WritesATransformOnlyWhenItChanged) {
  const std::vector<TrackerCase> cases = {
      {"same transform twice",
       [](TransformTracker* t, const PageTransform& m) {
         EXPECT_EQ(ApplyTransformIfChanged(t, &m), 0);
         // Returns 0 like the first call, so the result tells success or failure but not whether
         // anything was written.
         EXPECT_EQ(ApplyTransformIfChanged(t, &m), 0);
       },
       kHalfScale},
      {"again after a reset",
       [](TransformTracker* t, const PageTransform& m) {
         ApplyTransformIfChanged(t, &m);
         // Makes the tracker forget the transform, so the same one is written in full a second
         // time.
         EXPECT_EQ(ResetTransformTracker(t), 0);
         ApplyTransformIfChanged(t, &m);
       },
       Times(2, kHalfScale)},
      {"every time while not valid",
       [](TransformTracker* t, const PageTransform& m) {
         // The result is the previous setting: 1 at the start, and 0 when it is turned on again
         // below. While it is off each call writes, but the transform is still remembered, so the
         // third call is silent: two writes for three calls.
         EXPECT_EQ(SetTransformValid(t, 0), 1);
         ApplyTransformIfChanged(t, &m);
         ApplyTransformIfChanged(t, &m);
         EXPECT_EQ(SetTransformValid(t, 1), 0);
         ApplyTransformIfChanged(t, &m);
       },
       Times(2, kHalfScale)},
      {"remembered without writing",
       [](TransformTracker* t, const PageTransform& m) {
         // Takes the transform as already in force without writing it. The call after it finds no
         // change, which leaves the output empty.
         EXPECT_EQ(RememberTransform(t, &m), 0);
         ApplyTransformIfChanged(t, &m);
         PageTransform out{};
         EXPECT_EQ(GetRememberedTransform(t, &out), 0);
         EXPECT_EQ(std::memcmp(&out, &m, sizeof out), 0);
       },
       {}},
      {"a zero of the other sign is a change",
       [](TransformTracker* t, const PageTransform& m) {
         ApplyTransformIfChanged(t, &m);
         PageTransform negativeZero = m;
         // -0.0f equals 0.0f when compared as a number but differs in its sign bit, so the tracker
         // has to compare bytes. The second write reads the same as the first, as this element
         // does not show in the lines.
         negativeZero.m12 = -0.0f;
         ApplyTransformIfChanged(t, &negativeZero);
       },
       Times(2, kHalfScale)},
      {"clip to page only while a clip is set",
       [](TransformTracker* t, const PageTransform&) {
         PxlSetClipToPage(t->pdev);
         // Nothing is pending, as the clip is already the page, so this writes nothing and still
         // returns 0. Only after SetClipReplace does the same call write.
         EXPECT_EQ(ClipToPageIfPending(t), 0);
         PxlSetClipReplace(t->pdev, 0);
         EXPECT_EQ(ClipToPageIfPending(t), 0);
       },
       {"SetClipToPage", "SetClipReplace ClipRegion=0", "SetClipToPage"}},
      {"the cache reset makes state go again",
       [](TransformTracker* t, const PageTransform& m) {
         ApplyTransformIfChanged(t, &m);
         PxlSetRop(t->pdev, 204);
         // Clears what the writers remember but not the tracker's own transform: the ROP is
         // written again, the matrix is not.
         EXPECT_EQ(ResetGsCache(t), 0);
         PxlSetRop(t->pdev, 204);
         ApplyTransformIfChanged(t, &m);  // the transform itself is still known
       },
       [] {
         std::vector<std::string> lines = kHalfScale;
         lines.push_back("SetROP ROP3=204");
         lines.push_back("SetROP ROP3=204");
         return lines;
       }()},
  };
  // Scale 0.5 on both axes and an offset of (100,200), which gives the four lines of kHalfScale.
  const PageTransform half{0.5f, 0, 0, 0.5f, 100, 200};
  for (const TrackerCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    TransformTracker* tracker = CreateTransformTracker(capture.pdev());
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->firstMode, 1);
    EXPECT_EQ(tracker->secondMode, 1);
    EXPECT_EQ(tracker->channel, capture.channel());
    c.steps(tracker, half);
    // The lines are compared after this, so the test would also notice anything written while the
    // tracker is destroyed.
    EXPECT_EQ(DestroyTransformTracker(tracker), 0);
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

TEST(TransformTracker, FailedWriteKeepsTheRememberedTransform) {
  TestPdev closed;  // its channel was never opened: every write fails
  TransformTracker* tracker = CreateTransformTracker(closed.pdev());
  ASSERT_NE(tracker, nullptr);
  const PageTransform half{0.5f, 0, 0, 0.5f, 100, 200};
  EXPECT_EQ(ApplyTransformIfChanged(tracker, &half), -1);
  // Filled with ones, so that the zeros found below must come from the tracker.
  PageTransform out{1, 1, 1, 1, 1, 1};
  GetRememberedTransform(tracker, &out);
  const PageTransform zero{};
  // The tracker still holds the zeros it started with. Had it stored the transform despite the
  // failure, a later call with the same one would be skipped and the page left without it.
  EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
  EXPECT_EQ(ClipToPageIfPending(tracker), -1);  // the clip state is unknown after invalidation
  DestroyTransformTracker(tracker);
}

}  // namespace
