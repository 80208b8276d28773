// The document events of the printer DC and the stamp and annotation drawing
// they do: the records exchanged with the rendering library through its
// private escapes, and the operations the events use.
#pragma once

#include <windows.h>

#include <cstddef>

struct ModelHandle;

// The four margins of a paper (tenths of a millimetre) in the renderer's
// order: with `perUser` the user's own margins of the paper when there are
// any, else the printer's margin table, else the defaults (46 each). 0, or
// -1 when the model (for the per-user store) or the table cannot be read
// (the margins are then the defaults).
LONG GetPaperMargins(HANDLE printer, WORD paperCode, BOOL perUser, LONG margins[4]);

// Private escapes of the rendering library.
#define KESC_STAMP_PLACEMENT 0x5001
#define KESC_GET_SETTINGS 0x5002
#define KESC_STAMP_PASS 0x5003
#define KESC_DRAWING_OFFSET 0x5004
#define KESC_SET_SETTINGS 0x5005
#define KESC_GET_ANNOTATION 0x5006
#define KESC_SET_ANNOTATION 0x5007
#define KESC_ANNOTATION_PASS 0x5008
#define KESC_FAX_DRIVER 0x5009
#define KESC_SET_PRINTER_DATA 0x500B
#define KESC_PAGE_MARGINS 0x5010
#define KESC_DOCUMENT_START 0x5020
#define KESC_SETTINGS_LOCK 0x5021
#define KESC_DOCUMENT_NAME 0x5023
#define KESC_FAX_DESTINATIONS 0x5024
#define KESC_JOB_HEADERS 0x5025
#define KESC_GET_OVERRIDES 0x5028
#define KESC_SET_OVERRIDES 0x5029
#define KESC_DOCUMENT_RUNNING 0x502A
#define KESC_STORE_TO_FILE 0x502B
#define KESC_PAPER_REGION 0x5100

// Where and whether to draw at the end of a page (answer of 0x5001). The
// flag at offset 0 asks for the stamp at the face's end (at the document's
// end on a page of its own), the one at 4 for the stamp on the page now
// ending; the first area is the page's own, the second the whole sheet's.
struct StampPlacement {
  DWORD stampAddedPage;
  DWORD stampThisPage;
  DWORD annotation;
  FLOAT stampArea[4];       // left, top, right, bottom in device dots
  FLOAT annotationArea[4];
};
static_assert(sizeof(StampPlacement) == 44, "the stamp placement is 44 bytes");

// The annotation texts (0x5006 answer, 0x5007 input).
struct AnnotationBlock {
  DWORD on;
  WORD positions[6];        // user, host, document, page number, date, time; 0xFFFF: not printed
  WCHAR userText[64];
  WCHAR userHostText[32];
  WCHAR documentName[261];
  WORD pageNumber;
  WCHAR dateText[11];
  WCHAR timeText[7];
};
static_assert(sizeof(AnnotationBlock) == 768, "the annotation block is 768 bytes");
static_assert(offsetof(AnnotationBlock, userText) == 16 && offsetof(AnnotationBlock, userHostText) == 144 &&
                  offsetof(AnnotationBlock, documentName) == 208 && offsetof(AnnotationBlock, pageNumber) == 730 &&
                  offsetof(AnnotationBlock, dateText) == 732 && offsetof(AnnotationBlock, timeText) == 754,
              "annotation items sit at their offsets");

// The head of the job header table (0x5025); the entries and the booklet
// offsets follow it.
struct JobHeaderTableHead {
  DWORD count;
  DWORD entrySize;
  DWORD entriesOffset;   // 16
  DWORD trailerOffset;   // 16 + count x entry size
};
static_assert(sizeof(JobHeaderTableHead) == 16);

// The most fax destinations a job carries: the fax record's limit.
#define MAX_FAX_DESTINATIONS 86

// Sends one private escape to the rendering library (a trace line names it
// and its answer); true when it answered with success.
bool SendPrivateEscape(HDC dc, DWORD code, DWORD inSize, const void* in, DWORD outSize = 0, void* out = nullptr);

// The size of a header table of `count` entries of `entrySize` bytes, or 0
// when the count is 0 or above the fax record's limit or the size does not
// fit 32 bits.
DWORD JobHeaderTableBytes(DWORD count, DWORD entrySize);

// ---- drawing ---------------------------------------------------------------------------------------

int DrawStampOnPage(HDC dc, PDEVMODEW settings, const StampPlacement* placement);
int DrawPageAnnotation(HDC dc, PDEVMODEW settings, const StampPlacement* placement);
int DrawStampText(HDC dc, const StampPlacement* placement, LONG resolution, WORD position, const LOGFONTW* font,
                  LPCWSTR text, COLORREF colour, WORD frame, BOOL useStampArea);
struct StampTransform;
struct StampPoint;
struct StampSize;
BOOL ComputeRotatedCorners(const StampTransform* transform, WORD frame, const StampPoint* origin,
                           const StampSize* box, FLOAT pen, LONG copy, POINT corners[4]);
BOOL FillAnnotationBlock(AnnotationBlock* block, HANDLE printer, HDC dc, PDEVMODEW settings, LPVOID printerData,
                         LPCWSTR documentName, ModelHandle* model);
int FitTextToAnsiChars(LPCWSTR text, LPWSTR output, int limit);

// The job's user name (257 characters): 0 only when neither the logon name
// nor the registry's default user name could be used.
BOOL GetDocumentUserName(LPWSTR name, DWORD capacity);
