// PCL XL writers: tagged values, attributes and operators, written low byte
// first into the PDEV's output channel, and the graphics-state cache that
// suppresses operators whose effect is already in force.
#include "pxl-encoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "output/output-channel.h"

// Serialises drawing requests as a PCL XL byte stream. A value is sent first, then the attribute
// id that names it, then the operator that consumes them, then any embedded data, and all bytes
// leave through Put into the PDEV's output channel. Graphics-state setters compare a request with
// PxlGsCache, send the operator only when it differs, and record the new value. The cache mirrors
// the printer, so PxlInvalidateGsCache has to run whenever the two may have parted. Functions
// return 0, or -1 at the first failed step, which PXL_TRY passes up; bytes sent before the failure
// stay in the stream.
#define PXL_TRY(expression)          \
  do {                               \
    if ((expression) != 0) return -1; \
  } while (0)

namespace {

// Success means the channel took exactly `length` bytes; a short write counts as a failure. A null
// pdev is passed on as a null channel, and a zero-length write succeeds only if OutputWrite
// returns 0.
int Put(Pdev* pdev, const void* bytes, DWORD length) {
  OutputChannel* channel = pdev ? static_cast<OutputChannel*>(pdev->outputChannel) : nullptr;
  return OutputWrite(channel, length, bytes) == static_cast<LONG>(length) ? 0 : -1;
}

// Shifts instead of copying memory, so the result does not depend on the host's byte order: 0x1234
// becomes 34 12.
void Le16(BYTE* out, WORD value) {
  out[0] = static_cast<BYTE>(value);
  out[1] = static_cast<BYTE>(value >> 8);
}

void Le32(BYTE* out, DWORD value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

// Copies the bit pattern rather than converting the number, so 1.0f gives 0x3F800000. memcpy
// avoids reading a float through an integer pointer, which the language does not allow.
DWORD Bits(FLOAT value) {
  DWORD bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int Attribute(Pdev* pdev, BYTE id) { return PxlAttrId(pdev, id); }

// An operator with one ubyte attribute.
int UByteOperator(Pdev* pdev, BYTE value, BYTE attr, BYTE op) {
  PXL_TRY(PxlUByte(pdev, value));
  PXL_TRY(Attribute(pdev, attr));
  return PxlOperator(pdev, op);
}

// Sends the text without its terminating NUL. Null text becomes an empty array, which
// PxlUByteArray accepts because the count is 0, and text beyond 65535 bytes is cut since the count
// must fit a WORD.
int TextArray(Pdev* pdev, const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  if (length > 0xFFFF) length = 0xFFFF;
  return PxlUByteArray(pdev, static_cast<WORD>(length), reinterpret_cast<const BYTE*>(text));
}

// The page writers make a remembered clip rectangle meaningless.
void ForgetClipForPageChange(Pdev* pdev) {
  // Remembered rectangle corners are numbers in the old page coordinates. After an origin,
  // rotation or scale change the same numbers mean another area, so a cache hit would wrongly
  // suppress the next clip. The whole-page clip has no coordinates and stays remembered.
  PxlGsCache* cache = PxlCache(pdev);
  if (cache && cache->clipState != kClipPage) cache->clipState = kClipUnknown;
}

// Takes a 64-bit value so that OriginSteps can pass what remains of a distance without overflow.
SHORT Clamp16(LONGLONG value) {
  if (value < -32768) return -32768;
  if (value > 32767) return 32767;
  return static_cast<SHORT>(value);
}

// Whole-number truncation of a real, saturated to the 32-bit range.
LONG TruncateToLong(FLOAT value) {
  // NaN fails both range tests below, and converting it to an integer is undefined, so it is
  // settled first.
  if (std::isnan(value)) return 0;
  // As a float this constant rounds up to 2147483648, so the test catches exactly the values a
  // LONG cannot hold. The largest float below it, 2147483520, converts normally.
  if (value >= 2147483647.0f) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit a 32-bit long, so the minimum cannot
  // be spelled as one negated literal.
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<LONG>(value);
}

// Page origin moves add up, so a distance beyond 16 bits is sent as several moves. For x = 40000
// the steps are 32767 and 7233; an axis that is finished contributes 0 to the remaining steps. The
// loop body runs before the test, so (0, 0) still sends one operator.
int OriginSteps(Pdev* pdev, LONGLONG x, LONGLONG y) {
  do {
    SHORT sx = Clamp16(x);
    SHORT sy = Clamp16(y);
    PXL_TRY(PxlSetPageOrigin(pdev, sx, sy));
    x -= sx;
    y -= sy;
  } while (x != 0 || y != 0);
  return 0;
}

}  // namespace

// Views the PDEV's cache storage as the typed cache. A null pdev gives null, which the setters
// turn into -1 and the reset functions into no action.
PxlGsCache* PxlCache(Pdev* pdev) {
  return pdev ? reinterpret_cast<PxlGsCache*>(pdev->graphicsStateCache) : nullptr;
}

// ---- Raw bytes ---------------------------------------------------------------------

int PxlPutByte(Pdev* pdev, BYTE value) { return Put(pdev, &value, 1); }

int PxlPutUInt16(Pdev* pdev, WORD value) {
  BYTE bytes[2];
  Le16(bytes, value);
  return Put(pdev, bytes, 2);
}

int PxlPutUInt32(Pdev* pdev, DWORD value) {
  BYTE bytes[4];
  Le32(bytes, value);
  return Put(pdev, bytes, 4);
}

int PxlPutReal32(Pdev* pdev, FLOAT value) { return PxlPutUInt32(pdev, Bits(value)); }

// A null pointer is refused only when there are bytes to send, so an empty write may pass null.
int PxlPutBytes(Pdev* pdev, DWORD length, const void* bytes) {
  if (length && !bytes) return -1;
  return Put(pdev, bytes, length);
}

// ---- Tagged values ------------------------------------------------------------------

int PxlUByte(Pdev* pdev, BYTE value) {
  BYTE bytes[2] = {pxl::kUByte, value};
  return Put(pdev, bytes, 2);
}

// The tag and the value go out in one write: 300 becomes the kUInt16 tag followed by 2C 01. The
// other scalar, pair and box writers follow the same pattern.
int PxlUInt16(Pdev* pdev, WORD value) {
  BYTE bytes[3] = {pxl::kUInt16};
  Le16(bytes + 1, value);
  return Put(pdev, bytes, 3);
}

int PxlUInt32(Pdev* pdev, DWORD value) {
  BYTE bytes[5] = {pxl::kUInt32};
  Le32(bytes + 1, value);
  return Put(pdev, bytes, 5);
}

// The cast to WORD keeps the two's complement bits, so -2 is sent as FE FF and the tag tells the
// reader to take it as signed.
int PxlSInt16(Pdev* pdev, SHORT value) {
  BYTE bytes[3] = {pxl::kSInt16};
  Le16(bytes + 1, static_cast<WORD>(value));
  return Put(pdev, bytes, 3);
}

int PxlReal32(Pdev* pdev, FLOAT value) {
  BYTE bytes[5] = {pxl::kReal32};
  Le32(bytes + 1, Bits(value));
  return Put(pdev, bytes, 5);
}

int PxlUByteXy(Pdev* pdev, BYTE x, BYTE y) {
  BYTE bytes[3] = {pxl::kUByteXy, x, y};
  return Put(pdev, bytes, 3);
}

int PxlUInt16Xy(Pdev* pdev, WORD x, WORD y) {
  BYTE bytes[5] = {pxl::kUInt16Xy};
  Le16(bytes + 1, x);
  Le16(bytes + 3, y);
  return Put(pdev, bytes, 5);
}

int PxlSInt16Xy(Pdev* pdev, SHORT x, SHORT y) {
  BYTE bytes[5] = {pxl::kSInt16Xy};
  Le16(bytes + 1, static_cast<WORD>(x));
  Le16(bytes + 3, static_cast<WORD>(y));
  return Put(pdev, bytes, 5);
}

// Both halves are raw IEEE bit patterns at offsets 1 and 5, x first.
int PxlReal32Xy(Pdev* pdev, FLOAT x, FLOAT y) {
  BYTE bytes[9] = {pxl::kReal32Xy};
  Le32(bytes + 1, Bits(x));
  Le32(bytes + 5, Bits(y));
  return Put(pdev, bytes, 9);
}

int PxlUByteBox(Pdev* pdev, BYTE a, BYTE b, BYTE c, BYTE d) {
  BYTE bytes[5] = {pxl::kUByteBox, a, b, c, d};
  return Put(pdev, bytes, 5);
}

int PxlSInt16Box(Pdev* pdev, SHORT a, SHORT b, SHORT c, SHORT d) {
  BYTE bytes[9] = {pxl::kSInt16Box};
  Le16(bytes + 1, static_cast<WORD>(a));
  Le16(bytes + 3, static_cast<WORD>(b));
  Le16(bytes + 5, static_cast<WORD>(c));
  Le16(bytes + 7, static_cast<WORD>(d));
  return Put(pdev, bytes, 9);
}

namespace {
// An array starts with its type tag and then its count, which is itself a tagged value. A count
// below 256 takes the one-byte form, 3 bytes in all; 300 takes the two-byte form, the array tag,
// the kUInt16 tag, 2C and 01.
int ArrayHeader(Pdev* pdev, BYTE tag, WORD count) {
  BYTE bytes[4] = {tag};
  if (count < 256) {
    bytes[1] = pxl::kUByte;
    bytes[2] = static_cast<BYTE>(count);
    return Put(pdev, bytes, 3);
  }
  bytes[1] = pxl::kUInt16;
  Le16(bytes + 2, count);
  return Put(pdev, bytes, 4);
}

// Converts the elements to low-byte-first order through a 256-byte stack buffer, 128 elements at a
// time, so no allocation is needed: 300 elements go out as 128, 128 and 44. A count of 0 writes
// nothing.
int Put16Elements(Pdev* pdev, WORD count, const WORD* values) {
  BYTE chunk[256];
  DWORD done = 0;
  while (done < count) {
    DWORD n = count - done;
    if (n > sizeof chunk / 2) n = sizeof chunk / 2;
    for (DWORD i = 0; i < n; ++i) Le16(chunk + 2 * i, values[done + i]);
    PXL_TRY(Put(pdev, chunk, n * 2));
    done += n;
  }
  return 0;
}
}  // namespace

// The header-only forms let a caller supply the elements itself. It must then write exactly
// `count` elements, low byte first for the 16-bit kinds, or the reader takes the following bytes
// for array data.
int PxlUByteArrayHeader(Pdev* pdev, WORD count) { return ArrayHeader(pdev, pxl::kUByteArray, count); }
int PxlUInt16ArrayHeader(Pdev* pdev, WORD count) { return ArrayHeader(pdev, pxl::kUInt16Array, count); }
int PxlSInt16ArrayHeader(Pdev* pdev, WORD count) { return ArrayHeader(pdev, pxl::kSInt16Array, count); }

// Null values are accepted with a count of 0. The check comes before the header, so a refused call
// leaves no header without data in the stream.
int PxlUByteArray(Pdev* pdev, WORD count, const BYTE* values) {
  if (count && !values) return -1;
  PXL_TRY(PxlUByteArrayHeader(pdev, count));
  return Put(pdev, values, count);
}

int PxlUInt16Array(Pdev* pdev, WORD count, const WORD* values) {
  if (count && !values) return -1;
  PXL_TRY(PxlUInt16ArrayHeader(pdev, count));
  return Put16Elements(pdev, count, values);
}

// SHORT and WORD are the signed and unsigned forms of one type, so the elements may be read
// through the cast pointer with their bits unchanged.
int PxlSInt16Array(Pdev* pdev, WORD count, const SHORT* values) {
  if (count && !values) return -1;
  PXL_TRY(PxlSInt16ArrayHeader(pdev, count));
  return Put16Elements(pdev, count, reinterpret_cast<const WORD*>(values));
}

// Picks the shorter encoding, 3 bytes instead of 5, when both coordinates lie in 0 to 255. The
// cast to WORD rules out negatives in the same test: -1 becomes 65535 and takes the signed 16-bit
// form.
int PxlXy(Pdev* pdev, SHORT x, SHORT y) {
  if (static_cast<WORD>(x) < 256 && static_cast<WORD>(y) < 256)
    return PxlUByteXy(pdev, static_cast<BYTE>(x), static_cast<BYTE>(y));
  return PxlSInt16Xy(pdev, x, y);
}

// One coordinate outside 0 to 255 moves all four to the 16-bit form, because a box has a single
// type tag: 5 bytes when small, 9 otherwise.
int PxlBox(Pdev* pdev, SHORT x1, SHORT y1, SHORT x2, SHORT y2) {
  if (static_cast<WORD>(x1) < 256 && static_cast<WORD>(y1) < 256 && static_cast<WORD>(x2) < 256 &&
      static_cast<WORD>(y2) < 256)
    return PxlUByteBox(pdev, static_cast<BYTE>(x1), static_cast<BYTE>(y1), static_cast<BYTE>(x2),
                       static_cast<BYTE>(y2));
  return PxlSInt16Box(pdev, x1, y1, x2, y2);
}

// The id follows the value it names. Ids below 256 take 2 bytes and larger ones 3.
int PxlAttrId(Pdev* pdev, WORD id) {
  BYTE bytes[3];
  if (id < 256) {
    bytes[0] = pxl::kAttrUByte;
    bytes[1] = static_cast<BYTE>(id);
    return Put(pdev, bytes, 2);
  }
  bytes[0] = pxl::kAttrUInt16;
  Le16(bytes + 1, id);
  return Put(pdev, bytes, 3);
}

int PxlOperator(Pdev* pdev, BYTE op) { return Put(pdev, &op, 1); }

// Announces raw data after an operator. A length of 255 needs 2 bytes in all, while 256 switches
// to the four-byte length form, 5 bytes. The caller must follow with exactly that many bytes,
// since the reader looks for the next tag right behind them.
int PxlEmbeddedDataHeader(Pdev* pdev, DWORD length) {
  BYTE bytes[5];
  if (length < 256) {
    bytes[0] = pxl::kEmbeddedDataByte;
    bytes[1] = static_cast<BYTE>(length);
    return Put(pdev, bytes, 2);
  }
  bytes[0] = pxl::kEmbeddedData;
  Le32(bytes + 1, length);
  return Put(pdev, bytes, 5);
}

int PxlEmbeddedData(Pdev* pdev, DWORD length, const void* bytes) {
  if (length && !bytes) return -1;
  PXL_TRY(PxlEmbeddedDataHeader(pdev, length));
  return Put(pdev, bytes, length);
}

// ---- Session, page and comments -------------------------------------------------

int PxlBeginSession(Pdev* pdev, WORD unitsX, WORD unitsY, BYTE measure, BYTE errorReport) {
  PXL_TRY(PxlUInt16Xy(pdev, unitsX, unitsY));
  PXL_TRY(Attribute(pdev, pxl::UnitsPerMeasure));
  PXL_TRY(PxlUByte(pdev, measure));
  PXL_TRY(Attribute(pdev, pxl::Measure));
  PXL_TRY(PxlUByte(pdev, errorReport));
  PXL_TRY(Attribute(pdev, pxl::ErrorReport));
  return PxlOperator(pdev, pxl::BeginSession);
}

int PxlEndSession(Pdev* pdev) { return PxlOperator(pdev, pxl::EndSession); }

int PxlOpenDataSource(Pdev* pdev, BYTE sourceType, BYTE dataOrg) {
  PXL_TRY(PxlUByte(pdev, sourceType));
  PXL_TRY(Attribute(pdev, pxl::SourceType));
  PXL_TRY(PxlUByte(pdev, dataOrg));
  PXL_TRY(Attribute(pdev, pxl::DataOrg));
  return PxlOperator(pdev, pxl::OpenDataSource);
}

int PxlCloseDataSource(Pdev* pdev) { return PxlOperator(pdev, pxl::CloseDataSource); }

// Optional parameters carry the kPxlAbsent flag when they are not wanted, and their attribute is
// then left out. The values are tested as WORDs but sent as one byte, so the flag has to be tested
// before the cast.
int PxlBeginPage(Pdev* pdev, BYTE orientation, WORD mediaSource, WORD mediaSize, DWORD customWidth,
                 DWORD customHeight, BYTE customUnits, const char* mediaType, WORD mediaDestination,
                 WORD simplexMode, WORD duplexMode, WORD duplexSide) {
  PXL_TRY(PxlUByte(pdev, orientation));
  PXL_TRY(Attribute(pdev, pxl::Orientation));
  if (!(mediaSource & kPxlAbsent)) {
    PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(mediaSource)));
    PXL_TRY(Attribute(pdev, pxl::MediaSource));
  }
  if (mediaSize & kPxlAbsent) {
    FLOAT width, height;
    // customWidth and customHeight are DWORDs holding the bits of floats, so they are copied back
    // bit for bit. A numeric conversion would turn the bits of 1.0f into about 1.07 billion.
    std::memcpy(&width, &customWidth, sizeof width);
    std::memcpy(&height, &customHeight, sizeof height);
    PXL_TRY(PxlReal32Xy(pdev, width, height));
    PXL_TRY(Attribute(pdev, pxl::CustomMediaSize));
    PXL_TRY(PxlUByte(pdev, customUnits));
    PXL_TRY(Attribute(pdev, pxl::CustomMediaSizeUnits));
  } else {
    PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(mediaSize)));
    PXL_TRY(Attribute(pdev, pxl::MediaSize));
  }
  // A null or empty media type leaves the attribute out instead of sending an empty name.
  if (mediaType && mediaType[0]) {
    PXL_TRY(TextArray(pdev, mediaType));
    PXL_TRY(Attribute(pdev, pxl::MediaType));
  }
  if (!(mediaDestination & kPxlAbsent)) {
    PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(mediaDestination)));
    PXL_TRY(Attribute(pdev, pxl::MediaDestination));
  }
  if (!(simplexMode & kPxlAbsent)) {
    PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(simplexMode)));
    PXL_TRY(Attribute(pdev, pxl::SimplexPageMode));
  }
  if (!(duplexMode & kPxlAbsent)) {
    PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(duplexMode)));
    PXL_TRY(Attribute(pdev, pxl::DuplexPageMode));
    // The side only has a meaning together with a duplex mode, so it is considered inside that
    // branch and ignored without one.
    if (!(duplexSide & kPxlAbsent)) {
      PXL_TRY(PxlUByte(pdev, static_cast<BYTE>(duplexSide)));
      PXL_TRY(Attribute(pdev, pxl::DuplexPageSide));
    }
  }
  return PxlOperator(pdev, pxl::BeginPage);
}

