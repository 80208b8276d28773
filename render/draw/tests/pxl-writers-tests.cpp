// The PCL XL writers, each written into a real file through the output
// channel and read back with the tree's decoder: the operator lines and
// attribute values of every kind of writer, the value types where the size
// of the item shows them, and the page transform operators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encoder-fixture.h"

namespace {

using namespace encoder_testing;

// One row of the table: a call, or several calls with their results joined by a bitwise OR, and
// the decoded lines it must leave in the stream. The writers return 0 on success and -1 on
// failure, so the joined result is nonzero as soon as one of them fails.
struct WriterCase {
  const char* name;
  std::function<int(Pdev*)> write;
  std::vector<std::string> lines;
};

// Gives the bit pattern of a float, not its value rounded to an integer: 8.5 becomes 0x41080000.
// PxlBeginPage takes the custom media size in this form. Copying the bytes avoids reading a float
// through a pointer of another type, which the language does not allow.
DWORD Bits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Each row runs against a capture of its own and the whole list of decoded lines is compared, so
// an operator too many fails the test as surely as a missing one. A new writer is covered by
// adding a row. The decoder prints values and array types, but not the type of a single number or
// point; the size test further down looks at that.
TEST(PxlWriters, EachWriterSendsItsOperatorAndAttributes) {
  // Static storage lets the lambdas in the table name these arrays without capturing them.
  static const WORD dash[3] = {10, 20, 30};
  static const WORD codes[3] = {65, 66, 67};
  static const SHORT advances[3] = {50, -50, 60};
  // The array ends in a zero byte, but the calls pass a length of 5, so the terminator stays out
  // of the stream.
  static const BYTE fontName[] = "Arial";
  static const BYTE glyph[6] = {1, 2, 3, 4, 5, 6};
  // Some expected values are derived. Page angles lose one full turn when they lie outside -360 to
  // 360: 450 gives 90, and 720 gives 360 rather than 0. A character angle of -90 is written as
  // 65536 - 90 = 65446. Origin steps of (70000,-40000) become three moves, since 70000 is 32767 +
  // 32767 + 4466, and y, done after -32768 and -7232, is 0 in the third. A pattern brush leaves
  // out an origin of (0,0) and a size whose width is 0, but keeps (3,0) because one coordinate is
  // set.
  const std::vector<WriterCase> cases = {
      {"session", [](Pdev* p) { return PxlBeginSession(p, 600, 600, 0, 0); },
       {"BeginSession UnitsPerMeasure=(600,600) Measure=0 ErrorReport=0"}},
      {"end session", [](Pdev* p) { return PxlEndSession(p); }, {"EndSession"}},
      {"data source", [](Pdev* p) { return PxlOpenDataSource(p, 0, 1); }, {"OpenDataSource SourceType=0 DataOrg=1"}},
      {"close data source", [](Pdev* p) { return PxlCloseDataSource(p); }, {"CloseDataSource"}},
      {"page with every attribute",
       [](Pdev* p) { return PxlBeginPage(p, 1, 4, 2, 0, 0, 0, "Plain", 0, 0, 1, 0); },
       {"BeginPage Orientation=1 MediaSource=4 MediaSize=2 MediaType=ubyte_array[5]\"Plain\" MediaDestination=0 "
        "SimplexPageMode=0 DuplexPageMode=1 DuplexPageSide=0"}},
      {"page of a custom size, absent attributes left out",
       [](Pdev* p) {
         // The media size is absent, so the size comes from the two floats passed as bits,
         // followed by their unit. The empty media type is dropped like the absent values. The
         // final 1 is a duplex side, which is dropped as well because the duplex mode before it is
         // absent.
         return PxlBeginPage(p, 0, kPxlAbsent, kPxlAbsent, Bits(8.5f), Bits(11.0f), 0, "", kPxlAbsent, kPxlAbsent,
                             kPxlAbsent, 1);
       },
       {"BeginPage Orientation=0 CustomMediaSize=(8.5,11) CustomMediaSizeUnits=0"}},
      {"duplex side only with a duplex mode",
       [](Pdev* p) { return PxlBeginPage(p, 0, 1, 0, 0, 0, 0, nullptr, kPxlAbsent, 0, kPxlAbsent, 1); },
       {"BeginPage Orientation=0 MediaSource=1 MediaSize=0 SimplexPageMode=0"}},
      {"end page without copies", [](Pdev* p) { return PxlEndPage(p, 0); }, {"EndPage"}},
      {"end page with copies", [](Pdev* p) { return PxlEndPage(p, 3); }, {"EndPage PageCopies=3"}},
      {"graphics state", [](Pdev* p) { return PxlPushGS(p) | PxlPopGS(p); }, {"PushGS", "PopGS"}},
      {"comment", [](Pdev* p) { return PxlComment(p, "hello"); }, {"Comment CommentData=ubyte_array[5]\"hello\""}},
      {"page colour comment of the low byte", [](Pdev* p) { return PxlCommentPageColor(p, 0x102); },
       {"Comment CommentData=ubyte_array[7]\"QVPC=02\""}},
      {"job option comment", [](Pdev* p) { return PxlCommentJobOption(p, 1, 2); },
       {"Comment CommentData=ubyte_array[7]\"QVSR=09\""}},
      {"colour comment", [](Pdev* p) { return PxlCommentCc(p); }, {"Comment CommentData=ubyte_array[7]\"QVCC=00\""}},
      {"default CTM", [](Pdev* p) { return PxlSetPageDefaultCtm(p); }, {"SetPageDefaultCTM"}},
      {"page origin", [](Pdev* p) { return PxlSetPageOrigin(p, -5, 7); }, {"SetPageOrigin PageOrigin=(-5,7)"}},
      {"page angle folded above 360", [](Pdev* p) { return PxlSetPageRotation(p, 450); },
       {"SetPageRotation PageAngle=90"}},
      {"page angle folded below -360", [](Pdev* p) { return PxlSetPageRotation(p, -450); },
       {"SetPageRotation PageAngle=-90"}},
      {"page angle 720", [](Pdev* p) { return PxlSetPageRotation(p, 720); }, {"SetPageRotation PageAngle=360"}},
      {"page angle in range", [](Pdev* p) { return PxlSetPageRotation(p, -360); }, {"SetPageRotation PageAngle=-360"}},
      {"page scale", [](Pdev* p) { return PxlSetPageScale(p, 0.5f, 2.0f); }, {"SetPageScale PageScale=(0.5,2)"}},
      {"origin steps of zero", [](Pdev* p) { return PxlSetPageOriginSteps(p, 0, 0); },
       {"SetPageOrigin PageOrigin=(0,0)"}},
      {"origin steps", [](Pdev* p) { return PxlSetPageOriginSteps(p, 70000, -40000); },
       {"SetPageOrigin PageOrigin=(32767,-32768)", "SetPageOrigin PageOrigin=(32767,-7232)",
        "SetPageOrigin PageOrigin=(4466,0)"}},
      {"colour space", [](Pdev* p) { return PxlSetColorSpace(p, pxl::kRgb); }, {"SetColorSpace ColorSpace=2"}},
      {"grey palette padded to 16 entries",
       [](Pdev* p) {
         // Three grey levels are filled up with 13 zeros. The decoder prints the first eight
         // elements of a number array and then dots, so the line shows five of those zeros and the
         // count of 16 vouches for the rest.
         static const BYTE palette[3] = {0, 128, 255};
         return PxlSetColorSpacePalette(p, pxl::kGray, 2, 3, palette);
       },
       {"SetColorSpace ColorSpace=1 PaletteDepth=2 PaletteData=ubyte_array[16]{0,128,255,0,0,0,0,0,...}"}},
      {"RGB palette padded to 2 entries",
       [](Pdev* p) {
         // One colour of three bytes is filled up with a second, black one, which makes six bytes.
         static const BYTE palette[3] = {1, 2, 3};
         return PxlSetColorSpacePalette(p, pxl::kRgb, 2, 3, palette);
       },
       {"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[6]{1,2,3,0,0,0}"}},
      {"null brush", [](Pdev* p) { return PxlSetBrushNull(p); }, {"SetBrushSource NullBrush=0"}},
      {"grey brush", [](Pdev* p) { return PxlSetBrushGray(p, 128); }, {"SetBrushSource GrayLevel=128"}},
      {"RGB brush", [](Pdev* p) { return PxlSetBrushRgb(p, 255, 0, 10); },
       {"SetBrushSource RGBColor=ubyte_array[3]{255,0,10}"}},
      {"pattern brush alone", [](Pdev* p) { return PxlSetBrushPattern(p, 7, 0, 0, 0, 16); },
       {"SetBrushSource PatternSelectID=7"}},
      {"pattern brush with origin and size", [](Pdev* p) { return PxlSetBrushPattern(p, 7, 3, 0, 32, 16); },
       {"SetBrushSource PatternSelectID=7 PatternOrigin=(3,0) NewDestinationSize=(32,16)"}},
      {"null pen", [](Pdev* p) { return PxlSetPenNull(p); }, {"SetPenSource NullPen=0"}},
      {"grey pen", [](Pdev* p) { return PxlSetPenGray(p, 0); }, {"SetPenSource GrayLevel=0"}},
      {"RGB pen", [](Pdev* p) { return PxlSetPenRgb(p, 1, 2, 3); }, {"SetPenSource RGBColor=ubyte_array[3]{1,2,3}"}},
      {"pattern pen", [](Pdev* p) { return PxlSetPenPattern(p, -2, 0, 0, 0, 0); }, {"SetPenSource PatternSelectID=-2"}},
      {"image",
       [](Pdev* p) {
         static const BYTE pixels[6] = {0, 0, 0, 255, 255, 255};
         // PxlReadImage writes the length of the embedded data itself: the two rows below that
         // pass a length of 0 get their data line without calling PxlImageData. The 6 given here
         // must therefore match the bytes sent afterwards, or a reader would take the wrong bytes
         // for the next operator. No pad attribute appears for a pad of 0, nor for the default of
         // 4.
         return PxlBeginImage(p, 0, 2, 2, 1, 20, 10) | PxlReadImage(p, 0, 1, 0, 0, 6) | PxlImageData(p, 6, pixels) |
                PxlEndImage(p);
       },
       {"BeginImage ColorMapping=0 ColorDepth=2 SourceWidth=2 SourceHeight=1 DestinationSize=(20,10)",
        "ReadImage StartLine=0 BlockHeight=1 CompressMode=0", "data 6 bytes (image)", "EndImage"}},
      {"image block padded to 2 bytes", [](Pdev* p) { return PxlReadImage(p, 5, 2, 1, 2, 0); },
       {"ReadImage StartLine=5 BlockHeight=2 CompressMode=1 PadBytesMultiple=2", "data 0 bytes (image)"}},
      {"pad of 4 is the default", [](Pdev* p) { return PxlReadImage(p, 0, 1, 3, 4, 0); },
       {"ReadImage StartLine=0 BlockHeight=1 CompressMode=3", "data 0 bytes (image)"}},
      {"raster pattern",
       [](Pdev* p) {
         // Eight one-bit pixels fill one byte, so the two rows take two bytes. That holds only
         // with a pad of 1, which is written out because it differs from the default; rows padded
         // to 4 would need eight bytes. Here one call sends both the block's attributes and its
         // data.
         static const BYTE rows[2] = {0xAA, 0x55};
         return PxlBeginRastPattern(p, 0, 0, 8, 2, 16, 4, 3, 1) | PxlRastPatternData(p, 0, 2, 0, 1, 2, rows) |
                PxlEndRastPattern(p);
       },
       {"BeginRastPattern ColorMapping=0 ColorDepth=0 SourceWidth=8 SourceHeight=2 DestinationSize=(16,4) "
        "PatternDefineID=3 PatternPersistence=1",
        "ReadRastPattern StartLine=0 BlockHeight=2 CompressMode=0 PadBytesMultiple=1", "data 2 bytes (pattern)",
        "EndRastPattern"}},
      {"fill mode", [](Pdev* p) { return PxlSetFillMode(p, 1); }, {"SetFillMode FillMode=1"}},
      {"miter limit", [](Pdev* p) { return PxlSetMiterLimit(p, 10); }, {"SetMiterLimit MiterLength=10"}},
      {"whole real miter limit as an integer", [](Pdev* p) { return PxlSetMiterLimitReal(p, 3.0f); },
       {"SetMiterLimit MiterLength=3"}},
      {"real miter limit", [](Pdev* p) { return PxlSetMiterLimitReal(p, 2.5f); }, {"SetMiterLimit MiterLength=2.5"}},
      {"line cap", [](Pdev* p) { return PxlSetLineCap(p, 1); }, {"SetLineCap LineCapStyle=1"}},
      {"line join", [](Pdev* p) { return PxlSetLineJoin(p, 2); }, {"SetLineJoin LineJoinStyle=2"}},
      {"solid line", [](Pdev* p) { return PxlSetSolidLine(p); }, {"SetLineDash SolidLine=0"}},
      {"dash without offset", [](Pdev* p) { return PxlSetLineDash(p, 3, dash, 0); },
       {"SetLineDash LineDashStyle=uint16_array[3]{10,20,30}"}},
      {"dash with offset", [](Pdev* p) { return PxlSetLineDash(p, 3, dash, 5); },
       {"SetLineDash LineDashStyle=uint16_array[3]{10,20,30} DashOffset=5"}},
      {"pen width", [](Pdev* p) { return PxlSetPenWidth(p, 12); }, {"SetPenWidth PenWidth=12"}},
      {"ROP", [](Pdev* p) { return PxlSetRop(p, 204); }, {"SetROP ROP3=204"}},
      {"pattern transparency", [](Pdev* p) { return PxlSetPatternTxMode(p, 1); }, {"SetPatternTxMode TxMode=1"}},
      {"source transparency", [](Pdev* p) { return PxlSetSourceTxMode(p, 0); }, {"SetSourceTxMode TxMode=0"}},
      {"clip replace", [](Pdev* p) { return PxlSetClipReplace(p, 0); }, {"SetClipReplace ClipRegion=0"}},
      {"clip to page after invalidation", [](Pdev* p) { return PxlSetClipToPage(p); }, {"SetClipToPage"}},
      {"clip mode", [](Pdev* p) { return PxlSetClipMode(p, 1); }, {"SetClipMode ClipMode=1"}},
      {"clip rectangle",
       [](Pdev* p) {
         POINTL a{10, 20}, b{300, 400};
         return PxlSetClipRectangle(p, 0, &a, &b);
       },
       {"SetClipRectangle ClipRegion=0 BoundingBox=(10,20,300,400)"}},
      {"path operators", [](Pdev* p) { return PxlNewPath(p) | PxlCloseSubPath(p) | PxlPaintPath(p); },
       {"NewPath", "CloseSubPath", "PaintPath"}},
      {"cursor and line",
       [](Pdev* p) {
         POINTL a{5, 6}, b{-7, 300};
         return PxlSetCursor(p, &a) | PxlLineTo(p, &b);
       },
       {"SetCursor Point=(5,6)", "LinePath EndPoint=(-7,300)"}},
      {"rectangle and ellipse",
       [](Pdev* p) {
         // The same two corners serve both writers, and both boxes come out unchanged, so a box
         // that is in range leaves the caller's points as they were.
         POINTL a{0, 0}, b{100, 50};
         return PxlRectangle(p, &a, &b) | PxlEllipse(p, &a, &b);
       },
       {"Rectangle BoundingBox=(0,0,100,50)", "Ellipse BoundingBox=(0,0,100,50)"}},
      {"font header",
       [](Pdev* p) {
         // The 6 is the length of the data that follows, not of the name. It shows up twice in the
         // expected lines, as the FontHeaderLength attribute and as the size of the embedded data.
         return PxlBeginFontHeader(p, 5, fontName) | PxlReadFontHeader(p, 6, glyph) | PxlEndFontHeader(p);
       },
       {"BeginFontHeader FontName=ubyte_array[5]\"Arial\" FontFormat=0", "ReadFontHeader FontHeaderLength=6",
        "data 6 bytes (font header)", "EndFontHeader"}},
      {"character",
       [](Pdev* p) { return PxlBeginChar(p, 5, fontName) | PxlReadChar(p, 65, 6, glyph) | PxlEndChar(p); },
       {"BeginChar FontName=ubyte_array[5]\"Arial\"", "ReadChar CharCode=65 CharDataSize=6", "data 6 bytes (glyph)",
        "EndChar"}},
      {"remove font", [](Pdev* p) { return PxlRemoveFont(p, 5, fontName); },
       {"RemoveFont FontName=ubyte_array[5]\"Arial\""}},
      {"font", [](Pdev* p) { return PxlSetFont(p, 5, fontName, 12.5f, 277); },
       {"SetFont FontName=ubyte_array[5]\"Arial\" CharSize=12.5 SymbolSet=277"}},
      {"character angle as uint16", [](Pdev* p) { return PxlSetCharAngle(p, -90); },
       {"SetCharAngle CharAngle=65446"}},
      {"character scale while the font state is unknown", [](Pdev* p) { return PxlSetCharScale(p, 2.0f, 1.0f); },
       {"SetCharScale CharScale=(2,1)"}},
      {"character shear", [](Pdev* p) { return PxlSetCharShear(p, 0.25f, 0.0f); },
       {"SetCharShear CharShear=(0.25,0)"}},
      {"bold value", [](Pdev* p) { return PxlSetCharBoldValue(p, 0.5f); }, {"SetCharBoldValue CharBoldValue=0.5"}},
      {"substitution mode",
       [](Pdev* p) {
         static const BYTE modes[1] = {1};
         return PxlSetCharSubMode(p, 1, modes);
       },
       {"SetCharSubMode CharSubModeArray=ubyte_array[1]{1}"}},
      {"writing mode", [](Pdev* p) { return PxlSetCharAttributes(p, 1); }, {"SetCharAttributes WritingMode=1"}},
      {"text with x advances", [](Pdev* p) { return PxlText(p, 3, codes, TRUE, FALSE, advances, nullptr); },
       {"Text TextData=uint16_array[3]{65,66,67} XSpacingData=sint16_array[3]{50,-50,60}"}},
      {"text with both advances", [](Pdev* p) { return PxlText(p, 3, codes, TRUE, TRUE, advances, advances); },
       {"Text TextData=uint16_array[3]{65,66,67} XSpacingData=sint16_array[3]{50,-50,60} "
        "YSpacingData=sint16_array[3]{50,-50,60}"}},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    // The return value is checked apart from the output, so a writer that sends the right bytes
    // but reports failure is caught too.
    EXPECT_EQ(c.write(capture.pdev()), 0);
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

// The size of an item shows the type its values were given.
TEST(PxlWriters, ValuesTakeTheSmallestTypeThatHoldsThem) {
  struct SizeCase {
    const char* name;
    std::function<int(Pdev*)> write;
    std::string line;
    size_t size;  // bytes of the whole item
  };
  // Filled with one letter so that the expected text is easy to build: the decoder prints the
  // first 64 characters and then dots. The rows that use it capture it by reference, so it has to
  // outlive the loop below.
  std::vector<BYTE> bytes(256, 'a');
  // Each size is the sum of its parts. A byte box is a tag and four bytes, with three more for
  // attribute and operator, 8 in all; the 16-bit box has eight bytes of coordinates and comes to
  // 12. One coordinate decides for the whole value: 256 widens the box although the other three
  // would fit a byte. A point at -1 takes the 16-bit form as well, since the byte form is
  // unsigned.
  const std::vector<SizeCase> cases = {
      // ubyte_xy (3 bytes), attribute (2), operator (1).
      {"ubyte point", [](Pdev* p) { POINTL a{5, 200}; return PxlSetCursor(p, &a); }, "SetCursor Point=(5,200)", 6},
      // sint16_xy (5 bytes).
      {"point beyond a byte", [](Pdev* p) { POINTL a{5, 300}; return PxlSetCursor(p, &a); }, "SetCursor Point=(5,300)",
       8},
      {"negative point", [](Pdev* p) { POINTL a{-1, 0}; return PxlSetCursor(p, &a); }, "SetCursor Point=(-1,0)", 8},
      {"ubyte box", [](Pdev* p) { POINTL a{0, 0}, b{255, 255}; return PxlRectangle(p, &a, &b); },
       "Rectangle BoundingBox=(0,0,255,255)", 8},
      {"sint16 box", [](Pdev* p) { POINTL a{0, 0}, b{256, 1}; return PxlRectangle(p, &a, &b); },
       "Rectangle BoundingBox=(0,0,256,1)", 12},
      // Array: tag, ubyte count (2), elements; attribute; operator.
      {"255 elements count as a ubyte",
       [&](Pdev* p) { return PxlUByteArray(p, 255, bytes.data()) | PxlAttrId(p, pxl::CommentData) | PxlOperator(p, pxl::Comment); },
       "Comment CommentData=ubyte_array[255]\"" + std::string(64, 'a') + "\"...", 1 + 2 + 255 + 2 + 1},
      {"256 elements count as a uint16",
       [&](Pdev* p) { return PxlUByteArray(p, 256, bytes.data()) | PxlAttrId(p, pxl::CommentData) | PxlOperator(p, pxl::Comment); },
       "Comment CommentData=ubyte_array[256]\"" + std::string(64, 'a') + "\"...", 1 + 3 + 256 + 2 + 1},
      // A large attribute identifier takes attr_uint16.
      {"embedded data of 256 bytes has a four-byte length",
       [&](Pdev* p) { return PxlReadImage(p, 0, 1, 0, 0, 256) | PxlImageData(p, 256, bytes.data()); },
       "data 256 bytes (image)", 5 + 256},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    EXPECT_EQ(c.write(capture.pdev()), 0);
    std::vector<Item> items = capture.Items();
    ASSERT_FALSE(items.empty());
    // The last item is the one measured, because the image row first produces a ReadImage item and
    // its embedded data comes after it.
    EXPECT_EQ(items.back().text, c.line);
    EXPECT_EQ(items.back().size, c.size);
  }
}

// A palette holds at most 256 entries, which is 768 bytes for RGB and 256 for grey, so 769 and 257
// are each one byte too long. The accepted call with 768 bytes comes last, and its line is the
// only one in the capture, which shows that the refused calls left no partial operator behind.
TEST(PxlWriters, OverLongPaletteIsRefusedBeforeAnythingIsWritten) {
  FileCapture capture;
  std::vector<BYTE> palette(769, 1);
  EXPECT_EQ(PxlSetColorSpacePalette(capture.pdev(), pxl::kRgb, 2, 769, palette.data()), -1);
  EXPECT_EQ(PxlSetColorSpacePalette(capture.pdev(), pxl::kGray, 2, 257, palette.data()), -1);
  EXPECT_EQ(PxlSetColorSpacePalette(capture.pdev(), pxl::kRgb, 2, 768, palette.data()), 0);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"SetColorSpace ColorSpace=2 PaletteDepth=2 PaletteData=ubyte_array[768]{1,1,1,1,1,1,1,1,...}"});
}

struct TransformCase {
  const char* name;
  // The first four values are the matrix, row by row, and the last two are the offset: {1, 0, 0,
  // 1, 40000, 0} moves the page 40000 units in x and changes nothing else.
  PageTransform transform;
  std::vector<std::string> lines;
};

// A matrix is taken apart into an origin, a rotation and a scale. The default CTM is set first so
// that the new operators do not add to an earlier transform, and the origin comes before the scale
// so that its offset still counts in unscaled units. What this split cannot express is noted in a
// comment ahead of the operators.
TEST(PxlWriters, PageTransformBecomesPageOperators) {
  // Offsets are cut toward zero: 120.75 gives 120 and -40.5 gives -40. Each scale is the length of
  // a matrix row, so {0, -2} and {2, 0} give (2,2), and the shear's {3, 4} gives 5. The scales
  // come out positive, so a mirror, whose determinant is negative, gets the MIRROR!!! comment:
  // {-1, 0, 0, 1} has -1, while the half turn has 1 and becomes 180 degrees. The shear's rows are
  // not at right angles, 3 x 0 + 4 x 1 = 4, which brings the CTM!!! comment.
  const std::vector<TransformCase> cases = {
      {"identity with an offset", {1, 0, 0, 1, 120.75f, -40.5f},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(120,-40)", "SetPageRotation PageAngle=0",
        "SetPageScale PageScale=(1,1)"}},
      {"half size", {0.5f, 0, 0, 0.5f, 0, 0},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)", "SetPageRotation PageAngle=0",
        "SetPageScale PageScale=(0.5,0.5)"}},
      {"half turn", {-1, 0, 0, -1, 5000, 7000},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(5000,7000)", "SetPageRotation PageAngle=180",
        "SetPageScale PageScale=(1,1)"}},
      {"quarter turn", {0, -2, 2, 0, 0, 0},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)", "SetPageRotation PageAngle=90",
        "SetPageScale PageScale=(2,2)"}},
      {"three quarter turn", {0, 1, -1, 0, 0, 0},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)", "SetPageRotation PageAngle=270",
        "SetPageScale PageScale=(1,1)"}},
      {"mirror", {-1, 0, 0, 1, 0, 0},
       {"Comment CommentData=ubyte_array[9]\"MIRROR!!!\"", "SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)",
        "SetPageRotation PageAngle=0", "SetPageScale PageScale=(1,1)"}},
      {"mirrored quarter turn", {0, 1, 1, 0, 0, 0},
       {"Comment CommentData=ubyte_array[9]\"MIRROR!!!\"", "SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)",
        "SetPageRotation PageAngle=90", "SetPageScale PageScale=(1,1)"}},
      {"shear", {3, 4, 0, 1, 0, 0},
       {"Comment CommentData=ubyte_array[6]\"CTM!!!\"", "SetPageDefaultCTM", "SetPageOrigin PageOrigin=(0,0)",
        "SetPageRotation PageAngle=0", "SetPageScale PageScale=(5,1)"}},
      {"origin beyond 16 bits", {1, 0, 0, 1, 40000, 0},
       {"SetPageDefaultCTM", "SetPageOrigin PageOrigin=(32767,0)", "SetPageOrigin PageOrigin=(7233,0)",
        "SetPageRotation PageAngle=0", "SetPageScale PageScale=(1,1)"}},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    FileCapture capture;
    EXPECT_EQ(PxlSetPageTransform(capture.pdev(), &c.transform), 0);
    EXPECT_EQ(capture.Lines(), c.lines);
  }
}

