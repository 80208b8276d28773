// The PCL XL encoder: the only place where PCL XL bytes are formed.
//
// Each writer takes the PDEV and writes one complete item (a tagged value, an
// attribute, an operator with its attributes, embedded data) into the PDEV's
// output channel through OutputWrite, which buffers the bytes and sends them
// to the spooler or records them into the work file. The stream is binary,
// low byte first, protocol class 2.1.
//
// Every writer returns 0 on success or -1 as soon as a byte could not be
// written (a missing or closed channel, a failed spooler or file write). A
// writer stops at its first failed byte and leaves its cache item unchanged.
//
// The graphics-state cache remembers what was last sent for each item, so a
// writer asked for the value already in force writes nothing. PCL XL resets
// its graphics state at BeginPage and PopGS; the transform tracker
// (transform-tracker.h) invalidates the cache at those points.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <cstddef>

#include "pdev.h"

// ---- PCL XL byte codes ------------------------------------------------------------

namespace pxl {
// Data type tags.
inline constexpr BYTE kUByte = 0xC0, kUInt16 = 0xC1, kUInt32 = 0xC2, kSInt16 = 0xC3, kReal32 = 0xC5;
inline constexpr BYTE kUByteArray = 0xC8, kUInt16Array = 0xC9, kSInt16Array = 0xCB;
inline constexpr BYTE kUByteXy = 0xD0, kUInt16Xy = 0xD1, kSInt16Xy = 0xD3, kReal32Xy = 0xD5;
inline constexpr BYTE kUByteBox = 0xE0, kSInt16Box = 0xE3;
inline constexpr BYTE kAttrUByte = 0xF8, kAttrUInt16 = 0xF9;
inline constexpr BYTE kEmbeddedData = 0xFA, kEmbeddedDataByte = 0xFB;

// Operators.
enum Op : BYTE {
  BeginSession = 0x41, EndSession = 0x42, BeginPage = 0x43, EndPage = 0x44, Comment = 0x47,
  OpenDataSource = 0x48, CloseDataSource = 0x49, BeginFontHeader = 0x4F, ReadFontHeader = 0x50,
  EndFontHeader = 0x51, BeginChar = 0x52, ReadChar = 0x53, EndChar = 0x54, RemoveFont = 0x55,
  SetCharAttributes = 0x56, PopGS = 0x60, PushGS = 0x61, SetClipReplace = 0x62,
  SetBrushSource = 0x63, SetCharAngle = 0x64, SetCharScale = 0x65, SetCharShear = 0x66,
  SetClipRectangle = 0x68, SetClipToPage = 0x69, SetColorSpace = 0x6A, SetCursor = 0x6B,
  SetFillMode = 0x6E, SetFont = 0x6F, SetLineDash = 0x70, SetLineCap = 0x71, SetLineJoin = 0x72,
  SetMiterLimit = 0x73, SetPageDefaultCTM = 0x74, SetPageOrigin = 0x75, SetPageRotation = 0x76,
  SetPageScale = 0x77, SetPatternTxMode = 0x78, SetPenSource = 0x79, SetPenWidth = 0x7A,
  SetROP = 0x7B, SetSourceTxMode = 0x7C, SetCharBoldValue = 0x7D, SetClipMode = 0x7F,
  SetCharSubMode = 0x81, CloseSubPath = 0x84, NewPath = 0x85, PaintPath = 0x86,
  BezierPath = 0x93, BezierRelPath = 0x95, Ellipse = 0x98, LinePath = 0x9B, LineRelPath = 0x9D,
  Rectangle = 0xA0, Text = 0xA8, BeginImage = 0xB0, ReadImage = 0xB1, EndImage = 0xB2,
  BeginRastPattern = 0xB3, ReadRastPattern = 0xB4, EndRastPattern = 0xB5,
};

// Attribute identifiers.
enum Attr : BYTE {
  PaletteDepth = 2, ColorSpace = 3, NullBrush = 4, NullPen = 5, PaletteData = 6,
  PatternSelectID = 8, GrayLevel = 9, RGBColor = 11, PatternOrigin = 12, NewDestinationSize = 13,
  MediaDestination = 36, MediaSize = 37, MediaSource = 38, MediaType = 39, Orientation = 40,
  PageAngle = 41, PageOrigin = 42, PageScale = 43, ROP3 = 44, TxMode = 45, CustomMediaSize = 47,
  CustomMediaSizeUnits = 48, PageCopies = 49, SimplexPageMode = 52, DuplexPageMode = 53,
  DuplexPageSide = 54, BoundingBox = 66, DashOffset = 67, EndPoint = 69, FillMode = 70,
  LineCapStyle = 71, LineJoinStyle = 72, MiterLength = 73, LineDashStyle = 74, PenWidth = 75,
  Point = 76, NumberOfPoints = 77, SolidLine = 78, PointType = 80, ClipRegion = 83, ClipMode = 84,
  ColorDepth = 98, BlockHeight = 99, ColorMapping = 100, CompressMode = 101, DestinationSize = 103,
  PatternPersistence = 104, PatternDefineID = 105, SourceHeight = 107, SourceWidth = 108,
  StartLine = 109, PadBytesMultiple = 110, CommentData = 129, DataOrg = 130, Measure = 134,
  SourceType = 136, UnitsPerMeasure = 137, ErrorReport = 143, CharAngle = 161, CharCode = 162,
  CharDataSize = 163, CharScale = 164, CharShear = 165, CharSize = 166, FontHeaderLength = 167,
  FontName = 168, FontFormat = 169, SymbolSet = 170, TextData = 171, CharSubModeArray = 172,
  WritingMode = 173, XSpacingData = 175, YSpacingData = 176, CharBoldValue = 177,
};

// Point types of point lists (PointType).
inline constexpr BYTE kPointUByte = 0, kPointSByte = 1, kPointUInt16 = 2, kPointSInt16 = 3;
// Colour spaces.
inline constexpr BYTE kGray = 1, kRgb = 2;
}  // namespace pxl