// A count of 0 omits the copies attribute and leaves the number of copies to the printer's
// default.
int PxlEndPage(Pdev* pdev, WORD copies) {
  if (copies != 0) {
    PXL_TRY(PxlUInt16(pdev, copies));
    PXL_TRY(Attribute(pdev, pxl::PageCopies));
  }
  return PxlOperator(pdev, pxl::EndPage);
}

// Neither this nor PxlPopGS touches the cache. After a pop the printer is back at the pushed state
// while the cache still holds what was set in between, so the caller has to bring the two
// together, for example with PxlInvalidateGsCache.
int PxlPushGS(Pdev* pdev) { return PxlOperator(pdev, pxl::PushGS); }
int PxlPopGS(Pdev* pdev) { return PxlOperator(pdev, pxl::PopGS); }

int PxlComment(Pdev* pdev, const char* text) {
  PXL_TRY(TextArray(pdev, text));
  PXL_TRY(Attribute(pdev, pxl::CommentData));
  return PxlOperator(pdev, pxl::Comment);
}

int PxlCommentPageColor(Pdev* pdev, DWORD value) {
  char text[16];
  // The mask limits the number to 0 to 255, so the longest text, "QVPC=255", fits the buffer. At
  // least two digits are written: 5 gives "QVPC=05".
  std::snprintf(text, sizeof text, "QVPC=%02d", static_cast<int>(value & 0xFF));
  return PxlComment(pdev, text);
}