// The tolerance grows with the length, so 0.5 by 0.25 is held to the same relative accuracy as
// 1e-3 by 1e3. For 3 and 4 the result may differ from 5 by 0.00005. The pairs include negative
// values, a zero side and sides a million times apart.
TEST(PxlWriters, HypotIsCloseToTheTrueLength) {
  const float pairs[][2] = {{3, 4}, {1, 1}, {-5, 12}, {1e-3f, 1e3f}, {0, -7}, {0.5f, 0.25f}};
  for (const auto& pair : pairs) {
    float expected = std::sqrt(pair[0] * pair[0] + pair[1] * pair[1]);
    EXPECT_NEAR(Hypot(pair[0], pair[1]), expected, expected * 1e-5f) << pair[0] << ", " << pair[1];
  }
}

// A writer may record a brush or ROP in the cache only once it has been sent. If a failed call
// updated the cache, the cache would claim a state that the printer was never given. The checks
// therefore look for the values that mean nothing is known, kPaintUnknown and -1, and then repeat
// the same two calls on an open channel.
TEST(PxlWriters, WriterWithoutAnOpenChannelFailsAndLeavesTheCache) {
  TestPdev closed;
  EXPECT_EQ(PxlSetBrushRgb(closed.pdev(), 1, 2, 3), -1);
  EXPECT_EQ(PxlSetRop(closed.pdev(), 204), -1);
  EXPECT_EQ(PxlCache(closed.pdev())->brush.kind, kPaintUnknown);
  EXPECT_EQ(PxlCache(closed.pdev())->rop, -1);
  // The same PDEV, once its channel writes, sends both.
  LONG position = 0;
  ASSERT_EQ(OutputFileOpen(closed.channel(), WindowsOutputPath("late.pxl").c_str(), &position, RAW_FILE_CREATE_ALWAYS), 0);
  // The header goes in ahead of the operators, as the first bytes of the file. Subtracting one
  // from sizeof leaves out the terminating zero.
  ASSERT_EQ(PxlPutBytes(closed.pdev(), sizeof kStreamHeader - 1, kStreamHeader), 0);
  EXPECT_EQ(PxlSetBrushRgb(closed.pdev(), 1, 2, 3), 0);
  EXPECT_EQ(PxlSetRop(closed.pdev(), 204), 0);
  // The channel is closed before the file is read back, so that the bytes written are in it by
  // then.
  ASSERT_EQ(OutputFileClose(closed.channel(), &position), 0);
  EXPECT_EQ(Texts(Decode(ReadBytes(OutputFile("late.pxl")))),
            (std::vector<std::string>{"SetBrushSource RGBColor=ubyte_array[3]{1,2,3}", "SetROP ROP3=204"}));
}

}  // namespace