// Bit 15 of a 16-bit BeginPage argument: the attribute is left out.
inline constexpr WORD kPxlAbsent = 0x8000;

// ---- Records ----------------------------------------------------------------------

// The adjustment that makes a set of 32-bit device points fit the 16-bit
// coordinate types: the points were moved by -offset and divided by scale.
struct PointFit {
  LONG offsetX;
  LONG offsetY;
  SHORT angle;  // degrees; fitting always yields 0
  FLOAT scaleX;
  FLOAT scaleY;
};
inline constexpr PointFit kIdentityFit = {0, 0, 0, 1.0f, 1.0f};

// Logical-page to device coordinates: x' = m11 x + m21 y + dx,
// y' = m12 x + m22 y + dy.
struct PageTransform {
  FLOAT m11, m12, m21, m22, dx, dy;
};
static_assert(sizeof(PageTransform) == 24);

// What was last sent for a brush or a pen.
struct PxlPaintCache {
  LONG kind;  // 0 null, 1 grey level, 2 RGB colour, 3 raster pattern, 4 unknown
  BYTE patternColorSpace;  // 255 unknown
  BYTE patternPaletteDepth;
  SHORT patternPaletteLength;  // -1 not remembered
  BYTE patternPalette[768];
  BYTE gray;
  BYTE rgb[3];
  SHORT patternLength;  // 0 not remembered
  BYTE pattern[192];
};

// The graphics-state cache, kept inside the PDEV.
struct PxlGsCache {
  BYTE colorSpace;  // 255 unknown
  BYTE paletteDepth;
  SHORT paletteLength;  // 0 no palette
  BYTE palette[768];
  PxlPaintCache brush;
  PxlPaintCache pen;
  LONG clipState;  // 0 page, 1 rectangle, 2 path, 4 unknown
  BYTE clipMode;
  BYTE clipRegion;
  POINTL clipCorner1;
  POINTL clipCorner2;
  BYTE fillMode;
  LONG miterInteger;  // -1 unknown
  FLOAT miterReal;    // -1.0 unknown
  BYTE lineCap;
  BYTE lineJoin;
  LONG dashCount;  // 0 solid, -1 unknown
  WORD dashEntries[20];
  SHORT dashOffset;
  LONG penWidth;  // -1 unknown
  BYTE patternTxMode;
  BYTE sourceTxMode;
  SHORT rop;  // -1 unknown
  // Font state.
  LONG fontUnknown;
  SHORT charAngle;
  FLOAT charScaleX, charScaleY;
  FLOAT charShearX, charShearY;
  FLOAT charBold;
  BYTE charSubMode;
  BYTE writingMode;
  char fontName[106];
  FLOAT charSize;
  SHORT symbolSet;
};
static_assert(sizeof(PxlGsCache) <= sizeof(Pdev::graphicsStateCache), "the cache lives in the PDEV");

inline constexpr BYTE kPxlUnknown = 255;
inline constexpr LONG kClipPage = 0, kClipRectangle = 1, kClipPath = 2, kClipUnknown = 4;
inline constexpr LONG kPaintNull = 0, kPaintGray = 1, kPaintRgb = 2, kPaintRasterPattern = 3,
                      kPaintUnknown = 4;