int PxlCommentJobOption(Pdev* pdev, BYTE a, BYTE b) {
  char text[16];
  // Packs both options into one byte, with b starting at bit 2, and drops what is shifted beyond
  // bit 7. For a = 1 and b = 2 the value is 1 | 8 = 9 and the text "QVSR=09".
  std::snprintf(text, sizeof text, "QVSR=%02d", static_cast<int>(static_cast<BYTE>(a | (b << 2))));
  return PxlComment(pdev, text);
}

int PxlCommentCc(Pdev* pdev) { return PxlComment(pdev, "QVCC=00"); }

// ---- Page transform -------------------------------------------------------------

int PxlSetPageDefaultCtm(Pdev* pdev) {
  ForgetClipForPageChange(pdev);
  return PxlOperator(pdev, pxl::SetPageDefaultCTM);
}

// Moves the origin relative to the current one and reaches 16 bits at most. PxlSetPageOriginSteps
// covers longer distances.
int PxlSetPageOrigin(Pdev* pdev, SHORT x, SHORT y) {
  ForgetClipForPageChange(pdev);
  PXL_TRY(PxlSInt16Xy(pdev, x, y));
  PXL_TRY(Attribute(pdev, pxl::PageOrigin));
  return PxlOperator(pdev, pxl::SetPageOrigin);
}

// Brings an angle beyond one full turn back into 1 to 360, or -360 to -1, keeping its sign. 450
// gives (89 % 360) + 1 = 90 and 720 gives 360, not 0; angles from -360 to 360 are returned as they
// are. The work is done in int so that negating -32768 cannot overflow.
SHORT PxlFoldAngle(SHORT angle) {
  int a = angle;
  if (a < -360) return static_cast<SHORT>(-(((-a - 361) % 360) + 1));
  if (a > 360) return static_cast<SHORT>(((a - 361) % 360) + 1);
  return angle;
}

int PxlSetPageRotation(Pdev* pdev, SHORT angle) {
  ForgetClipForPageChange(pdev);
  PXL_TRY(PxlSInt16(pdev, PxlFoldAngle(angle)));
  PXL_TRY(Attribute(pdev, pxl::PageAngle));
  return PxlOperator(pdev, pxl::SetPageRotation);
}

int PxlSetPageScale(Pdev* pdev, FLOAT sx, FLOAT sy) {
  ForgetClipForPageChange(pdev);
  PXL_TRY(PxlReal32Xy(pdev, sx, sy));
  PXL_TRY(Attribute(pdev, pxl::PageScale));
  return PxlOperator(pdev, pxl::SetPageScale);
}

int PxlSetPageOriginSteps(Pdev* pdev, LONG x, LONG y) { return OriginSteps(pdev, x, y); }

// Applies the fit that PxlFitPoints worked out: origin, then rotation, then scale. Parts that
// change nothing are skipped, so a fit with no offset, angle or scaling writes no bytes and leaves
// the remembered clip alone.
int PxlPushPointTransform(Pdev* pdev, const PointFit* fit) {
  if (!fit) return -1;
  if (fit->offsetX != 0 || fit->offsetY != 0) PXL_TRY(OriginSteps(pdev, fit->offsetX, fit->offsetY));
  if (fit->angle != 0) PXL_TRY(PxlSetPageRotation(pdev, fit->angle));
  if (fit->scaleX != 1.0f || fit->scaleY != 1.0f) PXL_TRY(PxlSetPageScale(pdev, fit->scaleX, fit->scaleY));
  return 0;
}

// Undoes PxlPushPointTransform in the opposite order, because each page operator works on top of
// those before it. An offset of 1000 with scale 2 is undone by scale 0.5 and then origin -1000. It
// must get the same, unchanged fit, since that decides which parts were sent.
int PxlPopPointTransform(Pdev* pdev, const PointFit* fit) {
  if (!fit) return -1;
  if (fit->scaleX != 1.0f || fit->scaleY != 1.0f)
    PXL_TRY(PxlSetPageScale(pdev, 1.0f / fit->scaleX, 1.0f / fit->scaleY));
  if (fit->angle != 0) PXL_TRY(PxlSetPageRotation(pdev, static_cast<SHORT>(-fit->angle)));
  // The offsets are widened before the sign change, as the smallest LONG has no positive
  // counterpart in 32 bits.
  if (fit->offsetX != 0 || fit->offsetY != 0)
    PXL_TRY(OriginSteps(pdev, -static_cast<LONGLONG>(fit->offsetX), -static_cast<LONGLONG>(fit->offsetY)));
  return 0;
}