PxlGsCache* PxlCache(Pdev* pdev);

// ---- Raw bytes and tagged values -------------------------------------------------

int PxlPutByte(Pdev* pdev, BYTE value);
int PxlPutUInt16(Pdev* pdev, WORD value);
int PxlPutUInt32(Pdev* pdev, DWORD value);
int PxlPutReal32(Pdev* pdev, FLOAT value);
int PxlPutBytes(Pdev* pdev, DWORD length, const void* bytes);

int PxlUByte(Pdev* pdev, BYTE value);
int PxlUInt16(Pdev* pdev, WORD value);
int PxlUInt32(Pdev* pdev, DWORD value);
int PxlSInt16(Pdev* pdev, SHORT value);
int PxlReal32(Pdev* pdev, FLOAT value);
int PxlUByteXy(Pdev* pdev, BYTE x, BYTE y);
int PxlUInt16Xy(Pdev* pdev, WORD x, WORD y);
int PxlSInt16Xy(Pdev* pdev, SHORT x, SHORT y);
int PxlReal32Xy(Pdev* pdev, FLOAT x, FLOAT y);
int PxlUByteBox(Pdev* pdev, BYTE a, BYTE b, BYTE c, BYTE d);
int PxlSInt16Box(Pdev* pdev, SHORT a, SHORT b, SHORT c, SHORT d);
// Arrays: the tag, the element count (a ubyte below 256, else a uint16),
// then the elements. The headers write the tag and the count alone.
int PxlUByteArrayHeader(Pdev* pdev, WORD count);
int PxlUInt16ArrayHeader(Pdev* pdev, WORD count);
int PxlSInt16ArrayHeader(Pdev* pdev, WORD count);
int PxlUByteArray(Pdev* pdev, WORD count, const BYTE* values);
int PxlUInt16Array(Pdev* pdev, WORD count, const WORD* values);
int PxlSInt16Array(Pdev* pdev, WORD count, const SHORT* values);
// A point as ubyte_xy when both values, read as unsigned 16-bit numbers, are
// below 256, else as sint16_xy; a box the same way.
int PxlXy(Pdev* pdev, SHORT x, SHORT y);
int PxlBox(Pdev* pdev, SHORT x1, SHORT y1, SHORT x2, SHORT y2);
int PxlAttrId(Pdev* pdev, WORD id);
int PxlOperator(Pdev* pdev, BYTE op);
int PxlEmbeddedDataHeader(Pdev* pdev, DWORD length);
int PxlEmbeddedData(Pdev* pdev, DWORD length, const void* bytes);

// ---- Session, page and comments ----------------------------------------------------

int PxlBeginSession(Pdev* pdev, WORD unitsX, WORD unitsY, BYTE measure, BYTE errorReport);
int PxlEndSession(Pdev* pdev);
int PxlOpenDataSource(Pdev* pdev, BYTE sourceType, BYTE dataOrg);
int PxlCloseDataSource(Pdev* pdev);
// A 16-bit argument with bit 15 set (kPxlAbsent) leaves its attribute out;
// a media size with bit 15 set sends CustomMediaSize (the two real32 values
// given as their bit patterns) and CustomMediaSizeUnits instead of
// MediaSize. An empty or null media type sends no MediaType.
int PxlBeginPage(Pdev* pdev, BYTE orientation, WORD mediaSource, WORD mediaSize, DWORD customWidth,
                 DWORD customHeight, BYTE customUnits, const char* mediaType, WORD mediaDestination,
                 WORD simplexMode, WORD duplexMode, WORD duplexSide);
// PageCopies only when copies is not 0.
int PxlEndPage(Pdev* pdev, WORD copies);
int PxlPushGS(Pdev* pdev);
int PxlPopGS(Pdev* pdev);
int PxlComment(Pdev* pdev, const char* text);
int PxlCommentPageColor(Pdev* pdev, DWORD value);  // "QVPC=%02d"
int PxlCommentJobOption(Pdev* pdev, BYTE a, BYTE b);  // "QVSR=%02d" of a | (b << 2)
int PxlCommentCc(Pdev* pdev);                        // "QVCC=00"

// ---- Page transform ----------------------------------------------------------------
// Each page writer turns a clip state other than "page" into "unknown": a
// clip rectangle remembered in the old coordinates no longer compares.