FLOAT Hypot(FLOAT a, FLOAT b) {
  FLOAT r = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
  FLOAT c = std::fabs(a) > std::fabs(b) ? std::fabs(b) : std::fabs(a);
  // Covers (0, 0) as well, where the division by r below would otherwise be 0 / 0.
  if (c == 0.0f) return r;
  for (int round = 0; round < 3; ++round) {
    FLOAT d = (c / r) * (c / r);
    d = d / (d + 4.0f);
    r = r + 2.0f * r * d;
    c = c * d;
  }
  return r;
}

// Breaks a matrix into what the page operators can express: an origin, a rotation by a multiple of
// 90 degrees and a positive scale. The zero pattern of the four coefficients selects the case.
// Matrices that do not fit are approximated, and a comment in the stream marks the place.
int PxlSetPageTransform(Pdev* pdev, const PageTransform* t) {
  if (!t) return -1;
  SHORT angle = 0;
  FLOAT sx, sy;
  if (t->m12 != 0.0f || t->m21 != 0.0f) {
    if (t->m11 != 0.0f || t->m22 != 0.0f) {
      // Shear or a free rotation cannot be expressed: scale alone, marked.
      sx = Hypot(t->m11, t->m12);
      // Each scale is the length of a matrix row and the angle stays 0. A row of m11 = 3 and m12 =
      // 4 gives a horizontal scale of 5.
      sy = Hypot(t->m21, t->m22);
      PXL_TRY(PxlComment(pdev, "CTM!!!"));
    } else {
      // With an empty main diagonal the axes are swapped, and the signs tell the direction: m12 =
      // -2 with m21 = 2 is 90 degrees at scale 2, and the opposite signs are 270.
      if (t->m12 < 0.0f && t->m21 > 0.0f) {
        angle = 90;
      } else if (t->m12 > 0.0f && t->m21 < 0.0f) {
        angle = 270;
      } else {
        // Equal signs here mean a reflection, which rotation and positive scale cannot produce.
        // The page is drawn at 90 degrees without the mirroring.
        PXL_TRY(PxlComment(pdev, "MIRROR!!!"));
        angle = 90;
      }
      // The sign has already gone into the angle, so only the magnitude is left for the scale.
      sx = std::fabs(t->m12);
      sy = std::fabs(t->m21);
    }
  } else {
    if (t->m11 > 0.0f && t->m22 > 0.0f) {
      angle = 0;
    } else if (t->m11 < 0.0f && t->m22 < 0.0f) {
      angle = 180;
    } else {
      // Reached when the diagonal signs differ or one of the two is zero. The magnitudes are used
      // without rotation.
      PXL_TRY(PxlComment(pdev, "MIRROR!!!"));
      angle = 0;
    }
    sx = std::fabs(t->m11);
    sy = std::fabs(t->m22);
  }
  // Going back to the default first makes the result absolute. Without it the origin, rotation and
  // scale would pile up on those of the previous call.
  PXL_TRY(PxlSetPageDefaultCtm(pdev));
  // The origin has to come before rotation and scale, so that dx and dy are measured in unrotated,
  // unscaled units. Fractions are cut towards zero: -2.7 moves by -2.
  PXL_TRY(PxlSetPageOriginSteps(pdev, TruncateToLong(t->dx), TruncateToLong(t->dy)));
  PXL_TRY(PxlSetPageRotation(pdev, angle));
  return PxlSetPageScale(pdev, sx, sy);
}

// ---- Colour space, brush and pen -------------------------------------------------

namespace {

// Makes the next brush and pen request go out even if it names the same colour as before.
void ForgetPaints(PxlGsCache* cache) {
  cache->brush.kind = kPaintUnknown;
  cache->pen.kind = kPaintUnknown;
}

// Brush and pen share this code: the caller passes the cache entry to use and the matching
// operator. The entry changes only after the operator was written, so after a failure the next
// request is tried again.
int PaintNull(Pdev* pdev, PxlPaintCache& paint, BYTE attr, BYTE op) {
  if (paint.kind == kPaintNull) return 0;
  PXL_TRY(UByteOperator(pdev, 0, attr, op));
  paint.kind = kPaintNull;
  return 0;
}

int PaintGray(Pdev* pdev, PxlPaintCache& paint, BYTE level, BYTE op) {
  if (paint.kind == kPaintGray && paint.gray == level) return 0;
  PXL_TRY(UByteOperator(pdev, level, pxl::GrayLevel, op));
  paint.kind = kPaintGray;
  paint.gray = level;
  return 0;
}

// The three bytes are compared only when the entry already holds an RGB colour, since rgb may be
// left over from an earlier paint.
int PaintRgb(Pdev* pdev, PxlPaintCache& paint, BYTE r, BYTE g, BYTE b, BYTE op) {
  BYTE rgb[3] = {r, g, b};
  if (paint.kind == kPaintRgb && std::memcmp(paint.rgb, rgb, 3) == 0) return 0;
  PXL_TRY(PxlUByteArray(pdev, 3, rgb));
  PXL_TRY(Attribute(pdev, pxl::RGBColor));
  PXL_TRY(PxlOperator(pdev, op));
  paint.kind = kPaintRgb;
  std::memcpy(paint.rgb, rgb, 3);
  return 0;
}

// Selects a pattern by its id. The call is not suppressed on repetition, because nothing kept here
// tells whether the id still stands for the same pattern.
int PaintPattern(Pdev* pdev, PxlPaintCache& paint, SHORT id, SHORT ox, SHORT oy, WORD dw, WORD dh, BYTE op) {
  PXL_TRY(PxlSInt16(pdev, id));
  PXL_TRY(Attribute(pdev, pxl::PatternSelectID));
  // An origin of (0, 0) is left out; if either coordinate is set, both are sent.
  if (ox != 0 || oy != 0) {
    PXL_TRY(PxlSInt16Xy(pdev, ox, oy));
    PXL_TRY(Attribute(pdev, pxl::PatternOrigin));
  }
  // The size is sent only if both sides are non-zero. RasterPattern passes 0, 0 and so keeps the
  // size given when the pattern was defined.
  if (dw != 0 && dh != 0) {
    PXL_TRY(PxlUInt16Xy(pdev, dw, dh));
    PXL_TRY(Attribute(pdev, pxl::NewDestinationSize));
  }
  PXL_TRY(PxlOperator(pdev, op));
  // A pattern is now the paint: a colour remembered before no longer holds.
  paint.kind = kPaintUnknown;
  return 0;
}

// Compares by content, so the same bitmap under a new id can reuse the paint in force. The cheap
// tests run first and the data bytes are compared last.
bool SameRasterPattern(const PxlPaintCache& paint, const PxlRasterPattern* p) {
  if (paint.kind != kPaintRasterPattern) return false;
  if (paint.patternColorSpace != p->colorSpace) return false;
  if (paint.patternPaletteLength != static_cast<SHORT>(p->paletteLength)) return false;
  // The size test must precede memcmp, which would otherwise read past the remembered palette.
  if (p->paletteLength != 0 &&
      (paint.patternPaletteDepth != p->paletteDepth || p->paletteLength > sizeof paint.patternPalette ||
       std::memcmp(paint.patternPalette, p->palette, p->paletteLength) != 0))
    return false;
  // A remembered length of 0 means that no data was kept, either because there was none or because
  // it was too large for the cache. Such a pattern does not match and is sent again.
  if (paint.patternLength == 0 || static_cast<DWORD>(paint.patternLength) != p->dataLength) return false;
  return std::memcmp(paint.pattern, p->data, p->dataLength) == 0;
}

// Defines a pattern and makes it the current paint in one go: colour space, pattern header, data,
// end, then selection by id. All pointers are checked before the first byte, so a bad argument
// does not leave a half-written definition behind.
int RasterPattern(Pdev* pdev, PxlPaintCache& paint, const PxlRasterPattern* p, BYTE op) {
  if (!p || (p->dataLength && !p->data) || (p->paletteLength && !p->palette)) return -1;
  if (SameRasterPattern(paint, p)) return 0;
  // The colour space is set before the definition so that the pattern's samples are read in it.
  // PXL_TRY stands in an unbraced if with an else here, which works only because the macro is a
  // do-while statement.
  if (p->paletteLength == 0)
    PXL_TRY(PxlSetColorSpace(pdev, p->colorSpace));
  else
    PXL_TRY(PxlSetColorSpacePalette(pdev, p->colorSpace, p->paletteDepth, p->paletteLength, p->palette));
  PXL_TRY(PxlBeginRastPattern(pdev, p->colorMapping, p->colorDepth, p->sourceWidth, p->sourceHeight,
                              p->destinationWidth, p->destinationHeight, p->patternId, p->persistence));
  PXL_TRY(PxlRastPatternData(pdev, 0, p->sourceHeight, p->compression, p->padBytes, p->dataLength, p->data));
  PXL_TRY(PxlEndRastPattern(pdev));
  PXL_TRY(PaintPattern(pdev, paint, p->patternId, p->originX, p->originY, 0, 0, op));
  // Has to follow both the colour space call and PaintPattern, as each of them can set the kind to
  // unknown.
  paint.kind = kPaintRasterPattern;
  paint.patternColorSpace = p->colorSpace;
  paint.patternPaletteDepth = p->paletteDepth;
  // A palette too large to keep is marked with -1 so that it is not taken for an earlier, shorter
  // one.
  if (p->paletteLength > sizeof paint.patternPalette) {
    paint.patternPaletteLength = -1;
  } else {
    paint.patternPaletteLength = static_cast<SHORT>(p->paletteLength);
    if (p->paletteLength) std::memcpy(paint.patternPalette, p->palette, p->paletteLength);
  }
  if (p->dataLength > sizeof paint.pattern) {
    paint.patternLength = 0;
  } else {
    paint.patternLength = static_cast<SHORT>(p->dataLength);
    if (p->dataLength) std::memcpy(paint.pattern, p->data, p->dataLength);
  }
  return 0;
}

}  // namespace

// Sets a space without a palette. If the same space is in force with a palette the operator is
// still sent, because that is what drops the palette; a remembered length of 0 stands for none.
int PxlSetColorSpace(Pdev* pdev, BYTE colorSpace) {
  PxlGsCache* cache = PxlCache(pdev);
  if (!cache) return -1;
  if (cache->colorSpace == colorSpace && cache->paletteLength == 0) return 0;
  PXL_TRY(UByteOperator(pdev, colorSpace, pxl::ColorSpace, pxl::SetColorSpace));
  // A colour remembered under the old space says nothing about the new one, so brush and pen must
  // be sent again. If only the palette goes away, the remembered paints are kept.
  if (cache->colorSpace != colorSpace) ForgetPaints(cache);
  cache->colorSpace = colorSpace;
  cache->paletteLength = 0;
  return 0;
}

// Sends the palette padded to a full table for 2, 16 or 256 entries, with one byte per entry for
// grey and three for colour. Five colours are 15 bytes and go out as 48, the last 33 of them zero.
// A palette longer than the largest table is refused before anything is written.
int PxlSetColorSpacePalette(Pdev* pdev, BYTE colorSpace, BYTE paletteDepth, WORD paletteLength,
                            const BYTE* palette) {
  PxlGsCache* cache = PxlCache(pdev);
  if (!cache || (paletteLength && !palette)) return -1;
  WORD padded;
  if (colorSpace == pxl::kGray)
    padded = paletteLength <= 2 ? 2 : paletteLength <= 16 ? 16 : paletteLength <= 256 ? 256 : 0;
  else
    padded = paletteLength <= 6 ? 6 : paletteLength <= 48 ? 48 : paletteLength <= 768 ? 768 : 0;
  if (padded == 0) return -1;
  // The cache holds the length before padding, so the comparison uses the caller's length too, not
  // `padded`.
  if (cache->colorSpace == colorSpace && cache->paletteLength == static_cast<SHORT>(paletteLength) &&
      cache->paletteDepth == paletteDepth && std::memcmp(cache->palette, palette, paletteLength) == 0)
    return 0;
  // Zeroed up front, so the padding has a defined value. 768 bytes is the largest table allowed
  // above.
  BYTE block[768] = {};
  std::memcpy(block, palette, paletteLength);
  PXL_TRY(PxlUByte(pdev, colorSpace));
  PXL_TRY(Attribute(pdev, pxl::ColorSpace));
  PXL_TRY(PxlUByte(pdev, paletteDepth));
  PXL_TRY(Attribute(pdev, pxl::PaletteDepth));
  PXL_TRY(PxlUByteArray(pdev, padded, block));
  PXL_TRY(Attribute(pdev, pxl::PaletteData));
  PXL_TRY(PxlOperator(pdev, pxl::SetColorSpace));
  if (cache->colorSpace != colorSpace) ForgetPaints(cache);
  cache->colorSpace = colorSpace;
  cache->paletteDepth = paletteDepth;
  cache->paletteLength = static_cast<SHORT>(paletteLength);
  std::memcpy(cache->palette, palette, paletteLength);
  return 0;
}

// Declares `cache` in the calling function and returns -1 without one. It expands to two
// statements and needs a variable named pdev, so it belongs at the top level of a function body,
// not under an unbraced if.
#define PXL_CACHE_OR_FAIL(cache) \
  PxlGsCache* cache = PxlCache(pdev); \
  if (!cache) return -1

int PxlSetBrushNull(Pdev* pdev) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintNull(pdev, cache->brush, pxl::NullBrush, pxl::SetBrushSource);
}
int PxlSetBrushGray(Pdev* pdev, BYTE level) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintGray(pdev, cache->brush, level, pxl::SetBrushSource);
}
int PxlSetBrushRgb(Pdev* pdev, BYTE r, BYTE g, BYTE b) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintRgb(pdev, cache->brush, r, g, b, pxl::SetBrushSource);
}
int PxlSetBrushPattern(Pdev* pdev, SHORT patternId, SHORT originX, SHORT originY, WORD destinationWidth,
                       WORD destinationHeight) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintPattern(pdev, cache->brush, patternId, originX, originY, destinationWidth, destinationHeight,
                      pxl::SetBrushSource);
}
int PxlSetPenNull(Pdev* pdev) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintNull(pdev, cache->pen, pxl::NullPen, pxl::SetPenSource);
}
int PxlSetPenGray(Pdev* pdev, BYTE level) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintGray(pdev, cache->pen, level, pxl::SetPenSource);
}
int PxlSetPenRgb(Pdev* pdev, BYTE r, BYTE g, BYTE b) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintRgb(pdev, cache->pen, r, g, b, pxl::SetPenSource);
}
int PxlSetPenPattern(Pdev* pdev, SHORT patternId, SHORT originX, SHORT originY, WORD destinationWidth,
                     WORD destinationHeight) {
  PXL_CACHE_OR_FAIL(cache);
  return PaintPattern(pdev, cache->pen, patternId, originX, originY, destinationWidth, destinationHeight,
                      pxl::SetPenSource);
}
int PxlSetBrushRasterPattern(Pdev* pdev, const PxlRasterPattern* pattern) {
  PXL_CACHE_OR_FAIL(cache);
  return RasterPattern(pdev, cache->brush, pattern, pxl::SetBrushSource);
}
int PxlSetPenRasterPattern(Pdev* pdev, const PxlRasterPattern* pattern) {
  PXL_CACHE_OR_FAIL(cache);
  return RasterPattern(pdev, cache->pen, pattern, pxl::SetPenSource);
}

// ---- Raster patterns and images ---------------------------------------------------