int PxlSetPageDefaultCtm(Pdev* pdev);
int PxlSetPageOrigin(Pdev* pdev, SHORT x, SHORT y);
// The angle is folded into -360..360 first (450 -> 90, -450 -> -90).
int PxlSetPageRotation(Pdev* pdev, SHORT angle);
int PxlSetPageScale(Pdev* pdev, FLOAT sx, FLOAT sy);
// SetPageOrigin in steps clamped to the 16-bit range; (0, 0) writes one.
int PxlSetPageOriginSteps(Pdev* pdev, LONG x, LONG y);
int PxlSetPageTransform(Pdev* pdev, const PageTransform* transform);
int PxlPushPointTransform(Pdev* pdev, const PointFit* fit);
int PxlPopPointTransform(Pdev* pdev, const PointFit* fit);
// The angle SetPageRotation sends for a 16-bit angle.
SHORT PxlFoldAngle(SHORT angle);

// ---- Colour space, brush and pen -----------------------------------------------

int PxlSetColorSpace(Pdev* pdev, BYTE colorSpace);
// The palette is padded with zeros to 2, 16 or 256 entries; a palette over
// 256 entries is refused with -1 before anything is written.
int PxlSetColorSpacePalette(Pdev* pdev, BYTE colorSpace, BYTE paletteDepth, WORD paletteLength,
                            const BYTE* palette);
int PxlSetBrushNull(Pdev* pdev);
int PxlSetBrushGray(Pdev* pdev, BYTE level);
int PxlSetBrushRgb(Pdev* pdev, BYTE r, BYTE g, BYTE b);
int PxlSetBrushPattern(Pdev* pdev, SHORT patternId, SHORT originX, SHORT originY, WORD destinationWidth,
                       WORD destinationHeight);
int PxlSetPenNull(Pdev* pdev);
int PxlSetPenGray(Pdev* pdev, BYTE level);
int PxlSetPenRgb(Pdev* pdev, BYTE r, BYTE g, BYTE b);
int PxlSetPenPattern(Pdev* pdev, SHORT patternId, SHORT originX, SHORT originY, WORD destinationWidth,
                     WORD destinationHeight);

// A raster pattern to download and select as brush or pen.
struct PxlRasterPattern {
  BYTE colorSpace;
  BYTE paletteDepth;
  WORD paletteLength;  // bytes; 0 no palette
  const BYTE* palette;
  BYTE colorMapping;
  BYTE colorDepth;
  WORD sourceWidth;
  WORD sourceHeight;
  WORD destinationWidth;
  WORD destinationHeight;
  SHORT patternId;
  BYTE persistence;
  BYTE compression;
  BYTE padBytes;
  DWORD dataLength;
  const BYTE* data;
  SHORT originX;
  SHORT originY;
};
int PxlSetBrushRasterPattern(Pdev* pdev, const PxlRasterPattern* pattern);
int PxlSetPenRasterPattern(Pdev* pdev, const PxlRasterPattern* pattern);

// ---- Raster patterns and images ----------------------------------------------------

int PxlBeginRastPattern(Pdev* pdev, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                        WORD destinationWidth, WORD destinationHeight, SHORT patternId, BYTE persistence);
// PadBytesMultiple only when the pad value is neither 0 nor 4; the operator
// is followed by the embedded-data length (the data itself comes next).
int PxlReadRastPattern(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                       DWORD dataLength);
int PxlRastPatternData(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                       DWORD dataLength, const BYTE* data);
int PxlEndRastPattern(Pdev* pdev);
int PxlBeginImage(Pdev* pdev, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                  WORD destinationWidth, WORD destinationHeight);
int PxlReadImage(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                 DWORD dataLength);
int PxlImageData(Pdev* pdev, DWORD length, const void* bytes);
int PxlEndImage(Pdev* pdev);

// ---- Line, fill, raster operation and clip -----------------------------------

int PxlSetFillMode(Pdev* pdev, BYTE mode);
int PxlSetMiterLimit(Pdev* pdev, WORD limit);
int PxlSetMiterLimitReal(Pdev* pdev, FLOAT limit);
int PxlSetLineCap(Pdev* pdev, BYTE cap);
int PxlSetLineJoin(Pdev* pdev, BYTE join);
int PxlSetSolidLine(Pdev* pdev);
int PxlSetLineDash(Pdev* pdev, WORD count, const WORD* entries, SHORT offset);
int PxlSetPenWidth(Pdev* pdev, WORD width);
int PxlSetRop(Pdev* pdev, BYTE rop3);
int PxlSetPatternTxMode(Pdev* pdev, BYTE mode);
int PxlSetSourceTxMode(Pdev* pdev, BYTE mode);
int PxlSetClipReplace(Pdev* pdev, BYTE region);
int PxlSetClipRectangle(Pdev* pdev, BYTE region, const POINTL* corner1, const POINTL* corner2);
int PxlSetClipToPage(Pdev* pdev);
int PxlSetClipMode(Pdev* pdev, BYTE mode);