namespace {
// Writes the attributes that images and raster patterns have in common but no operator. The caller
// adds its own attributes, if there are any, and the Begin operator that uses them all.
int ImageHeader(Pdev* pdev, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                WORD destinationWidth, WORD destinationHeight) {
  PXL_TRY(PxlUByte(pdev, colorMapping));
  PXL_TRY(Attribute(pdev, pxl::ColorMapping));
  PXL_TRY(PxlUByte(pdev, colorDepth));
  PXL_TRY(Attribute(pdev, pxl::ColorDepth));
  PXL_TRY(PxlUInt16(pdev, sourceWidth));
  PXL_TRY(Attribute(pdev, pxl::SourceWidth));
  PXL_TRY(PxlUInt16(pdev, sourceHeight));
  PXL_TRY(Attribute(pdev, pxl::SourceHeight));
  PXL_TRY(PxlUInt16Xy(pdev, destinationWidth, destinationHeight));
  return Attribute(pdev, pxl::DestinationSize);
}

// Starts a block of `blockHeight` lines from `startLine`. The embedded data header comes after the
// operator, because the operator reads its data from what follows it.
int ReadBlock(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes, DWORD dataLength,
              BYTE op) {
  PXL_TRY(PxlUInt16(pdev, startLine));
  PXL_TRY(Attribute(pdev, pxl::StartLine));
  PXL_TRY(PxlUInt16(pdev, blockHeight));
  PXL_TRY(Attribute(pdev, pxl::BlockHeight));
  PXL_TRY(PxlUByte(pdev, compression));
  PXL_TRY(Attribute(pdev, pxl::CompressMode));
  // Rows padded to a multiple of 4 bytes are the PCL XL default, so 4 needs no attribute. 0 means
  // the caller states no padding and is treated the same way.
  if (padBytes != 0 && padBytes != 4) {
    PXL_TRY(PxlUByte(pdev, padBytes));
    PXL_TRY(Attribute(pdev, pxl::PadBytesMultiple));
  }
  PXL_TRY(PxlOperator(pdev, op));
  return PxlEmbeddedDataHeader(pdev, dataLength);
}
}  // namespace

int PxlBeginRastPattern(Pdev* pdev, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                        WORD destinationWidth, WORD destinationHeight, SHORT patternId, BYTE persistence) {
  PXL_TRY(ImageHeader(pdev, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth,
                      destinationHeight));
  PXL_TRY(PxlSInt16(pdev, patternId));
  PXL_TRY(Attribute(pdev, pxl::PatternDefineID));
  PXL_TRY(PxlUByte(pdev, persistence));
  PXL_TRY(Attribute(pdev, pxl::PatternPersistence));
  return PxlOperator(pdev, pxl::BeginRastPattern);
}

// Writes the block only up to its data header; the caller owes exactly `dataLength` bytes next.
// PxlRastPatternData does both.
int PxlReadRastPattern(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                       DWORD dataLength) {
  return ReadBlock(pdev, startLine, blockHeight, compression, padBytes, dataLength, pxl::ReadRastPattern);
}

int PxlRastPatternData(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                       DWORD dataLength, const BYTE* data) {
  // Checked before the header goes out, since a header that promises bytes which do not follow
  // would make the reader swallow later operators.
  if (dataLength && !data) return -1;
  PXL_TRY(PxlReadRastPattern(pdev, startLine, blockHeight, compression, padBytes, dataLength));
  return Put(pdev, data, dataLength);
}

int PxlEndRastPattern(Pdev* pdev) { return PxlOperator(pdev, pxl::EndRastPattern); }

// An image is this call, then one or more PxlReadImage blocks, each followed by its bytes through
// PxlImageData, then PxlEndImage.
int PxlBeginImage(Pdev* pdev, BYTE colorMapping, BYTE colorDepth, WORD sourceWidth, WORD sourceHeight,
                  WORD destinationWidth, WORD destinationHeight) {
  PXL_TRY(ImageHeader(pdev, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth,
                      destinationHeight));
  return PxlOperator(pdev, pxl::BeginImage);
}

int PxlReadImage(Pdev* pdev, WORD startLine, WORD blockHeight, BYTE compression, BYTE padBytes,
                 DWORD dataLength) {
  return ReadBlock(pdev, startLine, blockHeight, compression, padBytes, dataLength, pxl::ReadImage);
}

// May be called several times for one block, as long as the lengths add up to the one announced by
// PxlReadImage.
int PxlImageData(Pdev* pdev, DWORD length, const void* bytes) { return PxlPutBytes(pdev, length, bytes); }

int PxlEndImage(Pdev* pdev) { return PxlOperator(pdev, pxl::EndImage); }

// ---- Line, fill, raster operation and clip ------------------------------------

namespace {
// `cached` refers to a field of the cache, so the assignment updates the state itself. It happens
// after the write, so a failed operator is not remembered as being in force.
int CachedUByte(Pdev* pdev, BYTE& cached, BYTE value, BYTE attr, BYTE op) {
  if (cached == value) return 0;
  PXL_TRY(UByteOperator(pdev, value, attr, op));
  cached = value;
  return 0;
}
}  // namespace

int PxlSetFillMode(Pdev* pdev, BYTE mode) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->fillMode, mode, pxl::FillMode, pxl::SetFillMode);
}

// The limit is remembered in two forms, whole and real, and the one not in use is set to -1. A
// change from 10 to 2.5 and back to 10 is therefore sent each time.
int PxlSetMiterLimit(Pdev* pdev, WORD limit) {
  PXL_CACHE_OR_FAIL(cache);
  if (cache->miterInteger == limit) return 0;
  PXL_TRY(PxlUInt16(pdev, limit));
  PXL_TRY(Attribute(pdev, pxl::MiterLength));
  PXL_TRY(PxlOperator(pdev, pxl::SetMiterLimit));
  cache->miterInteger = limit;
  cache->miterReal = -1.0f;
  return 0;
}

int PxlSetMiterLimitReal(Pdev* pdev, FLOAT limit) {
  PXL_CACHE_OR_FAIL(cache);
  // Whole limits within the WORD range go through the integer form, so 10.0 and 10 share one cache
  // entry. 2.5 fails the floor test and is sent as a real.
  if (limit >= 0.0f && limit <= 65535.0f && std::floor(limit) == limit)
    return PxlSetMiterLimit(pdev, static_cast<WORD>(limit));
  if (cache->miterReal == limit) return 0;
  PXL_TRY(PxlReal32(pdev, limit));
  PXL_TRY(Attribute(pdev, pxl::MiterLength));
  PXL_TRY(PxlOperator(pdev, pxl::SetMiterLimit));
  cache->miterReal = limit;
  cache->miterInteger = -1;
  return 0;
}

int PxlSetLineCap(Pdev* pdev, BYTE cap) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->lineCap, cap, pxl::LineCapStyle, pxl::SetLineCap);
}

int PxlSetLineJoin(Pdev* pdev, BYTE join) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->lineJoin, join, pxl::LineJoinStyle, pxl::SetLineJoin);
}

// A remembered dash count of 0 stands for a solid line and -1 for unknown, so the first call after
// a reset is written.
int PxlSetSolidLine(Pdev* pdev) {
  PXL_CACHE_OR_FAIL(cache);
  if (cache->dashCount == 0) return 0;
  PXL_TRY(UByteOperator(pdev, 0, pxl::SolidLine, pxl::SetLineDash));
  cache->dashCount = 0;
  return 0;
}

int PxlSetLineDash(Pdev* pdev, WORD count, const WORD* entries, SHORT offset) {
  PXL_CACHE_OR_FAIL(cache);
  if (count && !entries) return -1;
  // The cache has room for 20 entries, so no more are compared. Longer patterns do not match,
  // because a count above 20 is not stored.
  WORD compared = count < 20 ? count : 20;
  if (cache->dashCount == count && cache->dashOffset == offset &&
      std::memcmp(cache->dashEntries, entries, compared * sizeof(WORD)) == 0)
    return 0;
  PXL_TRY(PxlUInt16Array(pdev, count, entries));
  PXL_TRY(Attribute(pdev, pxl::LineDashStyle));
  if (offset != 0) {
    PXL_TRY(PxlUInt16(pdev, static_cast<WORD>(offset)));
    PXL_TRY(Attribute(pdev, pxl::DashOffset));
  }
  PXL_TRY(PxlOperator(pdev, pxl::SetLineDash));
  if (count <= 20) {
    cache->dashCount = count;
    cache->dashOffset = offset;
    std::memcpy(cache->dashEntries, entries, count * sizeof(WORD));
  } else {
    // A pattern that cannot be kept must still replace the old entry. Otherwise a later request
    // for the earlier pattern would be suppressed although this one is in force.
    cache->dashCount = -1;
  }
  return 0;
}

int PxlSetPenWidth(Pdev* pdev, WORD width) {
  PXL_CACHE_OR_FAIL(cache);
  if (cache->penWidth == width) return 0;
  PXL_TRY(PxlUInt16(pdev, width));
  PXL_TRY(Attribute(pdev, pxl::PenWidth));
  PXL_TRY(PxlOperator(pdev, pxl::SetPenWidth));
  cache->penWidth = width;
  return 0;
}

// ROP3 codes use the whole byte range, which leaves no byte value free to mean unknown. The reset
// state is therefore -1, as it is for the pen width.
int PxlSetRop(Pdev* pdev, BYTE rop3) {
  PXL_CACHE_OR_FAIL(cache);
  if (cache->rop == rop3) return 0;
  PXL_TRY(UByteOperator(pdev, rop3, pxl::ROP3, pxl::SetROP));
  cache->rop = rop3;
  return 0;
}

int PxlSetPatternTxMode(Pdev* pdev, BYTE mode) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->patternTxMode, mode, pxl::TxMode, pxl::SetPatternTxMode);
}

int PxlSetSourceTxMode(Pdev* pdev, BYTE mode) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->sourceTxMode, mode, pxl::TxMode, pxl::SetSourceTxMode);
}

// Turns the current path into the clip. It is written without a cache test, as the cache does not
// know the shape of the path, and the new state makes the next rectangle or page clip go out.
int PxlSetClipReplace(Pdev* pdev, BYTE region) {
  PXL_CACHE_OR_FAIL(cache);
  PXL_TRY(UByteOperator(pdev, region, pxl::ClipRegion, pxl::SetClipReplace));
  cache->clipState = kClipPath;
  cache->clipRegion = region;
  return 0;
}

// Device corners can exceed the 16-bit coordinates of a box, so the page transform is changed
// around the operator and restored afterwards. The rectangle is remembered in the caller's
// coordinates, which lets a repeated request be recognised before any fitting is done.
int PxlSetClipRectangle(Pdev* pdev, BYTE region, const POINTL* corner1, const POINTL* corner2) {
  PXL_CACHE_OR_FAIL(cache);
  if (!corner1 || !corner2) return -1;
  if (cache->clipState == kClipRectangle && cache->clipRegion == region && cache->clipCorner1.x == corner1->x &&
      cache->clipCorner1.y == corner1->y && cache->clipCorner2.x == corner2->x && cache->clipCorner2.y == corner2->y)
    return 0;
  // Works on a copy, because PxlFitPoints gets the points to change while the original corners are
  // still needed for the cache below.
  POINTL corners[2] = {*corner1, *corner2};
  PointFit fit;
  PxlFitPoints(2, corners, &fit);
  PXL_TRY(PxlPushPointTransform(pdev, &fit));
  PXL_TRY(PxlUByte(pdev, region));
  PXL_TRY(Attribute(pdev, pxl::ClipRegion));
  PXL_TRY(PxlBox(pdev, static_cast<SHORT>(corners[0].x), static_cast<SHORT>(corners[0].y),
                 static_cast<SHORT>(corners[1].x), static_cast<SHORT>(corners[1].y)));
  PXL_TRY(Attribute(pdev, pxl::BoundingBox));
  PXL_TRY(PxlOperator(pdev, pxl::SetClipRectangle));
  PXL_TRY(PxlPopPointTransform(pdev, &fit));
  // Must come after the pop: the page operators sent by push and pop mark a remembered rectangle
  // as unknown, and storing it earlier would lose it.
  cache->clipState = kClipRectangle;
  cache->clipRegion = region;
  cache->clipCorner1 = *corner1;
  cache->clipCorner2 = *corner2;
  return 0;
}

// Unlike a rectangle, this state survives page transform changes, so a repeat after a move or
// rotation is still suppressed.
int PxlSetClipToPage(Pdev* pdev) {
  PXL_CACHE_OR_FAIL(cache);
  if (cache->clipState == kClipPage) return 0;
  PXL_TRY(PxlOperator(pdev, pxl::SetClipToPage));
  cache->clipState = kClipPage;
  return 0;
}

int PxlSetClipMode(Pdev* pdev, BYTE mode) {
  PXL_CACHE_OR_FAIL(cache);
  return CachedUByte(pdev, cache->clipMode, mode, pxl::ClipMode, pxl::SetClipMode);
}

// ---- Fonts and text -----------------------------------------------------------------

int PxlBeginFontHeader(Pdev* pdev, WORD nameLength, const BYTE* name) {
  PXL_TRY(PxlUByteArray(pdev, nameLength, name));
  PXL_TRY(Attribute(pdev, pxl::FontName));
  PXL_TRY(UByteOperator(pdev, 0, pxl::FontFormat, pxl::BeginFontHeader));
  return 0;
}

// The length is a WORD, so a font header above 65535 bytes takes several calls between
// PxlBeginFontHeader and PxlEndFontHeader.
int PxlReadFontHeader(Pdev* pdev, WORD length, const BYTE* data) {
  PXL_TRY(PxlUInt16(pdev, length));
  PXL_TRY(Attribute(pdev, pxl::FontHeaderLength));
  PXL_TRY(PxlOperator(pdev, pxl::ReadFontHeader));
  return PxlEmbeddedData(pdev, length, data);
}

int PxlEndFontHeader(Pdev* pdev) { return PxlOperator(pdev, pxl::EndFontHeader); }

int PxlBeginChar(Pdev* pdev, WORD nameLength, const BYTE* name) {
  PXL_TRY(PxlUByteArray(pdev, nameLength, name));
  PXL_TRY(Attribute(pdev, pxl::FontName));
  return PxlOperator(pdev, pxl::BeginChar);
}

// The size is sent twice, as the CharDataSize attribute before the operator and in the embedded
// data header after it, and both come from `length`. The calls belong between PxlBeginChar and
// PxlEndChar.
int PxlReadChar(Pdev* pdev, WORD charCode, DWORD length, const BYTE* data) {
  PXL_TRY(PxlUInt16(pdev, charCode));
  PXL_TRY(Attribute(pdev, pxl::CharCode));
  PXL_TRY(PxlUInt32(pdev, length));
  PXL_TRY(Attribute(pdev, pxl::CharDataSize));
  PXL_TRY(PxlOperator(pdev, pxl::ReadChar));
  return PxlEmbeddedData(pdev, length, data);
}

int PxlEndChar(Pdev* pdev) { return PxlOperator(pdev, pxl::EndChar); }

int PxlRemoveFont(Pdev* pdev, WORD nameLength, const BYTE* name) {
  PXL_TRY(PxlUByteArray(pdev, nameLength, name));
  PXL_TRY(Attribute(pdev, pxl::FontName));
  return PxlOperator(pdev, pxl::RemoveFont);
}

// Suppresses a repeated font, but only once text has been drawn since the last reset; until then
// fontUnknown forces the write. The full name of `nameLength` bytes is sent, while the cache keeps
// a C string for comparison.
int PxlSetFont(Pdev* pdev, WORD nameLength, const BYTE* name, FLOAT charSize, WORD symbolSet) {
  PXL_CACHE_OR_FAIL(cache);
  if (nameLength && !name) return -1;
  // The name as the cache keeps it: up to its first NUL, at most 105 bytes.
  char wanted[sizeof cache->fontName] = {};
  size_t kept = 0;
  // Stops one short of the buffer. Together with the zero fill this leaves a terminator for
  // strcmp, even for a name that fills the rest.
  while (kept < nameLength && kept < sizeof wanted - 1 && name[kept]) {
    wanted[kept] = static_cast<char>(name[kept]);
    ++kept;
  }
  if (!cache->fontUnknown && cache->charSize == charSize && cache->symbolSet == static_cast<SHORT>(symbolSet) &&
      std::strcmp(cache->fontName, wanted) == 0)
    return 0;
  std::memcpy(cache->fontName, wanted, sizeof wanted);
  cache->charSize = charSize;
  cache->symbolSet = static_cast<SHORT>(symbolSet);
  PXL_TRY(PxlUByteArray(pdev, nameLength, name));
  PXL_TRY(Attribute(pdev, pxl::FontName));
  PXL_TRY(PxlReal32(pdev, charSize));
  PXL_TRY(Attribute(pdev, pxl::CharSize));
  PXL_TRY(PxlUInt16(pdev, symbolSet));
  PXL_TRY(Attribute(pdev, pxl::SymbolSet));
  return PxlOperator(pdev, pxl::SetFont);
}