// ---- Paths -------------------------------------------------------------------------
// Points are 32-bit device coordinates; each write is fitted into the 16-bit
// types and enclosed in the point transform of its fit.

int PxlNewPath(Pdev* pdev);
int PxlCloseSubPath(Pdev* pdev);
int PxlPaintPath(Pdev* pdev);
int PxlSetCursor(Pdev* pdev, const POINTL* point);
int PxlLineTo(Pdev* pdev, const POINTL* point);
int PxlRectangle(Pdev* pdev, const POINTL* corner1, const POINTL* corner2);
int PxlEllipse(Pdev* pdev, const POINTL* corner1, const POINTL* corner2);
// Line and Bézier point lists from the current point (where the path's cursor
// stands); Bézier counts are a multiple of 3.
int PxlLinePoints(Pdev* pdev, DWORD count, const POINTL* points, const POINTL* current);
int PxlBezierPoints(Pdev* pdev, DWORD count, const POINTL* points, const POINTL* current);
// One packed list: NumberOfPoints (uint16), PointType, the path operator
// (the relative one when relative is set), then the data as embedded data.
int PxlLinePointList(Pdev* pdev, WORD count, const BYTE* data, BYTE pointType, BOOL relative);
int PxlBezierPointList(Pdev* pdev, WORD count, const BYTE* data, BYTE pointType, BOOL relative);

// ---- Point fitting -----------------------------------------------------------------

// Fits the points (changed in place) into -32,768..32,767.
void PxlFitPoints(DWORD count, POINTL* points, PointFit* fit);
POINTL PxlMapPoint(const PointFit* fit, const POINTL* point);
POINTL PxlMapPointRelative(const PointFit* fit, const POINTL* point, const POINTL* previous);

// A packed point list (PxlPackPoints): the block is the caller's to free
// (delete[]); count 0 means nothing fitted.
struct PxlPackedPoints {
  BYTE* data;
  WORD count;
  BYTE pointType;
  BOOL relative;
};
// Packs as many of the points as fit one list. previous (may be null: only
// the absolute form) is the point the relative form starts from and is
// advanced past the packed points. Returns 0, or -1 when no memory.
int PxlPackPoints(DWORD count, const POINTL* points, const PointFit* fit, POINTL* previous, BOOL bezier,
                  PxlPackedPoints* out);

// sqrt(a*a + b*b) by three rounds of the Moler-Morrison iteration.
FLOAT Hypot(FLOAT a, FLOAT b);

// ---- Fonts and text ----------------------------------------------------------------

int PxlBeginFontHeader(Pdev* pdev, WORD nameLength, const BYTE* name);
int PxlReadFontHeader(Pdev* pdev, WORD length, const BYTE* data);
int PxlEndFontHeader(Pdev* pdev);
int PxlBeginChar(Pdev* pdev, WORD nameLength, const BYTE* name);
int PxlReadChar(Pdev* pdev, WORD charCode, DWORD length, const BYTE* data);
int PxlEndChar(Pdev* pdev);
int PxlRemoveFont(Pdev* pdev, WORD nameLength, const BYTE* name);
int PxlSetFont(Pdev* pdev, WORD nameLength, const BYTE* name, FLOAT charSize, WORD symbolSet);
int PxlSetCharAngle(Pdev* pdev, SHORT angle);
int PxlSetCharScale(Pdev* pdev, FLOAT sx, FLOAT sy);
int PxlSetCharShear(Pdev* pdev, FLOAT sx, FLOAT sy);
int PxlSetCharBoldValue(Pdev* pdev, FLOAT value);
int PxlSetCharSubMode(Pdev* pdev, WORD length, const BYTE* modes);
int PxlSetCharAttributes(Pdev* pdev, BYTE writingMode);
int PxlText(Pdev* pdev, WORD count, const WORD* codes, BOOL xFlag, BOOL yFlag, const SHORT* xAdvances,
            const SHORT* yAdvances);
// Writes nothing: the font state becomes unknown.
void PxlResetFontState(Pdev* pdev);

// ---- Cache control -------------------------------------------------------------------

// Every cached item becomes unknown; the second argument is ignored.
void PxlInvalidateGsCache(Pdev* pdev, int unused = 0);

// Always 0: the job controller asks it before two features that stay off.
int AlwaysZero();