namespace {
int WriteCharAngle(Pdev* pdev, SHORT angle) {
  PXL_TRY(PxlUInt16(pdev, static_cast<WORD>(angle)));
  PXL_TRY(Attribute(pdev, pxl::CharAngle));
  return PxlOperator(pdev, pxl::SetCharAngle);
}

// Shared by scale and shear, whose cache fields come in by reference. It uses the cache without a
// null test, which the callers have already made.
int CharXy(Pdev* pdev, FLOAT& cachedX, FLOAT& cachedY, FLOAT x, FLOAT y, BYTE attr, BYTE op) {
  PxlGsCache* cache = PxlCache(pdev);
  bool known = !cache->fontUnknown;
  if (known && cachedX == x && cachedY == y) return 0;
  cachedX = x;
  cachedY = y;
  PXL_TRY(PxlReal32Xy(pdev, x, y));
  PXL_TRY(Attribute(pdev, attr));
  PXL_TRY(PxlOperator(pdev, op));
  // After a changed scale or shear the remembered angle is written again, directly, as
  // PxlSetCharAngle would suppress it as unchanged. While the font state is unknown this is left
  // out, and PxlSetCharAngle itself then writes whatever it is given.
  if (known) PXL_TRY(WriteCharAngle(pdev, cache->charAngle));
  return 0;
}
}  // namespace

int PxlSetCharAngle(Pdev* pdev, SHORT angle) {
  PXL_CACHE_OR_FAIL(cache);
  if (!cache->fontUnknown && cache->charAngle == angle) return 0;
  cache->charAngle = angle;
  return WriteCharAngle(pdev, angle);
}

int PxlSetCharScale(Pdev* pdev, FLOAT sx, FLOAT sy) {
  PXL_CACHE_OR_FAIL(cache);
  return CharXy(pdev, cache->charScaleX, cache->charScaleY, sx, sy, pxl::CharScale, pxl::SetCharScale);
}

int PxlSetCharShear(Pdev* pdev, FLOAT sx, FLOAT sy) {
  PXL_CACHE_OR_FAIL(cache);
  return CharXy(pdev, cache->charShearX, cache->charShearY, sx, sy, pxl::CharShear, pxl::SetCharShear);
}

int PxlSetCharBoldValue(Pdev* pdev, FLOAT value) {
  PXL_CACHE_OR_FAIL(cache);
  if (!cache->fontUnknown && cache->charBold == value) return 0;
  cache->charBold = value;
  PXL_TRY(PxlReal32(pdev, value));
  PXL_TRY(Attribute(pdev, pxl::CharBoldValue));
  return PxlOperator(pdev, pxl::SetCharBoldValue);
}

int PxlSetCharSubMode(Pdev* pdev, WORD length, const BYTE* modes) {
  PXL_CACHE_OR_FAIL(cache);
  // An empty array is refused because modes[0] is read for the comparison and stored in the cache.
  if (length == 0 || !modes) return -1;
  if (!cache->fontUnknown && cache->charSubMode == modes[0]) return 0;
  cache->charSubMode = modes[0];
  PXL_TRY(PxlUByteArray(pdev, length, modes));
  PXL_TRY(Attribute(pdev, pxl::CharSubModeArray));
  return PxlOperator(pdev, pxl::SetCharSubMode);
}

int PxlSetCharAttributes(Pdev* pdev, BYTE writingMode) {
  PXL_CACHE_OR_FAIL(cache);
  if (!cache->fontUnknown && cache->writingMode == writingMode) return 0;
  cache->writingMode = writingMode;
  return UByteOperator(pdev, writingMode, pxl::WritingMode, pxl::SetCharAttributes);
}

// Writes the codes with optional advances, one per character and axis. The font and character
// settings have to be sent before it, since the Text operator draws with those in force.
int PxlText(Pdev* pdev, WORD count, const WORD* codes, BOOL xFlag, BOOL yFlag, const SHORT* xAdvances,
            const SHORT* yAdvances) {
  PXL_CACHE_OR_FAIL(cache);
  // Missing advances are caught before the codes are written, so that no value is left in the
  // stream without its operator.
  if ((xFlag && count && !xAdvances) || (yFlag && count && !yAdvances)) return -1;
  PXL_TRY(PxlUInt16Array(pdev, count, codes));
  PXL_TRY(Attribute(pdev, pxl::TextData));
  if (xFlag) {
    PXL_TRY(PxlSInt16Array(pdev, count, xAdvances));
    PXL_TRY(Attribute(pdev, pxl::XSpacingData));
  }
  if (yFlag) {
    PXL_TRY(PxlSInt16Array(pdev, count, yAdvances));
    PXL_TRY(Attribute(pdev, pxl::YSpacingData));
  }
  PXL_TRY(PxlOperator(pdev, pxl::Text));
  // The one place that ends the unknown state: from here on the font and character setters may
  // suppress repeated values. A failed write returns earlier and leaves them unsuppressed.
  cache->fontUnknown = 0;
  return 0;
}

// Touches only the cache and sends nothing. Until the next successful PxlText each font or
// character setter writes its operator, even for a value equal to the ones stored here.
void PxlResetFontState(Pdev* pdev) {
  PxlGsCache* cache = PxlCache(pdev);
  if (!cache) return;
  cache->fontUnknown = 1;
  std::memset(cache->fontName, 0, sizeof cache->fontName);
  // The 8 bytes are the seven characters and the terminating NUL.
  std::memcpy(cache->fontName, "No Font", 8);
  cache->charSize = 0.0f;
  cache->symbolSet = 0;
  cache->charScaleX = 1.0f;
  cache->charScaleY = 1.0f;
  cache->charAngle = 0;
  cache->charShearX = 0.0f;
  cache->charShearY = 0.0f;
  cache->charBold = 0.0f;
  cache->charSubMode = 0;
  cache->writingMode = 0;
}

// ---- Cache control -------------------------------------------------------------------

void PxlInvalidateGsCache(Pdev* pdev, int unused) {
  (void)unused;
  PxlGsCache* cache = PxlCache(pdev);
  if (!cache) return;
  // From here on no field may equal a real request, so the next call of each cached setter reaches
  // the printer. Nothing is written to the output.
  cache->colorSpace = kPxlUnknown;
  cache->paletteLength = 0;
  for (PxlPaintCache* paint : {&cache->brush, &cache->pen}) {
    // The unknown kind alone makes paint requests go out, whatever the colour fields still hold.
    // The zero pattern length also keeps SameRasterPattern from matching.
    paint->kind = kPaintUnknown;
    paint->patternColorSpace = kPxlUnknown;
    paint->patternPaletteLength = 0;
    paint->patternLength = 0;
    std::memset(paint->rgb, 0, sizeof paint->rgb);
  }
  cache->clipMode = kPxlUnknown;
  cache->clipRegion = kPxlUnknown;
  cache->clipState = kClipUnknown;
  // Both forms of the miter limit are cleared, because either one could otherwise suppress a
  // request. -1 lies outside the WORD range that the setters accept for the limit, the dash count
  // and the pen width.
  cache->miterInteger = -1;
  cache->miterReal = -1.0f;
  cache->dashCount = -1;
  cache->penWidth = -1;
  cache->rop = -1;
  cache->fillMode = kPxlUnknown;
  cache->lineCap = kPxlUnknown;
  cache->lineJoin = kPxlUnknown;
  cache->patternTxMode = kPxlUnknown;
  cache->sourceTxMode = kPxlUnknown;
  PxlResetFontState(pdev);
}

int AlwaysZero() { return 0; }
